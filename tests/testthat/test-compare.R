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
    p_of <- function(g) mean(apply(sweep(star, 2L, g), 1L, function(z) max(0, z / se)) >= stat)
    a_n <- se * sqrt(2 * log(log(n_obs)))
    expect_equal(out$statistic, c(sqrt(n_obs) * max(dbar), rep(stat, 3)))
    expect_equal(out$p.value,
                 c(mean(apply(dev, 1L, max) >= max(dbar)), p_of(pmax(0, dbar)),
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

test_that("no model ahead of the benchmark gives SPA p-values of 1, never a rejection", {
    set.seed(9)
    n <- 200
    e <- matrix(rnorm(n * 6), n)
    # Five models all clearly worse; then the best one equal to the
    # benchmark in expectation and behind it in the sample.
    worse <- e[, 1] - (e[, -1] + 1)
    level <- e[, 1] - cbind(e[, 2] - mean(e[, 2]) + mean(e[, 1]) + 0.01, e[, 3:6] + 1)
    for (studentize in c("resample", "fixed", "none")) {
        for (d in list(worse, level)) {
            s <- spa_test(differentials = d, R = 99, block_len = 2, studentize = studentize)
            expect_identical(s$statistic[-1L], rep(0, 3), info = studentize)
            expect_identical(s$p.value[-1L], rep(1, 3), info = studentize)
        }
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
                # Over n^2 - sum L^2: unbiased for the bootstrap variance.
                sqrt(sum((sums - lens * mean(y))^2) / (n_obs^2 - sum(lens^2)))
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
                                       function(z) max(0, z)) >= stat)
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
        out <- mcs(L, statistic = st, R = R, block_len = 1, studentize = "fixed")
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

test_that("the MCS studentized within each resample uses the blocks of that resample", {
    R <- 29L
    n <- 40L
    l <- 4
    set.seed(19)
    L <- matrix(rnorm(n * 4), n) + rnorm(n) + rep(c(0, 0.1, 0.2, 0.5), each = n)
    colnames(L) <- c("a", "b", "c", "d")
    lbar <- colMeans(L)
    for (sim in c("circular", "stationary")) {
        set.seed(22)
        idx <- ts_boot(as.double(seq_len(n)), function(x) x, R, sim = sim, block_len = l, rng = "r")$t
        block_of <- function(i) {
            if (sim == "stationary") cumsum(c(TRUE, i[-1L] != i[-n] %% n + 1)) else (seq_along(i) - 1L) %/% l
        }
        # A contrast's standard error in a resample, from its blocks.
        star_se <- function(i, y) {
            y <- y[i]
            blk <- block_of(i)
            sqrt(sum((tapply(y, blk, sum) - tapply(y, blk, length) * mean(y))^2)) / n
        }
        data_se <- function(y) ximra:::matching_se(cbind(y - mean(y)), sim, l)
        dev <- t(apply(idx, 1L, function(i) colMeans(L[i, ]))) - rep(lbar, each = R)
        # The first test of each statistic, over all four models.
        pairs <- t(combn(4, 2))
        t_ij <- apply(pairs, 1L, function(ij) (lbar[ij[1]] - lbar[ij[2]]) / data_se(L[, ij[1]] - L[, ij[2]]))
        tr_star <- apply(idx, 1L, function(i) max(apply(pairs, 1L, function(ij) {
            abs(mean(L[i, ij[1]] - L[i, ij[2]]) - (lbar[ij[1]] - lbar[ij[2]])) /
                star_se(i, L[, ij[1]] - L[, ij[2]])
        })))
        dots <- L - rowMeans(L)
        t_dot <- (lbar - mean(lbar)) / vapply(1:4, function(j) data_se(dots[, j]), 1)
        tmax_star <- apply(idx, 1L, function(i) max(vapply(1:4, function(j) {
            (mean(dots[i, j]) - mean(dots[, j])) / star_se(i, dots[, j])
        }, 1)))
        for (st in c("TR", "Tmax")) {
            set.seed(22)
            out <- mcs(L, statistic = st, R = R, sim = sim, block_len = l)
            first <- attr(out, "steps")[1L, ]
            if (st == "TR") {
                expect_equal(first$statistic, max(abs(t_ij)), info = sim)
                expect_equal(first$p.value, mean(tr_star > max(abs(t_ij))), info = sim)
            } else {
                expect_equal(first$statistic, max(t_dot), info = sim)
                expect_equal(first$p.value, mean(tmax_star > max(t_dot)), info = sim)
            }
            expect_identical(attr(out, "studentize"), "resample")
        }
    }
    expect_identical(attr(mcs(L, R = R, block_len = 2, studentize = "fixed"), "studentize"), "fixed")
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
                     snow = list(parallel = "snow", ncpus = 2), threads = list(threads = 3))
    ref <- run(spa_test, L[, 1], L[, -1], R = 120, block_len = 4)
    for (way in names(spa_ways)) {
        got <- do.call(run, c(list(spa_test, L[, 1], L[, -1], R = 120, block_len = 4), spa_ways[[way]]))
        expect_identical(got, ref, info = way)
    }
    mcs_ref <- run(mcs, L, R = 120, sim = "circular", block_len = 5)
    expect_identical(run(mcs, L, R = 120, sim = "circular", block_len = 5, parallel = "multicore",
                         ncpus = 2), mcs_ref)
    expect_identical(run(mcs, L, R = 120, sim = "circular", block_len = 5, threads = 2), mcs_ref)
    stepm_ref <- run(stepm_test, L[, 1], L[, -1], R = 120, sim = "moving", block_len = 3)
    expect_identical(run(stepm_test, L[, 1], L[, -1], R = 120, sim = "moving", block_len = 3,
                         parallel = "multicore", ncpus = 2), stepm_ref)
    expect_identical(run(stepm_test, L[, 1], L[, -1], R = 120, sim = "moving", block_len = 3,
                         threads = 2), stepm_ref)
    # threads comes last before the dots: the arguments before it keep their
    # positions, and a wrong value is the caller's error.
    for (f in list(spa_test, stepm_test, mcs)) {
        fm <- names(formals(f))
        expect_identical(fm[length(fm) - 1:0], c("threads", "..."))
    }
    expect_error(spa_test(L[, 1], L[, -1], R = 20, threads = 0), "threads", class = "simpleError")
    expect_error(mcs(L, R = 20, threads = "two"), "^threads")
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

test_that("constant differentials are tested by their sign, duplicated models kept together", {
    set.seed(14)
    n <- 150
    L <- matrix(rnorm(n * 4), n, dimnames = list(NULL, c("a", "b", "c", "d"))) + rnorm(n)
    b0 <- L[, 1]
    run <- function(fun, ...) {
        set.seed(2)
        fun(..., R = 99, block_len = 2)
    }
    # A model behind the benchmark by a constant and one with its losses
    # change nothing; one ahead by a constant is found at once.
    plain <- run(spa_test, b0, L[, -1])
    extra <- run(spa_test, b0, cbind(L[, -1], behind = b0 + 1, same = b0))
    expect_identical(extra$p.value, plain$p.value)
    expect_identical(attr(extra, "models")$statistic[4:5], c(-Inf, 0))
    expect_output(print(extra), "behind \\(behind the benchmark by a constant\\), same \\(the benchmark's losses\\)")
    ahead <- run(spa_test, b0, cbind(L[, -1], ahead = b0 - 0.01))
    expect_identical(ahead$p.value[-1L], c(0, 0, 0))
    s <- run(stepm_test, b0, cbind(L[, -1], ahead = b0 - 0.01, behind = b0 + 1))
    expect_identical(s$superior[4:5], c(TRUE, FALSE))
    expect_identical(s$step[4L], 1L)
    # MCS: "f", worse than "c" by a constant, goes first with p = 0; "e", a
    # copy of "b", shares its row's results, and the others are as without it.
    M <- cbind(L, e = L[, "b"], f = L[, "c"] + 0.5)
    for (st in c("TR", "Tmax")) {
        m <- run(mcs, M, statistic = st)
        expect_identical(m$model[1L], "f", info = st)
        expect_identical(m$p.value[1L], 0, info = st)
        at <- match("b", m$model)
        expect_identical(m$model[at + 1L], "e", info = st)
        expect_identical(unlist(m[at, -1L]), unlist(m[at + 1L, -1L]), info = st)
        ref <- run(mcs, M[, -5L], statistic = st)
        without <- ximra:::plain_frame(m)[-(at + 1L), ]
        rownames(without) <- NULL
        expect_identical(without, ximra:::plain_frame(ref), info = st)
        expect_identical(attr(m, "duplicates"), list(c("b", "e")), info = st)
    }
    expect_output(print(m), "Identical losses, kept together: b, e")
    # Repeated names are made unique, and the user told.
    expect_message(mcs(`colnames<-`(L, c("a", "a", "b", "b")), R = 9, block_len = 2),
                   '"a", "b" are renamed "a.1", "b.1"', fixed = TRUE)
})

test_that("the constant pairs are found from projections as a full comparison finds them", {
    set.seed(15)
    n <- 60
    x <- matrix(rnorm(n * 8), n)
    # Shifts and copies, one pair on a scale a million times larger, and a
    # near pair that differs by more than rounding.
    x[, 3] <- x[, 1] + 2
    x[, 5] <- x[, 1]
    x[, 7] <- 1e6 * x[, 2]
    x[, 8] <- x[, 7] - 3e5
    x[, 6] <- x[, 4] + 1e-9 * rnorm(n)
    brute <- do.call(rbind, lapply(1:7, function(i) do.call(rbind, lapply((i + 1):8, function(j) {
        d <- x[, i] - x[, j]
        if (max(d) - min(d) <= 64 * .Machine$double.eps * max(abs(x[, c(i, j)]))) {
            data.frame(i = i, j = j, diff = round(mean(d), 6))
        }
    }))))
    got <- ximra:::constant_pairs(x)
    # Only the pairs with matching projections were compared in full.
    expect_lte(attr(got, "compared"), 6L)
    got$diff <- round(got$diff, 6)
    rownames(got) <- NULL
    expect_identical(got, brute, ignore_attr = "compared")
    expect_identical(nrow(brute), 4L)
})

test_that("the pairs' bootstrap standard errors come from a cross product, nearly equal pairs directly", {
    set.seed(20)
    dev <- matrix(rnorm(300 * 5), 300) + 50 * rnorm(300)
    dev[, 2] <- dev[, 1] + 1e-7 * rnorm(300)
    direct <- sapply(1:5, function(i) sqrt(colMeans((dev - dev[, i])^2)))
    got <- ximra:::pair_boot_se(dev)
    expect_equal(got, direct, tolerance = 1e-10)
    expect_equal(got[1, 2], direct[1, 2], tolerance = 1e-8)
    # The T_R order of elimination, kept up to date row by row, against the
    # whole set's maxima at every step.
    t <- matrix(rnorm(64), 8)
    t <- t - t(t)
    t[3, 5] <- Inf
    t[5, 3] <- -Inf
    left <- 1:8
    gone <- integer(0)
    while (length(left) > 1L) {
        top <- apply(t[left, left], 1L, max)
        w <- if (max(top) == Inf) left[top == Inf][1L] else left[which.max(top)]
        gone <- c(gone, w)
        left <- setdiff(left, w)
    }
    expect_identical(ximra:::tr_elimination(t, numeric(8)), c(gone, left))
})

test_that("the T_max steps compare only the resamples between their bounds, with the full counts", {
    set.seed(17)
    n <- 100
    R <- 199L
    m <- 12L
    L <- matrix(rnorm(n * m), n) + rnorm(n) + rep(seq(0, 1, length.out = m), each = n)
    run <- ximra:::mean_deviations(L, R, "stationary", 2, list(parallel = "no", ncpus = 1L, cl = NULL),
                                   FALSE)
    got <- ximra:::tmax_steps(run$dev, run$means, run$scale, paste0("m", 1:m), matrix(FALSE, m, m))
    left <- seq_len(m)
    p <- numeric(m - 1L)
    for (s in seq_len(m - 1L)) {
        dd <- run$dev[, left] - rowMeans(run$dev[, left])
        se <- sqrt(colMeans(dd^2))
        t_i <- (run$means[left] - mean(run$means[left])) / se
        p[s] <- mean(apply(sweep(dd, 2L, se, "/"), 1L, max) > max(t_i))
        expect_identical(got$worst[s], left[which.max(t_i)])
        left <- left[-which.max(t_i)]
    }
    expect_equal(got$p, p)
    expect_true(any(p > 0 & p < 1))
    expect_lt(got$full, 0.5)
})

test_that("gains are tested in their own direction and the print says which", {
    set.seed(16)
    n <- 120
    g <- matrix(rnorm(n * 4), n, dimnames = list(NULL, c("bench", "r1", "r2", "r3"))) + rnorm(n)
    g[, "r2"] <- g[, "r2"] + 0.4
    run <- function(fun, ...) {
        set.seed(3)
        fun(..., R = 99, block_len = 2)
    }
    for (fun in list(spa_test, stepm_test)) {
        a <- run(fun, g[, 1], g[, -1], gains = TRUE)
        b <- run(fun, -g[, 1], -g[, -1])
        expect_identical(ximra:::plain_frame(a), ximra:::plain_frame(b))
        expect_output(print(a), "larger expected gain")
        expect_output(print(b), "smaller expected loss")
    }
    expect_lt(run(spa_test, g[, 1], g[, -1], gains = TRUE)$p.value[1L], 0.05)
    m <- run(mcs, g, gains = TRUE)
    ref <- run(mcs, -g)
    expect_identical(m$model, ref$model)
    expect_identical(m$estimate, -ref$estimate)
    expect_identical(m$p.value, ref$p.value)
    expect_identical(m$model[nrow(m)], "r2")
    expect_output(print(m), "largest expected gain")
    expect_error(spa_test(differentials = g, gains = TRUE), "always positive where the model did better")
    expect_error(mcs(g, gains = NA), "gains must be TRUE or FALSE")
})

test_that("critical values, better models, StepM's recentring and the MCS accessors", {
    set.seed(18)
    n <- 200
    R <- 199L
    d <- matrix(rnorm(n * 6), n, dimnames = list(NULL, paste0("r", 1:6)))
    d[, 1] <- d[, 1] + 0.35
    d[, 5:6] <- d[, 5:6] - 0.8
    set.seed(4)
    s <- spa_test(differentials = d, R = R, block_len = 2, studentize = "fixed")
    set.seed(4)
    run <- ximra:::mean_deviations(d, R, "stationary", 2, list(parallel = "no", ncpus = 1L, cl = NULL), FALSE)
    se <- sqrt(colMeans(run$dev^2))
    dbar <- colMeans(d)
    shift <- dbar * (dbar < -se * sqrt(2 * log(log(n))))
    cons <- apply(sweep(run$dev, 2L, shift, "+") / rep(se, each = R), 1L, function(z) max(0, z))
    k <- ceiling(0.9 * R)
    expect_equal(critical_values(s, alpha = 0.1)[["SPA consistent"]], sort(cons)[k])
    expect_identical(better_models(s, alpha = 0.1), colnames(d)[dbar / se > sort(cons)[k]])
    expect_identical(better_models(s), "r1")
    # StepM centred as the consistent SPA: the same null maxima, not floored.
    set.seed(4)
    st <- stepm_test(differentials = d, R = R, block_len = 2, studentize = "fixed", alpha = 0.1,
                     recentre = "consistent")
    star <- apply(sweep(run$dev, 2L, shift, "+") / rep(se, each = R), 1L, max)
    expect_equal(critical_values(st)[1L], sort(star)[k])
    set.seed(4)
    plain <- stepm_test(differentials = d, R = R, block_len = 2, studentize = "fixed", alpha = 0.1)
    expect_lt(critical_values(st)[1L], critical_values(plain)[1L])
    expect_identical(better_models(st), st$model[st$superior])
    expect_output(print(st), "Hansen's consistent SPA")
    expect_output(print(plain), "at the sample means")
    # The main print: critical values, the models, p-values of 0 as < 1/R.
    set.seed(4)
    far <- spa_test(differentials = d + 1, R = R, block_len = 2)
    expect_identical(far$p.value[-1L], c(0, 0, 0))
    out <- capture.output(print(far))
    expect_true(any(grepl("< 0.005", out, fixed = TRUE)))
    expect_true(any(grepl("critical", out)))
    expect_true(any(grepl("^ +r1 ", out)))
    m <- mcs(cbind(good = rnorm(n), bad = rnorm(n) + 3, fair = rnorm(n) + 0.1), R = 99, block_len = 2)
    expect_identical(excluded_models(m), "bad")
    expect_setequal(included_models(m), c("good", "fair"))
    # Anything but a result is refused in the user's terms.
    for (f in c("better_models", "critical_values", "excluded_models", "included_models")) {
        err <- tryCatch(eval(call(f, quote(d))), error = identity)
        expect_match(conditionMessage(err), "^x must be a result of ", info = f)
        expect_identical(conditionCall(err)[[1L]], as.name(f))
    }
    expect_error(excluded_models(s), "x must be a result of mcs", fixed = TRUE)
    # The pictures: the models' statistics against the critical values.
    grDevices::pdf(NULL)
    on.exit(grDevices::dev.off(), add = TRUE)
    expect_identical(plot(s), s)
    expect_identical(plot(st), st)
    # An infinite statistic (a constant differential) is drawn at the edge.
    expect_silent(plot(spa_test(differentials = cbind(d, sure = 1), R = 9, block_len = 2)))
    skip_if_not_installed("ggplot2")
    g <- ggplot2::autoplot(s, top = 3)
    expect_s3_class(g, "ggplot")
    bars <- ggplot2::ggplot_build(g)$data[[1]]
    expect_equal(sort(bars$xmin + bars$xmax), unname(sort(dbar / se, decreasing = TRUE)[3:1]))
    expect_s3_class(ggplot2::autoplot(st), "ggplot")
})

test_that("bad input is refused with the function and the argument named", {
    x <- rnorm(30)
    L <- matrix(rnorm(90), 30)
    cases <- list(
        list(quote(spa_test(letters, L)), "benchmark must be a numeric"),
        list(quote(spa_test(x, replace(L, 5, NA))), "models must not contain missing or infinite"),
        list(quote(stepm_test(x, replace(L, 5, Inf))), "models must not contain missing or infinite"),
        list(quote(spa_test(x, L[-1, ])), "same length: 30 and 29"),
        list(quote(spa_test(x)), "models, the models' losses, is missing"),
        list(quote(spa_test(x, L, differentials = L)), "not both"),
        list(quote(spa_test(cbind(x, x), L)), "benchmark must be one series"),
        list(quote(mcs(L[, 1])), "at least 2 models"),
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
