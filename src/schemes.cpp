// Scheme fills: tapered blocks about a centre, and local blocks whose starts
// stay near their place in the series.
#include "ximra.h"
#include <climits>
#include <cstring>

extern "C" SEXP ximra_local_block_draw_fill(SEXP target, SEXP x, SEXP block_len_arg,
                                            SEXP half_width_arg)
{
    if (!Rf_isReal(target) || !Rf_isReal(x))
        Rf_error("ximra_local_block_draw_fill expects numeric inputs");

    const R_xlen_t nx = XLENGTH(x);
    const R_xlen_t out_len = XLENGTH(target);
    const int block_len = Rf_asInteger(block_len_arg);
    const int half_width = Rf_asInteger(half_width_arg);

    if (block_len == NA_INTEGER || half_width == NA_INTEGER || block_len < 1 ||
        half_width < 0)
        Rf_error("invalid local block parameters");
    if (block_len > nx)
        Rf_error("block length exceeds the series");

    SEXP out = protect_target(target);
    double *dst = REAL(out);
    const double *src = REAL(x);
    InterruptMeter meter = interrupt_meter(true);

    GetRNGstate();
    for (R_xlen_t pos = 0; pos < out_len; pos += block_len) {
        const R_xlen_t room = out_len - pos;
        const R_xlen_t len = block_len < room ? block_len : room;
        // The window is cut to the starts from which this block lies in the
        // series, and centred at the last of them when pos is past it, so
        // that it is never empty.
        const R_xlen_t last_start = nx - len;
        const R_xlen_t centre = pos < last_start ? pos : last_start;
        const R_xlen_t lo = centre - half_width > 0 ? centre - half_width : 0;
        const R_xlen_t hi = centre + half_width < last_start ? centre + half_width : last_start;
        const R_xlen_t start = lo + static_cast<R_xlen_t>(R_unif_index(static_cast<double>(hi - lo + 1)));
        // memmove: a caller may pass one unshared vector as both target and x.
        std::memmove(dst + pos, src + start, static_cast<size_t>(len) * sizeof(double));
        meter_work(&meter, draw_work + len);
    }
    PutRNGstate();

    UNPROTECT(1);
    return out;
}

extern "C" SEXP ximra_tapered_block_draw_fill(SEXP target, SEXP x, SEXP weights, SEXP centre_arg)
{
    if (!Rf_isReal(target) || !Rf_isReal(x) || !Rf_isReal(weights))
        Rf_error("ximra_tapered_block_draw_fill expects numeric inputs");

    const R_xlen_t nx = XLENGTH(x);
    const R_xlen_t out_len = XLENGTH(target);
    const R_xlen_t block_len = XLENGTH(weights);
    const double centre = Rf_asReal(centre_arg);

    if (block_len < 1 || block_len > nx || block_len > INT_MAX)
        Rf_error("invalid tapered block length");
    if (!R_FINITE(centre))
        Rf_error("centre must be finite");

    SEXP out = protect_target(target);
    // Read after the copy-on-write step: x may be the target itself, and a
    // block is then read from the series as it was before the fill.
    double *dst = REAL(out);
    const double *src = REAL(x);
    const double *w = REAL(weights);
    if (src == dst && out_len > 0) {
        double *copy = reinterpret_cast<double *>(R_alloc(static_cast<size_t>(nx), sizeof(double)));
        std::memcpy(copy, src, static_cast<size_t>(nx) * sizeof(double));
        src = copy;
    }
    const double n_starts = static_cast<double>(nx - block_len + 1);
    InterruptMeter meter = interrupt_meter(true);

    GetRNGstate();
    for (R_xlen_t pos = 0; pos < out_len; pos += block_len) {
        const R_xlen_t start = static_cast<R_xlen_t>(R_unif_index(n_starts));
        const R_xlen_t room = out_len - pos;
        const R_xlen_t len = block_len < room ? block_len : room;
        const double *from = src + start;
        double *to = dst + pos;
        for (R_xlen_t m = 0; m < len; ++m)
            to[m] = centre + w[m] * (from[m] - centre);
        meter_work(&meter, draw_work + len);
    }
    PutRNGstate();

    UNPROTECT(1);
    return out;
}
