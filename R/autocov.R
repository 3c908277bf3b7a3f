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
