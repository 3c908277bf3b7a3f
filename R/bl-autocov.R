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

# The flat-top estimates the plug-ins share: autocovariances, the bandwidth M
# of Politis (2003) and the window weights on lags 1..M.
# With missing values the autocovariances are those of the available pairs
# (acf's na.pass) and n counts the observed values.
flat_top_moments <- function(x) {
    n <- sum(!is.na(x))
    k_n <- max(5, ceiling(sqrt(log10(n))))
    max_lag <- min(length(x) - 1, ceiling(sqrt(n)) + k_n)

    acov <- autocov(x, max_lag)
    # Values whose squares overflow (or underflow, or lose digits to
    # subnormals on the way) are scaled first: the lengths depend on ratios
    # of the estimates only.
    big <- max(abs(x), na.rm = TRUE)
    if (!all(is.finite(acov) | is.na(acov)) || acov[1L] == 0 || big > 1e100 || big < 1e-100) {
        acov <- autocov(x / big, max_lag)
    }
    # A lag without an observed pair carries no evidence of correlation.
    acov[is.na(acov)] <- 0
    band <- flat_top_band(acov[-1L] / acov[1L], n, max_lag)
    lags <- seq_len(band)
    list(acov = acov, lags = lags, weights = flat_top(lags / band))
}

# Flat-top lag-window estimates of sum_k R(k) and sum_k |k|^q R(k) over all
# lags, with the bandwidth rule of block_length(); missing values are
# skipped pair by pair. A series whose squares overflow or underflow comes
# back scaled, which leaves every ratio of the two as it is.
lag_window_sums <- function(v, q) {
    ft <- flat_top_moments(v)
    acov <- ft$acov
    lags <- ft$lags
    c(g0 = acov[1L] + 2 * sum(ft$weights * acov[lags + 1L]),
      gq = 2 * sum(ft$weights * lags^q * acov[lags + 1L]))
}

# The trapezoidal flat-top kernel: 1 up to |t| = 1/2, down to 0 at |t| = 1.
flat_top <- function(t) {
    t <- abs(t)
    ifelse(t <= 0.5, 1, ifelse(t <= 1, 2 * (1 - t), 0))
}
