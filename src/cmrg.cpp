// R's L'Ecuyer-CMRG generator and the draws made from it, without R: the
// numbers unif_rand(), R_unif_index() (sample.kind "Rejection"),
// exp_rand(), norm_rand() (normal.kind "Inversion"), rpois() and rgeom()
// give under RNGkind("L'Ecuyer-CMRG"), so that chunks can draw their
// streams off the main thread. Each follows R's algorithm step by step, in
// R's order of operations, which is what makes the numbers R's.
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

// One component's step: the new value a * x[lag] - an * x[0] modulo m, in
// [0, m), shifted in after the last three.
inline std::int_least64_t component_step(unsigned int *x, int lag, std::int_least64_t a,
                                         std::int_least64_t an, std::int_least64_t m)
{
    std::int_least64_t p = a * x[lag] - an * x[0];
    p %= m;
    if (p < 0)
        p += m;
    x[0] = x[1];
    x[1] = x[2];
    x[2] = static_cast<unsigned int>(p);
    return p;
}

inline double unif(CmrgStream *g)
{
    const std::int_least64_t p1 = component_step(g->s, 1, a12, a13n, m1);
    const std::int_least64_t p2 = component_step(g->s + 3, 2, a21, a23n, m2);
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

// ---- Exponential, normal, Poisson and geometric draws ----------------------

namespace {

// exp_rand(): Ahrens & Dieter (1972), algorithm SA. q[k-1] is the sum of
// log(2)^j / j! for j = 1..k.
double exp_draw(CmrgStream *g)
{
    static const double q[] = {
        0.6931471805599453, 0.9333736875190459, 0.9888777961838675,
        0.9984959252914960040, 0.9998292811061389, 0.9999833164100727,
        0.9999985691438768, 0.9999998906925558, 0.9999999924734159,
        0.9999999995283275, 0.9999999999728814, 0.9999999999985598,
        0.9999999999999289, 0.9999999999999968, 0.9999999999999999,
        1.0000000000000000};
    double a = 0.;
    double u = unif(g);
    while (u <= 0. || u >= 1.)
        u = unif(g);
    for (;;) {
        u += u;
        if (u > 1.)
            break;
        a += q[0];
    }
    u -= 1.;
    if (u <= q[0])
        return a + u;
    int i = 0;
    double ustar = unif(g), umin = ustar;
    do {
        ustar = unif(g);
        if (umin > ustar)
            umin = ustar;
        i++;
    } while (u > q[i]);
    return a + umin * q[0];
}

// qnorm(p) for 0 < p < 1: Wichura's algorithm AS 241.
double normal_quantile(double p)
{
    const double q = p - 0.5;
    double r, val;
    if (std::fabs(q) <= .425) {
        r = .180625 - q * q;
        val = q * (((((((r * 2509.0809287301226727 + 33430.575583588128105) * r +
                        67265.770927008700853) * r + 45921.953931549871457) * r +
                      13731.693765509461125) * r + 1971.5909503065514427) * r +
                    133.14166789178437745) * r + 3.387132872796366608) /
              (((((((r * 5226.4952788528545610 + 28729.085735721942674) * r +
                    39307.89580009271061) * r + 21213.794301586595867) * r +
                  5394.1960214247511077) * r + 687.1870074920579083) * r +
                42.313330701600911252) * r + 1.);
        return val;
    }
    // r = min(p, 1 - p), 1 - p taken as R takes it.
    r = q > 0 ? (0.5 - p + 0.5) : p;
    r = std::sqrt(-std::log(r));
    if (r <= 5.) {
        r += -1.6;
        val = (((((((r * 7.7454501427834140764e-4 + .0227238449892691845833) * r +
                    .24178072517745061177) * r + 1.27045825245236838258) * r +
                  3.64784832476320460504) * r + 5.7694972214606914055) * r +
                4.6303378461565452959) * r + 1.42343711074968357734) /
              (((((((r * 1.05075007164441684324e-9 + 5.475938084995344946e-4) * r +
                    .0151986665636164571966) * r + .14810397642748007459) * r +
                  .68976733498510000455) * r + 1.6763848301838038494) * r +
                2.05319162663775882187) * r + 1.);
    } else {
        r += -5.;
        val = (((((((r * 2.01033439929228813265e-7 + 2.71155556874348757815e-5) * r +
                    .0012426609473880784386) * r + .026532189526576123093) * r +
                  .29656057182850489123) * r + 1.7848265399172913358) * r +
                5.4637849111641143699) * r + 6.6579046435011037772) /
              (((((((r * 2.04426310338993978564e-15 + 1.4215117583164458887e-7) * r +
                    1.8463183175100546818e-5) * r + 7.868691311456132591e-4) * r +
                  .0148753612908506148525) * r + .13692988092273580531) * r +
                .59983220655588793769) * r + 1.);
    }
    if (q < 0.0)
        val = -val;
    return val;
}

// norm_rand() by inversion: one uniform alone has too few bits.
double norm_draw(CmrgStream *g)
{
    constexpr double big = 134217728; // 2^27
    double u = unif(g);
    u = static_cast<int>(big * u) + unif(g);
    return normal_quantile(u / big) + 0.0;
}

constexpr double one_sqrt_2pi = 0.398942280401432677939946059934;

inline double sign_of(double x, double y)
{
    return y >= 0 ? std::fabs(x) : -std::fabs(x);
}

// rpois(): Ahrens & Dieter (1982), table inversion below mu = 10, the
// normal-based algorithm PD above. R keeps the setup for the last mu in
// static variables; here they live in the state, and reusing them or not
// gives the same draws.
double pois_draw(CmrgPoisson *st, CmrgStream *g, double mu)
{
    constexpr double a0 = -0.5, a1 = 0.3333333, a2 = -0.2500068, a3 = 0.2000118,
                     a4 = -0.1661269, a5 = 0.1421878, a6 = -0.1384794, a7 = 0.1250060;
    constexpr double one_7 = 0.1428571428571428571, one_12 = 0.0833333333333333333,
                     one_24 = 0.0416666666666666667;
    static const double fact[] = {1., 1., 2., 6., 24., 120., 720., 5040., 40320., 362880.};
    double del, difmuk = 0., E = 0., fk = 0., fx, fy, g_val, px, py, t, u = 0., v, x, xx,
                         pois = -1.;
    int kflag;
    bool new_big_mu = false;

    if (!R_FINITE(mu) || mu < 0)
        return NAN;
    if (mu <= 0.)
        return 0.;

    const bool big_mu = mu >= 10.;
    if (!(big_mu && mu == st->muprev)) {
        if (big_mu) {
            new_big_mu = true;
            st->muprev = mu;
            st->s = std::sqrt(mu);
            st->d = 6. * mu * mu;
            st->big_l = std::floor(mu - 1.1484);
        } else {
            if (mu != st->muprev) {
                st->muprev = mu;
                st->m = std::max(1, static_cast<int>(mu));
                st->l = 0;
                st->q = st->p0 = st->p = std::exp(-mu);
            }
            for (;;) {
                u = unif(g);
                if (u <= st->p0)
                    return 0.;
                if (st->l > 0) {
                    const int j = (u > 0.458) ? std::min(st->l, st->m) : 1;
                    for (int k = j; k <= st->l; k++)
                        if (u <= st->pp[k])
                            return static_cast<double>(k);
                    if (st->l == 35)
                        continue;
                }
                st->l++;
                for (int k = st->l; k <= 35; k++) {
                    st->p *= mu / k;
                    st->q += st->p;
                    st->pp[k] = st->q;
                    if (u <= st->q) {
                        st->l = k;
                        return static_cast<double>(k);
                    }
                }
                st->l = 35;
            }
        }
    }

    g_val = mu + st->s * norm_draw(g);
    if (g_val >= 0.) {
        pois = std::floor(g_val);
        if (pois >= st->big_l)
            return pois;
        fk = pois;
        difmuk = mu - fk;
        u = unif(g);
        if (st->d * u >= difmuk * difmuk * difmuk)
            return pois;
    }

    if (new_big_mu || mu != st->muprev2) {
        st->muprev2 = mu;
        st->omega = one_sqrt_2pi / st->s;
        st->b1 = one_24 / mu;
        st->b2 = 0.3 * st->b1 * st->b1;
        st->c3 = one_7 * st->b1 * st->b2;
        st->c2 = st->b2 - 15. * st->c3;
        st->c1 = st->b1 - 6. * st->b2 + 45. * st->c3;
        st->c0 = 1. - st->b1 + 3. * st->b2 - 15. * st->c3;
        st->c = 0.1069 / mu;
    }

    bool from_normal = g_val >= 0.;
    for (;;) {
        if (from_normal) {
            kflag = 0;
        } else {
            E = exp_draw(g);
            u = 2 * unif(g) - 1.;
            t = 1.8 + sign_of(E, u);
            if (!(t > -0.6744))
                continue;
            pois = std::floor(mu + st->s * t);
            fk = pois;
            difmuk = mu - fk;
            kflag = 1;
        }
        from_normal = false;
        if (pois < 10) {
            px = -mu;
            py = std::pow(mu, pois) / fact[static_cast<int>(pois)];
        } else {
            del = one_12 / fk;
            del = del * (1. - 4.8 * del * del);
            v = difmuk / fk;
            if (std::fabs(v) <= 0.25)
                px = fk * v * v * (((((((a7 * v + a6) * v + a5) * v + a4) * v + a3) * v + a2) * v + a1) * v + a0) - del;
            else
                px = fk * std::log(1. + v) - difmuk - del;
            py = one_sqrt_2pi / std::sqrt(fk);
        }
        x = (0.5 - difmuk) / st->s;
        xx = x * x;
        fx = -0.5 * xx;
        fy = st->omega * (((st->c3 * xx + st->c2) * xx + st->c1) * xx + st->c0);
        if (kflag > 0) {
            if (st->c * std::fabs(u) <= py * std::exp(px + E) - fy * std::exp(fx + E))
                break;
        } else {
            if (fy - u * fy <= py * std::exp(px - fx))
                break;
        }
    }
    return pois;
}

} // namespace

double cmrg_unif_index(CmrgStream *g, double dn)
{
    return unif_index(g, dn, bits_for(dn));
}

// rgeom(p): a Poisson draw whose mean is an exponential draw times (1 - p) / p.
double cmrg_rgeom(CmrgPoisson *st, CmrgStream *g, double p)
{
    if (!R_FINITE(p) || p <= 0 || p > 1)
        return NAN;
    return pois_draw(st, g, exp_draw(g) * ((1 - p) / p));
}

void cmrg_poisson_init(CmrgPoisson *st)
{
    *st = CmrgPoisson{};
}

// Draws from a saved state, and the state after them: the test of every
// draw above against R's. kind: 0 unif_rand, 1 R_unif_index(param) (through
// the index stream the engine uses, for up to 2^31 choices), 2 exp_rand,
// 3 norm_rand, 4 rpois(param), 5 rgeom(param); 6 draws nothing and gives
// qnorm(param), for the tails norm_rand reaches once in 10^10 draws.
extern "C" SEXP ximra_cmrg_draws(SEXP seed, SEXP n_arg, SEXP kind_arg, SEXP param_arg)
{
    CmrgStream g = checked_stream(seed);
    const R_xlen_t n = checked_count(n_arg);
    const int kind = Rf_asInteger(kind_arg);
    const double param = Rf_asReal(param_arg);
    if (kind < 0 || kind > 6)
        Rf_error("kind must be 0 to 6");
    if (kind == 6 && !(param > 0 && param < 1))
        Rf_error("the probability must be in (0, 1)");
    // Beyond 2^47 choices an index takes more than 48 bits.
    if (kind == 1 && !(param >= 1 && param <= 140737488355328.0 && param == std::floor(param)))
        Rf_error("the number of choices must be a whole number between 1 and 2^47");
    if (kind == 4 && !(param >= 0 && param <= 1e15))
        Rf_error("the Poisson mean must be between 0 and 1e15");
    if (kind == 5 && !(param > 0 && param <= 1))
        Rf_error("the geometric probability must be in (0, 1]");
    SEXP values = PROTECT(Rf_allocVector(REALSXP, n));
    double *v = REAL(values);
    InterruptMeter meter = interrupt_meter(false);
    CmrgIndexStream st;
    const bool by_stream = kind == 1 && param <= 2147483648.0;
    if (by_stream)
        cmrg_index_stream_init(&st, g, param);
    CmrgPoisson pois;
    cmrg_poisson_init(&pois);
    for (R_xlen_t i = 0; i < n; ++i) {
        switch (kind) {
        case 0:
            v[i] = unif(&g);
            break;
        case 1: {
            const double exact = cmrg_unif_index(&g, param);
            if (by_stream) {
                int k;
                cmrg_index_stream_draw(&st, 1, &k);
                v[i] = k;
            } else {
                v[i] = exact;
            }
            break;
        }
        case 2:
            v[i] = exp_draw(&g);
            break;
        case 3:
            v[i] = norm_draw(&g);
            break;
        case 4:
            v[i] = pois_draw(&pois, &g, param);
            break;
        case 5:
            v[i] = cmrg_rgeom(&pois, &g, param);
            break;
        default:
            v[i] = normal_quantile(param) + 0.0;
        }
        meter_work(&meter, 32);
    }
    SEXP out = stream_result(values, g, seed);
    UNPROTECT(1);
    return out;
}
