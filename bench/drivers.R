# The drivers: ts_boot() one resample at a time and in batches against
# boot::tsboot, tseries::tsbootstrap and the floor; nested resampling through
# ximra:::resample_columns(); the progress bar's cost; the parallel speed-up.
#
# The floor of R replicates of the mean is R's own sample.int for the same
# number of draws, one copy of the R x n values and colMeans over them: what
# any implementation that draws with R's generator and writes every resample
# once must spend.

drivers_series <- function(n) {
    set.seed(1)
    as.numeric(stats::arima.sim(list(ar = 0.6), n))
}

bench_drivers <- function(iterations, quick = FALSE, peers = TRUE) {
    cases <- if (quick) list(c(200, 2000), c(1e4, 200)) else
        list(c(200, 1e4), c(200, 2000), c(1e4, 2000), c(1e5, 200))
    l <- 20L
    rows <- list()
    for (cs in cases) {
        n <- cs[[1]]
        R <- cs[[2]]
        x <- drivers_series(n)
        n_blocks <- ceiling(n / l)
        n_starts <- n - l + 1L
        out0 <- numeric(n * R)
        headline <- n == 200 && R == 1e4
        case <- sprintf("mean, moving blocks, n = %s, l = %d, R = %s",
                        format(n, big.mark = ",", scientific = FALSE), l,
                        format(R, big.mark = ",", scientific = FALSE))
        exprs <- list(
            `ts_boot batch` = quote(ts_boot(x, colMeans, R, l = l, sim = "moving", batch = TRUE,
                                            progress = FALSE)),
            `ts_boot one at a time` = quote(ts_boot(x, mean, R, l = l, sim = "moving", progress = FALSE)),
            floor = quote({
                k <- sample.int(n_starts, R * n_blocks, replace = TRUE)
                y <- out0 + 0
                dim(y) <- c(n, R)
                colMeans(y)
            }))
        kinds <- list(`ts_boot one at a time` = "peer", floor = "floor")
        targets <- list(`ts_boot one at a time` = if (headline) 5 else NA,
                        floor = if (headline) 1.5 else NA)
        slow <- character()
        if (peers && have("boot")) {
            exprs$`boot::tsboot` <- quote(boot::tsboot(x, mean, R = R, l = l, sim = "fixed"))
            kinds$`boot::tsboot` <- "peer"
            targets$`boot::tsboot` <- if (headline) 50 else NA
            slow <- c(slow, "boot::tsboot")
        }
        if (peers && have("tseries")) {
            exprs$`tseries::tsbootstrap` <- quote(tseries::tsbootstrap(x, nb = R, statistic = mean,
                                                                       b = l, type = "block"))
            kinds$`tseries::tsbootstrap` <- "peer"
            targets$`tseries::tsbootstrap` <- NA
            slow <- c(slow, "tseries::tsbootstrap")
        }
        rows[[length(rows) + 1L]] <- compare_case("drivers", case, exprs, kinds, targets,
                                                  iterations, slow = slow, slow_iterations = 3L)
    }
    do.call(rbind, rows)
}

# The double block bootstrap's inner loop: for each of 999 outer resamples,
# 249 inner resamples of it and their means. "one plan" draws every inner
# batch from the series' own plan; "a plan per outer resample" builds the
# plan of each outer resample first, as a calibrated interval does.
bench_nested <- function(iterations, quick = FALSE) {
    n <- 500L
    l <- 10L
    outer_R <- if (quick) 99L else 999L
    inner_R <- 249L
    x <- drivers_series(n)
    plan <- ximra:::scheme_plan(x, "moving", l)
    outers <- ximra:::resample_columns(plan, outer_R)
    n_blocks <- ceiling(n / l)
    n_starts <- n - l + 1L
    out0 <- numeric(n * inner_R)
    case <- sprintf("%d x %d resamples of the mean, moving blocks, n = %d, l = %d",
                    outer_R, inner_R, n, l)
    exprs <- list(
        `a plan per outer resample` = quote(for (i in seq_len(outer_R)) {
            p <- ximra:::scheme_plan(outers[, i], "moving", l)
            m <- colMeans(ximra:::resample_columns(p, inner_R))
        }),
        `one plan` = quote(for (i in seq_len(outer_R)) m <- colMeans(ximra:::resample_columns(plan, inner_R))),
        floor = quote(for (i in seq_len(outer_R)) {
            k <- sample.int(n_starts, inner_R * n_blocks, replace = TRUE)
            y <- out0 + 0
            dim(y) <- c(n, inner_R)
            m <- colMeans(y)
        }))
    kinds <- list(`one plan` = "variant", floor = "floor")
    targets <- list(`one plan` = 2, floor = 2)
    compare_case("nested", case, exprs, kinds, targets, max(3L, iterations %/% 3L))
}

# With the bar against without, R = 2e4 on Nile: serially, on two forked
# workers, on a cluster of two socket workers made beforehand (and on one
# that ts_boot makes), and under a multisession plan of two workers. The two
# differ by a few ms: five alternating rounds, so that a change of load falls
# on both.
bench_progress <- function(iterations, quick = FALSE) {
    R <- if (quick) 4000L else 2e4L
    # The bar is as wide as the console; run.R widens it for its tables.
    old_width <- options(width = 80)
    on.exit(options(old_width), add = TRUE)
    null <- file(nullfile(), "w")
    sink(null)
    on.exit({
        sink()
        close(null)
    }, add = TRUE)
    cl <- parallel::makePSOCKcluster(2)
    on.exit(parallel::stopCluster(cl), add = TRUE)
    parallel::clusterCall(cl, function(paths) .libPaths(paths), .libPaths())
    ways <- list(serial = list(parallel = "no"),
                 `2 forked workers` = list(parallel = "multicore", ncpus = 2),
                 `2 socket workers` = list(parallel = "snow", cl = cl),
                 `2 socket workers, made by ts_boot` = list(parallel = "snow", ncpus = 2))
    if (have("future")) ways$`future, multisession, 2 workers` <- list(parallel = "future")
    rows <- list()
    for (nm in names(ways)) {
        if (nm == "future, multisession, 2 workers") {
            old <- future::plan(future::multisession, workers = 2)
            # Start the workers before the timing.
            future::value(future::future(NULL))
        }
        args <- ways[[nm]]
        with_bar <- as.call(c(list(quote(ts_boot), quote(Nile), quote(mean), R, l = 5, sim = "moving"),
                              args, list(progress = TRUE)))
        without <- with_bar
        without$progress <- FALSE
        exprs <- list(`with the bar` = with_bar, `without the bar` = without)
        row <- compare_case("progress bar", sprintf("R = %s on Nile, %s",
                                                   format(R, big.mark = ","), nm),
                            exprs, list(`without the bar` = "floor"),
                            list(`without the bar` = 1.05), max(iterations, 25L), rounds = 5L,
                            memory = FALSE)
        rows[[length(rows) + 1L]] <- row
        if (nm == "future, multisession, 2 workers") future::plan(old)
    }
    do.call(rbind, rows)
}

# The speed-up of w workers over one at R = 1e5 (mean of a series of 200,
# moving blocks, one resample at a time: the path whose replicates cost the
# most R time). Workers: 1, 2, 4 and 8, as many as `max_workers` allows.
bench_parallel <- function(iterations, quick = FALSE, max_workers = 4L) {
    R <- if (quick) 2e4L else 1e5L
    x <- drivers_series(200)
    workers <- c(2L, 4L, 8L)
    workers <- workers[workers <= max_workers]
    serial <- quote(ts_boot(x, mean, R, l = 20, sim = "moving", progress = FALSE))
    rows <- list()
    for (w in workers) {
        cl <- parallel::makePSOCKcluster(w)
        parallel::clusterCall(cl, function(paths) .libPaths(paths), .libPaths())
        exprs <- list(
            forked = bquote(ts_boot(x, mean, R, l = 20, sim = "moving", parallel = "multicore",
                                    ncpus = .(w), progress = FALSE)),
            `one worker` = serial)
        rows[[length(rows) + 1L]] <- compare_case(
            "parallel speed-up", sprintf("R = %s, %d forked workers", format(R, big.mark = ","), w),
            exprs, list(`one worker` = "peer"), list(`one worker` = 0.6 * w),
            max(3L, iterations %/% 5L), memory = FALSE)
        exprs <- list(
            socket = quote(ts_boot(x, mean, R, l = 20, sim = "moving", parallel = "snow", cl = cl,
                                   progress = FALSE)),
            `one worker` = serial)
        rows[[length(rows) + 1L]] <- compare_case(
            "parallel speed-up", sprintf("R = %s, %d socket workers", format(R, big.mark = ","), w),
            exprs, list(`one worker` = "peer"), list(`one worker` = 0.6 * w),
            max(3L, iterations %/% 5L), memory = FALSE)
        parallel::stopCluster(cl)
        if (have("future")) {
            old <- future::plan(future::multisession, workers = w)
            future::value(future::future(NULL))
            exprs <- list(
                future = quote(ts_boot(x, mean, R, l = 20, sim = "moving", parallel = "future",
                                       progress = FALSE)),
                `one worker` = serial)
            rows[[length(rows) + 1L]] <- compare_case(
                "parallel speed-up", sprintf("R = %s, future multisession, %d workers",
                                             format(R, big.mark = ","), w),
                exprs, list(`one worker` = "peer"), list(`one worker` = 0.6 * w),
                max(3L, iterations %/% 5L), memory = FALSE)
            future::plan(old)
        }
    }
    do.call(rbind, rows)
}
