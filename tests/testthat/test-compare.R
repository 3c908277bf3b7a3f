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
    out <- spa_test(bench_loss, model_loss, R = R, block_len = 1, studentize = "fixed")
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
    expect_identical(spa_test(differentials = d, R = R, block_len = 1, studentize = "fixed")$p.value,
                     out$p.value)
    # The flag of earlier versions: TRUE is the default way, FALSE none.
    for (flag in list(list(TRUE, "resample"), list(FALSE, "none"))) {
        set.seed(5)
        a <- spa_test(bench_loss, model_loss, R = R, block_len = 1, studentize = flag[[1L]])
        set.seed(5)
        expect_identical(a, spa_test(bench_loss, model_loss, R = R, block_len = 1,
                                     studentize = flag[[2L]]))
    }
})

test_that("studentizing within each resample uses the blocks of that resample", {
    R <- 9L
    d <- bench_loss - model_loss
    dbar <- colMeans(d)
    centred <- sweep(d, 2L, dbar)
    # The resamples themselves: the same draws on the time index.
    indices <- function(sim, l) {
        set.seed(21)
        ts_boot(as.double(seq_len(n_obs)), function(x) x, R, sim = sim, block_len = l, rng = "r")$t
    }
    for (sim in c("stationary", "circular", "moving")) {
        l <- 3
        idx <- indices(sim, l)
        # Blocks: runs of consecutive time points (wrapping) for the
        # stationary scheme, whole blocks of length l end to end otherwise.
        block_of <- function(i) {
            if (sim == "stationary") cumsum(c(TRUE, i[-1L] != i[-n_obs] %% n_obs + 1))
            else (seq_along(i) - 1L) %/% l
        }
        hand <- t(apply(idx, 1L, function(i) {
            blk <- block_of(i)
            vapply(1:2, function(j) {
                y <- centred[i, j]
                sums <- tapply(y, blk, sum)
                lens <- tapply(y, blk, length)
                sqrt(sum((sums - lens * mean(y))^2)) / n_obs
            }, 1)
        }))
        expect_true(all(apply(idx, 1L, function(i) max(block_of(i))) > 1), info = sim)
        # The data's matching standard errors.
        data_se <- vapply(1:2, function(j) {
            y <- centred[, j]
            if (sim == "stationary") {
                g <- vapply(0:(n_obs - 1L), function(h) sum(y * y[(seq_len(n_obs) + h - 1L) %% n_obs + 1L]), 1) / n_obs
                h <- seq_len(n_obs - 1L)
                v <- g[1L] + 2 * sum((1 - h / n_obs) * (1 - 1 / l)^h * g[-1L])
            } else {
                first <- if (sim == "moving") seq_len(n_obs - l + 1L) else seq_len(n_obs)
                sums <- vapply(first, function(a) sum(y[(a + 0:(l - 1L) - 1L) %% n_obs + 1L]), 1)
                v <- mean((sums - mean(sums))^2) / l
            }
            sqrt(v / n_obs)
        }, 1)
        # Moving blocks: centred at the resample mean's expectation, position
        # by position.
        centre <- if (sim == "moving") {
            rowMeans(vapply(seq_len(n_obs), function(p) {
                colMeans(d[seq_len(n_obs - l + 1L) + (p - 1L) %% l, ])
            }, dbar))
        } else dbar
        dev <- t(apply(idx, 1L, function(i) colMeans(d[i, ]))) - rep(centre, each = R)
        set.seed(21)
        run <- ximra:::mean_deviations(d, R, sim, l, list(parallel = "no", ncpus = 1L, cl = NULL),
                                       FALSE, block_se = TRUE)
        expect_equal(unname(run$se_star), unname(hand), info = sim)
        set.seed(21)
        out <- spa_test(differentials = d, R = R, sim = sim, block_len = l)
        expect_equal(attr(out, "models")$std.error, data_se, info = sim)
        stat <- max(0, dbar / data_se)
        a_n <- data_se * sqrt(2 * log(log(n_obs)))
        p_of <- function(g) mean(apply((dev + rep(dbar - g, each = R)) / hand, 1L,
                                       function(z) max(0, z)) > stat)
        expect_equal(out$p.value[-1L], c(p_of(pmax(0, dbar)), p_of(dbar * (dbar >= -a_n)), p_of(dbar)),
                     info = sim)
        set.seed(21)
        s <- stepm_test(differentials = d, R = R, sim = sim, block_len = l, alpha = 0.2)
        star <- apply(dev / hand, 1L, max)
        expect_equal(attr(s, "critical")[1L], sort(star)[ceiling(0.8 * R)], info = sim)
    }
})

test_that("the MCS p-values follow Hansen, Lunde and Nason's steps on replayed resamples", {
    R <- 49L
    n <- 40L
    set.seed(12)
    # Five similar models, so that the tests' p-values are away from 0 and 1.
    L <- matrix(rnorm(n * 5), n, dimnames = list(NULL, c("z", "a", "b", "c", "e"))) + rnorm(n) +
        rep(c(0, 0.1, 0.2, 0.3, 0.4), each = n)
    idx <- replay_indices(30, n, R)
    lbar <- colMeans(L)
    dev <- t(apply(idx, 2L, function(i) colMeans(L[i, ]))) - rep(lbar, each = R)
    for (st in c("TR", "Tmax")) {
        set.seed(30)
        out <- mcs(L, statistic = st, R = R, block_len = 1)
        left <- seq_len(5L)
        p <- numeric(0)
        gone <- integer(0)
        while (length(left) > 1L) {
            if (st == "TR") {
                # Every pair of the set, each with its own bootstrap standard error.
                pairs <- t(combn(left, 2L))
                se <- apply(pairs, 1L, function(ij) sqrt(mean((dev[, ij[1]] - dev[, ij[2]])^2)))
                t_ij <- (lbar[pairs[, 1]] - lbar[pairs[, 2]]) / se
                star <- apply(abs(dev[, pairs[, 1], drop = FALSE] - dev[, pairs[, 2], drop = FALSE]) /
                                  rep(se, each = R), 1L, max)
                stat <- max(abs(t_ij))
                worst_t <- vapply(left, function(i) max(c(t_ij[pairs[, 1] == i], -t_ij[pairs[, 2] == i])), 1)
            } else {
                dd <- dev[, left] - rowMeans(dev[, left])
                se <- sqrt(colMeans(dd^2))
                worst_t <- (lbar[left] - mean(lbar[left])) / se
                star <- apply(sweep(dd, 2L, se, "/"), 1L, max)
                stat <- max(worst_t)
            }
            p <- c(p, mean(star > stat))
            gone <- c(gone, left[which.max(worst_t)])
            left <- setdiff(left, gone)
        }
        expect_identical(out$model, colnames(L)[c(gone, left)], info = st)
        expect_equal(out$p.value, c(cummax(p), 1), info = st)
    }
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
        list(quote(spa_test(x, L, studentize = NA)), "studentize must be one of"),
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
