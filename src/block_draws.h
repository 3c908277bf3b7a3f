// The draws of the block schemes, written once for both places that make
// them: the fills (src/blockboot.cpp), which draw from R's generator, and
// the engine (src/native_engine.cpp), which draws the same numbers from its
// copy of it on threads. A generator is passed in as the functions that make
// one draw; the callers meter the work and check ranges, so the order of the
// draws, which is what gives R's resamples, is here alone.
#ifndef XIMRA_BLOCK_DRAWS_H
#define XIMRA_BLOCK_DRAWS_H

#include "ximra.h"
#include "xoshiro.h"
#include <cstring>

// Below p = 1/DBL_MAX, (1 - p)/p is infinite and rgeom never returns a
// finite value; just above it, a draw is finite with probability about 0.63.
// A run this long therefore means no finite draw will ever come.
constexpr int max_nonfinite_run = 1000;

// The start of a fixed-length block from its draw k: k itself, or the k-th
// non-overlapping block. 64-bit: k * block_len can pass 2^31.
inline R_xlen_t fixed_block_start(int k, int block_len, bool nonoverlap)
{
    return nonoverlap ? static_cast<R_xlen_t>(k) * block_len : k;
}

// A stationary block's length: geometric draws until one is finite and
// positive. on_redraw() runs after each draw that is drawn again (a p near 1
// takes about 1/(1 - p) draws for one length); false from it, or a run of
// non-finite draws, gives false.
template <typename Geom, typename OnRedraw>
inline bool draw_stationary_length(Geom geom, OnRedraw on_redraw, double *len)
{
    int nonfinite_run = 0;
    for (;;) {
        const double g = geom();
        if (R_finite(g)) {
            if (g > 0) {
                *len = g;
                return true;
            }
            nonfinite_run = 0;
        } else if (++nonfinite_run == max_nonfinite_run) {
            return false;
        }
        if (!on_redraw())
            return false;
    }
}

// One stationary resample of out_len values: for each block a length, then
// a start, the length cut to the room left; on_block(start, len, write_pos)
// takes each. The cut compares doubles, since a length drawn may lie beyond
// any 64-bit integer. False when draw_stationary_length() gave false.
template <typename Geom, typename Start, typename OnRedraw, typename OnBlock>
inline bool draw_stationary_blocks(R_xlen_t out_len, Geom geom, Start start_draw, OnRedraw on_redraw,
                                   OnBlock on_block)
{
    R_xlen_t write_pos = 0;
    while (write_pos < out_len) {
        double g;
        if (!draw_stationary_length(geom, on_redraw, &g))
            return false;
        const R_xlen_t start = start_draw();
        const R_xlen_t room = out_len - write_pos;
        const R_xlen_t len = g < static_cast<double>(room) ? static_cast<R_xlen_t>(g) : room;
        on_block(start, len, write_pos);
        write_pos += len;
    }
    return true;
}

// ---- The engine's plan ------------------------------------------------------
// The settings of a fixed or stationary plan as the engine and the stream
// fill take them from R: a named list, read by name, so that no reordering on
// the R side can hand one setting in place of another.
enum PlanField {
    plan_scheme,
    plan_n_starts,
    plan_block_len,
    plan_n_blocks,
    plan_n_out,
    plan_nonoverlap,
    plan_p,
    plan_inner,
    plan_keep_indices,
    plan_stream_first,
    n_plan_fields
};

enum Scheme { fixed_blocks = 0, stationary_blocks = 1 };

// The element of a named list, or NULL.
static inline SEXP list_element(SEXP list, const char *name)
{
    SEXP names = Rf_getAttrib(list, R_NamesSymbol);
    if (TYPEOF(names) != STRSXP)
        return R_NilValue;
    for (R_xlen_t i = 0; i < XLENGTH(list); ++i)
        if (std::strcmp(CHAR(STRING_ELT(names, i)), name) == 0)
            return VECTOR_ELT(list, i);
    return R_NilValue;
}

// stream_first: -1 for R's generator, otherwise the number of the first
// replicate under rng = "xoshiro".
static inline void read_plan(SEXP plan, double *value)
{
    static const char *const fields[n_plan_fields] = {"scheme", "n_starts", "block_len",
                                                      "n_blocks", "n_out", "nonoverlap",
                                                      "p", "inner", "keep_indices",
                                                      "stream_first"};
    if (!Rf_isNewList(plan) || TYPEOF(Rf_getAttrib(plan, R_NamesSymbol)) != STRSXP)
        Rf_error("plan must be a named list");
    for (int f = 0; f < n_plan_fields; ++f) {
        SEXP v = list_element(plan, fields[f]);
        if (!(Rf_isReal(v) || Rf_isInteger(v) || Rf_isLogical(v)) || XLENGTH(v) != 1)
            Rf_error("plan must give %s as one number", fields[f]);
        value[f] = Rf_asReal(v);
    }
}

// ---- Draws from the xoshiro streams -----------------------------------------

// What a replicate's blocks need: the plan's settings as numbers.
struct StreamScheme {
    int scheme;
    std::uint32_t n_starts; // fixed: draws; stationary: the series' length
    int block_len;
    int n_blocks;
    R_xlen_t n_out;
    bool nonoverlap;
    double inv_log_q; // stationary: 1 / log(1 - p)
};

// The next block of a replicate from its stream, the one that starts at
// position pos of the resample: its start and length. A fixed block comes
// whole, as the fill copies it (the last may pass n_out); a stationary one
// is drawn as draw_stationary_blocks() draws it, its length first, and cut
// to the room left. The geometric lengths are at least 1 and finite, so
// nothing is drawn again.
inline void next_stream_block(const StreamScheme &sch, Xoshiro *g, R_xlen_t pos, R_xlen_t *start,
                              R_xlen_t *len)
{
    if (sch.scheme == fixed_blocks) {
        const int k = static_cast<int>(xoshiro_below(g, sch.n_starts));
        *start = fixed_block_start(k, sch.block_len, sch.nonoverlap);
        *len = sch.block_len;
        return;
    }
    const double length = xoshiro_geometric(g, sch.inv_log_q);
    *start = static_cast<R_xlen_t>(xoshiro_below(g, sch.n_starts));
    const R_xlen_t room = sch.n_out - pos;
    *len = length < static_cast<double>(room) ? static_cast<R_xlen_t>(length) : room;
}

// The blocks of one replicate from its stream: on_block(start, len, pos)
// for each, until n_out values are reached.
template <typename OnBlock>
inline void stream_blocks(const StreamScheme &sch, Xoshiro *g, OnBlock on_block)
{
    for (R_xlen_t pos = 0; pos < sch.n_out;) {
        R_xlen_t start, len;
        next_stream_block(sch, g, pos, &start, &len);
        on_block(start, len, pos);
        pos += len;
    }
}

#endif
