// The native engine's statistics: each repeats the arithmetic of the R
// function it stands for (long double accumulators where R uses them, R's
// order of operations), so that its value is R's on the same resample; and,
// under the xoshiro streams, the statistics that are sums computed from the
// blocks' sums.
#include "engine.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <array>
#include <cstdint>

namespace engine {

// A resample's values by column. The rows of the block eight ahead are
// prefetched: random starts in a long series miss the cache, and this keeps
// several misses in flight.
void gather(const Job &job, const Block *blocks, int n_blocks, double *buf)
{
    constexpr int ahead = 8;
    double *to = buf;
    for (int col = 0; col < job.p; ++col) {
        const double *x = job.x + static_cast<R_xlen_t>(col) * job.n;
        for (int b = 0; b < n_blocks; ++b) {
#if defined(__GNUC__)
            if (b + ahead < n_blocks)
                __builtin_prefetch(x + blocks[b + ahead].start);
#endif
            for_each_segment(job, blocks + b, 1, col, [&to](const double *v, R_xlen_t len) {
                std::copy(v, v + len, to);
                to += len;
            });
        }
    }
}

namespace {

// ---- Four resamples at once ------------------------------------------------
// R's sums are sequential long double sums, whose speed is the latency of one
// addition. The fixed-length schemes give every resample the same block
// lengths, so four resamples' sums advance side by side, each still in its
// own order: the same values, four times the throughput.

enum LanePass { pass_sum, pass_deviation, pass_square };

// One pass over column `col` of four resamples whose block b starts at rows
// start[lanes * b + j]; acc carries each lane's running sum in and out.
template <LanePass mode>
void lane_pass(const Job &job, const R_xlen_t *start, int col, const long double *m,
               long double *acc)
{
    const double *x = job.x + static_cast<R_xlen_t>(col) * job.n;
    long double a0 = acc[0], a1 = acc[1], a2 = acc[2], a3 = acc[3];
    const long double m0 = m[0], m1 = m[1], m2 = m[2], m3 = m[3];
    R_xlen_t left = job.n_out;
    for (int b = 0; b < job.n_blocks; ++b) {
#if defined(__GNUC__)
        // The blocks two ahead, whose random starts miss the cache.
        if (b + 2 < job.n_blocks)
            for (int j = 0; j < lanes; ++j)
                __builtin_prefetch(x + start[lanes * (b + 2) + j]);
#endif
        const R_xlen_t len = std::min<R_xlen_t>(job.block_len, left);
        left -= len;
        const double *p0 = x + start[lanes * b], *p1 = x + start[lanes * b + 1],
                     *p2 = x + start[lanes * b + 2], *p3 = x + start[lanes * b + 3];
        for (R_xlen_t i = 0; i < len; ++i) {
            if (mode == pass_sum) {
                a0 += p0[i];
                a1 += p1[i];
                a2 += p2[i];
                a3 += p3[i];
            } else if (mode == pass_deviation) {
                a0 += (p0[i] - m0);
                a1 += (p1[i] - m1);
                a2 += (p2[i] - m2);
                a3 += (p3[i] - m3);
            } else {
                a0 += (p0[i] - m0) * (p0[i] - m0);
                a1 += (p1[i] - m1) * (p1[i] - m1);
                a2 += (p2[i] - m2) * (p2[i] - m2);
                a3 += (p3[i] - m3) * (p3[i] - m3);
            }
        }
    }
    acc[0] = a0;
    acc[1] = a1;
    acc[2] = a2;
    acc[3] = a3;
}

template <LanePass mode>
void lane_pass_all(const Job &job, const R_xlen_t *start, const long double *m, long double *acc)
{
    for (int j = 0; j < lanes; ++j)
        acc[j] = 0.0;
    for (int col = 0; col < job.p; ++col)
        lane_pass<mode>(job, start, col, m, acc);
}

// ---- Statistics, in R's arithmetic -----------------------------------------

// mean(): a long double sum, and a second pass that corrects the quotient.
template <typename Each>
double r_mean(Each each, R_xlen_t n)
{
    long double s = 0.0;
    each([&s](const double *v, R_xlen_t len) {
        for (R_xlen_t i = 0; i < len; ++i)
            s += v[i];
    });
    if (R_FINITE(static_cast<double>(s))) {
        s /= n;
    } else {
        // An overflowed sum: the terms are scaled first.
        long double t = 0.0;
        const double dn = static_cast<double>(n);
        each([&t, dn](const double *v, R_xlen_t len) {
            for (R_xlen_t i = 0; i < len; ++i)
                t += v[i] / dn;
        });
        s = t;
    }
    if (R_FINITE(static_cast<double>(s))) {
        long double t = 0.0;
        each([&t, s](const double *v, R_xlen_t len) {
            for (R_xlen_t i = 0; i < len; ++i)
                t += (v[i] - s);
        });
        s += t / n;
    }
    return static_cast<double>(s);
}

double contiguous_mean(const double *y, R_xlen_t n)
{
    return r_mean([y, n](auto f) { f(y, n); }, n);
}

// var() of a vector: the two-pass mean stored as a double, then the long
// double sum of squared deviations over n - 1.
double r_var(const double *y, R_xlen_t n)
{
    if (n <= 1)
        return NA_REAL;
    long double sum = 0.0;
    for (R_xlen_t i = 0; i < n; ++i)
        sum += y[i];
    long double tmp = sum / n;
    if (R_FINITE(static_cast<double>(tmp))) {
        sum = 0.0;
        for (R_xlen_t i = 0; i < n; ++i)
            sum += (y[i] - tmp);
        tmp = tmp + sum / n;
    }
    const long double m = static_cast<double>(tmp);
    sum = 0.0;
    for (R_xlen_t i = 0; i < n; ++i)
        sum += (y[i] - m) * (y[i] - m);
    return static_cast<double>(sum / (n - 1));
}

// Order statistics at the given 0-based ranks (ascending), each found by a
// selection in the part above the one before.
void order_statistics(double *y, R_xlen_t n, const R_xlen_t *ranks, int n_ranks, double *out)
{
    R_xlen_t from = 0;
    for (int i = 0; i < n_ranks; ++i) {
        const R_xlen_t r = ranks[i];
        if (r >= from) {
            std::nth_element(y + from, y + r, y + n);
            from = r + 1;
        }
        out[i] = y[r];
    }
}

double r_median(double *y, R_xlen_t n)
{
    const R_xlen_t half = (n + 1) / 2;
    if (n % 2 == 1) {
        const R_xlen_t rank = half - 1;
        double v;
        order_statistics(y, n, &rank, 1, &v);
        return v;
    }
    const R_xlen_t ranks[2] = {half - 1, half};
    double v[2];
    order_statistics(y, n, ranks, 2, v);
    return contiguous_mean(v, 2);
}

// quantile(type = 7) at probabilities in [0, 1]; scratch holds 4 * n_probs
// values.
void r_quantile(double *y, R_xlen_t n, const double *probs, int n_probs, double *scratch,
                double *out)
{
    // Ranks lo and hi of each probability, sorted for the selections.
    R_xlen_t *ranks = reinterpret_cast<R_xlen_t *>(scratch);
    double *order_values = scratch + 2 * n_probs;
    for (int i = 0; i < n_probs; ++i) {
        const double index = 1 + static_cast<double>(n - 1) * probs[i];
        ranks[2 * i] = static_cast<R_xlen_t>(std::floor(index)) - 1;
        ranks[2 * i + 1] = static_cast<R_xlen_t>(std::ceil(index)) - 1;
    }
    std::vector<R_xlen_t> sorted(ranks, ranks + 2 * n_probs);
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    order_statistics(y, n, sorted.data(), static_cast<int>(sorted.size()), order_values);
    auto value_at = [&](R_xlen_t r) {
        return order_values[std::lower_bound(sorted.begin(), sorted.end(), r) - sorted.begin()];
    };
    for (int i = 0; i < n_probs; ++i) {
        const double index = 1 + static_cast<double>(n - 1) * probs[i];
        const double lo = std::floor(index);
        double q = value_at(ranks[2 * i]);
        const double x_hi = value_at(ranks[2 * i + 1]);
        if (index > lo && x_hi != q) {
            const double h = index - lo;
            q = (1 - h) * q + h * x_hi;
        }
        out[i] = q;
    }
}

// An autocovariance a of acf(), or with correlation its autocorrelation:
// over the lag-0 value se^2, kept in [-1, 1].
inline double acf_value(double a, bool correlation, R_xlen_t n, double se)
{
    if (!correlation)
        return a;
    if (n == 1)
        return 1.0;
    a = a / (se * se);
    return a > 1. ? 1. : (a < -1. ? -1. : a);
}

// acf(demean = TRUE) at the given lags (each below n): the series less its
// long double mean, then double sums of lagged products over n. The
// correlations divide by the lag-0 value and are kept in [-1, 1].
void r_acf(double *y, R_xlen_t n, const double *lags, int n_lags, bool correlation, double *out)
{
    long double sum = 0.0;
    for (R_xlen_t i = 0; i < n; ++i)
        sum += y[i];
    sum /= n;
    const double m = static_cast<double>(sum);
    for (R_xlen_t i = 0; i < n; ++i)
        y[i] = y[i] - m;
    auto acvf = [y, n](R_xlen_t lag) {
        double s = 0.0;
        for (R_xlen_t i = 0; i < n - lag; ++i)
            s += y[i + lag] * y[i];
        return s / static_cast<double>(n);
    };
    const double se = correlation ? std::sqrt(acvf(0)) : 1.0;
    for (int j = 0; j < n_lags; ++j)
        out[j] = acf_value(acvf(static_cast<R_xlen_t>(lags[j])), correlation, n, se);
}

} // namespace

bool needs_values(int kind)
{
    return kind != stat_mean && kind != stat_col_means;
}

void statistic(const Job &job, const Block *blocks, int n_blocks, Scratch *sc, double *res)
{
    const R_xlen_t n_out = job.n_out;
    auto each_value = [&](auto f) {
        for (int col = 0; col < job.p; ++col)
            for_each_segment(job, blocks, n_blocks, col, f);
    };
    switch (job.kind) {
    case stat_mean:
        res[0] = r_mean(each_value, n_out * job.p);
        return;
    case stat_col_means:
        // colMeans(): one long double sum per column, over the row count.
        for (int col = 0; col < job.p; ++col) {
            long double s = 0.0;
            for_each_segment(job, blocks, n_blocks, col, [&s](const double *v, R_xlen_t len) {
                for (R_xlen_t i = 0; i < len; ++i)
                    s += v[i];
            });
            s /= n_out;
            res[col] = static_cast<double>(s);
        }
        return;
    default:
        break;
    }
    double *y = sc->values.data();
    gather(job, blocks, n_blocks, y);
    const R_xlen_t len = n_out * job.p;
    switch (job.kind) {
    case stat_var:
        res[0] = r_var(y, len);
        return;
    case stat_sd:
        res[0] = std::sqrt(r_var(y, len));
        return;
    case stat_cv:
        res[0] = std::sqrt(r_var(y, len)) / contiguous_mean(y, len);
        return;
    case stat_median:
        res[0] = r_median(y, len);
        return;
    case stat_quantile:
        r_quantile(y, len, job.params, job.n_params, sc->small.data(), res);
        return;
    case stat_acvf:
    case stat_acf:
        r_acf(y, len, job.params, job.n_params, job.kind == stat_acf, res);
        return;
    default:
        return;
    }
}

// The lane forms of the statistics that are sums. Each lane ends as the
// scalar form would; a lane whose sum overflows is left to it (`redo`).
bool lanes_fit(int kind)
{
    return kind == stat_mean || kind == stat_col_means || kind == stat_var || kind == stat_sd;
}

namespace {

void lane_means(const Job &job, const R_xlen_t *start, double *mean, bool *redo)
{
    const R_xlen_t n = static_cast<R_xlen_t>(job.n_out) * job.p;
    const long double zero[lanes] = {0, 0, 0, 0};
    long double s[lanes], t[lanes];
    lane_pass_all<pass_sum>(job, start, zero, s);
    bool second = false;
    for (int j = 0; j < lanes; ++j) {
        redo[j] = !R_FINITE(static_cast<double>(s[j]));
        s[j] /= n;
        if (!redo[j] && R_FINITE(static_cast<double>(s[j])))
            second = true;
    }
    if (second)
        lane_pass_all<pass_deviation>(job, start, s, t);
    for (int j = 0; j < lanes; ++j) {
        if (R_FINITE(static_cast<double>(s[j])))
            s[j] += t[j] / n;
        mean[j] = static_cast<double>(s[j]);
    }
}

void lane_vars(const Job &job, const R_xlen_t *start, double *var, bool *redo)
{
    const R_xlen_t n = job.n_out;
    double mean[lanes];
    lane_means(job, start, mean, redo);
    long double m[lanes], t[lanes];
    for (int j = 0; j < lanes; ++j)
        m[j] = mean[j];
    lane_pass_all<pass_square>(job, start, m, t);
    for (int j = 0; j < lanes; ++j)
        var[j] = n <= 1 ? NA_REAL : static_cast<double>(t[j] / (n - 1));
}

} // namespace

// Statistic values of four resamples into res[j * k ...]; false for a lane
// the scalar form must compute.
void lane_statistics(const Job &job, const R_xlen_t *start, double *res, bool *redo)
{
    for (int j = 0; j < lanes; ++j)
        redo[j] = false;
    switch (job.kind) {
    case stat_mean: {
        double v[lanes];
        lane_means(job, start, v, redo);
        for (int j = 0; j < lanes; ++j)
            res[j] = v[j];
        return;
    }
    case stat_col_means: {
        const long double zero[lanes] = {0, 0, 0, 0};
        for (int col = 0; col < job.p; ++col) {
            long double s[lanes] = {0, 0, 0, 0};
            lane_pass<pass_sum>(job, start, col, zero, s);
            for (int j = 0; j < lanes; ++j) {
                s[j] /= job.n_out;
                res[j * job.k + col] = static_cast<double>(s[j]);
            }
        }
        return;
    }
    default: {
        double v[lanes];
        lane_vars(job, start, v, redo);
        for (int j = 0; j < lanes; ++j) {
            res[j] = job.kind == stat_sd ? std::sqrt(v[j]) : v[j];
        }
        return;
    }
    }
}

// ---- Block sums ------------------------------------------------------------
// Under rng = "xoshiro" the sums a mean or a variance needs come from the
// blocks, not from a copy of the resample: each block's sum is a difference
// of prefix sums of the series centred at its mean (one that wraps past the
// end, two), added in long double, so that a replicate costs its number of
// blocks. Centring keeps the prefix sums small beside the block sums for a
// series of large mean and small spread; for the variance the prefix sums
// are long double, since the sum of squares adds n / l differences of
// numbers of size n.

bool block_sum_kind(int kind)
{
    return kind == stat_mean || kind == stat_col_means || kind == stat_var || kind == stat_sd;
}

namespace {

inline long double value_of(long double v) { return v; }
inline long double value_of(const PrefixSum &v) { return static_cast<long double>(v.hi) + v.lo; }
inline long double difference(long double a, long double b) { return a - b; }
inline long double difference(double a, double b) { return static_cast<long double>(a) - b; }
// In doubles: the difference of the his is off by half a unit in the last
// place of the block's own sum at most.
inline long double difference(const PrefixSum &a, const PrefixSum &b)
{
    return (a.hi - b.hi) + (a.lo - b.lo);
}

// The sum of a block of len values from start (0 <= start < n), wrapping.
template <typename P>
inline long double block_sum(const P *ps, R_xlen_t n, R_xlen_t start, R_xlen_t len)
{
    long double total = 0;
    if (len >= n) {
        const R_xlen_t whole = len / n;
        total += static_cast<long double>(whole) * value_of(ps[n]);
        len -= whole * n;
    }
    const R_xlen_t end = start + len;
    if (end <= n)
        return total + difference(ps[end], ps[start]);
    return total + difference(ps[n], ps[start]) + value_of(ps[end - n]);
}

// The sum over a resample's blocks. The prefix sums of the blocks eight
// ahead are prefetched: random starts in a long series miss the cache.
template <typename P>
long double blocks_sum(const P *ps, R_xlen_t n, const Block *blocks, int n_blocks)
{
    constexpr int ahead = 8;
    auto prefetch = [&](int b) {
#if defined(__GNUC__)
        if (b < n_blocks) {
            __builtin_prefetch(ps + blocks[b].start);
            __builtin_prefetch(ps + std::min(n, blocks[b].start + blocks[b].len));
        }
#endif
    };
    // Two running sums, so that one addition need not wait for the other.
    long double even = 0, odd = 0;
    int b = 0;
    for (; b + 1 < n_blocks; b += 2) {
        prefetch(b + ahead);
        prefetch(b + ahead + 1);
        even += block_sum(ps, n, blocks[b].start, blocks[b].len);
        odd += block_sum(ps, n, blocks[b + 1].start, blocks[b + 1].len);
    }
    if (b < n_blocks)
        even += block_sum(ps, n, blocks[b].start, blocks[b].len);
    return even + odd;
}

} // namespace

bool fused_block_mean(const Job &job)
{
    return job.scheme == fixed_blocks && job.p == 1 && (job.kind == stat_mean || job.kind == stat_col_means);
}

namespace {

// The same for a long series, whose prefix sums miss the caches: the blocks
// are drawn eight ahead of their sums, and their prefix sums prefetched.
template <typename P>
long double fused_sum_far(const Job &job, const P *ps, Xoshiro *g)
{
    constexpr int ahead = 8;
    const StreamScheme &sch = job.sch;
    const R_xlen_t n = job.n_rows, n_out = sch.n_out, l = sch.block_len;
    const R_xlen_t n_blocks = (n_out + l - 1) / l;
    R_xlen_t start[ahead], len[ahead];
    auto draw = [&](R_xlen_t b) {
        if (b >= n_blocks)
            return;
        const int k = static_cast<int>(xoshiro_below(g, sch.n_starts));
        R_xlen_t &s = start[b % ahead];
        s = fixed_block_start(k, sch.block_len, sch.nonoverlap);
        len[b % ahead] = std::min(l, n_out - b * l);
#if defined(__GNUC__)
        __builtin_prefetch(ps + s);
        __builtin_prefetch(ps + std::min(n, s + len[b % ahead]));
#endif
    };
    auto sum = [&](R_xlen_t b) { return block_sum(ps, n, start[b % ahead], len[b % ahead]); };
    for (R_xlen_t b = 0; b < ahead; ++b)
        draw(b);
    long double even = 0, odd = 0;
    R_xlen_t b = 0;
    for (; b + 1 < n_blocks; b += 2) {
        even += sum(b);
        draw(b + ahead);
        odd += sum(b + 1);
        draw(b + 1 + ahead);
    }
    if (b < n_blocks)
        even += sum(b);
    return even + odd;
}

} // namespace

// A fixed-block replicate's mean with each block summed as it is drawn, in
// blocks_sum()'s order: the prefix sums of a series this short stay in the
// near caches, so the blocks need no list to prefetch from.
namespace {

template <typename P>
double fused_mean_of(const Job &job, const P *ps, Xoshiro *g)
{
    if (job.n_rows > fused_rows)
        return static_cast<double>(job.centre[0] + fused_sum_far(job, ps, g) / static_cast<long double>(job.n_out));
    const StreamScheme &sch = job.sch;
    const R_xlen_t n = job.n_rows, n_out = sch.n_out, l = sch.block_len;
    auto next = [&](R_xlen_t pos) {
        const int k = static_cast<int>(xoshiro_below(g, sch.n_starts));
        return block_sum(ps, n, fixed_block_start(k, sch.block_len, sch.nonoverlap), std::min(l, n_out - pos));
    };
    // Two running sums in registers, as blocks_sum() adds them.
    long double even = 0, odd = 0;
    R_xlen_t pos = 0;
    for (; pos + l < n_out; pos += 2 * l) {
        even += next(pos);
        odd += next(pos + l);
    }
    if (pos < n_out)
        even += next(pos);
    const long double m = job.centre[0] + (even + odd) / static_cast<long double>(job.n_out);
    return static_cast<double>(m);
}

} // namespace

double fused_mean(const Job &job, Xoshiro *g)
{
    return job.prefix ? fused_mean_of(job, job.prefix, g) : fused_mean_of(job, job.prefix_exact, g);
}

void block_sum_statistic(const Job &job, const Block *blocks, int n_blocks, double *res)
{
    const R_xlen_t n = job.n_rows;
    const long double len = job.n_out;
    if (job.kind == stat_var || job.kind == stat_sd) {
        // R's var() centres at the resample's mean rounded to a double, m:
        // the sum of (y - m)^2 is that of (c + d)^2 for d = centre - m.
        const long double s1 = blocks_sum(job.prefix_ld, n, blocks, n_blocks);
        const long double s2 = blocks_sum(job.prefix_sq, n, blocks, n_blocks);
        const long double m = static_cast<double>(job.centre[0] + s1 / len);
        const long double d = job.centre[0] - m;
        const long double squares = s2 + 2 * d * s1 + len * d * d;
        const double v = job.n_out <= 1 ? NA_REAL : static_cast<double>(squares / (len - 1));
        res[0] = job.kind == stat_sd ? std::sqrt(v) : v;
        return;
    }
    long double all = 0;
    for (int col = 0; col < job.p; ++col) {
        const R_xlen_t at = static_cast<R_xlen_t>(col) * (n + 1);
        const long double sum = job.prefix ? blocks_sum(job.prefix + at, n, blocks, n_blocks)
                                           : blocks_sum(job.prefix_exact + at, n, blocks, n_blocks);
        const long double m = job.centre[col] + sum / len;
        if (job.kind == stat_col_means)
            res[col] = static_cast<double>(m);
        all += m;
    }
    if (job.kind == stat_mean)
        res[0] = static_cast<double>(all / job.p);
}

// The centres and prefix sums of the block sums, in memory from R_alloc
// (released when the call returns, also after an error). Any centre near the
// mean serves, since the statistics add it back exactly: a double sum in four
// parts. The mean's prefix sums are added in doubles. Each addition rounds
// by at most half a unit in the last place of the sum so far, so a
// resample's mean is off by at most eps / 2 times the largest prefix sum:
// where that could pass 1e-12 of the series' mean absolute deviation (a
// series whose level shifts, so that the centred sums grow far beyond any
// block's), the prefix sums are compensated ones instead (Knuth's two-sum
// keeps each addition's rounding error), exact to a block's own rounding.
// count long doubles from R_alloc, whose memory is aligned for a double
// only: a long double needs 16 bytes.
long double *alloc_long_doubles(R_xlen_t count)
{
    constexpr std::uintptr_t align = alignof(long double);
    char *raw = R_alloc(static_cast<size_t>(count) * sizeof(long double) + align, 1);
    const std::uintptr_t at = (reinterpret_cast<std::uintptr_t>(raw) + align - 1) & ~(align - 1);
    return reinterpret_cast<long double *>(at);
}

namespace {

// The prefix sums are made a chunk of rows at a time, on several threads for
// a long series: first each chunk's totals, then the offsets from those in
// order, then each chunk's sums from its offset. The chunks are the same for
// any thread count, and so are the sums.
constexpr R_xlen_t prefix_chunk = R_xlen_t(1) << 16;

struct Chunks {
    R_xlen_t n;
    R_xlen_t count;
    R_xlen_t from(R_xlen_t k) const { return k * prefix_chunk; }
    R_xlen_t to(R_xlen_t k) const { return std::min(n, (k + 1) * prefix_chunk); }
};

Chunks chunks_of(R_xlen_t n) { return Chunks{n, (n + prefix_chunk - 1) / prefix_chunk}; }

// Threads for a pass over n rows: one below 2^18 rows.
int prefix_threads(R_xlen_t n, int threads)
{
    return n < (R_xlen_t(1) << 18) ? 1 : static_cast<int>(std::min<R_xlen_t>(threads, chunks_of(n).count));
}

// A double near the mean of column col: four double sums a chunk, the
// chunks' added in order.
double series_centre(const double *x, R_xlen_t n, int threads)
{
    const Chunks ch = chunks_of(n);
    std::vector<double> part(ch.count);
    for_tasks(ch.count, prefix_threads(n, threads), [&](R_xlen_t k) {
        double s[4] = {0, 0, 0, 0};
        R_xlen_t i = ch.from(k);
        const R_xlen_t end = ch.to(k);
        for (; i + 4 <= end; i += 4)
            for (int j = 0; j < 4; ++j)
                s[j] += x[i + j];
        for (; i < end; ++i)
            s[0] += x[i];
        part[k] = (s[0] + s[1]) + (s[2] + s[3]);
    });
    double total = 0;
    for (R_xlen_t k = 0; k < ch.count; ++k)
        total += part[k];
    return total / static_cast<double>(n);
}

// One step of a compensated sum of x - m (Knuth's two-sum), the value's
// own rounding kept too.
inline void compensated_step(double *hi, double *lo, double x, double m)
{
    const double c = x - m;
    const double c_back = c - x;
    const double c_err = (x - (c - c_back)) + (-m - c_back);
    const double t = *hi + c;
    const double back = t - *hi;
    *lo += ((*hi - (t - back)) + (c - back)) + c_err;
    *hi = t;
}

// Runs pass(k, write) over the chunks: each chunk's sums from zero, written
// (write = true) as its offset plus them, and returned as its total. On one
// thread the chunks go in order, each offset ready before its chunk; on
// several, the totals are found first. Either way every sum is the same.
template <typename T, typename Pass, typename Add>
void chunked_pass(const Chunks &ch, int nt, T *off, Pass pass, Add add)
{
    if (nt <= 1) {
        for (R_xlen_t k = 0; k < ch.count; ++k)
            off[k + 1] = add(off[k], pass(k, true));
        return;
    }
    std::vector<T> total(ch.count);
    for_tasks(ch.count, nt, [&](R_xlen_t k) { total[k] = pass(k, false); });
    for (R_xlen_t k = 0; k < ch.count; ++k)
        off[k + 1] = add(off[k], total[k]);
    for_tasks(ch.count, nt, [&](R_xlen_t k) { pass(k, true); });
}

// The long double prefix sums of x - m and of its squares (var and sd).
void long_double_prefix(const double *x, R_xlen_t n, double m, int threads, long double *ps, long double *sq)
{
    struct Pair {
        long double s, q;
    };
    const Chunks ch = chunks_of(n);
    std::vector<Pair> off(ch.count + 1, Pair{0, 0});
    ps[0] = sq[0] = 0;
    chunked_pass(ch, prefix_threads(n, threads), off.data(),
        [&](R_xlen_t k, bool write) {
            long double s = 0, q = 0;
            const Pair o = off[k];
            for (R_xlen_t i = ch.from(k); i < ch.to(k); ++i) {
                const long double c = x[i] - m;
                s += c;
                q += c * c;
                if (write) {
                    ps[i + 1] = o.s + s;
                    sq[i + 1] = o.q + q;
                }
            }
            return Pair{s, q};
        },
        [](Pair a, Pair b) { return Pair{a.s + b.s, a.q + b.q}; });
}

// The plain double prefix sums of x - m; false when their rounding bound
// passes 1e-12 of the mean absolute deviation.
bool plain_prefix(const double *x, R_xlen_t n, double m, int threads, double *to)
{
    const Chunks ch = chunks_of(n);
    std::vector<double> off(ch.count + 1, 0.0), largest(ch.count, 0.0);
    std::vector<long double> spread(ch.count, 0.0);
    to[0] = 0;
    chunked_pass(ch, prefix_threads(n, threads), off.data(),
        [&](R_xlen_t k, bool write) {
            double acc = 0;
            if (!write) {
                for (R_xlen_t i = ch.from(k); i < ch.to(k); ++i)
                    acc += x[i] - m;
                return acc;
            }
            double top = 0;
            long double sp = 0;
            const double o = off[k];
            for (R_xlen_t i = ch.from(k); i < ch.to(k); ++i) {
                const double c = x[i] - m;
                acc += c;
                sp += std::fabs(c);
                const double v = o + acc;
                to[i + 1] = v;
                top = std::max(top, std::fabs(v));
            }
            largest[k] = top;
            spread[k] = sp;
            return acc;
        },
        [](double a, double b) { return a + b; });
    long double sp = 0;
    for (R_xlen_t k = 0; k < ch.count; ++k)
        sp += spread[k];
    const double top = *std::max_element(largest.begin(), largest.end());
    return DBL_EPSILON * top <= 1e-12 * static_cast<double>(sp / n);
}

// A compensated sum plus another.
inline PrefixSum plus(PrefixSum a, PrefixSum b)
{
    double hi = a.hi, lo = a.lo;
    compensated_step(&hi, &lo, b.hi, 0.0);
    return PrefixSum{hi, lo + b.lo};
}

// Compensated prefix sums of x - m.
void compensated_prefix(const double *x, R_xlen_t n, double m, int threads, PrefixSum *to)
{
    const Chunks ch = chunks_of(n);
    std::vector<PrefixSum> off(ch.count + 1, PrefixSum{0, 0});
    to[0] = PrefixSum{0, 0};
    chunked_pass(ch, prefix_threads(n, threads), off.data(),
        [&](R_xlen_t k, bool write) {
            double hi = 0, lo = 0;
            const PrefixSum o = off[k];
            for (R_xlen_t i = ch.from(k); i < ch.to(k); ++i) {
                compensated_step(&hi, &lo, x[i], m);
                if (write)
                    to[i + 1] = plus(o, PrefixSum{hi, lo});
            }
            return PrefixSum{hi, lo};
        },
        plus);
}

} // namespace

bool make_prefix_sums(Job *job, int threads)
{
    const R_xlen_t n = job->n_rows;
    long double *centre = alloc_long_doubles(job->p);
    for (int col = 0; col < job->p; ++col)
        centre[col] = series_centre(job->x + static_cast<R_xlen_t>(col) * n, n, threads);
    job->centre = centre;
    if (job->kind == stat_var || job->kind == stat_sd) {
        long double *ps = alloc_long_doubles(n + 1);
        long double *sq = alloc_long_doubles(n + 1);
        long_double_prefix(job->x, n, static_cast<double>(centre[0]), threads, ps, sq);
        job->prefix_ld = ps;
        job->prefix_sq = sq;
        return true;
    }
    double *plain = reinterpret_cast<double *>(R_alloc((n + 1) * job->p, sizeof(double)));
    bool accurate = true;
    for (int col = 0; col < job->p && accurate; ++col)
        accurate = plain_prefix(job->x + static_cast<R_xlen_t>(col) * n, n, static_cast<double>(centre[col]),
                                threads, plain + static_cast<R_xlen_t>(col) * (n + 1));
    job->prefix = accurate ? plain : nullptr;
    job->prefix_exact = nullptr;
    if (accurate) {
        // A sum past the largest double (or a centre that is) stays
        // infinite or NaN to the end.
        for (int col = 0; col < job->p; ++col)
            if (!std::isfinite(plain[static_cast<R_xlen_t>(col) * (n + 1) + n]))
                return false;
        return true;
    }
    PrefixSum *ps = reinterpret_cast<PrefixSum *>(R_alloc((n + 1) * job->p, sizeof(PrefixSum)));
    bool finite = true;
    for (int col = 0; col < job->p; ++col) {
        PrefixSum *col_sums = ps + static_cast<R_xlen_t>(col) * (n + 1);
        compensated_prefix(job->x + static_cast<R_xlen_t>(col) * n, n, static_cast<double>(centre[col]), threads,
                           col_sums);
        finite = finite && std::isfinite(col_sums[n].hi) && std::isfinite(col_sums[n].lo);
    }
    job->prefix_exact = ps;
    return finite;
}

// ---- Autocovariances from block sums ---------------------------------------
// For a resample a_1 .. a_n of the series centred at C (u_t = a_t - C) and
// its mean m, d = C - m, acf() sums at lag h
//   sum_{t <= n - h} (u_t + d)(u_{t+h} + d)
//     = P_h + d (2 U - F_h - L_h) + (n - h) d^2,
// with U the sum of the u_t, F_h and L_h those of the first and the last h,
// and P_h the sum of the lagged products u_t u_{t+h}. A block's share of
// P_h is the sum of c_i c_{i+h} over its rows from prefix sums (wrapping,
// as the blocks do), less its last h products, whose partners lie past the
// block's end in the series, plus the products with their partners in the
// resample, in the blocks after it. So a replicate costs its blocks times
// its lags, not its length. The prefix sums of a row are side by side
// (acf_row), so that a block reads two rows of the table.

// Up to this many bytes of prefix sums of products, and lags. A table that
// misses the caches costs a block more than the copy costs its values: at
// n = 1e6 (48 MB and more) the block sums took 0.83-1.6 of the copy's time,
// at n = 1e5 0.33-0.47 (bench/native-acf.R).
constexpr double acf_block_bytes = 32.0 * 1024 * 1024;
constexpr int max_acf_lags = 32;

bool acf_block_sums(const Job &job)
{
    if (!job.stream || (job.kind != stat_acvf && job.kind != stat_acf) || job.p != 1)
        return false;
    double max_lag = 0;
    for (int j = 0; j < job.n_params; ++j)
        max_lag = std::max(max_lag, job.params[j]);
    // Lags short beside the blocks, so that the straddling pairs are few: a
    // block costs about what five to six of its values cost the copy (one
    // pass a lag), measured at lags 1:3. And enough replicates to pay for
    // the table, which costs about ten passes of the series.
    const double mean_len = job.scheme == fixed_blocks ? job.block_len : 1 / job.p_geom;
    const double bytes = (2 * job.n_params + 5.0) * (static_cast<double>(job.n_rows) + 1) * sizeof(double);
    return mean_len >= 2 * (max_lag + 2) && job.n_replicates >= 8 && job.n_params <= max_acf_lags &&
           bytes <= acf_block_bytes;
}

namespace {

// Row i of the table: the compensated prefix sums (hi, lo) of the centred
// values, then those of the lagged products of each lag of params, then of
// the squares (lag 0). The centred values are apart, in order, with the
// first max_lag again after the last: a block's last rows and their
// partners are then contiguous.
inline int acf_stride(int n_params) { return 2 * n_params + 4; }
inline const double *acf_row(const Job &job, R_xlen_t i) { return job.acf_table + i * job.acf_stride; }
inline double centred_at(const Job &job, R_xlen_t i) { return job.acf_centred[i]; }
inline R_xlen_t wrapped(R_xlen_t i, R_xlen_t n) { return i < n ? i : i % n; }

inline long double field_value(const double *row, int f) { return static_cast<long double>(row[f]) + row[f + 1]; }
inline long double field_difference(const double *a, const double *b, int f)
{
    return (a[f] - b[f]) + (a[f + 1] - b[f + 1]);
}

// The sum of field f over len rows from start (0 <= start < n), wrapping.
long double field_sum(const Job &job, int f, R_xlen_t start, R_xlen_t len)
{
    const R_xlen_t n = job.n_rows;
    long double total = 0;
    if (len >= n) {
        const R_xlen_t whole = len / n;
        total += static_cast<long double>(whole) * field_value(acf_row(job, n), f);
        len -= whole * n;
    }
    const R_xlen_t end = start + len;
    if (end <= n)
        return total + field_difference(acf_row(job, end), acf_row(job, start), f);
    return total + field_difference(acf_row(job, n), acf_row(job, start), f) + field_value(acf_row(job, end - n), f);
}

// Two-sum of w into (hi, lo).
inline void add_compensated(double *hi, double *lo, double w)
{
    const double t = *hi + w;
    const double back = t - *hi;
    *lo += (*hi - (t - back)) + (w - back);
    *hi = t;
}

} // namespace

void make_acf_sums(Job *job, int threads)
{
    const R_xlen_t n = job->n_rows;
    const double *x = job->x;
    const int lags = job->n_params + 1;
    const int stride = acf_stride(job->n_params);
    long double *centre = alloc_long_doubles(1);
    const double m = series_centre(x, n, threads);
    centre[0] = m;
    job->centre = centre;
    // In R memory: R_alloc below may raise an error.
    R_xlen_t *h = reinterpret_cast<R_xlen_t *>(R_alloc(lags, sizeof(R_xlen_t)));
    R_xlen_t max_lag = 0;
    for (int j = 0; j < lags; ++j) {
        h[j] = (j < job->n_params ? static_cast<R_xlen_t>(job->params[j]) : 0) % n;
        max_lag = std::max(max_lag, h[j]);
    }
    double *c = reinterpret_cast<double *>(R_alloc(n + max_lag, sizeof(double)));
    double largest = 0;
    for (R_xlen_t i = 0; i < n; ++i) {
        c[i] = x[i] - m;
        largest = std::max(largest, std::fabs(x[i]));
    }
    for (R_xlen_t i = 0; i < max_lag; ++i)
        c[n + i] = c[i];
    job->abs_max = largest;
    job->acf_centred = c;
    job->acf_max_lag = max_lag;
    double *table = reinterpret_cast<double *>(R_alloc((n + 1) * stride, sizeof(double)));
    // Row i holds the sums before value i, a chunk's rows its offset plus
    // its own sums (chunked_pass()).
    const int width = 2 * (lags + 1);
    using Sums = std::array<double, 2 * (max_acf_lags + 2)>;
    const Chunks ch = chunks_of(n);
    std::vector<Sums> off(ch.count + 1);
    off[0].fill(0.0);
    auto add = [width](const Sums &a, const Sums &b) {
        Sums r = a;
        for (int f = 0; f < width; f += 2) {
            const PrefixSum v = plus(PrefixSum{a[f], a[f + 1]}, PrefixSum{b[f], b[f + 1]});
            r[f] = v.hi;
            r[f + 1] = v.lo;
        }
        return r;
    };
    chunked_pass(ch, prefix_threads(n, threads), off.data(),
        [&](R_xlen_t k, bool write) {
            Sums acc;
            acc.fill(0.0);
            for (R_xlen_t i = ch.from(k); i < ch.to(k); ++i) {
                if (write) {
                    double *row = table + i * stride;
                    const Sums &o = off[k];
                    for (int f = 0; f < width; f += 2) {
                        const PrefixSum v = plus(PrefixSum{o[f], o[f + 1]}, PrefixSum{acc[f], acc[f + 1]});
                        row[f] = v.hi;
                        row[f + 1] = v.lo;
                    }
                }
                const double ci = c[i];
                // The value's own rounding (x - m) is kept with its sum.
                const double c_back = ci - x[i];
                acc[1] += (x[i] - (ci - c_back)) + (-m - c_back);
                add_compensated(&acc[0], &acc[1], ci);
                // The product's rounding is within what acf_from_blocks()
                // allows for; the sums' is kept.
                for (int j = 0; j < lags; ++j)
                    add_compensated(&acc[2 + 2 * j], &acc[2 + 2 * j + 1], ci * c[i + h[j]]);
            }
            return acc;
        },
        add);
    std::copy(off[ch.count].begin(), off[ch.count].begin() + width, table + n * stride);
    job->acf_table = table;
    job->acf_stride = stride;
    job->acf_blocks = true;
}

namespace {

// The sums of the first and of the last `count` centred values of a resample.
long double front_sum(const Job &job, const Block *blocks, int n_blocks, R_xlen_t count)
{
    long double s = 0;
    for (int b = 0; b < n_blocks && count > 0; ++b) {
        const R_xlen_t len = std::min(count, blocks[b].len);
        s += field_sum(job, 0, blocks[b].start, len);
        count -= len;
    }
    return s;
}

long double back_sum(const Job &job, const Block *blocks, int n_blocks, R_xlen_t count)
{
    long double s = 0;
    for (int b = n_blocks - 1; b >= 0 && count > 0; --b) {
        const R_xlen_t len = std::min(count, blocks[b].len);
        s += field_sum(job, 0, wrapped(blocks[b].start + blocks[b].len - len, job.n_rows), len);
        count -= len;
    }
    return s;
}

// Into sums[0 .. n_params]: U, then P_h for each lag of params, then P_0.
void lagged_products(const Job &job, const Block *blocks, int n_blocks, long double *sums)
{
    constexpr int ahead = 8;
    const R_xlen_t n = job.n_rows;
    const int lags = job.n_params + 1;
    for (int j = 0; j <= lags; ++j)
        sums[j] = 0;
    for (int b = 0; b < n_blocks; ++b) {
#if defined(__GNUC__)
        if (b + ahead < n_blocks) {
            const Block &far = blocks[b + ahead];
            __builtin_prefetch(acf_row(job, far.start));
            __builtin_prefetch(acf_row(job, std::min(n, far.start + far.len)));
            __builtin_prefetch(job.acf_centred + far.start);
            __builtin_prefetch(job.acf_centred + std::max<R_xlen_t>(0, std::min(n, far.start + far.len) - 1));
        }
#endif
        const R_xlen_t start = blocks[b].start, len = blocks[b].len;
        if (start + len <= n) {
            const double *a = acf_row(job, start), *e = acf_row(job, start + len);
            for (int j = 0; j <= lags; ++j)
                sums[j] += field_difference(e, a, 2 * j);
        } else {
            for (int j = 0; j <= lags; ++j)
                sums[j] += field_sum(job, 2 * j, start, len);
        }
        const R_xlen_t lag_max = job.acf_max_lag;
        if (start + len <= n && len >= lag_max && (b + 1 == n_blocks || blocks[b + 1].len >= lag_max)) {
            // The common case: the partners of the last h rows are the
            // first h of the next block, or none after the last block.
            const double *end = job.acf_centred + start + len;
            const double *next = b + 1 < n_blocks ? job.acf_centred + blocks[b + 1].start : nullptr;
            for (int jl = 0; jl < job.n_params; ++jl) {
                const R_xlen_t h = static_cast<R_xlen_t>(job.params[jl]);
                double fix = 0;
                for (R_xlen_t i = 0; i < h; ++i)
                    fix += end[i - h] * ((next ? next[i] : 0.0) - end[i]);
                sums[1 + jl] += fix;
            }
            continue;
        }
        for (int jl = 0; jl < job.n_params; ++jl) {
            const R_xlen_t h = static_cast<R_xlen_t>(job.params[jl]);
            if (h == 0)
                continue;
            // The last h rows: their partner in the series out, the one in
            // the resample (the blocks after b, past any shorter than h) in.
            long double fix = 0;
            R_xlen_t k = std::max<R_xlen_t>(0, len - h);
            R_xlen_t off = k + h - len;
            int nb = b + 1;
            for (; k < len; ++k, ++off) {
                while (nb < n_blocks && off >= blocks[nb].len) {
                    off -= blocks[nb].len;
                    ++nb;
                }
                const long double ci = centred_at(job, wrapped(start + k, n));
                const double in_series = centred_at(job, wrapped(start + k + h, n));
                const double in_resample = nb < n_blocks ? centred_at(job, wrapped(blocks[nb].start + off, n)) : 0.0;
                fix += ci * in_resample - ci * in_series;
            }
            sums[1 + jl] += fix;
        }
    }
}

} // namespace

bool acf_from_blocks(const Job &job, const Block *blocks, int n_blocks, Scratch *sc, double *res)
{
    const R_xlen_t n = job.n_out;
    const long double len = n;
    const long double centre = job.centre[0];
    long double *sums = sc->acf_sums.data();
    lagged_products(job, blocks, n_blocks, sums);
    const long double u = sums[0], p0 = sums[job.n_params + 1];
    // acf() centres at colMeans() of the resample, a long double sum in
    // order rounded to a double. The mean from the block sums is nearer the
    // exact one than R's may be: R's is off by at most n eps / 2 times the
    // largest |x|, and where a mean that far off could move the sums by more
    // than 1e-14 of the lag-0 sum, R's own is taken, by R's pass.
    double m = static_cast<double>(centre + u / len);
    auto lag_sum = [&](double mean, R_xlen_t h, long double ph, long double edges) {
        const long double d = centre - mean;
        return ph + d * (2 * u - edges) + static_cast<long double>(n - h) * d * d;
    };
    long double *edges = sums + job.n_params + 2;
    for (int j = 0; j < job.n_params; ++j) {
        const R_xlen_t h = static_cast<R_xlen_t>(job.params[j]);
        edges[j] = h == 0 ? 0 : front_sum(job, blocks, n_blocks, h) + back_sum(job, blocks, n_blocks, h);
    }
    long double s0 = lag_sum(m, 0, p0, 0);
    const double off = n * (LDBL_EPSILON / 2) * job.abs_max + 2 * DBL_EPSILON * (std::fabs(m) + job.abs_max);
    bool exact_mean = false;
    for (int j = 0; j < job.n_params && !exact_mean; ++j) {
        const R_xlen_t h = static_cast<R_xlen_t>(job.params[j]);
        const long double d = centre - m;
        // S_h(m + e) - S_h(m) = -e (A + B) + (n - h) e^2.
        const long double ab = 2 * u - edges[j] + 2 * static_cast<long double>(n - h) * d;
        exact_mean = off * std::fabs(ab) + static_cast<long double>(n - h) * off * off > 1e-14L * std::fabs(s0);
    }
    if (exact_mean) {
        long double s = 0;
        for_each_segment(job, blocks, n_blocks, 0, [&s](const double *v, R_xlen_t k) {
            for (R_xlen_t i = 0; i < k; ++i)
                s += v[i];
        });
        s /= n;
        m = static_cast<double>(s);
        s0 = lag_sum(m, 0, p0, 0);
    }
    // The terms are exact to a few roundings of the largest; where they
    // cancel (the resample's mean far from the centre beside its spread,
    // as after a shift in level), the copy computes the replicate.
    const long double d = centre - m;
    const long double terms = p0 + std::fabs(2 * d * u) + len * d * d;
    if (!(s0 > 0) || 64 * DBL_EPSILON * terms > 1e-13L * s0)
        return false;
    const bool correlation = job.kind == stat_acf;
    const double se = std::sqrt(static_cast<double>(s0) / static_cast<double>(n));
    for (int j = 0; j < job.n_params; ++j) {
        const R_xlen_t h = static_cast<R_xlen_t>(job.params[j]);
        const double a = static_cast<double>(lag_sum(m, h, sums[1 + j], edges[j])) / static_cast<double>(n);
        res[j] = acf_value(a, correlation, n, se);
    }
    return true;
}

} // namespace engine
