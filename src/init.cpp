// Entry point and routine table of the ximra shared library.
#include "ximra.h"
#include <R_ext/Rdynload.h>

extern "C" SEXP ximra_native_version(void)
{
    return Rf_ScalarString(Rf_mkChar("ximra native interface 0.1"));
}

#define CALLDEF(name, n) {#name, reinterpret_cast<DL_FUNC>(&name), n}

static const R_CallMethodDef call_routines[] = {
    CALLDEF(ximra_native_version, 0),
    CALLDEF(ximra_fill_tiles_3d, 9),
    CALLDEF(ximra_fill_tiles_3d_random, 9),
    CALLDEF(ximra_regen_atom_fill, 5),
    CALLDEF(ximra_regen_atom_draw_fill, 5),
    CALLDEF(ximra_genmm1_path, 4),
    CALLDEF(ximra_genetarch_path, 4),
    CALLDEF(ximra_theta_rb_submax, 2),
    CALLDEF(ximra_naradamar_direct, 4),
    CALLDEF(ximra_epsilon_stats, 6),
    CALLDEF(ximra_theta_submax, 4),
    CALLDEF(ximra_sieve_reconstruct, 5),
    CALLDEF(ximra_seasonal_acf_default, 5),
    CALLDEF(ximra_mark_boot_path, 3),
    CALLDEF(ximra_blockboot_fixed_draw_fill, 6),
    CALLDEF(ximra_fieldbootP_random_fill, 5),
    CALLDEF(ximra_seasonal_block_draw_fill, 7),
    CALLDEF(ximra_blockboot_stationary_draw_fill, 5),
    CALLDEF(ximra_local_block_draw_fill, 4),
    CALLDEF(ximra_tapered_block_draw_fill, 4),
    CALLDEF(ximra_cmrg_draws, 4),
    CALLDEF(ximra_native_replicates, 6),
    {NULL, NULL, 0}
};

extern "C" attribute_visible void R_init_ximra(DllInfo *dll)
{
    R_registerRoutines(dll, NULL, call_routines, NULL, NULL);
    R_useDynamicSymbols(dll, FALSE);
}
