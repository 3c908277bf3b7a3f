# The Yule-Walker fit of a univariate autoregression as stats::ar.yw makes
# it: the series centred at its mean, autocovariances up to order.max =
# min(n - 1, floor(10 log10 n)) (or the order given), the Durbin-Levinson
# recursion, the order of least AIC n log(v_p) + 2p unless given, and the
# residuals x_t - sum_k phi_k x_{t-k} after the first p. Its autocovariances
# come by FFT and its residuals one lag at a time, with interrupt checks
# between the steps: stats::ar runs for seconds without one on long series.
# The coefficients agree with stats::ar's to rounding. NULL for a series of
# zero variance, which has no fit.
ar_yule_walker <- function(v, order = NULL) {
    n <- length(v)
    x_mean <- mean(v)
    x <- v - x_mean
    offer_interrupt()
    max_order <- if (is.null(order)) min(n - 1L, floor(10 * log10(n))) else order
    acov <- autocov(x, max_order)
    if (acov[1L] == 0) return(NULL)
    offer_interrupt()
    phi <- numeric(0)
    pred_var <- acov[1L]
    coefs <- vector("list", max_order)
    for (p in seq_len(max_order)) {
        reflection <- (acov[p + 1L] - sum(phi * acov[p:2])) / pred_var[p]
        phi <- c(phi - reflection * rev(phi), reflection)
        pred_var[p + 1L] <- pred_var[p] * (1 - reflection^2)
        coefs[[p]] <- phi
    }
    if (is.null(order)) {
        aic <- n * log(pred_var) + 2 * (0:max_order)
        order <- which.min(aic) - 1L
    }
    ar <- if (order > 0L) coefs[[order]] else numeric(0)
    resid <- x
    if (order > 0L) {
        kept <- (order + 1L):n
        for (k in seq_len(order)) {
            resid[kept] <- resid[kept] - ar[k] * x[kept - k]
            offer_interrupt()
        }
        resid[seq_len(order)] <- NA
    }
    list(order = as.integer(order), ar = ar, x.mean = x_mean, resid = resid)
}
