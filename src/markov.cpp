#include "ximra.h"

extern "C" SEXP ximra_naradamar_direct(SEXP, SEXP, SEXP, SEXP) { Rf_error("not implemented"); }
extern "C" SEXP ximra_epsilon_stats(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP) { Rf_error("not implemented"); }
extern "C" SEXP ximra_mark_boot_path(SEXP, SEXP, SEXP) { Rf_error("not implemented"); }
