# Model paths (M/M/1 queue, EXPAR-ARCH) and seasonal autocovariances; the
# autoregressive sieve is in R/scheme-sieve.R.

native_version <- function() .Call(ximra_native_version)

mm1_path <- function(n, lambda, mu, pos = NULL, out = NULL) {
    n <- check_whole(n, "n", 1)
    lambda <- check_positive(lambda, "lambda")
    mu <- check_positive(mu, "mu")
    if (is.null(pos) != is.null(out)) stop_arg("give both pos and out, or neither")
    if (!is.null(pos)) {
        pos <- check_whole(pos, "pos", 1, n, "n")
        out <- check_finite(out, "out")
    }
    service <- stats::rexp(n, mu)
    interarrival <- stats::rexp(n, lambda)
    # Row 1 of the path is the empty queue at time 0, which is not returned.
    w <- .Call(ximra_genmm1_path, service, interarrival, out,
               if (is.null(pos)) 0L else pos)
    w[-1L]
}

expar_arch_path <- function(n, a, b, c) {
    n <- check_whole(n, "n", 1)
    a <- check_finite(a, "a")
    b <- check_finite(b, "b")
    c <- check_finite(c, "c")
    eps <- stats::rnorm(n)
    .Call(ximra_genetarch_path, eps, a, b, c)[-1L]
}

seasonal_acf <- function(x, period = stats::frequency(x), lags = 0:period) {
    period <- check_whole(period, "period", 1, length(x), "length(x)")
    if (!is.numeric(lags) || length(lags) < 1L || anyNA(lags) || any(!is.finite(lags)) ||
        any(lags != round(lags)) || any(lags < 0)) {
        stop_arg("lags must be whole numbers >= 0")
    }
    x <- check_complete_series(x)
    n <- length(x)
    # The routine reads n_cycles * period + max(lags) values of x.
    n_cycles <- (n - max(lags)) %/% period
    if (n_cycles < 1) stop_arg("x is too short for this period and the largest lag")
    whole <- (n %/% period) * period
    muhat <- rowMeans(matrix(x[seq_len(whole)], nrow = period))
    acv <- .Call(ximra_seasonal_acf_default, x, as.integer(lags), period, muhat,
                 as.integer(n_cycles))
    dimnames(acv) <- list(lag = lags, season = seq_len(period))
    acv
}
