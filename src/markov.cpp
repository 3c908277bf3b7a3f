// Kernel estimates for a real-valued Markov chain: the transition-density
// matrix, the small-set statistics that choose a regeneration set, and the
// smoothed Markov bootstrap path.

// BLAS takes the lengths of its character arguments; must precede the R headers.
#define USE_FC_LEN_T
#include "ximra.h"
#include <R_ext/BLAS.h>
#include <Rmath.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Work of one row block of the kernel matrix, in multiply-adds.
constexpr R_xlen_t kernel_block_madds = R_xlen_t(1) << 25;
// Doubles that one block of weights or of products may hold; bounds work memory.
constexpr R_xlen_t kernel_block_doubles = R_xlen_t(1) << 21;
constexpr R_xlen_t kernel_max_block_rows = 256;
constexpr R_xlen_t kernel_min_block_rows = 64;

// Interrupt-meter units of one normal density and of one exp.
constexpr R_xlen_t density_work = 32;
constexpr R_xlen_t exp_work = 16;

// Rf_dnorm4 returns exactly 0 beyond |z| = 38.57 (its own underflow bound);
// answering that without the call keeps the value and saves its two exp.
constexpr double density_zero_beyond = 38.6;

inline double std_normal_density(double z)
{
    if (std::fabs(z) > density_zero_beyond)
        return 0.0;
    return Rf_dnorm4(z, 0.0, 1.0, 0);
}

// Rows of u whose weights and products are formed together. Bounded by the
// work memory and by the work of a block, but never below
// kernel_min_block_rows: a product of only a few rows runs far below the
// BLAS's speed.
R_xlen_t kernel_block_rows(R_xlen_t m, R_xlen_t p, R_xlen_t n_pairs)
{
    const R_xlen_t work_len = n_pairs > p ? n_pairs : p;
    R_xlen_t block_rows = kernel_block_doubles / work_len;
    R_xlen_t rows_by_work = kernel_block_madds / (n_pairs * p);
    if (rows_by_work < kernel_min_block_rows)
        rows_by_work = kernel_min_block_rows;
    if (rows_by_work < block_rows)
        block_rows = rows_by_work;
    if (kernel_max_block_rows < block_rows)
        block_rows = kernel_max_block_rows;
    if (m < block_rows)
        block_rows = m;
    if (block_rows < 1)
        block_rows = 1;
    return block_rows;
}

// The path's unnormalised Gaussian weight; the operation order is fixed so
// that the selection reproduces the total bit for bit.
inline double markov_kernel_weight(double state, double obs, double bandwidth)
{
    const double z = (state - obs) / bandwidth;
    const double exponent = (z * -0.5) * z;
    // exp underflows to exactly 0 below -745.14; skip the call there
    return exponent < -746.0 ? 0.0 : std::exp(exponent);
}

} // namespace

extern "C" SEXP ximra_epsilon_stats(SEXP grid, SEXP f, SEXP x, SEXP center,
                                    SEXP radii, SEXP pair_dens)
{
    if (!Rf_isReal(grid) || !Rf_isReal(f) || !Rf_isReal(x) ||
        !Rf_isReal(center) || !Rf_isReal(radii) || !Rf_isReal(pair_dens))
        Rf_error("ximra_epsilon_stats expects numeric inputs");
    SEXP dim = Rf_getAttrib(f, R_DimSymbol);
    if (LENGTH(dim) != 2)
        Rf_error("f must be a matrix");

    const int nrow = INTEGER(dim)[0];
    const int ncol = INTEGER(dim)[1];
    const R_xlen_t n_radii = XLENGTH(radii);
    const R_xlen_t n = XLENGTH(x);
    if (n < 2)
        Rf_error("x must contain at least two observations");
    if (XLENGTH(grid) < nrow)
        Rf_error("grid is shorter than the rows of f");
    if (XLENGTH(center) < 1)
        Rf_error("center is empty");
    if (XLENGTH(pair_dens) < n - 1)
        Rf_error("pair_dens is shorter than the pairs of x");

    const double *points = REAL(grid);
    const double *dens = REAL(f);
    const double *obs = REAL(x);
    const double *eps = REAL(radii);
    const double *pair = REAL(pair_dens);
    const double mid = REAL(center)[0];

    int n_protected = 0;
    SEXP delta = PROTECT(Rf_allocVector(REALSXP, n_radii));
    ++n_protected;
    SEXP n_eps = PROTECT(Rf_allocVector(REALSXP, n_radii));
    ++n_protected;
    double *delta_out = REAL(delta);
    double *n_eps_out = REAL(n_eps);
    InterruptMeter meter = interrupt_meter(false);

    for (R_xlen_t r = 0; r < n_radii; ++r) {
        const double lo = mid - eps[r];
        const double hi = mid + eps[r];

        int count_lo = 0, count_hi = 0;
        for (int g = 0; g < nrow; ++g) {
            if (points[g] <= lo)
                ++count_lo;
            if (points[g] <= hi)
                ++count_hi;
        }
        // 1-based; b never exceeds nrow (a count of grid points) nor ncol
        const int a = count_lo > 1 ? count_lo : 1;
        const int b = count_hi < ncol ? count_hi : ncol;

        double minimum = R_PosInf;
        for (int j = a; j <= b; ++j) {
            const double *col = dens + static_cast<R_xlen_t>(j - 1) * nrow;
            for (int i = a; i <= b; ++i)
                if (col[i - 1] < minimum)
                    minimum = col[i - 1];
        }

        double sum = 0.0;
        bool prev_inside = lo <= obs[0] && obs[0] <= hi;
        for (R_xlen_t i = 1; i < n; ++i) {
            const bool inside = lo <= obs[i] && obs[i] <= hi;
            if (prev_inside && inside)
                sum += 1.0 / pair[i - 1];
            prev_inside = inside;
        }

        delta_out[r] = minimum;
        n_eps_out[r] = minimum * sum;

        const R_xlen_t side = b >= a ? static_cast<R_xlen_t>(b) - a + 1 : 0;
        meter_work(&meter, nrow + side * side + n);
    }

    SEXP result = PROTECT(Rf_allocVector(VECSXP, 2));
    ++n_protected;
    SET_VECTOR_ELT(result, 0, delta);
    SET_VECTOR_ELT(result, 1, n_eps);
    SEXP names = PROTECT(Rf_allocVector(STRSXP, 2));
    ++n_protected;
    SET_STRING_ELT(names, 0, Rf_mkChar("delta"));
    SET_STRING_ELT(names, 1, Rf_mkChar("N_eps"));
    Rf_setAttrib(result, R_NamesSymbol, names);
    UNPROTECT(n_protected);
    return result;
}

extern "C" SEXP ximra_naradamar_direct(SEXP u, SEXP v, SEXP x, SEXP h)
{
    if (!Rf_isReal(u) || !Rf_isReal(v) || !Rf_isReal(x) || !Rf_isReal(h))
        Rf_error("ximra_naradamar_direct expects numeric inputs");

    const R_xlen_t m = XLENGTH(u);
    const R_xlen_t p = XLENGTH(v);
    const R_xlen_t n = XLENGTH(x);
    if (n <= 1)
        Rf_error("x must contain at least two observations");
    if (XLENGTH(h) < 1)
        Rf_error("h is empty");
    // matrix extents and BLAS dimensions are 32-bit
    if (m > INT_MAX || p > INT_MAX || n - 1 > INT_MAX)
        Rf_error("u, v or x is too long");

    const double bandwidth = REAL(h)[0];
    const double *cur = REAL(u);
    const double *next = REAL(v);
    const double *obs = REAL(x);
    const R_xlen_t n_pairs = n - 1;

    SEXP result = PROTECT(Rf_allocMatrix(REALSXP, static_cast<int>(m), static_cast<int>(p)));
    if (m == 0 || p == 0) {
        UNPROTECT(1);
        return result;
    }
    double *dst = REAL(result);
    InterruptMeter meter = interrupt_meter(false);

    // G[j, k] = phi((v_k - x_{j+1}) / h), one column per next state. A column
    // holding a NaN is summed by hand later: a BLAS may skip products with a
    // zero weight and so lose the NaN the formula gives.
    double *next_kernel = reinterpret_cast<double *>(
        R_alloc(static_cast<size_t>(n_pairs * p), sizeof(double)));
    char *col_has_nan = R_alloc(static_cast<size_t>(p), sizeof(char));
    bool any_nan_col = false;
    for (R_xlen_t k = 0; k < p; ++k) {
        double *col = next_kernel + k * n_pairs;
        bool has_nan = false;
        for (R_xlen_t j = 0; j < n_pairs; ++j) {
            col[j] = std_normal_density((next[k] - obs[j + 1]) / bandwidth);
            if (std::isnan(col[j]))
                has_nan = true;
        }
        col_has_nan[k] = has_nan;
        any_nan_col = any_nan_col || has_nan;
        meter_work(&meter, n_pairs * density_work);
    }

    const R_xlen_t block_rows = kernel_block_rows(m, p, n_pairs);
    // weights: W[r, j] for the rows of one block (leading dimension rows), so
    // that the product is W G with both operands untransposed, the layout a
    // reference BLAS runs as contiguous column updates.
    double *weights = reinterpret_cast<double *>(
        R_alloc(static_cast<size_t>(n_pairs * block_rows), sizeof(double)));
    double *products = reinterpret_cast<double *>(
        R_alloc(static_cast<size_t>(p * block_rows), sizeof(double)));
    double *weight_sums = reinterpret_cast<double *>(
        R_alloc(static_cast<size_t>(block_rows), sizeof(double)));

    const char no_trans = 'N';
    const double one = 1.0, zero = 0.0;
    const int blas_p = static_cast<int>(p), blas_pairs = static_cast<int>(n_pairs);

    for (R_xlen_t row0 = 0; row0 < m; row0 += block_rows) {
        const R_xlen_t rows = m - row0 < block_rows ? m - row0 : block_rows;

        // each row's sum runs over j in order, as the formula reads
        for (R_xlen_t r = 0; r < rows; ++r)
            weight_sums[r] = 0.0;
        for (R_xlen_t j = 0; j < n_pairs; ++j) {
            double *w = weights + j * rows;
            for (R_xlen_t r = 0; r < rows; ++r) {
                w[r] = std_normal_density((cur[row0 + r] - obs[j]) / bandwidth);
                weight_sums[r] += w[r];
            }
        }

        // A BLAS may skip a zero entry of G, and with it a NaN weight; a NaN
        // weight makes its row's sum NaN, so that row is NaN all the same.
        const int blas_rows = static_cast<int>(rows);
        F77_CALL(dgemm)(&no_trans, &no_trans, &blas_rows, &blas_p, &blas_pairs,
                        &one, weights, &blas_rows, next_kernel, &blas_pairs,
                        &zero, products, &blas_rows FCONE FCONE);

        if (any_nan_col) {
            for (R_xlen_t k = 0; k < p; ++k) {
                if (!col_has_nan[k])
                    continue;
                const double *col = next_kernel + k * n_pairs;
                for (R_xlen_t r = 0; r < rows; ++r) {
                    double total = 0.0;
                    for (R_xlen_t j = 0; j < n_pairs; ++j)
                        total += weights[r + j * rows] * col[j];
                    products[r + k * rows] = total;
                }
            }
        }

        for (R_xlen_t k = 0; k < p; ++k) {
            const double *prod = products + k * rows;
            double *out_col = dst + row0 + k * m;
            for (R_xlen_t r = 0; r < rows; ++r)
                out_col[r] = (prod[r] / weight_sums[r]) / bandwidth;
        }

        meter_work(&meter, rows * n_pairs * (p + density_work));
    }

    UNPROTECT(1);
    return result;
}

extern "C" SEXP ximra_mark_boot_path(SEXP target, SEXP x, SEXP h)
{
    if (!Rf_isReal(target) || !Rf_isReal(x))
        Rf_error("ximra_mark_boot_path expects numeric inputs");
    const R_xlen_t n = XLENGTH(x);
    // drawn indices are 32-bit, so a longer series cannot be indexed
    if (n < 1 || XLENGTH(target) < n || n > INT_MAX)
        Rf_error("invalid mark_boot dimensions");

    target = protect_target(target);

    const double bandwidth = Rf_asReal(h);
    if (!R_finite(bandwidth) || bandwidth <= 0)
        Rf_error("invalid bandwidth");

    const double *obs = REAL(x);
    double *dst = REAL(target);
    // Only x_1 ... x_{n-1} have a successor, so only they are candidates, as
    // in the kernel matrix's pairs, and a chosen one always moves on: x_n is
    // never a state the path cannot leave. One observation is its own only
    // candidate, and the path stays there.
    const R_xlen_t n_cand = n > 1 ? n - 1 : 1;
    double *running = reinterpret_cast<double *>(R_alloc(static_cast<size_t>(n_cand), sizeof(double)));
    InterruptMeter meter = interrupt_meter(true);

    GetRNGstate();
    const int start = static_cast<int>(R_unif_index(static_cast<double>(n)));
    double state = obs[start] + bandwidth * norm_rand();

    for (R_xlen_t i = 0; i < n; ++i) {
        // running[j] is the sum of the first j + 1 weights, formed once and in
        // order, so that the selection reads the same sums as the total.
        double total = 0.0;
        for (R_xlen_t j = 0; j < n_cand; ++j) {
            total += markov_kernel_weight(state, obs[j], bandwidth);
            running[j] = total;
        }
        const double threshold = total * unif_rand();

        // Weights are never negative, so the sums rise: the first one at or
        // above the threshold is found by bisection. With NaN weights the
        // total is NaN, no index is chosen, and the chain goes to x_n.
        R_xlen_t chosen = n_cand;
        if (!std::isnan(total))
            chosen = std::lower_bound(running, running + n_cand, threshold) - running;

        if (chosen < n - 1)
            state = obs[chosen + 1] + bandwidth * norm_rand();
        else
            state = obs[n - 1];
        dst[i] = state;

        meter_work(&meter, n_cand * exp_work);
    }
    PutRNGstate();

    UNPROTECT(1);
    return target;
}
