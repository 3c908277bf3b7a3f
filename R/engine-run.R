# The replicate engine: the runs of resamples (the drivers, boot_ci's
# studentized variances and calibration, the statistic-aware block-length
# rules, subsample() and mn_boot()) go through run_chunks(), so every back
# end, the worker checks, polling, progress and the user's call in errors
# hold for all of them.
#
# (a) A plan (scheme_plan() and new_plan(), R/scheme-table.R) is a list with
#       draw()          one resample, as the statistic receives it;
#       draw_batch(k)   optional: k resamples stacked along a last dimension;
#       n               the resample length; n_values: values per resample;
#       settings        what the scheme settled (scheme, block_len, period,
#                       ...), a list the result copies whole ($settings);
#       blocks()        optional: one resample with the blocks it is made of,
#                       list(y, starts, lens), for the interval code;
#       stream          optional: the same draws from the xoshiro streams of
#                       rng = "xoshiro", by replicate number (stream_draws(),
#                       R/scheme-blocks.R; stream_of(), R/engine-streams.R).
# (b) run_replicates(plan, statistic, R, k, par, progress, batch = FALSE,
#                    rep_seconds = 0)
#     returns the R x k matrix of replicates. `statistic` is a function of the
#     resample alone: the user's `...` are bound to it once by
#     bind_statistic() (R/stat-descriptor.R) and never pass through a function with
#     formals of its own. `par` comes from check_parallel(). Before drawing
#     anything it checks the memory of the result (R/engine-resources.R),
#     makes the streams and asks fast_replicates(plan, statistic, streams, k,
#     par, batch, progress, n_indices, stream, budget), the one place a
#     native run for a built-in statistic hooks in: a matrix it returns is
#     the result. `streams` (chunk_streams(), R/engine-streams.R) is the
#     chunk layout, the L'Ecuyer-CMRG stream of each chunk and the generator
#     of the resamples (par$rng: "r" unless the driver says).
#     Lower down, run_chunks(run_chunk, streams, k, par, progress) runs any
#     chunk function, function(i, tick = NULL, poll = NULL), whose value is
#     the sizes[i] x k matrix of chunk i or a chunk_failure(); `poll`, called
#     between resamples, is how a worker learns that the run was cut short.
#     chunk_values() makes one from a function of i returning a vector or a
#     matrix.
# (c) The scheme table (R/scheme-table.R) has one row per scheme (scheme_row()):
#     plan(x, a), args, title, studentizable, batch, keeps_indices,
#     block_rule, stat_rule, kind.

# What went wrong inside a chunk travels back as a value, so that the serial
# run and every kind of worker report it alike, with the user's call.
chunk_failure <- function(msg) structure(list(message = msg), class = "ximra_chunk_failure")

statistic_failure <- function(e, first, last) {
    pass_time_limit(e)
    where <- if (first == last) sprintf("resample %d", first) else
        sprintf("resamples %d to %d", first, last)
    chunk_failure(sprintf("statistic failed on %s: %s", where, conditionMessage(e)))
}

# Built here rather than inside a driver so that a worker receives only what
# a chunk needs, not the driver's whole frame. `batch`, when given, draws b
# resamples in one object (plan$draw_batch); `every` is how many replicates
# pass between two calls of the progress tick.
# `stream` (stream_of()), when given, draws replicate r's resample in place
# of draw() and batch().
chunk_runner <- function(draw, statistic, seeds, sizes, k, batch = NULL, batch_cols = chunk_size,
                         every = chunk_size, stream = NULL) {
    # Forced now, so that a worker receives the values, not promises that
    # would carry the caller's frame along.
    force(draw)
    force(statistic)
    force(seeds)
    force(sizes)
    force(k)
    force(batch)
    force(batch_cols)
    force(every)
    force(stream)
    offsets <- c(0L, cumsum(sizes))
    one_at_a_time <- function(i, m, tick, poll) {
        out <- matrix(NA_real_, m, k)
        r <- 0L
        bad <- 0L
        shape <- ""
        failed <- tryCatch({
            for (r in seq_len(m)) {
                y <- if (is.null(stream)) draw() else stream$draw(offsets[i] + r - 1L)
                v <- missing_as_double(statistic(y))
                if (!is.numeric(v) || length(v) != k) {
                    bad <- r
                    shape <- value_shape(v)
                    break
                }
                out[r, ] <- v
                if (!is.null(tick) && r %% every == 0L) tick(every)
                if (!is.null(poll)) poll()
            }
            NULL
        }, error = function(e) statistic_failure(e, offsets[i] + r, offsets[i] + r))
        if (!is.null(failed)) return(failed)
        if (bad > 0L) {
            return(chunk_failure(sprintf(paste(
                "statistic must return a numeric vector of the same length for every resample:",
                "resample %d gave %s where the data gave %s"), offsets[i] + bad, shape,
                count_values(k))))
        }
        if (!is.null(tick) && m %% every != 0L) tick(m %% every)
        out
    }
    in_batches <- function(i, m, tick, poll) {
        out <- matrix(NA_real_, m, k)
        done <- 0L
        while (done < m) {
            b <- min(batch_cols, m - done)
            first <- offsets[i] + done + 1L
            y <- if (is.null(stream)) batch(b) else stream$batch(offsets[i] + done, b)
            v <- tryCatch(missing_as_double(statistic(y)),
                          error = function(e) statistic_failure(e, first, first + b - 1L))
            if (inherits(v, "ximra_chunk_failure")) return(v)
            ok <- is.numeric(v) && if (is.matrix(v)) all(dim(v) == c(b, k)) else
                k == 1L && length(v) == b
            if (!ok) {
                return(chunk_failure(sprintf(paste(
                    "statistic must return one value for each column of its argument, or a matrix",
                    "with one row for each, of the same width for every batch: the resamples",
                    "%d to %d (%d columns) gave %s where the data gave %s per column"),
                    first, first + b - 1L, b, value_shape(v), count_values(k))))
            }
            out[done + seq_len(b), ] <- v
            done <- done + b
            if (!is.null(tick)) tick(b)
            if (!is.null(poll)) poll()
        }
        out
    }
    function(i, tick = NULL, poll = NULL) {
        enter_stream(seeds[[i]])
        if (is.null(batch)) one_at_a_time(i, sizes[i], tick, poll) else
            in_batches(i, sizes[i], tick, poll)
    }
}

# The one place a native run of a built-in statistic takes over: a matrix
# here is the replicates, NULL lets the chunks run in R. It gives the
# replicates the chunks would give, stream for stream (R/engine-native.R).
# With n_indices > 0 the statistic is that of keep_indices = TRUE, whose
# attribute "native" holds the plan of the series and the user's statistic:
# the engine draws on the series and writes the indices beside.
# `stream` is the plan's xoshiro streams of the run (stream_of()) and
# `budget` the memory budget, both asked once by run_replicates().
fast_replicates <- function(plan, statistic, streams, k, par, batch, progress, n_indices = 0L,
                            stream = stream_of(plan, streams), budget = memory_budget()) {
    if (n_indices == 0L) {
        return(native_replicates(plan, statistic, streams, k, par, batch, progress, stream = stream,
                                 budget = budget))
    }
    on_series <- attr(statistic, "native", exact = TRUE)
    if (is.null(on_series) || !identical(on_series$plan$n, n_indices)) return(NULL)
    native_replicates(on_series$plan, on_series$statistic, streams, k - n_indices, par, batch, progress,
                      keep_indices = TRUE, budget = budget)
}

# The last n_indices of the k values of each replicate are time indices: they
# are kept as integers, apart from the replicates, in the attribute "indices".
# The memory of the result is checked before anything is drawn, the streams
# (the chunks' seeds, drawn from the user's generator) included.
run_replicates <- function(plan, statistic, R, k, par, progress, batch = FALSE, rep_seconds = 0,
                           n_indices = 0L, streams = NULL) {
    budget <- check_memory(replicate_bytes(R, k, par, n_indices), "R", R)
    if (is.null(streams)) streams <- chunk_streams(R, rng = if (is.null(par$rng)) "r" else par$rng)
    stream <- stream_of(plan, streams)
    fast <- fast_replicates(plan, statistic, streams, k, par, batch, progress, n_indices, stream, budget)
    if (!is.null(fast)) return(fast)
    # Ticks inside a chunk only when a chunk is more than a hundredth of the
    # run; otherwise one tick a chunk.
    every <- as.integer(min(chunk_size, max(1, ceiling(R / 100))))
    n_values <- if (is.null(plan$n_values)) 1 else plan$n_values
    batch_cols <- as.integer(max(1, min(chunk_size, floor(batch_values / n_values))))
    run_chunk <- chunk_runner(plan$draw, statistic, streams$seeds, streams$sizes, k,
                              if (batch) plan$draw_batch, batch_cols, every, stream)
    run_chunks(run_chunk, streams, k, par, progress,
               rep_seconds * if (batch) 1 else chunk_size, n_indices)
}

# Runs the chunks serially or on the workers and gathers their replicates in
# chunk order; the user's generator is as the streams left it afterwards.
# `chunk_seconds` (a guess at one chunk's time) sizes the socket waves.
run_chunks <- function(run_chunk, streams, k, par, progress, chunk_seconds = 0, n_indices = 0L) {
    sizes <- streams$sizes
    n_chunks <- length(sizes)
    user <- save_seed()
    on.exit(restore_seed(user), add = TRUE)
    bar <- NULL
    if (progress) {
        bar <- progress_bar(sum(sizes))
        on.exit(bar$close(), add = TRUE)
    }
    n_stat <- k - n_indices
    t <- matrix(NA_real_, sum(sizes), n_stat)
    indices <- if (n_indices > 0L) matrix(NA_integer_, sum(sizes), n_indices)
    keep <- function(i, res) {
        res <- check_chunk(res, i, sizes, k)
        rows <- streams$first[[i]] + seq_len(sizes[[i]])
        if (n_indices > 0L) {
            indices[rows, ] <<- as.integer(res[, n_stat + seq_len(n_indices)])
            res <- res[, seq_len(n_stat), drop = FALSE]
        }
        t[rows, ] <<- res
    }
    switch(par$parallel,
        no = {
            tick <- if (progress) bar$add
            for (i in seq_len(n_chunks)) keep(i, run_chunk(i, tick))
        },
        multicore = run_multicore(run_chunk, n_chunks, par$ncpus, bar, keep),
        snow = run_snow(run_chunk, n_chunks, par, bar, keep, chunk_seconds),
        future = run_future(run_chunk, n_chunks, sizes, streams$seeds, bar, keep))
    if (n_indices > 0L) attr(t, "indices") <- indices
    t
}

# A chunk function from fun(i), which returns chunk i's values as a vector
# (one column) or a matrix;
# its errors come back as the chunk's failure, so that they reach the user
# with the user's call from any worker.
chunk_values <- function(fun) {
    force(fun)
    function(i, tick = NULL, poll = NULL) {
        if (!is.null(poll)) poll()
        v <- tryCatch(fun(i), error = function(e) {
            pass_time_limit(e)
            chunk_failure(conditionMessage(e))
        })
        if (inherits(v, "ximra_chunk_failure")) return(v)
        if (!is.matrix(v)) v <- matrix(v, ncol = 1L)
        storage.mode(v) <- "double"
        if (!is.null(tick)) tick(nrow(v))
        v
    }
}
