// Time-series block fills: fixed-length (moving or non-overlapping),
// stationary (geometric lengths) and seasonal blocks.
#include "ximra.h"
#include "block_draws.h"
#include <Rmath.h> // Rf_rgeom
#include <algorithm>
#include <cmath>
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

// A fill of n_blocks blocks of block_len values laid end to end: block b
// starts at start_of(b) in the source, which makes its draws and checks
// them (a bad one ends in fail_after_draws()). The draws run between
// GetRNGstate() and PutRNGstate(), and every copy is made before it returns.
template <typename StartOf>
void fill_end_to_end(TrailingCopies *copies, int n_blocks, int block_len, StartOf start_of)
{
    GetRNGstate();
    for (int b = 0; b < n_blocks; ++b)
        copy_block_later(copies, start_of(b), static_cast<R_xlen_t>(b) * block_len, block_len);
    PutRNGstate();
    copy_blocks_still_pending(copies);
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

    fill_end_to_end(&copies, n_blocks, block_len, [&](int) {
        const int k = static_cast<int>(R_unif_index(static_cast<double>(n_starts)));
        const R_xlen_t start = fixed_block_start(k, block_len, nonoverlap);
        if (start < 0 || start + block_len > nx)
            fail_after_draws(&copies, "drawn block is out of range");
        return start;
    });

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

    fill_end_to_end(&copies, n_blocks, block_len, [&](int i) {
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
        return start;
    });

    UNPROTECT(1);
    return out;
}

// ---- Resamples from the xoshiro streams ---------------------------------------

namespace {

// The stream settings of a plan, checked against the source they draw from.
StreamScheme stream_scheme_of(SEXP plan)
{
    double pl[n_plan_fields];
    read_plan(plan, pl);
    StreamScheme sch{};
    sch.scheme = static_cast<int>(pl[plan_scheme]);
    const double n_starts = pl[plan_n_starts], block_len = pl[plan_block_len],
                 n_blocks = pl[plan_n_blocks], n_out = pl[plan_n_out], p = pl[plan_p];
    if (!(n_starts >= 1 && n_starts <= INT_MAX && n_out >= 1 && n_out <= INT_MAX))
        Rf_error("invalid stream plan");
    sch.n_starts = static_cast<std::uint32_t>(n_starts);
    sch.n_out = static_cast<R_xlen_t>(n_out);
    if (sch.scheme == fixed_blocks) {
        if (!(block_len >= 1 && block_len <= INT_MAX && block_len == std::floor(block_len) && n_blocks >= 1 &&
              n_blocks <= INT_MAX && n_blocks == std::floor(n_blocks) && n_blocks * block_len <= 4e15))
            Rf_error("invalid stream plan");
        sch.block_len = static_cast<int>(block_len);
        sch.n_blocks = static_cast<int>(n_blocks);
        sch.nonoverlap = pl[plan_nonoverlap] != 0;
    } else if (sch.scheme == stationary_blocks && p > 0 && p < 1) {
        sch.inv_log_q = 1 / std::log1p(-p);
    } else {
        Rf_error("invalid stream plan");
    }
    return sch;
}

} // namespace

// count resamples of replicates first, first + 1, ... under rng = "xoshiro",
// one after the other in target: each the plan's blocks copied from x (the
// source the plan's R fill reads), n_blocks * block_len values for fixed
// blocks and n_out for stationary ones. seed: the run's first L'Ecuyer-CMRG
// state, whose six integers key the streams. with_blocks: list(y, starts,
// lens) of the one resample, the starts 1-based in x. R's generator is not
// touched.
extern "C" SEXP ximra_stream_block_fill(SEXP target, SEXP x, SEXP plan, SEXP seed, SEXP first_arg,
                                        SEXP count_arg, SEXP with_blocks_arg)
{
    if (!Rf_isReal(target) || !Rf_isReal(x))
        Rf_error("ximra_stream_block_fill expects numeric inputs");
    if (!Rf_isInteger(seed) || XLENGTH(seed) != 7)
        Rf_error("seed must be 7 integers");
    const StreamScheme sch = stream_scheme_of(plan);
    const double first = Rf_asReal(first_arg);
    const int count = Rf_asInteger(count_arg);
    const int with_blocks = Rf_asLogical(with_blocks_arg);
    if (!(first >= 0 && first < 9e15) || count < 1 || count == NA_INTEGER || with_blocks == NA_LOGICAL ||
        (with_blocks && count != 1))
        Rf_error("invalid replicates");
    const R_xlen_t rows = sch.scheme == fixed_blocks
                              ? static_cast<R_xlen_t>(sch.n_blocks) * sch.block_len
                              : sch.n_out;
    if (XLENGTH(target) / count < rows)
        Rf_error("output buffer is too small");

    SEXP out = protect_target(target);
    double *dst = REAL(out);
    const double *src = REAL(x);
    const R_xlen_t nx = XLENGTH(x);
    const std::uint64_t key = stream_key(INTEGER(seed) + 1);
    DrawnBlocks log;
    // At most n_out blocks: the log never grows, which would save R's
    // generator state this routine never loaded.
    if (with_blocks)
        start_block_log(&log, sch.scheme == fixed_blocks ? sch.n_blocks : sch.n_out);
    InterruptMeter meter = interrupt_meter(false);
    for (int r = 0; r < count; ++r) {
        Xoshiro g = replicate_stream(key, static_cast<std::uint64_t>(first) + r);
        double *to = dst + static_cast<R_xlen_t>(r) * rows;
        stream_blocks(sch, &g, [&](R_xlen_t start, R_xlen_t len, R_xlen_t pos) {
            if (start + len > nx)
                Rf_error("drawn block is out of range");
            std::memcpy(to + pos, src + start, static_cast<size_t>(len) * sizeof(double));
            if (with_blocks)
                note_block(&log, start + 1, std::min(len, sch.n_out - pos));
            meter_work(&meter, draw_work + len);
        });
    }
    SEXP res = with_blocks ? block_log_result(out, &log) : out;
    UNPROTECT(1);
    return res;
}
