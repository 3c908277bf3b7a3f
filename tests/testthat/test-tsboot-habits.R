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
    # Whole lengths and other schemes are as before.
    expect_error(ts_boot(Nile, mean, 5, l = 7.5, sim = "moving"), "l must be")
})
