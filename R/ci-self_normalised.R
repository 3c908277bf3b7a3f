# The self-normalised interval (Shao 2010): no block length and no
# resampling. With theta_t the statistic of the first t observations (rows),
# D = n^-2 sum_t t^2 (theta_t - theta_n)^2 and U the limit law of
# W(1)^2 / int_0^1 (W(r) - r W(1))^2 dr, the interval is
# theta_n -/+ sqrt(q_U(conf) D / n).

# Quantiles of U at the usual levels: Lobato's (2001) 28.31, 45.40, 99.76 at
# 0.90, 0.95, 0.99, and at 0.80 and 0.975 those of 6e5 Brownian paths on
# 4000-step grids (bench/self-normalised.R, which finds 28.25, 45.16, 99.55
# for the others).
sn_table <- c("0.8" = 14.97, "0.9" = 28.31, "0.95" = 45.40, "0.975" = 66.11, "0.99" = 99.76)

sn_quantile <- function(conf) {
    key <- format(conf)
    if (key %in% names(sn_table)) return(sn_table[[key]])
    sn_simulated(conf)
}

# Other levels by simulation, with a fixed stream of its own: the same level
# gives the same interval every time, and the user's generator is untouched.
sn_cache <- new.env(parent = emptyenv())
sn_simulated <- function(conf, paths = 20000L, steps = 2000L) {
    if (is.null(sn_cache$u)) {
        user <- save_seed()
        on.exit(restore_seed(user), add = TRUE)
        set.seed(20100301L, kind = "Mersenne-Twister", normal.kind = "Inversion")
        u <- numeric(paths)
        r <- seq_len(steps) / steps
        for (i in seq_len(paths)) {
            w <- cumsum(stats::rnorm(steps)) / sqrt(steps)
            bridge <- w - r * w[steps]
            u[i] <- w[steps]^2 / mean(bridge^2)
        }
        sn_cache$u <- sort(u)
    }
    unname(stats::quantile(sn_cache$u, conf, type = 8))
}

# The recursive estimates theta_1 .. theta_n. The first few may be undefined
# (a correlation of one row): they are left out of D, as their weights t^2
# are the smallest; more than a twentieth undefined is refused.
recursive_estimates <- function(data, stat, index, ...) {
    n <- NROW(data)
    vals <- vapply(seq_len(n), function(t) {
        part <- if (is.matrix(data)) data[seq_len(t), , drop = FALSE] else data[seq_len(t)]
        v <- suppressWarnings(tryCatch(stat(part, ...)[index], error = function(e) NA_real_))
        if (length(v) != 1L || !is.numeric(v)) NA_real_ else as.double(v)
    }, numeric(1))
    bad <- which(!is.finite(vals))
    if (length(bad) && (max(bad) > max(2L, ceiling(n / 20)) || !is.finite(vals[n]))) {
        stop_arg('type "self_normalised" needs the statistic finite on every start of the ',
                 "series beyond its first twentieth")
    }
    vals
}

# `quantile` gives the critical value at a level: U's, or under long memory
# U_H's at the estimated d (R/ci-long_memory.R).
self_normalised_limits <- function(theta, conf, quantile = sn_quantile) {
    n <- length(theta)
    t <- seq_len(n)
    ok <- is.finite(theta)
    d <- sum((t[ok] * (theta[ok] - theta[n]))^2) / n^2
    half <- vapply(conf, function(cf) sqrt(quantile(cf) * d / n), numeric(1))
    list(lower = theta[n] - half, upper = theta[n] + half, d = d)
}

# The interval type; the recursive estimates are a step the levels share.
self_normalised_interval <- function(s, cf) {
    ci <- self_normalised_limits(interval_step(s, "recursive")$theta, cf)
    list(ci$lower, ci$upper, note = sprintf("U quantile %.4g", sn_quantile(cf)))
}
