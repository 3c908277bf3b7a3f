# The quantiles every interval reads off its replicates, and the costly steps
# the intervals share.

# A costly step, made the first time a type asks for it, from the table of
# steps the caller put in s$steps.
interval_step <- function(s, name) {
    if (is.null(s[[name]])) s[[name]] <- s$steps[[name]](s)
    s[[name]]
}

# The order-statistic quantiles boot.ci uses: the (R + 1) alpha-th order
# statistic, interpolated on the normal scale between neighbours.
order_quantiles <- function(t, alpha) {
    R <- length(t)
    rk <- (R + 1) * alpha
    if (!all(rk > 1 & rk < R)) warn_user("extreme order statistics used as endpoints")
    k <- trunc(rk)
    out <- numeric(length(alpha))
    kvs <- k[k > 0 & k < R]
    tstar <- sort(t, partial = sort(union(c(1, R), c(kvs, kvs + 1))))
    ints <- k == rk & k > 0 & k < R
    out[ints] <- tstar[k[ints]]
    # Levels past the extreme order statistics (a BCa level of 1) take them.
    out[k <= 0] <- tstar[1L]
    out[k >= R] <- tstar[R]
    mid <- which(!ints & k > 0 & k < R)
    z <- stats::qnorm(alpha[mid])
    z_lo <- stats::qnorm(k[mid] / (R + 1))
    z_hi <- stats::qnorm((k[mid] + 1) / (R + 1))
    lo <- tstar[k[mid]]
    hi <- tstar[k[mid] + 1L]
    # Equal neighbours (two infinite replicates among them) are the quantile.
    out[mid] <- ifelse(lo == hi, lo, lo + (z - z_lo) / (z_hi - z_lo) * (hi - lo))
    out
}
