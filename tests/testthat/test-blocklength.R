# Optimal lengths of an AR(1): G / g(0) = 2 phi / (1 - phi^2).
ar1_lengths <- function(phi, n) {
  b_sb <- ((2 * phi / (1 - phi^2))^2)^(1 / 3) * n^(1 / 3)
  c(stationary = b_sb, circular = (3 / 2)^(1 / 3) * b_sb)
}

ar1 <- function(phi, innov) as.numeric(stats::filter(innov, phi, method = "recursive"))

test_that("AR(1) estimates agree with the closed-form lengths at large n", {
  set.seed(101)
  n <- 50000
  for (phi in c(-0.5, 0.3, 0.6)) {
    est <- block_length(ar1(phi, rnorm(n)))
    expect_equal(est[1, ], ar1_lengths(phi, n), tolerance = 0.2, info = paste("phi", phi))
  }
})

test_that("the circular length is (3/2)^(1/3) times the stationary one below the bound", {
  set.seed(102)
  est <- block_length(ar1(0.5, rnorm(2000)))
  expect_lt(est[1, "circular"], ceiling(3 * sqrt(2000)))
  expect_equal(unname(est[1, "circular"] / est[1, "stationary"]), (3 / 2)^(1 / 3))
})

test_that("bandwidth and flat-top weights match a worked MA(2) fixture", {
  # n = 200: threshold 2 sqrt(log10(200) / 200) = 0.2145, K_n = 5.
  # Seed 2: rho(2) = 0.273 is the last significant lag, so m = 2 and M = 4.
  # Seed 5: rho(5) = -0.222 is significant, rho(6..10) are not: m = 5, M = 10.
  fixtures <- list(
    list(seed = 2, weights = c(1, 1, 0.5, 0)),
    list(seed = 5, weights = c(1, 1, 1, 1, 1, 0.8, 0.6, 0.4, 0.2, 0))
  )
  for (fx in fixtures) {
    set.seed(fx$seed)
    e <- rnorm(202)
    x <- e[3:202] + e[2:201] + e[1:200]
    lags <- seq_along(fx$weights)
    acov <- stats::acf(x, lag.max = length(lags), type = "covariance", plot = FALSE)$acf[, 1, 1]
    big_g <- 2 * sum(fx$weights * lags * acov[lags + 1])
    g_zero <- acov[1] + 2 * sum(fx$weights * acov[lags + 1])
    b_sb <- (2 * big_g^2 / (2 * g_zero^2))^(1 / 3) * 200^(1 / 3)
    b_cb <- (2 * big_g^2 / (4 / 3 * g_zero^2))^(1 / 3) * 200^(1 / 3)
    expect_equal(block_length(x)[1, ], c(stationary = b_sb, circular = b_cb),
                 tolerance = 1e-12, info = paste("seed", fx$seed))
  }
})

test_that("estimates grow with phi and with n", {
  set.seed(103)
  innov <- rnorm(5000)
  by_phi <- sapply(c(0.1, 0.4, 0.7, 0.9), function(phi) block_length(ar1(phi, innov))[1, ])
  expect_true(all(diff(by_phi["stationary", ]) > 0))
  expect_true(all(diff(by_phi["circular", ]) > 0))

  set.seed(104)
  by_n <- sapply(c(500, 5000, 50000), function(n) block_length(ar1(0.5, rnorm(n)))[1, ])
  expect_true(all(diff(by_n["stationary", ]) > 0))
  expect_true(all(diff(by_n["circular", ]) > 0))
})

test_that("white noise gets a small block length", {
  set.seed(105)
  est <- block_length(matrix(rnorm(2000 * 5), ncol = 5))
  expect_true(all(est >= 1 & est < 4))
  expect_true(all(block_length(rnorm(2000), round = TRUE) <= 4))
})

test_that("the bound caps the estimates, by default min(3 sqrt(n), n/3) rounded up", {
  # Over-differencing puts a zero in the spectral density at 0, so the
  # unbounded optimal length is infinite.
  set.seed(106)
  over_diff <- apply(matrix(rnorm(1001 * 10), ncol = 10), 2, diff)
  est <- block_length(over_diff)
  expect_equal(max(est), 95)
  expect_true(all(est <= 95))
  expect_equal(max(block_length(over_diff[1:30, ])), 10)

  capped <- block_length(ar1(0.9, rnorm(2000)), max_len = 4.5)
  expect_equal(capped[1, ], c(stationary = 4.5, circular = 4.5))
  expect_equal(block_length(ar1(0.9, rnorm(2000)), max_len = 4.5, round = TRUE)[1, ],
               c(stationary = 5, circular = 5))
})

test_that("the shape and names of the result follow x", {
  set.seed(107)
  a <- ar1(0.5, rnorm(300))
  b <- ar1(0.2, rnorm(300))
  both <- block_length(cbind(a = a, b = b))
  expect_identical(dimnames(both), list(c("a", "b"), c("stationary", "circular")))
  expect_identical(both["a", , drop = FALSE], `rownames<-`(block_length(a), "a"))
  expect_identical(both["b", , drop = FALSE], `rownames<-`(block_length(b), "b"))

  single <- block_length(a)
  expect_identical(dimnames(single), list(NULL, c("stationary", "circular")))
  expect_identical(block_length(ts(a, frequency = 4)), single)
  expect_identical(unname(block_length(ts(cbind(a, b)))), unname(both))
  expect_identical(block_length(matrix(a, ncol = 1)), single)
  expect_identical(dim(block_length(matrix(0, nrow = 10, ncol = 0))), c(0L, 2L))

  ints <- as.integer(round(10 * a))
  expect_identical(block_length(ints), block_length(as.numeric(ints)))
})

test_that("estimates do not depend on the location or scale of x", {
  set.seed(108)
  x <- ar1(0.6, rnorm(1000))
  expect_equal(block_length(1e4 + 3 * x), block_length(x))
  expect_equal(block_length(-x / 1e3), block_length(x))
})

test_that("round = TRUE rounds up and never goes below 1", {
  set.seed(109)
  x <- cbind(ar1(0.7, rnorm(1000)), rnorm(1000))
  raw <- block_length(x)
  rounded <- block_length(x, round = TRUE)
  expect_identical(rounded, ceiling(raw))
  expect_true(all(rounded >= 1))
  expect_identical(rounded[1, ], ceiling(raw[1, ]))
})

test_that("the shortest accepted series gives lengths inside the bounds", {
  set.seed(110)
  est <- block_length(rnorm(8))
  expect_true(all(is.finite(est) & est >= 1 & est <= 3))
})

test_that("invalid arguments give clear messages", {
  cases <- list(
    list(quote(block_length(letters)), "x must be a numeric vector or matrix"),
    list(quote(block_length(rep(TRUE, 20))), "x must be a numeric vector or matrix"),
    list(quote(block_length(data.frame(a = letters[1:20]))), "x must be a numeric vector or matrix"),
    list(quote(block_length(array(rnorm(40), c(10, 2, 2)))), "x must be a numeric vector or matrix"),
    list(quote(block_length(c(rnorm(20), NA), "hhj")), "x has 1 missing value: the statistic-aware rules (\"hhj\", \"nppi\") and the seasonal rule need a complete series"),
    list(quote(block_length(ts(c(rnorm(39), NaN), frequency = 4), scheme = "seasonal")),
         "x has 1 missing value: the statistic-aware rules (\"hhj\", \"nppi\") and the seasonal rule need a complete series"),
    list(quote(block_length(c(rnorm(7), NA, NA))),
         "x is too short: at least 8 observed values per series are needed"),
    list(quote(block_length(c(rnorm(20), Inf))), "x contains infinite values"),
    list(quote(block_length(rnorm(7))), "x is too short: at least 8 values per series are needed"),
    list(quote(block_length(numeric(0))), "x is too short: at least 8 values per series are needed"),
    list(quote(block_length(matrix(rnorm(14), ncol = 2))), "x is too short: at least 8 values per series are needed"),
    list(quote(block_length(rep(3, 20))), "x is constant"),
    list(quote(block_length(cbind(rnorm(20), 5))), "column 2 of x is constant"),
    list(quote(block_length(rnorm(20), max_len = 0.5)), "max_len must be a single finite number of at least 1"),
    list(quote(block_length(rnorm(20), max_len = NA)), "max_len must be a single finite number of at least 1"),
    list(quote(block_length(rnorm(20), max_len = Inf)), "max_len must be a single finite number of at least 1"),
    list(quote(block_length(rnorm(20), max_len = c(2, 3))), "max_len must be a single finite number of at least 1"),
    list(quote(block_length(rnorm(20), max_len = "5")), "max_len must be a single finite number of at least 1"),
    list(quote(block_length(rnorm(20), round = NA)), "round must be TRUE or FALSE"),
    list(quote(block_length(rnorm(20), round = "yes")), "round must be TRUE or FALSE")
  )
  for (case in cases) {
    expect_error(eval(case[[1]]), case[[2]], fixed = TRUE, info = deparse(case[[1]]))
  }
})

test_that("estimates agree with np::b.star where the bandwidth rules coincide", {
  skip_if_not_installed("np")
  # np starts the bandwidth one lag later when insignificant autocorrelations
  # follow significant ones; with no significant lag, or with dependence past
  # the lags examined, both take the same M.
  set.seed(111)
  series <- list(rnorm(800), rnorm(50), as.numeric(Nile), as.numeric(lynx),
                 ar1(0.97, rnorm(2000)), ar1(0.99, rnorm(400)))
  for (x in series) {
    # np does not raise its estimates to 1.
    theirs <- pmax(np::b.star(x)[1, c("BstarSB", "BstarCB")], 1)
    expect_equal(unname(block_length(x)[1, ]), unname(theirs), tolerance = 1e-10)
  }
})

# Statistic-aware rules -------------------------------------------------------

# Plain-R transcriptions of the closed forms, one block at a time.
naive_block_var <- function(x, l, scheme) {
    n <- length(x)
    src <- c(x, x)
    n_blocks <- if (scheme == "circular") n else n - l + 1
    s <- vapply(seq_len(n_blocks), function(i) sum(src[i:(i + l - 1)]), 0)
    mean((s - mean(s))^2) / l
}
naive_sb_var <- function(x, l) {
    n <- length(x)
    q <- 1 - 1 / l
    ck <- stats::acf(x, lag.max = n - 1, type = "covariance", plot = FALSE)$acf[, 1, 1]
    k <- seq_len(n - 1)
    ck[1] + 2 * sum(((1 - k / n) * q^k + (k / n) * q^(n - k)) * ck[-1])
}
naive_phi <- function(x, l, scheme) {
    if (scheme == "stationary") naive_sb_var(x, l) else naive_block_var(x, l, scheme)
}
naive_hhj <- function(x, pilot, m, scheme, k = 3, max_len = 1e9) {
    n <- length(x)
    cand <- 1:(m - 1)
    sub <- outer(1:(n - m + 1), cand, Vectorize(function(i, l) naive_phi(x[i:(i + m - 1)], l, scheme)))
    l_star <- pilot
    seen <- pilot
    repeat {
        mse <- colMeans((sub - naive_phi(x, l_star, scheme))^2)
        l_new <- min(round((n / m)^(1 / k) * cand[which.min(mse)]), floor(max_len))
        if (l_new == l_star || l_new %in% seen) break
        l_star <- seen[length(seen) + 1] <- l_new
    }
    list(len = l_new, mse = mse)
}

test_that("HHJ for the mean equals a plain transcription of the rule on every scheme", {
    set.seed(201)
    x <- ar1(0.5, rnorm(90))
    for (scheme in c("moving", "circular", "stationary")) {
        got <- block_length(x, "hhj", scheme = scheme, sub_len = 15, pilot = 2)
        want <- naive_hhj(x, 2, 15, scheme, max_len = ceiling(min(3 * sqrt(90), 30)))
        expect_identical(got$len, want$len, info = scheme)
        expect_equal(got$details$mse, want$mse, tolerance = 1e-10, info = scheme)
        expect_true(got$exact)
    }
    # One-sided and two-sided targets rescale with k = 4 and k = 5.
    expect_identical(block_length(x, "hhj", target = "two-sided", sub_len = 15)$details$k, 5)
})

test_that("NPPI for the mean equals a plain transcription with the ideal jackknife", {
    set.seed(202)
    x <- ar1(0.6, rnorm(150))
    for (scheme in c("moving", "circular")) {
        got <- block_length(x, "nppi", scheme = scheme)
        l <- 3
        m <- floor(150^(1 / 3) * l^(2 / 3))
        n_blocks <- if (scheme == "moving") 150 - l + 1 else 150
        src <- c(x, x)
        s <- vapply(seq_len(n_blocks), function(i) sum(src[i:(i + l - 1)]), 0)
        phi_l <- naive_block_var(x, l, scheme)
        pseudo <- vapply(1:(n_blocks - m + 1), function(j) {
            kept <- s[-(j:(j + m - 1))]
            (n_blocks * phi_l - (n_blocks - m) * mean((kept - mean(kept))^2) / l) / m
        }, 0)
        v <- m / (n_blocks - m) * mean((pseudo - phi_l)^2)
        b <- 2 * (phi_l - naive_block_var(x, 2 * l, scheme))
        raw <- (2 * (l * b)^2 / (150 * v / l))^(1 / 3) * 150^(1 / 3)
        expect_equal(got$details$raw, raw, tolerance = 1e-10, info = scheme)
        expect_identical(got$len, ceiling(raw))
        expect_equal(c(got$details$l, got$details$del_len), c(l, m))
    }
})

test_that("the inner resamples match the closed forms up to their Monte Carlo error", {
    set.seed(203)
    x <- ar1(0.5, rnorm(42))
    y <- x - mean(x)
    for (scheme in c("moving", "circular", "stationary")) {
        idx <- ximra:::draw_positions(42L, 3L, scheme, 20000L)$idx
        expect_true(all(idx >= 1 & idx <= 42))
        tt <- colMeans(matrix(x[idx], 42))
        exact <- ximra:::mean_phi(y, 42L, 3L, scheme)[1, 1]
        expect_equal(exact, naive_phi(x, 3, scheme), tolerance = 1e-12)
        # The sample variance of 20000 replicates: standard error about 1%.
        expect_equal(42 * var(tt), exact, tolerance = 0.05, info = scheme)
    }
    # Moving blocks lie inside the series and start on whole blocks.
    dr <- ximra:::draw_positions(10L, 4L, "moving", 5L)
    expect_identical(dim(dr$idx), c(10L, 5L))
    expect_identical(dr$idx[1:4, ], sweep(matrix(0:3, 4, 5), 2, dr$starts[1, ], `+`))
    expect_true(all(dr$starts <= 7L))
    # The scheme's own draws: one uniform start per block, resample after
    # resample, as the drivers draw them.
    for (scheme in c("moving", "circular")) {
        set.seed(5)
        dr <- ximra:::draw_positions(11L, 4L, scheme, 6L)
        after <- .Random.seed
        set.seed(5)
        starts <- matrix(sample.int(if (scheme == "moving") 8L else 11L, 18L, replace = TRUE), 3L, 6L)
        idx <- (rep(starts, each = 4L) + 0:3 - 1L) %% 11L + 1L
        expect_identical(dr$idx, matrix(idx, 12L)[1:11, ], info = scheme)
        expect_identical(dr$starts, starts, info = scheme)
        expect_identical(.Random.seed, after, info = scheme)
    }
})

test_that("the jackknife-after-bootstrap keeps exactly the resamples that avoid each run", {
    set.seed(204)
    n <- 40L
    l <- 2L
    m <- 5L
    n_blocks <- n - l + 1L
    dr <- ximra:::draw_positions(n, l, "moving", 300L)
    d <- rnorm(300)
    for (target in c("variance", "bias", "two-sided")) {
        got <- ximra:::jab_deleted(d, dr$starts, n_blocks, m, n, target, 0.9)
        want <- vapply(1:(n_blocks - m + 1), function(j) {
            keep <- apply(dr$starts, 2, function(s) !any(s >= j & s <= j + m - 1))
            if (sum(keep) < 2) return(NA_real_)
            switch(target, variance = n * var(d[keep]), bias = n * mean(d[keep]),
                   mean(abs(sqrt(n) * d[keep]) <= 0.9))
        }, 0)
        expect_equal(got$phi[, 1], want, tolerance = 1e-12, info = target)
    }
})

test_that("the Monte Carlo forms agree with the exact ones on the mean", {
    set.seed(205)
    x <- ar1(0.5, rnorm(150))
    exact <- block_length(x, "hhj")
    mc <- block_length(x, "hhj", statistic = function(v) colSums(v) / nrow(v), batch = TRUE, R = 400)
    expect_false(mc$exact)
    expect_lte(abs(mc$len - exact$len), 1)
    # The same rule one resample at a time.
    set.seed(206)
    one <- block_length(x[1:60], "hhj", statistic = function(v) sum(v) / length(v), R = 50)
    set.seed(206)
    many <- block_length(x[1:60], "hhj", statistic = function(v) colSums(v) / nrow(v), batch = TRUE, R = 50)
    expect_equal(one$details$mse, many$details$mse, tolerance = 1e-10)
    # NPPI by resampling: reproducible from the seed; the mean's influence
    # values as control variate leave no Monte Carlo error, so the exact
    # choice comes back.
    set.seed(207)
    a <- suppressWarnings(block_length(x, "nppi", statistic = function(v) sum(v) / length(v), R = 500))
    set.seed(207)
    b <- suppressWarnings(block_length(x, "nppi", statistic = function(v) sum(v) / length(v), R = 500))
    expect_identical(a, b)
    expect_true(a$details$control)
    expect_equal(a$details$noise_share, 0)
    expect_equal(a$len, block_length(x, "nppi")$len)
    # Resamples enough that every run of deleted blocks keeps about 100.
    expect_gte(min(a$details$R), ximra:::jab_resamples(150, a$details$l, 150 - a$details$l + 1,
                                                        a$details$del_len))
})

test_that("a statistic of a matrix series receives its resampled rows", {
    set.seed(208)
    xy <- cbind(ar1(0.5, rnorm(80)), rnorm(80))
    seen <- NULL
    stat <- function(z) {
        seen <<- dim(z)
        stats::cor(z[, 1], z[, 2])
    }
    res <- block_length(xy, "hhj", statistic = stat, R = 20, sub_len = 12)
    expect_identical(seen, c(12L, 2L))
    expect_true(res$len >= 1 && res$len <= ceiling(min(3 * sqrt(80), 80 / 3)))
    # The mean of a matrix is the mean of its row means: the exact path.
    expect_identical(block_length(xy, "hhj")$len, block_length(rowMeans(xy), "hhj")$len)
})

test_that("the AR(1) choices sit near the optimum at large n", {
    # l_opt = (3/2)^(1/3) (2 phi / (1 - phi^2))^(2/3) n^(1/3) for the moving
    # and circular schemes, (2/3)^(1/3) times that for the stationary one.
    set.seed(209)
    n <- 20000
    x <- ar1(0.5, rnorm(n))
    opt <- (3 / 2)^(1 / 3) * (2 * 0.5 / 0.75)^(2 / 3) * n^(1 / 3)
    expect_equal(block_length(x, "nppi")$len, opt, tolerance = 0.35)
    expect_equal(block_length(x, "hhj")$len, opt, tolerance = 0.35)
})

test_that("the tapered plug-in estimates the AR(1) optimum of the trapezoid taper", {
    tc <- ximra:::taper_constants(0.43)
    # v''(0) / 2 and the integral of v^2 of the trapezoid, by direct quadrature.
    w <- function(t) pmin(t / 0.43, 1, (1 - t) / 0.43) * (t >= 0 & t <= 1)
    a <- function(s) stats::integrate(function(t) w(t) * w(t + s), 0, 1 - s, subdivisions = 500)$value
    v2 <- 2 * stats::integrate(Vectorize(function(s) (a(s) / a(0))^2), 0, 1)$value
    expect_equal(tc$var, v2, tolerance = 1e-3)
    expect_equal(tc$bias, (1 / 0.43) / (1 - 4 * 0.43 / 3))

    set.seed(210)
    n <- 50000
    phi <- 0.5
    est <- block_length(ar1(phi, rnorm(n)), "tapered")
    # sum k^2 R(k) / g(0) = 2 phi / (1 - phi)^2 for an AR(1).
    opt <- (2 * tc$bias^2 * (2 * phi / (1 - phi)^2)^2 / tc$var)^(1 / 5) * n^(1 / 5)
    expect_equal(unname(est[1, "tapered"]), opt, tolerance = 0.2)
    expect_identical(dimnames(est), list(NULL, "tapered"))
    # A larger taper parameter smooths more and needs shorter blocks.
    x <- ar1(0.7, rnorm(2000))
    expect_gt(block_length(x, "tapered", taper = 0.1)[1, 1], block_length(x, "tapered", taper = 0.5)[1, 1])
})

test_that("the seasonal rule gives whole periods from the period sums", {
    set.seed(211)
    season <- rep(sin(2 * pi * (1:12) / 12), 40)
    x <- ts(season + ar1(0.9, rnorm(480)), frequency = 12)
    got <- block_length(x, scheme = "seasonal")
    expect_identical(dimnames(got), list(NULL, "seasonal"))
    got <- unname(got)
    sums <- colSums(matrix(as.numeric(x), 12))
    want <- 12 * ceiling(block_length(sums)[1, "circular"])
    expect_identical(got[1, 1], unname(want))
    expect_identical(got[1, 1] %% 12, 0)
    expect_identical(unname(block_length(x, scheme = "seasonal", period = 4)[1, 1] %% 4), 0)
    expect_identical(unname(block_length(x, scheme = "seasonal", max_len = 30)[1, 1]), 24)
})

test_that("field_block_dim follows the dependence along each axis", {
    # A separable AR(1) x AR(1) field: G_a / g(0) = 2 phi_a / (1 - phi_a^2).
    set.seed(212)
    d <- c(300, 300)
    phi <- c(0.6, 0.2)
    z <- matrix(rnorm(prod(d)), d[1])
    z <- apply(z, 2, function(v) stats::filter(v, phi[1], method = "recursive"))
    z <- t(apply(z, 1, function(v) stats::filter(v, phi[2], method = "recursive")))
    r <- 2 * phi / (1 - phi^2)
    opt <- r * (2 * 2 * prod(d) / (prod(r) * 2 * (2 / 3)^2))^(1 / 4)
    est <- field_block_dim(z)
    expect_equal(est, opt, tolerance = 0.25)
    expect_gt(est[1], est[2])
    expect_identical(field_block_dim(z, round = TRUE), ceiling(est))
    # Nonoverlapping blocks: the variance constant without (2/3)^d.
    expect_equal(field_block_dim(z, "nonoverlapping") / est, rep((4 / 9)^(1 / 4), 2), tolerance = 1e-8)

    # 3-D: white noise gets short blocks (the noise of the estimates alone
    # gives a few), dependence along the first axis a longer first one.
    set.seed(213)
    cube <- array(rnorm(24^3), c(24, 24, 24))
    b3 <- field_block_dim(cube, round = TRUE)
    expect_length(b3, 3)
    expect_true(all(b3 <= 5))
    dep <- apply(cube, 2:3, function(v) stats::filter(v, 0.8, method = "recursive"))
    b_dep <- field_block_dim(dep)
    expect_gt(b_dep[1], 2 * max(b_dep[2:3]))
    expect_gt(b_dep[1], b3[1])
    # The hook: block_dim = "auto" resolves to the rounded choice.
    set.seed(214)
    y <- field_resample(z[1:40, 1:40], "auto")
    expect_identical(dim(y), c(40L, 40L))
})

test_that("block_len = \"hhj\" and \"nppi\" reach the drivers and record the rule", {
    set.seed(215)
    x <- ar1(0.6, rnorm(400))
    s <- list(x = x, n = 400L, n_label = "length(x)")
    for (rule in c("hhj", "nppi")) {
        bl <- ximra:::resolve_block_len(rule, s)
        expect_identical(bl$method, rule)
        expect_true(bl$auto)
        expect_identical(bl$len, as.integer(block_length(x, rule)$len))
        y <- block_resample(x, rule)
        expect_identical(attr(y, "block_len"), bl$len)
    }
    expect_identical(ximra:::resolve_block_len("auto", s)$method, "pw")
    expect_identical(ximra:::resolve_block_len(5, s)$method, "given")
    expect_identical(ximra:::resolve_block_len("hhj", s, stationary = TRUE)$len,
                     block_length(x, "hhj", scheme = "stationary")$len)
    expect_identical(ximra:::resolve_block_len("auto", s, scheme = "tapered")$len,
                     as.integer(ceiling(block_length(x, "tapered")[1, 1])))
    monthly <- list(x = ts(x, frequency = 12), n = 400L, n_label = "length(x)")
    expect_identical(ximra:::resolve_block_len("auto", monthly, scheme = "seasonal", period = 12)$len,
                     as.integer(block_length(monthly$x, scheme = "seasonal")[1, 1]))
    # A choice made beforehand, for the statistic of interest.
    choice <- block_length(x[1:150], "hhj", statistic = median, R = 10, sub_len = 10)
    expect_identical(ximra:::resolve_block_len(choice, s)$len, as.integer(choice$len))
    expect_identical(as.numeric(choice), choice$len)
    b <- ts_boot(x, mean, 20, block_len = "nppi", progress = FALSE)
    expect_identical(b$block_len, ximra:::resolve_block_len("nppi", s)$len)
    expect_output(print(choice), "Block length .* for the moving block bootstrap")
    expect_error(stationary_resample(x, "nppi"),
                 'block_len = "nppi" is not available for the stationary scheme', fixed = TRUE)
})

test_that("invalid arguments of the new rules give clear messages", {
    x <- ar1(0.5, rnorm(100))
    cases <- list(
        list(quote(block_length(x, "bogus")), 'method must be one of "pw", "hhj", "nppi", "tapered"'),
        list(quote(block_length(x, "hhj", target = "mean")),
             'target must be one of "variance", "bias", "one-sided", "two-sided"'),
        list(quote(block_length(x, "nppi", scheme = "stationary")),
             'scheme must be one of "moving", "circular"'),
        list(quote(block_length(x, scheme = "moving")), 'scheme must be NULL or "seasonal" for method "pw"'),
        list(quote(block_length(x, "tapered", scheme = "moving")),
             'scheme does not apply to method "tapered"'),
        list(quote(block_length(x, "tapered", taper = 0.7)),
             "taper must be a number greater than 0 and at most 0.5 (taper 0 is the moving-block scheme"),
        list(quote(block_length(x, "hhj", sub_len = 100)),
             "sub_len must be a whole number between 3 and the length of x minus 1"),
        list(quote(block_length(x, "hhj", pilot = 0)),
             "pilot must be a whole number between 1 and the length of x minus 1"),
        list(quote(block_length(x, "nppi", pilot = 60)),
             "pilot must be a whole number between 1 and half the length of x"),
        list(quote(block_length(x, "nppi", del_len = 0)),
             "del_len must be a whole number between 1 and the number of blocks minus 1"),
        list(quote(block_length(x, "nppi", R = 5)), "R must be a whole number between 10 and"),
        list(quote(block_length(x, "hhj", statistic = range)), "statistic must return a single finite number"),
        list(quote(block_length(x, "hhj", statistic = function(v) 1, batch = TRUE, R = 10)),
             "statistic must return one number per column with batch = TRUE"),
        list(quote(block_length(cbind(x, x), "hhj", batch = TRUE)), "batch = TRUE needs a univariate x"),
        list(quote(block_length(rep(1, 50), "hhj")), "x is constant"),
        list(quote(block_length(c(x, NA), "nppi")), "x has 1 missing value: the statistic-aware rules (\"hhj\", \"nppi\") and the seasonal rule need a complete series"),
        list(quote(block_length(ts(x[1:40], frequency = 12), scheme = "seasonal")),
             "x is too short: at least 8 whole periods are needed"),
        list(quote(field_block_dim(1:10)), "x must be a numeric matrix or 3-D array"),
        list(quote(field_block_dim(matrix(1, 5, 5))), "x is constant"),
        list(quote(field_block_dim(matrix(rnorm(25), 5), max_dim = c(1, 2, 3))),
             "max_dim must be finite numbers of at least 1, once or once per dimension"),
        list(quote(field_resample(matrix(c(rnorm(24), NA), 5), "auto")), "x contains NA values")
    )
    for (case in cases) {
        expect_error(eval(case[[1]]), case[[2]], fixed = TRUE, info = deparse(case[[1]]))
    }
    err <- tryCatch(block_length(x, "hhj", pilot = 0), error = identity)
    expect_identical(deparse(conditionCall(err)[[1]]), "block_length")
})

test_that("the statistic-aware rules say what the statistic did and where", {
    set.seed(217)
    x <- ar1(0.5, rnorm(120))
    on_data_only <- function(value) function(v) if (identical(v, x)) mean(v) else value()
    # Sound on the series and its resamples, not on shorter subsamples.
    full_length_only <- function(value) function(v) if (length(v) == length(x)) mean(v) else value()
    cases <- list(
        list(quote(block_length(x, "nppi", statistic = on_data_only(function() NA), R = 100)),
             "statistic returned NA or NaN on a resample with blocks of length 3 while choosing the block length"),
        list(quote(block_length(x, "nppi", statistic = on_data_only(function() Inf), R = 100)),
             "statistic returned a value that is not finite on a resample with blocks of length 3"),
        list(quote(block_length(x, "hhj", statistic = full_length_only(function() NA_real_), R = 10)),
             "statistic returned a value that is not finite on 108 of the 108 subsamples of length 13 while choosing the block length"),
        list(quote(block_length(x, "nppi", statistic = on_data_only(function() stop("no fit")), R = 10)),
             "statistic failed on a resample with blocks of length 3 while choosing the block length: no fit"),
        list(quote(block_length(x, "hhj", statistic = full_length_only(function() stop("no fit")), R = 10)),
             "statistic failed on subsample 1 while choosing the block length: no fit"),
        list(quote(block_length(x, "hhj", statistic = function(v) stop("no fit"), R = 10)),
             "statistic failed on the data while choosing the block length: no fit"))
    for (case in cases) {
        err <- tryCatch(eval(case[[1]]), error = identity)
        expect_s3_class(err, "error")
        expect_true(startsWith(conditionMessage(err), case[[2]]), info = conditionMessage(err))
        expect_identical(conditionCall(err)[[1]], quote(block_length))
    }
    err <- tryCatch(ts_boot(x, on_data_only(function() NA_real_), 20, block_len = "nppi"),
                    error = identity)
    expect_match(conditionMessage(err), "^statistic returned NA or NaN on")
    expect_identical(conditionCall(err)[[1]], quote(ts_boot))
})

test_that("the statistic-aware rules resample through the engine's back ends", {
    skip_on_os("windows")
    set.seed(218)
    x <- ar1(0.5, rnorm(100))
    set.seed(219)
    serial <- ts_boot(x, median, 30, block_len = "hhj")
    set.seed(219)
    forked <- ts_boot(x, median, 30, block_len = "hhj", parallel = "multicore", ncpus = 2)
    expect_identical(forked$block_len, serial$block_len)
    expect_identical(forked$t, serial$t)
    set.seed(219)
    socket <- ts_boot(x, median, 30, block_len = "hhj", parallel = "snow", ncpus = 2)
    expect_identical(socket$t, serial$t)
})

test_that("values whose squares overflow and axes too short for the bandwidth rule give lengths", {
    set.seed(216)
    x <- ar1(0.5, rnorm(200))
    huge <- x * 1e200
    expect_equal(block_length(huge), block_length(x), tolerance = 1e-8)
    expect_equal(block_length(huge, "tapered"), block_length(x, "tapered"), tolerance = 1e-8)
    expect_identical(block_length(huge, "hhj")$len, block_length(x, "hhj")$len)
    expect_equal(block_length(x * 1e-200, "nppi")$details$raw, block_length(x, "nppi")$details$raw,
                 tolerance = 1e-8)
    strip <- matrix(rnorm(244), 122, 2)
    b <- field_block_dim(strip)
    expect_true(all(is.finite(b) & b >= 1))
    expect_equal(field_block_dim(strip * 1e200), b, tolerance = 1e-8)
    expect_error(block_length(huge, "nppi", statistic = function(v) sum(v) / length(v), R = 50),
                 "the inner bootstrap estimates are not finite", fixed = TRUE)
})

test_that("a driver asks the statistic-aware rules about its own statistic", {
    set.seed(1)
    x <- as.numeric(arima.sim(list(ar = 0.5), 60))
    trimmed <- function(y, trim) mean(y, trim = trim)
    set.seed(2)
    b <- ts_boot(x, trimmed, 10, "hhj", trim = 0.2)
    set.seed(2)
    rule <- block_length(x, "hhj", statistic = trimmed, trim = 0.2)
    expect_identical(b$block_len, as.integer(ceiling(rule$len)))
    expect_identical(b$block_len_method, "hhj")
    # The mean's rule is exact and draws nothing.
    set.seed(3)
    b <- ts_boot(x, mean, 10, "nppi", sim = "circular")
    expect_identical(b$block_len, as.integer(ceiling(block_length(x, "nppi", scheme = "circular")$len)))
})
