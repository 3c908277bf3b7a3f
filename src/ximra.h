// Declarations of ximra's registered .Call routines and the helpers and
// constants the source files share.
#ifndef XIMRA_H
#define XIMRA_H

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Utils.h>
#include <R_ext/Visibility.h>

// The argument list of a routine of n arguments, all SEXP.
#define XIMRA_ARGS_0 void
#define XIMRA_ARGS_1 SEXP
#define XIMRA_ARGS_2 SEXP, XIMRA_ARGS_1
#define XIMRA_ARGS_3 SEXP, XIMRA_ARGS_2
#define XIMRA_ARGS_4 SEXP, XIMRA_ARGS_3
#define XIMRA_ARGS_5 SEXP, XIMRA_ARGS_4
#define XIMRA_ARGS_6 SEXP, XIMRA_ARGS_5
#define XIMRA_ARGS_7 SEXP, XIMRA_ARGS_6
#define XIMRA_ARGS_8 SEXP, XIMRA_ARGS_7
#define XIMRA_ARGS_9 SEXP, XIMRA_ARGS_8
#define XIMRA_ARGS_10 SEXP, XIMRA_ARGS_9
#define XIMRA_ARGS_11 SEXP, XIMRA_ARGS_10
#define XIMRA_ARGS_12 SEXP, XIMRA_ARGS_11

extern "C" {
#define ROUTINE(name, n_args) attribute_visible SEXP name(XIMRA_ARGS_##n_args);
#include "ximra_routines.h"
#undef ROUTINE
}

// Work a drawing loop counts for one draw, in the units of interrupt_meter:
// about as much as copying this many values.
constexpr R_xlen_t draw_work = 64;

// The target a fill routine writes: its duplicate when another binding may
// also hold it, otherwise the object itself. Protected once; the caller
// releases it with UNPROTECT(1).
static inline SEXP protect_target(SEXP target)
{
    if (MAYBE_SHARED(target))
        target = Rf_duplicate(target);
    return PROTECT(target);
}

// Work a long loop does between two interrupt checks, in units of about one
// value copied or one multiply-add (a caller counts a draw or an exp as
// several): milliseconds of work, so a check costs far below 1%.
constexpr R_xlen_t interrupt_check_work = R_xlen_t(1) << 24;

// Meters the work of a long loop and offers an interrupt each time a budget
// of it is spent. In a routine that draws, the state of the draws made is
// saved before the check, so that an interrupt leaves .Random.seed as an
// error would, and loaded again after it, in case the event loop drew.
// Checks only read and write the generator's state, so results and draw
// streams are those of a loop without them.
struct InterruptMeter {
    R_xlen_t work;
    bool draws;
};

static inline InterruptMeter interrupt_meter(bool draws)
{
    return {0, draws};
}

// before_check runs first, for a routine that must bring its target up to
// date so that an interrupt leaves it as an error would.
template <typename BeforeCheck>
static inline void meter_work(InterruptMeter *meter, R_xlen_t units, BeforeCheck before_check)
{
    meter->work += units;
    if (meter->work < interrupt_check_work)
        return;
    meter->work = 0;
    before_check();
    if (meter->draws)
        PutRNGstate();
    R_CheckUserInterrupt();
    if (meter->draws)
        GetRNGstate();
}

static inline void meter_work(InterruptMeter *meter, R_xlen_t units)
{
    meter_work(meter, units, [] {});
}

#endif
