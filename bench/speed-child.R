# One child of bench/speed-engine.R: loads one build of ximra (two builds of
# one package cannot share an R process), times the job's expressions with
# bench::mark in alternating mini-rounds, and saves the raw times.
#
#   Rscript bench/speed-child.R JOB.rds OUT.rds      (written by speed-engine.R)

args <- commandArgs(trailingOnly = TRUE)
job <- readRDS(args[[1]])
.libPaths(c(job$lib, job$tool_libs, .libPaths()))
suppressPackageStartupMessages(library(ximra))
source(file.path(job$bench_dir, "speed-floor.R"))
floor_mean <- floor_load(job$bench_dir, job$floor_dir)
index_fill <- attr(floor_mean, "index_fill")
index_memset <- attr(floor_mean, "index_memset")
extra <- eval(parse(text = paste0("list(", job$extra, ")"))[[1]])

series <- function(n) {
    set.seed(1)
    as.numeric(arima.sim(list(ar = 0.6), n))
}

# ts_boot(x, mean, R, block_len = 20, ...) as a call on the symbol x, so that
# the call kept in the result does not carry the series.
ximra_call <- function(R, scheme, threads, keep = FALSE) {
    as.call(c(list(quote(ts_boot), quote(x), quote(mean), R = R, block_len = 20, sim = scheme,
                   threads = threads, progress = FALSE),
              if (keep) list(keep_indices = TRUE), extra))
}

# Raw times (s) of each expression, in mini-rounds that alternate them.
time_alternating <- function(exprs, env) {
    times <- setNames(vector("list", length(exprs)), names(exprs))
    for (r in seq_len(job$mini_rounds)) {
        for (nm in names(exprs)) {
            m <- bench::mark(exprs = exprs[nm], env = env, min_time = job$min_time,
                             min_iterations = 1, max_iterations = 500, check = FALSE,
                             filter_gc = FALSE, memory = FALSE, time_unit = "s")
            times[[nm]] <- c(times[[nm]], as.numeric(m$time[[1]]))
        }
    }
    times
}

proc_status <- function() {
    s <- readLines("/proc/self/status")
    kb <- function(key) as.numeric(gsub("\\D", "", s[startsWith(s, key)])) * 1024
    c(rss = kb("VmRSS:"), hwm = kb("VmHWM:"))
}

rows <- list()
add <- function(...) rows[[length(rows) + 1L]] <<- data.frame(..., stringsAsFactors = FALSE)
env <- environment()
for (i in seq_len(nrow(job$cells))) {
    n <- job$cells$n[i]
    R <- job$cells$R[i]
    x <- series(n)
    for (scheme in job$schemes) {
        exprs <- switch(job$mode,
            serial = list(ximra = ximra_call(R, scheme, 1L),
                          floor = bquote(floor_mean(x, .(R), 20, .(scheme))),
                          # the cost of a call that is not its replicates
                          fixed = ximra_call(1, scheme, 1L),
                          floor_fixed = bquote(floor_mean(x, 1, 20, .(scheme)))),
            threads = list(threads1 = ximra_call(R, scheme, 1L),
                           threads4 = ximra_call(R, scheme, 4L)),
            keep = list(plain = ximra_call(R, scheme, 1L),
                        keep = ximra_call(R, scheme, 1L, keep = TRUE),
                        index_floor = bquote(index_fill(.(n), .(R), 20L)),
                        memset = bquote(index_memset(.(n), .(R), FALSE)),
                        memset_huge = bquote(index_memset(.(n), .(R), TRUE))),
            # the same on four threads (the floors stay one-thread memsets)
            keep4 = list(plain = ximra_call(R, scheme, 4L),
                         keep = ximra_call(R, scheme, 4L, keep = TRUE),
                         index_floor = bquote(index_fill(.(n), .(R), 20L)),
                         memset = bquote(index_memset(.(n), .(R), FALSE)),
                         memset_huge = bquote(index_memset(.(n), .(R), TRUE))),
            # boot's tsboot, the peer that R users have (tseries where installed)
            peers = c(list(`boot::tsboot` = if (scheme == "stationary")
                               quote(boot::tsboot(x, mean, R, l = 20, sim = "geom"))
                           else bquote(boot::tsboot(x, mean, R, l = 20, sim = "fixed",
                                                    endcorr = .(scheme == "circular")))),
                      if (requireNamespace("tseries", quietly = TRUE) && scheme != "circular")
                          list(`tseries::tsbootstrap` = bquote(tseries::tsbootstrap(
                              x, nb = R, statistic = mean, b = 20,
                              type = .(if (scheme == "stationary") "stationary" else "block"))))),
            mem = NULL)
        if (job$mode == "mem") {
            # Peak resident memory of one call above the memory before it
            # (the kernel's high-water mark, reset first), and R's own count
            # of the largest heap it used.
            call <- ximra_call(R, scheme, 1L, keep = job$keep)
            invisible(gc(reset = TRUE))
            before <- proc_status()
            cat("5", file = "/proc/self/clear_refs")
            res <- eval(call, env)
            after <- proc_status()
            g <- gc()
            idx <- if (job$keep) res$indices
            add(mode = "mem", n = n, R = R, scheme = scheme, keep = job$keep,
                peak_extra = after[["hwm"]] - before[["rss"]],
                r_max_used = sum(g[, ncol(g)]) * 2^20,
                index_bytes = if (is.null(idx)) NA_real_ else as.numeric(utils::object.size(idx)),
                index_type = if (is.null(idx)) NA_character_ else typeof(idx))
            rm(res, idx)
            next
        }
        message(sprintf("  [%s] %s %s: n = %g, R = %g, %s", format(Sys.time(), "%H:%M:%S"),
                        job$build, job$mode, n, R, scheme))
        times <- time_alternating(exprs, env)
        for (nm in names(times))
            add(mode = job$mode, n = n, R = R, scheme = scheme, expr = nm,
                median = stats::median(times[[nm]]), iterations = length(times[[nm]]))
    }
}
out <- do.call(rbind, rows)
out$build <- job$build
out$round <- job$round
saveRDS(out, args[[2]])
