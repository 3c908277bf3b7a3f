# tidy() and glance() in broom's conventions, reached through generics
# without ximra importing it.

test_that("tidy() of a bootstrap result is its table, with the interval boot_ci() gives", {
    skip_if_not_installed("generics")
    set.seed(3)
    b <- ts_boot(Nile, function(x) c(mean = mean(x), sd = sd(x)), R = 99, sim = "moving",
                 block_len = 8)
    td <- generics::tidy(b)
    expect_identical(names(td), c("term", "estimate", "bias", "std.error"))
    expect_identical(td$term, c("mean", "sd"))
    expect_equal(td$estimate, c(mean(Nile), sd(Nile)))
    expect_equal(td$bias, colMeans(b$t) - b$t0, ignore_attr = TRUE)
    expect_equal(td$std.error, apply(b$t, 2, sd))
    ci <- suppressWarnings(generics::tidy(b, conf.int = TRUE, conf.level = 0.9,
                                          conf.method = "basic"))
    ref <- suppressWarnings(boot_ci(b, conf = 0.9, type = "basic", index = 2))
    expect_equal(c(ci$conf.low[2], ci$conf.high[2]), c(ref$lower, ref$upper))
    expect_identical(ci$conf.method, c("basic", "basic"))
    # With no conf.method, the recommended interval of each statistic.
    rec <- suppressWarnings(generics::tidy(b, conf.int = TRUE))
    ref <- suppressWarnings(boot_ci(b, index = 2))
    expect_equal(c(rec$conf.low[2], rec$conf.high[2]), c(ref$lower, ref$upper))
    expect_identical(rec$conf.method, c("recommended", "recommended"))
    gl <- generics::glance(b)
    expect_identical(gl[c("scheme", "R", "nobs", "statistics", "block_len_method")],
                     data.frame(scheme = "moving", R = 99L, nobs = 100L, statistics = 2L,
                                block_len_method = "given"))
    expect_error(generics::tidy(b, conf.int = TRUE, conf.level = 95), "conf.level must be")
    expect_error(generics::tidy(b, conf.int = NA), "conf.int must be TRUE or FALSE")
    expect_identical(generics::tidy(ts_boot(Nile, mean, R = 19, block_len = 5))$term, "t1")
    gf <- generics::glance(field_boot(volcano, mean, 19, "moving", c(8, 8)))
    expect_identical(gf[c("nobs", "block_len")], data.frame(nobs = length(volcano), block_len = "8 x 8"))
})

test_that("tidy() of intervals, block lengths and subsampling keeps their numbers", {
    skip_if_not_installed("generics")
    set.seed(4)
    b <- ts_boot(Nile, mean, R = 99, sim = "circular", block_len = 8)
    ci <- suppressWarnings(boot_ci(b, conf = c(0.8, 0.9), type = c("norm", "perc")))
    td <- generics::tidy(ci)
    expect_identical(names(td)[1:6], c("term", "estimate", "conf.low", "conf.high",
                                       "conf.level", "conf.method"))
    expect_equal(td$conf.low, ci$lower)
    expect_identical(td$conf.method, ci$type)
    expect_identical(generics::glance(ci)$intervals, 4L)

    h <- block_length(Nile, "hhj")
    expect_identical(generics::glance(h)$block_len, h$len)
    expect_identical(generics::tidy(h)$mse[seq_along(h$details$mse)], h$details$mse)
    expect_true(generics::glance(block_length(Nile, "nppi"))$exact)
    a <- block_length_acf(Nile)
    expect_identical(generics::glance(a)$bandwidth, a$bandwidth)
    expect_identical(nrow(generics::tidy(a)), length(a$lag))

    s <- subsample(1:12 + 0, mean, b = 4)
    ts <- generics::tidy(s, conf.int = TRUE, conf.method = "norm")
    # The subsampling standard error: the sd of sqrt(4) (subsample mean - 6.5) over sqrt(12).
    roots <- 2 * ((1:9 + 1.5) - 6.5)
    expect_equal(ts$std.error, sqrt(mean((roots - mean(roots))^2)) / sqrt(12))
    expect_equal(ts$conf.high - ts$estimate, qnorm(0.975) * ts$std.error)
    expect_identical(generics::glance(s)[c("size", "nobs", "replicates", "chosen")],
                     data.frame(size = 4L, nobs = 12L, replicates = 9L, chosen = FALSE))
})

test_that("forecast comparisons tidy to their tables and glance at their runs", {
    skip_if_not_installed("generics")
    set.seed(3)
    losses <- matrix(rnorm(300, mean = rep(c(0, 0, 0.8), each = 100)), 100, 3,
                     dimnames = list(NULL, c("a", "b", "c")))
    m <- mcs(losses, R = 99, block_len = 3, sim = "circular")
    td <- generics::tidy(m)
    expect_identical(class(td), "data.frame")
    expect_identical(td$model, m$model)
    expect_null(attr(td, "steps"))
    gl <- generics::glance(m)
    expect_identical(nrow(gl), 1L)
    expect_identical(gl$n_included, sum(m$included))
    expect_identical(gl$nobs, 100L)
    s <- stepm_test(losses[, 1], losses[, 2:3], R = 99, block_len = 3, sim = "circular")
    expect_identical(generics::glance(s)$n_superior, sum(s$superior))
    expect_identical(names(generics::tidy(spa_test(losses[, 1], losses[, 2:3], R = 99, block_len = 3,
                                                   sim = "circular"))),
                     c("test", "statistic", "p.value"))
    skip_if_not_installed("ggplot2")
    p <- ggplot2::autoplot(m)
    expect_s3_class(p, "ggplot")
    expect_equal(ggplot2::ggplot_build(p)$data[[1]]$xmax, m$p.value)
})
