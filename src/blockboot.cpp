// Time-series block fills: fixed-length (moving or non-overlapping),
// stationary (geometric lengths) and seasonal blocks.
#include "ximra.h"
#include <Rmath.h> // Rf_rgeom
#include <cstring>

namespace {

// Below p = 1/DBL_MAX, (1 - p)/p is infinite and Rf_rgeom never returns a
// finite value; just above it, a draw is finite with probability about 0.63.
// A run this long therefore means no finite draw will ever come.
constexpr int max_nonfinite_run = 1000;

// Long runs of zero draws (p next to 1) are legal, so they are never cut off;
// the redraw loop only offers the user an interrupt now and then.
constexpr unsigned interrupt_mask = (1u << 20) - 1;

// A geometric length of at least 1: zero and non-finite draws are drawn again.
double draw_block_length(double p, unsigned *redraws)
{
    int nonfinite_run = 0;
    for (;;) {
        const double g = Rf_rgeom(p);
        if (R_finite(g)) {
            if (g > 0)
                return g;
            nonfinite_run = 0;
        } else if (++nonfinite_run == max_nonfinite_run) {
            PutRNGstate();
            Rf_error("p is too small for a finite block length");
        }
        if ((++*redraws & interrupt_mask) == 0) {
            // An interrupt leaves the state of the draws made, as an error would.
            PutRNGstate();
            R_CheckUserInterrupt();
        }
    }
}

} // namespace

extern "C" SEXP ximra_blockboot_fixed_draw_fill(SEXP target, SEXP x, SEXP n_starts_arg,
                                                SEXP block_len_arg, SEXP n_blocks_arg,
                                                SEXP nonoverlap_arg)
{
    if (!Rf_isReal(target) || !Rf_isReal(x))
        Rf_error("ximra_blockboot_fixed_draw_fill expects numeric inputs");

    const R_xlen_t nx = XLENGTH(x);
    const int n_starts = Rf_asInteger(n_starts_arg);
    const int block_len = Rf_asInteger(block_len_arg);
    const int n_blocks = Rf_asInteger(n_blocks_arg);
    const int nonoverlap = Rf_asLogical(nonoverlap_arg); // NA is non-zero: TRUE

    if (n_starts < 1 || block_len < 1 || n_blocks < 1)
        Rf_error("invalid blockboot dimensions");

    if (XLENGTH(target) < (R_xlen_t) n_blocks * block_len)
        Rf_error("output buffer is too small");

    SEXP out = protect_target(target);
    double *dst = REAL(out);
    const double *src = REAL(x);
    const size_t block_bytes = (size_t) block_len * sizeof(double);

    GetRNGstate();
    for (int b = 0; b < n_blocks; ++b) {
        const int k = (int) R_unif_index((double) n_starts);
        // k * block_len can pass 2^31 (n_starts is not tied to the length of x).
        const R_xlen_t start = nonoverlap ? (R_xlen_t) k * block_len : (R_xlen_t) k;
        if (start < 0 || start + block_len > nx) {
            PutRNGstate();
            Rf_error("drawn block is out of range");
        }
        // memmove: a caller may pass one unshared vector as both target and x.
        std::memmove(dst + (R_xlen_t) b * block_len, src + start, block_bytes);
    }
    PutRNGstate();

    UNPROTECT(1);
    return out;
}

extern "C" SEXP ximra_blockboot_stationary_draw_fill(SEXP target, SEXP x, SEXP n_arg,
                                                     SEXP out_len_arg, SEXP p_arg)
{
    if (!Rf_isReal(target) || !Rf_isReal(x))
        Rf_error("ximra_blockboot_stationary_draw_fill expects numeric inputs");

    const int n = Rf_asInteger(n_arg);
    const int out_len = Rf_asInteger(out_len_arg);
    const double p = Rf_asReal(p_arg);

    // Written so that a NaN p fails.
    if (n < 1 || out_len < 1 || !(p > 0.0 && p < 1.0))
        Rf_error("invalid stationary bootstrap parameters");

    const R_xlen_t nx = XLENGTH(x);
    if (XLENGTH(target) < out_len || nx < 2 * (R_xlen_t) n)
        Rf_error("invalid stationary bootstrap buffer sizes");

    SEXP out = protect_target(target);
    double *dst = REAL(out);
    const double *src = REAL(x);

    GetRNGstate();
    unsigned redraws = 0;
    R_xlen_t write_pos = 0;
    while (write_pos < out_len) {
        const double g = draw_block_length(p, &redraws);
        const R_xlen_t start = (int) R_unif_index((double) n);
        const R_xlen_t room = out_len - write_pos;
        // Compared as doubles: g may lie far beyond any 64-bit integer.
        const R_xlen_t block_len = g < (double) room ? (R_xlen_t) g : room;
        if (start + block_len > nx) {
            PutRNGstate();
            Rf_error("stationary block exceeds circular input buffer");
        }
        std::memmove(dst + write_pos, src + start, (size_t) block_len * sizeof(double));
        write_pos += block_len;
    }
    PutRNGstate();

    UNPROTECT(1);
    return out;
}

extern "C" SEXP ximra_seasonal_block_draw_fill(SEXP target, SEXP x, SEXP seasons,
                                               SEXP base_counts, SEXP period_arg,
                                               SEXP block_len_arg, SEXP circular_arg)
{
    if (!Rf_isReal(target) || !Rf_isReal(x))
        Rf_error("ximra_seasonal_block_draw_fill expects numeric inputs");
    if (!Rf_isInteger(seasons) || !Rf_isInteger(base_counts))
        Rf_error("seasons and base_counts must be integer vectors");

    const int period = Rf_asInteger(period_arg);
    const int block_len = Rf_asInteger(block_len_arg);
    const int circular = Rf_asLogical(circular_arg); // NA is non-zero: TRUE
    const int n_blocks = LENGTH(seasons);

    if (period < 1 || block_len < 1 || n_blocks < 1)
        Rf_error("invalid seasonal block dimensions");
    if (LENGTH(base_counts) < period)
        Rf_error("base_counts is too short");

    if (XLENGTH(target) < (R_xlen_t) n_blocks * block_len)
        Rf_error("output buffer is too small");

    SEXP out = protect_target(target);
    double *dst = REAL(out);
    const double *src = REAL(x);
    const R_xlen_t nx = XLENGTH(x);
    const int *season = INTEGER(seasons);
    const int *count = INTEGER(base_counts);
    const size_t block_bytes = (size_t) block_len * sizeof(double);

    GetRNGstate();
    for (int i = 0; i < n_blocks; ++i) {
        const int s = season[i];
        if (s < 1 || s > period) {
            PutRNGstate();
            Rf_error("invalid season index");
        }
        const int c = count[s - 1];
        if (c < 1) {
            PutRNGstate();
            Rf_error("invalid seasonal base count");
        }
        const int k = (int) R_unif_index((double) c);
        const R_xlen_t start = (R_xlen_t) k * period + s - 1;
        if (start + block_len > nx) {
            PutRNGstate();
            Rf_error(circular ? "circular input was not extended enough"
                              : "drawn seasonal block is out of range");
        }
        std::memmove(dst + (R_xlen_t) i * block_len, src + start, block_bytes);
    }
    PutRNGstate();

    UNPROTECT(1);
    return out;
}
