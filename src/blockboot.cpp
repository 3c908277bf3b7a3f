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

// A block takes about 1/(1 - p) geometric draws, zero draws being drawn again:
// closer to 1 than this, a fill would run for hours (years at 1 - 2^-53).
constexpr double min_one_minus_p = 1.0 / (1 << 20);

// Long runs of zero draws are legal below that bound, so they are never cut off;
// the redraw loop only offers the user an interrupt now and then.
constexpr unsigned interrupt_mask = (1u << 20) - 1;

// Work between two interrupt checks of a fill, in values copied; a block also
// counts for its draw, which costs about as much as copying this many values.
// 2^24 units take some tens of milliseconds, so a check costs far below 1%.
constexpr R_xlen_t fill_check_work = R_xlen_t(1) << 24;
constexpr R_xlen_t draw_work = 64;

// A block is copied this many blocks after its draw, and its source is
// prefetched at the draw: the draws in between hide the cache misses of a
// random start in a long series, which would otherwise stall every copy.
// A power of two.
constexpr int copy_lag = 4;
// Bytes of a block's head that are prefetched; the hardware streams the rest.
constexpr R_xlen_t prefetch_bytes = 512;

// The blocks drawn but not yet copied, oldest first. Copies run in block
// order and every pending one is made before the generator state is saved
// for an error or an interrupt, so the target always reads as if each block
// were copied at its draw, also when it is the series itself.
// It also meters the work done since the last interrupt check.
struct PendingCopies {
    double *dst;
    const double *src;
    R_xlen_t src_pos[copy_lag];
    R_xlen_t dst_pos[copy_lag];
    R_xlen_t len[copy_lag];
    int head;
    int count;
    R_xlen_t work;
};

PendingCopies no_copies_yet(SEXP target, SEXP x)
{
    return {REAL(target), REAL(x), {}, {}, {}, 0, 0, 0};
}

void copy_oldest(PendingCopies *pending)
{
    const int i = pending->head;
    // memmove: a caller may pass one unshared vector as both target and x.
    std::memmove(pending->dst + pending->dst_pos[i], pending->src + pending->src_pos[i],
                 (size_t) pending->len[i] * sizeof(double));
    pending->head = (i + 1) & (copy_lag - 1);
    --pending->count;
}

void copy_pending(PendingCopies *pending)
{
    while (pending->count > 0)
        copy_oldest(pending);
}

// An interrupt leaves the target and the generator state as an error would.
void check_interrupt_saving_draws(PendingCopies *pending)
{
    copy_pending(pending);
    check_interrupt_between_draws();
}

// Queues the copy of a block whose draws are made, and checks for an
// interrupt once enough work has been queued.
inline void queue_copy(PendingCopies *pending, R_xlen_t src_pos, R_xlen_t dst_pos,
                       R_xlen_t len)
{
#if defined(__GNUC__)
    const char *head = (const char *) (pending->src + src_pos);
    const R_xlen_t bytes = len * (R_xlen_t) sizeof(double);
    const R_xlen_t reach = bytes < prefetch_bytes ? bytes : prefetch_bytes;
    for (R_xlen_t off = 0; off < reach; off += 64)
        __builtin_prefetch(head + off);
    __builtin_prefetch(head + reach - 1);
#endif
    if (pending->count == copy_lag)
        copy_oldest(pending);
    const int i = (pending->head + pending->count) & (copy_lag - 1);
    pending->src_pos[i] = src_pos;
    pending->dst_pos[i] = dst_pos;
    pending->len[i] = len;
    ++pending->count;
    pending->work += draw_work + len;
    if (pending->work >= fill_check_work) {
        pending->work = 0;
        check_interrupt_saving_draws(pending);
    }
}

// Before an error, so that the blocks drawn before it are in the target.
void save_draws(PendingCopies *pending)
{
    copy_pending(pending);
    PutRNGstate();
}

// A geometric length of at least 1: zero and non-finite draws are drawn again.
double draw_block_length(double p, unsigned *redraws, PendingCopies *pending)
{
    int nonfinite_run = 0;
    for (;;) {
        const double g = Rf_rgeom(p);
        if (R_finite(g)) {
            if (g > 0)
                return g;
            nonfinite_run = 0;
        } else if (++nonfinite_run == max_nonfinite_run) {
            save_draws(pending);
            Rf_error("p is too small for a finite block length");
        }
        if ((++*redraws & interrupt_mask) == 0)
            check_interrupt_saving_draws(pending);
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
    PendingCopies pending = no_copies_yet(out, x);

    GetRNGstate();
    for (int b = 0; b < n_blocks; ++b) {
        const int k = (int) R_unif_index((double) n_starts);
        // k * block_len can pass 2^31 (n_starts is not tied to the length of x).
        const R_xlen_t start = nonoverlap ? (R_xlen_t) k * block_len : (R_xlen_t) k;
        if (start < 0 || start + block_len > nx) {
            save_draws(&pending);
            Rf_error("drawn block is out of range");
        }
        queue_copy(&pending, start, (R_xlen_t) b * block_len, block_len);
    }
    PutRNGstate();
    copy_pending(&pending);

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
    if (1.0 - p < min_one_minus_p)
        Rf_error("p is too close to 1 for a positive block length");

    SEXP out = protect_target(target);
    PendingCopies pending = no_copies_yet(out, x);

    GetRNGstate();
    unsigned redraws = 0;
    R_xlen_t write_pos = 0;
    while (write_pos < out_len) {
        const double g = draw_block_length(p, &redraws, &pending);
        const R_xlen_t start = (int) R_unif_index((double) n);
        const R_xlen_t room = out_len - write_pos;
        // Compared as doubles: g may lie far beyond any 64-bit integer.
        const R_xlen_t block_len = g < (double) room ? (R_xlen_t) g : room;
        if (start + block_len > nx) {
            save_draws(&pending);
            Rf_error("stationary block exceeds circular input buffer");
        }
        queue_copy(&pending, start, write_pos, block_len);
        write_pos += block_len;
    }
    PutRNGstate();
    copy_pending(&pending);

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
    PendingCopies pending = no_copies_yet(out, x);
    const R_xlen_t nx = XLENGTH(x);
    const int *season = INTEGER(seasons);
    const int *count = INTEGER(base_counts);

    GetRNGstate();
    for (int i = 0; i < n_blocks; ++i) {
        const int s = season[i];
        if (s < 1 || s > period) {
            save_draws(&pending);
            Rf_error("invalid season index");
        }
        const int c = count[s - 1];
        if (c < 1) {
            save_draws(&pending);
            Rf_error("invalid seasonal base count");
        }
        const int k = (int) R_unif_index((double) c);
        const R_xlen_t start = (R_xlen_t) k * period + s - 1;
        if (start + block_len > nx) {
            save_draws(&pending);
            Rf_error(circular ? "circular input was not extended enough"
                              : "drawn seasonal block is out of range");
        }
        queue_copy(&pending, start, (R_xlen_t) i * block_len, block_len);
    }
    PutRNGstate();
    copy_pending(&pending);

    UNPROTECT(1);
    return out;
}
