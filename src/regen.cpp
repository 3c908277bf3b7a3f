// Regenerative resampling: regeneration-block copies of a series of any
// basic vector type, and the maxima of its regeneration blocks.
#include "ximra.h"

#include <cstring>

namespace {

// The elements of a target and a series of one type, as bytes, and the size
// of one element, for the five types whose elements are copied as plain
// memory; size 0 for strings, copied as references, and for every
// unsupported type.
struct PlainElements {
    char *dst;
    const char *src;
    size_t size;
};

template <typename T>
PlainElements plain_elements_of(T *dst, const T *src)
{
    return {reinterpret_cast<char *>(dst), reinterpret_cast<const char *>(src), sizeof(T)};
}

PlainElements plain_elements(SEXP dst, SEXP src)
{
    switch (TYPEOF(src)) {
    case LGLSXP:
        return plain_elements_of(LOGICAL(dst), LOGICAL_RO(src));
    case INTSXP:
        return plain_elements_of(INTEGER(dst), INTEGER_RO(src));
    case REALSXP:
        return plain_elements_of(REAL(dst), REAL_RO(src));
    case CPLXSXP:
        return plain_elements_of(COMPLEX(dst), COMPLEX_RO(src));
    case RAWSXP:
        return plain_elements_of(RAW(dst), RAW_RO(src));
    default:
        return {nullptr, nullptr, 0};
    }
}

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
    if (TYPEOF(src) == STRSXP) {
        // Backwards when the write runs ahead of the read in the same vector,
        // so that strings behave as the memmove of the other types.
        if (dst == src && dst_pos > src_pos) {
            for (R_xlen_t j = block_len; j-- > 0;)
                SET_STRING_ELT(dst, dst_pos + j, STRING_ELT(src, src_pos + j));
        } else {
            for (R_xlen_t j = 0; j < block_len; ++j)
                SET_STRING_ELT(dst, dst_pos + j, STRING_ELT(src, src_pos + j));
        }
    } else {
        const PlainElements bytes = plain_elements(dst, src);
        if (bytes.size == 0)
            return "unsupported vector type";
        // memmove, not memcpy: the caller may pass the series as its own target.
        if (block_len > 0)
            std::memmove(bytes.dst + dst_pos * bytes.size, bytes.src + src_pos * bytes.size,
                         static_cast<size_t>(block_len) * bytes.size);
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
    if (total_real > static_cast<double>(R_XLEN_T_MAX))
        return static_cast<R_xlen_t>(R_XLEN_T_MAX) + 1;
    return static_cast<R_xlen_t>(total_real);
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

// The running maxima of the m blocks between regenerations, which start
// below every value, so an empty block keeps -Inf; no block at all is the
// error `none`. The vector comes back protected.
SEXP protected_submax(R_xlen_t m, const char *none)
{
    if (m <= 0)
        Rf_error("%s", none);
    SEXP result = PROTECT(Rf_allocVector(REALSXP, m));
    double *submax = REAL(result);
    for (R_xlen_t j = 0; j < m; ++j)
        submax[j] = R_NegInf;
    return result;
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
    InterruptMeter meter = interrupt_meter(false);
    for (R_xlen_t i = 0; i < nd; ++i) {
        const R_xlen_t k = block_no[i] - 1;
        const char *fault = copy_regen_block(&copy, block_start[k], block_len[k]);
        if (fault)
            Rf_error("%s", fault);
        meter_work(&meter, 1 + block_len[k]);
    }

    UNPROTECT(1);
    return target;
}

namespace {

// The regenerative fill, once for both routines. With a log, every block
// drawn is also noted (its start and whole length, as in starts and lens),
// in draw order. The target comes back unprotected.
SEXP regen_draw_fill(SEXP nx, SEXP x, SEXP starts, SEXP lens, SEXP total_len, DrawnBlocks *log)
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
    if (log)
        start_block_log(log, 16);

    GetRNGstate();
    if (total <= 0) {
        PutRNGstate();
        UNPROTECT(1);
        return target;
    }
    InterruptMeter meter = interrupt_meter(true);
    for (;;) {
        const int k = static_cast<int>(R_unif_index(static_cast<double>(nb)));
        const char *fault = copy_regen_block(&copy, block_start[k], block_len[k]);
        if (fault) {
            PutRNGstate();
            Rf_error("%s", fault);
        }
        if (log)
            note_block(log, block_start[k], block_len[k]);
        if (copy.write_pos >= total)
            break;
        // blocks of length 0 still cost their draw
        meter_work(&meter, draw_work + block_len[k]);
    }
    PutRNGstate();

    UNPROTECT(1);
    return target;
}

} // namespace

extern "C" SEXP ximra_regen_atom_draw_fill(SEXP nx, SEXP x, SEXP starts, SEXP lens, SEXP total_len)
{
    return regen_draw_fill(nx, x, starts, lens, total_len, nullptr);
}

// The same fill, returning list(y, starts, lens): the filled target and the
// blocks drawn, each whole (the last may run past the total).
extern "C" SEXP ximra_regen_blocks_draw_fill(SEXP nx, SEXP x, SEXP starts, SEXP lens,
                                             SEXP total_len)
{
    DrawnBlocks log;
    SEXP target = PROTECT(regen_draw_fill(nx, x, starts, lens, total_len, &log));
    SEXP res = block_log_result(target, &log);
    UNPROTECT(1);
    return res;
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
    SEXP result = protected_submax(m, " Not enough regeneration blocks : check the atom");
    double *submax = REAL(result);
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
    SEXP result = protected_submax(
        m, " Not enough regeneration blocks : check stationarity or the choice of the small-set");
    double *submax = REAL(result);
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
