# The replicate engine shared by the drivers: chunked L'Ecuyer-CMRG streams,
# the serial and parallel runs of the chunks, the progress bar, and the
# scheme-independent helpers that draw resamples from a plan.

# Replicates are drawn in chunks of a fixed size, each from its own
# L'Ecuyer-CMRG stream, so the replicates do not depend on how many workers
# share the chunks, nor on whether a chunk is drawn one resample at a time or
# as a batch.
chunk_size <- 50L

# A batch hands the statistic at most this many values at once (32 MB of
# doubles); a chunk of long resamples goes to it in several batches, which
# draw the same streams as one batch would.
batch_values <- 2^22

# The streams derive from the user's generator through one draw, which
# advances it as any other random function would; the user's generator kind
# and state are left as that draw left them.
chunk_seeds <- function(n_chunks) {
    start <- sample.int(.Machine$integer.max, 1L)
    user_seed <- get(".Random.seed", envir = globalenv(), inherits = FALSE)
    on.exit(assign(".Random.seed", user_seed, envir = globalenv()))
    set.seed(start, kind = "L'Ecuyer-CMRG")
    seeds <- vector("list", n_chunks)
    s <- get(".Random.seed", envir = globalenv(), inherits = FALSE)
    for (i in seq_len(n_chunks)) {
        seeds[[i]] <- s
        s <- parallel::nextRNGStream(s)
    }
    seeds
}

chunk_sizes <- function(R) {
    n_chunks <- ceiling(R / chunk_size)
    sizes <- rep(chunk_size, n_chunks)
    sizes[n_chunks] <- R - chunk_size * (n_chunks - 1L)
    sizes
}

# What went wrong inside a chunk travels back as a value, so that the serial
# run and every kind of worker report it alike, with the user's call.
chunk_failure <- function(msg) structure(list(message = msg), class = "ximra_chunk_failure")

statistic_failure <- function(e, first, last) {
    where <- if (first == last) sprintf("resample %d", first) else
        sprintf("resamples %d to %d", first, last)
    chunk_failure(sprintf("statistic failed on %s: %s", where, conditionMessage(e)))
}

# Built here rather than inside a driver so that a worker receives only what
# a chunk needs, not the driver's whole frame. `batch`, when given, draws b
# resamples in one object (plan$draw_batch); `every` is how many replicates
# pass between two calls of the progress tick.
chunk_runner <- function(draw, statistic, seeds, sizes, k, batch = NULL, batch_cols = chunk_size,
                         every = chunk_size, ...) {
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
    list(...)
    offsets <- c(0L, cumsum(sizes))
    one_at_a_time <- function(i, m, tick) {
        out <- matrix(NA_real_, m, k)
        r <- 0L
        bad <- 0L
        shape <- ""
        failed <- tryCatch({
            for (r in seq_len(m)) {
                v <- statistic(draw(), ...)
                if (!is.numeric(v) || length(v) != k) {
                    bad <- r
                    shape <- value_shape(v)
                    break
                }
                out[r, ] <- v
                if (!is.null(tick) && r %% every == 0L) tick(every)
            }
            NULL
        }, error = function(e) statistic_failure(e, offsets[i] + r, offsets[i] + r))
        if (!is.null(failed)) return(failed)
        if (bad > 0L) {
            return(chunk_failure(sprintf(paste(
                "statistic must return a numeric vector of the same length for every resample:",
                "resample %d gave %s, the data %d"), offsets[i] + bad, shape, k)))
        }
        if (!is.null(tick) && m %% every != 0L) tick(m %% every)
        out
    }
    in_batches <- function(i, m, tick) {
        out <- matrix(NA_real_, m, k)
        done <- 0L
        while (done < m) {
            b <- min(batch_cols, m - done)
            first <- offsets[i] + done + 1L
            v <- tryCatch(statistic(batch(b), ...),
                          error = function(e) statistic_failure(e, first, first + b - 1L))
            if (inherits(v, "ximra_chunk_failure")) return(v)
            ok <- is.numeric(v) && if (is.matrix(v)) all(dim(v) == c(b, k)) else
                k == 1L && length(v) == b
            if (!ok) {
                return(chunk_failure(sprintf(paste(
                    "statistic must return one value for each column of its argument, or a matrix",
                    "with one row for each, of the same width for every batch: the resamples",
                    "%d to %d (%d columns) gave %s, the data %d per column"),
                    first, first + b - 1L, b, value_shape(v), k)))
            }
            out[done + seq_len(b), ] <- v
            done <- done + b
            if (!is.null(tick)) tick(b)
        }
        out
    }
    function(i, tick = NULL) {
        assign(".Random.seed", seeds[[i]], envir = globalenv())
        if (is.null(batch)) one_at_a_time(i, sizes[i], tick) else in_batches(i, sizes[i], tick)
    }
}

value_shape <- function(v) {
    if (!is.numeric(v)) return(sprintf("a value of type %s", typeof(v)))
    if (is.matrix(v)) return(sprintf("a %d x %d matrix", nrow(v), ncol(v)))
    sprintf("%d value%s", length(v), if (length(v) == 1L) "" else "s")
}

check_parallel <- function(parallel, ncpus, cl) {
    ncpus <- check_whole(ncpus, "ncpus", 1)
    if (!is.null(cl) && !inherits(cl, "cluster")) {
        stop_arg("cl must be a cluster made by the parallel package")
    }
    if (parallel == "future" && !requireNamespace("future", quietly = TRUE)) {
        stop_arg('parallel = "future" needs the future package: install.packages("future")')
    }
    if (parallel == "multicore" && .Platform$OS.type == "windows") parallel <- "no"
    if (parallel == "multicore" && ncpus == 1L) parallel <- "no"
    if (parallel == "snow" && is.null(cl) && ncpus == 1L) parallel <- "no"
    list(parallel = parallel, ncpus = ncpus, cl = cl)
}

# A text progress bar that redraws only when its percentage changes, and at
# most every 0.1 s until the end: the redraw, not the count, is what costs.
progress_bar <- function(R) {
    bar <- utils::txtProgressBar(min = 0, max = R, style = 3)
    done <- 0
    shown <- 0
    last <- proc.time()[[3L]]
    set <- function(value) {
        done <<- min(R, value)
        pc <- floor(100 * done / R)
        if (pc != shown) {
            now <- proc.time()[[3L]]
            if (now - last >= 0.1 || done == R) {
                shown <<- pc
                last <<- now
                utils::setTxtProgressBar(bar, done)
            }
        }
    }
    list(add = function(m) set(done + m), set = set, close = function() close(bar))
}

# A worker's tick that reports at most every `seconds`, through `send`.
throttled_tick <- function(send, seconds = 0.1) {
    done <- 0L
    sent <- 0L
    last <- proc.time()[[3L]]
    function(m, flush = FALSE) {
        done <<- done + m
        now <- proc.time()[[3L]]
        if (flush || now - last >= seconds) {
            send(done, done - sent)
            sent <<- done
            last <<- now
        }
    }
}

# Contiguous groups of chunks, one per worker.
chunk_groups <- function(n_chunks, width) {
    width <- max(1L, min(width, n_chunks))
    split(seq_len(n_chunks), ceiling(seq_len(n_chunks) * width / n_chunks))
}

lost_worker <- function(chunks, n_chunks, what = NULL) {
    where <- if (length(chunks) == 1L) sprintf("chunk %d of %d", chunks, n_chunks) else
        sprintf("chunks %d to %d of %d", min(chunks), max(chunks), n_chunks)
    # A backend's own report can run to a paragraph: its first sentence says
    # what happened.
    if (!is.null(what)) what <- sub("(\\.|:) .*$", "", what[1L])
    stop_arg(sprintf(paste("a parallel worker stopped before returning its replicates",
                           "(%s%s): out of memory or a crash in the statistic?"),
                     where, if (is.null(what) || !nzchar(what)) "" else paste0("; ", what)))
}

# Every chunk must come back whole: the replicates of its size, or the
# failure it met.
check_chunk <- function(res, i, sizes, k) {
    if (inherits(res, "ximra_chunk_failure")) stop_arg(res$message)
    if (inherits(res, "try-error")) {
        cond <- attr(res, "condition")
        lost_worker(i, length(sizes), if (!is.null(cond)) conditionMessage(cond) else NULL)
    }
    if (!is.matrix(res) || !is.double(res) || !isTRUE(all(dim(res) == c(sizes[[i]], k)))) {
        lost_worker(i, length(sizes))
    }
    res
}

run_replicates <- function(draw, statistic, R, k, par, progress, batch = NULL, n_values = 1,
                           rep_seconds = 0, ...) {
    sizes <- chunk_sizes(R)
    n_chunks <- length(sizes)
    seeds <- chunk_seeds(n_chunks)
    user_seed <- get(".Random.seed", envir = globalenv(), inherits = FALSE)
    on.exit(assign(".Random.seed", user_seed, envir = globalenv()), add = TRUE)
    # Ticks inside a chunk only when a chunk is more than a hundredth of the
    # run; otherwise one tick a chunk.
    every <- as.integer(min(chunk_size, max(1, ceiling(R / 100))))
    batch_cols <- as.integer(max(1, min(chunk_size, floor(batch_values / n_values))))
    run_chunk <- chunk_runner(draw, statistic, seeds, sizes, k, batch, batch_cols, every, ...)

    bar <- NULL
    if (progress) {
        bar <- progress_bar(R)
        on.exit(bar$close(), add = TRUE)
    }
    t <- matrix(NA_real_, R, k)
    keep <- function(i, res) {
        t[(i - 1L) * chunk_size + seq_len(sizes[[i]]), ] <<- check_chunk(res, i, sizes, k)
    }
    switch(par$parallel,
        no = {
            tick <- if (progress) bar$add
            for (i in seq_len(n_chunks)) keep(i, run_chunk(i, tick))
        },
        multicore = run_multicore(run_chunk, n_chunks, par$ncpus, bar, keep),
        snow = run_snow(run_chunk, n_chunks, par, bar, keep,
                        rep_seconds * if (is.null(batch)) chunk_size else 1),
        future = run_future(run_chunk, n_chunks, sizes, seeds, bar, keep))
    t
}

# Forked workers, one group of chunks each. With a bar, each worker writes
# the count it has done to a file of its own, at most every 0.1 s, and the
# bar reads them while the results are awaited: the workers share the chunks
# exactly as without a bar.
run_multicore <- function(run_chunk, n_chunks, ncpus, bar, keep) {
    groups <- chunk_groups(n_chunks, ncpus)
    files <- if (!is.null(bar)) vapply(groups, function(g) tempfile("ximra-progress-"), "")
    jobs <- vector("list", length(groups))
    on.exit({
        # A run cut short (an error, an interrupt) leaves no worker behind.
        left <- Filter(Negate(is.null), jobs)
        if (length(left)) {
            for (j in left) tools::pskill(j$pid, tools::SIGKILL)
            suppressWarnings(parallel::mccollect(left, wait = TRUE))
        }
        if (!is.null(files)) unlink(files)
    })
    for (g in seq_along(groups)) {
        jobs[[g]] <- local({
            tick <- if (!is.null(files)) {
                path <- files[[g]]
                throttled_tick(function(done, new) writeBin(as.integer(done), path))
            }
            chunks <- groups[[g]]
            parallel::mcparallel(lapply(chunks, run_chunk, tick = tick), mc.set.seed = FALSE)
        })
    }
    pids <- vapply(jobs, function(j) as.character(j$pid), "")
    # Kept in chunk order once all are back, so that the first failing
    # resample is reported whichever worker finished first.
    results <- vector("list", length(groups))
    counts <- integer(length(groups))
    sizes_done <- 0
    while (any(!vapply(jobs, is.null, TRUE))) {
        pending <- which(!vapply(jobs, is.null, TRUE))
        # A wait of at most 0.1 s at a time, so that an interrupt or a time
        # limit stops the run while the workers compute.
        got <- suppressWarnings(parallel::mccollect(jobs[pending], wait = FALSE, timeout = 0.1))
        for (pid in names(got)) {
            g <- match(pid, pids)
            jobs[g] <- list(NULL)
            res <- got[[pid]]
            chunks <- groups[[g]]
            if (!is.list(res) || length(res) != length(chunks)) {
                bad <- if (inherits(res, "try-error")) res else NULL
                if (!is.null(bad)) keep(chunks[[1L]], bad)
                lost_worker(chunks, n_chunks)
            }
            results[[g]] <- res
            counts[g] <- NA_integer_
            sizes_done <- sizes_done + sum(vapply(res, NROW, 1))
        }
        if (!is.null(bar)) {
            for (g in which(!is.na(counts))) {
                if (file.exists(files[[g]]) && file.size(files[[g]]) >= 4) {
                    v <- readBin(files[[g]], "integer", 1L)
                    if (length(v)) counts[g] <- v
                }
            }
            bar$set(sizes_done + sum(counts, na.rm = TRUE))
        }
    }
    for (g in seq_along(groups)) {
        for (j in seq_along(groups[[g]])) keep(groups[[g]][[j]], results[[g]][[j]])
    }
}

# Functions that run on socket and future workers. Their environment is the
# base namespace, and they call nothing of this package by name: a worker
# receives them before it has loaded the package, which they load first from
# the library the session loaded it from. Loaded that way, the chunk runner
# they then unserialise finds its routines in the package's namespace.
in_base <- function(f) {
    environment(f) <- baseenv()
    f
}

# Where a socket worker keeps the chunk runners it has been sent, by key.
worker_runs <- new.env(parent = emptyenv())

# TRUE once the package is loaded on the worker, or what went wrong. It
# travels with the other worker functions, which receive it as `load`.
worker_load <- in_base(function(pkg, lib, version) {
    loaded <- tryCatch(isNamespaceLoaded(pkg) || is.environment(loadNamespace(pkg, lib.loc = lib)),
                       error = function(e) conditionMessage(e))
    if (!isTRUE(loaded)) return(loaded)
    # A worker that already had another version loaded would run this
    # session's chunks with that version's routines.
    has <- getNamespaceVersion(pkg)
    if (has != version) {
        return(sprintf("a worker has version %s loaded from %s, this session runs %s", has,
                       getNamespaceInfo(pkg, "path"), version))
    }
    TRUE
})

worker_install <- in_base(function(key, payload, pkg, lib, version, load) {
    loaded <- load(pkg, lib, version)
    if (!isTRUE(loaded)) return(loaded)
    assign(key, unserialize(payload), envir = get("worker_runs", envir = asNamespace(pkg)))
    TRUE
})

worker_chunk <- in_base(function(i, key, pkg) {
    get(key, envir = get("worker_runs", envir = asNamespace(pkg)))(i)
})

worker_remove <- in_base(function(key, pkg) {
    if (isNamespaceLoaded(pkg)) {
        runs <- get("worker_runs", envir = asNamespace(pkg))
        if (exists(key, envir = runs, inherits = FALSE)) rm(list = key, envir = runs)
    }
    NULL
})

worker_future <- in_base(function(chunks, payload, pkg, lib, version, group, report, load) {
    loaded <- load(pkg, lib, version)
    if (!isTRUE(loaded)) return(loaded)
    run <- unserialize(payload)
    tick <- NULL
    if (report) {
        # The count done goes to the session as an immediate condition, at
        # most every 0.25 s and never just before the result: a small
        # message right before a large one can stall a socket.
        done <- 0L
        last <- proc.time()[[3L]]
        tick <- function(m) {
            done <<- done + m
            now <- proc.time()[[3L]]
            if (now - last >= 0.25) {
                last <<- now
                signalCondition(structure(
                    class = c("ximra_progress", "immediateCondition", "condition"),
                    list(message = "", call = NULL, group = group, done = done)))
            }
        }
    }
    lapply(chunks, run, tick = tick)
})

# Where the workers find this package: the library the session loaded it
# from, before their own library paths.
package_home <- function() {
    ns <- topenv(environment(package_home))
    list(pkg = getNamespaceName(ns), lib = dirname(getNamespaceInfo(ns, "path")),
         version = getNamespaceVersion(ns))
}

# Socket workers. The chunk runner goes to each worker once. With a bar the
# chunks go out in waves of about a second each: every wave costs a round
# trip, which on a socket can stall for the 40 ms of a delayed
# acknowledgement, so waves are few and sized from what a chunk costs (first
# from the statistic's time on the data, then from the waves before).
run_snow <- function(run_chunk, n_chunks, par, bar, keep, chunk_seconds = 0) {
    cl <- par$cl
    if (is.null(cl)) {
        cl <- parallel::makePSOCKcluster(rep("localhost", par$ncpus))
        # A node lost in the run cannot be told to stop: the others still are.
        on.exit(try(parallel::stopCluster(cl), silent = TRUE), add = TRUE)
        # Local workers look for packages where this session found them.
        parallel::clusterCall(cl, function(paths) .libPaths(paths), .libPaths())
    }
    home <- package_home()
    lib <- unique(c(home$lib, .libPaths()))
    key <- sprintf(".ximra_chunks_%d_%s", Sys.getpid(), paste(sample(letters, 8L), collapse = ""))
    payload <- serialize(run_chunk, NULL)
    loaded <- tryCatch(parallel::clusterCall(cl, worker_install, key, payload, home$pkg, lib,
                                             home$version, worker_load),
                       error = function(e) lost_worker(1L, n_chunks, conditionMessage(e)))
    failed <- !vapply(loaded, isTRUE, TRUE)
    if (any(failed)) {
        stop_arg(sprintf("the cluster's workers cannot load %s from %s: %s", home$pkg, home$lib,
                         loaded[[which(failed)[1L]]]))
    }
    on.exit(try(parallel::clusterCall(cl, worker_remove, key, home$pkg), silent = TRUE), add = TRUE,
            after = FALSE)
    width <- length(cl)
    run_wave <- function(chunks) {
        part <- tryCatch(parallel::parLapply(cl, chunks, worker_chunk, key = key, pkg = home$pkg),
                         error = function(e) lost_worker(chunks, n_chunks, conditionMessage(e)))
        if (length(part) != length(chunks)) lost_worker(chunks, n_chunks)
        for (j in seq_along(chunks)) keep(chunks[[j]], part[[j]])
    }
    if (is.null(bar)) return(run_wave(seq_len(n_chunks)))
    start <- 1L
    # Seconds per chunk on one worker.
    per_chunk <- max(chunk_seconds, 1e-6)
    while (start <= n_chunks) {
        size <- width * max(1, round(1 / per_chunk))
        chunks <- start:min(n_chunks, start + size - 1L)
        began <- proc.time()[[3L]]
        run_wave(chunks)
        per_chunk <- max((proc.time()[[3L]] - began) * width / length(chunks), 1e-6)
        start <- start + length(chunks)
        bar$set((start - 1) * chunk_size)
    }
}

# Futures under the user's plan, one group of chunks for each worker the plan
# has. Each future sets the stream of its first chunk and every chunk its
# own, so the replicates are the serial run's under any plan. With a bar the
# workers send their counts as immediate conditions, which the plan relays
# while the futures are polled.
run_future <- function(run_chunk, n_chunks, sizes, seeds, bar, keep) {
    workers <- future::nbrOfWorkers()
    groups <- chunk_groups(n_chunks, if (is.finite(workers)) workers else n_chunks)
    home <- package_home()
    lib <- unique(c(home$lib, .libPaths()))
    payload <- serialize(run_chunk, NULL)
    report <- !is.null(bar)
    counts <- numeric(length(groups))
    on_progress <- function(c) {
        if (report) {
            counts[c$group] <<- c$done
            bar$set(sum(counts))
        }
        muffle <- findRestart("muffleCondition")
        if (!is.null(muffle)) invokeRestart(muffle)
    }
    g_now <- 1L
    collect <- function(expr) {
        withCallingHandlers(
            tryCatch(expr, FutureError = function(e) {
                lost_worker(groups[[g_now]], n_chunks, conditionMessage(e))
            }),
            ximra_progress = on_progress)
    }
    # The values go inside the future's expression, which has no globals: a
    # cluster future exports each global in a round trip of its own, which
    # can stall on a socket's delayed acknowledgement, and the futures are
    # launched one after another. The worker function goes as bytes: a
    # function in an expression would be scanned for globals of its own.
    worker <- serialize(worker_future, NULL)
    load <- serialize(worker_load, NULL)
    fs <- vector("list", length(groups))
    for (g in seq_along(groups)) {
        g_now <- g
        chunks <- groups[[g]]
        expr <- bquote(unserialize(.(worker))(.(chunks), .(payload), .(home$pkg), .(lib),
                                              .(home$version), .(g), .(report),
                                              unserialize(.(load))))
        fs[[g]] <- collect(future::future(
            expr, substitute = FALSE, globals = FALSE,
            packages = character(0), seed = seeds[[chunks[[1L]]]], envir = baseenv()))
    }
    # Awaited, not abandoned on an interrupt: a future cannot be cancelled,
    # and a worker left computing one would hold up the next run.
    if (report) {
        began <- proc.time()[[3L]]
        left <- seq_along(fs)
        while (length(left)) {
            for (g in left) {
                g_now <- g
                if (collect(future::resolved(fs[[g]]))) {
                    left <- setdiff(left, g)
                    counts[g] <- sum(sizes[groups[[g]]])
                    bar$set(sum(counts))
                }
            }
            # Polls grow sparser as the run grows long, so the wait after the
            # last future stays a small part of the run.
            if (length(left)) Sys.sleep(min(0.1, max(0.002, 0.02 * (proc.time()[[3L]] - began))))
        }
    }
    for (g in seq_along(groups)) {
        g_now <- g
        chunks <- groups[[g]]
        res <- collect(future::value(fs[[g]]))
        if (!is.list(res)) {
            stop_arg(sprintf("the future workers cannot load %s from %s: %s", home$pkg, home$lib,
                             paste(format(res), collapse = " ")))
        }
        if (length(res) != length(chunks)) lost_worker(chunks, n_chunks)
        for (j in seq_along(chunks)) keep(chunks[[j]], res[[j]])
    }
}

check_statistic_value <- function(t0) {
    if (!is.numeric(t0) || length(t0) < 1L) {
        stop_arg("statistic must return a numeric vector")
    }
    t0
}

# With batch = TRUE the statistic of the data is its value on a batch of one
# column: one value, or a matrix of one row.
check_batch_value <- function(v) {
    ok <- is.numeric(v) && if (is.matrix(v)) nrow(v) == 1L && ncol(v) >= 1L else length(v) == 1L
    if (!ok) {
        stop_arg(paste("statistic must return one value for each column of its argument, or a",
                       "matrix with one row for each, when batch = TRUE: on the data (one column)",
                       "it gave", value_shape(v)))
    }
    if (is.matrix(v)) stats::setNames(as.vector(v), colnames(v)) else v
}

user_seed_now <- function() {
    if (!exists(".Random.seed", envir = globalenv(), inherits = FALSE)) stats::runif(1)
    get(".Random.seed", envir = globalenv(), inherits = FALSE)
}

# The arguments every driver shares, checked in one order.
driver_options <- function(statistic, R, parallel, ncpus, cl, progress, batch = FALSE) {
    list(statistic = check_statistic(statistic), R = check_whole(R, "R", 1),
         par = check_parallel(parallel, ncpus, cl),
         progress = check_logical_flag(progress, "progress"),
         batch = check_logical_flag(batch, "batch"))
}

# k resamples of a univariate plan as the columns of a matrix. Plans that can
# draw a batch in fewer native calls provide draw_batch(k).
resample_columns <- function(plan, k) {
    if (!is.null(plan$draw_batch)) {
        y <- plan$draw_batch(k)
        if (!is.double(y)) storage.mode(y) <- "double"
        return(y)
    }
    vapply(seq_len(k), function(i) as.double(plan$draw()), numeric(plan$n))
}

# A batch of resamples of a series as the statistic receives it with
# batch = TRUE: for a univariate series an n x k matrix of the series' type
# (a time series loses its time attributes), for a matrix series an
# n x p x k array; the resample index is always the last. The restorer takes
# the routine's output as a matrix of k columns of `rows` values (or time
# indices) each, of which the first n_out are kept; it is NULL when that
# matrix is already the batch.
batch_restorer <- function(s, n_out, rows = n_out) {
    if (!s$by_index && rows == n_out) return(NULL)
    x <- plain_series(s$x)
    trim <- function(y) if (rows != n_out) y[seq_len(n_out), , drop = FALSE] else y
    if (!s$by_index) return(trim)
    if (is.matrix(x)) {
        cn <- colnames(x)
        return(function(y) {
            k <- ncol(y)
            v <- x[as.vector(trim(y)), , drop = FALSE]
            dim(v) <- c(n_out, k, ncol(x))
            v <- aperm(v, c(1L, 3L, 2L))
            if (!is.null(cn)) dimnames(v) <- list(NULL, cn, NULL)
            v
        })
    }
    function(y) {
        k <- ncol(y)
        v <- x[as.vector(trim(y))]
        attributes(v) <- NULL
        dim(v) <- c(n_out, k)
        v
    }
}

# The outputs of a routine for k resamples, drawn in as few calls as its
# 32-bit counts allow: `fill(kk)` draws kk resamples of `units` counted
# units each, and the outputs of successive calls are one call's.
batch_fill <- function(k, units, fill) {
    per_call <- max(1, floor(.Machine$integer.max / units))
    if (k <= per_call) return(fill(k))
    pieces <- c(rep(per_call, k %/% per_call), if (k %% per_call) k %% per_call)
    unlist(lapply(pieces, fill))
}

# The data as a batch of one column, for the statistic's value on the data.
batch_data <- function(s) as_batch_column(s$x)

# A series without its time attributes; a data frame as the matrix of its
# columns.
plain_series <- function(x) {
    if (is.data.frame(x)) return(as.matrix(x))
    if (stats::is.ts(x)) {
        x <- unclass(x)
        attr(x, "tsp") <- NULL
    }
    x
}

# One resample (or the data) as a batch of one column.
as_batch_column <- function(x) {
    x <- plain_series(x)
    if (is.matrix(x)) {
        cn <- colnames(x)
        dim(x) <- c(dim(x), 1L)
        if (!is.null(cn)) dimnames(x) <- list(NULL, cn, NULL)
        return(x)
    }
    attributes(x) <- NULL
    dim(x) <- c(length(x), 1L)
    x
}

batch_width <- function(s) NCOL(s$x)

# The batch path of a plan that has none of its own: its resamples drawn one
# at a time, as the one-at-a-time path draws them, and stacked along a last
# dimension.
with_batch <- function(plan, x) {
    if (!is.null(plan$draw_batch)) return(plan)
    draw <- plan$draw
    plan$draw_batch <- function(k) {
        ys <- lapply(seq_len(k), function(i) as_batch_column(draw()))
        d <- dim(ys[[1L]])
        if (!all(vapply(ys, function(y) identical(dim(y), d), TRUE))) {
            stop("batch = TRUE needs resamples of one shape", call. = FALSE)
        }
        d[length(d)] <- k
        out <- unlist(ys, use.names = FALSE)
        dim(out) <- d
        if (length(d) == 3L) dimnames(out) <- list(NULL, dimnames(ys[[1L]])[[2L]], NULL)
        out
    }
    plan$batch_data <- function() as_batch_column(x)
    if (is.null(plan$n_values)) plan$n_values <- plan$n * NCOL(x)
    plan
}
