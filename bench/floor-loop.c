/* The floor of a block bootstrap of the mean: what any engine must at least
 * spend. One thread, no tuning: prefix sums of the (centred) series, then for
 * each replicate its block starts (and, for the stationary scheme, geometric
 * lengths by inversion) from xoshiro256++, and the sum of its blocks' sums as
 * differences of prefix sums. The prefix sums are redone on every call, as an
 * engine called once per bootstrap must.
 *
 * Schemes (as ximra draws them): 0 moving, ceiling(n / l) blocks of length l
 * from starts uniform on 0..n-l, the last cut at n; 1 circular, the same from
 * starts uniform on 0..n-1, wrapping; 2 stationary, starts uniform on
 * 0..n-1, lengths 1 + Geometric(1 / l), wrapping, the last cut at n.
 *
 * Built at run time with R CMD SHLIB by bench/speed-floor.R. */
#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>
#include <math.h>
#include <stdint.h>
#include <string.h>
#if defined(__linux__)
#include <sys/mman.h>
#endif

static inline uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

/* xoshiro256++ (Blackman and Vigna, 2021). */
static inline uint64_t xo_next(uint64_t *s) {
    const uint64_t result = rotl(s[0] + s[3], 23) + s[0];
    const uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotl(s[3], 45);
    return result;
}

static inline uint64_t splitmix64(uint64_t *z) {
    uint64_t r = (*z += 0x9e3779b97f4a7c15ULL);
    r = (r ^ (r >> 30)) * 0xbf58476d1ce4e5b9ULL;
    r = (r ^ (r >> 27)) * 0x94d049bb133111ebULL;
    return r ^ (r >> 31);
}

/* Unbiased integer on 0..range-1 (range < 2^32): Lemire's multiply and
 * reject. */
static inline uint32_t xo_below(uint64_t *s, uint32_t range) {
    uint64_t m = (xo_next(s) >> 32) * (uint64_t) range;
    uint32_t low = (uint32_t) m;
    if (low < range) {
        uint32_t floor_rej = (uint32_t) (-range) % range;
        while (low < floor_rej) {
            m = (xo_next(s) >> 32) * (uint64_t) range;
            low = (uint32_t) m;
        }
    }
    return (uint32_t) (m >> 32);
}

/* 1 + Geometric(p) by inversion: P(L > k) = (1 - p)^k; v is uniform on
 * (0, 1], inv_log_q = 1 / log(1 - p). Capped at cap (the resample's rest). */
static inline int64_t geom_len(uint64_t *s, double inv_log_q, int64_t cap) {
    double v = ((double) (xo_next(s) >> 11) + 1.0) * 0x1.0p-53;
    double k = log(v) * inv_log_q;
    if (!(k < (double) cap)) return cap;
    int64_t len = 1 + (int64_t) k;
    return len < cap ? len : cap;
}

/* Sum of x[s .. s+len-1] (indices mod n, len <= n) from the prefix sums. */
static inline double block_sum(const double *ps, int64_t n, int64_t s, int64_t len) {
    int64_t e = s + len;
    if (e <= n) return ps[e] - ps[s];
    return (ps[n] - ps[s]) + ps[e - n];
}

SEXP floor_block_mean(SEXP x_, SEXP R_, SEXP l_, SEXP scheme_) {
    const double *x = REAL(x_);
    const int64_t n = XLENGTH(x_);
    const int R = Rf_asInteger(R_);
    const double l_mean = Rf_asReal(l_);
    const int scheme = Rf_asInteger(scheme_);
    const int64_t l = (int64_t) l_mean;
    if (n < 2 || R < 1 || l < 1 || l > n || scheme < 0 || scheme > 2)
        Rf_error("floor_block_mean: bad arguments");

    /* The seed comes from R's generator, so set.seed() fixes the floor's
     * draws too. */
    uint64_t seed, st[4];
    GetRNGstate();
    seed = ((uint64_t) (unif_rand() * 4294967296.0) << 32) |
           (uint64_t) (unif_rand() * 4294967296.0);
    PutRNGstate();
    for (int i = 0; i < 4; i++) st[i] = splitmix64(&seed);

    /* Centred so that the prefix sums stay small against the block sums. */
    double centre = 0;
    for (int64_t i = 0; i < n; i++) centre += x[i];
    centre /= (double) n;
    double *ps = (double *) R_alloc((size_t) n + 1, sizeof(double));
    ps[0] = 0;
    for (int64_t i = 0; i < n; i++) ps[i + 1] = ps[i] + (x[i] - centre);

    SEXP out = PROTECT(Rf_allocVector(REALSXP, R));
    double *res = REAL(out);
    if (scheme < 2) {
        const int64_t n_blocks = (n + l - 1) / l;
        const int64_t last_len = n - (n_blocks - 1) * l;
        const uint32_t n_starts = (uint32_t) (scheme == 0 ? n - l + 1 : n);
        for (int r = 0; r < R; r++) {
            double sum = 0;
            for (int64_t b = 0; b + 1 < n_blocks; b++)
                sum += block_sum(ps, n, xo_below(st, n_starts), l);
            sum += block_sum(ps, n, xo_below(st, n_starts), last_len);
            res[r] = centre + sum / (double) n;
        }
    } else {
        const double p = 1.0 / l_mean;
        const double inv_log_q = 1.0 / log1p(-p);
        for (int r = 0; r < R; r++) {
            double sum = 0;
            int64_t filled = 0;
            while (filled < n) {
                int64_t s = xo_below(st, (uint32_t) n);
                int64_t len = p >= 1 ? 1 : geom_len(st, inv_log_q, n - filled);
                sum += block_sum(ps, n, s, len);
                filled += len;
            }
            res[r] = centre + sum / (double) n;
        }
    }
    UNPROTECT(1);
    return out;
}

/* The least that keeping the indices costs: a fresh n x R integer matrix
 * written once (the kernel's page faults included), each column the
 * positions of blocks of length l laid end to end, without draws. */
SEXP floor_index_fill(SEXP n_, SEXP R_, SEXP l_) {
    const R_xlen_t n = (R_xlen_t) Rf_asReal(n_);
    const R_xlen_t R = (R_xlen_t) Rf_asReal(R_);
    const int l = Rf_asInteger(l_);
    SEXP out = PROTECT(Rf_allocMatrix(INTSXP, (int) n, (int) R));
    int *dst = INTEGER(out);
    for (R_xlen_t r = 0; r < R; r++) {
        int *col = dst + r * n;
        for (R_xlen_t b = 0; b < n; b += l) {
            const int start = (int) ((b * 7919 + r) % (n - l + 1)) + 1;
            const R_xlen_t len = n - b < l ? n - b : l;
            for (R_xlen_t i = 0; i < len; i++) col[b + i] = start + (int) i;
        }
    }
    UNPROTECT(1);
    return out;
}

/* A plain memset of a fresh n x R integer matrix, the bound on writing it at
 * all on one thread: with huge = TRUE the memory is first advised to be huge
 * pages (Linux), which the engine does not ask for (the first call of a
 * session was slow to get them). */
SEXP floor_index_memset(SEXP n_, SEXP R_, SEXP huge_) {
    const R_xlen_t n = (R_xlen_t) Rf_asReal(n_);
    const R_xlen_t R = (R_xlen_t) Rf_asReal(R_);
    SEXP out = PROTECT(Rf_allocMatrix(INTSXP, (int) n, (int) R));
    char *dst = (char *) INTEGER(out);
    const size_t bytes = (size_t) n * (size_t) R * sizeof(int);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (Rf_asLogical(huge_)) {
        const uintptr_t huge = (uintptr_t) 1 << 21, b = (uintptr_t) dst, e = b + bytes;
        const uintptr_t from = (b + huge - 1) & ~(huge - 1), to = e & ~(huge - 1);
        if (to > from) madvise((void *) from, to - from, MADV_HUGEPAGE);
    }
#endif
    memset(dst, 0, bytes);
    UNPROTECT(1);
    return out;
}
