# One answer however the question is asked: the same request written in
# different forms (the statistic, the kind of series, the back end, the
# generator's kind) gives the same block length, replicates and intervals.

set.seed(3)
ar_series <- as.numeric(arima.sim(list(ar = 0.6), 120))

quiet_boot <- function(...) suppressMessages(ts_boot(..., progress = FALSE))

test_that("the automatic length is one for each statistic, whatever its form and the series' kind", {
    x <- ar_series
    # Each row: a reference call and forms of the same question.
    cases <- list(
        mean = list(list(x, mean),
                    list(x, function(v) 2 * mean(v)),
                    list(x, function(v) sum(v) / length(v)),
                    list(matrix(x), function(v) mean(v[, 1])),
                    list(data.frame(v = x), function(d) mean(d[[1]]))),
        var = list(list(x, var),
                   list(matrix(x), function(v) var(v[, 1])),
                   list(data.frame(v = x), function(d) var(d[[1]]))),
        median = list(list(x, median),
                      list(matrix(x), function(v) median(v[, 1])),
                      list(data.frame(v = x), function(d) median(d[[1]])))
    )
    for (sim in c("moving", "stationary")) {
        for (nm in names(cases)) {
            lens <- vapply(cases[[nm]], function(a) {
                quiet_boot(a[[1]], a[[2]], R = 5, sim = sim)$block_len
            }, numeric(1))
            expect_equal(lens, rep(lens[1], length(lens)), info = paste(sim, nm))
        }
    }
})

test_that("a data frame series gives the matrix series' intervals", {
    x <- ar_series
    set.seed(1)
    bd <- ts_boot(data.frame(x = x), function(d) median(d[[1]]), R = 99, l = 4, progress = FALSE)
    set.seed(1)
    bm <- ts_boot(matrix(x), function(v) median(v[, 1]), R = 99, l = 4, progress = FALSE)
    expect_identical(bd$t, bm$t)
    for (type in c("stud", "stud_sym", "bca", "recommended")) {
        ci <- function(b) {
            suppressWarnings(as.data.frame(boot_ci(b, type = type, progress = FALSE)))[, c("lower", "upper")]
        }
        expect_equal(ci(bd), ci(bm), info = type)
    }
})

test_that("the intervals do not repeat the result's message about a block length of 1", {
    set.seed(1)
    x <- rnorm(80)
    b <- quiet_boot(x, mean, R = 99)
    expect_equal(b$block_len, 1)
    told <- 0L
    withCallingHandlers(
        for (type in c("stud", "calibrated")) boot_ci(b, type = type, R2 = 19, progress = FALSE),
        ximra_block_len_one = function(m) {
            told <<- told + 1L
            invokeRestart("muffleMessage")
        })
    expect_identical(told, 0L)
})

test_that("under Box-Muller every chunk starts afresh: serial, forked and future runs agree", {
    skip_on_os("windows")
    old <- RNGkind()
    on.exit(RNGkind(old[1], old[2], old[3]))
    RNGkind(normal.kind = "Box-Muller")
    x <- ar_series
    n <- length(x)
    set.seed(2)
    losses <- matrix(rnorm(n * 3)^2, n)
    # A statistic drawing one normal per resample leaves half a pair at the
    # end of every chunk; the stationary scheme's lengths draw a random
    # number of normals.
    runs <- list(
        normal_stat = function(...) ts_boot(x, function(v) mean(v) + rnorm(1), R = 120, l = 4, ...)$t,
        stationary = function(...) ts_boot(x, function(v) mean(v), R = 120, l = 4, sim = "stationary",
                                           rng = "r", ...)$t,
        spa = function(...) attr(spa_test(losses[, 1], losses[, -1], R = 120, ...), "null")
    )
    for (nm in names(runs)) {
        one <- function(...) {
            set.seed(9)
            suppressMessages(runs[[nm]](progress = FALSE, ...))
        }
        serial <- one()
        expect_identical(one(parallel = "multicore", ncpus = 2), serial, info = nm)
        if (requireNamespace("future", quietly = TRUE)) {
            # future takes only a seed of the default normal kind.
            old_plan <- future::plan(future::sequential)
            expect_identical(one(parallel = "future"), serial, info = nm)
            future::plan(old_plan)
        }
    }
})

test_that("the answer does not depend on the scale of the series", {
    x <- ar_series
    # 1e-160 and 1e150 keep their squares finite and nonzero, but lose the
    # autocovariances' digits (subnormals, or sums past the largest double);
    # at 1e307 the sums of the values pass it.
    for (sim in c("moving", "stationary", "tapered", "wild", "local", "sieve", "markov")) {
        one <- function(y) {
            set.seed(1)
            quiet_boot(y, mean, R = 20, sim = sim)
        }
        ref <- one(x)
        for (k in c(1e-300, 1e-160, 1e150, 1e300, 1e307)) {
            b <- one(x * k)
            info <- paste(sim, k)
            expect_equal(b$block_len, ref$block_len, tolerance = 1e-10, info = info)
            expect_equal(b$t / k, ref$t, tolerance = 1e-10, info = info)
        }
    }
    expect_error(ts_boot(rep(2, 50), mean, R = 5, sim = "wild"), "tseries is constant")
    # Sums past the largest double, centre included: the engine hands the
    # run to R's long double sums, on the same resamples.
    huge <- c(rep(1.7e308, 50), rep(-1.7e308, 50)) + 1e300 * sin(1:100)
    for (sim in c("moving", "stationary")) {
        set.seed(1)
        b <- ts_boot(huge, mean, R = 20, l = 5, sim = sim)
        set.seed(1)
        r <- ts_boot(huge, function(v) identity(mean(v)), R = 20, l = 5, sim = sim)
        expect_true(all(is.finite(b$t)), info = sim)
        expect_equal(b$t, r$t, tolerance = 1e-12, info = sim)
    }
})

test_that("tidy() names a statistic's value alike in a result and in its intervals", {
    skip_if_not_installed("generics")
    set.seed(1)
    x <- rnorm(80)
    stat <- function(v) c(m = mean(v), s = sd(v))
    results <- list(boot = ts_boot(x, stat, 99, l = 3, progress = FALSE),
                    subsample = subsample(x, stat, 10))
    for (nm in names(results)) {
        r <- results[[nm]]
        expect_identical(generics::tidy(boot_ci(r, index = 2L))$term[1], "s", info = nm)
        expect_identical(generics::tidy(r)$term, c("m", "s"), info = nm)
    }
    # Unnamed values keep the t1, t2, ... of boot.
    b <- ts_boot(x, function(v) c(mean(v), sd(v)), 99, l = 3, progress = FALSE)
    expect_identical(generics::tidy(boot_ci(b, index = 2L, type = "perc"))$term, "t2")
})

test_that("a statistic's NA is one missing value however it is written", {
    set.seed(1)
    x <- as.numeric(arima.sim(list(ar = 0.5), 80))
    one <- function(missing) {
        set.seed(2)
        b <- ts_boot(x, function(v) if (mean(v) > 0.45) missing else mean(v), 199, l = 4, progress = FALSE)
        lapply(c("stud", "stud_sym"), function(type) {
            suppressWarnings(as.data.frame(boot_ci(b, type = type, progress = FALSE)))
        })
    }
    expect_identical(one(NA), one(NA_real_))
})

test_that("a statistic's arguments reach every back end without a warning", {
    skip_if_not_installed("future")
    old_plan <- future::plan(future::sequential)
    on.exit(future::plan(old_plan))
    one <- function(...) {
        set.seed(1)
        ts_boot(Nile, function(x, tr) mean(x, trim = tr), R = 60, l = 10, progress = FALSE,
                tr = 0.2, ...)$t
    }
    serial <- one()
    expect_identical(expect_silent(one(parallel = "future")), serial)
})

test_that("a one-column matrix series stays a matrix under every scheme", {
    x <- ar_series
    kinds <- list(plain = matrix(x), named = matrix(x, dimnames = list(NULL, "a")), ts = ts(matrix(x)))
    for (sim in c("moving", "stationary", "tapered", "wild", "local", "sieve", "markov", "scramble")) {
        len <- if (sim %in% c("sieve", "markov", "scramble")) list() else list(l = 5)
        for (nm in names(kinds)) {
            z <- kinds[[nm]]
            same_kind <- function(v) {
                c(is.matrix(v) + 0, identical(colnames(v), colnames(z)) + 0, (is.ts(v) == is.ts(z)) + 0)
            }
            b <- do.call(quiet_boot, c(list(z, same_kind, R = 3, sim = sim), len))
            expect_true(all(b$t == 1), info = paste(sim, nm))
        }
    }
    # A panel of one series puts it in a one-column matrix.
    expect_no_error(ts_boot(list(x), function(p) mean(p[[1]]), 3, l = 5, sim = "tapered", progress = FALSE))
})

test_that("the self-normalised intervals refuse a panel, whose initial stretches they cannot take", {
    set.seed(1)
    p <- list(ar_series, rnorm(120))
    b <- ts_boot(p, function(s) mean(s[[1]]) - mean(s[[2]]), 60, l = 5, progress = FALSE)
    for (type in c("self_normalised", "self_normalised_lm")) {
        expect_error(boot_ci(b, type = type), "need one series, not a panel", info = type)
    }
})

test_that("a statistic that fails on a shortened series says so in the jackknife intervals", {
    stat <- function(v) {
        if (length(v) < length(ar_series)) stop("too short")
        median(v)
    }
    b <- ts_boot(ar_series, stat, 60, l = 5, progress = FALSE)
    for (type in c("bca", "stud")) {
        expect_error(boot_ci(b, type = type, progress = FALSE),
                     "statistic failed on a series with a block deleted (the block jackknife): too short",
                     fixed = TRUE, info = type)
    }
})

test_that("a result names the generator its resamples came from", {
    set.seed(4)
    x <- as.numeric(arima.sim(list(ar = 0.4), 60))
    cases <- list(
        list(call = quote(ts_boot(x, mean, R = 5, l = 4)), rng = "xoshiro"),
        list(call = quote(ts_boot(x, mean, R = 5, l = 4, rng = "r")), rng = "r"),
        list(call = quote(ts_boot(list(x, rev(x)), function(s) mean(s[[1]]), R = 5, l = 4)),
             rng = "xoshiro"),
        list(call = quote(ts_boot(list(x, rev(x)), function(s) mean(s[[1]]), R = 5, l = 4,
                                  panel = "independent")), rng = "r"),
        list(call = quote(ts_boot(x, mean, R = 5, sim = "sieve")), rng = "r"),
        list(call = quote(ts_boot(x, mean, R = 5, l = 4, sim = "moving",
                                  ran.gen = function(s, n, a) s, ran.args = NULL)), rng = "r"))
    for (case in cases) {
        b <- suppressWarnings(suppressMessages(eval(case$call)))
        expect_identical(b$rng, case$rng, info = deparse(case$call))
    }
    # An aligned panel's resamples are those of the matrix of its series,
    # under either generator.
    y <- cumsum(x)
    for (rng in c("xoshiro", "r")) {
        for (sim in c("moving", "stationary")) {
            set.seed(4)
            b <- ts_boot(list(a = x, b = y), function(s) c(mean(s$a), sd(s$b)), R = 7, l = 4,
                         sim = sim, rng = rng)
            set.seed(4)
            b_m <- ts_boot(cbind(x, y), function(m) c(mean(m[, 1]), sd(m[, 2])), R = 7, l = 4,
                           sim = sim, rng = rng)
            expect_identical(b$t, b_m$t, info = paste(rng, sim))
        }
    }
})

test_that("an autocovariance at a lag the series cannot reach is an error, not NA", {
    x <- as.numeric(1:30) %% 7
    for (stat in c("acf", "acvf")) {
        expect_error(ts_boot(x, stat, R = 5, l = 3, lags = 30), "lags must be below", info = stat)
        expect_false(anyNA(ts_boot(x, stat, R = 5, l = 3, lags = 29)$t0), info = stat)
    }
})

test_that("block_length() reads a data frame as the matrix of its columns, as ts_boot() does", {
    d <- data.frame(a = ar_series, b = rev(ar_series))
    expect_identical(block_length(d), block_length(as.matrix(d)))
    expect_equal(unname(block_length(d)[, "stationary"]),
                 unname(vapply(d, function(v) ts_boot(v, mean, R = 2, sim = "stationary")$block_len, 1)),
                 tolerance = 1e-3)
    expect_error(block_length(data.frame(a = letters)), "numeric vector or matrix")
})

test_that("a wrong ximra.threads option is named as the option", {
    old <- options(ximra.threads = "x")
    on.exit(options(old))
    expect_error(ts_boot(ar_series, mean, R = 3, l = 4), "option ximra.threads must be a whole number")
    expect_error(ts_boot(ar_series, mean, R = 3, l = 4, threads = 0), "^threads must be")
})
