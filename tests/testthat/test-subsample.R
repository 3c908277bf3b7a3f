# Subsampling and the m-out-of-n block bootstrap: the subsamples, their
# counts, the intervals against hand computations, the adaptive m.

test_that("subsampling evaluates the statistic on every block of length b", {
    x <- c(3, 1, 4, 1, 5, 9, 2, 6, 5, 3)
    s <- subsample(x, mean, 4)
    expect_identical(dim(s$t), c(7L, 1L))
    expect_equal(s$t[, 1], vapply(1:7, function(i) mean(x[i:(i + 3)]), 1))
    expect_equal(c(s$tau_n, s$tau_b), sqrt(c(10, 4)))
    # A time series hands each block with its own time stamps.
    y <- ts(x, start = c(2000, 3), frequency = 4)
    starts <- subsample(y, function(z) tsp(z)[1:2], 3)$t
    expect_equal(starts[, 1], 2000.5 + (0:7) / 4)
    expect_equal(starts[, 2] - starts[, 1], rep(0.5, 8))
    # Rows of a matrix stay together.
    m <- cbind(x, 2 * x)
    expect_equal(subsample(m, function(z) z[1, 2] / z[1, 1], 2)$t[, 1], rep(2, 9))
})

test_that("subsampling a field takes every sub-block", {
    f <- matrix(as.double(1:30), 5, 6)
    s <- subsample(f, function(z) c(z[1, 1], length(z)), c(2, 3))
    expect_identical(nrow(s$t), 16L)
    expect_equal(sort(s$t[, 1]), sort(as.vector(f[1:4, 1:4])))
    expect_true(all(s$t[, 2] == 6))
    a <- array(rnorm(60), c(3, 4, 5))
    expect_identical(nrow(subsample(a, mean, c(2, 2, 2))$t), 2L * 3L * 4L)
    expect_equal(c(subsample(a, mean, c(2, 2, 2))$tau_b), sqrt(8))
})

test_that("the subsampling intervals invert the law of tau_b (T_b - T_n)", {
    x <- c(2, 9, 4, 7, 1, 8, 3, 6, 5, 10, 0, 11)
    s <- subsample(x, mean, 3, rate = function(n) n)
    roots <- 3 * (s$t[, 1] - mean(x))
    q <- sort(roots)
    # 10 roots: the 0.95 quantile is the 10th, the 0.05 quantile the 1st.
    ci <- boot_ci(s, conf = 0.9, type = c("basic", "symmetric", "norm"))
    expect_s3_class(ci, "ximra_ci")
    expect_identical(names(ci), c("type", "conf", "lower", "upper", "estimate", "block_len", "note",
                                   "dropped"))
    expect_equal(ci$estimate, rep(mean(x), 3))
    expect_output(print(ci), "Bootstrap confidence intervals (subsampling scheme, R = 10)", fixed = TRUE)
    expect_equal(unlist(ci[1, c("lower", "upper")]), c(lower = mean(x) - q[10] / 12, upper = mean(x) - q[1] / 12))
    aq <- sort(abs(roots))[9]
    expect_equal(unlist(ci[2, c("lower", "upper")]), c(lower = mean(x) - aq / 12, upper = mean(x) + aq / 12))
    se <- sqrt(mean((roots - mean(roots))^2)) / 12
    expect_equal(ci$upper[3] - ci$lower[3], 2 * qnorm(0.95) * se)
    expect_identical(nrow(boot_ci(s, conf = c(0.8, 0.9))), 6L)
})

test_that("the minimum-volatility b comes from the grid", {
    set.seed(1)
    x <- as.numeric(arima.sim(list(ar = 0.4), 120))
    s <- subsample(x, mean, b_grid = c(4, 6, 8, 10, 12, 15, 20))
    tab <- s$volatility
    expect_identical(tab$b, c(4L, 6L, 8L, 10L, 12L, 15L, 20L))
    expect_identical(s$b, tab$b[which.min(tab$volatility)])
    j <- 4
    expect_equal(tab$volatility[j], sd(tab$lower[2:6]) + sd(tab$upper[2:6]))
    expect_identical(nrow(s$t), 121L - s$b)
})

test_that("the m-out-of-n bootstrap picks the m whose law moves least", {
    set.seed(2)
    x <- as.numeric(arima.sim(list(ar = 0.3), 200))
    set.seed(3)
    mb <- mn_boot(x, max, 60, block_len = 5, rate = function(n) 1, q = 0.5, m_min = 20)
    g <- mb$m_grid
    expect_identical(g$m, c(200, 100, 50, 25))
    expect_identical(mb$b, g$m[which.min(g$distance)])
    expect_identical(dim(mb$t), c(60L, 1L))
    expect_equal(ks_distance(c(1, 2, 3), c(2, 3, 4)), 1 / 3)
    set.seed(4)
    m1 <- mn_boot(x, mean, 20, m = 50, block_len = 5)
    expect_identical(m1$b, 50L)
    expect_equal(m1$tau_b, sqrt(50))
    expect_s3_class(boot_ci(m1), "ximra_ci")
    expect_output(print(m1), "M OUT OF N BLOCK BOOTSTRAP")
})

test_that("subsampling arguments are checked", {
    cases <- list(
        list(quote(subsample(Nile, mean, 100)), "b must be a whole number between 1 and length(x) - 1"),
        list(quote(subsample(Nile, mean, 10, rate = 2)), "rate must be a function of the sample size"),
        list(quote(subsample(Nile, mean, 10, rate = function(n) -1)),
             "rate must return a single positive number for each sample size"),
        list(quote(subsample(volcano, mean, c(100, 2))), "b must be whole numbers between 1 and dim(x)"),
        list(quote(subsample(Nile, mean, b_grid = c(1, 2))),
             "b_grid must hold at least 5 whole numbers between 1 and the series length - 1"),
        list(quote(mn_boot(Nile, mean, 10, m = 500)), "m must be a whole number between 1 and 100"),
        list(quote(mn_boot(Nile, mean, 10, block_len = 5, q = 1)), "q must be a single number between 0 and 1"),
        # Arguments meant for the statistic reach it; its errors say where they arose.
        list(quote(subsample(Nile, function(x, k) stop("boom ", k), 10, k = 2)),
             "statistic failed on the data: boom 2"),
        list(quote(subsample(Nile, function(x) if (length(x) < 100) stop("too short") else 1, 10)),
             "statistic failed on subsample 1: too short")
    )
    for (cs in cases) expect_error(eval(cs[[1]]), cs[[2]], fixed = TRUE, info = deparse(cs[[1]]))
    s <- subsample(Nile, mean, 10)
    expect_error(boot_ci(s, conf = 2), "conf must hold numbers strictly between 0 and 1", fixed = TRUE)
    expect_error(boot_ci(s, type = "perc"), 'type must be one or more of "basic", "symmetric", "norm"',
                 fixed = TRUE)
    expect_output(print(s), "Subsample size 10, 91 subsamples")
})

test_that("subsample and mn_boot take the run options of ts_boot", {
    set.seed(31)
    x <- as.numeric(arima.sim(list(ar = 0.4), 120))
    run <- function(...) {
        set.seed(32)
        mn_boot(x, mean, 30, m = 40, block_len = 4, ...)$t
    }
    serial <- run()
    expect_identical(run(threads = 3L), serial)
    # threads reaches the engine, which checks it.
    expect_error(run(threads = 0), "threads must be", fixed = TRUE)
    expect_length(field_boot(matrix(rnorm(36), 6), mean, 5, block_dim = c(2, 2), threads = 2L,
                             progress = FALSE)$t, 5L)
    skip_on_os("windows")
    expect_identical(run(parallel = "multicore", ncpus = 2L), serial)
    sub <- function(...) subsample(x, function(v) mean(v) + 0, 20, ...)$t
    expect_identical(sub(parallel = "multicore", ncpus = 2L), sub())
    expect_error(sub(parallel = "threads"), "parallel must be one of", fixed = TRUE)
})
