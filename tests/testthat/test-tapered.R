# Tapered blocks: the taper, the weighted resample and the extended scheme's
# weights, replayed from the block starts.

test_that("the trapezoid taper and its block weights", {
    expect_equal(taper_weights(4, 0.5), c(0.25, 0.75, 0.75, 0.25))
    expect_equal(taper_weights(5, 0.25), c(0.4, 1, 1, 1, 0.4))
    expect_identical(taper_weights(3, 0), c(1, 1, 1))
    # c = 0.43, b = 10: rises over the first 4.3 tenths.
    expect_equal(taper_weights(10, 0.43), pmin(1, c(0.5, 1.5, 2.5, 3.5, 4.3, 4.3, 3.5, 2.5, 1.5, 0.5) / 4.3))
})

test_that("the self-convolution of the taper is exact and normalised", {
    for (c in c(0.1, 0.25, 0.43, 0.5)) {
        u <- c(0, 0.05, 0.3, 0.5, 0.77, 1, 1.2)
        # Midpoint sums on a fine grid: error of order 1e-10.
        t <- (seq_len(2e5) - 0.5) / 2e5
        num <- vapply(u, function(h) mean(trapezoid(t, c) * trapezoid(t + h, c)), 1)
        expect_equal(taper_kernel(u, c), num / (1 - 4 * c / 3), tolerance = 1e-8, info = c)
        expect_equal(taper_kernel(-u, c), taper_kernel(u, c))
    }
})

test_that("a tapered resample is the weighted blocks about the mean", {
    x <- c(3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5)
    for (cs in list(c(b = 3, n = 11), c(b = 4, n = 8), c(b = 1, n = 5), c(b = 11, n = 11))) {
        b <- cs[["b"]]
        set.seed(cs[["n"]] + b)
        y <- tapered_resample(x, b, taper = 0.43, n = cs[["n"]])
        after <- .Random.seed
        set.seed(cs[["n"]] + b)
        k <- ceiling(cs[["n"]] / b)
        starts <- sample.int(length(x) - b + 1, k, replace = TRUE)
        w <- taper_weights(b, 0.43)
        rows <- rep(starts, each = b) + seq_len(b) - 1
        ref <- mean(x) + rep(sqrt(b / sum(w^2)) * w, k) * (x[rows] - mean(x))
        expect_equal(y, ref[seq_len(cs[["n"]])], info = b)
        expect_identical(after, .Random.seed)
    }
})

test_that("a matrix series takes the same tapered rows in every column", {
    m <- cbind(a = c(3, 1, 4, 1, 5, 9, 2, 6, 5), b = c(2, 7, 1, 8, 2, 8, 1, 8, 2))
    set.seed(6)
    y <- tapered_resample(m, 3, taper = 0.25)
    set.seed(6)
    starts <- sample.int(7, 3, replace = TRUE)
    rows <- rep(starts, each = 3) + 0:2
    scale <- rep(sqrt(3 / sum(taper_weights(3, 0.25)^2)) * taper_weights(3, 0.25), 3)
    ref <- sweep(sweep(m[rows, ], 2, colMeans(m)) * scale, 2, colMeans(m), `+`)
    dimnames(ref) <- list(NULL, c("a", "b"))
    expect_equal(y, ref)
})

test_that("the resample mean has the tapered block variance", {
    # Var* of the mean over all start combinations: with n = k b it is the
    # variance over starts of the tapered block sums divided by n |w|_2^2.
    x <- c(2, 7, 1, 8, 2, 8, 1, 8, 2, 8, 4, 5)
    b <- 3
    plan <- tapered_plan(x, b, 0.3, FALSE, 12)
    w <- taper_weights(b, 0.3)
    sums <- vapply(1:10, function(i) sum(w * (x[i:(i + 2)] - mean(x))), 1)
    exact <- mean((sums - mean(sums))^2) / (12 * sum(w^2))
    set.seed(3)
    means <- replicate(20000, mean(plan$draw()))
    expect_equal(var(means), exact, tolerance = 0.05)
})

test_that("the extended scheme hands the statistic the data with weights", {
    x <- ts(c(5, 3, 8, 1, 9, 2, 7, 4, 6, 0), start = 2001)
    b <- 4
    c <- 0.43
    w <- taper_weights(b, c)
    n_starts <- 7
    # 3 blocks of 4 for 10 points: kappa^2 = 3 |w|_1^2 / (10 |w|_2^2), so
    # that the weighted mean has the tapered estimate of the variance of the
    # mean, which |w|_1^2 / (4 |w|_2^2) would cut by 10 / 12.
    kappa <- sum(w) * sqrt(3 / 10) / sqrt(sum(w^2))
    point_weights <- function(counts) {
        vapply(1:10, function(t) sum(vapply(1:b, function(m) {
            i <- t - m + 1
            if (i >= 1 && i <= n_starts) counts[i] * w[m] else 0
        }, 1)), 1)
    }
    expected <- point_weights(rep(1, n_starts)) / (n_starts * sum(w))
    for (seed in 1:5) {
        set.seed(seed)
        y <- tapered_resample(x, b, c, extended = TRUE)
        after <- .Random.seed
        set.seed(seed)
        starts <- sample.int(n_starts, 3, replace = TRUE)
        drawn <- point_weights(tabulate(starts, n_starts)) / (3 * sum(w))
        expect_identical(after, .Random.seed)
        expect_equal(attr(y, "weights"), (1 - kappa) * expected + kappa * drawn)
        expect_equal(sum(attr(y, "weights")), 1)
        attr(y, "weights") <- NULL
        expect_identical(y, x)
    }
    sums <- vapply(1:n_starts, function(i) sum(w * x[i:(i + b - 1)]), 1)
    population_var <- function(v) mean((v - mean(v))^2)
    weighted_mean_var <- kappa^2 / 3 * population_var(sums / sum(w))
    expect_equal(weighted_mean_var, population_var(sums) / (10 * sum(w^2)))
})

test_that("ts_boot runs the tapered scheme and its errors name the argument", {
    set.seed(1)
    b <- ts_boot(Nile, mean, 20, 10, "tapered")
    expect_identical(b$block_len, 10L)
    expect_identical(dim(b$t), c(20L, 1L))
    wmean <- function(x) {
        w <- attr(x, "weights")
        if (is.null(w)) mean(x) else sum(w * x)
    }
    b <- ts_boot(Nile, wmean, 20, 10, "tapered", extended = TRUE)
    expect_true(all(abs(b$t - mean(Nile)) < 200))
    set.seed(2)
    y <- tapered_resample(Nile)
    expect_true(attr(y, "block_len") >= 1)
    expect_identical(tsp(y), tsp(Nile))
    cases <- list(
        list(quote(tapered_resample(Nile, 10, taper = 0.6)), "taper must be a single number between 0 and 0.5"),
        list(quote(tapered_resample(Nile, 10, extended = NA)), "extended must be TRUE or FALSE"),
        list(quote(tapered_resample(Nile, 10, extended = TRUE, n = 50)),
             "n must be the number of observations when extended = TRUE"),
        list(quote(ts_boot(Nile, mean, 5, sim = "tapered", block_len = 500)),
             'block_len must be "auto" or a whole number between 1 and length(tseries), or "hhj", "nppi" or a block_length() result'),
        list(quote(ts_boot(Nile, mean, 5, 10, "tapered", extended = TRUE, n.sim = 50)),
             "n.sim must be the number of observations when extended = TRUE")
    )
    for (cs in cases) expect_error(eval(cs[[1]]), cs[[2]], fixed = TRUE, info = deparse(cs[[1]]))
    err <- tryCatch(ts_boot(Nile, mean, 5, 10, "tapered", taper = -1), error = identity)
    expect_identical(as.character(conditionCall(err)[[1]]), "ts_boot")
})
