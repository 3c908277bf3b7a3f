// The registered .Call routines of ximra, one ROUTINE(name, number of
// arguments) line each, in registration order. Every other list reads this
// one: src/init.cpp registers them, src/ximra.h declares them, src/Makevars
// exports them from the library and tests/testthat/test-init.R checks the
// table. To add a routine, append its line at the end (up to 12 arguments;
// ximra.h spells out the argument lists) and define it in a source file.
// No include guard: each reader defines ROUTINE, includes this, undefines it.
ROUTINE(ximra_native_version, 0)
ROUTINE(ximra_fill_tiles_3d, 9)
ROUTINE(ximra_fill_tiles_3d_random, 9)
ROUTINE(ximra_regen_atom_fill, 5)
ROUTINE(ximra_regen_atom_draw_fill, 5)
ROUTINE(ximra_genmm1_path, 4)
ROUTINE(ximra_genetarch_path, 4)
ROUTINE(ximra_theta_rb_submax, 2)
ROUTINE(ximra_naradamar_direct, 4)
ROUTINE(ximra_epsilon_stats, 6)
ROUTINE(ximra_theta_submax, 4)
ROUTINE(ximra_sieve_reconstruct, 5)
ROUTINE(ximra_seasonal_acf_default, 5)
ROUTINE(ximra_mark_boot_path, 3)
ROUTINE(ximra_blockboot_fixed_draw_fill, 6)
ROUTINE(ximra_fieldbootP_random_fill, 5)
ROUTINE(ximra_seasonal_block_draw_fill, 7)
ROUTINE(ximra_blockboot_stationary_draw_fill, 5)
ROUTINE(ximra_local_block_draw_fill, 4)
ROUTINE(ximra_tapered_block_draw_fill, 4)
ROUTINE(ximra_check_interrupt, 0)
ROUTINE(ximra_cmrg_draws, 4)
ROUTINE(ximra_native_replicates, 6)
ROUTINE(ximra_stationary_blocks_draw_fill, 5)
ROUTINE(ximra_regen_blocks_draw_fill, 5)
ROUTINE(ximra_native_series, 3)
ROUTINE(ximra_stream_block_fill, 7)
