# Drawing methods: each draws to a null device, and the data behind each
# picture holds what the result says.

draw <- function(expr) {
    grDevices::pdf(NULL)
    on.exit(grDevices::dev.off())
    force(expr)
}

fixture <- local({
    set.seed(11)
    x <- as.numeric(arima.sim(list(ar = 0.6), 120))
    b <- ts_boot(x, mean, R = 99, sim = "circular", block_len = 6)
    list(x = x, b = b,
         ci = suppressWarnings(boot_ci(b, conf = c(0.8, 0.9), type = c("norm", "perc", "stud"))),
         hhj = block_length(x, "hhj"), nppi = block_length(x, "nppi"),
         sub = subsample(x, mean), sub_b = subsample(x, mean, b = 15),
         mn = mn_boot(x, mean, R = 49))
})

test_that("every plot method draws to a null device and returns its argument", {
    f <- fixture
    for (obj in list(f$ci, f$hhj, f$nppi, f$sub, f$sub_b, f$mn, block_length_acf(f$x))) {
        expect_identical(draw(plot(obj)), obj)
    }
    # Without the panel of the choice, the caller's layout stays.
    grDevices::pdf(NULL)
    graphics::par(mfrow = c(2, 2))
    plot(f$sub, choice = FALSE)
    expect_identical(graphics::par("mfrow"), c(2L, 2L))
    plot(f$sub)
    expect_identical(graphics::par("mfrow"), c(2L, 2L))
    grDevices::dev.off()
    expect_error(plot(f$sub, index = 2L), "index must be a whole number between 1 and")
    expect_error(plot(f$ci[0, ]), "x holds no intervals")
})

test_that("interval pictures put the levels of a type side by side around the type", {
    d <- ci_plot_data(fixture$ci)
    expect_identical(levels(d$type), c("norm", "perc", "stud"))
    expect_equal(d$position, rep(1:3, each = 2) + rep(c(-0.15, 0.15), 3))
    expect_equal(d$lower, fixture$ci$lower)
    one <- ci_plot_data(fixture$ci[fixture$ci$conf == 0.9, ])
    expect_equal(one$position, 1:3)
})

test_that("block-length pictures mark the minimum of the curve the rule used", {
    h <- fixture$hhj
    d <- block_length_plot_data(h)
    pick <- d[d$chosen, ]
    expect_identical(d$block_len[!d$chosen], h$details$grid)
    expect_identical(pick$block_len, h$details$grid[which.min(h$details$mse)])
    # The scaling from the subsamples to n gives the choice (a converged run).
    expect_true(h$details$converged)
    expect_equal(h$len, round((h$n / h$details$sub_len)^(1 / h$details$k) * pick$block_len))

    p <- fixture$nppi
    d <- block_length_plot_data(p)
    pick <- d[d$chosen, ]
    expect_equal(pick$block_len, p$details$raw)
    # The plug-in's raw choice minimises its squared bias plus variance.
    curve <- d[!d$chosen, ]
    expect_true(all(curve$mse >= pick$mse - 1e-12 * pick$mse))
    expect_equal(pick$mse, sum(p$details$c2^2) / p$details$raw^2 +
                     sum(p$details$c1) * p$details$raw / p$n)
})

test_that("the correlogram holds the series' autocorrelations and the rule's lengths", {
    x <- fixture$x
    a <- block_length_acf(x)
    r <- acf(x, lag.max = length(a$lag), plot = FALSE)$acf[-1]
    expect_equal(a$acf, r)
    expect_equal(a$threshold, 2 * sqrt(log10(120) / 120))
    expect_equal(c(a$stationary, a$circular), unname(block_length(x)[1, ]))
    # The first lag followed by 5 insignificant ones, doubled.
    m <- which(vapply(seq_len(length(r) - 5L), function(k) all(abs(r[k + 1:5]) < a$threshold),
                      NA))[1]
    expect_identical(a$bandwidth, as.integer(min(2 * m, length(r))))
    expect_equal(a$weights, ifelse(seq_len(a$bandwidth) / a$bandwidth <= 0.5, 1,
                                   2 * (1 - seq_len(a$bandwidth) / a$bandwidth)))
    expect_output(print(a), sprintf("bandwidth M = %d", a$bandwidth))
    # Missing values count as block_length() counts them.
    y <- x
    y[c(3, 50)] <- NA
    ay <- block_length_acf(y)
    expect_identical(ay$n, 118L)
    expect_message(lens <- block_length(y), class = "ximra_block_len_missing")
    expect_equal(c(ay$stationary, ay$circular), unname(lens[1, ]))
    expect_error(block_length_acf(cbind(x, x)), "x must be a single series")
    expect_error(block_length_acf(rep(1, 20)), "x is constant")
})

test_that("the subsampling picture is the law of the estimate at the rate of n", {
    s <- subsample(1:12 + 0, mean, b = 4)
    d <- subsample_plot_data(s)
    # Subsample means 2.5, 3.5, ..., 10.5 about the mean 6.5, scaled by sqrt(4 / 12).
    expect_equal(d$law, 6.5 + sqrt(4 / 12) * ((1:9 + 1.5) - 6.5))
    expect_null(d$choice)
    expect_identical(subsample_plot_data(fixture$sub)$choice$what[1], "volatility")
    expect_identical(subsample_plot_data(fixture$mn)$choice$what[1], "distance")
})

test_that("autoplot() methods build ggplot objects of the same data", {
    skip_if_not_installed("ggplot2")
    f <- fixture
    for (obj in list(f$ci, f$hhj, f$nppi, f$sub, f$mn, block_length_acf(f$x))) {
        p <- ggplot2::autoplot(obj)
        expect_s3_class(p, "ggplot")
        draw(print(p))
    }
    built <- ggplot2::ggplot_build(ggplot2::autoplot(f$ci))
    bars <- built$data[[2]]
    expect_equal(sort(bars$ymin), sort(f$ci$lower))
    # The main result: the histogram of the finite replicates and t0.
    b <- f$b
    b$t[3, 1] <- NA
    p <- ggplot2::autoplot(b)
    expect_s3_class(p, "ggplot")
    built <- ggplot2::ggplot_build(p)
    expect_equal(sum(built$data[[1]]$count), 98)
    expect_equal(built$data[[2]]$xintercept, b$t0[1])
    expect_identical(p$labels$title, "Replicates of t1* (circular scheme, R = 99)")
    expect_s3_class(ggplot2::autoplot(field_boot(volcano, mean, 9, block_dim = c(10, 10), progress = FALSE)),
                    "ggplot")
})

test_that("the pictures leave their legends above the marks and say the block length used", {
    f <- fixture
    acf <- block_length_acf(f$x)
    expect_match(ximra:::acf_title(acf), sprintf("(blocks of %d)", as.integer(ceiling(acf$circular))),
                 fixed = TRUE)
    # The room above the data is what the legend takes: no mark reaches it.
    ylim <- ximra:::legend_ylim(c(f$ci$lower, f$ci$upper))
    expect_equal(ylim[2] - max(f$ci$upper), 0.2 * diff(range(f$ci$lower, f$ci$upper)))
    grDevices::pdf(NULL)
    on.exit(grDevices::dev.off())
    plot(f$ci)
    expect_gt(graphics::par("usr")[4], max(f$ci$upper) + 0.15 * diff(range(f$ci$lower, f$ci$upper)))
})
