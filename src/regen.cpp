#include "ximra.h"

extern "C" SEXP ximra_regen_atom_fill(SEXP, SEXP, SEXP, SEXP, SEXP) { Rf_error("not implemented"); }
extern "C" SEXP ximra_regen_atom_draw_fill(SEXP, SEXP, SEXP, SEXP, SEXP) { Rf_error("not implemented"); }
extern "C" SEXP ximra_theta_rb_submax(SEXP, SEXP) { Rf_error("not implemented"); }
extern "C" SEXP ximra_theta_submax(SEXP, SEXP, SEXP, SEXP) { Rf_error("not implemented"); }
