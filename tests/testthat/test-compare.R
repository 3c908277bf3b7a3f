# Forecast comparisons: the p-values of a tiny case against the papers'
# formulas on replayed resamples, identical results on every back end, the
# elimination order of a case with an obvious answer, the errors, and the
# print and plot methods.

set.seed(11)
n_obs <- 12L
bench_loss <- rnorm(n_obs)^2
model_loss <- cbind(a = rnorm(n_obs)^2, b = rnorm(n_obs)^2 + 0.3)

# The resamples of mean block length 1 replayed: one chunk stream seeded by
# one draw of the user's generator, then one uniform index per time point.
replay_indices <- function(seed, n, R) {
    set.seed(seed)
    start <- sample.int(.Machine$integer.max, 1L)
    old_kind <- RNGkind()[1L]
    set.seed(start, kind = "L'Ecuyer-CMRG")
    idx <- matrix(sample.int(n, n * R, replace = TRUE), n, R)
    RNGkind(old_kind)
    idx
}

test_that("SPA and Reality Check p-values follow Hansen's and White's formulas on replayed resamples", {
    R <- 9L
    set.seed(5)
    out <- spa_test(bench_loss, model_loss, R = R, block_len = 1)
    idx <- replay_indices(5, n_obs, R)
    d <- bench_loss - model_loss
    dbar <- colMeans(d)
    star <- t(apply(idx, 2L, function(i) colMeans(d[i, ])))
    dev <- sweep(star, 2L, dbar)
    se <- sqrt(colMeans(dev^2))
    stat <- max(0, dbar / se)
    p_of <- function(g) mean(apply(sweep(star, 2L, g), 1L, function(z) max(0, z / se)) > stat)
    a_n <- se * sqrt(2 * log(log(n_obs)))
    expect_equal(out$statistic, c(sqrt(n_obs) * max(dbar), rep(stat, 3)))
    expect_equal(out$p.value,
                 c(mean(apply(dev, 1L, max) > max(dbar)), p_of(pmax(0, dbar)),
                   p_of(dbar * (dbar >= -a_n)), p_of(dbar)))
    expect_equal(attr(out, "models")$std.error, unname(se))
    # The differentials give the same test as the losses.
    set.seed(5)
    expect_identical(spa_test(differentials = d, R = R, block_len = 1)$p.value, out$p.value)
})

test_that("every back end gives identical results", {
    set.seed(3)
    n <- 150
    L <- matrix(rnorm(n * 4), n, dimnames = list(NULL, paste0("m", 1:4))) + rnorm(n)
    run <- function(fun, ...) {
        set.seed(8)
        fun(...)
    }
    spa_ways <- list(no = list(parallel = "no"), multicore = list(parallel = "multicore", ncpus = 2),
                     snow = list(parallel = "snow", ncpus = 2))
    ref <- run(spa_test, L[, 1], L[, -1], R = 120, block_len = 4)
    for (way in names(spa_ways)) {
        got <- do.call(run, c(list(spa_test, L[, 1], L[, -1], R = 120, block_len = 4), spa_ways[[way]]))
        expect_identical(got, ref, info = way)
    }
    mcs_ref <- run(mcs, L, R = 120, sim = "circular", block_len = 5)
    expect_identical(run(mcs, L, R = 120, sim = "circular", block_len = 5, parallel = "multicore",
                         ncpus = 2), mcs_ref)
    stepm_ref <- run(stepm_test, L[, 1], L[, -1], R = 120, sim = "moving", block_len = 3)
    expect_identical(run(stepm_test, L[, 1], L[, -1], R = 120, sim = "moving", block_len = 3,
                         parallel = "multicore", ncpus = 2), stepm_ref)
    skip_if_not_installed("future")
    old <- future::plan(future::sequential)
    on.exit(future::plan(old), add = TRUE)
    expect_identical(run(spa_test, L[, 1], L[, -1], R = 120, block_len = 4, parallel = "future"), ref)
})

test_that("a clearly worse model is eliminated first and a clearly better one found superior", {
    set.seed(4)
    n <- 200
    common <- rnorm(n)
    L <- cbind(good = common + rnorm(n, sd = 0.3), fair = common + rnorm(n, sd = 0.3) + 0.1,
               same = common + rnorm(n, sd = 0.3) + 0.1, awful = common + rnorm(n, sd = 0.3) + 2)
    for (st in c("TR", "Tmax")) {
        m <- mcs(L, statistic = st, R = 199, block_len = 2, progress = FALSE)
        expect_identical(m$model[1L], "awful", info = st)
        expect_lt(m$p.value[1L], 0.01)
        expect_false(m$included[1L])
        expect_true(all(diff(m$p.value) >= 0))
        expect_identical(m$p.value[4L], 1)
        expect_identical(attr(m, "steps")$models, 4:2)
    }
    s <- stepm_test(L[, "fair"], L[, c("good", "same", "awful")], R = 199, block_len = 2,
                    progress = FALSE)
    expect_identical(s$superior, c(TRUE, FALSE, FALSE))
    expect_identical(s$step, c(1L, NA, NA))
    # The second step's maximum is over fewer models: never a larger critical value.
    expect_length(attr(s, "critical"), 2L)
    expect_lte(attr(s, "critical")[2L], attr(s, "critical")[1L])
})

test_that("bad input is refused with the function and the argument named", {
    x <- rnorm(30)
    L <- matrix(rnorm(90), 30)
    cases <- list(
        list(quote(spa_test(letters, L)), "benchmark must be a numeric"),
        list(quote(spa_test(x, replace(L, 5, NA))), "models must not contain missing or infinite"),
        list(quote(stepm_test(x, replace(L, 5, Inf))), "models must not contain missing or infinite"),
        list(quote(spa_test(x, L[-1, ])), "same length: 30 and 29"),
        list(quote(spa_test(x, cbind(x - 1, L))), "constant"),
        list(quote(stepm_test(differentials = cbind(L, 2))), "constant"),
        list(quote(spa_test(x)), "models, the models' losses, is missing"),
        list(quote(spa_test(x, L, differentials = L)), "not both"),
        list(quote(spa_test(cbind(x, x), L)), "benchmark must be one series"),
        list(quote(mcs(L[, 1])), "at least 2 models"),
        list(quote(mcs(cbind(L, L[, 2] + 3))), "differ by a constant"),
        list(quote(mcs(L, statistic = "T_D")), "statistic must be one of"),
        list(quote(mcs(L, alpha = 1)), "alpha must be"),
        list(quote(spa_test(x, L, block_len = 0)), "block_len must be"),
        list(quote(spa_test(x, L, sim = "moving", block_len = 2.5)), "whole number"),
        list(quote(spa_test(x, L, block_len = "nppi")), "not available for the stationary"),
        list(quote(spa_test(x[1:6], L[1:6, ], block_len = "auto")), "at least 8 observations"),
        list(quote(spa_test(x, L, sim = "seasonal")), "sim must be one of"),
        list(quote(spa_test(x, L, R = 1)), "R must be a whole number"),
        list(quote(spa_test(x, L, studentize = NA)), "studentize must be TRUE or FALSE"),
        list(quote(spa_test(x, L, sim = "moving", block_len = 30)), "never vary"))
    for (cs in cases) {
        err <- tryCatch(eval(cs[[1L]]), error = identity)
        expect_true(inherits(err, "error"), info = deparse(cs[[1L]]))
        expect_match(conditionMessage(err), cs[[2L]], fixed = TRUE, info = deparse(cs[[1L]]))
        expect_identical(conditionCall(err)[[1L]], cs[[1L]][[1L]], info = deparse(cs[[1L]]))
    }
})

test_that("the automatic and statistic-aware block lengths are recorded, and the methods print and plot", {
    set.seed(6)
    n <- 120
    L <- matrix(as.numeric(arima.sim(list(ar = 0.6), n * 3)), n,
                dimnames = list(NULL, c("x", "y", "z")))
    s <- spa_test(L[, 1], L[, -1] + 0.05, R = 50, progress = FALSE)
    expect_identical(attr(s, "block_len_rule"), "auto")
    expect_gt(attr(s, "block_len"), 1)
    expect_output(print(s), "SPA consistent")
    h <- stepm_test(L[, 1], L[, -1], R = 50, sim = "circular", block_len = "nppi", progress = FALSE)
    expect_identical(attr(h, "block_len_rule"), "nppi")
    expect_identical(attr(h, "block_len"), ceiling(attr(h, "block_len")))
    expect_output(print(h), "Superior: ")
    m <- mcs(L, R = 50, block_len = "hhj", progress = FALSE)
    expect_output(print(m), "Model confidence set at level 90%")
    grDevices::pdf(NULL)
    on.exit(grDevices::dev.off(), add = TRUE)
    expect_identical(plot(m), m)
})
