# The native path of the replicate engine: block resamples reduced by a
# built-in statistic (R/builtin.R) in compiled code, on threads. It draws the
# chunk streams of the R path (chunk_seeds(), chunk_sizes()) with a copy of
# R's generator and draws, and gives the same replicates for any number of
# threads.

# Threads when neither the call nor option ximra.threads says: at most 2
# under R CMD check (CRAN's limit), otherwise half the machine's cores, at
# most 8 (the runs are memory-bound beyond that).
default_threads <- function() {
    limit <- tolower(Sys.getenv("_R_CHECK_LIMIT_CORES_", ""))
    omp <- suppressWarnings(as.integer(Sys.getenv("OMP_THREAD_LIMIT", "")))
    cores <- parallel::detectCores()
    n <- if (is.na(cores)) 1L else max(1L, min(8L, cores %/% 2L))
    if (nzchar(limit) && limit != "false") n <- min(n, 2L)
    if (!is.na(omp) && omp >= 1L) n <- min(n, omp)
    as.integer(n)
}

check_threads <- function(threads) {
    if (is.null(threads)) threads <- getOption("ximra.threads", default_threads())
    check_whole(threads, "threads", 1, 1024)
}

# The series as the engine reads it: a double vector, or a double matrix
# whose rows are the time points, of finite values; NULL for any other kind
# of series (a missing value goes to R, whose statistics say what it means).
native_series <- function(s) {
    x <- plain_series(s$x)
    if (!is.double(x) || is.data.frame(s$x) || !all(is.finite(x))) return(NULL)
    if (is.matrix(x)) {
        dimnames(x) <- NULL
        attributes(x) <- list(dim = dim(x))
        return(x)
    }
    attributes(x) <- NULL
    x
}

# The engine's settings of a block plan: `settings` is c(scheme, n_starts,
# block_len, n_blocks, n_out, nonoverlap, p), scheme 0 for fixed blocks and
# 1 for stationary ones; the engine takes an eighth, the count of inner
# resamples of each series (0: one series, the replicates of the chunks).
# NULL when the series is not one the engine reads.
native_blocks <- function(s, settings) {
    data <- native_series(s)
    if (is.null(data)) return(NULL)
    list(data = data, settings = as.double(settings), p = NCOL(data), matrix = is.matrix(data))
}

# Chunks per call of the engine: a run with a bar returns to R about a
# hundred times, to draw it.
native_group_chunks <- function(R, progress, threads) {
    n_chunks <- ceiling(R / chunk_size)
    per <- if (progress) min(n_chunks, max(threads, ceiling(n_chunks / 100))) else n_chunks
    max(1L, as.integer(per))
}

# An interrupt taken in the engine, raised again once it has stopped.
native_interrupt <- function() {
    signalCondition(structure(class = c("interrupt", "condition"),
                              list(message = "", call = NULL)))
    invokeRestart("abort")
}

# The replicates of a built-in statistic on a plan, or NULL when this run is
# not one for the engine: the statistic (bound with its arguments by
# bind_statistic()) is not built in, the plan has no native settings
# (another scheme, a series of another kind, a ran.gen), or the run is asked
# to be parallel in R. par$threads is the threads argument of the driver.
native_replicates <- function(plan, statistic, streams, k, par, batch, progress) {
    native <- plan$native
    unbound <- attr(statistic, "unbound", exact = TRUE)
    if (is.null(native) || is.null(unbound) || isTRUE(plan$post_blackened) ||
        par$parallel != "no" || is.null(streams$seeds)) {
        return(NULL)
    }
    settings <- native$settings
    stat <- builtin_statistic(unbound$statistic, unbound$dots, isTRUE(batch), native$p, native$matrix,
                              settings[[5L]], unbound$kind)
    if (is.null(stat)) return(NULL)
    threads <- check_threads(par$threads)
    sizes <- streams$sizes
    n_chunks <- length(sizes)
    seed_matrix <- matrix(unlist(streams$seeds, use.names = FALSE), nrow = 7L)
    per <- native_group_chunks(sum(sizes), progress, threads)
    bar <- NULL
    if (progress) {
        bar <- progress_bar(sum(sizes))
        on.exit(bar$close(), add = TRUE)
    }
    t <- matrix(NA_real_, sum(sizes), k)
    for (first in seq(1L, n_chunks, by = per)) {
        chunks <- first:min(n_chunks, first + per - 1L)
        part <- .Call(ximra_native_replicates, native$data, c(settings, 0),
                      seed_matrix[, chunks, drop = FALSE], as.integer(sizes[chunks]),
                      list(stat$kind, stat$params), threads)
        if (is.null(part)) native_interrupt()
        if (ncol(part) != k) {
            stop_arg(sprintf("statistic gave %d values on the data and %d on a resample",
                             k, ncol(part)))
        }
        t[streams$first[[first]] + seq_len(nrow(part)), ] <- part
        if (!is.null(bar)) bar$add(nrow(part))
    }
    t
}

# The inner replicates of the double block bootstrap (boot_ci's calibrated
# interval) in the native engine: u, as calibrate() computes it, or NULL when
# the engine does not apply. Each outer resample is replayed in R and
# checked against its stored replicate; then the engine draws R2 inner
# resamples of each outer one from its chunk's inner stream, which runs on
# from outer resample to outer resample as calibrate()'s own draws do.
native_calibration <- function(ctx, index_plan, replay, statistic, batch, dots, R2, index, t0,
                               stored, inner_seeds, par, progress) {
    native <- index_plan$native
    if (is.null(native) || par$parallel != "no" || native$p != 1L) return(NULL)
    stat <- builtin_statistic(statistic, dots, batch, 1L, FALSE, ctx$n)
    if (is.null(stat)) return(NULL)
    threads <- check_threads(NULL)
    streams <- ctx$streams
    n_chunks <- streams$n_chunks
    seed_matrix <- matrix(unlist(inner_seeds, use.names = FALSE), nrow = 7L)
    bar <- if (progress) progress_bar(sum(streams$sizes))
    if (!is.null(bar)) on.exit(bar$close(), add = TRUE)
    u <- vector("list", n_chunks)
    per <- native_group_chunks(sum(streams$sizes), progress, threads)
    for (first in seq(1L, n_chunks, by = per)) {
        chunks <- first:min(n_chunks, first + per - 1L)
        ys <- vector("list", length(chunks))
        for (j in seq_along(chunks)) {
            i <- chunks[[j]]
            outer <- chunk_resamples(ctx, i)
            ys[[j]] <- vapply(seq_along(outer), function(r) {
                y <- outer[[r]]$y
                if (!is.double(y) || !is.null(dim(y))) return(rep(NA_real_, ctx$n))
                check_replay(replay(y)[index], stored[streams$first[i] + r, index])
                y
            }, numeric(ctx$n))
        }
        data <- do.call(cbind, ys)
        if (anyNA(data)) return(NULL)
        part <- .Call(ximra_native_replicates, data, c(native$settings, R2),
                      seed_matrix[, chunks, drop = FALSE], as.integer(streams$sizes[chunks]),
                      list(stat$kind, stat$params), threads)
        if (is.null(part)) native_interrupt()
        inner <- matrix(part[, index], nrow = R2)
        # The mid-rank of t0 among the inner replicates and itself.
        u[chunks] <- split((colSums(inner < t0, na.rm = TRUE) + 0.5 * colSums(inner == t0, na.rm = TRUE) +
                            0.5) / (colSums(!is.na(inner)) + 1),
                           rep(seq_along(chunks), streams$sizes[chunks]))
        if (!is.null(bar)) bar$add(sum(streams$sizes[chunks]))
    }
    unlist(u, use.names = FALSE)
}

# The statistic of univariate series computed by the engine when the
# statistic is built in: a function of `values`, a matrix whose columns are
# the series (a vector is one), or with `blocks` = list(starts, lens) the one
# series whose blocks (column c of those matrices; wrapping past the end)
# make series c. It gives the series x values matrix, or NULL when those
# series go to R (the statistic or its arguments are not built in for series
# of that length, or a value is not finite); the factory gives NULL when the
# statistic is not built in at all. `statistic` is a bound statistic
# (bind_statistic()) or, with `dots`, the user's function and its arguments;
# with batch = TRUE it is a statistic of a matrix of columns.
native_column_statistic <- function(statistic, dots = NULL, batch = FALSE) {
    if (is.null(dots)) {
        unbound <- attr(statistic, "unbound", exact = TRUE)
        dots <- list()
        if (!is.null(unbound)) {
            statistic <- unbound$statistic
            dots <- unbound$dots
        }
    }
    if (is.null(builtin_name(statistic))) return(NULL)
    function(values, blocks = NULL) {
        if (!is.double(values) || !all(is.finite(values))) return(NULL)
        len <- if (is.null(blocks)) NROW(values) else sum(blocks[[2L]][, 1L])
        stat <- builtin_statistic(statistic, dots, batch, 1L, FALSE, len)
        if (is.null(stat)) return(NULL)
        out <- .Call(ximra_native_series, values, list(stat$kind, stat$params), blocks)
        if (is.null(out)) native_interrupt()
        out
    }
}

# The engine's statistic (a function from native_column_statistic()) of the
# windows of `width` consecutive values of x that start at `starts`: the
# windows x values matrix, or NULL when the engine does not take them.
native_windows <- function(native, x, width, starts) {
    native(x, list(matrix(as.integer(starts), 1L), matrix(as.integer(width), 1L, length(starts))))
}
