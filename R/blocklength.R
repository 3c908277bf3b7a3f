# Data-driven block lengths for the stationary and circular block bootstraps
# (Politis and White 2004, corrected by Patton, Politis and White 2009).

block_length <- function(x, max_len = NULL, round = FALSE) {
  if (!(is.numeric(x) && (is.null(dim(x)) || is.matrix(x))))
    stop("x must be a numeric vector or matrix", call. = FALSE)
  if (anyNA(x))
    stop("x contains NA values", call. = FALSE)
  if (any(is.infinite(x)))
    stop("x contains infinite values", call. = FALSE)
  if (!(is.logical(round) && length(round) == 1L && !is.na(round)))
    stop("round must be TRUE or FALSE", call. = FALSE)

  series <- if (is.matrix(x)) x else matrix(as.numeric(x), ncol = 1L)
  n <- nrow(series)
  if (n < 8L)
    stop("x is too short: at least 8 values per series are needed", call. = FALSE)

  if (is.null(max_len)) {
    max_len <- ceiling(min(3 * sqrt(n), n / 3))
  } else if (!(is.numeric(max_len) && length(max_len) == 1L &&
               is.finite(max_len) && max_len >= 1)) {
    stop("max_len must be a single finite number of at least 1", call. = FALSE)
  }
  max_len <- as.numeric(max_len)

  out <- matrix(NA_real_, nrow = ncol(series), ncol = 2L,
                dimnames = list(colnames(series), c("stationary", "circular")))
  for (j in seq_len(ncol(series))) {
    col <- as.numeric(series[, j])
    # An exact comparison: any spread at all gives defined autocorrelations.
    if (max(col) == min(col)) {
      stop(if (is.matrix(x)) sprintf("column %d of x is constant", j)
           else "x is constant", call. = FALSE)
    }
    out[j, ] <- block_length_one(col, max_len)
  }

  if (round) out[] <- ceiling(out)
  out
}

block_length_one <- function(x, max_len) {
  n <- length(x)
  k_n <- max(5, ceiling(sqrt(log10(n))))
  max_lag <- min(n - 1, ceiling(sqrt(n)) + k_n)

  acov <- stats::acf(x, lag.max = max_lag, type = "covariance",
                     plot = FALSE, demean = TRUE)$acf[, 1, 1]
  rho <- acov[-1L] / acov[1L]

  # m is the first positive lag followed by k_n insignificant autocorrelations;
  # without one, dependence outlasts the lags examined and M takes the cap.
  insignificant <- abs(rho) < 2 * sqrt(log10(n) / n)
  last_m <- max_lag - k_n
  m_hat <- NA_integer_
  for (m in seq_len(last_m)) {
    if (all(insignificant[m + seq_len(k_n)])) {
      m_hat <- m
      break
    }
  }
  band <- if (is.na(m_hat)) max_lag else min(2 * m_hat, max_lag)

  lags <- seq_len(band)
  weights <- flat_top(lags / band)
  # Sums over -M..M, folded onto the positive lags by the symmetry R(-k) = R(k).
  big_g <- 2 * sum(weights * lags * acov[lags + 1L])
  g_zero <- acov[1L] + 2 * sum(weights * acov[lags + 1L])

  d_sb <- 2 * g_zero^2
  d_cb <- (4 / 3) * g_zero^2
  b <- (2 * big_g^2 / c(d_sb, d_cb))^(1 / 3) * n^(1 / 3)
  # g(0) of a flat-top estimate can vanish; the bound then decides.
  b[!is.finite(b)] <- max_len
  pmin(pmax(b, 1), max_len)
}

flat_top <- function(t) {
  t <- abs(t)
  ifelse(t <= 0.5, 1, ifelse(t <= 1, 2 * (1 - t), 0))
}
