# The resamples the statistic-aware rules draw: positions of block resamples
# of the series or of its subsamples, and the statistic on them. They run
# through the replicate engine in chunks with their own streams, as the
# drivers' resamples do: reproducible from set.seed under any back end, with
# the user's call in their errors.

# The statistic on one series and on a matrix of resample columns (of a
# univariate series), or on each resample of a matrix series given as the
# row indices of its resamples.
inner_statistic <- function(statistic, batch, dots) {
    # Errors say where they arose: the rules call the statistic on the
    # series, its subsamples and resamples of both.
    failing_on <- function(where) function(e) {
        pass_time_limit(e)
        stop_arg(sprintf("statistic failed on %s while choosing the block length: %s", where,
                         conditionMessage(e)))
    }
    raw <- if (batch) function(v) missing_as_double(do.call(statistic, c(list(matrix(v)), dots))) else
        function(v) missing_as_double(do.call(statistic, c(list(v), dots)))
    one <- function(v, where = "the data") tryCatch(raw(v), error = failing_on(where))
    native <- native_column_statistic(statistic, dots, batch)
    # The engine's values of one number per column, or per window of the
    # series; NULL when they go to R.
    one_each <- function(out) if (!is.null(out) && ncol(out) == 1L) as.vector(out)
    native_cols <- function(values) if (!is.null(native)) one_each(native(values))
    windows <- function(data, width, starts) {
        if (!is.null(native) && !is.matrix(data)) one_each(native_windows(native, data, width, starts))
    }
    cols <- function(data, idx, l) {
        k <- ncol(idx)
        where <- sprintf("a resample with blocks of length %s", format(l))
        fast <- if (!is.matrix(data)) native_cols(matrix(data[idx], nrow(idx), k))
        if (!is.null(fast)) return(check_inner_values(fast, l))
        if (batch) {
            out <- tryCatch(missing_as_double(do.call(statistic, c(list(matrix(data[idx], nrow(idx), k)),
                                                                   dots))),
                            error = failing_on(where))
            if (!(is.numeric(out) && length(out) == k))
                stop_arg("statistic must return one number per column with batch = TRUE")
            return(check_inner_values(as.double(out), l))
        }
        vals <- if (is.matrix(data)) NULL else matrix(data[idx], nrow(idx), k)
        out <- numeric(k)
        shaped <- tryCatch({
            for (r in seq_len(k)) {
                v <- if (is.null(vals)) raw(data[idx[, r], , drop = FALSE]) else raw(vals[, r])
                if (!(is.numeric(v) && length(v) == 1L)) break
                out[r] <- v
            }
            is.numeric(v) && length(v) == 1L
        }, error = failing_on(where))
        if (!shaped) stop_arg("statistic must return a single finite number")
        check_inner_values(out, l)
    }
    list(one = one, cols = cols, windows = windows)
}

# The rules compare estimates from the replicates: one NA, NaN or Inf
# replicate would make them all undefined.
check_inner_values <- function(v, l) {
    bad <- !is.finite(v)
    if (any(bad)) {
        what <- if (all(is.na(v[bad]))) "NA or NaN" else "a value that is not finite"
        stop_arg(sprintf(paste("statistic returned %s on a resample with blocks of length %s",
                               "while choosing the block length: the rule needs a finite value on",
                               "every resample"), what, format(l)))
    }
    v
}

# Positions (1..len) of k resamples of length len, as columns, and for the
# fixed-length schemes the block starts, one column per resample: the
# scheme's own draws (its plan on the time index), so that the rules
# resample as the drivers do.
draw_positions <- function(len, l, scheme, k) {
    plan <- scheme_plan(as.double(seq_len(len)), scheme, block_len = l, n = len, keep_ts = FALSE)
    idx <- matrix(as.integer(plan$draw_batch(k)), len, k)
    if (random_lengths(scheme)) return(list(idx = idx))
    # Each resample is its blocks end to end from position 1.
    list(idx = idx, starts = idx[seq(1L, by = l, length.out = ceiling(len / l)), , drop = FALSE])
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

# Replicates of the statistic on k resamples of length len, drawn in chunks
# from their own streams, all in one run of the engine. layout(rows) gives
# the block length of each of those resamples and the shift of its positions
# in the data (a subsample's start minus one), so that a run may hold many
# block lengths and subsamples. keep_starts (one block length only) also
# returns the fixed-length resamples' block starts, one column per resample;
# `linear` (one block length only), values of the series whose resample
# means come back as $lin, drawn with the same positions.
resample_replicates <- function(ctx, len, k, layout, keep_starts = FALSE, n_blocks = 0L,
                                linear = NULL) {
    streams <- chunk_streams(k)
    # Named here, so that the workers' globals are found in the statistic.
    cols <- ctx$stat$cols
    data <- ctx$data
    scheme <- ctx$scheme
    chunk <- function(i) {
        enter_stream(streams$seeds[[i]])
        m <- streams$sizes[[i]]
        at_rows <- layout(streams$first[[i]] + seq_len(m))
        tt <- numeric(m)
        lin <- NULL
        for (l in unique(at_rows$l)) {
            at <- which(at_rows$l == l)
            dr <- draw_positions(len, l, scheme, length(at))
            shift <- at_rows$shift
            idx <- dr$idx + if (length(shift) > 1L) rep(shift[at], each = len) else shift
            tt[at] <- cols(data, idx, l)
            if (!is.null(linear)) lin <- colMeans(matrix(linear[idx], len))
        }
        cbind(tt, lin, if (keep_starts) t(dr$starts))
    }
    par <- if (is.null(ctx$par)) check_parallel("no", 1L, NULL) else ctx$par
    has_lin <- !is.null(linear)
    v <- run_chunks(chunk_values(chunk), streams, 1L + has_lin + n_blocks, par, FALSE)
    list(tt = v[, 1L], lin = if (has_lin) v[, 2L],
         starts = if (keep_starts) t(v[, -seq_len(1L + has_lin), drop = FALSE]))
}

# Replicates of the statistic on R resamples of the whole series.
full_replicates <- function(ctx, l, R, keep_starts = FALSE, linear = NULL) {
    resample_replicates(ctx, ctx$n, R, function(rows) list(l = rep(l, length(rows)), shift = 0L),
                        keep_starts, if (keep_starts) ceiling(ctx$n / l) else 0L, linear)
}
