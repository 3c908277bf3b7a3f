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

# What a worker needs around the chunk runner: the session's globals the
# user's functions use, put in the worker's global environment for the run,
# and the packages they call, attached; and a poll that stops the chunks once
# the session has cut the run short (it creates the file `stop_path`). The
# value is a list(poll, leave), leave() putting the global environment back,
# or what went wrong.
worker_enter <- in_base(function(carried, stop_path) {
    failed <- tryCatch({
        for (p in carried$packages) {
            if (!(paste0("package:", p) %in% search())) {
                suppressPackageStartupMessages(library(p, character.only = TRUE))
            }
        }
        NULL
    }, error = function(e) conditionMessage(e))
    if (!is.null(failed)) return(failed)
    env <- globalenv()
    # A worker that is this session (a sequential or forked plan) has them
    # already: those are left alone.
    same <- vapply(as.character(names(carried$globals)), function(nm) {
        exists(nm, envir = env, inherits = FALSE) &&
            identical(get(nm, envir = env, inherits = FALSE), carried$globals[[nm]])
    }, NA)
    carried$globals <- carried$globals[!same]
    names <- as.character(names(carried$globals))
    had <- vapply(names, exists, NA, envir = env, inherits = FALSE)
    old <- mget(names[had], envir = env)
    list2env(carried$globals, envir = env)
    leave <- function() {
        rm(list = names[!had], envir = env)
        list2env(old, envir = env)
        invisible(NULL)
    }
    last <- proc.time()[[3L]]
    poll <- function() {
        now <- proc.time()[[3L]]
        if (now - last >= 0.05) {
            last <<- now
            if (file.exists(stop_path)) {
                stop(structure(class = c("ximra_cancel", "condition"),
                               list(message = "run cut short", call = NULL)))
            }
        }
    }
    list(poll = poll, leave = leave)
})

# Chunks run on a worker until done or until the session cuts the run short;
# an interrupt of the worker itself comes back as such.
worker_run <- in_base(function(run, chunks, tick, poll) {
    tryCatch(lapply(chunks, run, tick = tick, poll = poll),
             ximra_cancel = function(c) "cancelled",
             interrupt = function(c) "interrupted")
})

worker_install <- in_base(function(key, payload, carried, stop_path, pkg, lib, version, load,
                                   enter, run, deliver) {
    loaded <- load(pkg, lib, version)
    if (!isTRUE(loaded)) return(loaded)
    around <- enter(carried, stop_path)
    if (!is.list(around)) return(around)
    assign(key, c(list(runner = unserialize(payload), run = run, deliver = deliver), around),
           envir = get("worker_runs", envir = asNamespace(pkg)))
    TRUE
})

# A worker on the session's machine hands its replicates over in a file at
# `path` and sends only its name: a small message is read whole or not at
# all, whereas an interrupt in the middle of reading a large one would leave
# the connection out of step. A worker elsewhere sends them.
worker_deliver <- in_base(function(res, path) {
    if (!is.list(res) || is.null(path) || !dir.exists(dirname(path))) return(res)
    part <- paste0(path, ".part")
    saveRDS(res, part, compress = FALSE)
    if (!file.rename(part, path)) return(res)
    structure(list(path = path), class = "ximra_delivery")
})

# Chunks first to last of the run installed under `key`. What it is sent is
# kept small, so that it is written whole.
worker_chunks <- in_base(function(first, last, key, pkg, path) {
    job <- get(key, envir = get("worker_runs", envir = asNamespace(pkg)))
    job$deliver(job$run(job$runner, first:last, NULL, job$poll), path)
})

worker_remove <- in_base(function(key, pkg) {
    if (isNamespaceLoaded(pkg)) {
        runs <- get("worker_runs", envir = asNamespace(pkg))
        if (exists(key, envir = runs, inherits = FALSE)) {
            get(key, envir = runs)$leave()
            rm(list = key, envir = runs)
        }
    }
    NULL
})

worker_future <- in_base(function(chunks, payload, carried, stop_path, pkg, lib, version, group,
                                  report, load, enter, run, deliver, path) {
    loaded <- load(pkg, lib, version)
    if (!isTRUE(loaded)) return(loaded)
    around <- enter(carried, stop_path)
    if (!is.list(around)) return(around)
    on.exit(around$leave())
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
    deliver(run(unserialize(payload), chunks, tick, around$poll), path)
})

# What the chunk runner uses from the session beyond its own closures, found
# as future finds a future's globals: the objects the user's functions (the
# statistic, ran.gen) take from the global environment or from an attached
# environment that is not a package, and the packages whose functions they
# call. A worker's global environment is its own, so these travel with the
# runner. Without the globals package nothing is carried.
carried_globals <- function(run_chunk) {
    none <- list(globals = list(), packages = character(0))
    if (!requireNamespace("globals", quietly = TRUE)) return(none)
    env <- new.env(parent = baseenv())
    env$run_chunk <- run_chunk
    found <- globals::globalsOf(quote(run_chunk(1L)), envir = env, recursive = TRUE,
                                mustExist = FALSE)
    if (!length(found)) return(none)
    where <- attr(found, "where")
    env_names <- vapply(where, function(w) if (is.environment(w)) environmentName(w) else "", "")
    attached <- lapply(seq_along(search())[-1L], as.environment)
    from_session <- vapply(seq_along(where), function(j) {
        w <- where[[j]]
        if (identical(w, globalenv())) return(TRUE)
        if (!is.environment(w) || isNamespace(w) || startsWith(env_names[[j]], "package:")) {
            return(FALSE)
        }
        any(vapply(attached, identical, NA, w))
    }, NA)
    # The packages whose attached exports the user's functions call by name.
    packages <- setdiff(unique(sub("^package:", "", env_names[startsWith(env_names, "package:")])),
                        c(getNamespaceName(topenv(environment(carried_globals))), "base"))
    list(globals = as.list(found)[from_session], packages = packages)
}

# What a worker sent: its replicates, or the name of the file holding them
# (worker_deliver), read and removed.
delivered <- function(res) {
    if (!inherits(res, "ximra_delivery")) return(res)
    on.exit(unlink(res$path))
    readRDS(res$path)
}

# The file whose existence tells the workers to stop: a run cut short makes
# it, so that workers busy with their chunks return within about 0.05 s
# instead of computing them to the end.
stop_signal <- function() {
    path <- tempfile("ximra-stop-")
    list(path = path, raise = function() file.create(path, showWarnings = FALSE),
         clear = function() unlink(path))
}

# Where the workers find this package: the library the session loaded it
# from, before their own library paths.
package_home <- function() {
    ns <- topenv(environment(package_home))
    list(pkg = getNamespaceName(ns), lib = dirname(getNamespaceInfo(ns, "path")),
         version = getNamespaceVersion(ns))
}

# Socket workers on this machine, which look for packages where this session
# found them.
local_cluster <- function(ncpus) {
    cl <- parallel::makePSOCKcluster(rep("localhost", ncpus))
    parallel::clusterCall(cl, function(paths) .libPaths(paths), .libPaths())
    cl
}

# The socket protocol of the parallel package: a call sent to a node, and its
# result read back, one at a time, so that the run can wait for the nodes
# while it stays open to interrupts.
cluster_io <- function() {
    list(send = utils::getFromNamespace("sendCall", "parallel"),
         receive = utils::getFromNamespace("recvResult", "parallel"))
}

# Socket workers. The chunk runner goes to each worker once, then each node
# is sent a share of the chunks at a time. The session waits for the nodes in
# steps of 0.1 s, so that an interrupt or a time limit stops the run; it then
# tells the workers to stop (stop_signal) and reads what they were computing,
# which leaves the cluster ready for the next run. Without a bar each node
# gets one share; with one, shares of about a second: every share costs a
# round trip, which on a socket can stall for the 40 ms of a delayed
# acknowledgement, so they are few and sized from what a chunk costs (first
# from the statistic's time on the data, then from the shares before).
run_snow <- function(run_chunk, n_chunks, par, bar, keep, chunk_seconds = 0) {
    cl <- par$cl
    if (is.null(cl)) {
        cl <- local_cluster(par$ncpus)
        # A node lost in the run cannot be told to stop: the others still are.
        on.exit(try(parallel::stopCluster(cl), silent = TRUE), add = TRUE)
    }
    home <- package_home()
    lib <- unique(c(home$lib, .libPaths()))
    key <- sprintf(".ximra_chunks_%d_%s", Sys.getpid(), paste(sample(letters, 8L), collapse = ""))
    payload <- serialize(run_chunk, NULL)
    stopper <- stop_signal()
    on.exit(stopper$clear(), add = TRUE)
    loaded <- tryCatch(parallel::clusterCall(cl, worker_install, key, payload,
                                             carried_globals(run_chunk), stopper$path, home$pkg,
                                             lib, home$version, worker_load, worker_enter,
                                             worker_run, worker_deliver),
                       error = function(e) {
                           pass_time_limit(e)
                           lost_worker(1L, n_chunks, conditionMessage(e))
                       })
    failed <- !vapply(loaded, isTRUE, TRUE)
    if (any(failed)) {
        stop_arg(sprintf("the cluster's workers cannot load %s from %s: %s", home$pkg, home$lib,
                         loaded[[which(failed)[1L]]]))
    }
    on.exit(try(parallel::clusterCall(cl, worker_remove, key, home$pkg), silent = TRUE), add = TRUE,
            after = FALSE)
    io <- cluster_io()
    width <- length(cl)
    busy <- vector("list", width)
    # A run cut short: the workers stop, and what they send is read and
    # dropped (before worker_remove above runs on them).
    on.exit({
        if (any(!vapply(busy, is.null, NA))) {
            stopper$raise()
            for (w in which(!vapply(busy, is.null, NA))) try(io$receive(cl[[w]]), silent = TRUE)
        }
        unlink(paste0(share_path, "*"))
    }, add = TRUE, after = FALSE)
    share_path <- file.path(tempdir(), paste0(key, "-share-"))
    n_sent <- 0L
    cons <- lapply(cl, function(node) node$con)
    can_wait <- all(vapply(cons, inherits, NA, "sockconn"))
    results <- vector("list", n_chunks)
    per_chunk <- max(chunk_seconds, 1e-6)
    shares <- if (is.null(bar)) chunk_groups(n_chunks, width)
    next_chunk <- 1L
    next_share <- function() {
        if (next_chunk > n_chunks) return(NULL)
        size <- if (is.null(bar)) length(shares[[1L]]) else max(1, round(1 / per_chunk))
        share <- if (is.null(bar)) shares[[1L]] else
            next_chunk:min(n_chunks, next_chunk + size - 1L)
        if (is.null(bar)) shares[[1L]] <<- NULL
        next_chunk <<- max(share) + 1L
        share
    }
    sent_at <- numeric(width)
    receive <- function(w) {
        chunks <- busy[[w]]
        part <- tryCatch(io$receive(cl[[w]]), error = function(e) {
            pass_time_limit(e)
            busy[w] <<- list(NULL)
            lost_worker(chunks, n_chunks, conditionMessage(e))
        })
        busy[w] <<- list(NULL)
        part <- delivered(part)
        if (inherits(part, "try-error")) keep(chunks[[1L]], part)
        if (identical(part, "interrupted")) stop_arg("a parallel worker was interrupted")
        if (!is.list(part) || length(part) != length(chunks)) lost_worker(chunks, n_chunks)
        results[chunks] <<- part
        if (!is.null(bar)) {
            per_chunk <<- max((proc.time()[[3L]] - sent_at[w]) / length(chunks), 1e-6)
            bar$add(sum(vapply(part, NROW, 1)))
        }
    }
    repeat {
        for (w in which(vapply(busy, is.null, NA))) {
            share <- next_share()
            if (is.null(share)) break
            sent_at[w] <- proc.time()[[3L]]
            n_sent <- n_sent + 1L
            io$send(cl[[w]], worker_chunks, list(min(share), max(share), key, home$pkg,
                                                 paste0(share_path, n_sent)))
            busy[[w]] <- share
        }
        waiting <- which(!vapply(busy, is.null, NA))
        if (!length(waiting)) break
        ready <- if (can_wait) waiting[socketSelect(cons[waiting], timeout = 0.1)] else waiting
        for (w in ready) receive(w)
    }
    for (i in seq_len(n_chunks)) keep(i, results[[i]])
}

# Futures under the user's plan, one group of chunks for each worker the plan
# has. Each future sets the stream of its first chunk and every chunk its
# own, so the replicates are the serial run's under any plan. The futures
# are polled, so that an interrupt or a time limit stops the run; the
# workers are then told to stop (stop_signal) and their futures collected,
# which leaves the plan's workers free. With a bar the workers send their
# counts as immediate conditions, which the plan relays while the futures
# are polled.
run_future <- function(run_chunk, n_chunks, sizes, seeds, bar, keep) {
    workers <- future::nbrOfWorkers()
    groups <- chunk_groups(n_chunks, if (is.finite(workers)) workers else n_chunks)
    home <- package_home()
    lib <- unique(c(home$lib, .libPaths()))
    payload <- serialize(run_chunk, NULL)
    carried <- carried_globals(run_chunk)
    stopper <- stop_signal()
    on.exit(stopper$clear(), add = TRUE)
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
    # worker functions go as bytes: a function among a future's globals is
    # scanned for globals of its own, which costs a launch tens of ms.
    expr <- quote(unserialize(worker)(chunks, payload, carried, stop_path, pkg, lib, version,
                                      group, report, unserialize(load), unserialize(enter),
                                      unserialize(run), unserialize(deliver), path))
    worker <- serialize(worker_future, NULL)
    load <- serialize(worker_load, NULL)
    enter <- serialize(worker_enter, NULL)
    run <- serialize(worker_run, NULL)
    deliver <- serialize(worker_deliver, NULL)
    group_path <- paste0(stopper$path, "-group-")
    fs <- vector("list", length(groups))
    left <- integer(0)
    # A run cut short: the workers stop and their futures are collected.
    on.exit({
        if (length(left)) {
            stopper$raise()
            for (g in left) try(suppressWarnings(future::value(fs[[g]], stdout = FALSE,
                                                               signal = FALSE)), silent = TRUE)
        }
        unlink(paste0(group_path, "*"))
    }, add = TRUE, after = FALSE)
    for (g in seq_along(groups)) {
        g_now <- g
        chunks <- groups[[g]]
        fs[[g]] <- collect(future::future(
            expr, substitute = FALSE,
            globals = list(worker = worker, load = load, enter = enter, run = run,
                           deliver = deliver, path = paste0(group_path, g), chunks = chunks,
                           payload = payload, carried = carried, stop_path = stopper$path,
                           pkg = home$pkg, lib = lib, version = home$version, group = g,
                           report = report),
            packages = character(0), seed = seeds[[chunks[[1L]]]], envir = baseenv()))
        left <- c(left, g)
    }
    began <- proc.time()[[3L]]
    while (length(left)) {
        for (g in left) {
            g_now <- g
            if (collect(future::resolved(fs[[g]]))) {
                left <- setdiff(left, g)
                counts[g] <- sum(sizes[groups[[g]]])
                if (report) bar$set(sum(counts))
            }
        }
        # Polls grow sparser as the run grows long, so the wait after the
        # last future stays a small part of the run.
        if (length(left)) Sys.sleep(min(0.1, max(0.002, 0.02 * (proc.time()[[3L]] - began))))
    }
    for (g in seq_along(groups)) {
        g_now <- g
        chunks <- groups[[g]]
        res <- delivered(collect(future::value(fs[[g]])))
        if (identical(res, "interrupted")) stop_arg("a parallel worker was interrupted")
        if (!is.list(res)) {
            stop_arg(sprintf("the future workers cannot load %s from %s: %s", home$pkg, home$lib,
                             paste(format(res), collapse = " ")))
        }
        if (length(res) != length(chunks)) lost_worker(chunks, n_chunks)
        for (j in seq_along(chunks)) keep(chunks[[j]], res[[j]])
    }
}
