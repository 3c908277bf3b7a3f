epsilon_stats <- function(grid, f, x, center, radii, pair_dens) {
  .Call("ximra_epsilon_stats", grid, f, x, center, radii, pair_dens, PACKAGE = "ximra")
}
naradamar <- function(u, v, x, h) {
  .Call("ximra_naradamar_direct", u, v, x, h, PACKAGE = "ximra")
}
mark_boot <- function(target, x, h) {
  .Call("ximra_mark_boot_path", target, x, h, PACKAGE = "ximra")
}

# Small-set statistics in plain R, in the routine's order: the minimum over
# columns then rows, the pair sum from 0 in series order.
ref_epsilon_stats <- function(grid, f, x, center, radii, pair_dens) {
  g <- grid[seq_len(nrow(f))]
  n <- length(x)
  delta <- n_eps <- numeric(length(radii))
  for (k in seq_along(radii)) {
    lo <- center[1] - radii[k]
    hi <- center[1] + radii[k]
    a <- max(sum(g <= lo, na.rm = TRUE), 1)
    b <- min(sum(g <= hi, na.rm = TRUE), ncol(f))
    m <- Inf
    if (b >= a) for (j in a:b) for (i in a:b) if (isTRUE(f[i, j] < m)) m <- f[i, j]
    s <- 0
    for (i in seq_len(n - 1)) {
      if (isTRUE(lo <= x[i] && x[i] <= hi && lo <= x[i + 1] && x[i + 1] <= hi))
        s <- s + 1 / pair_dens[i]
    }
    delta[k] <- m
    n_eps[k] <- m * s
  }
  list(delta = delta, N_eps = n_eps)
}

ref_naradamar <- function(u, v, x, h) {
  n <- length(x)
  w <- outer(u, x[-n], function(a, b) dnorm((a - b) / h))
  g <- outer(x[-1], v, function(a, b) dnorm((b - a) / h))
  (w %*% g) / rowSums(w) / h
}

# One path of the smoothed Markov bootstrap, drawing as the routine does: the
# candidates are the observations with a successor, x_1 ... x_{n-1} (x_1
# itself when n = 1). Reduce keeps the running sum in double precision and in
# series order.
ref_mark_boot <- function(x, h) {
  n <- length(x)
  cand <- seq_len(max(n - 1L, 1L))
  j <- sample.int(n, 1L, replace = TRUE) - 1L
  s <- x[j + 1] + h * rnorm(1)
  path <- numeric(n)
  for (i in seq_len(n)) {
    z <- (s - x[cand]) / h
    running <- Reduce(`+`, exp((z * -0.5) * z), accumulate = TRUE)
    threshold <- running[length(cand)] * runif(1)
    k <- which(running >= threshold)[1]
    s <- if (!is.na(k) && k < n) x[k + 1] + h * rnorm(1) else x[n]
    path[i] <- s
  }
  path
}

# Distinct values, with the smallest ones placed so that each range has its own.
eps_f <- matrix(100 + seq_len(25), 5, 5)
eps_f[1, 1] <- -5
eps_f[5, 5] <- -4
eps_f[4, 2] <- 1
eps_f[3, 2] <- 3

test_that("epsilon_stats forms the grid ranges of the worked examples", {
  grid <- c(1, 2, 3, 4, 5)
  x <- c(2.5, 3, 10, 3.2)
  pd <- c(0.25, 0.5, 2)
  r <- epsilon_stats(grid, eps_f, x, 3, c(1, 0.5), pd)
  expect_identical(names(r), c("delta", "N_eps"))
  expect_identical(r$delta, c(min(eps_f[2:4, 2:4]), min(eps_f[2:3, 2:3])))
  expect_identical(r$delta, c(1, 3))
  # ε = 1: only the pair (2.5, 3) lies inside; ε = 0.5 keeps it too
  expect_identical(r$N_eps, c(1, 3) * (1 / 0.25))
  # both ends of the small set are inside, at either end of a pair
  r <- epsilon_stats(grid, eps_f, c(3, 2, 4, 3), 3, 1, c(0.5, 0.25, 2))
  expect_identical(r$N_eps, 1 * (2 + 4 + 0.5))
})

test_that("epsilon_stats gives +Inf, NaN and 0 where the range or the pairs are empty", {
  grid <- c(1, 2, 3, 4, 5)
  pd <- c(0.5, 0.5)
  cases <- list(
    # hi below every grid point, no pair inside / a pair inside
    list(x = c(0, 0, 0), center = -10, eps = 1, delta = Inf, n_eps = NaN),
    list(x = c(-10, -10.5, 0), center = -10, eps = 1, delta = Inf, n_eps = Inf),
    # negative radius: lo > hi, so nothing is inside
    list(x = c(3, 3, 3), center = 3, eps = -0.5, delta = Inf, n_eps = NaN),
    list(x = c(3.5, 3.5, 3.5), center = 3.5, eps = -0.2, delta = eps_f[3, 3], n_eps = 0),
    # NaN centre or radius counts nothing
    list(x = c(3, 3, 3), center = NaN, eps = 1, delta = Inf, n_eps = NaN),
    list(x = c(3, 3, 3), center = 3, eps = NA_real_, delta = Inf, n_eps = NaN)
  )
  for (cs in cases) {
    r <- epsilon_stats(grid, eps_f, cs$x, cs$center, cs$eps, pd)
    expect_identical(r, list(delta = cs$delta, N_eps = cs$n_eps))
  }
})

test_that("epsilon_stats skips NaN in f, grid and x", {
  grid <- c(1, 2, 3, 4, 5)
  f <- eps_f
  f[2:3, 2:3] <- NaN
  r <- epsilon_stats(grid, f, c(3, 3), 3, c(0.5, 1), 2)
  expect_identical(r$delta, c(Inf, min(eps_f[4, 2:4], eps_f[2:3, 4])))
  expect_identical(r$N_eps, c(Inf, r$delta[2] * 0.5))

  # a NaN grid point counts in neither c_lo nor c_hi
  r <- epsilon_stats(c(NaN, 2, 3, 4, 5), eps_f, c(3, 3), 3, 0.5, 2)
  expect_identical(r$delta, min(eps_f[1:2, 1:2]))

  # a NaN observation is never inside
  r <- epsilon_stats(grid, eps_f, c(3, NaN, 3, 3), 3, 1, c(1, 2, 4))
  expect_identical(r$N_eps, r$delta * (1 / 4))
})

test_that("epsilon_stats keeps the range inside a non-square or empty f", {
  grid <- c(1, 2, 3, 4, 5)
  tall <- matrix(seq(50, 36, by = -1), 5, 3)
  # c_lo = 3, c_hi = 5, but b stops at ncol = 3
  r <- epsilon_stats(grid, tall, c(3, 3), 4, 1, 1)
  expect_identical(r$delta, tall[3, 3])
  wide <- matrix(seq(50, 36, by = -1), 3, 5)
  r <- epsilon_stats(grid, wide, c(3, 3), 4, 1, 1)
  expect_identical(r$delta, wide[3, 3])
  r <- epsilon_stats(numeric(0), matrix(numeric(0), 0, 0), c(1, 1), 1, 1, 1)
  expect_identical(r, list(delta = Inf, N_eps = Inf))
  r <- epsilon_stats(grid, eps_f, c(1, 2), 3, numeric(0), 1)
  expect_identical(r, list(delta = numeric(0), N_eps = numeric(0)))
})

test_that("epsilon_stats matches the plain R evaluation bit for bit", {
  set.seed(11)
  for (rep in 1:20) {
    nr <- sample(0:12, 1)
    grid <- c(sort(runif(nr, -3, 3)), rnorm(2))  # longer than nrow: the rest is ignored
    if (nr > 2) grid[sample(nr, 1)] <- NaN
    f <- matrix(rexp(nr * nr), nr, nr)
    f[sample(length(f), length(f) %/% 5)] <- NaN
    x <- rnorm(sample(2:30, 1))
    x[sample(length(x), 1)] <- NA
    radii <- c(runif(5, 0, 2), -0.3, 0, NaN)
    pd <- c(rexp(length(x) - 1), 7)
    center <- c(rnorm(1), 99)
    expect_identical(epsilon_stats(grid, f, x, center, radii, pd),
                     ref_epsilon_stats(grid, f, x, center, radii, pd))
  }
})

test_that("epsilon_stats refuses bad arguments with its messages, in order", {
  ok <- list(c(1, 2, 3), matrix(1, 3, 3), c(1, 2), 2, 1, 0.5)
  with_arg <- function(pos, value) {
    args <- ok
    args[pos] <- list(value)
    args
  }
  msg_type <- "ximra_epsilon_stats expects numeric inputs"
  cases <- list(
    list(with_arg(1, 1:3), msg_type),
    list(with_arg(2, matrix(1L, 3, 3)), msg_type),
    list(with_arg(3, 1:2), msg_type),
    list(with_arg(4, 2L), msg_type),
    list(with_arg(5, 1L), msg_type),
    list(with_arg(6, TRUE), msg_type),
    list(with_arg(2, 1), "f must be a matrix"),
    list(with_arg(2, array(1, c(3, 3, 1))), "f must be a matrix"),
    list(with_arg(3, 1), "x must contain at least two observations"),
    list(with_arg(3, numeric(0)), "x must contain at least two observations"),
    list(with_arg(1, c(1, 2)), "grid is shorter than the rows of f"),
    list(with_arg(4, numeric(0)), "center is empty"),
    list(with_arg(6, numeric(0)), "pair_dens is shorter than the pairs of x"),
    list(list(c(1, 2, 3), matrix(1, 3, 3), c(1, 2, 3), 2, 1, 0.5),
         "pair_dens is shorter than the pairs of x"),
    # the earlier test wins
    list(list(1:3, 1, 1, 2, 1, 0.5), msg_type),
    list(list(c(1, 2, 3), 1, 1, 2, 1, 0.5), "f must be a matrix"),
    list(list(numeric(0), matrix(1, 3, 3), 1, numeric(0), 1, numeric(0)),
         "x must contain at least two observations"),
    list(list(numeric(0), matrix(1, 3, 3), c(1, 2), numeric(0), 1, numeric(0)),
         "grid is shorter than the rows of f")
  )
  for (cs in cases)
    expect_error(do.call(epsilon_stats, cs[[1]]), cs[[2]], fixed = TRUE)
})

test_that("naradamar_direct agrees with the plain formula across row blocks", {
  set.seed(3)
  x <- cumsum(rnorm(50))
  shapes <- list(
    list(u = seq(-5, 5, length.out = 600), v = seq(-6, 6, length.out = 7), x = x, h = 0.7),
    list(u = 0.3, v = c(-1, 0, 2), x = x, h = 2),
    list(u = rnorm(9), v = 1.5, x = x[1:3], h = 0.4),
    # a NaN next state spoils its column only, a NaN or infinite current state its row
    list(u = c(seq(-5, 5, length.out = 597), NaN, Inf, -Inf), v = c(-1, NaN, 0.5, Inf),
         x = x, h = 0.7),
    # long series and many columns: blocks limited by the work per block
    list(u = rnorm(120), v = rnorm(300), x = rnorm(2000), h = 0.3)
  )
  for (s in shapes) {
    r <- naradamar(s$u, s$v, s$x, s$h)
    expect_identical(dim(r), c(length(s$u), length(s$v)))
    expect_null(dimnames(r))
    expect_equal(r, ref_naradamar(s$u, s$v, s$x, s$h), tolerance = 1e-12)
  }
})

test_that("naradamar_direct handles its edge cases", {
  x <- c(0.5, -1, 2, 0.25, 1)
  v <- c(-2, 0, 1.5)
  expect_identical(naradamar(numeric(0), v, x, 1), matrix(numeric(0), 0, 3))
  expect_identical(naradamar(c(1, 2), numeric(0), x, 1), matrix(numeric(0), 2, 0))

  # one transition: every row is the kernel at x_2
  r <- naradamar(c(-1, 0, 3), v, c(0.4, 1.1), 0.8)
  expect_equal(r, matrix(dnorm((v - 1.1) / 0.8) / 0.8, 3, 3, byrow = TRUE), tolerance = 1e-12)

  # every weight of the first row underflows: that row alone is NaN
  r <- naradamar(c(1e4, 0), v, x, 0.5)
  expect_true(all(is.nan(r[1, ])))
  expect_false(anyNA(r[2, ]))

  # only the first element of h is read; h < 0 negates; h = 0 or NaN gives NaN
  expect_identical(naradamar(c(0, 1), v, x, c(0.5, 9)), naradamar(c(0, 1), v, x, 0.5))
  expect_identical(naradamar(c(0, 1), v, x, -0.5), -naradamar(c(0, 1), v, x, 0.5))
  expect_true(all(is.nan(naradamar(c(0, 0.5), v, x, 0))))
  expect_true(all(is.nan(naradamar(c(0, 0.5), v, x, NaN))))

  # a row whose weights integrate the successors' kernels to 1
  dens <- function(y) naradamar(0.2, y, x, 0.6)[1, ]
  expect_equal(integrate(dens, -Inf, Inf)$value, 1, tolerance = 1e-6)
})

test_that("naradamar_direct makes every entry NaN when x holds a NaN", {
  v <- c(-1, 0, 1, 40)
  cases <- list(c(NaN, 1, 2, 3), c(0, 1, NA, 3), c(0, 1, 2, NaN), c(0, 1, 2, NA))
  for (x in cases) expect_true(all(is.na(naradamar(c(-1, 0.5, 2), v, x, 0.5))))
  # the pair holding the NaN successor has weight exactly 0 for these rows,
  # so the NaN survives only if 0 * NaN is really formed
  x <- c(0, 0.1, 50, NaN)
  u <- c(0, 0.05, 0.1)
  expect_identical(dnorm((u - 50) / 0.1), c(0, 0, 0))
  expect_true(all(is.nan(naradamar(u, v, x, 0.1))))
  u <- rep(c(0, 0.05), 200)
  expect_true(all(is.nan(naradamar(u, v, x, 0.1))))
})

test_that("naradamar_direct refuses bad arguments with its messages, in order", {
  msg_type <- "ximra_naradamar_direct expects numeric inputs"
  msg_x <- "x must contain at least two observations"
  cases <- list(
    list(list(1L, 1, c(1, 2), 1), msg_type),
    list(list(1, 1L, c(1, 2), 1), msg_type),
    list(list(1, 1, 1:2, 1), msg_type),
    list(list(1, 1, c(1, 2), 1L), msg_type),
    list(list(1, 1, c(1, 2), "1"), msg_type),
    list(list(1, 1, 1, 1), msg_x),
    list(list(1, 1, numeric(0), 1), msg_x),
    list(list(1, 1, c(1, 2), numeric(0)), "h is empty"),
    # the earlier test wins
    list(list(1, 1, 1L, numeric(0)), msg_type),
    list(list(1, 1, 1, numeric(0)), msg_x)
  )
  for (cs in cases)
    expect_error(do.call(naradamar, cs[[1]]), cs[[2]], fixed = TRUE)
})

test_that("mark_boot_path replays the draws of the plain R chain", {
  set.seed(2)
  cases <- list(
    list(x = c(0.3, -1.2, 2.2, 0.1, 0.9), h = 0.6),
    list(x = c(1, 1, 1, 2, 2, 2), h = 0.05),          # ties and runs of x_n
    list(x = c(0, 10), h = 0.4),
    list(x = cumsum(c(0.5, rnorm(39))), h = 1.3),
    list(x = c(-3, 0, 3, 100), h = 2),
    list(x = c(0.3, -1.2, 2.2, 0.1, 9), h = 0.6)      # an isolated last observation
  )
  seed <- 20
  for (cs in cases) {
    seed <- seed + 1
    set.seed(seed)
    path <- mark_boot(numeric(length(cs$x)), cs$x, cs$h)
    after <- .Random.seed
    set.seed(seed)
    expect_identical(path, ref_mark_boot(cs$x, cs$h))
    expect_identical(after, .Random.seed)
  }
  # every move adds noise: no state is exactly an observation
  set.seed(6)
  path <- mark_boot(numeric(6), c(1, 1, 1, 2, 2, 2), 0.05)
  expect_false(any(path %in% c(1, 2)))
})

test_that("mark_boot_path leaves an isolated last observation", {
  # Once the last observation was a candidate whose move stayed at x_n without
  # noise: from an outlying x_n the path could never leave, and the spread of
  # the resampled means grew tenfold.
  set.seed(42)
  x <- as.numeric(arima.sim(list(ar = 0.6), n = 300, n.start = 200))
  y <- x
  y[300] <- 5
  path_means <- function(x, seeds) {
    vapply(seeds, function(seed) {
      set.seed(seed)
      path <- mark_boot(numeric(300), x, bw.nrd0(x))
      expect_false(any(path == 5))
      expect_lt(mean(abs(path - 5) < 1), 0.05)
      mean(path)
    }, 0)
  }
  expect_lt(sd(path_means(y, 1:30)), 2 * sd(path_means(x, 1:30)))
})

test_that("mark_boot_path follows the draw counts of its edge cases", {
  # n = 1: no noise on the path; index draw, start normal, one uniform
  set.seed(8)
  expect_identical(mark_boot(c(0, 0), 4.5, 2), c(4.5, 0))
  after <- .Random.seed
  set.seed(8)
  invisible(c(sample.int(1L, 1L, replace = TRUE), rnorm(1), runif(1)))
  expect_identical(after, .Random.seed)

  # NaN in x: no index is ever chosen, only the start's normal draw
  for (x in list(c(1, NaN, 3), c(NaN, 2, 3), c(NA, 2, -3))) {
    set.seed(9)
    expect_identical(mark_boot(numeric(3), x, 1), rep(x[3], 3))
    after <- .Random.seed
    set.seed(9)
    invisible(c(sample.int(3L, 1L, replace = TRUE), rnorm(1), runif(3)))
    expect_identical(after, .Random.seed)
  }

  # a start state overflowing to Inf: every weight is 0, so S = T = 0 and the
  # first observation is chosen, moving to x_2 plus noise
  x <- c(1e308, 1e308, 1e308)
  seed <- 1
  repeat {
    set.seed(seed)
    sample.int(3L, 1L, replace = TRUE)
    if (rnorm(1) > 0.8) break
    seed <- seed + 1
  }
  set.seed(seed)
  path <- mark_boot(numeric(3), x, 1e308)
  set.seed(seed)
  invisible(c(sample.int(3L, 1L, replace = TRUE), rnorm(1), runif(1)))
  expect_identical(path[1], x[2] + 1e308 * rnorm(1))
  set.seed(seed)
  expect_identical(path, ref_mark_boot(x, 1e308))
})

test_that("mark_boot_path keeps its stream across interrupt checkpoints", {
  # long enough for the routine to save and reload the generator state
  # mid-path; cumsum's extended precision only matters if a threshold falls
  # within an ulp of a partial sum, which it does not for this seed
  set.seed(31)
  x <- cumsum(rnorm(1600))
  h <- 0.8
  ref <- function(x, h) {
    n <- length(x)
    s <- x[sample.int(n, 1L, replace = TRUE)] + h * rnorm(1)
    path <- numeric(n)
    for (i in seq_len(n)) {
      z <- (s - x[-n]) / h
      running <- cumsum(exp((z * -0.5) * z))
      k <- which(running >= running[n - 1] * runif(1))[1]
      s <- if (!is.na(k) && k < n) x[k + 1] + h * rnorm(1) else x[n]
      path[i] <- s
    }
    path
  }
  set.seed(32)
  path <- mark_boot(numeric(1600), x, h)
  after <- .Random.seed
  set.seed(32)
  expect_identical(path, ref(x, h))
  expect_identical(after, .Random.seed)
})

test_that("mark_boot_path writes an unshared target in place and copies a shared one", {
  # .Call directly: a wrapper's argument would be a second reference
  x <- c(0.5, 1.5, -0.5)
  y <- c(a = 9, b = 9, c = 9, d = 9, e = 9)
  set.seed(4)
  r <- .Call("ximra_mark_boot_path", y, x, 0.5, PACKAGE = "ximra")
  expect_identical(y, r)
  expect_identical(names(r), letters[1:5])
  expect_identical(unname(r[4:5]), c(9, 9))
  set.seed(4)
  expect_identical(unname(r[1:3]), ref_mark_boot(x, 0.5))

  y <- c(9, 9, 9, 9)
  z <- y
  set.seed(4)
  r <- .Call("ximra_mark_boot_path", y, x, 0.5, PACKAGE = "ximra")
  expect_identical(y, c(9, 9, 9, 9))
  expect_identical(z, c(9, 9, 9, 9))
  set.seed(4)
  expect_identical(r, c(ref_mark_boot(x, 0.5), 9))

  # the bandwidth is coerced from its first element
  set.seed(4)
  a <- mark_boot(numeric(3), x, 1L)
  set.seed(4)
  expect_identical(mark_boot(numeric(3), x, c(1, 5)), a)
})

test_that("mark_boot_path refuses bad arguments without touching the generator", {
  msg_type <- "ximra_mark_boot_path expects numeric inputs"
  msg_dim <- "invalid mark_boot dimensions"
  msg_h <- "invalid bandwidth"
  x <- c(1, 2, 3)
  cases <- list(
    list(list(integer(3), x, 1), msg_type),
    list(list(numeric(3), 1:3, 1), msg_type),
    list(list(numeric(3), numeric(0), 1), msg_dim),
    list(list(numeric(2), x, 1), msg_dim),
    list(list(numeric(3), x, 0), msg_h),
    list(list(numeric(3), x, -1), msg_h),
    list(list(numeric(3), x, NA), msg_h),
    list(list(numeric(3), x, NaN), msg_h),
    list(list(numeric(3), x, Inf), msg_h),
    list(list(numeric(3), x, -Inf), msg_h),
    list(list(numeric(3), x, numeric(0)), msg_h),
    list(list(numeric(3), x, NULL), msg_h),
    list(list(numeric(3), x, list(1)), msg_h),
    # the earlier test wins
    list(list(1L, 1:3, 0), msg_type),
    list(list(numeric(2), x, 0), msg_dim)
  )
  for (cs in cases) {
    set.seed(77)
    before <- .Random.seed
    expect_error(do.call(mark_boot, cs[[1]]), cs[[2]], fixed = TRUE)
    expect_identical(.Random.seed, before)
  }
  # a refused bandwidth leaves a shared target as it was
  y <- c(5, 5, 5)
  z <- y
  expect_error(.Call("ximra_mark_boot_path", y, x, 0, PACKAGE = "ximra"), msg_h, fixed = TRUE)
  expect_identical(y, c(5, 5, 5))
  expect_identical(z, c(5, 5, 5))
})

# The message of a call stopped by an elapsed-time limit, or its value when it
# runs to its end. Only the routine runs under the limit.
under_time_limit <- function(expr, seconds = 0.3) {
  setTimeLimit(elapsed = seconds, transient = TRUE)
  on.exit(setTimeLimit(elapsed = Inf))
  tryCatch(expr, error = conditionMessage)
}

test_that("small-set statistics over many radii can be interrupted", {
  # 10^4 radii, each reading a 1000 x 1000 range: seconds without the checks
  grid <- seq(0, 1, length.out = 1000)
  f <- matrix(1, 1000, 1000)
  r <- under_time_limit(epsilon_stats(grid, f, c(0.5, 0.5), 0.5, rep(1, 1e4), 1))
  expect_identical(r, "reached elapsed time limit")
})
