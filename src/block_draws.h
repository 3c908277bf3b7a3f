// The draws of the block schemes, written once for both places that make
// them: the fills (src/blockboot.cpp), which draw from R's generator, and
// the engine (src/native_engine.cpp), which draws the same numbers from its
// copy of it on threads. A generator is passed in as the functions that make
// one draw; the callers meter the work and check ranges, so the order of the
// draws, which is what gives R's resamples, is here alone.
#ifndef XIMRA_BLOCK_DRAWS_H
#define XIMRA_BLOCK_DRAWS_H

#include "ximra.h"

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

#endif
