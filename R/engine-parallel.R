# Parallel back ends of the replicate engine: the progress bar and the
# multicore run of a chunk function (check_parallel() is with the checks).
# Socket clusters are in engine-snow.R, futures in engine-future.R, the
# worker shims in engine-workers.R.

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

# `recover`, for workers the user made (cl, a future plan), says how to
# replace the one that was lost: it stays in the cluster, and would fail the
# next run too.
lost_worker <- function(chunks, n_chunks, what = NULL, recover = NULL) {
    where <- if (length(chunks) == 1L) sprintf("chunk %d of %d", chunks, n_chunks) else
        sprintf("chunks %d to %d of %d", min(chunks), max(chunks), n_chunks)
    # A backend's own report can run to a paragraph: its first sentence says
    # what happened.
    if (!is.null(what)) what <- sub("(\\.|:) .*$", "", what[1L])
    stop_arg(sprintf(paste("a parallel worker stopped before returning its replicates",
                           "(%s%s): out of memory or a crash in the statistic?%s"),
                     where, if (is.null(what) || !nzchar(what)) "" else paste0("; ", what),
                     if (is.null(recover)) "" else paste0(" ", recover)))
}

recover_cluster <- paste("The cluster cl still holds the lost worker, so a next run on it would",
                         "fail too: stop it with parallel::stopCluster(cl) and make a new one, or",
                         "leave out cl and give ncpus.")
recover_plan <- paste("The future plan still holds the lost worker, so a next run under it would",
                      "fail too: set the plan again with future::plan() (the same strategy",
                      "starts new workers), or use plan(sequential).")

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
    # A run cut short (an error, an interrupt, a time limit) leaves no worker
    # behind. A second interrupt or time limit must not cut the clean-up
    # short too, so they wait for its end.
    on.exit(suspendInterrupts({
        left <- Filter(Negate(is.null), jobs)
        if (length(left)) {
            for (j in left) tools::pskill(j$pid, tools::SIGKILL)
            suppressWarnings(parallel::mccollect(left, wait = TRUE))
        }
        if (!is.null(files)) unlink(files)
    }))
    for (g in seq_along(groups)) {
        tick <- if (!is.null(files)) local({
            path <- files[[g]]
            throttled_tick(function(done, new) writeBin(as.integer(done), path))
        })
        chunks <- groups[[g]]
        # A fork is recorded before anything can stop the run. The worker
        # inherits the pause of interrupts and drops the time limits: the
        # session keeps them, and stops the workers itself when one is met.
        suspendInterrupts(jobs[[g]] <- parallel::mcparallel({
            setTimeLimit()
            setSessionTimeLimit()
            lapply(chunks, run_chunk, tick = tick)
        }, mc.set.seed = FALSE))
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
        # limit stops the run while the workers compute; a worker whose
        # result is read is forgotten in the same step.
        got <- suspendInterrupts({
            got <- suppressWarnings(parallel::mccollect(jobs[pending], wait = FALSE, timeout = 0.1))
            jobs[match(names(got), pids)] <- list(NULL)
            got
        })
        for (pid in names(got)) {
            g <- match(pid, pids)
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
            # A limit met inside readBin would leave its connection open.
            suspendInterrupts(for (g in which(!is.na(counts))) {
                if (file.exists(files[[g]]) && file.size(files[[g]]) >= 4) {
                    v <- readBin(files[[g]], "integer", 1L)
                    if (length(v)) counts[g] <- v
                }
            })
            bar$set(sizes_done + sum(counts, na.rm = TRUE))
        }
    }
    for (g in seq_along(groups)) {
        for (j in seq_along(groups[[g]])) keep(groups[[g]][[j]], results[[g]][[j]])
    }
}

# A time limit (setTimeLimit, setSessionTimeLimit) is raised as an error, but
# it is an interrupt of the run, not a failure of the statistic: it goes on as
# itself.
time_limit_messages <- c("reached elapsed time limit", "reached CPU time limit",
                         "reached session elapsed time limit", "reached session CPU time limit")

is_time_limit <- function(e) {
    msg <- conditionMessage(e)
    msg %in% time_limit_messages || msg %in% gettext(time_limit_messages, domain = "R")
}

pass_time_limit <- function(e) if (is_time_limit(e)) stop(e)
