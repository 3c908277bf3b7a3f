// Random-field resampling: tile copies between 3-D arrays and the block
// bootstrap of 2-D and 3-D fields.
#include "ximra.h"

#include <cstring>

namespace {

// A 3-D array as the tile copies address it. The slice count comes from the
// length rather than the third extent, so a tile is judged against the
// elements that exist.
struct Grid {
    R_xlen_t n1;
    R_xlen_t n2;
    R_xlen_t n3;
    R_xlen_t slice;
};

struct Corner {
    int p1;
    int p2;
    int p3;
};

struct Extents {
    int e1;
    int e2;
    int e3;
};

Grid grid_of(SEXP array, SEXP dim)
{
    const int *extent = INTEGER(dim);
    Grid grid;
    grid.n1 = extent[0];
    grid.n2 = extent[1];
    grid.slice = grid.n1 * grid.n2;
    grid.n3 = grid.slice > 0 ? XLENGTH(array) / grid.slice : 0;
    return grid;
}

// 64-bit, so that an origin near INT_MAX cannot wrap back inside the bound.
bool run_inside(int origin, int extent, R_xlen_t bound)
{
    return origin >= 1 && static_cast<R_xlen_t>(origin) - 1 + extent <= bound;
}

bool tile_inside(const Grid &grid, Corner at, Extents ext)
{
    return run_inside(at.p1, ext.e1, grid.n1) &&
           run_inside(at.p2, ext.e2, grid.n2) &&
           run_inside(at.p3, ext.e3, grid.n3);
}

bool candidates_inside(const int *origins, R_xlen_t n_origins, int extent, R_xlen_t bound)
{
    for (R_xlen_t m = 0; m < n_origins; m++)
        if (!run_inside(origins[m], extent, bound))
            return false;
    return true;
}

// Copies a box of e1 x e2 x e3 values, one run of e1 per column and slice,
// between arrays whose columns and slices lie the given strides apart.
void copy_box(double *dst, R_xlen_t dst_col, R_xlen_t dst_slice, const double *src,
              R_xlen_t src_col, R_xlen_t src_slice, int e1, int e2, int e3)
{
    const size_t run_bytes = static_cast<size_t>(e1) * sizeof(double);
    for (int l = 0; l < e3; l++)
        for (int c = 0; c < e2; c++)
            // memmove: one unshared array may be passed as both target and source.
            std::memmove(dst + c * dst_col + l * dst_slice, src + c * src_col + l * src_slice,
                         run_bytes);
}

// What both tile routines read before they copy: the target (its duplicate
// when shared, protected once), the two grids, the common tile extents and
// the target origins of the n tiles.
struct TileCall {
    SEXP target;
    double *dst;
    const double *src;
    Grid to;
    Grid from;
    Extents ext;
    R_xlen_t n;
    const int *ti;
    const int *tj;
    const int *tk;
    bool copies_values;   // every extent positive
};

// The opening the tile routines share, after their own type tests: the
// copy-on-write target, the 3-D test, then the caller's part of the bargain,
// checked here so that a bad call writes nothing instead of reaching outside
// either array. source_origins holds si, sj and sk where the caller gives
// them, and is null where the routine draws them. The caller releases the
// target's protection.
TileCall open_tile_call(const char *routine, SEXP target, SEXP source, SEXP ti, SEXP tj,
                        SEXP tk, SEXP tlens, const SEXP *source_origins)
{
    target = protect_target(target);

    SEXP target_dim = Rf_getAttrib(target, R_DimSymbol);
    SEXP source_dim = Rf_getAttrib(source, R_DimSymbol);
    if (Rf_length(target_dim) != 3 || Rf_length(source_dim) != 3)
        Rf_error("%s expects 3D arrays", routine);

    bool integer_args = Rf_isInteger(ti) && Rf_isInteger(tj) && Rf_isInteger(tk);
    if (source_origins)
        for (int d = 0; d < 3; d++)
            integer_args = integer_args && Rf_isInteger(source_origins[d]);
    if (!integer_args || !Rf_isInteger(tlens))
        Rf_error("%s expects integer origins and tlens", routine);
    if (XLENGTH(tlens) < 3)
        Rf_error("tlens must hold three tile extents");
    const R_xlen_t n = XLENGTH(ti);
    bool long_enough = XLENGTH(tj) >= n && XLENGTH(tk) >= n;
    if (source_origins)
        for (int d = 0; d < 3; d++)
            long_enough = long_enough && XLENGTH(source_origins[d]) >= n;
    if (!long_enough)
        Rf_error("origin vectors are shorter than ti");

    const int *ext_in = INTEGER(tlens);
    TileCall call;
    call.target = target;
    call.dst = REAL(target);
    call.src = REAL(source);
    call.to = grid_of(target, target_dim);
    call.from = grid_of(source, source_dim);
    call.ext = {ext_in[0], ext_in[1], ext_in[2]};
    call.n = n;
    call.ti = INTEGER(ti);
    call.tj = INTEGER(tj);
    call.tk = INTEGER(tk);
    call.copies_values = call.ext.e1 > 0 && call.ext.e2 > 0 && call.ext.e3 > 0;
    return call;
}

// Values one tile copies, for the interrupt meter. Asked only once the tiles
// are known to lie inside the arrays, which bounds the product.
R_xlen_t tile_values(const TileCall &call)
{
    if (!call.copies_values)
        return 0;
    return static_cast<R_xlen_t>(call.ext.e1) * call.ext.e2 * call.ext.e3;
}

Corner target_corner(const TileCall &call, R_xlen_t t)
{
    return {call.ti[t], call.tj[t], call.tk[t]};
}

// Tile t, read from the source at origin.
void copy_tile(const TileCall &call, R_xlen_t t, Corner origin)
{
    if (!call.copies_values)
        return;

    const Corner at = target_corner(call, t);
    const Grid &to = call.to, &from = call.from;
    const R_xlen_t dst_start = static_cast<R_xlen_t>(at.p1) - 1 +
                               (static_cast<R_xlen_t>(at.p2) - 1) * to.n1 +
                               (static_cast<R_xlen_t>(at.p3) - 1) * to.slice;
    const R_xlen_t src_start = static_cast<R_xlen_t>(origin.p1) - 1 +
                               (static_cast<R_xlen_t>(origin.p2) - 1) * from.n1 +
                               (static_cast<R_xlen_t>(origin.p3) - 1) * from.slice;
    copy_box(call.dst + dst_start, to.n1, to.slice, call.src + src_start, from.n1, from.slice,
             call.ext.e1, call.ext.e2, call.ext.e3);
}

// Callers guarantee 1 <= b <= d, so the scheme errors guard this function on
// its own and never fire from the field fill.
int draw_block_start(int method, int d, int b)
{
    switch (method) {
    case 1: {
        int bound = d - b + 1;
        if (bound < 1)
            Rf_error("invalid moving-block dimensions");
        return static_cast<int>(R_unif_index(static_cast<double>(bound)));
    }
    case 2: {
        int bound = d / b;
        if (bound < 1)
            Rf_error("invalid non-overlapping dimensions");
        return b * static_cast<int>(R_unif_index(static_cast<double>(bound)));
    }
    case 3:
        if (d < 1)
            Rf_error("invalid circular dimensions");
        return static_cast<int>(R_unif_index(static_cast<double>(d)));
    default:
        Rf_error("invalid fieldbootP method code");
    }
}

// Positions a block can read along each dimension: d, or d + b - 1 for the
// circular scheme. The last dimension is measured through the length.
bool source_covers(SEXP source, const int *source_ext, int n_dims,
                   const int *field_len, const int *block_len, int method)
{
    R_xlen_t stride = 1;
    for (int dim = 0; dim < n_dims; dim++) {
        R_xlen_t reach = field_len[dim];
        if (method == 3)
            reach += static_cast<R_xlen_t>(block_len[dim]) - 1;
        R_xlen_t avail = dim < n_dims - 1 ? static_cast<R_xlen_t>(source_ext[dim])
                                          : XLENGTH(source) / stride;
        if (reach > avail)
            return false;
        stride *= source_ext[dim];
    }
    return true;
}

} // namespace

extern "C" SEXP ximra_fill_tiles_3d(SEXP target, SEXP source, SEXP ti, SEXP tj, SEXP tk,
                                    SEXP si, SEXP sj, SEXP sk, SEXP tlens)
{
    if (!Rf_isReal(target) || !Rf_isReal(source))
        Rf_error("ximra_fill_tiles_3d expects numeric arrays");

    const SEXP source_origins[3] = {si, sj, sk};
    TileCall call = open_tile_call("ximra_fill_tiles_3d", target, source, ti, tj, tk, tlens,
                                   source_origins);
    const int *si_in = INTEGER(si), *sj_in = INTEGER(sj), *sk_in = INTEGER(sk);

    // Tiles with an empty extent copy nothing, so their origins never matter.
    if (call.copies_values)
        for (R_xlen_t t = 0; t < call.n; t++) {
            if (!tile_inside(call.to, target_corner(call, t), call.ext))
                Rf_error("tiles must lie inside the target array");
            if (!tile_inside(call.from, {si_in[t], sj_in[t], sk_in[t]}, call.ext))
                Rf_error("tiles must lie inside the source array");
        }

    InterruptMeter meter = interrupt_meter(false);
    for (R_xlen_t t = 0; t < call.n; t++) {
        copy_tile(call, t, {si_in[t], sj_in[t], sk_in[t]});
        meter_work(&meter, tile_values(call));
    }

    UNPROTECT(1);
    return call.target;
}

extern "C" SEXP ximra_fill_tiles_3d_random(SEXP target, SEXP source, SEXP ti, SEXP tj, SEXP tk,
                                           SEXP ci, SEXP cj, SEXP ck, SEXP tlens)
{
    if (!Rf_isReal(target) || !Rf_isReal(source))
        Rf_error("ximra_fill_tiles_3d_random expects numeric arrays");
    if (!Rf_isInteger(ci) || !Rf_isInteger(cj) || !Rf_isInteger(ck))
        Rf_error("origin starts must be integer vectors");

    TileCall call = open_tile_call("ximra_fill_tiles_3d_random", target, source, ti, tj, tk,
                                   tlens, nullptr);
    const R_xlen_t n_ci = XLENGTH(ci), n_cj = XLENGTH(cj), n_ck = XLENGTH(ck);
    // A drawn index is a 32-bit integer, so longer lists could not be addressed.
    if (call.n > 0 && (n_ci < 1 || n_cj < 1 || n_ck < 1 || n_ci > INT_MAX || n_cj > INT_MAX ||
                       n_ck > INT_MAX))
        Rf_error("candidate origin lists must hold 1 to 2147483647 origins");
    const int *ci_in = INTEGER(ci), *cj_in = INTEGER(cj), *ck_in = INTEGER(ck);

    // Any candidate may be drawn for any tile, so each list is judged whole.
    if (call.n > 0 && call.copies_values) {
        for (R_xlen_t t = 0; t < call.n; t++)
            if (!tile_inside(call.to, target_corner(call, t), call.ext))
                Rf_error("tiles must lie inside the target array");
        if (!candidates_inside(ci_in, n_ci, call.ext.e1, call.from.n1) ||
            !candidates_inside(cj_in, n_cj, call.ext.e2, call.from.n2) ||
            !candidates_inside(ck_in, n_ck, call.ext.e3, call.from.n3))
            Rf_error("candidate origins must keep tiles inside the source array");
    }

    InterruptMeter meter = interrupt_meter(true);
    GetRNGstate();
    for (R_xlen_t t = 0; t < call.n; t++) {
        const int u1 = static_cast<int>(R_unif_index(static_cast<double>(n_ci)));
        const int u2 = static_cast<int>(R_unif_index(static_cast<double>(n_cj)));
        const int u3 = static_cast<int>(R_unif_index(static_cast<double>(n_ck)));
        copy_tile(call, t, {ci_in[u1], cj_in[u2], ck_in[u3]});
        meter_work(&meter, draw_work + tile_values(call));
    }
    PutRNGstate();

    UNPROTECT(1);
    return call.target;
}

extern "C" SEXP ximra_fieldbootP_random_fill(SEXP target, SEXP source, SEXP dlens, SEXP blens,
                                             SEXP method)
{
    if (!Rf_isReal(target) || !Rf_isReal(source))
        Rf_error("ximra_fieldbootP_random_fill expects numeric arrays");
    if (!Rf_isInteger(dlens) || !Rf_isInteger(blens))
        Rf_error("dlens and blens must be integer vectors");

    SEXP target_dim = Rf_getAttrib(target, R_DimSymbol);
    SEXP source_dim = Rf_getAttrib(source, R_DimSymbol);
    const R_xlen_t n_source_dims = Rf_length(source_dim);
    if (Rf_length(target_dim) != n_source_dims || XLENGTH(dlens) != n_source_dims ||
        XLENGTH(blens) != XLENGTH(dlens))
        Rf_error("inconsistent fieldbootP dimensions");
    if (n_source_dims != 2 && n_source_dims != 3)
        Rf_error("ximra_fieldbootP_random_fill expects 2D or 3D arrays");
    const int n_dims = static_cast<int>(n_source_dims);

    const int scheme = Rf_asInteger(method);

    target = protect_target(target);

    const int *field_len = INTEGER(dlens);
    const int *block_len = INTEGER(blens);
    const int *target_ext = INTEGER(target_dim);
    const int *source_ext = INTEGER(source_dim);
    const int d1 = field_len[0], d2 = field_len[1];
    const int b1 = block_len[0], b2 = block_len[1];
    if (b1 < 1 || b1 > d1 || b2 < 1 || b2 > d2)
        Rf_error("invalid 2D block dimensions");
    const int n_blocks1 = target_ext[0] / b1, n_blocks2 = target_ext[1] / b2;

    GetRNGstate();
    // A 2-D field is filled as one slice of depth 1 that draws no third start.
    int d3 = 1, b3 = 1, n_blocks3 = 1;
    if (n_dims == 3) {
        d3 = field_len[2];
        b3 = block_len[2];
        if (b3 < 1 || b3 > d3) {
            PutRNGstate();
            Rf_error("invalid 3D block dimensions");
        }
        n_blocks3 = target_ext[2] / b3;
    }

    // After the block tests, so that every call they refuse keeps its message
    // and state; a bad code is left to the first draw.
    const bool places_blocks = n_blocks1 > 0 && n_blocks2 > 0 && n_blocks3 > 0;
    if (places_blocks && scheme >= 1 && scheme <= 3 &&
        !source_covers(source, source_ext, n_dims, field_len, block_len, scheme)) {
        PutRNGstate();
        Rf_error("source array is too small for dlens and blens");
    }

    double *dst = REAL(target);
    const double *src = REAL(source);
    const R_xlen_t target_rows = target_ext[0], source_rows = source_ext[0];
    const R_xlen_t dst_slice = target_rows * target_ext[1];
    const R_xlen_t src_slice = source_rows * source_ext[1];
    // with a block count of 0 nothing is drawn, and an empty row loop of
    // up to 2^31 rows is not run at all
    if (places_blocks) {
        // interrupt checks come after whole rows of blocks, never before a draw
        const R_xlen_t row_work = static_cast<R_xlen_t>(n_blocks1) * (n_dims * draw_work +
                                                               static_cast<R_xlen_t>(b1) * b2 * b3);
        InterruptMeter meter = interrupt_meter(true);
        for (int k = 0; k < n_blocks3; k++)
            for (int j = 0; j < n_blocks2; j++) {
                for (int i = 0; i < n_blocks1; i++) {
                    const int s1 = draw_block_start(scheme, d1, b1);
                    const int s2 = draw_block_start(scheme, d2, b2);
                    const int s3 = n_dims == 3 ? draw_block_start(scheme, d3, b3) : 0;
                    copy_box(dst + static_cast<R_xlen_t>(i) * b1 +
                                 static_cast<R_xlen_t>(j) * b2 * target_rows +
                                 static_cast<R_xlen_t>(k) * b3 * dst_slice,
                             target_rows, dst_slice,
                             src + s1 + static_cast<R_xlen_t>(s2) * source_rows +
                                 static_cast<R_xlen_t>(s3) * src_slice,
                             source_rows, src_slice, b1, b2, b3);
                }
                meter_work(&meter, row_work);
            }
    }
    PutRNGstate();

    UNPROTECT(1);
    return target;
}
