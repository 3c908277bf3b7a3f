// Registered .Call routines of ximra and the one helper the source files share.
#ifndef XIMRA_H
#define XIMRA_H

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Utils.h>
#include <R_ext/Visibility.h>

extern "C" {
attribute_visible SEXP ximra_native_version(void);
attribute_visible SEXP ximra_fill_tiles_3d(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
attribute_visible SEXP ximra_fill_tiles_3d_random(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
attribute_visible SEXP ximra_regen_atom_fill(SEXP, SEXP, SEXP, SEXP, SEXP);
attribute_visible SEXP ximra_regen_atom_draw_fill(SEXP, SEXP, SEXP, SEXP, SEXP);
attribute_visible SEXP ximra_genmm1_path(SEXP, SEXP, SEXP, SEXP);
attribute_visible SEXP ximra_genetarch_path(SEXP, SEXP, SEXP, SEXP);
attribute_visible SEXP ximra_theta_rb_submax(SEXP, SEXP);
attribute_visible SEXP ximra_naradamar_direct(SEXP, SEXP, SEXP, SEXP);
attribute_visible SEXP ximra_epsilon_stats(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
attribute_visible SEXP ximra_theta_submax(SEXP, SEXP, SEXP, SEXP);
attribute_visible SEXP ximra_sieve_reconstruct(SEXP, SEXP, SEXP, SEXP, SEXP);
attribute_visible SEXP ximra_seasonal_acf_default(SEXP, SEXP, SEXP, SEXP, SEXP);
attribute_visible SEXP ximra_mark_boot_path(SEXP, SEXP, SEXP);
attribute_visible SEXP ximra_blockboot_fixed_draw_fill(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
attribute_visible SEXP ximra_fieldbootP_random_fill(SEXP, SEXP, SEXP, SEXP, SEXP);
attribute_visible SEXP ximra_seasonal_block_draw_fill(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
attribute_visible SEXP ximra_blockboot_stationary_draw_fill(SEXP, SEXP, SEXP, SEXP, SEXP);
attribute_visible SEXP ximra_local_block_draw_fill(SEXP, SEXP, SEXP, SEXP);
attribute_visible SEXP ximra_tapered_block_draw_fill(SEXP, SEXP, SEXP, SEXP);
}

// The target a fill routine writes: its duplicate when another binding may
// also hold it, otherwise the object itself. Protected once; the caller
// releases it with UNPROTECT(1).
static inline SEXP protect_target(SEXP target)
{
    if (MAYBE_SHARED(target))
        target = Rf_duplicate(target);
    return Rf_protect(target);
}

// An interrupt check inside a drawing loop. The state of the draws made is
// saved first, so that an interrupt leaves .Random.seed as an error would,
// and loaded again after, in case the event loop drew from it.
static inline void check_interrupt_between_draws(void)
{
    PutRNGstate();
    R_CheckUserInterrupt();
    GetRNGstate();
}

#endif
