#include "ximra.h"

extern "C" SEXP ximra_genmm1_path(SEXP, SEXP, SEXP, SEXP) { Rf_error("not implemented"); }
extern "C" SEXP ximra_genetarch_path(SEXP, SEXP, SEXP, SEXP) { Rf_error("not implemented"); }
extern "C" SEXP ximra_sieve_reconstruct(SEXP, SEXP, SEXP, SEXP, SEXP) { Rf_error("not implemented"); }
extern "C" SEXP ximra_seasonal_acf_default(SEXP, SEXP, SEXP, SEXP, SEXP) { Rf_error("not implemented"); }
