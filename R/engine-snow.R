# Socket clusters as a back end of the replicate engine.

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
    recover <- if (!is.null(cl)) recover_cluster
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
                           lost_worker(1L, n_chunks, conditionMessage(e), recover)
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
            lost_worker(chunks, n_chunks, conditionMessage(e), recover)
        })
        busy[w] <<- list(NULL)
        part <- delivered(part)
        if (inherits(part, "try-error")) keep(chunks[[1L]], part)
        if (identical(part, "interrupted")) stop_arg("a parallel worker was interrupted")
        if (!is.list(part) || length(part) != length(chunks)) lost_worker(chunks, n_chunks, NULL, recover)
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
