# Dependent wild bootstrap: the kernels, the covariance of the multipliers
# (exact by circulant embedding or Cholesky), the replayed draws, gaps and
# time stamps.

test_that("the kernels are the published ones", {
    u <- c(0, 0.25, 0.5, 0.75, 1, 1.5)
    expect_equal(wild_kernel("bartlett", 0.43)$a(u), c(1, 0.75, 0.5, 0.25, 0, 0))
    expect_equal(wild_kernel("parzen", 0.43)$a(u), c(1, 1 - 6 / 16 + 6 / 64, 0.25, 2 / 64, 0, 0))
    qs <- wild_kernel("qs", 0.43)$a
    expect_equal(qs(0), 1)
    expect_equal(qs(5 / 6), 25 / (12 * pi^2 * (5 / 6)^2) * (0 - (-1)))
    tr <- wild_kernel("trapezoid", 0.43)
    expect_equal(tr$a(c(0.1, 0.6)), taper_kernel(c(0.1, 0.6), 0.43), tolerance = 1e-6)
    # int a^2 of each kernel, against a midpoint sum.
    g <- (seq_len(1e5) - 0.5) / 1e5 * 20 - 10
    for (k in c("bartlett", "parzen", "qs", "trapezoid")) {
        ker <- wild_kernel(k, 0.43)
        expect_equal(ker$int_a2, sum(ker$a(g)^2) * 20 / 1e5, tolerance = 2e-3, info = k)
    }
})

test_that("the circulant multipliers have the kernel's covariance exactly", {
    # The covariance the draw implies is the inverse transform of the
    # eigenvalues it scales by: it must equal a(k / l) at lags 0 ... n - 1.
    for (cs in list(list(k = "bartlett", n = 50, l = 7), list(k = "parzen", n = 30, l = 12.5),
                    list(k = "trapezoid", n = 40, l = 6), list(k = "bartlett", n = 5, l = 20))) {
        ker <- wild_kernel(cs$k, 0.43)
        m <- circulant_multipliers(cs$n, cs$l, ker)
        root <- environment(m$draw)$root
        implied <- Re(stats::fft(root^2, inverse = TRUE))[seq_len(cs$n)]
        target <- if (cs$k == "trapezoid") taper_kernel((seq_len(cs$n) - 1) / cs$l, 0.43) else
            ker$a((seq_len(cs$n) - 1) / cs$l)
        expect_equal(implied, target, tolerance = 1e-10, info = cs$k)
        expect_equal(m$negative, 0, tolerance = 1e-12)
    }
    expect_equal(m$negative, 0, tolerance = 1e-12)
})

test_that("qs multipliers have the kernel's covariance, or the series is refused", {
    ker <- wild_kernel("qs", 0.43)
    # A bandwidth small against n: an embedding within the tolerance.
    m <- circulant_multipliers(20000, 2, ker)
    implied <- Re(stats::fft(environment(m$draw)$root^2, inverse = TRUE))[1:20000]
    expect_lt(max(abs(implied - ker$a((0:19999) / 2))), 1e-10)
    # l >= n / 2: no embedding is near, and the covariance matrix is factored.
    for (l in c(100, 200, 3)) {
        m <- circulant_multipliers(200, l, ker)
        f <- environment(m$draw)$f
        cov_mat <- matrix(0, 200, 200)
        cov_mat[f$pivot, f$pivot] <- tcrossprod(f$factor)
        expect_lt(max(abs(cov_mat - ker$a(abs(outer(1:200, 1:200, `-`)) / l))), 1e-11)
    }
    expect_error(wild_resample(rnorm(4000), 2000, "qs"),
                 paste('kernel = "qs" is drawn with its covariances (to within 1e-10) for at most 3000',
                       'observations, or for more when block_len is small against their number: with',
                       '4000 observations and block_len = 2000, give a smaller block_len or',
                       'kernel = "parzen", of the same order'), fixed = TRUE)
})

test_that("a wild resample replays from its normal draws", {
    x <- c(4, 8, 1, NA, 6, 3, 9, 2, NA, 7, 5, 0)
    l <- 3
    xbar <- mean(x, na.rm = TRUE)
    for (k in c("bartlett", "qs")) {
        set.seed(11)
        y <- wild_resample(x, l, kernel = k)
        after <- .Random.seed
        m <- circulant_multipliers(12, l, wild_kernel(k, 0.43))
        set.seed(11)
        if (k == "bartlett") {
            size <- m$size
            z <- complex(real = rnorm(size), imaginary = rnorm(size))
            w <- Re(fft(environment(m$draw)$root * z))[1:12]
        } else {
            # 12 values at l = 3: qs takes the factor of the covariance matrix.
            f <- environment(m$draw)$f
            w <- numeric(12)
            w[f$pivot] <- f$factor %*% rnorm(f$rank)
        }
        expect_identical(y, xbar + (x - xbar) * w)
        expect_identical(after, .Random.seed)
        # Missing values stay missing at their time points.
        expect_identical(which(is.na(y)), c(4L, 9L))
    }
})

test_that("a matrix series shares one multiplier series across columns", {
    x <- cbind(a = c(1, 5, 2, 8, 3, 9, 4), b = c(10, 30, 20, 60, 45, 50, 70))
    set.seed(5)
    y <- wild_resample(x, 2)
    expect_identical(colnames(y), c("a", "b"))
    wa <- (y[, "a"] - mean(x[, "a"])) / (x[, "a"] - mean(x[, "a"]))
    wb <- (y[, "b"] - mean(x[, "b"])) / (x[, "b"] - mean(x[, "b"]))
    expect_equal(wa, wb)
})

test_that("a data frame keeps its columns through the wild and tapered schemes", {
    d <- data.frame(a = c(1, 5, 2, 8, 3, 9, 4), b = c(10, 30, NA, 60, 45, 50, 70))
    set.seed(5)
    y <- wild_resample(d, 2)
    expect_s3_class(y, "data.frame")
    expect_identical(names(y), c("a", "b"))
    expect_identical(which(is.na(y$b)), 3L)
    set.seed(5)
    expect_equal(as.matrix(y), unname(as.matrix(wild_resample(as.matrix(d), 2))), ignore_attr = TRUE)
    set.seed(6)
    z <- tapered_resample(d[, "a", drop = FALSE], 3)
    expect_identical(names(z), "a")
    expect_identical(nrow(z), 7L)
})

test_that("irregular time stamps take the covariance on the stamps", {
    # qs: the factor of the covariance matrix on the stamps.
    times <- c(0, 0.5, 2, 2.25, 4, 7, 7.5, 8)
    ker <- wild_kernel("qs", 0.43)
    m <- cholesky_multipliers(times, 3, ker)
    f <- environment(m$draw)$f
    cov_mat <- matrix(0, 8, 8)
    cov_mat[f$pivot, f$pivot] <- tcrossprod(f$factor)
    expect_equal(cov_mat, outer(times, times, function(s, t) ker$a((s - t) / 3)), tolerance = 1e-12)
    x <- c(3, 1, 4, 1, 5, 9, 2, 6)
    set.seed(2)
    y <- wild_resample(x, 3, "qs", times = times)
    set.seed(2)
    w <- numeric(8)
    w[f$pivot] <- f$factor %*% rnorm(f$rank)
    expect_equal(y, mean(x) + (x - mean(x)) * w)
})

test_that("other kernels at irregular stamps take a fine grid, within the stated accuracy", {
    # Clusters, gaps past the support, stamps alone: every covariance on the
    # stamps is the grid's at the rounded lag, within max |a'| / 100 of the
    # kernel's (0.01 for Bartlett, 0.02 for Parzen), and variances are 1.
    times <- c(0, 0.3, 1.1, 1.15, 9, 20, 20.7, 40, 41, 41.5, 60)
    l <- 2
    for (k in c("bartlett", "parzen")) {
        ker <- wild_kernel(k, 0.43)
        m <- irregular_multipliers(times, l, ker)
        env <- environment(m$draw)
        grid_cov <- Re(stats::fft(environment(env$grid$draw)$root^2, inverse = TRUE))
        implied <- diag(length(times))
        linked <- which(!env$alone)
        implied[linked, linked] <- grid_cov[abs(outer(env$cell, env$cell, `-`)) + 1]
        target <- ker$a(abs(outer(times, times, `-`)) / l)
        expect_lt(max(abs(implied - target)), c(bartlett = 0.01, parzen = 0.02)[[k]] + 1e-12)
        expect_identical(env$alone, c(FALSE, FALSE, FALSE, FALSE, TRUE, FALSE, FALSE, FALSE, FALSE,
                                      FALSE, TRUE))
        set.seed(4)
        w <- m$draw()
        set.seed(4)
        g <- env$grid$draw()
        expect_identical(w, replace(replace(numeric(11), linked, g[env$cell + 1]), c(5, 11), rnorm(2)))
    }
    # Stamps far apart against the bandwidth take a grid of a few points each,
    # whatever their span; 3000 and 3001 stamps run alike.
    set.seed(8)
    for (n in c(3000, 3001)) {
        times <- cumsum(rexp(n, 1 / 20))
        m <- irregular_multipliers(times, 1, wild_kernel("bartlett", 0.43))
        expect_lte(m$grid, 101 * n)
        b <- ts_boot(rnorm(n), mean, 10, l = 1, sim = "wild", times = times)
        expect_identical(dim(b$t), c(10L, 1L))
    }
    expect_error(wild_resample(rnorm(3001), 1, "qs", times = seq(0, 300, length.out = 3001)),
                 'kernel = "qs" at irregular times is drawn with its covariances for at most 3000',
                 fixed = TRUE)
})

test_that("the automatic bandwidth stays within the series", {
    # Over-differenced noise: the flat-top estimate of sum R(k) is near zero,
    # and the rule's length for these 60 values is 110.
    set.seed(3)
    x <- diff(rnorm(61))
    expect_identical(wild_auto_len(matrix(x), wild_kernel("parzen", 0.43)), 60)
})

test_that("ts_boot runs the wild scheme; bad arguments are refused", {
    set.seed(3)
    x <- as.numeric(arima.sim(list(ar = 0.5), 200))
    x[c(5, 50, 120)] <- NA
    b <- ts_boot(x, mean, 30, sim = "wild", na.rm = TRUE)
    expect_true(b$block_len > 1)
    expect_false(anyNA(b$t))
    y <- wild_resample(Nile, 5)
    expect_identical(tsp(y), tsp(Nile))
    cases <- list(
        list(quote(wild_resample(Nile, 5, kernel = "gauss")),
             'kernel must be one of "bartlett", "parzen", "qs", "trapezoid"'),
        list(quote(wild_resample(Nile, 0)), 'block_len must be "auto" or a single positive number'),
        # A huge bandwidth once sized the circulant after it and never returned.
        list(quote(wild_resample(Nile, 1e308)),
             'block_len must be "auto" or a single positive number at most the number of observations'),
        list(quote(wild_resample(Nile, 5, times = 1:10)),
             "times must be finite numbers, one for each observation of x"),
        list(quote(wild_resample(Nile, 5, times = rev(seq_along(Nile)))), "times must be strictly increasing"),
        list(quote(wild_resample(c(1, NA, NA), 2)), "x must have at least 2 observed values in each column"),
        list(quote(ts_boot(Nile, mean, 5, 5, "wild", n.sim = 10)),
             "n.sim must be the number of observations for the wild scheme"),
        list(quote(ts_boot(Nile, mean, 5, 5, "wild", times = 1:3)),
             "times must be finite numbers, one for each observation of tseries"),
        list(quote(ts_boot(Nile, mean, 5, 5, "wild", B = 0.1)),
             'B does not apply to sim = "wild"; it is used by sim = "local"')
    )
    for (cs in cases) expect_error(eval(cs[[1]]), cs[[2]], fixed = TRUE, info = deparse(cs[[1]]))
})
