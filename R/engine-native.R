# The native path of the replicate engine: block resamples reduced by a
# built-in statistic (R/stat-builtin.R) in compiled code, on threads. It draws the
# chunk streams of the R path (chunk_seeds(), chunk_sizes()) with a copy of
# R's generator and draws, and gives the same replicates for any number of
# threads.

# The series as the engine reads it: a double vector, or a double matrix
# whose rows are the time points, of finite values; NULL for any other kind
# of series (a missing value goes to R, whose statistics say what it means).
# as_series() has refused infinite values already and knows whether any is
# missing, and the engine reads the values and the dimensions only: the
# series is neither scanned again nor copied.
native_series <- function(s) {
    x <- s$x
    if (!is.double(x) || is.data.frame(x) || !isTRUE(s$complete)) return(NULL)
    x
}

# The engine's settings of a block plan, a named list that the engine reads
# by name: fixed blocks (scheme 0) start at draw k among n_starts, or at
# k * block_len when nonoverlap; stationary blocks (scheme 1) have mean
# length 1 / p. `inner` > 0 asks for that many resamples of each column of
# the data (boot_ci's calibration); keep_indices for the time indices too.
# stream_first is -1 for R's generator, otherwise the number of the first
# replicate under rng = "xoshiro" (with stream_seed, the run's first seed).
engine_plan <- function(scheme, n_starts, block_len, n_blocks, n_out, nonoverlap, p) {
    list(scheme = scheme, n_starts = as.double(n_starts), block_len = as.double(block_len),
         n_blocks = as.double(n_blocks), n_out = as.double(n_out), nonoverlap = isTRUE(nonoverlap),
         p = as.double(p), inner = 0, keep_indices = FALSE, stream_first = -1)
}

fixed_engine_plan <- function(n_starts, block_len, n_blocks, n_out, nonoverlap) {
    engine_plan(0L, n_starts, block_len, n_blocks, n_out, nonoverlap, 0)
}

# Stationary blocks start anywhere among the n rows.
stationary_engine_plan <- function(n, n_out, p) engine_plan(1L, n, 0, 0, n_out, FALSE, p)

# The plan's engine settings, or NULL when the series is not one the engine
# reads.
native_blocks <- function(s, settings) {
    data <- native_series(s)
    if (is.null(data)) return(NULL)
    list(data = data, settings = settings, p = NCOL(data), matrix = is.matrix(data))
}

# The engine copies R's draws under the generator kinds it was written for:
# the streams' .Random.seed must start with this code (L'Ecuyer-CMRG, normal
# draws by inversion, sampling by rejection). Under any other normal.kind or
# sample.kind the R path draws the resamples.
reproduced_seed_kind <- 10407L

engine_draws_streams <- function(seed_matrix) all(seed_matrix[1L, ] == reproduced_seed_kind)

# Runs of the engine, counted so that a test can tell it took a run.
engine_runs <- new.env(parent = emptyenv())
engine_runs$n <- 0
engine_runs$fused <- FALSE
engine_runs$acf_blocks <- NA

# The replicates of a built-in statistic on a plan, or NULL when this run is
# not one for the engine: the statistic (bound with its arguments by
# bind_statistic()) is not built in, the plan has no native settings
# (another scheme, a series of another kind, a ran.gen), or the run is asked
# to be parallel in R. par$threads is the threads argument of the driver;
# `stream` is the plan's xoshiro streams of the run (stream_of()), NULL
# under R's generator; `budget` the memory budget the run read.
native_replicates <- function(plan, statistic, streams, k, par, batch, progress,
                              keep_indices = FALSE, stream = stream_of(plan, streams),
                              budget = memory_budget()) {
    native <- plan$native
    unbound <- attr(statistic, "unbound", exact = TRUE)
    if (is.null(native) || is.null(unbound$kind) || isTRUE(plan$post_blackened) ||
        is.null(streams$seeds)) {
        return(NULL)
    }
    sizes <- streams$sizes
    n_chunks <- length(sizes)
    seed_matrix <- matrix(unlist(streams$seeds, use.names = FALSE), nrow = 7L)
    # The engine draws the streams the R path would draw for this plan.
    xoshiro <- !is.null(stream)
    if (!xoshiro && !engine_draws_streams(seed_matrix)) return(NULL)
    settings <- native$settings
    stat <- builtin_statistic(unbound$statistic, unbound$dots, isTRUE(batch), native$p, native$matrix,
                              settings$n_out, unbound$kind)
    if (is.null(stat)) return(NULL)
    if (xoshiro) settings$stream_seed <- streams$seeds[[1L]]
    R <- sum(sizes)
    settings$keep_indices <- keep_indices
    # The block sums' prefix sums: long double ones for var and sd.
    sums <- if (!xoshiro) 0 else if (stat$kind %in% builtin_kinds[c("var", "sd")]) 32 else
        if (stat$kind %in% builtin_kinds[c("mean", "colMeans")]) 24 * native$p else 0
    fixed <- 8 * R * k + sums * (NROW(native$data) + 1) + if (keep_indices) 4 * R * settings$n_out else 0
    use <- engine_resources(settings, native$p, stat$kind, R, fixed, par, progress, budget)
    threads <- use$threads
    per <- use$per
    bar <- NULL
    if (progress) {
        bar <- progress_bar(R)
        on.exit(bar$close(), add = TRUE)
    }
    t <- NULL
    indices <- NULL
    for (first in seq(1L, n_chunks, by = per)) {
        chunks <- first:min(n_chunks, first + per - 1L)
        if (xoshiro) settings$stream_first <- streams$first[[first]]
        part <- .Call(ximra_native_replicates, native$data, settings,
                      seed_matrix[, chunks, drop = FALSE], as.integer(sizes[chunks]),
                      list(stat$kind, stat$params), threads)
        # NULL: the mean's sums would pass the largest double (values near
        # 1e307), so R's long double sums take the run, on the same resamples.
        if (is.null(part)) return(NULL)
        idx <- NULL
        if (keep_indices) {
            idx <- part[[2L]]
            part <- part[[1L]]
        }
        # The engine marks the runs of its one-loop means.
        engine_runs$fused <- isTRUE(attr(part, "fused"))
        # And how many replicates of acvf or acf came from block sums.
        engine_runs$acf_blocks <- c(attr(part, "acf_blocks"), NA)[[1L]]
        attr(part, "fused") <- attr(part, "acf_blocks") <- NULL
        if (ncol(part) != k) {
            stop_arg(sprintf("statistic gave %d values on the data and %d on a resample",
                             k, ncol(part)))
        }
        # One call's matrices are the result as they come; a run in groups
        # fills one matrix of each.
        if (length(chunks) == n_chunks) {
            t <- part
            indices <- idx
        } else {
            if (is.null(t)) {
                t <- matrix(NA_real_, R, k)
                if (keep_indices) indices <- matrix(NA_integer_, R, settings$n_out)
            }
            rows <- streams$first[[first]] + seq_len(nrow(part))
            t[rows, ] <- part
            if (keep_indices) indices[rows, ] <- idx
        }
        if (!is.null(bar)) bar$add(nrow(part))
    }
    engine_runs$n <- engine_runs$n + 1
    if (keep_indices) attr(t, "indices") <- indices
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
    streams <- ctx$streams
    n_chunks <- streams$n_chunks
    seed_matrix <- matrix(unlist(inner_seeds, use.names = FALSE), nrow = 7L)
    if (!engine_draws_streams(seed_matrix)) return(NULL)
    settings <- native$settings
    settings$inner <- R2
    # The inner replicates are kept a group of chunks at a time, a group
    # holding at most 256 MB of them (and at least one chunk).
    per_chunk <- 8 * chunk_size * (R2 * ncol(stored) + ctx$n)
    per <- max(1, floor(2^28 / per_chunk))
    use <- engine_resources(settings, 1L, stat$kind, sum(streams$sizes), per_chunk * min(per, n_chunks),
                            par, progress, lower = "R2", threads = NULL)
    threads <- use$threads
    bar <- if (progress) progress_bar(sum(streams$sizes))
    if (!is.null(bar)) on.exit(bar$close(), add = TRUE)
    u <- vector("list", n_chunks)
    per <- min(per, use$per)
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
        part <- .Call(ximra_native_replicates, data, settings,
                      seed_matrix[, chunks, drop = FALSE], as.integer(streams$sizes[chunks]),
                      list(stat$kind, stat$params), threads)
        engine_runs$n <- engine_runs$n + 1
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
        engine_runs$n <- engine_runs$n + 1
        .Call(ximra_native_series, values, list(stat$kind, stat$params), blocks)
    }
}

# The engine's statistic (a function from native_column_statistic()) of the
# windows of `width` consecutive values of x that start at `starts`: the
# windows x values matrix, or NULL when the engine does not take them.
native_windows <- function(native, x, width, starts) {
    native(x, list(matrix(as.integer(starts), 1L), matrix(as.integer(width), 1L, length(starts))))
}
