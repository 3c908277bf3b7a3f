# Block lengths for a smooth statistic by the Politis-White plug-in applied
# to the statistic's estimated influence series: the variance of such a
# statistic is, to first order, that of the mean of its influence values
# (Kuensch 1989, sect. 3; Politis and White 2004 for the rule), so the
# series whose spectral quantities decide the block length is that one, not
# the data. For the variance the influence values are the centred squares
# (the mean takes the plug-in on the data itself and never comes here). Any
# other statistic of the marginal law (a symmetric function of the
# observations or rows) has its influence values estimated by the
# delete-one jackknife, n - 1 times theta_(.) - theta_(t); a statistic that
# depends on the order of the values has no such estimate, and the caller is
# told so. `stat` is a bound statistic (bind_statistic()), `info` its
# descriptor (describe_statistic()).
influence_series <- function(x, stat, info = describe_statistic(stat, x, evaluate = FALSE)) {
    n <- NROW(x)
    if (info$is_variance) {
        x <- as.double(series_matrix(x))
        sq <- (x - mean(x))^2
        return(sq - mean(sq))
    }
    if (!order_free(x, stat)) return(NULL)
    native <- if (is.null(dim(x))) native_column_statistic(stat)
    del <- if (!is.null(native)) deleted_runs_native(native, as.double(x), 1L, seq_len(n), 1L)
    if (is.null(del)) {
        del <- vapply(seq_len(n), function(t) as.double(stat(drop_rows(x, t)))[1L], numeric(1))
    }
    if (!all(is.finite(del))) return(NULL)
    (n - 1) * (mean(del) - del)
}

# Does the statistic ignore the order of the observations? One reversal and
# one fixed shuffle are tried; a statistic of the order (a correlation of
# successive values) changes under either.
order_free <- function(x, stat) {
    n <- NROW(x)
    t0 <- stat(x)
    perm <- c(seq.int(2L, n, by = 2L), seq.int(1L, n, by = 2L))
    same <- function(idx) {
        v <- stat(if (is.null(dim(x))) x[idx] else x[idx, , drop = FALSE])
        isTRUE(all.equal(v, t0, tolerance = 1e-10))
    }
    same(rev(seq_len(n))) && same(perm)
}

# The number of first-level resamples the jackknife-after-bootstrap needs so
# that every run of m deleted blocks is avoided by about `keep` of them: a
# resample of b blocks drawn from N avoids a given run with probability
# (1 - m / N)^b (Lahiri 2002).
jab_resamples <- function(n, l, n_blocks, m, keep = 100L) {
    b <- ceiling(n / l)
    avoid <- (1 - m / n_blocks)^b
    as.integer(ceiling(keep / avoid))
}

# The jackknife-after-bootstrap variance with its Monte Carlo part taken out:
# each phi_(j) from c_j replicates scatters about its ideal value by the
# replicate spread times 1/c_j - 1/R, which enters the jackknife variance
# multiplied by (N - m) / m. What is left is floored at a twentieth of the
# raw variance, with the share that was noise reported.
jab_variance_net <- function(variance, spread, count, R, n_blocks, m, need) {
    inv <- mean(1 / count[count >= need] - 1 / R)
    noise <- (n_blocks - m) / m * spread * inv
    net <- pmax(variance - noise, variance / 20)
    list(variance = net, noise = noise, share = min(1, sum(noise) / sum(variance)))
}

# The block length for a statistic other than the mean: the plug-in of the
# MSE-optimal length, (2 G^2 / D)^(1/3) n^(1/3) with G = sum |k| R(k) and
# D = 2 g(0)^2 (stationary) or (4/3) g(0)^2 (circular; Politis and White
# 2004, Lahiri 2003, ch. 7), applied to the statistic's influence values
# (Buhlmann and Kunsch 1999 choose through the same series).
# G and g(0) come from an autoregression fitted to those values by AIC (the
# order at most 10 log10(n)), not from flat-top lag windows: the influence
# values of a variance (the squares of a GARCH series) correlate weakly at
# every lag but over many lags, which a window that stops at the first
# insignificant correlations misses. NULL when the statistic has no
# influence values (it depends on the order of the values, fails on the
# shortened series, or its influence is constant), and for data with missing
# values or a constant column.
influence_block_length <- function(x, stat, stationary, info) {
    # Missing values and constant columns are the data rule's to handle (or
    # refuse).
    cols <- series_matrix(x)
    if (!is.numeric(cols) || anyNA(cols) ||
        any(apply(cols, 2L, function(v) max(v) == min(v)))) {
        return(NULL)
    }
    infl <- tryCatch(suppressWarnings(influence_series(x, stat, info = info)), error = function(e) NULL)
    if (is.null(infl) || !all(is.finite(infl)) || max(infl) == min(infl) || length(infl) < 8L) {
        return(NULL)
    }
    # One value linear in the data (2 * mean(x), a column's mean) has a
    # centred column as its influence values: the mean's rule, however the
    # mean is written.
    if (identical(info$width, 1L) && any(abs(stats::cor(cols, infl)) > 1 - 1e-8)) return(NULL)
    len <- ar_plugin_length(infl, stationary)
    structure(list(len = if (stationary) len else ceiling(len), method = "influence"),
              class = "ximra_block_length")
}

ar_plugin_length <- function(y, stationary) {
    n <- length(y)
    max_len <- ceiling(min(3 * sqrt(n), n / 3))
    fit <- stats::ar.yw(y, aic = TRUE, order.max = max(1L, min(floor(10 * log10(n)), n %/% 4L)),
                        demean = TRUE)
    phi <- as.double(fit$ar)
    if (!length(phi)) return(1)
    # Correlations of the fitted process, far enough out for the sums.
    lags <- max(1000L, 20L * n)
    rho <- stats::ARMAacf(ar = phi, lag.max = lags)[-1L]
    sum_rho <- 1 + 2 * sum(rho)
    big_g <- 2 * sum(seq_len(lags) * rho)
    if (!is.finite(big_g) || !is.finite(sum_rho) || sum_rho <= 0) return(max_len)
    d <- (if (stationary) 2 else 4 / 3) * sum_rho^2
    min(max((2 * big_g^2 / d)^(1 / 3) * n^(1 / 3), 1), max_len)
}
