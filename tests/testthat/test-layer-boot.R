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
        list(quote(ts_boot(Nile, mean, 120, 10, "moving", rng = "r")), function() mean(block_resample(Nile, 10))),
        list(quote(ts_boot(Nile, mean, 60, 6.5, "stationary", rng = "r")),
             function() mean(stationary_resample(Nile, 6.5))),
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

test_that("one and two workers give the same replicates, however the chunks divide", {
    skip_on_os("windows")
    # At most two worker processes: R CMD check --as-cran limits the cores.
    set.seed(6)
    one <- ts_boot(Nile, mean, 230, 8, "stationary", rng = "r")
    set.seed(6)
    two <- ts_boot(Nile, mean, 230, 8, "stationary", parallel = "multicore", ncpus = 2, rng = "r")
    expect_identical(one$t, two$t)
    # Three chunks over two workers, the last chunk of one replicate.
    set.seed(6)
    one <- ts_boot(Nile, mean, 101, 8, "stationary", rng = "r")
    set.seed(6)
    two <- ts_boot(Nile, mean, 101, 8, "stationary", parallel = "multicore", ncpus = 2, rng = "r")
    expect_identical(one$t, two$t)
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

# boot::tsboot's documented examples, run through ts_boot with the same
# arguments: the replicates must agree with tsboot's within Monte Carlo error.
# The tolerance is 4 standard errors of the difference of the two means and
# of the log ratio of the two standard deviations.
expect_same_distribution <- function(a, b, info) {
    se_mean <- sqrt(var(a) / length(a) + var(b) / length(b))
    expect_lt(abs(mean(a) - mean(b)), 4 * se_mean, label = paste(info, "mean"))
    se_log_sd <- sqrt(1 / (2 * (length(a) - 1)) + 1 / (2 * (length(b) - 1)))
    expect_lt(abs(log(sd(a) / sd(b))), 4 * se_log_sd, label = paste(info, "sd"))
}

test_that("tsboot's examples give tsboot's results within Monte Carlo error", {
    lynx.fun <- function(tsb) {
        ar.fit <- ar(tsb, order.max = 25)
        c(ar.fit$order, mean(tsb), tsb)
    }
    lynx.ar <- ar(log(lynx))
    lynx.model <- list(order = c(lynx.ar$order, 0, 0), ar = lynx.ar$ar)
    lynx.res <- lynx.ar$resid[!is.na(lynx.ar$resid)]
    lynx.res <- lynx.res - mean(lynx.res)
    lynx.sim <- function(res, n.sim, ran.args) {
        rg1 <- function(n, res) sample(res, n, replace = TRUE)
        mean(ran.args$ts) + ts(arima.sim(model = ran.args$model, n = n.sim,
                                         rand.gen = rg1, res = as.vector(res)))
    }
    lynx.black <- function(res, n.sim, ran.args) {
        mean(ran.args$ts) + ts(arima.sim(model = ran.args$model, n = n.sim, innov = res))
    }
    args <- list(ts = log(lynx), model = lynx.model)
    r1 <- function(x) c(mean(x), acf(x, lag.max = 1, plot = FALSE)$acf[2])
    R <- 200
    calls <- list(
        geom = quote(f(log(lynx), r1, R = R, l = 20, sim = "geom")),
        fixed = quote(f(log(lynx), r1, R = R, l = 20, sim = "fixed")),
        fixed_no_endcorr = quote(f(log(lynx), r1, R, 20, "fixed", FALSE)),
        model = quote(f(lynx.res, lynx.fun, R = R, sim = "model", n.sim = 114, orig.t = FALSE,
                        ran.gen = lynx.sim, ran.args = args)),
        black_fixed = quote(f(lynx.res, lynx.fun, R = R, l = 20, sim = "fixed", n.sim = 114,
                              orig.t = FALSE, ran.gen = lynx.black, ran.args = args)),
        black_geom = quote(f(lynx.res, lynx.fun, R = R, l = 20, sim = "geom", n.sim = 114,
                             orig.t = FALSE, ran.gen = lynx.black, ran.args = args)),
        scramble = quote(f(log(lynx), r1, R, sim = "scramble")),
        scramble_margins = quote(f(log(lynx), r1, R, sim = "scramble", norm = FALSE))
    )
    for (nm in names(calls)) {
        set.seed(101)
        theirs <- eval(calls[[nm]], list(f = boot::tsboot))
        set.seed(202)
        ours <- eval(calls[[nm]], list(f = ts_boot))
        expect_identical(dim(ours$t), dim(theirs$t), info = nm)
        expect_identical(ours$t0, theirs$t0, info = nm)
        # A scrambled series keeps its mean (exactly, with observed margins).
        for (j in if (startsWith(nm, "scramble")) 2 else 1:2) {
            expect_same_distribution(ours$t[, j], theirs$t[, j], paste(nm, j))
        }
    }
})

test_that("tsboot's schemes run ximra's equivalents draw for draw", {
    pairs <- list(
        list(quote(ts_boot(Nile, mean, 60, 7, "fixed")), quote(ts_boot(Nile, mean, 60, 7, "circular"))),
        list(quote(ts_boot(Nile, mean, 60, 7, "fixed", endcorr = FALSE)),
             quote(ts_boot(Nile, mean, 60, 7, "moving"))),
        list(quote(ts_boot(Nile, mean, 60, 7, "geom")), quote(ts_boot(Nile, mean, 60, 7, "stationary"))),
        list(quote(ts_boot(Nile, mean, 60, 7)), quote(ts_boot(Nile, mean, 60, block_len = 7, sim = "moving"))),
        list(quote(ts_boot(Nile, mean, 60, 7, keep_indices = TRUE)), quote(ts_boot(Nile, mean, 60, 7))),
        list(quote(ts_boot(Nile, mean, 60, 7, orig.t = FALSE)), quote(ts_boot(Nile, mean, 60, 7)))
    )
    for (p in pairs) {
        set.seed(9)
        a <- eval(p[[1]])
        set.seed(9)
        b <- eval(p[[2]])
        expect_identical(a$t, b$t, info = deparse(p[[1]]))
    }
    set.seed(9)
    expect_null(ts_boot(Nile, mean, 5, 7, orig.t = FALSE)$t0)
    b <- ts_boot(Nile, mean, 5, 7, "fixed")
    expect_identical(c(b$scheme, b$sim_called), c("circular", "fixed"))
    expect_identical(ts_boot(Nile, length, 3, 7, n.sim = 50)$t[, 1], rep(50, 3))
})

test_that("the statistic receives what tsboot gives, or the series' own kind", {
    seen <- NULL
    grab <- function(x) {
        seen <<- x
        0
    }
    mts <- ts(matrix(as.double(1:60), 30, dimnames = list(NULL, c("a", "b"))), frequency = 4)
    df <- data.frame(a = 1:30, b = as.double(31:60) + sin(1:30))
    cases <- list(
        list(quote(ts_boot(Nile, grab, 1, 5, "fixed")), function(y) is.double(y) && is.null(attributes(y))),
        list(quote(ts_boot(Nile, grab, 1, 5, "geom")), function(y) is.double(y) && is.null(attributes(y))),
        list(quote(ts_boot(Nile, grab, 1, 5, "circular")), function(y) identical(tsp(y), tsp(Nile))),
        list(quote(ts_boot(mts, grab, 1, 5, "geom")),
             function(y) is.matrix(y) && !is.ts(y) && identical(colnames(y), c("a", "b"))),
        list(quote(ts_boot(mts, grab, 1, 5, "stationary")),
             function(y) is.ts(y) && identical(tsp(y), tsp(mts)) && identical(colnames(y), c("a", "b"))),
        list(quote(ts_boot(df, grab, 1, 5, "moving")),
             function(y) is.data.frame(y) && identical(names(y), c("a", "b")) && is.integer(y$a) &&
                 identical(df$b[y$a], y$b) && identical(attr(y, "row.names"), 1:30)),
        list(quote(ts_boot(1:30, grab, 1, 5, "fixed")), function(y) is.integer(y) && all(y %in% 1:30)),
        list(quote(ts_boot(Nile, grab, 1, sim = "scramble")), function(y) identical(tsp(y), tsp(Nile))),
        list(quote(ts_boot(df, grab, 1, sim = "sieve", order = 1)),
             function(y) is.data.frame(y) && identical(dim(y), c(30L, 2L)) && identical(names(y), c("a", "b"))),
        list(quote(ts_boot(mts, grab, 1, sim = "scramble")),
             function(y) is.ts(y) && identical(dim(y), c(30L, 2L)) && identical(tsp(y), tsp(mts)))
    )
    set.seed(10)
    for (cs in cases) {
        seen <- NULL
        eval(cs[[1]])
        expect_true(cs[[2]](seen), info = deparse(cs[[1]]))
    }
})

test_that("the kept indices reproduce the replicates in boot.array's layout", {
    set.seed(11)
    x <- ts(as.double(1:40) + rnorm(40), frequency = 4)
    for (sim in c("moving", "circular", "nonoverlapping", "stationary", "seasonal", "fixed", "geom")) {
        f <- function(y) c(mean(y), y[1])
        b <- ts_boot(x, f, 30, if (sim != "seasonal") 3, sim, n.sim = 37, keep_indices = TRUE)
        idx <- ximra::boot.array(b)
        expect_identical(dim(idx), c(30L, 37L), info = sim)
        expect_true(is.integer(idx) && all(idx >= 1L & idx <= 40L), info = sim)
        expect_equal(t(apply(idx, 1, function(i) f(as.double(x)[i]))), b$t, info = sim)
        freq <- ximra::boot.array(b, indices = FALSE)
        expect_identical(dim(freq), c(30L, 40L))
        expect_equal(rowSums(freq), rep(37, 30))
        expect_identical(freq[2, ], tabulate(idx[2, ], 40L))
    }
    # Post-blackening: the indices are those of the block resample.
    set.seed(12)
    b <- ts_boot(x, function(y) y[1:3], 10, 4, "moving", ran.gen = function(y, n, a) y * a,
                 ran.args = 2, keep_indices = TRUE)
    expect_equal(b$t, 2 * matrix(as.double(x)[ximra::boot.array(b)[, 1:3]], 10))
})

test_that("index-based tools of boot say why they do not apply", {
    set.seed(13)
    kept <- ts_boot(Nile, mean, 20, 5, keep_indices = TRUE)
    plain <- ts_boot(Nile, mean, 20, 5)
    markov <- ts_boot(Nile, mean, 20, sim = "markov")
    field <- field_boot(volcano, mean, 20, "moving", 10)
    cases <- list(
        list(quote(ximra::boot.array(plain)), "the resample indices were not kept"),
        list(quote(ximra::boot.array(markov)), 'sim = "markov" does not keep its resamples as indices'),
        list(quote(ximra::boot.array(field)), "field_boot() does not keep its resamples as indices"),
        list(quote(ximra::jack.after.boot(kept)), "jack.after.boot() removes one observation at a time"),
        list(quote(ximra::empinf(kept)), "empinf() estimates the influence of each observation"),
        # boot's own functions refuse these objects rather than redraw other indices.
        list(quote(boot::boot.array(kept)), "index array not defined"),
        list(quote(boot::empinf(kept)), "index array not defined"),
        list(quote(boot::jack.after.boot(plain)), "index array not defined")
    )
    for (cs in cases) expect_error(eval(cs[[1]]), cs[[2]], fixed = TRUE, info = deparse(cs[[1]]))
    # Other objects go on to boot's own functions.
    set.seed(14)
    ordinary <- boot::boot(1:10, function(d, i) mean(d[i]), 20)
    expect_identical(ximra::boot.array(ordinary), boot::boot.array(ordinary))
})

test_that("an automatic block length of 1 says so, and the message can be silenced", {
    set.seed(15)
    expect_message(ts_boot(log(lynx), mean, 5), class = "ximra_block_len_one")
    expect_message(ts_boot(log(lynx), mean, 5), "the rule's weighted autocorrelations at lags 1 to 16 cancel")
    expect_silent(suppressMessages(ts_boot(log(lynx), mean, 5), classes = "ximra_block_len_one"))
    expect_message(block_resample(log(lynx)), class = "ximra_block_len_one")
    expect_silent(ts_boot(Nile, mean, 5))
})

test_that("arguments that do not apply to the scheme, and other traps, are errors that say so", {
    stat_type <- function(x, type) if (type == "mean") mean(x) else median(x)
    cases <- list(
        list(quote(ts_boot(Nile, mean, 9, l = 20, sim = "markov")),
             'l does not apply to sim = "markov"; it is used by sim = "moving", "circular"'),
        list(quote(ts_boot(Nile, mean, 9, 20, "moving", endcorr = FALSE)),
             'endcorr does not apply to sim = "moving"; it is used by sim = "seasonal", "fixed"'),
        list(quote(ts_boot(Nile, mean, 9, 20, "geom", endcorr = FALSE)), 'endcorr does not apply to sim = "geom"'),
        list(quote(ts_boot(Nile, mean, 9, sim = "scramble", n.sim = 50)), 'n.sim does not apply to sim = "scramble"'),
        list(quote(ts_boot(Nile, mean, 9, sim = "markov", n.sim = 50)), 'n.sim does not apply to sim = "markov"'),
        list(quote(ts_boot(Nile, mean, 9, ran.gen = identity, sim = "sieve")), 'ran.gen does not apply to sim = "sieve"'),
        list(quote(ts_boot(Nile, mean, 9, sim = "moving", period = 12)), 'period does not apply to sim = "moving"'),
        list(quote(ts_boot(Nile, mean, 9, sim = "stationary", h = 1)), 'h does not apply to sim = "stationary"'),
        list(quote(ts_boot(Nile, mean, 9, sim = "circular", order = 1)), 'order does not apply to sim = "circular"'),
        list(quote(ts_boot(Nile, mean, 9, sim = "sieve", atom = 1)), 'atom does not apply to sim = "sieve"'),
        list(quote(ts_boot(Nile, mean, 9, norm = FALSE)), 'norm does not apply to sim = "moving"'),
        list(quote(ts_boot(Nile, mean, 9, sim = "markov", keep_indices = TRUE)),
             'keep_indices does not apply to sim = "markov"'),
        list(quote(ts_boot(Nile, mean, 9, 5, block_len = 5)), "give l or block_len, not both"),
        list(quote(ts_boot(list(Nile, Nile), function(p) 1, 9, 5, keep_indices = TRUE)),
             "keep_indices = TRUE keeps the time indices of one series, not of a panel of series"),
        list(quote(ts_boot(Nile, mean, 9, l = 20, ran.gen = function(x, n, a) x)),
             'l does not apply to sim = "model" (sim was not given, and is "model" because ran.gen was'),
        list(quote(ts_boot(Nile, mean, 9, endcorr = FALSE)),
             'endcorr does not apply to sim = "moving" (sim was not given, and is "moving")'),
        list(quote(ts_boot(Nile, mean, 9, "stationary")),
             'l, the fourth argument as in tsboot, is the block length, and "stationary" is a scheme'),
        list(quote(ts_boot(Nile, mean, 9, "circular", 8)),
             'l, the fourth argument as in tsboot, is the block length, and "circular" is a scheme'),
        list(quote(ts_boot(Nile, mean, 9, sim = "model")), 'sim = "model" needs ran.gen'),
        list(quote(ts_boot(Nile, mean, 9, 5, ran.args = 1)), "ran.args is passed to ran.gen: give ran.gen too"),
        list(quote(ts_boot(Nile, mean, 9, 5, "moving", ran.gen = 1)), "ran.gen must be a function(tseries, n.sim, ran.args)"),
        list(quote(ts_boot(Nile, mean, 9, sim = "bogus")), 'sim must be one of "moving", "circular"'),
        list(quote(ts_boot(Nile, mean, 9, parallel = "bogus")), 'parallel must be one of "no", "multicore", "snow"'),
        list(quote(ts_boot(Nile, mean, 9, 5, endcorr = NA, sim = "fixed")), "endcorr must be TRUE or FALSE"),
        list(quote(ts_boot(Nile, mean, 9, 5, n.sim = 0)), "n.sim must be a whole number between 1 and 2147483647"),
        list(quote(ts_boot(x = Nile, mean, 9)), "x is not an argument of ts_boot: the series is tseries"),
        list(quote(ts_boot(Nile, max, 9, 5, block = 5)), "block is not an argument of ts_boot or of the statistic: did you mean block_len?"),
        list(quote(ts_boot(Nile, max, 9, 5, type = "circular")), "type is not an argument of ts_boot or of the statistic: the scheme is sim"),
        list(quote(ts_boot(Nile, mean)), "R, the number of replicates, is missing"),
        list(quote(ts_boot(Nile, mean, 9, sim = "seasonal")),
             "tseries has frequency 1: the seasonal scheme needs period"),
        list(quote(ts_boot(nottem, mean, 9, sim = "seasonal", period = 1)),
             "period must be a whole number between 2 and length(tseries)"),
        list(quote(ts_boot(c(1, NA, Nile), mean, 9, sim = "sieve")),
             'tseries has missing values, which sim = "sieve" cannot carry'),
        list(quote(ts_boot(c(1, Inf, Nile), mean, 9)), "tseries must not contain infinite values"),
        list(quote(ts_boot(numeric(0), mean, 9)), "tseries must have at least 2 observations"),
        list(quote(ts_boot(EuStockMarkets, mean, 9, sim = "markov")), "tseries must be univariate"),
        list(quote(ts_boot(EuStockMarkets, mean, 9, sim = "regen", atom = 0)), "tseries must be univariate"),
        list(quote(ts_boot(data.frame(a = letters), mean, 9)),
             "tseries must be a numeric vector, matrix, time series or data frame of numeric columns"),
        list(quote(ts_boot(Nile, mean, 9, 200)), 'l must be "auto" or a whole number between 1 and length(tseries)'),
        list(quote(field_boot(volcano, mean, 9, "moving")), "block_dim, the block extents, is missing"),
        list(quote(field_boot(volcano + NA, mean, 9, "moving", 5)), "x must not contain missing or infinite values"),
        list(quote(field_boot(volcano, max, 9, "moving", 5, dim = 3)),
             "dim is not an argument of field_boot or of the statistic: did you mean dim_out?")
    )
    for (cs in cases) {
        err <- tryCatch(eval(cs[[1]]), error = function(e) e)
        expect_s3_class(err, "error")
        expect_true(grepl(cs[[2]], conditionMessage(err), fixed = TRUE),
                    info = paste(deparse(cs[[1]]), "->", conditionMessage(err)))
        # The error names the function the user called.
        expect_identical(conditionCall(err)[[1]], cs[[1]][[1]], info = deparse(cs[[1]]))
    }
    # A statistic that declares an argument receives it.
    set.seed(16)
    expect_identical(ts_boot(Nile, stat_type, 3, 5, type = "median")$t0, median(Nile))
    # Values that state what the scheme does anyway are accepted.
    expect_s3_class(ts_boot(Nile, mean, 3, 5, "geom", endcorr = TRUE), "boot")
    expect_s3_class(ts_boot(Nile, mean, 3, sim = "scramble", n.sim = 100), "boot")
    # So is any argument given its default value.
    for (given in list(list(keep_indices = FALSE), list(var_t = FALSE), list(m = 1))) {
        set.seed(3)
        b <- do.call(ts_boot, c(list(Nile, mean, 9, sim = "markov"), given))
        set.seed(3)
        expect_identical(b$t, ts_boot(Nile, mean, 9, sim = "markov")$t, info = names(given))
    }
})

test_that("matrix series run through the sieve as a vector autoregression", {
    m <- EuStockMarkets[1:120, 1:2]
    fit <- ar(m, aic = FALSE, order.max = 2)
    ref <- function(n_out, burn) {
        p <- 2
        e <- fit$resid[-(1:p), ]
        e <- sweep(e, 2, colMeans(e))
        xc <- sweep(m, 2, fit$x.mean)
        total <- burn + n_out
        start <- sample.int(nrow(m) - p + 1L, 1L)
        y <- matrix(0, total, 2)
        y[1:p, ] <- xc[start:(start + p - 1L), ]
        eps <- e[sample.int(nrow(e), total - p, replace = TRUE), ]
        for (t in (p + 1):total) {
            y[t, ] <- fit$ar[1, , ] %*% y[t - 1, ] + fit$ar[2, , ] %*% y[t - 2, ] + eps[t - p, ]
        }
        sweep(y[burn + seq_len(n_out), ], 2, fit$x.mean, "+")
    }
    set.seed(17)
    y <- sieve_resample(m, order = 2, n = 50, burn = 10)
    set.seed(17)
    expect_equal(unname(y), ref(50, 10), tolerance = 1e-10)
    expect_identical(colnames(y), colnames(m))
    set.seed(18)
    b <- ts_boot(EuStockMarkets[1:300, ], colMeans, 20, sim = "sieve")
    expect_identical(dim(b$t), c(20L, 4L))
    expect_identical(b$order, ar(EuStockMarkets[1:300, ])$order)
})

test_that("seasonal blocks stay inside the series with endcorr = FALSE", {
    # Values 1..240 tell where each resampled value comes from.
    x <- ts(as.double(1:240), frequency = 12)
    set.seed(19)
    a <- ts_boot(x, function(y) y, 40, 5, sim = "seasonal", endcorr = FALSE)
    set.seed(19)
    b <- ts_boot(x, function(y) y, 40, 5, sim = "seasonal")
    expect_false(a$endcorr)
    expect_true(b$endcorr)
    months <- as.vector(cycle(x))
    for (r in 1:40) {
        expect_identical((a$t[r, ] - 1) %% 12 + 1, months)
        expect_identical((b$t[r, ] - 1) %% 12 + 1, months)
    }
    # Without the wrap, no block runs past the end: the last value comes only
    # as the end of a block that starts 4 positions before it.
    starts <- a$t[, seq(1, 240, by = 5)]
    expect_true(all(starts <= 236))
    expect_true(any(b$t[, seq(1, 240, by = 5)] > 236))
})
