// Model paths and time-series estimators: M/M/1 waiting times, EXPAR-ARCH
// paths, sieve reconstruction and seasonal autocovariances.
#include "ximra.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Rows of the one-column result; Rf_allocMatrix takes an int, so a path
// whose n + 1 rows do not fit is refused before anything is allocated.
constexpr R_xlen_t max_path_steps = INT_MAX - 1;

// Truncation toward zero; a double without a 32-bit value becomes INT_MIN,
// which the non-negativity test then refuses. Written negated so that NaN
// takes the first branch.
int lag_from_double(double value)
{
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return INT_MIN;
    return static_cast<int>(value);
}

} // namespace

extern "C" SEXP ximra_genmm1_path(SEXP U, SEXP DT, SEXP out, SEXP pos)
{
    if (!Rf_isReal(U) || !Rf_isReal(DT))
        Rf_error("ximra_genmm1_path expects numeric U and DT");
    const R_xlen_t n = XLENGTH(U);
    if (XLENGTH(DT) != n)
        Rf_error("U and DT must have the same length");

    const int k = Rf_asInteger(pos);
    const bool replace = !Rf_isNull(out);
    double g = 0.0;
    if (replace) {
        if (!Rf_isReal(out) || XLENGTH(out) == 0)
            Rf_error("out must be numeric");
        g = REAL(out)[0];
    }

    // Last, so that every earlier message keeps its place.
    if (n > max_path_steps)
        Rf_error("U and DT are too long for a one-column matrix");

    SEXP result = PROTECT(Rf_allocMatrix(REALSXP, static_cast<int>(n + 1), 1));
    const double *u = REAL(U);
    const double *dt = REAL(DT);
    double *w = REAL(result);

    w[0] = 0.0;
    for (R_xlen_t t = 1; t <= n; t++) {
        const double d = (w[t - 1] + u[t - 1]) - dt[t - 1];
        w[t] = d > 0 ? d : 0.0;
        if (replace && t == k)
            w[t] = g;
    }

    UNPROTECT(1);
    return result;
}

extern "C" SEXP ximra_genetarch_path(SEXP eps, SEXP a, SEXP b, SEXP c)
{
    // An empty parameter has no first element; it is refused like a
    // parameter of the wrong type.
    if (!Rf_isReal(eps) || !Rf_isReal(a) || !Rf_isReal(b) || !Rf_isReal(c) ||
        XLENGTH(a) == 0 || XLENGTH(b) == 0 || XLENGTH(c) == 0)
        Rf_error("ximra_genetarch_path expects numeric inputs");

    const R_xlen_t n = XLENGTH(eps);
    if (n > max_path_steps)
        Rf_error("eps is too long for a one-column matrix");
    const double coef_a = REAL(a)[0];
    const double coef_b = REAL(b)[0];
    const double coef_c = REAL(c)[0];

    SEXP result = PROTECT(Rf_allocMatrix(REALSXP, static_cast<int>(n + 1), 1));
    const double *src = REAL(eps);
    double *x = REAL(result);

    x[0] = 0.0;
    for (R_xlen_t t = 1; t <= n; t++) {
        const double prev = x[t - 1];
        const double q = prev * prev;
        const double factor = coef_a + coef_b * std::exp(-q);
        const double s = std::pow(coef_c * q + 1, 0.5);
        x[t] = factor * prev + s * src[t - 1];
    }

    UNPROTECT(1);
    return result;
}

extern "C" SEXP ximra_sieve_reconstruct(SEXP target, SEXP init, SEXP phi, SEXP eps,
                                        SEXP order)
{
    if (!Rf_isReal(target) || !Rf_isReal(init) || !Rf_isReal(phi) || !Rf_isReal(eps))
        Rf_error("ximra_sieve_reconstruct expects numeric inputs");

    const int p = Rf_asInteger(order);
    const R_xlen_t n = XLENGTH(target);

    // NA_INTEGER is below 1, so an NA order fails here too.
    if (p < 1 || p >= n)
        Rf_error("invalid sieve order");
    if (XLENGTH(init) < n || XLENGTH(eps) < n || XLENGTH(phi) < p)
        Rf_error("incompatible input lengths");

    SEXP dst = protect_target(target);
    double *y = REAL(dst);
    const double *src = REAL(init);
    const double *coef = REAL(phi);
    const double *innov = REAL(eps);

    // init may be the target itself, which memcpy must not be given.
    if (y != src)
        std::memcpy(y, src, static_cast<size_t>(p) * sizeof(double));
    InterruptMeter meter = interrupt_meter(false);
    for (R_xlen_t t = p; t < n; t++) {
        double s = 0.0;
        for (int k = 1; k <= p; k++)
            s = s + coef[k - 1] * y[t - k];
        y[t] = s + innov[t];
        meter_work(&meter, p);
    }

    UNPROTECT(1);
    return dst;
}

extern "C" SEXP ximra_seasonal_acf_default(SEXP x, SEXP tau, SEXP period, SEXP muhat,
                                           SEXP n_cycles)
{
    if (!Rf_isReal(x) || !Rf_isReal(muhat))
        Rf_error("ximra_seasonal_acf_default expects numeric x and muhat");

    const int n_seasons = Rf_asInteger(period);
    const int n_full_cycles = Rf_asInteger(n_cycles);
    const R_xlen_t m = XLENGTH(tau);

    if (n_seasons <= 0 || n_full_cycles < 0 || XLENGTH(muhat) < n_seasons)
        Rf_error("invalid seasonal ACF dimensions");
    // Rf_allocMatrix takes int rows.
    if (m > INT_MAX)
        Rf_error("tau is too long for a matrix");

    SEXP result = PROTECT(Rf_allocMatrix(REALSXP, static_cast<int>(m), n_seasons));
    double *acv = REAL(result);
    const double *src = REAL(x);
    const double *mu = REAL(muhat);
    const R_xlen_t n_x = XLENGTH(x);
    const int *tau_int = Rf_isInteger(tau) ? INTEGER(tau) : nullptr;
    const double *tau_real = Rf_isReal(tau) ? REAL(tau) : nullptr;
    // A lag reads x up to 1-based position cycles_len + lag; 64-bit, as the
    // product alone can pass INT_MAX.
    const R_xlen_t cycles_len = static_cast<R_xlen_t>(n_full_cycles) * n_seasons;
    const double divisor = static_cast<double>(n_full_cycles);

    InterruptMeter meter = interrupt_meter(false);
    for (R_xlen_t r = 0; r < m; r++) {
        int lag;
        if (tau_int != nullptr) {
            lag = tau_int[r];
        } else if (tau_real != nullptr) {
            lag = lag_from_double(tau_real[r]);
        } else {
            UNPROTECT(1);
            Rf_error("tau must be integer or numeric");
        }
        if (lag < 0) {
            UNPROTECT(1);
            Rf_error("tau must be non-negative");
        }
        // Checked per lag, after the lag's own tests, so that those keep
        // their order; with no cycles nothing of x is read.
        if (n_full_cycles > 0 && n_x < cycles_len + lag) {
            UNPROTECT(1);
            Rf_error("x is too short for n_cycles and tau");
        }

        for (int s = 0; s < n_seasons; s++) {
            const R_xlen_t sigma = (static_cast<R_xlen_t>(s) + lag) % n_seasons;
            double sum = 0.0;
            for (int j = 0; j < n_full_cycles; j++) {
                const R_xlen_t at = static_cast<R_xlen_t>(j) * n_seasons + s;
                sum = sum + (src[at] - mu[s]) * (src[at + lag] - mu[sigma]);
            }
            acv[r + static_cast<R_xlen_t>(s) * m] = sum / divisor;
            meter_work(&meter, 1 + n_full_cycles);
        }
    }

    UNPROTECT(1);
    return result;
}
