acf_cov <- function(x, max_lag) {
  stats::acf(x, lag.max = max_lag, type = "covariance", plot = FALSE, demean = TRUE,
             na.action = stats::na.pass)$acf[, 1, 1]
}

test_that("autocov gives acf's autocovariances, with missing values as na.pass drops them", {
  set.seed(3)
  ar <- as.numeric(arima.sim(list(ar = 0.7), 400))
  gappy <- ar
  gappy[c(1:4, sample(400, 70))] <- NA
  cases <- list(one = 5, two = c(1, 3), walk = cumsum(rnorm(1000)), ar = ar, gappy = gappy,
                scaled = ar * 1e150, constant = rep(2, 30),
                sparse = c(1, NA, NA, NA, 2, NA, NA, NA, 3))
  for (name in names(cases)) {
    x <- cases[[name]]
    for (max_lag in unique(c(0L, min(length(x) - 1L, 7L), length(x) - 1L))) {
      want <- acf_cov(x, max_lag)
      got <- autocov(x, max_lag)
      expect_identical(is.na(got), is.na(want), info = name)
      scale <- max(abs(want), 1e-300, na.rm = TRUE)
      expect_lt(max(c(0, abs(got - want)), na.rm = TRUE) / scale, 1e-10)
    }
  }
})

test_that("the length rules choose the lengths the direct sums choose", {
  set.seed(11)
  ns <- asNamespace("ximra")
  fft_autocov <- get("autocov", ns)
  swap <- function(f) {
    unlockBinding("autocov", ns)
    assign("autocov", f, envir = ns)
    lockBinding("autocov", ns)
  }
  on.exit(swap(fft_autocov))
  kernel <- wild_kernel("parzen", 0.43)
  for (i in 1:20) {
    x <- as.numeric(arima.sim(list(ar = runif(1, -0.5, 0.9)), 300 + 50 * i))
    if (i > 10) x[sample(length(x), 5)] <- NA
    fast <- list(if (i <= 10) block_length(x), wild_auto_len(matrix(x), kernel))
    swap(acf_cov)
    direct <- list(if (i <= 10) block_length(x), wild_auto_len(matrix(x), kernel))
    swap(fft_autocov)
    expect_equal(fast, direct, tolerance = 1e-10, info = i)
  }
})
