// R's L'Ecuyer-CMRG generator and its index draw, without R: the numbers
// unif_rand() and R_unif_index() give under RNGkind("L'Ecuyer-CMRG") with
// sample.kind "Rejection", so that chunks can draw their streams off the
// main thread.
#include "ximra.h"
#include <cmath>
#include <algorithm>
#include <cstdint>

namespace {

constexpr std::int_least64_t m1 = 4294967087;
constexpr std::int_least64_t m2 = 4294944443;
constexpr std::int_least64_t a12 = 1403580;
constexpr std::int_least64_t a13n = 810728;
constexpr std::int_least64_t a21 = 527612;
constexpr std::int_least64_t a23n = 1370589;
constexpr double normc = 2.328306549295727688e-10;
// 1 / (2^32 - 1), the step R's fixup moves 0 and 1 away by.
constexpr double i2_32m1 = 2.328306437080797e-10;

inline double fixup(double x)
{
    if (x <= 0.0)
        return 0.5 * i2_32m1;
    if ((1.0 - x) <= 0.0)
        return 1.0 - 0.5 * i2_32m1;
    return x;
}

inline double unif(CmrgStream *g)
{
    unsigned int *s = g->s;
    std::int_least64_t p1 = a12 * s[1] - a13n * s[0];
    p1 %= m1;
    if (p1 < 0)
        p1 += m1;
    s[0] = s[1];
    s[1] = s[2];
    s[2] = static_cast<unsigned int>(p1);

    std::int_least64_t p2 = a21 * s[5] - a23n * s[3];
    p2 %= m2;
    if (p2 < 0)
        p2 += m2;
    s[3] = s[4];
    s[4] = s[5];
    s[5] = static_cast<unsigned int>(p2);

    return fixup(static_cast<double>(p1 > p2 ? p1 - p2 : p1 - p2 + m1) * normc);
}

// `bits` random bits, 16 drawn at a time, as R's rbits() makes them.
inline double rbits(CmrgStream *g, int bits)
{
    std::int_least64_t v = 0;
    for (int n = 0; n <= bits; n += 16) {
        const int v1 = static_cast<int>(std::floor(unif(g) * 65536));
        v = 65536 * v + v1;
    }
    const std::int_least64_t one64 = 1;
    return static_cast<double>(v & ((one64 << bits) - 1));
}

inline int bits_for(double dn)
{
    return static_cast<int>(std::ceil(std::log2(dn)));
}

inline double unif_index(CmrgStream *g, double dn, int bits)
{
    if (dn <= 0)
        return 0.0;
    double dv;
    do {
        dv = rbits(g, bits);
    } while (dn <= dv);
    return dv;
}

SEXP stream_result(SEXP values, const CmrgStream &g, SEXP seed)
{
    SEXP state = PROTECT(Rf_duplicate(seed));
    cmrg_store(g, INTEGER(state) + 1);
    SEXP out = PROTECT(Rf_allocVector(VECSXP, 2));
    SET_VECTOR_ELT(out, 0, values);
    SET_VECTOR_ELT(out, 1, state);
    UNPROTECT(2);
    return out;
}

CmrgStream checked_stream(SEXP seed)
{
    if (!Rf_isInteger(seed) || XLENGTH(seed) != 7)
        Rf_error("seed must be an L'Ecuyer-CMRG .Random.seed (7 integers)");
    CmrgStream g;
    if (!cmrg_load(INTEGER(seed) + 1, &g))
        Rf_error("seed is not a valid L'Ecuyer-CMRG state");
    return g;
}

R_xlen_t checked_count(SEXP n_arg)
{
    const double n = Rf_asReal(n_arg);
    if (!(n >= 0 && n <= 1e9))
        Rf_error("n must be a count between 0 and 1e9");
    return static_cast<R_xlen_t>(n);
}

} // namespace

// R's own check of a state: each half below its modulus and not all zero.
bool cmrg_load(const int *seed6, CmrgStream *g)
{
    bool nonzero1 = false, nonzero2 = false;
    for (int j = 0; j < 6; ++j) {
        const unsigned int v = static_cast<unsigned int>(seed6[j]);
        if (j < 3) {
            if (v >= m1)
                return false;
            nonzero1 |= v != 0;
        } else {
            if (v >= m2)
                return false;
            nonzero2 |= v != 0;
        }
        g->s[j] = v;
    }
    return nonzero1 && nonzero2;
}

void cmrg_store(const CmrgStream &g, int *seed6)
{
    for (int j = 0; j < 6; ++j)
        seed6[j] = static_cast<int>(g.s[j]);
}

double cmrg_unif(CmrgStream *g)
{
    return unif(g);
}

// The index stream makes its accepted draws a batch at a time, without a
// branch on each one: every candidate is written, and the next write moves
// on only when it was accepted. floor(u * 65536) is a truncation, u being
// positive.
void cmrg_index_stream_init(CmrgIndexStream *st, const CmrgStream &g, double dn)
{
    st->g = g;
    st->dn = dn;
    st->bits = bits_for(dn);
    st->pos = 0;
    st->len = 0;
}

namespace {

void refill(CmrgIndexStream *st)
{
    constexpr int batch = cmrg_index_batch;
    const std::int_least64_t mask = (std::int_least64_t(1) << st->bits) - 1;
    const std::int_least64_t dn = static_cast<std::int_least64_t>(st->dn);
    int kept = 0;
    if (st->bits < 16) {
        for (int i = 0; i < batch; ++i) {
            const std::int_least64_t v = static_cast<int>(unif(&st->g) * 65536) & mask;
            st->buf[kept] = static_cast<int>(v);
            kept += v < dn;
        }
    } else {
        for (int i = 0; i < batch; ++i) {
            const std::int_least64_t hi = static_cast<int>(unif(&st->g) * 65536);
            const std::int_least64_t lo = static_cast<int>(unif(&st->g) * 65536);
            const std::int_least64_t v = (65536 * hi + lo) & mask;
            st->buf[kept] = static_cast<int>(v);
            kept += v < dn;
        }
    }
    st->pos = 0;
    st->len = kept;
}

} // namespace

void cmrg_index_stream_draw(CmrgIndexStream *st, int count, int *out)
{
    int done = 0;
    while (done < count) {
        if (st->pos == st->len)
            refill(st);
        const int take = std::min(count - done, st->len - st->pos);
        std::copy(st->buf + st->pos, st->buf + st->pos + take, out + done);
        st->pos += take;
        done += take;
    }
}

extern "C" SEXP ximra_cmrg_unif(SEXP seed, SEXP n_arg)
{
    CmrgStream g = checked_stream(seed);
    const R_xlen_t n = checked_count(n_arg);
    SEXP values = PROTECT(Rf_allocVector(REALSXP, n));
    double *v = REAL(values);
    InterruptMeter meter = interrupt_meter(false);
    for (R_xlen_t i = 0; i < n; ++i) {
        v[i] = unif(&g);
        meter_work(&meter, 8);
    }
    SEXP out = stream_result(values, g, seed);
    UNPROTECT(1);
    return out;
}

// The values come from the index stream the engine draws with (for up to
// 2^31 choices), the state from R's draw one at a time: a test of both.
extern "C" SEXP ximra_cmrg_unif_index(SEXP seed, SEXP n_arg, SEXP dn_arg)
{
    CmrgStream g = checked_stream(seed);
    const R_xlen_t n = checked_count(n_arg);
    const double dn = Rf_asReal(dn_arg);
    // Beyond 2^47 choices a draw takes more than 48 bits.
    if (!(dn >= 1 && dn <= 140737488355328.0 && dn == std::floor(dn)))
        Rf_error("dn must be a whole number of choices between 1 and 2^47");
    SEXP values = PROTECT(Rf_allocVector(REALSXP, n));
    double *v = REAL(values);
    const int bits = bits_for(dn);
    InterruptMeter meter = interrupt_meter(false);
    CmrgIndexStream st;
    const bool by_stream = dn <= 2147483648.0;
    if (by_stream)
        cmrg_index_stream_init(&st, g, dn);
    for (R_xlen_t i = 0; i < n; ++i) {
        const double exact = unif_index(&g, dn, bits);
        if (by_stream) {
            int k;
            cmrg_index_stream_draw(&st, 1, &k);
            v[i] = k;
        } else {
            v[i] = exact;
        }
        meter_work(&meter, 16);
    }
    SEXP out = stream_result(values, g, seed);
    UNPROTECT(1);
    return out;
}
