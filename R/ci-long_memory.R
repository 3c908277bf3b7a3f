# Long memory: the local Whittle estimate of the memory parameter d
# (Robinson 1995), which boot_ci() uses to warn, and the self-normalised
# interval with critical values at the estimated d ("self_normalised_lm").
# Every block bootstrap and the plain self-normalised interval assume short
# memory; under long memory (0 < d < 1/2) the block variance misses the
# growth of var(mean) like n^(2d - 1) and every such interval covers too
# little.

# The local Whittle estimate from the first m Fourier frequencies,
# m = floor(n^0.65): d minimises
#   R(d) = log(mean(lambda_j^(2d) I_j)) - 2 d mean(log lambda_j),
# I_j the periodogram of the demeaned series; its standard error is
# 1 / (2 sqrt(m)). NULL for a series it cannot read (a matrix, too short).
local_whittle <- function(x, m = floor(length(x)^0.65)) {
    if (!is.null(dim(x)) && NCOL(x) != 1L) return(NULL)
    x <- as.double(x)
    n <- length(x)
    if (n < 32L || anyNA(x) || !all(is.finite(x))) return(NULL)
    m <- max(4L, min(as.integer(m), n %/% 2L))
    x <- x - mean(x)
    if (all(x == 0)) return(NULL)
    pgram <- (Mod(stats::fft(x))^2 / (2 * pi * n))[seq_len(m) + 1L]
    lam <- 2 * pi * seq_len(m) / n
    obj <- function(d) log(mean(lam^(2 * d) * pgram)) - 2 * d * mean(log(lam))
    d <- stats::optimize(obj, c(-0.49, 0.99), tol = 1e-6)$minimum
    list(d = d, se = 1 / (2 * sqrt(m)), m = m)
}

# The estimate of d of a result's series when it is positive at the 0.1%
# level, else NULL: long memory, or short memory too strong for the series'
# length to tell from it (an AR(1) of 0.8 at n = 100 looks alike at the low
# frequencies; the strict level keeps moderate short memory quiet).
evident_memory <- function(b) {
    if (is.null(b$plan_args) || !is.numeric(b$data)) return(NULL)
    est <- local_whittle(b$data)
    if (is.null(est) || est$d <= stats::qnorm(0.999) * est$se) return(NULL)
    est
}

memory_words <- function(est) {
    sprintf("the local Whittle estimate of d is %.2f (se %.2f): long memory, or strong short memory",
            est$d, est$se)
}

# boot_ci()'s warning, and print()'s line, for a result whose series shows it.
warn_long_memory <- function(b) {
    est <- evident_memory(b)
    if (is.null(est)) return(invisible())
    warn_user(memory_words(est), "; under long memory every interval but type = \"self_normalised_lm\" ",
              "covers too little")
}

long_memory_line <- function(b) {
    est <- evident_memory(b)
    if (is.null(est)) return(character(0))
    paste0("Memory: ", memory_words(est), " (the intervals of boot_ci() but \"self_normalised_lm\" ",
           "assume short memory)")
}

# Quantiles of U_H = B_H(1)^2 / int_0^1 (B_H(r) - r B_H(1))^2 dr, B_H the
# fractional Brownian motion of H = d + 1/2, the limit of the self-normalised
# statistic of the mean under long memory: from the table in R/sysdata.rda
# (tools/sn-long-memory-table.R), interpolated linearly in d and in the
# probability. At d <= 0 the short-memory quantile (sn_quantile()).
sn_lm_quantile <- function(conf, d) {
    tab <- sn_lm_table
    if (d <= 0) return(sn_quantile(conf))
    d <- min(d, max(tab$d))
    j <- min(findInterval(d, tab$d), length(tab$d) - 1L)
    w <- (d - tab$d[j]) / (tab$d[j + 1L] - tab$d[j])
    at_d <- (1 - w) * tab$quantiles[, j] + w * tab$quantiles[, j + 1L]
    if (conf < min(tab$probs) || conf > max(tab$probs)) {
        stop_arg(sprintf('type "self_normalised_lm" has critical values for conf from %s to %s',
                         format(min(tab$probs)), format(max(tab$probs))))
    }
    stats::approx(tab$probs, at_d, conf)$y
}

# Fractional Gaussian noise of Hurst index H, n values, by circulant
# embedding (Davies and Harte 1987): exact.
fgn <- function(n, H) {
    k <- 0:n
    acov <- 0.5 * (abs(k + 1)^(2 * H) - 2 * abs(k)^(2 * H) + abs(k - 1)^(2 * H))
    circ <- c(acov, rev(acov[-c(1L, n + 1L)]))
    ev <- pmax(Re(stats::fft(circ)), 0)
    len <- length(circ)
    z <- complex(real = stats::rnorm(len), imaginary = stats::rnorm(len))
    Re(stats::fft(sqrt(ev / len) * z))[seq_len(n)]
}

# The self-normalised statistic's limit on one path of increments e.
sn_statistic <- function(e) {
    n <- length(e)
    s <- cumsum(e)
    s[n]^2 / mean((s - seq_len(n) / n * s[n])^2)
}

# The interval type: Shao's (2010) self-normalised interval with U_H at the
# local Whittle estimate of d, plugged in, for a univariate series.
self_normalised_lm_interval <- function(s, cf) {
    est <- local_whittle(s$b$data)
    if (is.null(est)) {
        stop_arg('type "self_normalised_lm" needs a univariate series without missing values, ',
                 "of 32 values or more")
    }
    ci <- self_normalised_limits(interval_step(s, "recursive")$theta, cf,
                                 function(p) sn_lm_quantile(p, est$d))
    list(ci$lower, ci$upper, note = sprintf("d = %.3g (se %.2g, m = %d), U quantile %.4g", est$d,
                                            est$se, est$m, sn_lm_quantile(cf, est$d)))
}
