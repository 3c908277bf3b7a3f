# Parallel back ends of the replicate engine: the checks of the parallel
# arguments, the progress bar, and the multicore, socket and future runs of a
# chunk function, with the worker shims that load this package on a worker.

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
    # Every name the future's expression uses comes in its globals. The
    # worker function goes as bytes: a function among a future's globals is
    # scanned for globals of its own, which costs a launch tens of ms.
    expr <- quote(unserialize(worker)(chunks, payload, pkg, lib, version, group, report,
                                      unserialize(load)))
    worker <- serialize(worker_future, NULL)
    load <- serialize(worker_load, NULL)
    fs <- vector("list", length(groups))
    for (g in seq_along(groups)) {
        g_now <- g
        chunks <- groups[[g]]
        fs[[g]] <- collect(future::future(
            expr, substitute = FALSE,
            globals = list(worker = worker, load = load, chunks = chunks, payload = payload,
                           pkg = home$pkg, lib = lib, version = home$version, group = g,
                           report = report),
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
