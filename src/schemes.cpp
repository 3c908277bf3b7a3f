// Local block fill: blocks whose starts stay near their place in the series.
#include "ximra.h"
#include <cstring>

namespace {

// Values copied between two interrupt checks; a check costs far below 1%.
constexpr R_xlen_t fill_check_work = R_xlen_t(1) << 24;
constexpr R_xlen_t draw_work = 64;

} // namespace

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
    R_xlen_t work = 0;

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
        const R_xlen_t start = lo + (R_xlen_t) R_unif_index((double) (hi - lo + 1));
        // memmove: a caller may pass one unshared vector as both target and x.
        std::memmove(dst + pos, src + start, (size_t) len * sizeof(double));
        work += draw_work + len;
        if (work >= fill_check_work) {
            work = 0;
            check_interrupt_between_draws();
        }
    }
    PutRNGstate();

    UNPROTECT(1);
    return out;
}
