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
    list(quote(block_length(data.frame(a = rnorm(20)))), "x must be a numeric vector or matrix"),
    list(quote(block_length(array(rnorm(40), c(10, 2, 2)))), "x must be a numeric vector or matrix"),
    list(quote(block_length(c(rnorm(20), NA))), "x contains NA values"),
    list(quote(block_length(c(rnorm(20), NaN))), "x contains NA values"),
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
