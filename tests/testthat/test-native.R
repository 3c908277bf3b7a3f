lecuyer_state <- function(seed) {
  old <- if (exists(".Random.seed", globalenv())) get(".Random.seed", globalenv())
  on.exit(if (is.null(old)) rm(".Random.seed", envir = globalenv()) else
            assign(".Random.seed", old, envir = globalenv()))
  set.seed(seed, kind = "L'Ecuyer-CMRG")
  s <- .Random.seed
  RNGkind("default", "default", "default")
  s
}

# R's own draws from a state, and the state after them.
r_draws <- function(state, draw) {
  old <- RNGkind()
  on.exit(RNGkind(old[1], old[2], old[3]))
  assign(".Random.seed", state, envir = globalenv())
  v <- draw()
  list(v, get(".Random.seed", globalenv()))
}

native_draws <- function(state, n, kind, param = 0) {
  .Call("ximra_cmrg_draws", state, n, kind, param, PACKAGE = "ximra")
}

test_that("the native L'Ecuyer-CMRG stream is R's, from set.seed and from nextRNGStream states", {
  s <- lecuyer_state(20261221)
  states <- list(s, parallel::nextRNGStream(s), parallel::nextRNGStream(parallel::nextRNGStream(s)),
                 parallel::nextRNGSubStream(s))
  for (st in states) {
    expect_identical(native_draws(st, 2e5, 0), r_draws(st, function() runif(2e5)))
  }
  expect_identical(native_draws(s, 1e6, 0), r_draws(s, function() runif(1e6)))
})

test_that("native index draws are sample.int's under sample.kind Rejection, for every width of draw", {
  s <- parallel::nextRNGStream(lecuyer_state(5))
  # 1 and 2 choices, a power of two and its neighbours (15, 16 and 17 bits),
  # large counts, and beyond 2^31 (drawn one at a time).
  for (dn in c(1, 2, 3, 20, 32767, 32768, 32769, 65536, 65537, 1e5, 1e6, 2^31 - 1, 2^31, 3e9)) {
    want <- r_draws(s, function() as.double(sample.int(dn, 5e4, replace = TRUE) - 1))
    expect_identical(native_draws(s, 5e4, 1, dn), want, info = format(dn))
  }
  expect_error(native_draws(c(10407L, 1:5), 1, 0), "7 integers")
  expect_error(native_draws(c(10407L, rep(0L, 6)), 1, 0), "not a valid")
  expect_error(native_draws(s, 1, 1, 0), "between 1 and")
})

test_that("native exponential, normal, Poisson and geometric draws are R's", {
  s <- parallel::nextRNGStream(lecuyer_state(6))
  expect_identical(native_draws(s, 2e5, 2), r_draws(s, function() rexp(2e5)))
  # A state whose exponential draw runs deep into its table of cumulative
  # probabilities, where a wrong seventh entry takes one uniform too many.
  deep <- c(10407L, 443148367L, -1515473338L, 1875370882L, -725680882L, -863856215L, -1415992723L)
  expect_identical(native_draws(deep, 1, 2), r_draws(deep, function() rexp(1)))
  expect_identical(native_draws(deep, 1, 5, 0.05), r_draws(deep, function() as.double(rgeom(1, 0.05))))
  expect_identical(native_draws(s, 5e5, 3), r_draws(s, function() rnorm(5e5)))
  # The table inversion below a mean of 10, the normal-based algorithm above.
  for (mu in c(0.3, 4, 9.99, 10, 23.5, 1e4)) {
    want <- r_draws(s, function() as.double(rpois(5e4, mu)))
    expect_identical(native_draws(s, 5e4, 4, mu), want, info = format(mu))
  }
  for (p in c(1, 0.5, 0.05, 1e-3)) {
    want <- r_draws(s, function() as.double(rgeom(5e4, p)))
    expect_identical(native_draws(s, 5e4, 5, p), want, info = format(p))
  }
  # The inversion's three regions, and its far tails.
  for (p in c(0.5, 0.075, 0.925, 1e-3, 1 - 1e-3, 1e-11, 1e-15, 3e-19, 1 - 2^-40)) {
    expect_identical(native_draws(s, 1, 6, p)[[1]], qnorm(p), info = format(p))
  }
})

# Statistics as a user would write them, which the drivers do not recognise
# (function(x) mean(x) alone is mean; identity() hides it): they run on the R
# path.
r_forms <- list(
  mean = list("mean", function(x) identity(mean(x))),
  mean_base = list(mean, function(x) identity(mean(x))),
  var = list(var, function(x) identity(var(x))),
  sd = list("sd", function(x) identity(sd(x))),
  median = list(median, function(x) identity(median(x))),
  quantile = list(quantile, function(x, probs) quantile(x, probs), probs = c(0, 0.1, 0.5, 0.93, 1)),
  acf = list("acf", function(x, lags) as.vector(acf(x, max(lags), plot = FALSE)$acf)[lags + 1],
             lags = c(0, 1, 4)),
  acvf = list("acvf", function(x, lags) {
    as.vector(acf(x, max(lags), type = "covariance", plot = FALSE)$acf)[lags + 1]
  }, lags = 2),
  cv = list("cv", function(x) sd(x) / mean(x))
)

# Under R's generator (rng = "r") the engine's replicates are the R path's,
# bit for bit.
boot_t <- function(x, statistic, args, sim, seed = 11, R = 123, l = 7, rng = "r", ...) {
  set.seed(seed)
  b <- do.call(ts_boot, c(list(x, statistic, R, l = l, sim = sim, progress = FALSE, rng = rng), args,
                          list(...)))
  list(t0 = b$t0, t = b$t, seed = .Random.seed)
}

test_that("built-in statistics give the R path's replicates and seed exactly, on any number of threads", {
  set.seed(3)
  x <- as.numeric(arima.sim(list(ar = 0.5), 151)) + 10
  for (sim in c("moving", "circular", "nonoverlapping", "stationary")) {
    for (nm in names(r_forms)) {
      f <- r_forms[[nm]]
      args <- f[-(1:2)]
      want <- boot_t(x, f[[2]], args, sim)
      for (threads in c(1L, 2L, 4L)) {
        got <- boot_t(x, f[[1]], args, sim, threads = threads)
        expect_identical(got$t, want$t, info = paste(sim, nm, threads))
        expect_identical(got$seed, want$seed, info = paste(sim, nm, threads))
      }
      expect_equal(unname(got$t0), unname(want$t0), tolerance = 1e-15, info = paste(sim, nm))
    }
  }
  # An even resample length (the median of two middle values), and a mean
  # block length of 1 (the stationary scheme's i.i.d. case).
  want <- boot_t(x, function(x) identity(median(x)), list(), "moving", n.sim = 150)
  expect_identical(boot_t(x, median, list(), "moving", n.sim = 150)$t, want$t)
  want <- boot_t(x, function(x) identity(mean(x)), list(block_len = 1), "stationary", l = NULL)
  expect_identical(boot_t(x, mean, list(block_len = 1), "stationary", l = NULL)$t, want$t)
})

test_that("colMeans is built in for matrices, blocks of blocks and batches of a series", {
  set.seed(4)
  x <- as.numeric(arima.sim(list(ar = 0.5), 120))
  m <- cbind(a = x, b = rev(x) * 3)
  for (sim in c("circular", "stationary")) {
    want <- boot_t(m, function(x) identity(colMeans(x)), list(), sim)
    expect_identical(boot_t(m, colMeans, list(), sim, threads = 3)$t, want$t)
    want <- boot_t(m, function(x) identity(mean(x)), list(), sim)
    expect_identical(boot_t(m, "mean", list(), sim)$t, want$t)
    want <- boot_t(x, function(x) identity(colMeans(x)), list(m = 3), sim)
    expect_identical(boot_t(x, colMeans, list(m = 3), sim)$t, want$t)
    want <- boot_t(x, function(x) identity(colMeans(x)), list(batch = TRUE), sim)
    expect_identical(boot_t(x, colMeans, list(batch = TRUE), sim, threads = 2)$t, want$t)
  }
})

test_that("a statistic is built in only when the native engine computes it as R would", {
  set.seed(5)
  x <- as.numeric(arima.sim(list(ar = 0.5), 100))
  b <- function(statistic, dots = list(), batch = FALSE, p = 1L, matrix = FALSE) {
    ximra:::builtin_statistic(statistic, dots, batch, p, matrix, 100)
  }
  expect_identical(b(mean)$kind, 0L)
  expect_identical(b(stats::quantile, list(c(0.1, 0.9)))$params, c(0.1, 0.9))
  expect_identical(b(ximra:::check_statistic("acf"), list(lags = 1:2))$params, c(1, 2))
  # function(x) mean(x) is mean, unless its mean is not base's or it is given arguments.
  expect_identical(b(function(x) mean(x))$kind, 0L)
  expect_identical(b(function(v) { colMeans(v) }, matrix = TRUE)$kind, 1L)
  expect_null(b(local({ mean <- function(x) 0; function(x) mean(x) })))
  expect_null(b(function(x) mean(x), list(trim = 0.1)))
  expect_null(b(function(x, y) mean(x)))
  expect_null(b(function(x) mean(x[-1])))
  expect_null(b(mean, list(trim = 0.1)))
  expect_null(b(quantile, list(probs = 0.5, type = 6)))
  expect_null(b(quantile, list(probs = 1.5)))
  expect_null(b(ximra:::check_statistic("acf"), list(lags = 100)))
  expect_null(b(var, p = 2L, matrix = TRUE))
  expect_null(b(colMeans))
  expect_null(b(mean, batch = TRUE))
  # Arguments the engine does not take run in R, with the same seed use.
  want <- boot_t(x, function(x) mean(x, trim = 0.1), list(), "moving")
  expect_identical(boot_t(x, mean, list(trim = 0.1), "moving")$t, want$t)
  # tsboot's fractional block lengths and missing values run in R.
  for (args in list(list(sim = "fixed", l = 6.5), list(sim = "moving", na_at = 7L))) {
    y <- x
    if (!is.null(args$na_at)) y[args$na_at] <- NA
    args$na_at <- NULL
    if (is.null(args$l)) args$l <- 5
    run <- function(f) {
      set.seed(12)
      do.call(ts_boot, c(list(y, f, 60, progress = FALSE), args))$t
    }
    expect_identical(run(mean), run(function(v) identity(mean(v))))
  }
  # A function of the user's own under a built-in name is the user's.
  cv <- function(x) 42
  expect_true(all(ts_boot(x, "cv", 20, l = 5, progress = FALSE)$t == 42))
  expect_error(ts_boot(x, mean, 10, l = 5, threads = 0, progress = FALSE), "threads must be")
  withr_threads <- options(ximra.threads = 3L)
  on.exit(options(withr_threads))
  expect_identical(ximra:::check_threads(NULL), 3L)
})

test_that("the calibrated interval of a built-in statistic is the R path's", {
  set.seed(7)
  x <- as.numeric(arima.sim(list(ar = 0.5), 80))
  for (sim in c("circular", "stationary")) {
    set.seed(8)
    b_native <- ts_boot(x, mean, 70, l = 6, sim = sim, progress = FALSE)
    b_r <- b_native
    b_r$statistic <- function(y) identity(mean(y))
    ci <- function(b) {
      set.seed(9)
      suppressWarnings(boot_ci(b, type = "calibrated", R2 = 39))
    }
    expect_identical(ci(b_native), ci(b_r), info = sim)
  }
})

test_that("studentized variances, block-length rules, influence values and subsampling of a built-in statistic are the R path's", {
  set.seed(10)
  x <- as.numeric(arima.sim(list(ar = 0.5), 120))
  # The engine's part of each is counted, so that a fallback to R cannot pass.
  hits <- new.env()
  hits$n <- 0
  ns <- asNamespace("ximra")
  count <- function(fun) {
    trace(fun, bquote(assign("n", .(hits)$n + 1, envir = .(hits))), where = ns, print = FALSE)
  }
  suppressMessages({
    count("deleted_runs_native")
    count("native_windows")
    count("builtin_statistic")
  })
  on.exit(suppressMessages(for (f in c("deleted_runs_native", "native_windows", "builtin_statistic"))
    untrace(f, where = ns)))
  as_r <- function(f) function(v, ...) f(v, ...)
  run <- function(statistic, what) {
    set.seed(11)
    switch(what,
      stud_circular = boot_ci(ts_boot(x, statistic, 60, l = 5, sim = "circular", progress = FALSE),
                              type = "stud")$lower,
      stud_stationary = boot_ci(ts_boot(x, statistic, 60, l = 5, sim = "stationary", progress = FALSE),
                                type = "stud")$lower,
      hhj = block_length(x, method = "hhj", statistic = statistic, R = 40)$details$mse,
      nppi = block_length(x, method = "nppi", statistic = statistic, R = 200)$len,
      subsample = subsample(x, statistic, b = 15)$t,
      auto = ts_boot(x, statistic, 20, sim = "circular", progress = FALSE)$block_len)
  }
  for (what in c("stud_circular", "stud_stationary", "hhj", "nppi", "subsample", "auto")) {
    before <- hits$n
    native <- run(median, what)
    expect_gt(hits$n, before)
    expect_identical(native, run(as_r(median), what), info = what)
  }
  # A statistic of several values, and one with arguments.
  set.seed(12)
  q <- function(v) quantile(v, c(0.1, 0.9))
  expect_identical(subsample(x, quantile, b = 20, probs = c(0.1, 0.9))$t, unname(subsample(x, q, b = 20)$t))
  series <- function(values, statistic, blocks = NULL) {
    .Call("ximra_native_series", values, statistic, blocks, PACKAGE = "ximra")
  }
  values <- matrix(c(x, rev(x)), ncol = 2)
  lag_acf <- function(v) acf(v, 3, plot = FALSE)$acf[c(2, 4)]
  expect_identical(series(values, list(7L, c(1, 3))), t(apply(values, 2, lag_acf)))
  # Blocks of one series, wrapping past its end, with an empty one.
  blocks <- list(matrix(c(3L, 115L, 1L, 1L), 2), matrix(c(5L, 10L, 0L, 15L), 2))
  cut <- list(x[c(3:7, 115:120, 1:4)], x[1:15])
  expect_identical(series(x, list(4L, numeric(0)), blocks), matrix(vapply(cut, median, 1)))
  bad <- list(list(c(1, NaN), list(4L, numeric(0)), NULL, "values must be finite"),
              list(x, list(4L, numeric(0)), list(matrix(1L), matrix(-1L)), "invalid block start or length"),
              list(x, list(4L, numeric(0)), list(matrix(1:2, 1), matrix(c(3L, 4L), 1)), "same positive length"))
  for (b in bad) expect_error(series(b[[1]], b[[2]], b[[3]]), b[[4]])
})

test_that("the R path reuses a resample only when the statistic kept no reference to it", {
  set.seed(10)
  x <- ts(rnorm(60), frequency = 4)
  for (sim in c("moving", "stationary")) {
    kept <- new.env()
    kept$n <- 0L
    kept$held <- list()
    keep_some <- function(y) {
      # Every third resample is kept; the others are let go.
      kept$n <- kept$n + 1L
      if (kept$n %% 3L == 1L) kept$held[[length(kept$held) + 1L]] <- y
      mean(y)
    }
    set.seed(11)
    b <- ts_boot(x, keep_some, 40, l = 5, sim = sim, progress = FALSE)
    set.seed(11)
    want <- ts_boot(x, function(y) identity(mean(y)), 40, l = 5, sim = sim, progress = FALSE)
    expect_identical(b$t, want$t)
    # The first call is on the data.
    held <- kept$held[-1L]
    expect_length(held, 13L)
    expect_identical(vapply(held, mean, 0), want$t[seq(3, 40, by = 3), 1])
    expect_true(all(vapply(held, function(y) identical(tsp(y), tsp(x)), TRUE)))
  }
})

# Code run in a fresh R with this package, for what a test session cannot
# survive: a stop that is not a condition halts the child, not the tests.
child_output <- function(code) {
  lib <- deparse1(.libPaths())
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  writeLines(c(sprintf(".libPaths(%s)", lib), "suppressMessages(library(ximra))", code), script)
  system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(script)), stdout = TRUE,
          stderr = TRUE)
}

test_that("a time limit in the engine is an ordinary error, and an interrupt an ordinary interrupt", {
  out <- child_output(c(
    "limited <- function(expr) {",
    "  began <- proc.time()[[3]]",
    "  r <- tryCatch({ setTimeLimit(elapsed = 0.5, transient = TRUE); force(expr); 'finished' },",
    "                error = conditionMessage)",
    "  setTimeLimit(elapsed = Inf)",
    "  cat(r, proc.time()[[3]] - began < 5, '\\n')",
    "}",
    "set.seed(1)",
    "x <- rnorm(1e5)",
    # About 100 s of work in each, for the replicates and for given series.
    "limited(ts_boot(x, median, R = 1e5, l = 50, threads = 2, progress = FALSE))",
    "limited(ximra:::native_column_statistic(median)(x, list(matrix(1L, 1, 1e5), matrix(1e5L, 1, 1e5))))",
    # A mean block length just above 1: thousands of length draws a block.
    "limited(ts_boot(rnorm(200), mean, R = 200, l = 1.0001, sim = 'stationary', progress = FALSE, rng = 'r'))",
    "if (.Platform$OS.type == 'unix') {",
    "  system(sprintf('(sleep 1; kill -INT %d) &', Sys.getpid()))",
    "  r <- tryCatch(ts_boot(x, median, R = 1e5, l = 50, threads = 2, progress = FALSE),",
    "                interrupt = function(e) 'interrupted')",
    "  cat(r, '\\n')",
    "} else cat('interrupted\\n')",
    "cat('went on\\n')"))
  msg <- gettext("reached elapsed time limit", domain = "R")
  expect_identical(trimws(out), c(rep(paste(msg, "TRUE"), 3), "interrupted", "went on"))
})

test_that("the engine runs under the generator kinds it reproduces, and R draws under the others", {
  set.seed(13)
  x <- as.numeric(arima.sim(list(ar = 0.5), 90)) + 1e3
  old <- RNGkind()
  on.exit(RNGkind(old[1], old[2], old[3]))
  runs <- function() ximra:::engine_runs$n
  for (kinds in list(c("Mersenne-Twister", "Inversion", "Rejection"),
                     c("Mersenne-Twister", "Inversion", "Rounding"),
                     c("Mersenne-Twister", "Box-Muller", "Rejection"),
                     c("L'Ecuyer-CMRG", "Kinderman-Ramage", "Rounding"))) {
    suppressWarnings(RNGkind(kinds[1], kinds[2], kinds[3]))
    for (sim in c("moving", "stationary")) {
      info <- paste(c(kinds, sim), collapse = " ")
      before <- runs()
      want <- boot_t(x, function(v) identity(mean(v)), list(), sim)
      expect_identical(runs(), before, info = info)
      got <- boot_t(x, mean, list(), sim, threads = 2)
      expect_identical(got$t, want$t, info = info)
      expect_identical(got$seed, want$seed, info = info)
      # The engine took the run exactly when the kinds are its own.
      expect_identical(runs() > before, kinds[2] == "Inversion" && kinds[3] == "Rejection", info = info)
    }
  }
})

test_that("built-in statistics run in the engine, with replicates identical for any thread count", {
  set.seed(14)
  x <- as.numeric(arima.sim(list(ar = 0.5), 300))
  for (sim in c("moving", "circular", "nonoverlapping", "stationary")) {
    before <- ximra:::engine_runs$n
    ts <- lapply(c(1L, 2L, 3L, 4L, 8L), function(threads) boot_t(x, median, list(), sim, R = 260,
                                                               threads = threads)$t)
    expect_identical(ximra:::engine_runs$n, before + 5, info = sim)
    for (t in ts[-1]) expect_identical(t, ts[[1]], info = sim)
  }
})

test_that("keep_indices = TRUE runs in the engine: the R path's indices and replicates", {
  set.seed(15)
  x <- ts(as.numeric(arima.sim(list(ar = 0.5), 80)), start = 1990, frequency = 4)
  for (sim in c("moving", "circular", "stationary")) {
    run <- function(statistic) {
      set.seed(16)
      ts_boot(x, statistic, 120, l = 6, sim = sim, keep_indices = TRUE, threads = 2, progress = FALSE,
              rng = "r")
    }
    before <- ximra:::engine_runs$n
    b <- run(mean)
    expect_identical(ximra:::engine_runs$n, before + 1, info = sim)
    want <- run(function(v) identity(mean(v)))
    expect_identical(b$indices, want$indices, info = sim)
    expect_true(is.integer(b$indices))
    expect_identical(b$t, want$t, info = sim)
    expect_equal(b$t[, 1], apply(b$indices, 1, function(i) mean(x[i])), tolerance = 1e-14)
  }
})

test_that("the calibrated interval of a built-in statistic checks the replayed resamples", {
  set.seed(17)
  x <- as.numeric(arima.sim(list(ar = 0.5), 80))
  b <- ts_boot(x, mean, 60, l = 6, sim = "circular", progress = FALSE, rng = "r")
  before <- ximra:::engine_runs$n
  suppressWarnings(boot_ci(b, type = "calibrated", R2 = 19))
  expect_gt(ximra:::engine_runs$n, before)
  b$t[5, 1] <- b$t[5, 1] + 1
  expect_error(suppressWarnings(boot_ci(b, type = "calibrated", R2 = 19)),
               "the resamples cannot be rebuilt from boot.out$seed", fixed = TRUE)
})

test_that("the engine reads its plan by name, and a run that cannot fit in memory is refused", {
  x <- as.double(1:50)
  plan <- ximra:::fixed_engine_plan(50, 5, 10, 50, FALSE)
  seeds <- matrix(ximra:::chunk_seeds(1L)[[1]], 7L)
  call <- function(plan) {
    .Call("ximra_native_replicates", x, plan, seeds, 3L, list(0L, numeric(0)), 1L, PACKAGE = "ximra")
  }
  expect_identical(call(rev(plan)), call(plan))
  expect_error(call(plan[names(plan) != "n_out"]), "plan must give n_out as one number", fixed = TRUE)
  expect_error(call(unname(plan)), "plan must be a named list", fixed = TRUE)
  seeds[1L] <- 407L
  expect_error(call(plan), "sample.kind \"Rejection\" only", fixed = TRUE)

  old <- options(ximra.memory = 2^20)
  on.exit(options(old))
  expect_error(ts_boot(x, mean, 1e6, l = 5, progress = FALSE),
               "more than the 1.0 MB this session can use: lower R", fixed = TRUE)
  expect_error(ts_boot(x, function(v) identity(mean(v)), 1e6, l = 5, progress = FALSE), "lower R", fixed = TRUE)
  # Threads are capped at what the memory holds.
  expect_identical(ximra:::threads_that_fit(8L, 2^19, 2^17), 4L)
  expect_identical(ximra:::threads_that_fit(2L, 2^19, 2^17), 2L)
  expect_error(ximra:::threads_that_fit(2L, 2^20, 2^17, "R2"), "lower R2", fixed = TRUE)
})

test_that("under rng = \"xoshiro\" the engine's block sums are R's functions on the same resamples", {
  set.seed(18)
  # A large mean and a small spread: sums that do not centre lose the spread.
  x <- as.numeric(arima.sim(list(ar = 0.9), 3000)) * 1e-4 + 1e8
  m <- cbind(x, rnorm(3000) * 1e3)
  cases <- list(list(x, mean), list(x, var), list(x, sd), list(m, colMeans), list(m, mean))
  for (sim in c("moving", "circular", "nonoverlapping", "stationary")) {
    for (cs in cases) {
      f <- cs[[2]]
      before <- ximra:::engine_runs$n
      got <- boot_t(cs[[1]], f, list(), sim, R = 150, l = 25, rng = "xoshiro", threads = 2)
      expect_identical(ximra:::engine_runs$n, before + 1)
      want <- boot_t(cs[[1]], function(v) f(v), list(), sim, R = 150, l = 25, rng = "xoshiro")
      expect_equal(got$t, want$t, tolerance = 1e-12, info = sim)
      expect_identical(got$seed, want$seed, info = sim)
    }
    # Statistics that are not sums see the same resamples, value for value.
    want <- boot_t(x, function(v) median(v), list(), sim, R = 60, rng = "xoshiro")
    expect_identical(boot_t(x, median, list(), sim, R = 60, rng = "xoshiro")$t, want$t, info = sim)
  }
  # The streams are not R's: the same seed gives other resamples.
  expect_false(identical(boot_t(x, mean, list(), "moving")$t, boot_t(x, mean, list(), "moving", rng = "xoshiro")$t))
  expect_error(ts_boot(x, mean, 10, l = 5, rng = "mt"), 'rng must be one of "xoshiro", "r"', fixed = TRUE)
})

test_that("the engine's means stay within 1e-12 of the spread of R's when the level shifts", {
  # Centred prefix sums of a series whose level shifts grow far past any
  # block's sum; each addition rounds by half a unit of the sum so far.
  set.seed(23)
  series <- list(halves = function(n) c(rep(1e10, n / 2), rep(-1e10, n / 2)) + rnorm(n),
                 ramp = function(n) seq(-1e12, 1e12, length.out = n) + rnorm(n),
                 ar = function(n) as.numeric(arima.sim(list(ar = 0.9), n)) + 1e6)
  for (nm in names(series)) for (n in c(4000, 40000)) for (sim in c("moving", "circular", "stationary")) {
    x <- series[[nm]](n)
    got <- boot_t(x, mean, list(), sim, R = 60, l = 25, rng = "xoshiro")$t
    want <- boot_t(x, function(v) identity(mean(v)), list(), sim, R = 60, l = 25, rng = "xoshiro")$t
    err <- max(abs(got - want)) / mean(abs(x - mean(x)))
    expect_lte(err, 1e-12, label = paste(nm, n, sim))
    # Past the bound the sums are compensated: a rounding of the blocks'
    # own, where plain sums lose about 1e-14.
    if (nm != "ar" && n == 40000) expect_lte(err, 1e-15, label = paste(nm, n, sim, "compensated"))
  }
})

test_that("acvf and acf under the streams come from block sums, within 1e-12 of acf() on the same resamples", {
  set.seed(24)
  ar <- as.numeric(arima.sim(list(ar = 0.7), 1500))
  series <- list(ar = ar, big = ar * 1e-4 + 1e8,
                 # Resamples far from the centre beside their spread: those
                 # whose sums would cancel are computed from their copy.
                 shift = c(rep(1e6, 60), rep(0, 1440)) + ar)
  bn <- ximra:::builtin_named
  lags <- c(2, 0, 5)
  copied <- 0
  for (nm in names(series)) for (sim in c("moving", "circular", "nonoverlapping", "stationary")) {
    for (st in c("acvf", "acf")) for (n.sim in c(1500, 700)) {
      x <- series[[nm]]
      run <- function(statistic, threads = 1L) {
        boot_t(x, statistic, list(lags = lags), sim, R = 60, l = 15, rng = "xoshiro", threads = threads,
               n.sim = n.sim)$t
      }
      got <- run(st)
      taken <- ximra:::engine_runs$acf_blocks
      info <- paste(nm, sim, st, n.sim)
      if (nm == "shift") copied <- copied + 60 - taken else expect_identical(taken, 60, info = info)
      for (threads in c(2L, 3L, 4L, 8L)) expect_identical(run(st, threads), got, info = info)
      f <- bn[[st]]
      want <- run(function(v, lags) identity(f(v, lags)))
      scale <- if (st == "acvf") want[, 2] else 1
      expect_lte(max(abs(got - want) / scale), 1e-12, label = info)
    }
  }
  expect_gt(copied, 0)
  expect_lt(copied, 16 * 60)
  # Lags as long as the blocks take the copy.
  boot_t(ar, "acf", list(lags = 1:8), "moving", R = 60, l = 15, rng = "xoshiro")
  expect_identical(ximra:::engine_runs$acf_blocks, NA)
})

test_that("prefix sums made a chunk at a time on threads give the same replicates for any thread count", {
  set.seed(25)
  n <- 2^18 + 3
  ar <- as.numeric(arima.sim(list(ar = 0.5), n))
  # Plain sums, compensated ones (a shifting level) and the long double ones.
  cases <- list(list(ar + 5, mean, list()), list(c(rep(1e10, n %/% 2), rep(-1e10, n - n %/% 2)) + ar, mean, list()),
                list(ar * 1e-4 + 1e8, var, list()), list(cbind(ar, -ar), colMeans, list()),
                list(ar, "acf", list(lags = c(1, 3))))
  for (i in seq_along(cases)) {
    cs <- cases[[i]]
    run <- function(statistic, threads) {
      boot_t(cs[[1]], statistic, cs[[3]], "stationary", R = 12, l = 40, rng = "xoshiro", threads = threads)$t
    }
    got <- run(cs[[2]], 1L)
    for (threads in c(2L, 3L, 8L)) expect_identical(run(cs[[2]], threads), got, info = i)
    f <- if (is.character(cs[[2]])) ximra:::builtin_named[[cs[[2]]]] else cs[[2]]
    want <- run(function(v, ...) identity(f(v, ...)), 1L)
    scale <- if (i == 5) 1 else if (i == 3) want else mean(abs(cs[[1]] - mean(cs[[1]])))
    expect_lte(max(abs(got - want) / scale), 1e-12, label = i)
  }
})

test_that("the fixed schemes' means under the streams draw and sum in one loop, the same replicates", {
  set.seed(21)
  x <- as.numeric(arima.sim(list(ar = 0.8), 1003)) + 50
  cases <- expand.grid(sim = c("moving", "circular", "nonoverlapping"), l = c(1, 2, 9, 1003),
                       n.sim = c(1003, 500), stringsAsFactors = FALSE)
  for (i in seq_len(nrow(cases))) {
    cs <- cases[i, ]
    run <- function(statistic, threads = 1L) {
      set.seed(22)
      ts_boot(x, statistic, 41, l = cs$l, sim = cs$sim, n.sim = cs$n.sim, threads = threads,
              keep_indices = TRUE, progress = FALSE)
    }
    got <- run(mean)
    expect_true(ximra:::engine_runs$fused, info = i)
    expect_identical(run(mean, 3L)$t, got$t, info = i)
    want <- apply(got$indices, 1, function(j) mean(x[j]))
    expect_equal(got$t[, 1], want, tolerance = 1e-13, info = i)
  }
  # A series longer than 2^17 rows: its blocks drawn ahead of their sums.
  y <- cumsum(rnorm(2^17 + 5))
  for (sim in c("moving", "circular")) {
    set.seed(23)
    got <- ts_boot(y, mean, 3, l = 31, sim = sim, keep_indices = TRUE, progress = FALSE)
    expect_true(ximra:::engine_runs$fused)
    expect_equal(got$t[, 1], apply(got$indices, 1, function(j) mean(y[j])), tolerance = 1e-13, info = sim)
  }
  # The stationary scheme and several columns take the loop over drawn blocks.
  ts_boot(x, mean, 5, l = 4, sim = "stationary", progress = FALSE)
  expect_false(ximra:::engine_runs$fused)
  ts_boot(cbind(x, x), colMeans, 5, l = 4, progress = FALSE)
  expect_false(ximra:::engine_runs$fused)
})

test_that("the xoshiro streams give identical replicates and indices for any thread count", {
  set.seed(19)
  x <- as.numeric(arima.sim(list(ar = 0.5), 400))
  for (sim in c("circular", "stationary")) {
    run <- function(statistic, threads) {
      set.seed(20)
      ts_boot(x, statistic, 130, l = 9, sim = sim, keep_indices = TRUE, threads = threads,
              progress = FALSE)
    }
    before <- ximra:::engine_runs$n
    bs <- lapply(c(1L, 2L, 3L, 4L, 8L), function(threads) run(mean, threads))
    expect_identical(ximra:::engine_runs$n, before + 5)
    for (b in bs[-1]) {
      expect_identical(b$t, bs[[1]]$t, info = sim)
      expect_identical(b$indices, bs[[1]]$indices, info = sim)
    }
    want <- run(function(v) mean(v), 1L)
    expect_identical(bs[[1]]$indices, want$indices, info = sim)
    expect_equal(bs[[1]]$t, want$t, tolerance = 1e-12, info = sim)
    expect_equal(bs[[1]]$t[, 1], apply(want$indices, 1, function(i) mean(x[i])), tolerance = 1e-12)
  }
})
