# BCa for block schemes. The i.i.d. formula on the delete-one-block values of
# N blocks of length l estimates the skewness of a block sum over sqrt(N):
# about 1/sqrt(l) of the acceleration when the blocks overlap. Scaled by
# sqrt(N l / n) it estimates kappa_3 / (6 sigma^3 sqrt(n)) from the
# cumulants of the block sums (Kuensch 1989; Goetze and Kuensch 1996); for
# disjoint blocks covering the series the factor is 1. Block sums centred
# at the overall mean have second and third moments l sigma^2 (1 - l/n) and
# l kappa_3 (1 - l/n)(1 - 2 l/n): their ratio is put right for those factors,
# which at l / n of a few per cent are no longer negligible.
block_acceleration <- function(values, n, block_len) {
    d <- mean(values) - values
    s2 <- sum(d^2)
    if (s2 == 0) return(0)
    f <- block_len / n
    sqrt(length(values) * block_len / n) * sqrt(1 - f) / (1 - 2 * f) * sum(d^3) / (6 * s2^1.5)
}

# Regeneration blocks are i.i.d.: the i.i.d. formula over them.
regen_acceleration <- function(values) {
    d <- mean(values) - values
    s2 <- sum(d^2)
    if (s2 == 0) 0 else sum(d^3) / (6 * s2^1.5)
}

# The BCa limits from replicates t, the estimate t0, the centre the
# replicates scatter about in the bootstrap world (E* t*, which differs from
# t0 for the moving scheme's mean) and the acceleration a. The replicates
# are moved by t0 - centre, so the bias correction measures the statistic's
# bias, not the scheme's edge effect.
bca_limits <- function(t, t0, centre, a, conf) {
    t <- t[is.finite(t)] + (t0 - centre)
    w <- stats::qnorm(sum(t < t0) / length(t))
    if (!is.finite(w)) stop_arg("the bias correction of the BCa interval is infinite")
    zalpha <- stats::qnorm((1 + c(-conf, conf)) / 2)
    adj <- stats::pnorm(w + (w + zalpha) / (1 - a * (w + zalpha)))
    list(limits = order_quantiles(t, adj), levels = adj, bias = w)
}

# The BCa step: the delete-one-block values of the data, the acceleration
# for the scheme, and the centre of the replicates (the bootstrap
# expectation of the resample mean for the mean, else the estimate).
bca_step <- function(s) {
    b <- s$b
    jk <- data_jackknife(b, s$index, s$stat)
    a <- if (scheme_has(b$scheme, "regenerative")) regen_acceleration(jk$values) else
        block_acceleration(jk$values, NROW(b$data), max(1L, as.integer(round(b$block_len))))
    if (!is.finite(a)) stop_arg("the acceleration of the BCa interval is not finite")
    centre <- s$t0
    # Blocks that do not wrap reach the ends of the series less often.
    if (has_blocks(b$scheme) && !wraps(b$scheme) && NCOL(b$data) == 1L &&
        is_mean_at(b, s$index, s$stat)) {
        centre <- data_mean_variance(b)$centre
    }
    list(info = a, a = a, centre = centre, method = jk$method)
}

bca_interval <- function(s, cf) {
    acc <- interval_step(s, "acceleration")
    lim <- bca_limits(s$tf, s$t0, acc$centre, acc$a, cf)
    list(lim$limits[1L], lim$limits[2L], note = sprintf("a = %.4g from %s", acc$a, acc$method))
}
