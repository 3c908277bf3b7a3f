# ts_boot() reads the values of its series once: the driver's check tells
# the plan and the engine whether any value is missing.

# Calls of an internal function during `code`.
count_calls <- function(name, code) {
  ns <- asNamespace("ximra")
  counter <- new.env()
  counter$n <- 0
  bump <- function() counter$n <- counter$n + 1
  suppressMessages(trace(name, tracer = as.call(list(bump)), where = ns, print = FALSE))
  on.exit(suppressMessages(untrace(name, where = ns)))
  force(code)
  counter$n
}

test_that("ts_boot scans its series once, and a missing value keeps the engine out", {
  set.seed(3)
  x <- as.numeric(arima.sim(list(ar = 0.4), 120))
  for (sim in c("moving", "stationary", "seasonal", "local")) {
    y <- if (sim == "seasonal") ts(x, frequency = 4) else x
    expect_identical(count_calls("check_series_values", ts_boot(y, mean, 20, l = 4, sim = sim,
                                                                 progress = FALSE)), 1, info = sim)
  }
  # A series with a missing value: the plan knows it without a second
  # look, and the resamples go to R, whose mean says NA where one is drawn.
  x[5] <- NA
  before <- ximra:::engine_runs$n
  set.seed(4)
  scans <- count_calls("check_series_values", b <- ts_boot(x, mean, 30, l = 4, progress = FALSE))
  expect_identical(scans, 1)
  expect_identical(ximra:::engine_runs$n, before)
  set.seed(4)
  expect_identical(b$t, ts_boot(x, function(v) mean(v), 30, l = 4, progress = FALSE)$t)
  expect_true(anyNA(b$t) && !all(is.na(b$t)))
  expect_identical(b$n_missing, 1L)
})

test_that("a plan built alone still checks its series", {
  expect_error(ximra:::fixed_plan(c(1, Inf, 3), 1L, "moving", 3L), "infinite")
  expect_error(ximra:::stationary_plan(c(1, Inf, 3), 1, 3L), "infinite")
  # What the driver's check found is trusted only where it allows the
  # series: a series known to miss values is checked again where none may.
  expect_error(ximra:::as_series(c(1, NA, 3), complete = FALSE), "missing")
  expect_identical(ximra:::as_series(c(1, NA, 3), missing_ok = TRUE, complete = FALSE)$complete, FALSE)
  expect_identical(ximra:::as_series(c(1, NA, 3), missing_ok = TRUE)$complete, FALSE)
  expect_identical(ximra:::as_series(1:3)$complete, TRUE)
})

test_that("a time series reaches the engine without a copy of its values", {
  x <- ts(as.numeric(arima.sim(list(ar = 0.4), 2000)), frequency = 12)
  traced <- tryCatch({
    tracemem(x)
    TRUE
  }, error = function(e) FALSE)
  skip_if_not(traced, "R without memory profiling")
  on.exit(untracemem(x))
  for (sim in c("moving", "stationary")) {
    copies <- capture.output(b <- ts_boot(x, mean, 30, l = 8, sim = sim, progress = FALSE))
    expect_identical(grep("tracemem", copies, value = TRUE), character(0), info = sim)
  }
})
