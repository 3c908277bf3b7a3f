# The resamples the statistic-aware rules draw: positions of block resamples
# of the series or of its subsamples, and the statistic on them.

# The statistic on one series and on a matrix of resample columns (of a
# univariate series), or on each resample of a matrix series given as the
# row indices of its resamples.
inner_statistic <- function(statistic, batch, dots) {
    one <- if (batch) function(v) do.call(statistic, c(list(matrix(v)), dots)) else
        function(v) do.call(statistic, c(list(v), dots))
    cols <- function(data, idx) {
        k <- ncol(idx)
        if (batch) {
            out <- do.call(statistic, c(list(matrix(data[idx], nrow(idx), k)), dots))
            if (!(is.numeric(out) && length(out) == k))
                stop_arg("statistic must return one number per column with batch = TRUE")
            return(as.double(out))
        }
        vals <- if (is.matrix(data)) NULL else matrix(data[idx], nrow(idx), k)
        out <- numeric(k)
        for (r in seq_len(k)) {
            v <- if (is.null(vals)) one(data[idx[, r], , drop = FALSE]) else one(vals[, r])
            if (!(is.numeric(v) && length(v) == 1L))
                stop_arg("statistic must return a single finite number")
            out[r] <- v
        }
        out
    }
    list(one = one, cols = cols)
}

# Positions (1..len) of k resamples of length len, as columns, and for the
# fixed-length schemes the block starts, one column per resample.
draw_positions <- function(len, l, scheme, k) {
    if (scheme == "stationary") return(list(idx = stationary_positions(len, l, k)))
    n_starts <- if (scheme == "moving") len - l + 1L else len
    b <- ceiling(len / l)
    starts <- matrix(sample.int(n_starts, b * k, replace = TRUE), b, k)
    idx <- rep(starts, each = l) + rep.int(0:(l - 1L), b * k)
    if (scheme == "circular") idx <- (idx - 1L) %% len + 1L
    idx <- matrix(idx, b * l, k)
    if (b * l != len) idx <- idx[seq_len(len), , drop = FALSE]
    list(idx = idx, starts = starts)
}

# Blocks start anywhere with geometric lengths of mean l and wrap around the
# end; enough blocks are drawn at once for a resample to be filled nearly
# always, and the few that are not are drawn again.
stationary_positions <- function(len, l, k) {
    p <- 1 / l
    nb <- ceiling(len * p + 4 * sqrt(len * p) + 10)
    idx <- matrix(0L, len, k)
    todo <- seq_len(k)
    while (length(todo)) {
        kk <- length(todo)
        starts <- matrix(sample.int(len, nb * kk, replace = TRUE), nb, kk)
        lens <- matrix(if (p >= 1) rep.int(1L, nb * kk) else
            as.integer(stats::rgeom(nb * kk, p)) + 1L, nb, kk)
        # Running block ends of every resample from one running sum.
        total <- cumsum(as.double(lens))
        ends <- matrix(total - rep(c(0, total[nb * seq_len(kk - 1L)]), each = nb), nb, kk)
        full <- ends[nb, ] >= len
        if (any(full)) {
            # Cut each resample at len values.
            e <- pmin(ends[, full, drop = FALSE], len)
            used <- as.integer(e - rbind(0, e[-nb, , drop = FALSE]))
            s <- starts[, full, drop = FALSE]
            pos <- rep(s, used) + sequence(used) - 1L
            idx[, todo[full]] <- (pos - 1L) %% len + 1L
        }
        todo <- todo[!full]
    }
    idx
}

# The target quantity phi from replicates tt (one column per series) of a
# statistic whose value on the series is t0, for series of length len.
phi_from_replicates <- function(tt, t0, len, target, points) {
    d <- sweep(tt, 2L, t0)
    k <- nrow(d)
    switch(target,
        variance = len * (colSums(d^2) - k * colMeans(d)^2) / (k - 1),
        bias = len * colMeans(d),
        "one-sided" = rbind(colMeans(sqrt(len) * d <= points[1L]),
                            colMeans(sqrt(len) * d <= points[2L])),
        "two-sided" = colMeans(abs(sqrt(len) * d) <= points))
}

# Points at which the distribution targets are evaluated: the 5% and 95%
# points of sqrt(n) (T* - T), or the 90% point of its absolute value.
target_points <- function(d, target) {
    switch(target,
        "one-sided" = stats::quantile(d, c(0.05, 0.95), names = FALSE),
        "two-sided" = stats::quantile(abs(d), 0.9, names = FALSE),
        NULL)
}

# Replicates of the statistic on R resamples of the whole series.
full_replicates <- function(ctx, l, R, keep_starts = FALSE) {
    dr <- draw_positions(ctx$n, l, ctx$scheme, R)
    tt <- ctx$stat$cols(ctx$data, dr$idx)
    list(tt = tt, starts = if (keep_starts) dr$starts)
}
