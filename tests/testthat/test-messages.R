# Errors a user meets on ordinary calls say what went wrong in the user's
# terms, and results that hold NA say why.

test_that("panels, wild results and short series get errors in the user's terms", {
    set.seed(1)
    a <- ts(stats::filter(stats::rnorm(200), 0.6, "recursive"))
    panel <- ts_boot(list(a, a + stats::rnorm(200)), function(p) stats::cor(p[[1]], p[[2]]), 49, 10,
                     progress = FALSE)
    indep <- ts_boot(list(a, window(a, 51)), function(p) mean(p[[1]]) - mean(p[[2]]), 49, 10,
                     "stationary", panel = "independent", progress = FALSE)
    panel_msg <- paste('types "stud", "stud_sym", "bca", "calibrated", "self_normalised" and',
                       '"self_normalised_lm" need one series, not a panel: give type "norm", "basic" or "perc"')
    x <- as.numeric(Nile)
    df <- data.frame(a = x)
    df_msg <- function(arg) {
        sprintf(paste("statistic gave NA on the data frame %s (argument is not numeric or logical:",
                      "returning NA): the statistic receives the data frame itself; give %s[[1]] or",
                      "as.matrix(%s), or a statistic of a data frame (function(d) mean(d[[1]]))"),
                arg, arg, arg)
    }
    cases <- list(
        list(quote(boot_ci(panel, type = "stud")), panel_msg),
        list(quote(boot_ci(panel, type = "stud_sym")), panel_msg),
        list(quote(boot_ci(indep, type = "bca")), panel_msg),
        list(quote(boot_ci(indep, type = "calibrated")), panel_msg),
        list(quote(mn_boot(x, mean, R = 99, block_len = 99)),
             paste("x is too short for an adaptive choice of m: it starts at m = 198 (twice block_len",
                   "= 99, at least 10), beyond the 100 observations; lower block_len or give m")),
        list(quote(mn_boot(df, mean, 99)), df_msg("x")),
        list(quote(subsample(df, mean, 20)), df_msg("x")),
        list(quote(ts_boot(df, mean, 9, l = 5)), df_msg("tseries"))
    )
    for (cs in cases) {
        err <- tryCatch(eval(cs[[1]]), error = identity, warning = identity)
        expect_s3_class(err, "error")
        expect_identical(conditionMessage(err), cs[[2]], info = deparse(cs[[1]]))
        expect_identical(conditionCall(err)[[1]], cs[[1]][[1]])
    }
    # The recommended interval of a panel is one it can give.
    expect_identical(attr(boot_ci(panel), "recommended")$method, "perc")
    # A statistic of the data frame itself is as before.
    expect_equal(ts_boot(df, function(d) mean(d$a), 9, l = 5, progress = FALSE)$t0, mean(x))
    # The calibrated interval of a wild result takes the bandwidth it used,
    # which need not be whole; only a block_len2 the user gives is checked.
    set.seed(3)
    w <- ts_boot(x, mean, 49, sim = "wild", progress = FALSE)
    expect_false(w$block_len == round(w$block_len))
    ci <- suppressWarnings(boot_ci(w, conf = 0.8, type = "calibrated", R2 = 19))
    expect_true(is.finite(ci$lower) && is.finite(ci$upper))
    b <- ts_boot(x, mean, 19, l = 5, progress = FALSE)
    expect_error(boot_ci(b, type = "calibrated", block_len2 = 2.5),
                 "block_len2 must be a whole number between 1 and 2147483647", fixed = TRUE)
})

test_that("missing values: every block-length rule says what it does with them, and print explains an NA", {
    x <- replace(as.numeric(Nile), 5, NA)
    expect_message(l <- block_length(x), class = "ximra_block_len_missing")
    expect_message(block_length(x, "tapered"),
                   "x has 1 missing value: the autocovariances are those of the available pairs", fixed = TRUE)
    expect_true(all(is.finite(l)))
    expect_silent(block_length(as.numeric(Nile)))
    for (m in c("hhj", "nppi")) {
        expect_error(block_length(x, m, statistic = mean, na.rm = TRUE),
                     paste('x has 1 missing value: the statistic-aware rules ("hhj", "nppi") and the seasonal',
                           'rule need a complete series; "pw" and "tapered" take missing values'), fixed = TRUE)
    }
    set.seed(1)
    out <- capture.output(print(ts_boot(replace(Nile, 5, NA), mean, 99, progress = FALSE)))
    expect_true(any(startsWith(out, "original NA: the statistic gave NA on the data (its missing values")))
    expect_true(any(grepl("^std.error of t1\\* over the [0-9]+ of 99 replicates that are finite$", out)))
    notes <- out[seq(which(startsWith(out, "t1*")) + 1L, length(out))]
    expect_true(all(nchar(notes) <= 80L))
    out <- capture.output(print(ts_boot(replace(Nile, 5, NA), mean, 19, na.rm = TRUE, progress = FALSE)))
    expect_false(any(grepl("original NA|std.error of", out)))
})

test_that("a worker lost from the user's cluster or plan is an error that says how to recover", {
    skip_on_os("windows")
    cl <- tryCatch(parallel::makePSOCKcluster(2), error = function(e) NULL)
    skip_if(is.null(cl), "no socket cluster on this machine")
    on.exit(try(parallel::stopCluster(cl), silent = TRUE))
    parallel::clusterCall(cl, function(p) .libPaths(p), .libPaths())
    pids <- unlist(parallel::clusterCall(cl, Sys.getpid))
    # The statistic ends the second worker's process.
    dies_on <- function(pid) {
        force(pid)
        function(x) {
            if (Sys.getpid() == pid) tools::pskill(pid, tools::SIGKILL)
            mean(x)
        }
    }
    err <- tryCatch(ts_boot(Nile, dies_on(pids[2]), 200, l = 5, parallel = "snow", cl = cl,
                            progress = FALSE), error = identity)
    expect_match(conditionMessage(err), "^a parallel worker stopped before returning its replicates")
    expect_match(conditionMessage(err), "The cluster cl still holds the lost worker, so a next run on it would fail too: stop it with parallel::stopCluster(cl) and make a new one, or leave out cl and give ncpus.", fixed = TRUE)
    expect_identical(conditionCall(err)[[1]], quote(ts_boot))

    skip_if_not_installed("future")
    old <- future::plan(future::multisession, workers = 2)
    on.exit(future::plan(old), add = TRUE)
    pid <- future::value(future::future(Sys.getpid()))
    err <- tryCatch(ts_boot(Nile, dies_on(pid), 200, l = 5, parallel = "future", progress = FALSE),
                    error = identity)
    expect_match(conditionMessage(err), "The future plan still holds the lost worker, so a next run under it would fail too: set the plan again with future::plan()", fixed = TRUE)
    # As it says: the plan set again runs.
    future::plan(future::multisession, workers = 2)
    expect_s3_class(ts_boot(Nile, mean, 200, l = 5, parallel = "future", progress = FALSE), "ximra_boot")
})

test_that("a boot_ci table too wide for the console puts its notes below it", {
    set.seed(1)
    b <- ts_boot(Nile, mean, 99, l = 5, progress = FALSE)
    ci <- boot_ci(b, type = "bca")
    old <- options(width = 80)
    on.exit(options(old))
    out <- capture.output(print(ci))
    expect_length(out, 4L)
    expect_true(all(nchar(out) <= 80L))
    expect_identical(out[4], paste("note:", ci$note))
    options(width = 200)
    out <- capture.output(print(ci))
    expect_length(out, 3L)
    expect_match(out[2], "note\\s*$")
})
