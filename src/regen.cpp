// Regenerative and Markov resampling: regeneration-block copies, block
// submaxima, small-set statistics, the kernel transition-density matrix and
// the smoothed Markov bootstrap path.

// BLAS takes the lengths of its character arguments; must precede the R headers.
#define USE_FC_LEN_T
#include "ximra.h"
#include <R_ext/BLAS.h>
#include <Rmath.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Where the blocks of one call go: the target, the series, and how much of
// the target the earlier blocks have filled.
struct RegenCopy {
    SEXP dst;
    SEXP src;
    R_xlen_t n_target;
    R_xlen_t n_source;
    R_xlen_t write_pos;
};

// Copies the block that starts at the 1-based position `start` to the write
// position and advances it. On a failing test it writes nothing and returns
// the message, so that a drawing caller can save the generator state first.
const char *copy_regen_block(RegenCopy *copy, R_xlen_t start, R_xlen_t block_len)
{
    const R_xlen_t src_pos = start - 1;
    // A negative length (NA included) would move the write position back.
    if (src_pos < 0 || block_len < 0)
        return "invalid regenerative block bounds";
    if (src_pos + block_len > copy->n_source)
        return "invalid regenerative block bounds";
    if (copy->write_pos + block_len > copy->n_target)
        return "invalid regenerative block bounds";

    const R_xlen_t dst_pos = copy->write_pos;
    SEXP dst = copy->dst;
    SEXP src = copy->src;
    // std::memmove, not memcpy: the caller may pass the series as its own target.
    switch (TYPEOF(src)) {
    case LGLSXP:
        if (block_len > 0)
            std::memmove(LOGICAL(dst) + dst_pos, LOGICAL_RO(src) + src_pos,
                         block_len * sizeof(int));
        break;
    case INTSXP:
        if (block_len > 0)
            std::memmove(INTEGER(dst) + dst_pos, INTEGER_RO(src) + src_pos,
                         block_len * sizeof(int));
        break;
    case REALSXP:
        if (block_len > 0)
            std::memmove(REAL(dst) + dst_pos, REAL_RO(src) + src_pos,
                         block_len * sizeof(double));
        break;
    case CPLXSXP:
        if (block_len > 0)
            std::memmove(COMPLEX(dst) + dst_pos, COMPLEX_RO(src) + src_pos,
                         block_len * sizeof(Rcomplex));
        break;
    case STRSXP:
        // Backwards when the write runs ahead of the read in the same vector,
        // so that strings behave as the memmove of the other types.
        if (dst == src && dst_pos > src_pos) {
            for (R_xlen_t j = block_len; j-- > 0;)
                SET_STRING_ELT(dst, dst_pos + j, STRING_ELT(src, src_pos + j));
        } else {
            for (R_xlen_t j = 0; j < block_len; ++j)
                SET_STRING_ELT(dst, dst_pos + j, STRING_ELT(src, src_pos + j));
        }
        break;
    case RAWSXP:
        if (block_len > 0)
            std::memmove(RAW(dst) + dst_pos, RAW_RO(src) + src_pos, block_len);
        break;
    default:
        return "unsupported vector type";
    }

    copy->write_pos = dst_pos + block_len;
    return nullptr;
}

// Rf_asReal value truncated toward zero; NaN and infinities count as 0, and a
// value beyond any vector length is held at one past the largest length,
// where the conversion is still defined and the outcome is the same.
R_xlen_t truncate_total_len(double total_real)
{
    if (!R_finite(total_real) || total_real < 1)
        return 0;
    if (total_real > (double) R_XLEN_T_MAX)
        return (R_xlen_t) R_XLEN_T_MAX + 1;
    return (R_xlen_t) total_real;
}

// Regeneration indicator of any of its three types; exactly one pointer is set.
struct RegenIndicator {
    const int *lgl;
    const int *ival;
    const double *dval;
};

inline bool regen_is_set(const RegenIndicator &regen, R_xlen_t t)
{
    if (regen.lgl)
        return regen.lgl[t] == 1;
    if (regen.ival)
        return regen.ival[t] != 0;
    return regen.dval[t] != 0.0;
}

// Running maxima start below every value, so an empty block keeps -Inf.
void fill_neg_inf(double *submax, R_xlen_t n_blocks)
{
    for (R_xlen_t j = 0; j < n_blocks; ++j)
        submax[j] = R_NegInf;
}

} // namespace

extern "C" SEXP ximra_regen_atom_fill(SEXP nx, SEXP x, SEXP starts, SEXP lens, SEXP draws)
{
    if (!Rf_isInteger(starts) || !Rf_isInteger(lens) || !Rf_isInteger(draws))
        Rf_error("starts, lens, and draws must be integer vectors");
    if (TYPEOF(nx) != TYPEOF(x))
        Rf_error("nx and x must have the same type");

    const R_xlen_t n_starts = XLENGTH(starts);
    if (XLENGTH(lens) != n_starts)
        Rf_error("starts and lens must have the same length");
    const int *block_no = INTEGER_RO(draws);
    const R_xlen_t nd = XLENGTH(draws);
    // All block numbers first, so that a bad one leaves the target untouched;
    // NA is the most negative int and fails the lower bound.
    for (R_xlen_t i = 0; i < nd; ++i)
        if (block_no[i] < 1 || block_no[i] > n_starts)
            Rf_error("block numbers in draws must lie in 1 ... length(starts)");

    SEXP target = protect_target(nx);
    RegenCopy copy = {target, x, XLENGTH(target), XLENGTH(x), 0};
    if (nd == 0) {
        UNPROTECT(1);
        return target;
    }

    const int *block_start = INTEGER_RO(starts);
    const int *block_len = INTEGER_RO(lens);
    for (R_xlen_t i = 0; i < nd; ++i) {
        const R_xlen_t k = block_no[i] - 1;
        const char *fault = copy_regen_block(&copy, block_start[k], block_len[k]);
        if (fault)
            Rf_error("%s", fault);
    }

    UNPROTECT(1);
    return target;
}

extern "C" SEXP ximra_regen_atom_draw_fill(SEXP nx, SEXP x, SEXP starts, SEXP lens, SEXP total_len)
{
    if (!Rf_isInteger(starts) || !Rf_isInteger(lens))
        Rf_error("starts and lens must be integer vectors");
    if (TYPEOF(nx) != TYPEOF(x))
        Rf_error("nx and x must have the same type");
    if (XLENGTH(starts) != XLENGTH(lens))
        Rf_error("starts and lens must have the same length");

    SEXP target = protect_target(nx);
    RegenCopy copy = {target, x, XLENGTH(target), XLENGTH(x), 0};

    const int nb = LENGTH(lens);
    const R_xlen_t total = truncate_total_len(Rf_asReal(total_len));
    const int *block_start = INTEGER_RO(starts);
    const int *block_len = INTEGER_RO(lens);
    // Without a block of positive length the draws could never reach the total.
    if (total > 0) {
        bool has_positive = false;
        for (int k = 0; k < nb && !has_positive; ++k)
            has_positive = block_len[k] >= 1;
        if (!has_positive)
            Rf_error("lens must hold a positive block length");
    }

    GetRNGstate();
    if (total <= 0) {
        PutRNGstate();
        UNPROTECT(1);
        return target;
    }
    for (;;) {
        const int k = (int) R_unif_index((double) nb);
        const char *fault = copy_regen_block(&copy, block_start[k], block_len[k]);
        if (fault) {
            PutRNGstate();
            Rf_error("%s", fault);
        }
        if (copy.write_pos >= total)
            break;
    }
    PutRNGstate();

    UNPROTECT(1);
    return target;
}

extern "C" SEXP ximra_theta_rb_submax(SEXP x, SEXP atom)
{
    // An empty atom has no value to compare with.
    if (!Rf_isReal(x) || !Rf_isReal(atom) || XLENGTH(atom) < 1)
        Rf_error("ximra_theta_rb_submax expects numeric inputs");

    const double *series = REAL_RO(x);
    const R_xlen_t n = XLENGTH(x);
    const double atom_value = REAL_RO(atom)[0];
    if (n <= 1)
        Rf_error(" Not enough regeneration blocks : check the atom");
    R_xlen_t n_visits = 0;
    for (R_xlen_t t = 0; t < n; ++t)
        n_visits += series[t] == atom_value;
    const R_xlen_t m = n_visits - 1;
    if (m <= 0)
        Rf_error(" Not enough regeneration blocks : check the atom");

    SEXP result = PROTECT(Rf_allocVector(REALSXP, m));
    double *submax = REAL(result);
    fill_neg_inf(submax, m);
    // Update before counting the visit: a visit closes the block it ends.
    R_xlen_t j = 0;
    for (R_xlen_t t = 0; t < n && j <= m; ++t) {
        if (j >= 1 && series[t] > submax[j - 1])
            submax[j - 1] = series[t];
        if (series[t] == atom_value)
            ++j;
    }

    UNPROTECT(1);
    return result;
}

extern "C" SEXP ximra_theta_submax(SEXP x, SEXP regen, SEXP lower, SEXP upper)
{
    // Empty thresholds have no value to compare with.
    if (!Rf_isReal(x) || !Rf_isReal(lower) || XLENGTH(lower) < 1 || !Rf_isReal(upper)
        || XLENGTH(upper) < 1)
        Rf_error("ximra_theta_submax expects numeric x and thresholds");
    RegenIndicator indicator = {nullptr, nullptr, nullptr};
    if (Rf_isLogical(regen))
        indicator.lgl = LOGICAL_RO(regen);
    else if (Rf_isInteger(regen))
        indicator.ival = INTEGER_RO(regen);
    else if (Rf_isReal(regen))
        indicator.dval = REAL_RO(regen);
    else
        Rf_error("regen must be logical, integer, or numeric");

    const R_xlen_t n_regen = XLENGTH(regen);
    if (XLENGTH(x) != n_regen + 1)
        Rf_error("x length must be length(regen) + 1");
    const double lower_value = REAL_RO(lower)[0];
    const double upper_value = REAL_RO(upper)[0];
    if (n_regen == 0)
        Rf_error(" Not enough regeneration blocks : check stationarity or the choice of the small-set");
    R_xlen_t n_cuts = 0;
    for (R_xlen_t t = 0; t < n_regen; ++t)
        n_cuts += regen_is_set(indicator, t);
    const R_xlen_t m = n_cuts - 1;
    if (m <= 0)
        Rf_error(" Not enough regeneration blocks : check stationarity or the choice of the small-set");

    SEXP result = PROTECT(Rf_allocVector(REALSXP, m));
    double *submax = REAL(result);
    fill_neg_inf(submax, m);
    // The last element of x follows the last cut point and is never read.
    const double *series = REAL_RO(x);
    R_xlen_t j = 0;
    for (R_xlen_t t = 0; t < n_regen && j <= m; ++t) {
        const double value = series[t];
        if (j >= 1 && lower_value <= value && value <= upper_value && value > submax[j - 1])
            submax[j - 1] = value;
        if (regen_is_set(indicator, t))
            ++j;
    }

    UNPROTECT(1);
    return result;
}

namespace {

// Work between two interrupt checks in the kernel matrix, in multiply-adds.
constexpr R_xlen_t kernel_block_madds = R_xlen_t(1) << 25;
// Doubles that one block of weights or of products may hold; bounds work memory.
constexpr R_xlen_t kernel_block_doubles = R_xlen_t(1) << 21;
constexpr R_xlen_t kernel_max_block_rows = 256;
constexpr R_xlen_t kernel_min_block_rows = 64;
// Kernel evaluations between two interrupt checks on the Markov path.
constexpr R_xlen_t path_check_weights = R_xlen_t(1) << 21;

// Rf_dnorm4 returns exactly 0 beyond |z| = 38.57 (its own underflow bound);
// answering that without the call keeps the value and saves its two exp.
constexpr double density_zero_beyond = 38.6;

inline double std_normal_density(double z)
{
    if (std::fabs(z) > density_zero_beyond)
        return 0.0;
    return Rf_dnorm4(z, 0.0, 1.0, 0);
}

// The path's unnormalised Gaussian weight; the operation order is fixed so
// that the selection pass reproduces the total bit for bit.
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

    SEXP delta = PROTECT(Rf_allocVector(REALSXP, n_radii));
    SEXP n_eps = PROTECT(Rf_allocVector(REALSXP, n_radii));
    double *delta_out = REAL(delta);
    double *n_eps_out = REAL(n_eps);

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
            const double *col = dens + (R_xlen_t) (j - 1) * nrow;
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
    }

    SEXP result = PROTECT(Rf_allocVector(VECSXP, 2));
    SET_VECTOR_ELT(result, 0, delta);
    SET_VECTOR_ELT(result, 1, n_eps);
    SEXP names = PROTECT(Rf_allocVector(STRSXP, 2));
    SET_STRING_ELT(names, 0, Rf_mkChar("delta"));
    SET_STRING_ELT(names, 1, Rf_mkChar("N_eps"));
    Rf_setAttrib(result, R_NamesSymbol, names);
    UNPROTECT(4);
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

    SEXP result = PROTECT(Rf_allocMatrix(REALSXP, (int) m, (int) p));
    if (m == 0 || p == 0) {
        UNPROTECT(1);
        return result;
    }
    double *dst = REAL(result);

    // G[j, k] = phi((v_k - x_{j+1}) / h), one column per next state. A column
    // holding a NaN is summed by hand later: a BLAS may skip products with a
    // zero weight and so lose the NaN the formula gives.
    double *next_kernel = (double *) R_alloc((size_t) (n_pairs * p), sizeof(double));
    char *col_has_nan = R_alloc((size_t) p, sizeof(char));
    bool any_nan_col = false;
    const R_xlen_t cols_per_check = kernel_block_madds / n_pairs + 1;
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
        if ((k + 1) % cols_per_check == 0)
            R_CheckUserInterrupt();
    }

    const R_xlen_t work_len = n_pairs > p ? n_pairs : p;
    R_xlen_t block_rows = kernel_block_doubles / work_len;
    // Fewer rows would bring the interrupt checks closer, but a product of
    // only a few rows runs far below the BLAS's speed.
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

    // weights: W[r, j] for the rows of one block (leading dimension rows), so
    // that the product is W G with both operands untransposed, the layout a
    // reference BLAS runs as contiguous column updates.
    double *weights = (double *) R_alloc((size_t) (n_pairs * block_rows), sizeof(double));
    double *products = (double *) R_alloc((size_t) (p * block_rows), sizeof(double));
    double *weight_sums = (double *) R_alloc((size_t) block_rows, sizeof(double));

    const char no_trans = 'N';
    const double one = 1.0, zero = 0.0;
    const int blas_p = (int) p, blas_pairs = (int) n_pairs;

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
        const int blas_rows = (int) rows;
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

        R_CheckUserInterrupt();
    }

    UNPROTECT(1);
    return result;
}

extern "C" SEXP ximra_mark_boot_path(SEXP target, SEXP x, SEXP h)
{
    if (!Rf_isReal(target))
        Rf_error("ximra_mark_boot_path expects numeric inputs");
    if (!Rf_isReal(x))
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
    const R_xlen_t steps_per_check = path_check_weights / n + 1;
    double *running = (double *) R_alloc((size_t) n, sizeof(double));

    GetRNGstate();
    const int start = (int) R_unif_index((double) n);
    double state = obs[start] + bandwidth * norm_rand();

    for (R_xlen_t i = 0; i < n; ++i) {
        // running[j] is the sum of the first j + 1 weights, formed once and in
        // order, so that the selection reads the same sums as the total.
        double total = 0.0;
        for (R_xlen_t j = 0; j < n; ++j) {
            total += markov_kernel_weight(state, obs[j], bandwidth);
            running[j] = total;
        }
        const double threshold = total * unif_rand();

        // Weights are never negative, so the sums rise: the first one at or
        // above the threshold is found by bisection. With NaN weights the
        // total is NaN, no index is chosen, and the chain goes to x_n.
        R_xlen_t chosen = n;
        if (!std::isnan(total))
            chosen = std::lower_bound(running, running + n, threshold) - running;

        if (chosen < n - 1)
            state = obs[chosen + 1] + bandwidth * norm_rand();
        else
            state = obs[n - 1];
        dst[i] = state;

        if ((i + 1) % steps_per_check == 0 && i + 1 < n)
            check_interrupt_between_draws();
    }
    PutRNGstate();

    UNPROTECT(1);
    return target;
}
