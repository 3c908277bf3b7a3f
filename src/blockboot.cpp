#include "ximra.h"

extern "C" SEXP ximra_blockboot_fixed_draw_fill(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP) { Rf_error("not implemented"); }
extern "C" SEXP ximra_seasonal_block_draw_fill(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP) { Rf_error("not implemented"); }
extern "C" SEXP ximra_blockboot_stationary_draw_fill(SEXP, SEXP, SEXP, SEXP, SEXP) { Rf_error("not implemented"); }
