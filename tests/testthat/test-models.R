mm1 <- function(U, DT, out = NULL, pos = 0L) {
  .Call("ximra_genmm1_path", U, DT, out, pos, PACKAGE = "ximra")
}
etarch <- function(eps, a, b, c) {
  .Call("ximra_genetarch_path", eps, a, b, c, PACKAGE = "ximra")
}
sieve <- function(target, init, phi, eps, order) {
  .Call("ximra_sieve_reconstruct", target, init, phi, eps, order, PACKAGE = "ximra")
}
sacf <- function(x, tau, period, muhat, n_cycles) {
  .Call("ximra_seasonal_acf_default", x, tau, period, muhat, n_cycles, PACKAGE = "ximra")
}

# Plain R evaluations of the same recursions, in the same arithmetic order.
ref_mm1 <- function(U, DT, out = NULL, pos = 0L) {
  w <- numeric(length(U) + 1)
  for (t in seq_along(U)) {
    d <- (w[t] + U[t]) - DT[t]
    w[t + 1] <- if (!is.na(d) && d > 0) d else 0
    if (!is.null(out) && !is.na(pos) && t == pos) w[t + 1] <- out[1]
  }
  matrix(w, ncol = 1)
}
ref_etarch <- function(eps, a, b, c) {
  x <- numeric(length(eps) + 1)
  for (t in seq_along(eps)) {
    prev <- x[t]
    q <- prev * prev
    x[t + 1] <- (a + b * exp(-q)) * prev + (c * q + 1)^0.5 * eps[t]
  }
  matrix(x, ncol = 1)
}
ref_sieve <- function(n, init, phi, eps, p) {
  y <- numeric(n)
  y[1:p] <- init[1:p]
  for (t in (p + 1):n) {
    s <- 0
    for (k in 1:p) s <- s + phi[k] * y[t - k]
    y[t] <- s + eps[t]
  }
  y
}
ref_acf <- function(x, lags, P, mu, N) {
  B <- matrix(0, length(lags), P)
  for (r in seq_along(lags)) {
    for (s in 1:P) {
      sigma <- (s - 1 + lags[r]) %% P + 1
      acc <- 0
      for (j in seq_len(N) - 1) {
        acc <- acc + (x[s + j * P] - mu[s]) * (x[s + j * P + lags[r]] - mu[sigma])
      }
      B[r, s] <- acc / N
    }
  }
  B
}

# Long vectors held compactly, so refusals by length cost no memory.
long_real <- function(n) (2^31):(2^31 + n - 1)

test_that("genmm1_path follows Lindley's recursion with the replacement at pos", {
  expect_identical(mm1(c(2, 3), c(1, 1)), matrix(c(0, 1, 3), ncol = 1))
  expect_identical(mm1(c(2, 3), c(1, 1), 10, 1L), matrix(c(0, 10, 12), ncol = 1))
  expect_identical(mm1(numeric(0), numeric(0)), matrix(0, 1, 1))
  expect_identical(mm1(c(1, 2, 3), c(1, 5, 3)), matrix(0, 4, 1))

  set.seed(11)
  U <- rexp(60, 1)
  DT <- rexp(60, 0.9)
  U[17] <- NaN
  DT[40] <- NA
  cases <- list(
    list(NULL, 5L), list(4.5, 5L), list(-5, 30L), list(NaN, 30L), list(7, 60L),
    list(7, 0L), list(7, -3L), list(7, NA_integer_), list(7, 61L), list(c(2, 99), 8.9)
  )
  for (cs in cases) {
    expect_identical(mm1(U, DT, cs[[1]], cs[[2]]),
                     ref_mm1(U, DT, cs[[1]], as.integer(cs[[2]])))
  }
  # A NaN step, a replaced negative value and a NaN replacement, read back.
  w <- mm1(c(1, NaN, 2, 1, 1), c(0, 0, 1, 0, 0), c(-5), 3L)
  expect_identical(w[, 1], c(0, 1, 0, -5, 0, 1))
  expect_identical(mm1(c(1, 1, 1), c(0, 0, 0), NaN, 2L)[, 1], c(0, 1, NaN, 0))
})

test_that("genmm1_path coerces pos whether or not out is given", {
  expect_warning(r <- mm1(c(2, 3), c(1, 1), NULL, "x"), "NAs introduced by coercion")
  expect_identical(r, matrix(c(0, 1, 3), ncol = 1))
  expect_identical(mm1(c(2, 3), c(1, 1), 10, "2"), matrix(c(0, 1, 10), ncol = 1))
  # Coercion comes before the test of out.
  expect_warning(expect_error(mm1(1, 1, "a", "x"), "out must be numeric", fixed = TRUE),
                 "NAs introduced by coercion")
})

test_that("genmm1_path refuses bad inputs in order", {
  big <- long_real(2^31 - 1)
  cases <- list(
    list(quote(mm1(1L, 1)), "ximra_genmm1_path expects numeric U and DT"),
    list(quote(mm1(1, 1L)), "ximra_genmm1_path expects numeric U and DT"),
    list(quote(mm1("1", c(1, 2))), "ximra_genmm1_path expects numeric U and DT"),
    list(quote(mm1(c(1, 2), 1)), "U and DT must have the same length"),
    list(quote(mm1(c(1, 2), 1, "a")), "U and DT must have the same length"),
    list(quote(mm1(1, 1, 1L, 1L)), "out must be numeric"),
    list(quote(mm1(1, 1, "1", 1L)), "out must be numeric"),
    list(quote(mm1(1, 1, numeric(0), 1L)), "out must be numeric"),
    list(quote(mm1(1, 1, list(1), 1L)), "out must be numeric"),
    list(quote(mm1(big, big)), "U and DT are too long for a one-column matrix"),
    list(quote(mm1(big, big, 1, 1L)), "U and DT are too long for a one-column matrix"),
    list(quote(mm1(big, big, 1L, 1L)), "out must be numeric"),
    list(quote(mm1(big, 1)), "U and DT must have the same length")
  )
  for (cs in cases) expect_error(eval(cs[[1]]), cs[[2]], fixed = TRUE)
})

test_that("genetarch_path matches the plain recursion bit for bit", {
  set.seed(12)
  eps <- rnorm(300)
  pars <- list(c(0.6, -0.3, 0.2), c(-0.9, 1.4, 0.05), c(0.5, 0, 0), c(1.5, 0.5, 2),
               c(0.3, 0.2, -0.4))
  for (p in pars) {
    expect_identical(etarch(eps, p[1], p[2], p[3]), ref_etarch(eps, p[1], p[2], p[3]))
  }
  expect_identical(etarch(numeric(0), 1, 1, 1), matrix(0, 1, 1))
  expect_identical(etarch(c(2.5, 1), 0.7, 3, 9)[2, 1], 2.5)
  expect_identical(etarch(eps[1:20], 0.5, 0, 0)[, 1],
                   Reduce(function(prev, e) 0.5 * prev + e, eps[1:20], 0, accumulate = TRUE))
  # c * q + 1 < 0 at step 2: NaN from there on.
  x <- etarch(c(2, 1, 1, 1), 0, 0, -0.5)[, 1]
  expect_identical(x[1:2], c(0, 2))
  expect_true(all(is.nan(x[3:5])))
  # Only the first element of a parameter is read.
  expect_identical(etarch(eps[1:9], c(0.6, 9), c(-0.3, 9), c(0.2, 9)),
                   ref_etarch(eps[1:9], 0.6, -0.3, 0.2))
})

test_that("genetarch_path refuses non-double or empty inputs", {
  msg <- "ximra_genetarch_path expects numeric inputs"
  big <- long_real(2^31 - 1)
  cases <- list(
    list(quote(etarch(1L, 1, 1, 1)), msg),
    list(quote(etarch(1, 1L, 1, 1)), msg),
    list(quote(etarch(1, 1, 1L, 1)), msg),
    list(quote(etarch(1, 1, 1, 1L)), msg),
    list(quote(etarch(1, "1", 1, 1)), msg),
    list(quote(etarch(1, numeric(0), 1, 1)), msg),
    list(quote(etarch(1, 1, numeric(0), 1)), msg),
    list(quote(etarch(1, 1, 1, numeric(0))), msg),
    list(quote(etarch(big, 1, 1, 1)), "eps is too long for a one-column matrix"),
    list(quote(etarch(big, 1, 1L, 1)), msg),
    list(quote(etarch(big, 1, 1, numeric(0))), msg)
  )
  for (cs in cases) expect_error(eval(cs[[1]]), cs[[2]], fixed = TRUE)
})

test_that("sieve_reconstruct builds the autoregression in order", {
  expect_identical(sieve(numeric(4), c(1, 2, 0, 0), c(0.5, 0.25), c(0, 0, 1, 1), 2L),
                   c(1, 2, 2.25, 2.625))

  set.seed(13)
  n <- 40
  init <- rnorm(n + 3)
  eps <- rnorm(n + 5)
  phi <- c(0.4, -0.3, 0.2, 0.1, -0.05, 0.33)
  for (p in c(1L, 3L, 6L, n - 1L)) {
    coef <- if (p <= length(phi)) phi else rep_len(phi / 4, p)
    expect_identical(sieve(numeric(n), init, coef, eps, p),
                     ref_sieve(n, init, coef, eps, p))
  }
  # eps[1:p] has no effect; zero coefficients leave the innovations.
  eps2 <- eps
  eps2[1:3] <- 1e6
  expect_identical(sieve(numeric(n), init, phi, eps2, 3L), sieve(numeric(n), init, phi, eps, 3L))
  expect_identical(sieve(numeric(n), init, numeric(3), eps, 3L)[4:n], eps[4:n])
  expect_identical(sieve(numeric(n), init, 1, eps, 1.7),
                   Reduce(`+`, eps[2:n], init[1], accumulate = TRUE))
})

test_that("sieve_reconstruct writes an unshared target in place and copies a shared one", {
  init <- c(1, 2, 0, 0)
  phi <- c(0.5, 0.25)
  eps <- c(0, 0, 1, 1)
  filled <- c(1, 2, 2.25, 2.625)

  y <- c(a = 9, b = 9, c = 9, d = 9)
  r <- .Call("ximra_sieve_reconstruct", y, init, phi, eps, 2L, PACKAGE = "ximra")
  expect_identical(y, setNames(filled, c("a", "b", "c", "d")))
  expect_identical(r, y)

  y <- rep(9, 4)
  z <- y
  r <- .Call("ximra_sieve_reconstruct", y, init, phi, eps, 2L, PACKAGE = "ximra")
  expect_identical(y, rep(9, 4))
  expect_identical(z, rep(9, 4))
  expect_identical(r, filled)

  # The target may also be the initial values.
  y <- c(1, 2, 0, 0)
  r <- .Call("ximra_sieve_reconstruct", y, y, phi, eps, 2L, PACKAGE = "ximra")
  expect_identical(y, filled)
  expect_identical(r, filled)
})

test_that("sieve_reconstruct refuses bad inputs before writing", {
  y <- rep(9, 4)
  cases <- list(
    list(quote(sieve(1:4, 1, 1, 1, 1L)), "ximra_sieve_reconstruct expects numeric inputs"),
    list(quote(sieve(y, 1:4, 1, 1, 1L)), "ximra_sieve_reconstruct expects numeric inputs"),
    list(quote(sieve(y, y, 1L, y, 1L)), "ximra_sieve_reconstruct expects numeric inputs"),
    list(quote(sieve(y, y, 1, 1:4, 9L)), "ximra_sieve_reconstruct expects numeric inputs"),
    list(quote(sieve(1, 1, 1, 1, 1L)), "invalid sieve order"),
    list(quote(sieve(1, 1, 1, 1, 0L)), "invalid sieve order"),
    list(quote(sieve(y, y, y, y, 0L)), "invalid sieve order"),
    list(quote(sieve(y, y, y, y, -1L)), "invalid sieve order"),
    list(quote(sieve(y, y, y, y, NA)), "invalid sieve order"),
    list(quote(sieve(y, y, y, y, 4L)), "invalid sieve order"),
    list(quote(sieve(y, 1, 1, 1, 4L)), "invalid sieve order"),
    list(quote(sieve(y, c(1, 2, 3), y, y, 2L)), "incompatible input lengths"),
    list(quote(sieve(y, y, y, c(1, 2, 3), 2L)), "incompatible input lengths"),
    list(quote(sieve(y, y, 1, y, 2L)), "incompatible input lengths")
  )
  for (cs in cases) expect_error(eval(cs[[1]]), cs[[2]], fixed = TRUE)
  expect_identical(y, rep(9, 4))
})

test_that("seasonal_acf_default averages lagged products over the cycles", {
  expect_identical(sacf(c(1, 2, 3, 4, 5, 6), c(0, 1), 2L, c(3, 4), 2L),
                   matrix(c(2, 2, 2, 0), 2, 2))

  set.seed(14)
  P <- 3L
  N <- 5L
  lags <- c(0L, 1L, 2L, 3L, 7L)
  x <- rnorm(N * P + max(lags))
  mu <- rnorm(P)
  expected <- ref_acf(x, lags, P, mu, N)
  expect_identical(sacf(x, lags, P, mu, N), expected)
  expect_identical(sacf(x, as.double(lags), P, c(mu, 99), N), expected)
  # Lag 0 gives variances about the given means; lag P pairs a season with itself.
  dev <- matrix(x[1:(N * P)], P) - mu
  dev_next <- matrix(x[(P + 1):(N * P + P)], P) - mu
  expect_equal(expected[1, ], rowMeans(dev^2))
  expect_equal(expected[4, ], rowMeans(dev * dev_next))
  expect_identical(sacf(x, 2.9, P, mu, N), expected[3, , drop = FALSE])
  expect_identical(sacf(x, -0.5, P, mu, N), expected[1, , drop = FALSE])

  # No cycles: 0/0 everywhere, and x is not read.
  expect_identical(sacf(numeric(0), c(0L, 5L), 2L, c(1, 1), 0L), matrix(NaN, 2, 2))
  for (tau in list(integer(0), numeric(0), character(0), list())) {
    expect_identical(sacf(x, tau, P, mu, N), matrix(0, 0, P))
  }
})

test_that("seasonal_acf_default reads x only as far as it holds", {
  P <- 2L
  N <- 3L
  mu <- c(0.5, -0.5)
  x <- c(3, 1, 4, 1, 5, 9, 2, 6)
  expect_identical(sacf(x, 2L, P, mu, N), ref_acf(x, 2L, P, mu, N))
  expect_error(sacf(x, 3L, P, mu, N), "x is too short for n_cycles and tau", fixed = TRUE)
  expect_error(sacf(x[1:5], 0L, P, mu, N), "x is too short for n_cycles and tau", fixed = TRUE)
  # The largest lag a double can give; its row needs x far beyond 8 values.
  expect_error(sacf(x, 2147483647.5, P, mu, N), "x is too short for n_cycles and tau",
               fixed = TRUE)
  expect_identical(sacf(x, 2147483647.5, P, mu, 0L), matrix(NaN, 1, 2))
  # Per lag, after that lag's own tests.
  expect_error(sacf(x, c(-1L, 9L), P, mu, N), "tau must be non-negative", fixed = TRUE)
  expect_error(sacf(x, c(9L, -1L), P, mu, N), "x is too short for n_cycles and tau",
               fixed = TRUE)
})

test_that("seasonal_acf_default refuses bad inputs in order", {
  x <- as.double(1:12)
  dims <- "invalid seasonal ACF dimensions"
  types <- "tau must be integer or numeric"
  neg <- "tau must be non-negative"
  cases <- list(
    list(quote(sacf(1:12, 0L, 2L, c(1, 1), 2L)), "ximra_seasonal_acf_default expects numeric x and muhat"),
    list(quote(sacf(x, 0L, 2L, 1:2, 2L)), "ximra_seasonal_acf_default expects numeric x and muhat"),
    list(quote(sacf(x, "a", 0L, c(1, 1), 2L)), dims),
    list(quote(sacf(x, 0L, NA, c(1, 1), 2L)), dims),
    list(quote(sacf(x, 0L, 2L, c(1, 1), -1L)), dims),
    list(quote(sacf(x, 0L, 2L, c(1, 1), NA)), dims),
    list(quote(sacf(x, 0L, 3L, c(1, 1), 2L)), dims),
    list(quote(sacf(x, "1", 2L, c(1, 1), 2L)), types),
    list(quote(sacf(x, TRUE, 2L, c(1, 1), 2L)), types),
    list(quote(sacf(x, factor("1"), 2L, c(1, 1), 2L)), types),
    list(quote(sacf(x, list(1), 2L, c(1, 1), 2L)), types),
    list(quote(sacf(x, c(1, -1), 2L, c(1, 1), 2L)), neg),
    list(quote(sacf(x, NA_integer_, 2L, c(1, 1), 2L)), neg),
    list(quote(sacf(x, -1L, 2L, c(1, 1), 0L)), neg),
    list(quote(sacf(x, long_real(2^31 + 1), 2L, c(1, 1), 2L)), "tau is too long for a matrix"),
    list(quote(sacf(x, long_real(2^31 + 1), 0L, c(1, 1), 2L)), dims)
  )
  for (cs in cases) expect_error(eval(cs[[1]]), cs[[2]], fixed = TRUE)

  # Doubles without a 32-bit value all fail the sign test.
  for (lag in c(NaN, NA_real_, Inf, -Inf, 2^31, -2^31 - 1, -1)) {
    expect_error(sacf(x, c(0, lag), 2L, c(1, 1), 2L), neg, fixed = TRUE)
  }
})

# The message of a call stopped by an elapsed-time limit, or its value when it
# runs to its end. Only the routine runs under the limit.
under_time_limit <- function(expr, seconds = 0.3) {
  setTimeLimit(elapsed = seconds, transient = TRUE)
  on.exit(setTimeLimit(elapsed = Inf))
  tryCatch(expr, error = conditionMessage)
}

test_that("long autocovariance and reconstruction loops can be interrupted", {
  # 10^10 multiply-adds each: seconds of work without the checks
  x <- rnorm(1e6 + 1e4)
  r <- under_time_limit(sacf(x, 0:9999, 1L, 0, 1e6L))
  expect_identical(r, "reached elapsed time limit")
  n <- 2e5
  r <- under_time_limit(sieve(numeric(n), numeric(n), rep(1e-6, n / 2), numeric(n), n / 2))
  expect_identical(r, "reached elapsed time limit")
})
