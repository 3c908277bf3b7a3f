# Intervals from bootstrap results: the first-order ones as boot.ci computes
# them, studentized and BCa intervals from block variances and jackknives,
# the double block bootstrap, blocks of blocks.

info_of <- function(ci) attr(ci, "info")

test_that("norm, basic and perc equal boot.ci on the same result", {
    set.seed(5)
    x <- as.numeric(arima.sim(list(ar = 0.6), 120))
    results <- list(ts_boot(x, mean, 199, 6, "moving", progress = FALSE),
                    ts_boot(x, median, 120, 4.5, "stationary", progress = FALSE),
                    field_boot(volcano, max, 99, "circular", c(9, 7), progress = FALSE))
    for (b in results) {
        ci <- boot_ci(b, conf = c(0.9, 0.95), type = c("norm", "basic", "perc"))
        ref <- boot::boot.ci(b, conf = c(0.9, 0.95), type = c("norm", "basic", "perc"))
        expect_s3_class(ci, "ximra_ci")
        expect_identical(ci$type, rep(c("norm", "basic", "perc"), each = 2))
        got <- cbind(ci$lower, ci$upper)
        want <- rbind(ref$normal[, 2:3], ref$basic[, 4:5], ref$percent[, 4:5])
        expect_equal(got, unname(want), tolerance = 1e-14)
    }
})

test_that("replicates left out of an interval are counted and said; infinite ones are order statistics", {
    set.seed(6)
    b <- ts_boot(Nile, mean, 199, 10, "moving", progress = FALSE)
    # Rows past the first few, which boot_ci replays to check the seed.
    with_na <- b
    with_na$t[20:22] <- NA
    expect_warning(ci <- boot_ci(with_na, type = c("norm", "perc")),
                         "of the 199 replicates, 3 are NA or NaN: the intervals leave out norm 3, perc 3 (column dropped)",
                         fixed = TRUE)
    expect_identical(ci$dropped, c(3L, 3L))
    ref <- suppressWarnings(boot::boot.ci(with_na, type = "perc"))
    expect_equal(c(ci$lower[2], ci$upper[2]), unname(ref$percent[4:5]), tolerance = 1e-14)
    # An infinite replicate stays among the order statistics: the limits are
    # those with a huge value in its place, infinite where that value is used.
    for (top in c(1, 5)) {
        rows <- order(b$t[, 1], decreasing = TRUE)[seq_len(top)]
        rows <- rows[rows > 5]
        with_inf <- b
        with_inf$t[rows] <- Inf
        huge <- b
        huge$t[rows] <- 1e300
        got <- suppressWarnings(boot_ci(with_inf, type = c("norm", "basic", "perc")))
        want <- suppressWarnings(boot_ci(huge, type = c("basic", "perc")))
        as_inf <- function(v) ifelse(abs(v) > 1e299, sign(v) * Inf, v)
        expect_identical(got$dropped, c(length(rows), 0L, 0L))
        expect_equal(got$lower[-1], as_inf(want$lower), tolerance = 1e-14)
        expect_equal(got$upper[-1], as_inf(want$upper), tolerance = 1e-14)
        expect_true(is.finite(got$upper[1]))
    }
    expect_warning(boot_ci(with_inf, type = "norm"), "5 are infinite", fixed = TRUE)
    expect_no_warning(boot_ci(with_inf, type = "perc"))
})

# The driver's resamples, rebuilt from its chunk streams.
replay_resamples <- function(b, draw) {
    user <- .Random.seed
    on.exit(assign(".Random.seed", user, envir = globalenv()))
    assign(".Random.seed", b$seed, envir = globalenv())
    start <- sample.int(.Machine$integer.max, 1L)
    set.seed(start, kind = "L'Ecuyer-CMRG")
    stream <- .Random.seed
    out <- list()
    for (chunk in seq_len(ceiling(b$R / 50))) {
        assign(".Random.seed", stream, envir = globalenv())
        for (r in seq_len(min(50, b$R - 50 * (chunk - 1)))) out[[length(out) + 1L]] <- draw()
        stream <- parallel::nextRNGStream(stream)
    }
    out
}

test_that("the studentized mean uses the closed forms of its blocks", {
    x <- c(2, 7, 1, 8, 2, 8, 1, 8, 2, 8, 4, 5)
    l <- 3
    set.seed(2)
    b <- ts_boot(x, mean, 60, l, "moving", progress = FALSE, rng = "r")
    before <- .Random.seed
    ci <- boot_ci(b, type = c("stud", "stud_sym"))
    expect_identical(.Random.seed, before)
    expect_identical(RNGkind()[1], "Mersenne-Twister")
    sv <- info_of(ci)$variances
    expect_identical(sv$variance, "mean")
    # Overlapping block means, their spread, and E* of the resample mean.
    starts <- 1:10
    bm <- sapply(starts, function(s) mean(x[s:(s + 2)]))
    expect_equal(sv$var_t0, l * mean((bm - mean(bm))^2) / 12, tolerance = 1e-14)
    expect_equal(sv$centre, mean(bm), tolerance = 1e-14)
    ys <- replay_resamples(b, function() block_resample(x, l))
    want <- sapply(ys, function(y) {
        u <- colMeans(matrix(y, l))
        # Over n^2 (1 - 1/k), k = 4 blocks: (l / (k - 1)) sum (U_j - ybar)^2 / n.
        (l / 3) * sum((u - mean(y))^2) / 12
    })
    expect_equal(sv$var_t, want, tolerance = 1e-13)
    # The delete-d block jackknife of the mean, d = max(l, n^(2/3)) = 6, is
    # Bartlett's estimate of window d: sum (S_i - mean S)^2 / (n d N).
    jk <- info_of(boot_ci(b, type = "stud", variance = "jackknife"))$variances
    S <- sapply(1:7, function(s) sum(x[s:(s + 5)]))
    expect_equal(jk$var_t0, sum((S - mean(S))^2) / (12 * 6 * 7), tolerance = 1e-12)
    expect_identical(jk$method, "delete-6 block jackknife")
    expect_true(all(jk$var_t >= 0))
})

test_that("boot.ci's studentized interval works through with_variances", {
    set.seed(8)
    x <- as.numeric(arima.sim(list(ar = 0.4), 60))
    seed <- .Random.seed
    b <- ts_boot(x, mean, 99, 5, "circular", progress = FALSE)
    bv <- with_variances(b)
    expect_identical(dim(bv$t), c(99L, 2L))
    ours <- boot_ci(b, type = "stud")
    ref <- boot::boot.ci(bv, type = "stud")
    expect_equal(c(ours$lower, ours$upper), unname(ref$student[4:5]), tolerance = 1e-12)
    assign(".Random.seed", seed, envir = globalenv())
    bt <- ts_boot(x, mean, 99, 5, "circular", var_t = TRUE, progress = FALSE)
    expect_identical(bt$t, bv$t)
})

test_that("the BCa acceleration is the block jackknife's skewness", {
    x <- c(3.1, -0.4, 2.2, 5.0, 0.7, -1.3, 4.4, 2.9, 0.1, 1.8)
    set.seed(4)
    b <- ts_boot(x, median, 40, 3, "moving", progress = FALSE)
    ci <- suppressWarnings(boot_ci(b, type = "bca"))
    theta <- numeric(8)
    for (i in 1:8) theta[i] <- median(x[-(i:(i + 2))])
    d <- mean(theta) - theta
    # Rescaled by sqrt(N l / n) and by sqrt(1 - l/n) / (1 - 2 l/n) for blocks
    # centred at the overall mean.
    expect_equal(info_of(ci)$acceleration,
                 sum(d^3) / (6 * sum(d^2)^1.5) * sqrt(8 * 3 / 10) * sqrt(0.7) / 0.4, tolerance = 1e-14)
    w <- qnorm(mean(b$t[, 1] < b$t0))
    a <- info_of(ci)$acceleration
    adj <- pnorm(w + (w + qnorm(c(0.025, 0.975))) / (1 - a * (w + qnorm(c(0.025, 0.975)))))
    expect_equal(c(ci$lower, ci$upper), suppressWarnings(ximra:::order_quantiles(b$t[, 1], adj)))
})

test_that("the calibrated interval draws R x R2 inner resamples and reads their levels", {
    calls <- new.env()
    calls$n <- 0L
    counted <- function(y) {
        calls$n <- calls$n + 1L
        mean(y)
    }
    x <- c(1, 4, 2, 6, 3, 5, 7, 2, 4, 6)
    set.seed(1)
    b <- ts_boot(x, counted, 3, 2, "circular", progress = FALSE)
    calls$n <- 0L
    set.seed(9)
    before <- .Random.seed
    ci <- suppressWarnings(boot_ci(b, type = "calibrated", R2 = 4))
    # The inner streams derive from the result's seed: the user's generator
    # is untouched, and the interval is the same every call.
    expect_identical(.Random.seed, before)
    # One check of each outer replicate, then R2 inner replicates each.
    expect_identical(calls$n, 3L + 3L * 4L)
    expect_identical(suppressWarnings(boot_ci(b, type = "calibrated", R2 = 4)), ci)
    cal <- info_of(ci)$calibration
    expect_length(cal$u, 3)
    # Mid-ranks of t0 among 4 inner replicates and itself.
    expect_true(all((cal$u * 5 - 0.5) * 2 == round((cal$u * 5 - 0.5) * 2)))
    expect_true(all(cal$u > 0 & cal$u < 1))
    set.seed(9)
    again <- suppressWarnings(boot_ci(b, type = "calibrated", R2 = 4, batch = colMeans))
    expect_identical(info_of(again)$calibration$u, cal$u)
    expect_identical(again$lower, ci$lower)
    # The extreme order statistics it then takes are said too; only the
    # calibration's own warning is checked here.
    extreme_muffled <- function(expr) withCallingHandlers(expr, warning = function(w) {
        if (grepl("extreme order statistics", conditionMessage(w), fixed = TRUE)) invokeRestart("muffleWarning")
    })
    expect_warning(extreme_muffled(boot_ci(b, type = "calibrated", R2 = 4)),
                   "R2 = 4 inner resamples cannot calibrate conf = 0.95: the levels stop at 0.5 / (R2 + 1)", fixed = TRUE)
    # Levels are the (R + 1) alpha-th order statistics of u.
    u <- c(0.35, 0.05, 0.95, 0.5, 0.15, 0.65, 0.25, 0.85, 0.75)
    expect_equal(ximra:::calibrated_levels(u, 0.8, 99), c(0.05, 0.95))
    expect_equal(ximra:::calibrated_levels(c(0, 0, 1, 1), 0.5, 9), c(0.1, 0.9))
    # Levels at 0 or 1 (a BCa level that rounds to 1) take the extreme replicates.
    expect_identical(suppressWarnings(ximra:::order_quantiles(c(5, 1, 9, 3), c(0, 1))), c(1, 9))
})

test_that("blocks of blocks resample whole rows of lagged values", {
    expect_identical(ximra:::lag_rows(c(1, 2, 3, 4), 2, "moving"),
                     cbind(lag0 = c(1, 2, 3), lag1 = c(2, 3, 4)))
    seen <- list()
    keep <- function(y) {
        seen[[length(seen) + 1L]] <<- y
        y[1, 1]
    }
    set.seed(3)
    b <- ts_boot(as.double(1:30), keep, 5, 4, "moving", m = 3, progress = FALSE)
    expect_identical(dim(b$data), c(28L, 3L))
    for (y in seen) {
        expect_identical(dim(y), c(28L, 3L))
        expect_true(all(y[, 2] == y[, 1] + 1 & y[, 3] == y[, 1] + 2))
    }
    r1 <- function(y) cor(y[, 1], y[, 2])
    set.seed(3)
    bb <- ts_boot(as.numeric(arima.sim(list(ar = 0.5), 80)), r1, 60, 5, "circular", m = 2,
                  progress = FALSE)
    ci <- suppressWarnings(boot_ci(bb, type = c("stud", "bca")))
    expect_identical(info_of(ci)$variances$variance, "jackknife")
    expect_true(all(ci$lower < bb$t0 & bb$t0 < ci$upper))
})

test_that("the regenerative studentized mean uses the regeneration blocks", {
    x <- c(0, 2, 1, 0, 3, 0, 1, 1, 2, 0, 4, 0, 2, 0, 1, 3, 0)
    set.seed(6)
    b <- ts_boot(x, mean, 30, sim = "regen", atom = 0, progress = FALSE)
    sv <- info_of(suppressWarnings(boot_ci(b, type = "stud")))$variances
    ends <- which(x == 0)
    sums <- sapply(seq_len(length(ends) - 1), function(j) sum(x[(ends[j] + 1):ends[j + 1]]))
    lens <- diff(ends)
    mu <- sum(sums) / sum(lens)
    expect_equal(sv$centre, mu)
    expect_equal(sv$var_t0, sum((sums - mu * lens)^2) / sum(lens)^2)
    expect_identical(sv$method, "whole regeneration blocks' means")
    expect_true(all(sv$var_t > 0, na.rm = TRUE))
    # Each resample is its whole blocks: the block that passes n is dropped,
    # and the replicate is the mean of what is left.
    set.seed(6)
    b2 <- ts_boot(x, mean, 30, sim = "regen", atom = 0, progress = FALSE)
    plan <- ximra:::rebuild_plan(b2)
    streams <- ximra:::chunk_streams(b2$R, b2$seed)
    user <- .Random.seed
    assign(".Random.seed", streams$seeds[[1]], envir = globalenv())
    one <- plan$blocks()
    assign(".Random.seed", user, envir = globalenv())
    keep <- seq_len(one$whole)
    kept <- one$y[seq_len(sum(one$lens[keep]))]
    expect_equal(sv$t[1], mean(kept))
})

test_that("argument errors name boot_ci and the argument", {
    set.seed(1)
    b <- ts_boot(as.numeric(1:20) %% 7, mean, 20, 3, "moving", progress = FALSE)
    f <- field_boot(volcano, max, 20, "circular", c(9, 7), progress = FALSE)
    cases <- list(
        list(quote(boot_ci(1:3)), "boot.out must be a bootstrap result made by ts_boot or field_boot"),
        list(quote(boot_ci(b, conf = 1)), "conf must hold numbers strictly between 0 and 1"),
        list(quote(boot_ci(b, type = "bc")), 'type must hold some of "recommended", "norm", "basic", "perc", "stud", "stud_sym", "bca", "calibrated", "fixed_b", "fixed_b_perc", "self_normalised", "self_normalised_lm"'),
        list(quote(boot_ci(b, index = 2)), "index must be a whole number between 1 and length(boot.out$t0)"),
        list(quote(boot_ci(f, type = "stud")), 'type "stud" needs a result of ts_boot'),
        list(quote(boot_ci(b, type = "calibrated", R2 = 1)), "R2 must be a whole number between 2 and 2147483647"),
        list(quote(ts_boot(1:20, mean, 5, sim = "regen", m = 2, atom = 1)),
             paste('m does not apply to sim = "regen"; it is used by sim = "moving", "circular",',
                   '"nonoverlapping", "stationary", "fixed", "geom"')),
        list(quote(ts_boot(c(1, 2), mean, 5, 1, "moving", m = 2)), "m must be at most NROW(tseries) - 1")
    )
    for (cs in cases) {
        err <- tryCatch(eval(cs[[1]]), error = identity)
        expect_identical(conditionMessage(err), cs[[2]])
        expect_identical(deparse(conditionCall(err)[[1]]), deparse(cs[[1]][[1]]))
    }
    nt <- ts_boot(as.numeric(1:20) %% 7, mean, 20, 3, "moving", orig.t = FALSE, progress = FALSE)
    expect_error(boot_ci(nt), "boot.out has no statistic of the data: the intervals need orig.t = TRUE",
                 fixed = TRUE)
    pb <- ts_boot(as.numeric(1:20) %% 7, mean, 20, 3, "moving", progress = FALSE,
                  ran.gen = function(y, n, args) y + 1)
    expect_error(boot_ci(pb, type = "stud"),
                 'types "stud" and "stud_sym" need the block resamples themselves, not ran.gen of them',
                 fixed = TRUE)
    set.seed(1)
    # Under R's generator the statistic's draws move the resamples' stream.
    br <- ts_boot(as.double(1:20), function(y) mean(y) + rnorm(1), 20, 3, "moving", progress = FALSE,
                  rng = "r")
    err <- tryCatch(boot_ci(br, type = "stud"), error = identity)
    expect_identical(conditionMessage(err), paste("the resamples cannot be rebuilt from boot.out$seed",
                                                  "(does the statistic draw random numbers?)"))
    expect_identical(conditionCall(err)[[1]], quote(boot_ci))
})

test_that("workers give the serial run's studentized and calibrated intervals", {
    skip_on_os("windows")
    set.seed(12)
    x <- as.numeric(arima.sim(list(ar = 0.5), 60))
    b <- ts_boot(x, median, 120, 4, "circular", progress = FALSE)
    runs <- lapply(c(1L, 2L), function(cores) {
        set.seed(13)
        suppressWarnings(boot_ci(b, type = c("stud", "calibrated"), R2 = 9,
                                 parallel = "multicore", ncpus = cores))
    })
    expect_identical(runs[[1]]$lower, runs[[2]]$lower)
    expect_identical(info_of(runs[[1]])$calibration$u, info_of(runs[[2]])$calibration$u)
    expect_identical(info_of(runs[[1]])$variances$var_t, info_of(runs[[2]])$variances$var_t)
})

test_that("a result drawn in batches gives the intervals of one drawn a resample at a time", {
    set.seed(21)
    x <- as.numeric(arima.sim(list(ar = 0.5), 50))
    col_median <- function(m) apply(m, 2L, median)
    set.seed(22)
    one <- ts_boot(x, median, 60, 5, "moving", progress = FALSE)
    set.seed(22)
    many <- ts_boot(x, col_median, 60, 5, "moving", batch = TRUE, progress = FALSE)
    types <- c("perc", "stud", "bca", "calibrated")
    set.seed(23)
    a <- suppressWarnings(boot_ci(one, type = types, R2 = 9))
    set.seed(23)
    b <- suppressWarnings(boot_ci(many, type = types, R2 = 9))
    expect_identical(a$lower, b$lower)
    expect_identical(a$upper, b$upper)
})

test_that("boot_ci runs its resamples on every back end, with the serial replicates", {
    set.seed(21)
    x <- as.numeric(arima.sim(list(ar = 0.4), 120))
    b <- ts_boot(x, mean, 120, 6, "moving", progress = FALSE, rng = "r")
    # An automatic length: the recommended interval draws fresh resamples, in
    # the engine when serial, in R on the workers.
    ba <- ts_boot(x, mean, 120, sim = "moving", progress = FALSE)
    of <- function(parallel, ...) {
        set.seed(22)
        ci <- suppressWarnings(boot_ci(b, type = c("stud", "calibrated"), R2 = 19, parallel = parallel,
                                       ncpus = 2, progress = FALSE, ...))
        rec <- suppressWarnings(boot_ci(ba, parallel = parallel, ncpus = 2, progress = FALSE, ...))
        list(info = c(attr(ci, "info"), attr(rec, "info")), seed = .Random.seed)
    }
    serial <- of("no")
    set.seed(22)
    expect_identical(serial$seed, .Random.seed)
    expect_false(identical(serial$info$coverage_replicates$t, ba$t[, 1]))
    runs <- list(snow = of("snow"))
    if (.Platform$OS.type != "windows") runs$multicore <- of("multicore")
    if (requireNamespace("future", quietly = TRUE)) {
        old <- future::plan(future::multisession, workers = 2)
        on.exit(future::plan(old), add = TRUE)
        runs$future <- of("future")
    }
    for (nm in names(runs)) {
        expect_identical(runs[[nm]]$info$variances$var_t, serial$info$variances$var_t, info = nm)
        expect_identical(runs[[nm]]$info$calibration$u, serial$info$calibration$u, info = nm)
        expect_identical(runs[[nm]]$info$coverage_replicates$t, serial$info$coverage_replicates$t,
                         info = nm)
        expect_identical(runs[[nm]]$seed, serial$seed, info = nm)
    }
})

test_that("an error or a lost worker in boot_ci is reported with the user's call", {
    skip_on_os("windows")
    master <- Sys.getpid()
    set.seed(23)
    b <- ts_boot(as.double(1:60), function(y) mean(y), 100, 5, "moving", progress = FALSE)
    fails <- function(y) if (Sys.getpid() != master) stop("inner trouble") else mean(y)
    b$statistic <- fails
    err <- tryCatch(suppressWarnings(boot_ci(b, type = "calibrated", R2 = 9, parallel = "multicore",
                                             ncpus = 2, progress = FALSE)), error = identity)
    expect_identical(conditionMessage(err), "inner trouble")
    expect_identical(conditionCall(err)[[1]], quote(boot_ci))
    dies <- function(y) {
        if (Sys.getpid() != master) tools::pskill(Sys.getpid(), tools::SIGKILL)
        mean(y)
    }
    b$statistic <- dies
    for (type in c("calibrated", "stud")) {
        err <- tryCatch(suppressWarnings(boot_ci(b, type = type, R2 = 9, variance = "jackknife",
                                                 parallel = "multicore", ncpus = 2, progress = FALSE)),
                        error = identity)
        expect_match(conditionMessage(err),
                     "^a parallel worker stopped before returning its replicates \\(chunks? [0-9]", info = type)
        expect_identical(conditionCall(err)[[1]], quote(boot_ci), info = type)
    }
})

test_that("boot_ci refuses socket workers that run another version of the package", {
    cl <- parallel::makePSOCKcluster(1)
    on.exit(parallel::stopCluster(cl))
    parallel::clusterCall(cl, function(paths) .libPaths(paths), .libPaths())
    parallel::clusterEvalQ(cl, {
        # The namespace's record of its name and version, as
        # getNamespaceVersion() reads it, made to say another version.
        info <- get(".__NAMESPACE__.", envir = asNamespace("ximra"))
        entry <- Filter(function(nm) identical(names(get(nm, envir = info)), c("name", "version")),
                        ls(info, all.names = TRUE))
        record <- get(entry, envir = info)
        record[["version"]] <- "0.0.0.9"
        assign(entry, record, envir = info)
        NULL
    })
    set.seed(24)
    b <- ts_boot(Nile, mean, 60, 5, progress = FALSE)
    err <- tryCatch(boot_ci(b, type = "stud", parallel = "snow", cl = cl, progress = FALSE),
                    error = identity)
    expect_match(conditionMessage(err), "^the cluster's workers cannot load ximra from .*: a worker has version 0\\.0\\.0\\.9 loaded")
    expect_identical(conditionCall(err)[[1]], quote(boot_ci))
})

test_that("equal replicates are an error, and limits past the statistic's range are clipped and said", {
    set.seed(30)
    flat <- ts_boot(as.numeric(lynx), mean, 49, sim = "scramble", progress = FALSE)
    for (type in list(NULL, "perc", c("norm", "basic"))) {
        expect_error(boot_ci(flat, type = type),
                     sprintf("all values of t are equal to %s: cannot calculate confidence intervals",
                             format(mean(lynx))), fixed = TRUE)
    }
    # A share near its bound of 1: the normal interval passes it.
    x <- c(rep(1, 18), 0.2, 0.5)
    b <- ts_boot(x, mean, 99, 2, "circular", progress = FALSE)
    plain <- suppressWarnings(boot_ci(b, type = c("norm", "perc")))
    expect_true(plain$upper[1] > 1 && plain$upper[2] <= 1)
    expect_warning(ci <- boot_ci(b, type = c("norm", "perc"), range = c(0, 1)),
                   "limits outside range = c(0, 1) are clipped to it: norm 0.95 (upper limit)", fixed = TRUE)
    expect_identical(ci$upper, c(1, plain$upper[2]))
    expect_identical(ci$lower, plain$lower)
    expect_identical(ci$note, c("upper limit clipped to range", ""))
    expect_error(boot_ci(b, range = c(1, 0)), "range must be two numbers")
    # A built-in autocorrelation declares [-1, 1].
    set.seed(31)
    y <- as.numeric(arima.sim(list(ar = 0.9), 40))
    ba <- ts_boot(y, "acf", 99, 4, "circular", progress = FALSE)
    raw <- suppressWarnings(boot_ci(ba, type = "norm", range = c(-Inf, Inf)))
    expect_true(raw$upper > 1)
    expect_warning(kept <- boot_ci(ba, type = "norm"), "limits outside range = c(-1, 1)", fixed = TRUE)
    expect_identical(kept$upper, 1)
    expect_error(boot_ci(b, range = c(0, 0.5)), "the statistic of the data, 0.935, is outside range")
})


test_that("boot_ci(b) is the same every call on every scheme and leaves the generator alone", {
    set.seed(32)
    x <- as.numeric(arima.sim(list(ar = 0.5), 120))
    for (sim in c("moving", "circular", "nonoverlapping", "stationary", "markov", "sieve", "tapered",
                  "wild", "local")) {
        b <- suppressWarnings(ts_boot(x, mean, 199, sim = sim, progress = FALSE))
        before <- .Random.seed
        ci <- suppressWarnings(boot_ci(b))
        expect_identical(.Random.seed, before, info = sim)
        expect_identical(suppressWarnings(boot_ci(b)), ci, info = sim)
        if (sim %in% block_schemes) {
            # Fresh resamples at the coverage length, the same on the workers.
            expect_true(ci$block_len > b$block_len, info = sim)
            if (.Platform$OS.type != "windows") {
                par <- suppressWarnings(boot_ci(b, parallel = "multicore", ncpus = 2))
                expect_identical(par, ci, info = sim)
            }
        }
    }
    q0 <- c(0, 2, 1, 0, 3, 0, 1, 1, 2, 0, 4, 0, 2, 0, 1, 3, 0)
    br <- ts_boot(q0, mean, 30, sim = "regen", atom = 0, progress = FALSE)
    before <- .Random.seed
    expect_identical(suppressWarnings(boot_ci(br)), suppressWarnings(boot_ci(br)))
    expect_identical(.Random.seed, before)
})
