# The statistic as the drivers see it: its values' names and its descriptor.

test_that("named statistic values work with every interval type", {
    stats <- list(
        named = function(x) c(m = mean(x)),
        coef = function(x) coef(lm(x[-1L] ~ x[-length(x)]))[2L],
        quantile = function(x) quantile(x, 0.5)
    )
    run <- function(stat) {
        set.seed(3)
        b <- suppressWarnings(ts_boot(Nile, stat, 99, l = 10))
        ci <- lapply(names(interval_types), function(tp) {
            set.seed(4)
            suppressWarnings(boot_ci(b, type = tp, R2 = 19))
        })
        do.call(rbind, lapply(ci, function(r) c(r$lower, r$upper)))
    }
    for (nm in names(stats)) {
        lim <- run(stats[[nm]])
        expect_true(all(is.finite(lim) & lim[, 1L] < lim[, 2L]), info = nm)
        # The names change no limit.
        expect_identical(lim, run(function(x) unname(stats[[nm]](x))), info = nm)
    }
})

test_that("the replay check compares numbers, not names", {
    expect_silent(check_replay(c(m = 1), 1))
    expect_silent(check_replay(c(`50%` = NA), NA_real_))
    expect_error(check_replay(c(m = 1), 1 + 1e-6), "cannot be rebuilt")
})

test_that("the mean however written: one descriptor, one block length, the same replicates", {
    set.seed(21)
    x <- as.numeric(arima.sim(list(ar = 0.6), 150))
    forms <- list(mean, "mean", function(y) mean(y), \(v) {
        mean(v)
    })
    for (sim in c("moving", "stationary")) {
        runs <- lapply(forms, function(f) {
            set.seed(22)
            ts_boot(x, f, 59, sim = sim, progress = FALSE)
        })
        for (b in runs[-1L]) {
            expect_identical(b$block_len, runs[[1L]]$block_len, info = sim)
            expect_identical(b$block_len_method, "pw", info = sim)
            expect_identical(b$t, runs[[1L]]$t, info = sim)
            expect_identical(b$statistic_info$kind, "mean")
        }
    }
    # A mean the kind does not tell is found by one probe when the automatic
    # rule would otherwise resample the statistic.
    set.seed(22)
    named <- ts_boot(x, function(y) c(m = sum(y) / length(y)), 59, sim = "stationary", progress = FALSE)
    expect_identical(named$block_len, runs[[1L]]$block_len)
    expect_true(named$statistic_info$is_mean)
    expect_equal(named$t, runs[[1L]]$t, tolerance = 1e-13)
    # The variance written out takes the variance's influence values, as var does.
    lens <- vapply(list(var, function(y) var(y)), function(f) ts_boot(x, f, 9, progress = FALSE)$block_len, 1)
    expect_identical(lens[1L], lens[2L])
})

test_that("the descriptor: kind, mean, variance, width and names", {
    x <- c(2, 7, 1, 8, 2, 8, 1, 8)
    d <- function(f, ..., probe = TRUE, data = x) {
        describe_statistic(bind_statistic(check_statistic(f), list(...)), data, probe = probe)
    }
    cases <- list(
        list(d(mean), "mean", TRUE, FALSE, 1L, NULL),
        list(d(function(y) mean(y)), "mean", TRUE, FALSE, 1L, NULL),
        list(d(colMeans, data = cbind(a = x)), "colMeans", TRUE, FALSE, 1L, "a"),
        list(d(mean, trim = 0.2), NULL, FALSE, FALSE, 1L, NULL),
        list(d(function(y) c(m = sum(y) / length(y))), NULL, TRUE, FALSE, 1L, "m"),
        list(d(function(y) c(m = sum(y) / length(y)), probe = FALSE), NULL, FALSE, FALSE, 1L, "m"),
        list(d(function(y) var(y)), "var", FALSE, TRUE, 1L, NULL),
        list(d(function(y) sum((y - mean(y))^2) / (length(y) - 1)), NULL, FALSE, TRUE, 1L, NULL),
        list(d(quantile, probs = c(0.1, 0.5)), "quantile", FALSE, FALSE, 2L, c("10%", "50%")),
        list(d(function(y) mean(y) + 1), NULL, FALSE, FALSE, 1L, NULL),
        list(d(mean, data = cbind(x, x)), "mean", TRUE, FALSE, 1L, NULL)
    )
    for (i in seq_along(cases)) {
        cs <- cases[[i]]
        expect_identical(cs[[1]][c("kind", "is_mean", "is_variance", "width", "names")],
                         list(kind = cs[[2]], is_mean = cs[[3]], is_variance = cs[[4]], width = cs[[5]],
                              names = cs[[6]]), info = i)
    }
    # The kind is examined once, when the statistic is bound; the engine reads it there.
    expect_identical(attr(bind_statistic(function(y) mean(y), list()), "unbound")$kind, "mean")
    expect_null(attr(bind_statistic(function(y) mean(y), list(trim = 0.1)), "unbound")$kind)
    # Without the data's value only the kind tells.
    expect_identical(describe_statistic(bind_statistic(mean, list()), x, evaluate = FALSE)$width, NA_integer_)
})

test_that("the drivers call the statistic once on the data; the intervals probe it", {
    calls <- 0L
    stat <- function(y) {
        calls <<- calls + 1L
        c(m = sum(y) / length(y))
    }
    set.seed(23)
    b <- ts_boot(Nile, stat, 20, l = 10, progress = FALSE)
    expect_identical(calls, 21L)
    expect_false(b$statistic_info$is_mean)
    # The studentized interval takes the mean's closed-form variances, as for mean.
    set.seed(23)
    m <- ts_boot(Nile, mean, 20, l = 10, progress = FALSE)
    expect_identical(boot_ci(b, type = "stud", conf = 0.8)$note, boot_ci(m, type = "stud", conf = 0.8)$note)
    expect_equal(boot_ci(b, type = "bca", conf = 0.5)$lower, boot_ci(m, type = "bca", conf = 0.5)$lower)
})

test_that("the mean's forms give identical replicates under R's other generator kinds", {
    x <- as.numeric(arima.sim(list(ar = 0.5), 90))
    kinds <- list(c("Mersenne-Twister", "Inversion", "Rounding"),
                  c("Mersenne-Twister", "Box-Muller", "Rejection"),
                  c("L'Ecuyer-CMRG", "Inversion", "Rejection"))
    old <- RNGkind()
    on.exit(do.call(RNGkind, as.list(old)), add = TRUE)
    for (kind in kinds) {
        suppressWarnings(do.call(RNGkind, as.list(kind)))
        for (sim in c("moving", "stationary")) {
            runs <- lapply(list(mean, "mean", function(y) mean(y)), function(f) {
                set.seed(24)
                ts_boot(x, f, 39, sim = sim, progress = FALSE)
            })
            for (b in runs[-1L]) {
                expect_identical(b$t, runs[[1L]]$t, info = paste(kind[3L], kind[2L], sim))
                expect_identical(b$block_len, runs[[1L]]$block_len, info = paste(kind, collapse = " "))
            }
        }
    }
})
