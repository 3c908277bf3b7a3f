# The interval methods on small cases worked by hand.

test_that("the block acceleration rescales the overlapping-block jackknife", {
    # x = 1 4 2 8 5 7, blocks of 2: delete-one-block means 5.5 5.25 4.25 3.5 3.75,
    # d = -1.05 -0.8 0.2 0.95 0.7, sum d^2 = 3.175, sum d^3 = -0.46125.
    vals <- c(5.5, 5.25, 4.25, 3.5, 3.75)
    raw <- -0.46125 / (6 * 3.175^1.5)
    # sqrt(N l / n) = sqrt(10 / 6); sqrt(1 - l/n) / (1 - 2 l/n) = sqrt(2/3) * 3.
    expect_equal(block_acceleration(vals, 6, 2), raw * sqrt(10 / 6) * sqrt(2 / 3) * 3)
    expect_equal(block_acceleration(rep(2, 4), 8, 2), 0)
})

test_that("BCa limits move the replicates to the estimate's centre", {
    t <- c(1, 2, 3, 4, 5, 6, 7, 8, 9)
    shifted <- bca_limits(t, 5.5, 5, 0, 0.5)
    plain <- bca_limits(t + 0.5, 5.5, 5.5, 0, 0.5)
    expect_equal(shifted$limits, plain$limits)
    # Half the replicates below the centre: no bias correction.
    expect_equal(bca_limits(t, 5, 5, 0, 0.5)$bias, stats::qnorm(4 / 9))
})

test_that("the self-normalised interval has its closed form", {
    # theta_t = 1, 2, 2, 3; D = (1^2 * 2^2 + 2^2 * 1^2 + 3^2 * 1^2) / 16 = 17 / 16.
    th <- recursive_estimates(c(1, 3, 2, 6), mean, 1L)
    expect_equal(th, c(1, 2, 2, 3))
    ci <- self_normalised_limits(th, c(0.9, 0.95))
    expect_equal(ci$d, 17 / 16)
    half <- sqrt(c(28.31, 45.40) * 17 / 16 / 4)
    expect_equal(ci$lower, 3 - half)
    expect_equal(ci$upper, 3 + half)
    # Undefined early estimates are left out; later ones are refused.
    expect_error(recursive_estimates(c(1, 2, NA, 4, 5), mean, 1L), "first twentieth")
})

test_that("fixed-b p-values are reproducible and leave the user's generator alone", {
    set.seed(1)
    before <- .Random.seed
    p1 <- fixed_b_pvalues("circular", 50, 10, paths = 50L, inner = 29L)
    expect_identical(.Random.seed, before)
    rm(list = ls(fixed_b_cache), envir = fixed_b_cache)
    p2 <- fixed_b_pvalues("circular", 50, 10, paths = 50L, inner = 29L)
    expect_identical(p1, p2)
    expect_true(all(p1 >= 0 & p1 <= 1))
    lv <- fixed_b_levels(c(0, 0.25, 0.5, 0.75, 1), 0.5)
    expect_equal(dim(lv), c(1L, 2L))
    expect_true(lv[1] < 0.5 && lv[2] > 0.5)
})

test_that("white-noise resample moments match the block sums", {
    x <- c(0.5, -1, 2, 0, 1.5, -0.5)
    # Moving blocks of 4 on 6 values: one whole block (3 starts) and one of 2.
    full <- c(1.5, 2.5, 3)
    part <- c(-0.5, 1, 2)
    mv <- function(s) c(mean(s), mean(s^2) - mean(s)^2)
    expect_equal(white_noise_bootstrap_moments(x, 4L, "moving"),
                 c((mv(full)[1] + mv(part)[1]) / 6, (mv(full)[2] + mv(part)[2]) / 36))
    set.seed(2)
    m <- white_noise_resample_means(x, 4L, "moving", 20000L)
    mom <- white_noise_bootstrap_moments(x, 4L, "moving")
    expect_equal(c(mean(m), var(m)), mom, tolerance = 0.03)
})

test_that("studentizing variances have their closed forms", {
    x <- c(2, -1, 0, 3, 1, -2, 4, 1)
    # The delete-d jackknife of the mean is Bartlett's estimate of window d.
    d <- 3L
    cs <- c(0, cumsum(x))
    S <- cs[d + seq_len(6)] - cs[seq_len(6)]
    expect_equal(delete_d_jackknife(x, mean, 1L, d), sum((S - mean(S))^2) / (8 * d * 6))
    # A stationary resample's variance over its own blocks: sums 1, 3, 4 of
    # lengths 2, 3, 3 about ybar = 1: (1 - 2)^2 + (3 - 3)^2 + (4 - 3)^2 over 64 - 22.
    y <- c(2, -1, 0, 3, 0, 1, 2, 1)
    expect_equal(resample_mean_variance(y, c(1L, 3L, 6L), c(2L, 3L, 3L)), 2 / 42)
    expect_equal(stationary_mean_variance(x, 3), mean_phi(x - mean(x), 8L, 3, "stationary")[1, 1] / 8)
    expect_identical(delete_d_length(400, 5), 55L)
    expect_identical(delete_d_length(10, 8), 5L)
})

test_that("regenerative block sums, mean and variance", {
    tab <- list(starts = c(2L, 4L, 7L), lens = c(2L, 3L, 4L))
    x <- c(0, 1, 2, 0, 3, 1, 0, 2, 2, 2, 0)
    sums <- block_sums(x, tab$starts, tab$lens)
    expect_equal(sums, c(3, 4, 6))
    mv <- regen_mean_and_variance(sums, tab$lens)
    expect_equal(mv, c(13 / 9, sum((sums - 13 / 9 * tab$lens)^2) / 81))
})

test_that("influence series: centred squares, jackknife, none for an order statistic of time", {
    x <- c(1, 5, 2, 7, 3, 4)
    sq <- (x - mean(x))^2
    expect_equal(influence_series(x, stats::var), sq - mean(sq))
    med <- influence_series(x, stats::median)
    expect_length(unique(round(med, 10)), 2L)
    expect_equal(sign(med), sign(x - median(x)))
    lag1 <- function(v) sum(v[-1] * v[-length(v)])
    expect_null(influence_series(x, lag1))
})

test_that("boot_ci with no type gives the recommended interval, at the block length given", {
    set.seed(3)
    x <- as.numeric(arima.sim(list(ar = 0.5), 60))
    # The coverage-oriented length is l n^(1/6), whole but for the stationary
    # mean length, never below l, at most n / 4, and short of the b where the
    # levels reach 0 or 1, or pass the order statistics of R replicates.
    expect_identical(coverage_block_len(5, 1000, "moving"), 16)
    expect_equal(coverage_block_len(5, 1000, "stationary"), 5 * 1000^(1 / 6))
    # An automatic length past the cap goes down to it.
    expect_identical(coverage_block_len(30, 100, "moving"), 25)
    expect_identical(coverage_block_len(30, 100, "nonoverlapping", 0.95, 499),
                     floor(fixed_b_max("nonoverlapping", 0.95, recommended_root, 1 / 500) * 100))
    for (sim in block_schemes) {
        for (R in c(99, 999, Inf)) {
            lc <- coverage_block_len(5, 100, sim, 0.95, R)
            lv <- fixed_b_table_levels(sim, lc / 100, 0.95, recommended_root)
            expect_true(lc <= 25 && (lc == 5 || lv[1] > 1 / (R + 1) && lv[2] < 1 - 1 / (R + 1)),
                        info = sim)
        }
        # The levels at 95% stay inside (0, 1) up to the measured b, not past it.
        lv <- fixed_b_table_levels(sim, fixed_b_max(sim, 0.95, recommended_root), 0.95, recommended_root)
        expect_true(lv[1] > 0 && lv[2] < 1, info = sim)
    }
    # k disjoint blocks put 2^-k on each end: at 95% the nonoverlapping
    # levels are lost from 5 blocks (b = 0.2) on.
    expect_equal(fixed_b_max("nonoverlapping", 0.95), 0.15)
    expect_true(fixed_b_table_levels("nonoverlapping", 0.2, 0.95, "perc")[1] == 0)
    expect_identical(coverage_block_len(10, 100, "nonoverlapping"), 15)
    expect_identical(coverage_block_len(10, 100, "moving"), 22)
    for (sim in block_schemes) {
        b <- ts_boot(x, mean, 999, 5, sim, progress = FALSE)
        before <- .Random.seed
        ci <- suppressWarnings(boot_ci(b))
        expect_identical(.Random.seed, before, info = sim)
        expect_identical(ci$type, "recommended", info = sim)
        expect_equal(ci$block_len, 5, info = sim)
        method <- attr(ci, "recommended")$method
        expect_identical(method, recommended_type(sim))
        expect_match(ci$note, sprintf("^%s, .*; the result's resamples at l = 5; roots x", method), info = sim)
        want <- suppressWarnings(boot_ci(b, type = method))
        # The fixed-b percentile limits, scaled about the estimate for the
        # block variance's bias at l = 5.
        kappa <- variance_bias(b, bind_statistic(mean, list()), 5)
        expect_true(kappa > 1, info = sim)
        expect_equal(c(ci$lower, ci$upper), b$t0 + sqrt(kappa) * (c(want$lower, want$upper) - b$t0),
                     info = sim)
        expect_match(ci$note, sprintf("roots x %.3g for the block variance's bias", sqrt(kappa)),
                     fixed = TRUE, info = sim)
        expect_identical(attr(ci, "info")$coverage_replicates$t, b$t[, 1], info = sim)
    }
    out <- gsub("\\s+", " ", paste(capture.output(print(ci)), collapse = " "))
    expect_match(out, sprintf(paste("recommended: the fixed-b calibrated %s interval at block",
                                    "length 5, the block length given (for an automatic length the",
                                    "rule would take %s)"),
                              c(basic = "basic", perc = "percentile")[[recommended_root]],
                              format(signif(coverage_block_len(5, 60, "stationary", 0.95, 999), 4))),
                 fixed = TRUE)
    # Four disjoint blocks: the levels are 0 and 1 whatever R. A length given
    # is kept, and the interval is a half-line that says why; an automatic
    # one goes down to where both limits are.
    b4 <- ts_boot(x, mean, 999, 15, "nonoverlapping", progress = FALSE)
    warned <- character(0)
    half <- withCallingHandlers(boot_ci(b4), warning = function(w) {
        warned <<- c(warned, conditionMessage(w))
        invokeRestart("muffleWarning")
    })
    expect_identical(grep("fixed-b", warned, value = TRUE), paste("at b = l / n = 0.25 the fixed-b levels are 0 and 1: the interval",
                                   "has no lower limit and no upper limit; a shorter block length gives",
                                   "both limits"))
    expect_identical(c(half$lower, half$upper), c(-Inf, Inf))
    # One level lost: a half-line.
    one <- suppressWarnings(fixed_b_limits(1:9, 5, c(0, 0.9), "perc"))
    expect_identical(one[1], -Inf)
    expect_true(is.finite(one[2]))
    b4$block_len_auto <- TRUE
    short <- suppressWarnings(boot_ci(b4))
    expect_true(short$block_len < 15 && all(is.finite(c(short$lower, short$upper))))
    expect_match(gsub("\\s+", " ", paste(capture.output(print(short)), collapse = " ")),
                 "shorter than the result's automatic length 15, at which the fixed-b levels would pass")
    # The roots are types of their own, labelled apart from the recommended row.
    both <- suppressWarnings(boot_ci(b, type = c("fixed_b", "fixed_b_perc", "recommended")))
    expect_identical(both$type, c("fixed_b", "fixed_b_perc", "recommended"))
    expect_false(identical(both$lower[1], both$lower[2]))
    q0 <- c(0, 2, 1, 0, 3, 0, 1, 1, 2, 0, 4, 0, 2, 0, 1, 3, 0)
    br <- ts_boot(q0, mean, 30, sim = "regen", atom = 0, progress = FALSE)
    rec <- suppressWarnings(boot_ci(br))
    expect_identical(rec$type, "recommended")
    expect_identical(attr(rec, "recommended")$method, "stud")
    expect_identical(rec$lower, suppressWarnings(boot_ci(br, type = "stud"))$lower)
    f <- field_boot(volcano, max, 20, "circular", c(9, 7), progress = FALSE)
    expect_identical(attr(suppressWarnings(boot_ci(f)), "recommended")$method, "perc")
    expect_error(boot_ci(br, type = "fixed_b"),
                 'types "fixed_b" and "fixed_b_perc" need the moving, circular, nonoverlapping or stationary scheme')
    b <- ts_boot(x, mean, 99, 5, "circular", progress = FALSE)
    sn <- boot_ci(b, type = "self_normalised")
    th <- cumsum(x) / seq_along(x)
    half <- sqrt(45.40 * sum((seq_along(x) * (th - th[60]))^2) / 60^2 / 60)
    expect_equal(c(sn$lower, sn$upper), mean(x) + c(-half, half))
})

test_that("the block variance's bias factor follows G / l of the influence series", {
    set.seed(13)
    x <- as.numeric(arima.sim(list(ar = 0.6), 200))
    b <- ts_boot(x, mean, 19, 5, "circular", progress = FALSE)
    mean_b <- bind_statistic(mean, list())
    k <- vapply(c(3, 6, 12, 24), function(l) variance_bias(b, mean_b, l), 1)
    expect_true(all(diff(k) < 0) && all(k >= 1 & k <= 4))
    # For the mean the influence series is the centred data: G and sigma^2 by
    # hand from its flat-top moments.
    ft <- flat_top_moments(x - mean(x))
    g <- 2 * sum(ft$weights * ft$lags * ft$acov[ft$lags + 1])
    s2 <- ft$acov[1] + 2 * sum(ft$weights * ft$acov[ft$lags + 1])
    expect_equal(k[2], 1 / (1 - g / (6 * s2)))
    # A statistic of the order has no influence series: no correction; nor
    # has a series without dependence to speak of once G <= 0.
    lag1 <- bind_statistic(function(y) sum(y[-1] * y[-length(y)]), list())
    expect_identical(variance_bias(b, lag1, 6), 1)
    expect_identical(variance_bias(b, mean_b, 0.01), 4)
    # The component asked for: the second value's own influence series.
    both <- bind_statistic(function(y) c(mean(y), 2 * mean(y^2)), list())
    squares <- bind_statistic(function(y) mean(y^2), list())
    expect_equal(variance_bias(b, both, 6, 2L), variance_bias(b, squares, 6))
    expect_false(isTRUE(all.equal(variance_bias(b, both, 6, 2L), k[2])))
})

test_that("the recommended interval is a function of the result: fresh resamples from its own streams", {
    set.seed(4)
    x <- as.numeric(arima.sim(list(ar = 0.5), 60))
    b <- ts_boot(x, mean, 99, sim = "circular", progress = FALSE)
    lc <- coverage_block_len(b$block_len, 60, "circular", 0.95, 99)
    expect_true(b$block_len_auto && lc > b$block_len)
    set.seed(5)
    before <- .Random.seed
    ci <- suppressWarnings(boot_ci(b))
    expect_identical(.Random.seed, before)
    expect_identical(suppressWarnings(boot_ci(b)), ci)
    kinds <- RNGkind()
    rm(".Random.seed", envir = globalenv())
    expect_identical(suppressWarnings(boot_ci(b)), ci)
    expect_false(exists(".Random.seed", envir = globalenv()))
    expect_identical(RNGkind(), kinds)
    expect_identical(ci$block_len, lc)
    expect_match(ci$note, sprintf("; 99 fresh resamples at l = %d; ", lc))
    expect_match(gsub("\\s+", " ", paste(capture.output(print(ci)), collapse = " ")),
                 sprintf("at block length %d, the coverage-oriented length l n^(1/6): the result's automatic length %d suits",
                         lc, b$block_len), fixed = TRUE)
    # The streams are the result's own, moved to a substream: a result drawn
    # from another seed gets other fresh resamples, the driver's are not reused.
    fresh <- attr(ci, "info")$coverage_replicates$t
    set.seed(5)
    b10 <- ts_boot(x, mean, 99, lc, "circular", progress = FALSE)
    expect_false(isTRUE(all.equal(fresh, b10$t[, 1])))
    set.seed(6)
    other <- ts_boot(x, mean, 99, sim = "circular", progress = FALSE)
    expect_false(isTRUE(all.equal(attr(suppressWarnings(boot_ci(other)), "info")$coverage_replicates$t,
                                  fresh)))
    # A statistic of R gives the replicates the engine gives for the built-in
    # mean, and the built-in one is drawn by the engine.
    br <- b
    br$statistic <- function(y) sum(y) / length(y)
    expect_equal(attr(suppressWarnings(boot_ci(br)), "info")$coverage_replicates$t, fresh)
    ns <- asNamespace("ximra")
    engine <- ns$fast_replicates
    on.exit(utils::assignInNamespace("fast_replicates", engine, "ximra"), add = TRUE)
    utils::assignInNamespace("fast_replicates", function(...) stop("the engine was asked"), "ximra")
    expect_error(suppressWarnings(boot_ci(b)), "the engine was asked")
})

test_that("the recommended interval's fresh resamples take a column statistic and skip variances", {
    set.seed(4)
    x <- as.numeric(arima.sim(list(ar = 0.5), 60))
    b <- ts_boot(x, mean, 99, sim = "circular", progress = FALSE)
    ci <- suppressWarnings(boot_ci(b))
    bv <- with_variances(b)
    for (run in list(list(b = b, batch = colMeans), list(b = bv, batch = FALSE))) {
        again <- suppressWarnings(boot_ci(run$b, batch = run$batch))
        expect_equal(c(again$lower, again$upper), c(ci$lower, ci$upper))
    }
    err <- tryCatch(suppressWarnings(boot_ci(bv, index = 2L)), error = identity)
    expect_identical(conditionMessage(err), paste("index = 2, but the statistic gives 1 value: the",
                                                  "recommended interval draws fresh resamples of it; give type"))
    expect_identical(conditionCall(err)[[1]], quote(boot_ci))
    # A statistic failing on the fresh resamples is an error of boot_ci.
    bk <- ts_boot(x, function(y, k) mean(y) * k, 999, sim = "circular", k = 2, progress = FALSE)
    err <- tryCatch(suppressWarnings(boot_ci(bk)), error = identity)
    expect_match(conditionMessage(err), "k")
    expect_identical(conditionCall(err)[[1]], quote(boot_ci))
})

test_that("the stationary scheme is studentized over each resample's own blocks", {
    set.seed(5)
    x <- as.numeric(arima.sim(list(ar = 0.5), 50))
    b <- ts_boot(x, mean, 20, 4, "stationary", progress = FALSE)
    sv <- attr(suppressWarnings(boot_ci(b, type = "stud")), "info")$variances
    expect_equal(sv$var_t0, stationary_mean_variance(x, 4))
    user <- .Random.seed
    one <- chunk_resamples(resample_context(b), 1L)[[1L]]
    assign(".Random.seed", user, envir = globalenv())
    expect_equal(mean(one$y), b$t[1, 1])
    expect_equal(sv$var_t[1], resample_mean_variance(one$y, one$starts, one$lens))
})

test_that("both statistic-aware rules grow the two-sided target's length as n^(1/5)", {
    set.seed(9)
    x <- as.numeric(arima.sim(list(ar = 0.5), 200))
    nppi <- suppressWarnings(block_length(x, "nppi", target = "two-sided", R = 100))
    expect_identical(nppi$details$r, 3)
    # The pilot is n^(1 / (r + 4)) and the raw choice has the exponent 1 / (r + 2).
    expect_equal(nppi$details$l, max(2, round(200^(1 / 7))))
    d <- nppi$details
    expect_equal(d$raw, (2 * sum(d$c2^2) / (3 * sum(d$c1)))^(1 / 5) * 200^(1 / 5))
})

test_that("the fixed-b table gives the uniform law at b = 0 and the simulated levels at its grid points", {
  tab <- ximra:::fixed_b_table
  expect_equal(ximra:::fixed_b_table_levels("circular", 0, c(0.9, 0.95)),
               rbind(c(0.05, 0.95), c(0.025, 0.975)))
  # A grid point of the table is the simulation's own quantile there.
  j <- which(tab$b == 0.02)
  expect_equal(ximra:::fixed_b_table_levels("moving", 0.02, 0.9)[1, ],
               stats::approx(tab$probs, tab$quantiles[, j, "moving"], c(0.05, 0.95))$y)
  # Monotone in b between grid points, and nothing past b = 1/2 or conf = 0.9999.
  lv <- vapply(c(0.02, 0.021, 0.023), function(b) ximra:::fixed_b_table_levels("circular", b, 0.95)[1, 1], 1)
  expect_true(lv[1] >= lv[2] && lv[2] >= lv[3])
  expect_null(ximra:::fixed_b_table_levels("circular", 0.6, 0.95))
  expect_null(ximra:::fixed_b_table_levels("circular", 0.1, 0.9999))
})

test_that("the local Whittle estimate finds d where the periodogram is a power of the frequency", {
    # A series whose periodogram is lambda^(-2 d0) exactly at every Fourier
    # frequency: the objective's derivative is zero at d0.
    n <- 256
    set.seed(11)
    j <- seq_len(n / 2 - 1)
    lam <- 2 * pi * j / n
    amp <- sqrt(2 * pi * n * lam^(-2 * 0.3))
    phase <- runif(length(j), 0, 2 * pi)
    X <- c(0, amp * exp(1i * phase), 0, rev(Conj(amp * exp(1i * phase))))
    x <- Re(fft(X, inverse = TRUE)) / n
    est <- local_whittle(x)
    expect_equal(est$d, 0.3, tolerance = 1e-5)
    expect_identical(est$m, as.integer(floor(n^0.65)))
    expect_equal(est$se, 1 / (2 * sqrt(est$m)))
    expect_equal(local_whittle(5 + 3 * x)$d, est$d, tolerance = 1e-6)
    expect_null(local_whittle(cbind(x, x)))
    expect_null(local_whittle(x[1:20]))
    # The critical values grow with d and start from the short-memory ones.
    expect_identical(sn_lm_quantile(0.95, -0.1), 45.40)
    q <- vapply(c(0.05, 0.2, 0.35), function(d) sn_lm_quantile(0.95, d), 1)
    expect_true(all(diff(q) > 0) && q[1] > 45)
    tab <- sn_lm_table
    expect_equal(sn_lm_quantile(0.9, tab$d[3]), tab$quantiles[tab$probs == 0.9, 3])
    # The interval: the self-normalised one with U_H at the estimate, and the
    # warning of boot_ci and the line of print.
    b <- ts_boot(x, mean, 49, 8, "circular", progress = FALSE)
    expect_warning(boot_ci(b), "the local Whittle estimate of d is 0.30 \\(se 0.08\\): long memory")
    expect_match(paste(capture.output(print(b)), collapse = "\n"), "Memory: the local Whittle estimate of d is 0.30")
    both <- boot_ci(b, type = c("self_normalised", "self_normalised_lm"))
    half <- (both$upper - both$lower) / 2
    expect_equal((half[2] / half[1])^2, sn_lm_quantile(0.95, est$d) / 45.40)
    expect_match(both$note[2], sprintf("^d = 0.3 \\(se 0.083, m = %d\\)", est$m))
    set.seed(12)
    quiet <- ts_boot(rnorm(256), mean, 49, 8, "circular", progress = FALSE)
    expect_silent(boot_ci(quiet))
    expect_false(any(grepl("Memory", capture.output(print(quiet)))))
})

test_that("the fixed-b intervals of a panel take b from the length of its series", {
    set.seed(14)
    x <- as.numeric(arima.sim(list(ar = 0.5), 150))
    b <- ts_boot(list(x[1:75], x[76:150]), function(y) mean(unlist(y)), 99, l = 5, sim = "moving",
                 progress = FALSE)
    ci <- suppressWarnings(boot_ci(b, type = c("fixed_b", "fixed_b_perc")))
    expect_match(ci$note, "at b = 0.0667", fixed = TRUE)
    expect_true(all(is.finite(c(ci$lower, ci$upper))))
    # The recommended interval of a panel stays the percentile interval.
    expect_identical(attr(boot_ci(b), "recommended")$method, "perc")
})
