# Futures as a back end of the replicate engine.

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
    # A future is sent and received whole: a time limit or an interrupt met
    # half-way through a worker's socket would leave it unreadable, and the
    # worker lost to this run and the next. They are met between polls.
    collect <- function(expr) {
        suspendInterrupts(withCallingHandlers(
            tryCatch(expr, FutureError = function(e) {
                lost_worker(groups[[g_now]], n_chunks, conditionMessage(e), recover_plan)
            }),
            ximra_progress = on_progress))
    }
    # The values go inside the future's expression, which has no globals: a
    # cluster future exports each global in a round trip of its own, which
    # can stall on a socket's delayed acknowledgement, and the futures are
    # launched one after another. The worker function goes as bytes: a
    # function in an expression would be scanned for globals of its own.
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
        expr <- bquote(unserialize(.(worker))(.(chunks), .(payload), .(carried), .(stopper$path),
                                              .(home$pkg), .(lib), .(home$version), .(g),
                                              .(report), unserialize(.(load)),
                                              unserialize(.(enter)), unserialize(.(run)),
                                              unserialize(.(deliver)), .(paste0(group_path, g))))
        fs[[g]] <- collect(future::future(
            expr, substitute = FALSE, globals = FALSE,
            packages = character(0), seed = future_seed(seeds[[chunks[[1L]]]]), envir = baseenv()))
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
        if (length(res) != length(chunks)) lost_worker(chunks, n_chunks, NULL, recover_plan)
        for (j in seq_along(chunks)) keep(chunks[[j]], res[[j]])
    }
}

# future takes only an L'Ecuyer-CMRG seed of the default normal kind; the
# chunks enter their own streams (with the session's kinds) on the worker,
# so this seed only marks the future as drawing random numbers.
future_seed <- function(seed) {
    seed[1L] <- seed[1L] %/% 10000L * 10000L + 407L
    seed
}
