#include "ximra.h"

extern "C" SEXP ximra_fill_tiles_3d(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP) { Rf_error("not implemented"); }
extern "C" SEXP ximra_fill_tiles_3d_random(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP) { Rf_error("not implemented"); }
extern "C" SEXP ximra_fieldbootP_random_fill(SEXP, SEXP, SEXP, SEXP, SEXP) { Rf_error("not implemented"); }
