# Sample autocovariances by FFT, and the flat-top lag window that the plug-in
# block-length rules and the series schemes read them through.

# Sample autocovariances at lags 0 ... max_lag, as stats::acf(type =
# "covariance", demean = TRUE, na.action = na.pass) defines them, in
# O(n log n) by FFT where acf sums each lag directly. The mean of the
# observed values is removed; a missing value drops the pairs it is in, and
# the sum at lag k is divided by the number of complete pairs plus k (by n
# without missing values). A lag without a complete pair is NA.
autocov <- function(x, max_lag) {
    x <- as.double(x)
    n <- length(x)
    observed <- !is.na(x)
    y <- x - mean(x[observed])
    y[!observed] <- 0
    # Zeros past the end keep lags up to max_lag from wrapping round.
    size <- stats::nextn(n + max_lag)
    lag_sums <- function(v) {
        f <- stats::fft(c(v, numeric(size - n)))
        Re(stats::fft(Re(f)^2 + Im(f)^2, inverse = TRUE))[seq_len(max_lag + 1L)] / size
    }
    sums <- lag_sums(y)
    pairs <- if (all(observed)) n - 0:max_lag else round(lag_sums(as.double(observed)))
    out <- sums / (pairs + 0:max_lag)
    out[pairs == 0] <- NA_real_
    out
}

# m is the first positive lag followed by k_n insignificant autocorrelations;
# without one, dependence outlasts the lags examined and M takes the cap. n is
# the number of values the correlations were estimated from. With from_zero,
# m = 0 is tried first: no significant correlation at all.
flat_top_band <- function(rho, n, max_lag, from_zero = FALSE) {
    k_n <- max(5, ceiling(sqrt(log10(n))))
    insignificant <- abs(rho) < 2 * sqrt(log10(n) / n)
    last_m <- max_lag - k_n
    m_hat <- NA_integer_
    for (m in c(if (from_zero && last_m >= 0) 0L, seq_len(max(last_m, 0)))) {
        if (all(insignificant[m + seq_len(k_n)])) {
            m_hat <- m
            break
        }
    }
    if (is.na(m_hat)) max_lag else min(2 * m_hat, max_lag)
}

# Flat-top lag-window estimates of sum_k R(k) and sum_k |k|^q R(k) over all
# lags, with the bandwidth rule of block_length(); missing values are
# skipped pair by pair.
lag_window_sums <- function(v, q) {
    n <- sum(!is.na(v))
    k_n <- max(5, ceiling(sqrt(log10(n))))
    max_lag <- min(length(v) - 1, ceiling(sqrt(n)) + k_n)
    acov <- autocov(v, max_lag)
    acov[is.na(acov)] <- 0
    rho <- acov[-1L] / acov[1L]
    band <- flat_top_band(rho, n, max_lag)
    lags <- seq_len(band)
    wts <- flat_top(lags / band)
    c(g0 = acov[1L] + 2 * sum(wts * acov[lags + 1L]),
      gq = 2 * sum(wts * lags^q * acov[lags + 1L]))
}

# The trapezoidal flat-top kernel: 1 up to |t| = 1/2, down to 0 at |t| = 1.
flat_top <- function(t) {
    t <- abs(t)
    ifelse(t <= 0.5, 1, ifelse(t <= 1, 2 * (1 - t), 0))
}
