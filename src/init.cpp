// Entry point and routine table of the ximra shared library.
#include "ximra.h"
#include <R_ext/Rdynload.h>

extern "C" SEXP ximra_native_version(void)
{
    return Rf_ScalarString(Rf_mkChar("ximra native interface 0.1"));
}

// An interrupt check for R code between long vector operations: R itself
// checks only every thousand evaluations, which a few such calls never reach.
extern "C" SEXP ximra_check_interrupt(void)
{
    R_CheckUserInterrupt();
    return R_NilValue;
}

static const R_CallMethodDef call_routines[] = {
#define ROUTINE(name, n_args) {#name, reinterpret_cast<DL_FUNC>(&name), n_args},
#include "ximra_routines.h"
#undef ROUTINE
    {NULL, NULL, 0}
};

extern "C" attribute_visible void R_init_ximra(DllInfo *dll)
{
    R_registerRoutines(dll, NULL, call_routines, NULL, NULL);
    R_useDynamicSymbols(dll, FALSE);
}
