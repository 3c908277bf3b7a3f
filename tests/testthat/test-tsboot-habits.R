# What a tsboot user brings along: statistics that give NA, block lengths
# taken from block_length(), fractional fixed lengths.

test_that("a statistic giving NA on some resamples keeps those replicates missing", {
    big_na <- function(x) if (mean(x) > 930) NA else mean(x)
    set.seed(3)
    b <- ts_boot(Nile, big_na, 60, l = 10, sim = "fixed", progress = FALSE)
    expect_type(b$t, "double")
    expect_true(anyNA(b$t) && !all(is.na(b$t)))
    set.seed(3)
    ref <- ts_boot(Nile, mean, 60, l = 10, sim = "fixed", progress = FALSE)
    expect_identical(is.na(b$t), ref$t > 930)
    # NA on the data, and NA for the columns of a batch.
    expect_true(is.na(ts_boot(Nile, function(x) NA, 5, l = 10, sim = "fixed")$t0))
    bb <- ts_boot(Nile, function(Y) rep(NA, ncol(Y)), 5, l = 10, batch = TRUE)
    expect_true(all(is.na(bb$t)) && is.double(bb$t))
    # Other types are still refused, with what was given.
    after_one <- local({
        k <- 0
        function(x) if ((k <<- k + 1) > 2) "a" else 1
    })
    expect_error(ts_boot(Nile, after_one, 10, l = 10, sim = "fixed"),
                 "resample 2 gave 1 value of type character where the data gave 1 value",
                 fixed = TRUE)
})

test_that("block_length() with a statistic names the methods that use one", {
    expect_error(block_length(Nile, statistic = median),
                 'statistic is used by the methods "hhj" and "nppi" only; method "pw"', fixed = TRUE)
    expect_error(block_length(Nile, "tapered", statistic = median), 'method "tapered"', fixed = TRUE)
    expect_error(block_length(Nile, trim = 0.1), 'the arguments in ... go to the statistic', fixed = TRUE)
    expect_equal(block_length(Nile, statistic = mean), block_length(Nile))
})

test_that("a block_length() result is taken as l, its entry for the scheme", {
    bl <- block_length(Nile)
    cases <- list(list("moving", ceiling(bl[, "circular"])), list("circular", ceiling(bl[, "circular"])),
                  list("stationary", bl[, "stationary"]))
    for (cs in cases) {
        b <- ts_boot(Nile, mean, 5, l = bl, sim = cs[[1]], progress = FALSE)
        expect_equal(b$block_len, unname(cs[[2]]), info = cs[[1]])
    }
    two <- block_length(cbind(Nile, rev(Nile) * 2))
    expect_equal(ts_boot(cbind(Nile, rev(Nile)), colMeans, 5, l = two, sim = "stationary")$block_len,
                 max(two[, "stationary"]))
    expect_equal(ts_boot(Nile, mean, 5, sim = "tapered", l = block_length(Nile, "tapered"))$block_len,
                 ceiling(unname(block_length(Nile, "tapered")[1, 1])))
    expect_equal(ts_boot(nottem, mean, 5, sim = "seasonal",
                         l = block_length(nottem, scheme = "seasonal"))$block_len,
                 unname(block_length(nottem, scheme = "seasonal")[1, 1]))
    expect_error(ts_boot(Nile, mean, 5, sim = "fixed", l = block_length(Nile, "tapered")),
                 "without a length for the circular scheme", fixed = TRUE)
    expect_error(ts_boot(Nile, mean, 5, sim = "tapered", l = bl),
                 'l is a block_length() result without a length for the tapered scheme: give block_length(x, "tapered")',
                 fixed = TRUE)
})

test_that("a fractional fixed length is taken as tsboot takes it", {
    # tsboot's own blocks for a start a, from boot's index code.
    tsboot_block <- function(a, l, n) trunc(boot:::make.ends(c(a, l), n))
    n <- 23
    x <- as.double(101:123)
    for (endcorr in c(TRUE, FALSE)) {
        for (l in c(1.5, 4.3, 7.5)) {
            seed_default <- function() set.seed(11, kind = "Mersenne-Twister", sample.kind = "Rejection")
            seed_default()
            plan <- ximra:::fixed_plan(x, structure(l, class = "ximra_tsboot_len"),
                                       if (endcorr) "circular" else "moving", 30)
            got <- plan$draw()
            after <- .Random.seed
            len <- ceiling(l)
            n_starts <- if (endcorr) n else floor(n - l + 1)
            seed_default()
            starts <- replicate(ceiling(30 / len), sample.int(n_starts, 1L, replace = TRUE))
            want <- x[unlist(lapply(starts, tsboot_block, l = l, n = n))][1:30]
            expect_identical(got, want, info = sprintf("l = %s, endcorr = %s", l, endcorr))
            expect_identical(.Random.seed, after)
        }
    }
    b <- ts_boot(Nile, mean, 20, l = 7.5, sim = "fixed", keep_indices = TRUE, progress = FALSE)
    expect_equal(b$block_len, 7.5)
    expect_equal(b$t[, 1], apply(b$indices, 1, function(i) mean(Nile[i])))
    expect_match(paste(capture.output(print(b)), collapse = "\n"),
                 "Block length 7.5 (given; taken as tsboot takes a fractional l: blocks of 8 values)",
                 fixed = TRUE)
    expect_error(boot_ci(b, type = "stud"), "give a whole l for studentized and BCa intervals",
                 fixed = TRUE)
    # Whole lengths and other schemes are as before.
    expect_error(ts_boot(Nile, mean, 5, l = 7.5, sim = "moving"), "l must be")
})

test_that("the block schemes pass missing values through to the statistic", {
    x <- as.numeric(Nile)
    gaps <- c(5, 40, 41, 100)
    with_na <- replace(x, gaps, NA)
    marked <- replace(x, gaps, -1)
    count_na <- function(d) sum(is.na(d))
    count_marked <- function(d) sum(d == -1)
    for (sim in c("moving", "circular", "nonoverlapping", "stationary", "seasonal", "fixed", "geom",
                  "local")) {
        period <- if (sim == "seasonal") 4
        set.seed(8)
        a <- ts_boot(with_na, count_na, 40, l = 10, sim = sim, period = period, progress = FALSE)
        set.seed(8)
        b <- ts_boot(marked, count_marked, 40, l = 10, sim = sim, period = period, progress = FALSE)
        expect_identical(a$t, b$t, info = sim)
        expect_true(any(a$t > 0), info = sim)
    }
    # Kept indices, batches and the automatic length.
    set.seed(2)
    b <- ts_boot(with_na, count_na, 20, l = 10, keep_indices = TRUE, progress = FALSE)
    expect_equal(b$t[, 1], apply(b$indices, 1, function(i) sum(is.na(with_na[i]))))
    expect_equal(ts_boot(with_na, function(Y) colSums(is.na(Y)), 20, l = 10, batch = TRUE)$t0, 4)
    b <- ts_boot(with_na, function(d) mean(d, na.rm = TRUE), 20, progress = FALSE)
    expect_true(b$block_len_auto && is.finite(b$block_len))
    expect_match(paste(capture.output(print(b)), collapse = "\n"),
                 "4 missing values passed through to the statistic; the automatic length used the autocovariances of the available pairs",
                 fixed = TRUE)
    # Values missing past the end leave the autocovariances, and the length, as they were.
    expect_equal(block_length(c(x, NA, NA)), block_length(x))
    expect_equal(block_length(c(x, NA), "tapered"), block_length(x, "tapered"))
})

test_that("the schemes that cannot carry missing values refuse them, naming those that can", {
    with_na <- replace(as.numeric(Nile), 5, NA)
    for (sim in c("sieve", "markov", "scramble", "tapered", "regen")) {
        err <- tryCatch(ts_boot(with_na, mean, 5, sim = sim, atom = if (sim == "regen") 900),
                        error = identity)
        expect_match(conditionMessage(err),
                     sprintf('tseries has missing values, which sim = "%s" cannot carry', sim),
                     fixed = TRUE, info = sim)
        expect_match(conditionMessage(err), '"moving", "circular"', fixed = TRUE)
        expect_identical(conditionCall(err)[[1]], quote(ts_boot))
    }
    expect_error(ts_boot(replace(as.numeric(Nile), 5, Inf), mean, 5, l = 5),
                 "tseries must not contain infinite values", fixed = TRUE)
    expect_error(ts_boot(with_na, mean, 5, l = "hhj"), "tseries has 1 missing value: the statistic-aware rules", fixed = TRUE)
})

test_that("an automatic length of 1 says why, and what to do", {
    msg <- tryCatch(ts_boot(log(lynx), mean, 5), message = conditionMessage)
    expect_match(msg, "tseries is correlated (lag-1 autocorrelation 0.79)", fixed = TRUE)
    expect_match(msg, 'to keep the dependence, give l, or l = "hhj"', fixed = TRUE)
    expect_false(grepl("uncorrelated", msg))
    set.seed(14)
    white <- rnorm(200)
    msg <- tryCatch(ts_boot(white, mean, 5, block_len = "auto"), message = conditionMessage)
    expect_match(msg, "tseries looks uncorrelated (no autocorrelation at lags 1 to 5 is significant)",
                 fixed = TRUE)
    expect_match(msg, 'give block_len, or block_len = "hhj"', fixed = TRUE)
    # The tapered scheme has no statistic-aware rule to offer.
    msg <- tryCatch(ts_boot(white, mean, 5, sim = "tapered", taper = 0), message = conditionMessage)
    expect_match(msg, "to keep the dependence, give l\n", fixed = TRUE)
})

test_that("messages name the series as the user's function calls it", {
    cases <- list(
        list(quote(ts_boot(rep(1, 100), mean, 5)), "tseries is constant"),
        list(quote(ts_boot(cbind(1:50, rep(1, 50)), colMeans, 5)), "column 2 of tseries is constant"),
        list(quote(ts_boot(1:5, mean, 5)), "tseries is too short: at least 8 values per series are needed"),
        list(quote(ts_boot(1:5, mean, 5, l = "hhj")), "tseries is too short"),
        list(quote(ts_boot(cbind(1:50, rep(1, 50)), function(d) mean(d), 5, l = "hhj")),
             "column 2 of tseries is constant"),
        list(quote(ts_boot(rep(1, 100), mean, 5, l = "nppi")), "tseries is constant"),
        list(quote(block_length(rep(1, 100))), "x is constant"),
        list(quote(block_length(matrix(1, 20, 1))), "x is constant")
    )
    for (cs in cases) expect_error(eval(cs[[1]]), cs[[2]], fixed = TRUE, info = deparse(cs[[1]]))
})

test_that("boot.ci() refuses a subsampling result and is boot's for the rest", {
    s <- subsample(Nile, mean, 15)
    expect_error(boot.ci(s), "use boot_ci() on it", fixed = TRUE)
    expect_error(boot.ci(mn_boot(Nile, max, 19, 50)), "use boot_ci() on it", fixed = TRUE)
    set.seed(5)
    b <- ts_boot(Nile, mean, 99, l = 10)
    ours <- boot.ci(b, conf = 0.9, type = c("norm", "perc"))
    theirs <- boot::boot.ci(b, conf = 0.9, type = c("norm", "perc"))
    expect_identical(ours$percent, theirs$percent)
    expect_identical(ours$normal, theirs$normal)
    expect_identical(ours$call, quote(boot.ci(boot.out = b, conf = 0.9, type = c("norm", "perc"))))
})

test_that("the tapered and local schemes' automatic lengths", {
    # A flat taper is moving blocks, and takes their length.
    expect_identical(ts_boot(Nile, mean, 5, sim = "tapered", taper = 0)$block_len,
                     ts_boot(Nile, mean, 5)$block_len)
    # A trend does not pass for dependence in the local scheme.
    set.seed(2)
    x <- arima.sim(list(ar = 0.5), 400)
    trend <- x + seq(0, 8, length.out = 400)
    lens <- vapply(list(x, trend), function(y) ts_boot(y, mean, 5, sim = "local")$block_len, 1)
    expect_lte(max(lens) / min(lens), 1.5)
    expect_error(ts_boot(Nile, colMeans, 5, sim = "tapered", extended = TRUE, batch = TRUE),
                 "batch = TRUE is not offered with extended = TRUE", fixed = TRUE)
})
