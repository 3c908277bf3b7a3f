// Declarations of ximra's registered .Call routines and the helpers and
// constants the source files share.
#ifndef XIMRA_H
#define XIMRA_H

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Utils.h>
#include <R_ext/Visibility.h>
#include <climits>
#include <cstring>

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

// One L'Ecuyer-CMRG stream as R keeps it: the six integers after the kind in
// .Random.seed. The functions draw exactly what unif_rand() and
// R_unif_index() would, call no R API, and may run on any thread.
struct CmrgStream {
    unsigned int s[6];
};
bool cmrg_load(const int *seed6, CmrgStream *g); // false for a state R would refuse
void cmrg_store(const CmrgStream &g, int *seed6);
double cmrg_unif(CmrgStream *g);

// Draws of R_unif_index(dn), 1 <= dn <= 2^31, in R's order. The stream
// draws ahead of what it hands out, so its generator state is not R's after
// the draws: it is for runs whose stream ends with them.
constexpr int cmrg_index_batch = 256;
struct CmrgIndexStream {
    CmrgStream g;
    double dn;
    int bits;
    int pos, len;
    int buf[cmrg_index_batch];
};
void cmrg_index_stream_init(CmrgIndexStream *st, const CmrgStream &g, double dn);
void cmrg_index_stream_draw(CmrgIndexStream *st, int count, int *out);

// One draw at a time, in R's order: R_unif_index(dn) and rgeom(p). The
// Poisson state holds what R's rpois keeps from its last mean.
struct CmrgPoisson {
    double muprev, muprev2, s, d, big_l, omega, b1, b2, c, c0, c1, c2, c3, p0, p, q;
    double pp[36];
    int l, m;
};
void cmrg_poisson_init(CmrgPoisson *st);
double cmrg_unif_index(CmrgStream *g, double dn);
double cmrg_rgeom(CmrgPoisson *st, CmrgStream *g, double p);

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

// The blocks a fill draws, noted for a caller that needs them: 1-based
// starts in the source and lengths, in draw order. The buffers are R_alloc
// memory, released when the .Call returns, so an error leaks nothing.
struct DrawnBlocks {
    int *start;
    int *len;
    R_xlen_t count;
    R_xlen_t capacity;
};

static inline void start_block_log(DrawnBlocks *log, R_xlen_t capacity)
{
    log->capacity = capacity < 16 ? 16 : capacity;
    log->start = reinterpret_cast<int *>(R_alloc(log->capacity, sizeof(int)));
    log->len = reinterpret_cast<int *>(R_alloc(log->capacity, sizeof(int)));
    log->count = 0;
}

// Called between GetRNGstate() and PutRNGstate(); starts and lengths both
// fit an int in the fills that keep a log. A full log grows with the state
// saved, so that running out of memory leaves .Random.seed as any other
// error after draws.
static inline void note_block(DrawnBlocks *log, R_xlen_t start, R_xlen_t len)
{
    if (log->count == log->capacity) {
        PutRNGstate();
        const R_xlen_t old = log->capacity;
        int *start_buf = log->start;
        int *len_buf = log->len;
        start_block_log(log, 2 * old);
        memcpy(log->start, start_buf, static_cast<size_t>(old) * sizeof(int));
        memcpy(log->len, len_buf, static_cast<size_t>(old) * sizeof(int));
        log->count = old;
        GetRNGstate();
    }
    log->start[log->count] = static_cast<int>(start);
    log->len[log->count] = static_cast<int>(len);
    ++log->count;
}

// list(y = target, starts, lens) of a finished fill.
static inline SEXP block_log_result(SEXP target, const DrawnBlocks *log)
{
    const size_t bytes = static_cast<size_t>(log->count) * sizeof(int);
    SEXP res = PROTECT(Rf_allocVector(VECSXP, 3));
    SET_VECTOR_ELT(res, 0, target);
    SEXP starts = Rf_allocVector(INTSXP, log->count);
    SET_VECTOR_ELT(res, 1, starts);
    if (bytes)
        memcpy(INTEGER(starts), log->start, bytes);
    SEXP lens = Rf_allocVector(INTSXP, log->count);
    SET_VECTOR_ELT(res, 2, lens);
    if (bytes)
        memcpy(INTEGER(lens), log->len, bytes);
    SEXP names = PROTECT(Rf_allocVector(STRSXP, 3));
    SET_STRING_ELT(names, 0, Rf_mkChar("y"));
    SET_STRING_ELT(names, 1, Rf_mkChar("starts"));
    SET_STRING_ELT(names, 2, Rf_mkChar("lens"));
    Rf_setAttrib(res, R_NamesSymbol, names);
    UNPROTECT(2);
    return res;
}

#endif
