# Bootstrap drivers: "boot" objects that the boot package accepts, replicates
# drawn from fixed chunks of L'Ecuyer-CMRG streams, parallel runs equal to
# sequential ones.

# The replicates as the drivers define them: one draw of the user's generator
# seeds the streams, and each chunk of 50 replicates runs on its own stream.
ref_replicates <- function(R, one) {
    start <- sample.int(.Machine$integer.max, 1L)
    user <- .Random.seed
    on.exit(assign(".Random.seed", user, envir = globalenv()))
    set.seed(start, kind = "L'Ecuyer-CMRG")
    stream <- .Random.seed
    out <- numeric(0)
    for (chunk in seq_len(ceiling(R / 50))) {
        assign(".Random.seed", stream, envir = globalenv())
        for (r in seq_len(min(50, R - 50 * (chunk - 1)))) out <- c(out, one())
        stream <- parallel::nextRNGStream(stream)
    }
    out
}

test_that("replicates are the statistic of resamples drawn from chunk streams", {
    cases <- list(
        list(quote(ts_boot(Nile, mean, 120, 10, "moving")), function() mean(block_resample(Nile, 10))),
        list(quote(ts_boot(Nile, mean, 60, 6.5, "stationary")), function() mean(stationary_resample(Nile, 6.5))),
        list(quote(field_boot(volcano, max, 55, "circular", c(9, 7))),
             function() max(field_resample(volcano, c(9, 7), "circular")))
    )
    for (cs in cases) {
        set.seed(11)
        b <- eval(cs[[1]])
        after <- .Random.seed
        set.seed(11)
        expect_identical(b$t[, 1], ref_replicates(b$R, cs[[2]]))
        expect_identical(after, .Random.seed)
    }
})

test_that("the drivers' results work with boot.ci, print and plot", {
    set.seed(1)
    w <- mm1_path(400, 0.7, 1)
    runs <- list(
        ts_boot(Nile, mean, 99, 10, "moving"),
        ts_boot(Nile, mean, 99, 10, "circular"),
        ts_boot(Nile, mean, 99, 10, "nonoverlapping"),
        ts_boot(Nile, mean, 99, sim = "stationary"),
        ts_boot(nottem, mean, 99, sim = "seasonal"),
        ts_boot(w, mean, 99, sim = "regen", atom = 0),
        ts_boot(log10(lynx), mean, 99, sim = "markov", h = 0.2),
        ts_boot(LakeHuron, mean, 99, sim = "sieve", order = 2),
        field_boot(volcano, mean, 99, "moving", c(8, 8))
    )
    headers <- c("MOVING BLOCK BOOTSTRAP FOR TIME SERIES", "CIRCULAR BLOCK BOOTSTRAP FOR TIME SERIES",
                 "NON-OVERLAPPING BLOCK BOOTSTRAP FOR TIME SERIES", "STATIONARY BOOTSTRAP FOR TIME SERIES",
                 "SEASONAL BLOCK BOOTSTRAP FOR TIME SERIES", "REGENERATIVE BOOTSTRAP FOR TIME SERIES",
                 "SMOOTHED MARKOV BOOTSTRAP FOR TIME SERIES", "AUTOREGRESSIVE SIEVE BOOTSTRAP FOR TIME SERIES",
                 "MOVING BLOCK BOOTSTRAP FOR A 2-D RANDOM FIELD")
    grDevices::pdf(NULL)
    on.exit(grDevices::dev.off())
    for (i in seq_along(runs)) {
        b <- runs[[i]]
        expect_s3_class(b, "boot")
        expect_identical(dim(b$t), c(99L, 1L))
        expect_true(all(is.finite(b$t)))
        ci <- boot::boot.ci(b, type = c("norm", "basic", "perc"))
        expect_s3_class(ci, "bootci")
        expect_identical(dim(ci$percent), c(1L, 5L))
        expect_true(ci$percent[4] < ci$percent[5] && ci$normal[2] < ci$normal[3])
        printed <- capture.output(print(b))
        expect_true(headers[i] %in% printed, info = headers[i])
        expect_silent(plot(b))
    }
    expect_true("Block dimensions 8 x 8, resample dimensions 87 x 61" %in% capture.output(print(runs[[9]])))
    expect_identical(runs[[5]]$block_len, 12L)
})

test_that("the automatic block length is chosen once and kept on the result", {
    set.seed(2)
    b <- ts_boot(Nile, mean, 20, sim = "moving")
    expect_identical(b$block_len, as.integer(block_length(Nile, round = TRUE)[1, "circular"]))
    b <- ts_boot(Nile, mean, 20, "auto", "stationary")
    expect_identical(b$block_len, unname(block_length(Nile)[1, "stationary"]))
    expect_identical(b$l, signif(b$block_len, 4))
})

test_that("statistics of several values and extra arguments pass through", {
    set.seed(3)
    b <- ts_boot(Nile, function(x, probs) quantile(x, probs), 30, 10, "circular", probs = c(0.1, 0.9))
    expect_identical(dim(b$t), c(30L, 2L))
    expect_identical(b$t0, quantile(Nile, c(0.1, 0.9)))
    # The statistic sees a resample of the data's kind.
    set.seed(4)
    seen <- NULL
    ts_boot(Nile, function(x) { seen <<- tsp(x); 0 }, 2, 5, "moving")
    expect_identical(seen, tsp(Nile))
})

test_that("the user's generator kind is restored and advanced by one draw", {
    old <- RNGkind()
    on.exit(RNGkind(old[1], old[2], old[3]))
    RNGkind("Wichmann-Hill")
    set.seed(5)
    ts_boot(Nile, mean, 70, 5, "moving")
    expect_identical(RNGkind()[1], "Wichmann-Hill")
    after <- .Random.seed
    set.seed(5)
    sample.int(.Machine$integer.max, 1L)
    expect_identical(after, .Random.seed)
})

test_that("one, two and three workers give the same replicates", {
    skip_on_os("windows")
    set.seed(6)
    one <- ts_boot(Nile, mean, 230, 8, "stationary")
    set.seed(6)
    two <- ts_boot(Nile, mean, 230, 8, "stationary", parallel = "multicore", ncpus = 2)
    set.seed(6)
    three <- ts_boot(Nile, mean, 230, 8, "stationary", parallel = "multicore", ncpus = 3)
    expect_identical(one$t, two$t)
    expect_identical(one$t, three$t)
    set.seed(6)
    field_one <- field_boot(volcano, mean, 120, "moving", 6)
    set.seed(6)
    field_two <- field_boot(volcano, mean, 120, "moving", 6, parallel = "multicore", ncpus = 2)
    expect_identical(field_one$t, field_two$t)
})

test_that("a cluster of workers gives the same replicates", {
    cl <- parallel::makePSOCKcluster(2)
    on.exit(parallel::stopCluster(cl))
    parallel::clusterCall(cl, function(paths) .libPaths(paths), .libPaths())
    set.seed(7)
    local <- ts_boot(nottem, mean, 110, sim = "seasonal")
    set.seed(7)
    remote <- ts_boot(nottem, mean, 110, sim = "seasonal", parallel = "snow", cl = cl)
    expect_identical(local$t, remote$t)
})

test_that("progress is shown only when asked for", {
    set.seed(8)
    expect_silent(ts_boot(Nile, mean, 20, 5, "moving"))
    out <- capture.output(ts_boot(Nile, mean, 20, 5, "moving", progress = TRUE))
    expect_match(paste(out, collapse = ""), "100%", fixed = TRUE)
})

test_that("driver arguments are checked with messages that name them", {
    bad_len <- local({
        k <- 0
        function(x) {
            k <<- k + 1
            if (k > 3) c(1, 2) else 1
        }
    })
    cases <- list(
        list(quote(ts_boot(Nile, mean, 0, 5, "moving")), "R must be a whole number between 1 and 2147483647"),
        list(quote(ts_boot(Nile, mean, 10.5, 5, "moving")), "R must be a whole number between 1 and 2147483647"),
        list(quote(ts_boot(Nile, function(x) "a", 10, 5, "moving")), "statistic must return a numeric vector"),
        list(quote(ts_boot(Nile, bad_len, 10, 5, "moving")),
             "statistic must return a numeric vector of the same length for every resample"),
        list(quote(ts_boot(Nile, mean, 10, 5, "moving", ncpus = 0)), "ncpus must be a whole number between 1 and 2147483647"),
        list(quote(ts_boot(Nile, mean, 10, 5, "moving", parallel = "snow", cl = 1)),
             "cl must be a cluster made by the parallel package"),
        list(quote(ts_boot(Nile, mean, 10, 5, "moving", progress = NA)), "progress must be TRUE or FALSE"),
        list(quote(ts_boot(Nile, mean, 10, 200, "moving")),
             'l must be "auto" or a whole number between 1 and length(tseries)'),
        list(quote(ts_boot(Nile, mean, 10, sim = "regen")), "give exactly one of atom and regen"),
        list(quote(field_boot(volcano, mean, 10, "moving", 100)), "block_dim must be whole numbers between 1 and dim(x)"),
        list(quote(field_boot(Nile, mean, 10, "moving", 2)), "x must be a numeric matrix or 3-D array")
    )
    for (cs in cases) expect_error(eval(cs[[1]]), cs[[2]], fixed = TRUE, info = deparse(cs[[1]]))
})
