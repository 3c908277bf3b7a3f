// Time-series block fills: fixed-length (moving or non-overlapping),
// stationary (geometric lengths) and seasonal blocks.
#include "ximra.h"
#include "block_draws.h"
#include <Rmath.h> // Rf_rgeom
#include <cstring>

namespace {

// ---- Copies that trail their draws ----------------------------------------
// A fill draws a block and names its copy with copy_block_later(): the copy
// itself is made copy_lag blocks later, and the block's source is prefetched
// at the draw. The draws in between hide the cache misses of a random start
// in a long series, which would otherwise stall every copy. Copies run in
// block order, and every pending one is made before the generator state is
// saved for an error or an interrupt and before the fill returns, so the
// target always reads as if each block were copied at its draw, also when it
// is the series itself.

// A power of two.
constexpr int copy_lag = 4;
// Bytes of a block's head that are prefetched; the hardware streams the rest.
constexpr R_xlen_t prefetch_bytes = 512;

struct TrailingCopies {
    double *dst;
    const double *src;
    R_xlen_t src_pos[copy_lag];
    R_xlen_t dst_pos[copy_lag];
    R_xlen_t len[copy_lag];
    int head;
    int count;
    InterruptMeter meter;
};

TrailingCopies no_copies_yet(SEXP target, SEXP x)
{
    return {REAL(target), REAL(x), {}, {}, {}, 0, 0, interrupt_meter(true)};
}

void copy_oldest(TrailingCopies *copies)
{
    const int i = copies->head;
    // memmove: a caller may pass one unshared vector as both target and x.
    std::memmove(copies->dst + copies->dst_pos[i], copies->src + copies->src_pos[i],
                 static_cast<size_t>(copies->len[i]) * sizeof(double));
    copies->head = (i + 1) & (copy_lag - 1);
    --copies->count;
}

// Every copy still pending: before the fill returns, and before the state
// is saved for an error or an interrupt.
void copy_blocks_still_pending(TrailingCopies *copies)
{
    while (copies->count > 0)
        copy_oldest(copies);
}

// Counts a draw (and the copy it names) towards the next interrupt check;
// the check brings the target up to date first.
inline void meter_draw(TrailingCopies *copies, R_xlen_t len)
{
    meter_work(&copies->meter, draw_work + len,
               [copies] { copy_blocks_still_pending(copies); });
}

// The copy of a block whose draws are made: x[src_pos ...] to
// target[dst_pos ...], len values. It is made later, as said above.
inline void copy_block_later(TrailingCopies *copies, R_xlen_t src_pos, R_xlen_t dst_pos,
                             R_xlen_t len)
{
#if defined(__GNUC__)
    const char *head = reinterpret_cast<const char *>(copies->src + src_pos);
    const R_xlen_t bytes = len * static_cast<R_xlen_t>(sizeof(double));
    const R_xlen_t reach = bytes < prefetch_bytes ? bytes : prefetch_bytes;
    for (R_xlen_t off = 0; off < reach; off += 64)
        __builtin_prefetch(head + off);
    __builtin_prefetch(head + reach - 1);
#endif
    if (copies->count == copy_lag)
        copy_oldest(copies);
    const int i = (copies->head + copies->count) & (copy_lag - 1);
    copies->src_pos[i] = src_pos;
    copies->dst_pos[i] = dst_pos;
    copies->len[i] = len;
    ++copies->count;
    meter_draw(copies, len);
}

// An error after draws: the blocks drawn before it are copied and the state
// of the draws is saved, then the error is raised.
[[noreturn]] void fail_after_draws(TrailingCopies *copies, const char *msg)
{
    copy_blocks_still_pending(copies);
    PutRNGstate();
    Rf_error("%s", msg);
}

// ----------------------------------------------------------------------------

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

    if (XLENGTH(target) < static_cast<R_xlen_t>(n_blocks) * block_len)
        Rf_error("output buffer is too small");

    SEXP out = protect_target(target);
    TrailingCopies copies = no_copies_yet(out, x);

    GetRNGstate();
    for (int b = 0; b < n_blocks; ++b) {
        const int k = static_cast<int>(R_unif_index(static_cast<double>(n_starts)));
        const R_xlen_t start = fixed_block_start(k, block_len, nonoverlap);
        if (start < 0 || start + block_len > nx)
            fail_after_draws(&copies, "drawn block is out of range");
        copy_block_later(&copies, start, static_cast<R_xlen_t>(b) * block_len, block_len);
    }
    PutRNGstate();
    copy_blocks_still_pending(&copies);

    UNPROTECT(1);
    return out;
}

namespace {

// The stationary fill, once for both routines. With a log, every block is
// also noted (its 1-based start in x and the length copied), in draw order;
// at most out_len blocks are drawn, so the log never grows. The target
// comes back unprotected.
SEXP stationary_fill(const char *routine, SEXP target, SEXP x, SEXP n_arg, SEXP out_len_arg,
                     SEXP p_arg, DrawnBlocks *log)
{
    if (!Rf_isReal(target) || !Rf_isReal(x))
        Rf_error("%s expects numeric inputs", routine);

    const int n = Rf_asInteger(n_arg);
    const int out_len = Rf_asInteger(out_len_arg);
    const double p = Rf_asReal(p_arg);

    // Written so that a NaN p fails.
    if (n < 1 || out_len < 1 || !(p > 0.0 && p < 1.0))
        Rf_error("invalid stationary bootstrap parameters");

    const R_xlen_t nx = XLENGTH(x);
    if (XLENGTH(target) < out_len || nx < 2 * static_cast<R_xlen_t>(n))
        Rf_error("invalid stationary bootstrap buffer sizes");

    SEXP out = protect_target(target);
    if (log)
        start_block_log(log, out_len);
    TrailingCopies copies = no_copies_yet(out, x);

    GetRNGstate();
    // The redraws of a length count towards the interrupt checks.
    const bool drawn = draw_stationary_blocks(
        out_len, [p] { return Rf_rgeom(p); },
        [n] { return static_cast<R_xlen_t>(static_cast<int>(R_unif_index(static_cast<double>(n)))); },
        [&copies] {
            meter_draw(&copies, 0);
            return true;
        },
        [&](R_xlen_t start, R_xlen_t block_len, R_xlen_t write_pos) {
            if (start + block_len > nx)
                fail_after_draws(&copies, "stationary block exceeds circular input buffer");
            copy_block_later(&copies, start, write_pos, block_len);
            if (log)
                note_block(log, start + 1, block_len);
        });
    if (!drawn)
        fail_after_draws(&copies, "p is too small for a finite block length");
    PutRNGstate();
    copy_blocks_still_pending(&copies);

    UNPROTECT(1);
    return out;
}

} // namespace

extern "C" SEXP ximra_blockboot_stationary_draw_fill(SEXP target, SEXP x, SEXP n_arg,
                                                     SEXP out_len_arg, SEXP p_arg)
{
    return stationary_fill("ximra_blockboot_stationary_draw_fill", target, x, n_arg,
                           out_len_arg, p_arg, nullptr);
}

// The same fill, returning list(y, starts, lens): the resample and its blocks.
extern "C" SEXP ximra_stationary_blocks_draw_fill(SEXP target, SEXP x, SEXP n_arg,
                                                  SEXP out_len_arg, SEXP p_arg)
{
    DrawnBlocks log;
    SEXP out = PROTECT(stationary_fill("ximra_stationary_blocks_draw_fill", target, x, n_arg,
                                       out_len_arg, p_arg, &log));
    SEXP res = block_log_result(out, &log);
    UNPROTECT(1);
    return res;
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

    if (XLENGTH(target) < static_cast<R_xlen_t>(n_blocks) * block_len)
        Rf_error("output buffer is too small");

    SEXP out = protect_target(target);
    TrailingCopies copies = no_copies_yet(out, x);
    const R_xlen_t nx = XLENGTH(x);
    const int *season = INTEGER(seasons);
    const int *count = INTEGER(base_counts);

    GetRNGstate();
    for (int i = 0; i < n_blocks; ++i) {
        const int s = season[i];
        if (s < 1 || s > period)
            fail_after_draws(&copies, "invalid season index");
        const int c = count[s - 1];
        if (c < 1)
            fail_after_draws(&copies, "invalid seasonal base count");
        const int k = static_cast<int>(R_unif_index(static_cast<double>(c)));
        const R_xlen_t start = static_cast<R_xlen_t>(k) * period + s - 1;
        if (start + block_len > nx)
            fail_after_draws(&copies, circular ? "circular input was not extended enough"
                                               : "drawn seasonal block is out of range");
        copy_block_later(&copies, start, static_cast<R_xlen_t>(i) * block_len, block_len);
    }
    PutRNGstate();
    copy_blocks_still_pending(&copies);

    UNPROTECT(1);
    return out;
}
