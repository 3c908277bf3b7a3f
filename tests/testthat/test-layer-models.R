# Model paths, the sieve bootstrap and seasonal autocovariances.

test_that("the native interface answers its version", {
    expect_identical(native_version(), "ximra native interface 0.1")
})

test_that("M/M/1 paths are Lindley's recursion on service then inter-arrival draws", {
    ref <- function(n, lambda, mu, pos = 0L, out = NA) {
        service <- rexp(n, mu)
        interarrival <- rexp(n, lambda)
        w <- numeric(n)
        prev <- 0
        for (t in seq_len(n)) {
            w[t] <- max(prev + service[t] - interarrival[t], 0)
            if (t == pos) w[t] <- out
            prev <- w[t]
        }
        w
    }
    set.seed(1)
    y <- mm1_path(40, 0.8, 1)
    after <- .Random.seed
    set.seed(1)
    expect_identical(y, ref(40, 0.8, 1))
    expect_identical(after, .Random.seed)
    # An outlier is kept as given, and the queue goes on from it.
    set.seed(2)
    y <- mm1_path(40, 0.8, 1, pos = 10, out = 25)
    set.seed(2)
    expect_identical(y, ref(40, 0.8, 1, 10L, 25))
    expect_identical(y[10], 25)
})

test_that("EXPAR-ARCH paths are built from normal innovations", {
    set.seed(3)
    y <- expar_arch_path(30, 0.6, -0.4, 0.2)
    set.seed(3)
    eps <- rnorm(30)
    prev <- 0
    ref <- numeric(30)
    for (t in 1:30) {
        q <- prev * prev
        ref[t] <- (0.6 + -0.4 * exp(-q)) * prev + (0.2 * q + 1)^0.5 * eps[t]
        prev <- ref[t]
    }
    expect_equal(y, ref, tolerance = 1e-14)
    # b = c = 0 is the AR(1) path.
    set.seed(4)
    y <- expar_arch_path(5, 0.5, 0, 0)
    set.seed(4)
    eps <- rnorm(5)
    expect_equal(y, as.vector(stats::filter(eps, 0.5, "recursive")), tolerance = 1e-14)
})

test_that("sieve resamples rebuild the fitted autoregression from centred residuals", {
    x <- as.double(LakeHuron)
    ref <- function(order, n_out, burn) {
        fit <- ar(x, aic = FALSE, order.max = order)
        e <- fit$resid[!is.na(fit$resid)]
        e <- e - mean(e)
        xc <- x - fit$x.mean
        total <- max(burn + n_out, order + 1)
        start <- sample.int(length(x) - order + 1L, 1L)
        y <- c(xc[start:(start + order - 1L)], numeric(total - order))
        eps <- e[sample.int(length(e), total - order, replace = TRUE)]
        for (t in (order + 1L):total) {
            s <- 0
            for (k in seq_len(order)) s <- s + fit$ar[k] * y[t - k]
            y[t] <- s + eps[t - order]
        }
        y[burn + seq_len(n_out)] + fit$x.mean
    }
    for (cs in list(c(order = 2, n = 98, burn = 100), c(order = 1, n = 30, burn = 0),
                    c(order = 3, n = 2, burn = 0))) {
        set.seed(5)
        y <- sieve_resample(x, cs[["order"]], cs[["n"]], cs[["burn"]])
        set.seed(5)
        expect_equal(y, ref(cs[["order"]], cs[["n"]], cs[["burn"]]), tolerance = 1e-12)
    }
    set.seed(6)
    y <- sieve_resample(LakeHuron)
    expect_identical(tsp(y), tsp(LakeHuron))
    # Order 0 is the i.i.d. bootstrap of the centred series.
    set.seed(7)
    y <- sieve_resample(x, 0, n = 10)
    set.seed(7)
    xc <- x - mean(x)
    expect_equal(y, mean(x) + (xc - mean(xc))[sample.int(length(x), 10, replace = TRUE)],
                 tolerance = 1e-12)
})

test_that("a series whose squares overflow is fitted at a smaller scale", {
    x <- as.double(LakeHuron)
    for (order in list(NULL, 2L)) {
        set.seed(8)
        big <- sieve_resample(x * 1e200, order)
        set.seed(8)
        expect_equal(big / 1e200, sieve_resample(x, order), tolerance = 1e-12)
    }
    m <- cbind(a = x, b = rev(x))
    set.seed(9)
    big <- ts_boot(m * 1e200, function(y) colMeans(y) / 1e200, 5, sim = "sieve", order = 1)
    set.seed(9)
    expect_equal(big$t, ts_boot(m, colMeans, 5, sim = "sieve", order = 1)$t, tolerance = 1e-12)
})

test_that("seasonal autocovariances average lagged products over whole cycles", {
    x <- c(1.5, 4, 2, 8, 3.5, 5, 6, 1, 2.5, 7, 4.5, 3, 9, 2)    # period 3: 4 cycles and 2
    period <- 3L
    lags <- c(0L, 1L, 3L, 4L)
    mu <- rowMeans(matrix(x[1:12], nrow = 3))
    ref <- matrix(NA_real_, length(lags), period)
    for (r in seq_along(lags)) {
        n_cycles <- (length(x) - max(lags)) %/% period
        for (s in 1:period) {
            j <- 0:(n_cycles - 1)
            lagged <- s + j * period + lags[r]
            sig <- (s - 1 + lags[r]) %% period + 1
            ref[r, s] <- mean((x[s + j * period] - mu[s]) * (x[lagged] - mu[sig]))
        }
    }
    acv <- seasonal_acf(x, period, lags)
    expect_equal(unname(acv), ref, tolerance = 1e-12)
    expect_identical(dimnames(acv), list(lag = c("0", "1", "3", "4"), season = c("1", "2", "3")))
    expect_identical(dim(seasonal_acf(nottem)), c(13L, 12L))
})

test_that("model arguments are checked with messages that name them", {
    cases <- list(
        list(quote(mm1_path(0, 1, 2)), "n must be a whole number between 1 and 2147483647"),
        list(quote(mm1_path(10, 0, 2)), "lambda must be a single positive number"),
        list(quote(mm1_path(10, 1, Inf)), "mu must be a single positive number"),
        list(quote(mm1_path(10, 1, 2, pos = 3)), "give both pos and out, or neither"),
        list(quote(mm1_path(10, 1, 2, pos = 11, out = 1)), "pos must be a whole number between 1 and n"),
        list(quote(mm1_path(10, 1, 2, pos = 1, out = NA)), "out must be a single finite number"),
        list(quote(expar_arch_path(10, NA, 0, 0)), "a must be a single finite number"),
        list(quote(expar_arch_path(10, 0, "b", 0)), "b must be a single finite number"),
        list(quote(expar_arch_path(10, 0, 0, c(1, 2))), "c must be a single finite number"),
        list(quote(sieve_resample(c(1, 2))), "x must have at least 3 observations"),
        list(quote(sieve_resample(c(1, NA, 2, 3))), "x must not contain missing or infinite values"),
        list(quote(sieve_resample(LakeHuron, order = 97)), "order must be a whole number between 0 and length(x) - 2"),
        list(quote(sieve_resample(LakeHuron, order = -1)), "order must be a whole number between 0 and length(x) - 2"),
        list(quote(sieve_resample(LakeHuron, burn = -1)), "burn must be a whole number between 0 and 2147483647"),
        list(quote(seasonal_acf(1:10, period = 0)), "period must be a whole number between 1 and length(x)"),
        list(quote(seasonal_acf(as.double(1:10), period = 2, lags = -1)), "lags must be whole numbers >= 0"),
        list(quote(seasonal_acf(as.double(1:10), period = 2, lags = 0.5)), "lags must be whole numbers >= 0"),
        list(quote(seasonal_acf(as.double(1:10), period = 4, lags = 7)),
             "x is too short for this period and the largest lag"),
        list(quote(seasonal_acf(c(1, NA, 3, 4), period = 2)), "x must not contain missing or infinite values")
    )
    for (cs in cases) expect_error(eval(cs[[1]]), cs[[2]], fixed = TRUE, info = deparse(cs[[1]]))
})
