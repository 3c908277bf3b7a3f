# Monte Carlo coverage of every interval type of boot_ci, and of the
# recommended one (boot_ci with no type), on the designs of the interval
# study: short series, slowly decaying dependence, a non-smooth statistic,
# blocks of blocks, the stationary scheme and a GARCH variance (the training
# designs, on which the recommended rule was chosen), and on designs held out
# from that choice. Outside CI. From the repository root:
#   XIMRA_COV_SET=training XIMRA_COV_CANDIDATES=a,b,c,d Rscript bench/coverage-designs.R
#   XIMRA_COV_SET=heldout Rscript bench/coverage-designs.R
#   XIMRA_COV_SET=fresh XIMRA_COV_ROOTS=1 XIMRA_COV_TYPES=norm,basic,perc,fixed_b,fixed_b_perc \
#     XIMRA_COV_OUT=bench/COVERAGE-ROOTS.md Rscript bench/coverage-designs.R
# Each run keeps its tables beside the report (COVERAGE-DESIGNS-<set>.rds)
# and writes the report from the tables of both sets.
# Environment: XIMRA_COV_SERIES (series per cell, default 400), XIMRA_COV_R
# (replicates, 499), XIMRA_COV_R2 (inner replicates of "calibrated", 49),
# XIMRA_COV_CORES (6), XIMRA_COV_SET ("training" or "heldout"),
# XIMRA_COV_CELLS (names of cells to run), XIMRA_COV_OUT
# (bench/COVERAGE-DESIGNS.md), XIMRA_LIB (.lib), XIMRA_COV_TYPES (the types
# to run, default all), XIMRA_COV_CANDIDATES (the rules of
# bench/RECOMMENDED.md to add as rows: some of "a", "b", "c", "d"),
# XIMRA_COV_ROOTS (non-empty: the recommended interval's basic-root twin,
# on the same resamples), XIMRA_COV_BIAS (non-empty: candidate (e), the
# bias-corrected twin), XIMRA_COV_SIEVE (non-empty: candidate (f), the
# recommended interval with the bias factor from an AR sieve, and for the
# AR(1) means the same with the true G / sigma^2). XIMRA_COV_SET may also be
# "fresh", "heldout2", "heldout3" or "heldout4".
source("bench/mc-common.R")
invisible(list2env(coverage_settings(400, 6, "bench/COVERAGE-DESIGNS.md"), environment()))
load_ximra()
conf <- 0.95
types <- c("norm", "basic", "perc", "stud", "stud_sym", "bca", "calibrated", "fixed_b",
           "fixed_b_perc", "self_normalised")
first_order <- c("norm", "basic", "perc")
only_types <- Sys.getenv("XIMRA_COV_TYPES", "")
if (nzchar(only_types)) types <- intersect(types, strsplit(only_types, ",")[[1]])
candidates <- strsplit(Sys.getenv("XIMRA_COV_CANDIDATES", ""), ",")[[1]]
# Candidates (a) and (b) are types on the result's replicates.
if ("a" %in% candidates) types <- union(types, "fixed_b")
if ("b" %in% candidates) types <- union(types, "calibrated")
set <- Sys.getenv("XIMRA_COV_SET", "training")
# XIMRA_COV_ROOTS=1 adds the recommended interval's twins: the same
# resamples and length under the basic and the percentile root.
roots <- nzchar(Sys.getenv("XIMRA_COV_ROOTS", ""))
twin_names <- c(basic = "recommended length, basic root", perc = "recommended length, percentile root")
# XIMRA_COV_BIAS=1 adds candidate (e) of bench/RECOMMENDED.md: the percentile
# twin with its roots scaled by the estimated first-order bias of the block
# variance at the recommended length.
bias <- nzchar(Sys.getenv("XIMRA_COV_BIAS", ""))
# kappa is the package's own factor (variance_bias()), which the
# recommended interval applies since the comparison chose it.
ns <- asNamespace("ximra")
sieve <- nzchar(Sys.getenv("XIMRA_COV_SIEVE", ""))
# Candidate (f) of bench/RECOMMENDED.md: variance_bias() with G / sigma^2
# from an AR(p) fitted by Yule-Walker and AIC to the influence series (the
# package's ar_yule_walker(), p <= 10 log10 n), in place of the flat-top
# estimates; the same clamp. ratio = G / sigma^2 of a process, for the
# oracle rows.
kappa_of <- function(ratio, l) {
    if (!is.finite(ratio) || ratio <= 0) return(1)
    share <- ratio / l
    if (share >= 0.75) 4 else min(4, max(1, 1 / (1 - share)))
}
sieve_ratio <- function(b, stat) {
    z <- tryCatch(suppressWarnings(ns$influence_series(b$data, stat)), error = function(e) NULL)
    if (is.null(z) || !is.numeric(z) || !all(is.finite(z)) || max(z) == min(z)) return(NA_real_)
    fit <- ns$ar_yule_walker(as.double(z))
    if (is.null(fit) || fit$order == 0L) return(0)
    r <- stats::ARMAacf(ar = fit$ar, lag.max = max(2000L, 20L * length(z)))[-1L]
    2 * sum(seq_along(r) * r) / (1 + 2 * sum(r))
}

# The coverage-oriented block length of the candidates (c) and (d) in
# bench/RECOMMENDED.md: the result's l scaled from the MSE-optimal rate
# n^(1/3) to the coverage-optimal n^(1/2), capped at n / 4.
coverage_len <- function(l, n, scheme) {
    lc <- l * n^(1 / 6)
    if (scheme == "stationary") return(max(l, min(lc, n / 4)))
    max(l, min(round(lc), floor(n / 4)))
}

col_var <- function(m) (colSums(m^2) - nrow(m) * colMeans(m)^2) / (nrow(m) - 1)
# The correlation of the first and last columns of the rows (x_t, ..., x_t+2):
# the lag-2 autocorrelation by blocks of blocks.
lag2_cor <- function(y) first_cor(y, 3L)
ar <- function(phi, n) as.numeric(arima.sim(list(ar = phi), n, n.start = 200))
ma_t4 <- function(n) {
    e <- rt(n + 1L, 4)
    e[-1L] + 0.8 * e[-(n + 1L)]
}
# AR(1) 0.5 on GARCH(1,1) errors: omega 0.1, alpha 0.1, beta 0.8, normal
# innovations. var(y) = omega / (1 - alpha - beta) / (1 - phi^2) exactly.
garch_par <- c(phi = 0.5, omega = 0.1, alpha = 0.1, beta = 0.8)
ar_garch <- function(n, burn = 1000L) {
    p <- garch_par
    z <- rnorm(n + burn)
    e <- numeric(n + burn)
    y <- numeric(n + burn)
    h <- p[["omega"]] / (1 - p[["alpha"]] - p[["beta"]])
    for (t in 2:(n + burn)) {
        h <- p[["omega"]] + p[["alpha"]] * e[t - 1L]^2 + p[["beta"]] * h
        e[t] <- sqrt(h) * z[t]
        y[t] <- p[["phi"]] * y[t - 1L] + e[t]
    }
    y[burn + seq_len(n)]
}
garch_truth <- garch_par[["omega"]] / (1 - garch_par[["alpha"]] - garch_par[["beta"]]) /
    (1 - garch_par[["phi"]]^2)

# The means of AR(1) series of 100, circular blocks, l automatic or fixed.
sd_ma2 <- sqrt(1 + 0.6^2 + 0.3^2)
col_sd <- function(m) sqrt(col_var(m))

mean_cell <- function(phi, l = NULL) {
    list(label = sprintf("AR(1) %.1f, n = 100, mean, circular%s", phi,
                         if (is.null(l)) "" else sprintf(", l = %d fixed", l)),
         gen = function() ar(phi, 100), stat = mean, batch = colMeans, sim = "circular",
         m = 1L, truth = 0, l = l, oracle_ratio = 2 * phi / (1 - phi^2))
}
training <- list(
    ar2_mean = list(label = "AR(2) (1.2, -0.5), n = 150, mean, moving blocks",
                    gen = function() ar(c(1.2, -0.5), 150), stat = mean, batch = colMeans,
                    sim = "moving", m = 1L, truth = 0),
    ma1_median = list(label = "MA(1) 0.8 with t(4) errors, n = 300, median, circular blocks",
                      gen = function() ma_t4(300), stat = fast_median, batch = col_median,
                      sim = "circular", m = 1L, truth = 0),
    ar1_acf2 = list(label = "AR(1) 0.7, n = 500, lag-2 autocorrelation (blocks of blocks, m = 3), circular",
                    gen = function() ar(0.7, 500), stat = lag2_cor, batch = FALSE,
                    sim = "circular", m = 3L, truth = 0.49),
    ar1_sb_mean = list(label = "AR(1) 0.3, n = 80, mean, stationary scheme",
                       gen = function() ar(0.3, 80), stat = mean, batch = colMeans,
                       sim = "stationary", m = 1L, truth = 0),
    garch_var = list(label = "AR(1) 0.5 - GARCH(1,1) (0.1, 0.1, 0.8), n = 400, variance, circular",
                     gen = function() ar_garch(400), stat = var, batch = col_var,
                     sim = "circular", m = 1L, truth = garch_truth),
    garch_var_l30 = list(label = "the same GARCH variance with l = 30 fixed",
                         gen = function() ar_garch(400), stat = var, batch = col_var,
                         sim = "circular", m = 1L, truth = garch_truth, l = 30),
    ar05_mean100 = mean_cell(0.5),
    ar08_mean100 = mean_cell(0.8),
    # What bounds the n = 100 means: the same series at longer fixed blocks.
    ar05_mean100_l10 = mean_cell(0.5, 10),
    ar08_mean100_l10 = mean_cell(0.8, 10),
    ar08_mean100_l20 = mean_cell(0.8, 20)
)
# Held out: defined and committed after the rule was chosen on the training
# designs, before any of them was run. Every truth is exact.
heldout <- list(
    ar06_sb_mean200 = list(label = "AR(1) 0.6, n = 200, mean, stationary scheme",
                           gen = function() ar(0.6, 200), stat = mean, batch = colMeans,
                           sim = "stationary", m = 1L, truth = 0),
    arma_median250 = list(label = "ARMA(1,1) (0.5, 0.4), n = 250, median, moving blocks",
                          gen = function() as.numeric(arima.sim(list(ar = 0.5, ma = 0.4), 250,
                                                                n.start = 200)),
                          stat = fast_median, batch = col_median, sim = "moving", m = 1L,
                          truth = 0),
    ar09_mean300 = list(label = "AR(1) 0.9, n = 300, mean, circular blocks",
                        gen = function() ar(0.9, 300), stat = mean, batch = colMeans,
                        sim = "circular", m = 1L, truth = 0),
    ar05_exp_mean150 = list(label = "AR(1) 0.5 with centred Exp(1) errors, n = 150, mean, nonoverlapping blocks",
                            gen = function() as.numeric(arima.sim(list(ar = 0.5), 150,
                                                                  innov = stats::rexp(150) - 1,
                                                                  n.start = 200,
                                                                  start.innov = stats::rexp(200) - 1)),
                            stat = mean, batch = colMeans, sim = "nonoverlapping", m = 1L,
                            truth = 0),
    ma2_sd120 = list(label = "MA(2) (0.6, 0.3), n = 120, standard deviation, circular blocks",
                     gen = function() as.numeric(arima.sim(list(ma = c(0.6, 0.3)), 120)),
                     stat = sd, batch = col_sd, sim = "circular", m = 1L, truth = sd_ma2)
)
# Fresh short-memory designs of the kinds issue 32 names (a nonlinear series,
# counts, a correlation, a slope, a ratio, two quantiles, n = 50), defined
# and committed with the root comparison of bench/RECOMMENDED.md before any
# of them was run. Truths are exact but for the threshold AR's mean, taken
# from one series of 10^7 values (its error, about 0.001, is a tenth of the
# coverage study's MC se in the interval's length units).
tar <- function(n, burn = 200L) {
    e <- rnorm(n + burn)
    x <- numeric(n + burn)
    for (t in 2:(n + burn)) x[t] <- (if (x[t - 1L] > 0) 0.6 else -0.4) * x[t - 1L] + e[t] + 0.5
    x[burn + seq_len(n)]
}
tar_mean <- local({
    set.seed(20270104)
    mean(tar(1e7))
})
inar <- function(n, alpha = 0.5, lambda = 2, burn = 200L) {
    x <- numeric(n + burn)
    x[1L] <- rpois(1L, lambda / (1 - alpha))
    for (t in 2:(n + burn)) x[t] <- rbinom(1L, x[t - 1L], alpha) + rpois(1L, lambda)
    x[burn + seq_len(n)]
}
# x and u independent AR(1) 0.5 (variance 4/3), y = 0.5 x + u: cor(x, y) =
# 2 / sqrt(20), slope of y on x 0.5; for the ratio, means 5 and 3.
pair <- function(n) {
    x <- ar(0.5, n)
    cbind(x = x, y = 0.5 * x + ar(0.5, n))
}
pair_cor <- function(y) first_cor(y, 2L)
pair_slope <- function(y) {
    a <- y[, 1L] - sum(y[, 1L]) / nrow(y)
    sum(a * y[, 2L]) / sum(a * a)
}
ratio_pair <- function(n) {
    z <- pair(n)
    cbind(x = 5 + z[, 1L], y = 3 + z[, 2L] - 0.5 * z[, 1L] + 0.3 * z[, 1L])
}
ratio_stat <- function(y) sum(y[, 2L]) / sum(y[, 1L])
order_stat <- function(p) function(y) {
    k <- max(1L, ceiling(p * length(y)))
    sort.int(y, partial = k)[k]
}
fresh <- list(
    tar_mean200 = list(label = "threshold AR(1) (0.6 above 0, -0.4 below), n = 200, mean, moving blocks",
                       gen = function() tar(200), stat = mean, batch = colMeans, sim = "moving",
                       m = 1L, truth = tar_mean),
    inar_mean150 = list(label = "Poisson INAR(1) (0.5, 2), n = 150, mean, circular blocks",
                        gen = function() inar(150), stat = mean, batch = colMeans, sim = "circular",
                        m = 1L, truth = 4),
    pair_cor200 = list(label = "correlation of x and 0.5 x + u, x and u AR(1) 0.5, n = 200, moving blocks",
                       gen = function() pair(200), stat = pair_cor, batch = FALSE, sim = "moving",
                       m = 1L, truth = 2 / sqrt(20)),
    pair_slope200 = list(label = "slope of 0.5 x + u on x, n = 200, stationary scheme",
                         gen = function() pair(200), stat = pair_slope, batch = FALSE,
                         sim = "stationary", m = 1L, truth = 0.5),
    ratio150 = list(label = "ratio of means 3 / 5 of two AR(1) 0.5 series, n = 150, circular blocks",
                    gen = function() ratio_pair(150), stat = ratio_stat, batch = FALSE,
                    sim = "circular", m = 1L, truth = 0.6),
    q10_300 = list(label = "0.1 quantile of AR(1) 0.5, n = 300, moving blocks",
                   gen = function() ar(0.5, 300), stat = order_stat(0.1), batch = FALSE,
                   sim = "moving", m = 1L, truth = qnorm(0.1) * sqrt(4 / 3)),
    q90_300 = list(label = "0.9 quantile of AR(1) 0.5, n = 300, stationary scheme",
                   gen = function() ar(0.5, 300), stat = order_stat(0.9), batch = FALSE,
                   sim = "stationary", m = 1L, truth = qnorm(0.9) * sqrt(4 / 3)),
    ar04_mean50 = list(label = "AR(1) 0.4, n = 50, mean, circular blocks",
                       gen = function() ar(0.4, 50), stat = mean, batch = colMeans, sim = "circular",
                       m = 1L, truth = 0),
    ma1_median50 = list(label = "MA(1) 0.5, n = 50, median, nonoverlapping blocks",
                        gen = function() as.numeric(arima.sim(list(ma = 0.5), 50)), stat = fast_median,
                        batch = col_median, sim = "nonoverlapping", m = 1L, truth = 0),
    ar1_lag1_200 = list(label = "AR(1) 0.5, n = 200, lag-1 autocorrelation (blocks of blocks, m = 2), moving",
                        gen = function() ar(0.5, 200), stat = function(y) first_cor(y, 2L),
                        batch = FALSE, sim = "moving", m = 2L, truth = 0.5)
)
# Held out from the second root comparison of bench/RECOMMENDED.md: defined
# and committed with it, before any of them was run. The MA(1) t(5)
# quantile's truth is taken from 10^7 values.
ma_t5 <- function(n) {
    e <- rt(n + 1L, 5)
    e[-1L] + 0.7 * e[-(n + 1L)]
}
ma_t5_q25 <- local({
    set.seed(20270105)
    unname(quantile(ma_t5(1e7), 0.25, type = 1))
})
ar_pair <- function(n, phi = 0.7, rho = 0.6, burn = 200L) {
    e1 <- rnorm(n + burn)
    e2 <- rho * e1 + sqrt(1 - rho^2) * rnorm(n + burn)
    cbind(as.numeric(stats::filter(e1, phi, "recursive"))[burn + seq_len(n)],
          as.numeric(stats::filter(e2, phi, "recursive"))[burn + seq_len(n)])
}
heldout2 <- list(
    ar06_median200 = list(label = "AR(1) 0.6, n = 200, median, circular blocks",
                          gen = function() ar(0.6, 200), stat = fast_median, batch = col_median,
                          sim = "circular", m = 1L, truth = 0),
    ma_t5_q25_400 = list(label = "0.25 quantile of MA(1) 0.7 with t(5) errors, n = 400, moving blocks",
                         gen = function() ma_t5(400), stat = order_stat(0.25), batch = FALSE,
                         sim = "moving", m = 1L, truth = ma_t5_q25),
    ar05_sd200 = list(label = "AR(1) 0.5, n = 200, standard deviation, stationary scheme",
                      gen = function() ar(0.5, 200), stat = sd, batch = col_sd, sim = "stationary",
                      m = 1L, truth = sqrt(4 / 3)),
    arma_var300 = list(label = "ARMA(1,1) (0.4, 0.3), n = 300, variance, moving blocks",
                       gen = function() as.numeric(arima.sim(list(ar = 0.4, ma = 0.3), 300, n.start = 200)),
                       stat = var, batch = col_var, sim = "moving", m = 1L,
                       truth = (1 + 2 * 0.4 * 0.3 + 0.3^2) / (1 - 0.4^2)),
    lognormal_mean150 = list(label = "exp of AR(1) 0.5 (innovation sd 0.5), n = 150, mean, circular blocks",
                             gen = function() exp(0.5 * ar(0.5, 150)), stat = mean, batch = colMeans,
                             sim = "circular", m = 1L, truth = exp(1 / 6)),
    cross_cor250 = list(label = "correlation of two AR(1) 0.7 series with innovations correlated 0.6, n = 250, moving",
                        gen = function() ar_pair(250), stat = pair_cor, batch = FALSE, sim = "moving",
                        m = 1L, truth = 0.6),
    ar03_lag1_150 = list(label = "AR(1) 0.3, n = 150, lag-1 autocorrelation (blocks of blocks, m = 2), circular",
                         gen = function() ar(0.3, 150), stat = function(y) first_cor(y, 2L),
                         batch = FALSE, sim = "circular", m = 2L, truth = 0.3),
    inar03_mean100 = list(label = "Poisson INAR(1) (0.3, 1), n = 100, mean, stationary scheme",
                          gen = function() inar(100, 0.3, 1), stat = mean, batch = colMeans,
                          sim = "stationary", m = 1L, truth = 1 / 0.7),
    ar04_q75_100 = list(label = "0.75 quantile of AR(1) 0.4, n = 100, nonoverlapping blocks",
                        gen = function() ar(0.4, 100), stat = order_stat(0.75), batch = FALSE,
                        sim = "nonoverlapping", m = 1L, truth = qnorm(0.75) / sqrt(1 - 0.16))
)
# Held out from the bias-correction comparison of bench/RECOMMENDED.md
# (candidate (e)): strong dependence and short series, defined and committed
# with it, before any of them was run.
heldout3 <- list(
    ar07_mean80 = list(label = "AR(1) 0.7, n = 80, mean, circular blocks",
                       gen = function() ar(0.7, 80), stat = mean, batch = colMeans, sim = "circular",
                       m = 1L, truth = 0),
    ar2_mean120 = list(label = "AR(2) (0.5, 0.3), n = 120, mean, moving blocks",
                       gen = function() ar(c(0.5, 0.3), 120), stat = mean, batch = colMeans,
                       sim = "moving", m = 1L, truth = 0),
    arma_median150 = list(label = "ARMA(1,1) (0.7, 0.3), n = 150, median, circular blocks",
                          gen = function() as.numeric(arima.sim(list(ar = 0.7, ma = 0.3), 150, n.start = 200)),
                          stat = fast_median, batch = col_median, sim = "circular", m = 1L, truth = 0),
    ar085_sb_mean200 = list(label = "AR(1) 0.85, n = 200, mean, stationary scheme",
                            gen = function() ar(0.85, 200), stat = mean, batch = colMeans,
                            sim = "stationary", m = 1L, truth = 0),
    ma3_mean60 = list(label = "MA(3) (0.8, 0.6, 0.4), n = 60, mean, moving blocks",
                      gen = function() as.numeric(arima.sim(list(ma = c(0.8, 0.6, 0.4)), 60)), stat = mean,
                      batch = colMeans, sim = "moving", m = 1L, truth = 0),
    ar06_sd100 = list(label = "AR(1) 0.6, n = 100, standard deviation, circular blocks",
                      gen = function() ar(0.6, 100), stat = sd, batch = col_sd, sim = "circular",
                      m = 1L, truth = 1 / sqrt(1 - 0.36)),
    ar07_q25_150 = list(label = "0.25 quantile of AR(1) 0.7, n = 150, moving blocks",
                        gen = function() ar(0.7, 150), stat = order_stat(0.25), batch = FALSE,
                        sim = "moving", m = 1L, truth = qnorm(0.25) / sqrt(1 - 0.49)),
    ar08_mean250 = list(label = "AR(1) 0.8, n = 250, mean, nonoverlapping blocks",
                        gen = function() ar(0.8, 250), stat = mean, batch = colMeans,
                        sim = "nonoverlapping", m = 1L, truth = 0)
)
# Held out from the AR-sieve comparison of bench/RECOMMENDED.md (candidate
# (f)): strong dependence and short series, defined and committed with it,
# before any of them was run.
heldout4 <- list(
    ar075_mean120 = list(label = "AR(1) 0.75, n = 120, mean, moving blocks",
                         gen = function() ar(0.75, 120), stat = mean, batch = colMeans, sim = "moving",
                         m = 1L, truth = 0),
    ar085_mean150 = list(label = "AR(1) 0.85, n = 150, mean, circular blocks",
                         gen = function() ar(0.85, 150), stat = mean, batch = colMeans, sim = "circular",
                         m = 1L, truth = 0),
    arma_mean100 = list(label = "ARMA(1,1) (0.6, 0.5), n = 100, mean, stationary scheme",
                        gen = function() as.numeric(arima.sim(list(ar = 0.6, ma = 0.5), 100, n.start = 200)),
                        stat = mean, batch = colMeans, sim = "stationary", m = 1L, truth = 0),
    ar07_median120 = list(label = "AR(1) 0.7, n = 120, median, circular blocks",
                          gen = function() ar(0.7, 120), stat = fast_median, batch = col_median,
                          sim = "circular", m = 1L, truth = 0),
    lognormal08_mean200 = list(label = "exp of 0.5 AR(1) 0.8, n = 200, mean, circular blocks",
                               gen = function() exp(0.5 * ar(0.8, 200)), stat = mean, batch = colMeans,
                               sim = "circular", m = 1L, truth = exp(0.125 / 0.36)),
    ar08_mean60 = list(label = "AR(1) 0.8, n = 60, mean, moving blocks",
                       gen = function() ar(0.8, 60), stat = mean, batch = colMeans, sim = "moving",
                       m = 1L, truth = 0),
    ar07_sd150 = list(label = "AR(1) 0.7, n = 150, standard deviation, moving blocks",
                      gen = function() ar(0.7, 150), stat = sd, batch = col_sd, sim = "moving",
                      m = 1L, truth = 1 / sqrt(1 - 0.49))
)
sets <- list(training = training, heldout = heldout, fresh = fresh, heldout2 = heldout2,
             heldout3 = heldout3, heldout4 = heldout4, render = list())
cells <- sets[[set]]
only <- Sys.getenv("XIMRA_COV_CELLS", "")
if (nzchar(only)) cells <- cells[strsplit(only, ",")[[1]]]

one_series <- function(seed, cell) {
    set.seed(seed)
    x <- cell$gen()
    b <- suppressMessages(ts_boot(x, cell$stat, R, l = cell[["l"]], sim = cell$sim, m = cell$m,
                                  progress = FALSE), classes = "ximra_block_len_one")
    ci <- suppressWarnings(boot_ci(b, conf, type = types, R2 = R2, batch = cell$batch,
                                   progress = FALSE))
    rec <- suppressWarnings(boot_ci(b, conf, R2 = R2, batch = cell$batch, progress = FALSE))
    method <- attr(rec, "recommended")$method
    lims <- rbind(cbind(ci$lower, ci$upper), c(rec$lower[1L], rec$upper[1L]))
    rownames(lims) <- c(ci$type, paste0("recommended (", if (is.null(method)) rec$type[1L] else method, ")"))
    # The same resamples at the same length under the basic root: the root
    # comparison of bench/RECOMMENDED.md, paired.
    if (roots) {
        cr <- attr(rec, "info")$coverage_replicates
        tt <- cr$t[!is.na(cr$t)]
        for (root in c("basic", "perc")) {
            ends <- suppressWarnings(ns$fixed_b_at(cell$sim, NROW(b$data), cr$block_len, tt, b$t0[1L],
                                                   conf, root))
            lims <- rbind(lims, c(ends[[1L]], ends[[2L]]))
            rownames(lims)[nrow(lims)] <- twin_names[[root]]
        }
        if (bias) {
            kappa <- ns$variance_bias(b, cell$stat, cr$block_len)
            t0 <- b$t0[1L]
            lims <- rbind(lims, "candidate (e): bias-corrected" = t0 + sqrt(kappa) * (lims[twin_names[["perc"]], ] - t0))
        }
    }
    if (sieve && !is.null(attr(rec, "info")$coverage_replicates)) {
        lc <- attr(rec, "info")$coverage_replicates$block_len
        k0 <- ns$variance_bias(b, cell$stat, lc)
        t0 <- b$t0[1L]
        r0 <- lims[nrow(ci) + 1L, ]
        scale <- function(k) t0 + sqrt(k / k0) * (r0 - t0)
        lims <- rbind(lims, "candidate (f): AR-sieve bias" = scale(kappa_of(sieve_ratio(b, cell$stat), lc)))
        if (!is.null(cell$oracle_ratio)) {
            lims <- rbind(lims, "oracle: the true G / sigma^2" = scale(kappa_of(cell$oracle_ratio, lc)))
        }
    }
    ab <- c(a = "fixed_b", b = "calibrated")[intersect(candidates, c("a", "b"))]
    if (length(ab)) {
        cand <- lims[ab, , drop = FALSE]
        rownames(cand) <- sprintf("candidate (%s): %s at l", names(ab), ab)
        lims <- rbind(lims, cand)
    }
    cd <- intersect(candidates, c("c", "d"))
    if (length(cd)) {
        lc <- coverage_len(b$block_len, NROW(b$data), cell$sim)
        b2 <- suppressMessages(ts_boot(x, cell$stat, R, l = lc, sim = cell$sim, m = cell$m,
                                       progress = FALSE), classes = "ximra_block_len_one")
        kinds <- c(c = "fixed_b", d = "calibrated")[cd]
        ci2 <- suppressWarnings(boot_ci(b2, conf, type = kinds, R2 = R2, batch = cell$batch,
                                        progress = FALSE))
        cand <- cbind(ci2$lower, ci2$upper)
        rownames(cand) <- sprintf("candidate (%s): %s at l_cov", cd, ci2$type)
        lims <- rbind(lims, cand)
    }
    list(lims = lims, l = b$block_len)
}

run_cell <- function(name, id) {
    cell <- cells[[name]]
    seeds <- 1e6 * id + seq_len(n_series)
    res <- mclapply(seeds, function(s) tryCatch(one_series(s, cell), error = function(e) e),
                    mc.cores = cores)
    ok <- !vapply(res, inherits, logical(1), what = "error")
    if (any(!ok)) message(sprintf("%s: %d series failed: %s", name, sum(!ok),
                                  conditionMessage(res[[which(!ok)[1]]])))
    res <- res[ok]
    lo <- sapply(res, function(r) r$lims[, 1])
    hi <- sapply(res, function(r) r$lims[, 2])
    covered <- lo <= cell$truth & cell$truth <= hi
    cover <- rowMeans(covered, na.rm = TRUE)
    ls <- vapply(res, `[[`, numeric(1), "l")
    out <- data.frame(cell = name, interval = rownames(lo), coverage = cover,
                      se = sqrt(cover * (1 - cover) / rowSums(!is.na(covered))),
                      length = rowMeans(hi - lo, na.rm = TRUE), series = ncol(lo),
                      l_median = median(ls), l_q10 = quantile(ls, 0.1, names = FALSE),
                      l_q90 = quantile(ls, 0.9, names = FALSE), paired_diff = NA_real_,
                      paired_se = NA_real_, row.names = NULL)
    # Paired, series by series: the percentile twin against the basic one
    # (on the percentile twin's row), and each twin against the percentile
    # interval.
    paired <- function(a, b) {
        d <- covered[a, ] - covered[b, ]
        c(mean(d, na.rm = TRUE), sd(d, na.rm = TRUE) / sqrt(sum(!is.na(d))))
    }
    tw <- match(twin_names, rownames(covered))
    ce <- match("candidate (e): bias-corrected", rownames(covered))
    if (!is.na(ce)) out[ce, c("paired_diff", "paired_se")] <- paired(ce, tw[2L])
    rr <- which(startsWith(rownames(covered), "recommended ("))
    for (cf in match(c("candidate (f): AR-sieve bias", "oracle: the true G / sigma^2"), rownames(covered))) {
        if (!is.na(cf)) out[cf, c("paired_diff", "paired_se")] <- paired(cf, rr)
    }
    if (!anyNA(tw)) {
        out[tw[2L], c("paired_diff", "paired_se")] <- paired(tw[2L], tw[1L])
        pc <- match("perc", rownames(covered))
        out$vs_perc <- NA_real_
        out$vs_perc_se <- NA_real_
        for (j in tw) out[j, c("vs_perc", "vs_perc_se")] <- paired(j, pc)
    }
    out
}

rds_of <- function(set) sub("\\.md$", sprintf("-%s.rds", set), out_file)
# XIMRA_COV_SET=render writes the report from the kept tables only.
if (set != "render") {
    started <- Sys.time()
    tabs <- list()
    for (i in seq_along(cells)) {
        t1 <- Sys.time()
        id <- c(training = 100, heldout = 200, fresh = 300, heldout2 = 400, heldout3 = 500,
                heldout4 = 600)[[set]] +
            match(names(cells)[i], names(sets[[set]]))
        tabs[[names(cells)[i]]] <- run_cell(names(cells)[i], id)
        cat(sprintf("%-14s %.0f s\n", names(cells)[i], as.numeric(Sys.time() - t1, units = "secs")))
        print(tabs[[i]][, c("interval", "coverage", "se", "length")], digits = 3, row.names = FALSE)
}
minutes <- as.numeric(Sys.time() - started, units = "mins")
saveRDS(list(tabs = tabs, cells = lapply(cells, `[[`, "label"), minutes = minutes,
             n_series = n_series, R = R, R2 = R2, cores = cores, date = format(Sys.Date())),
        rds_of(set))
}

# The verdict compares each rule (the candidates of bench/RECOMMENDED.md when
# they were run, the recommended interval otherwise) with the best
# first-order interval (the least coverage error); the n = 100 means have
# their own bounds.
verdict_of <- function(tabs) do.call(rbind, lapply(names(tabs), function(nm) {
    tb <- tabs[[nm]]
    fo <- tb[tb$interval %in% first_order, ]
    f <- fo[which.min(abs(fo$coverage - conf)), ]
    rules <- tb[startsWith(tb$interval, "candidate") | startsWith(tb$interval, "recommended"), ]
    do.call(rbind, lapply(seq_len(nrow(rules)), function(j) {
        g <- rules[j, ]
        err_f <- abs(f$coverage - conf)
        err_g <- abs(g$coverage - conf)
        small <- startsWith(nm, "ar05_mean100") || startsWith(nm, "ar08_mean100")
        bound <- if (startsWith(nm, "ar05_mean100")) 0.02 else if (startsWith(nm, "ar08_mean100")) 0.04 else NA
        len_bound <- if (small) 1.6 else 1.5
        ok_cov <- if (small) err_g <= bound else (err_g <= 0.5 * err_f || err_g <= 2 * g$se)
        data.frame(cell = nm, best_first = f$interval, first_cov = f$coverage, first_se = f$se,
                   first_len = f$length, rule = g$interval, rec_cov = g$coverage, rec_se = g$se,
                   rec_len = g$length, error_ratio = err_g / err_f,
                   length_ratio = g$length / f$length,
                   met = ok_cov && g$length <= len_bound * f$length)
    }))
}))

fmt <- function(v, d = 3) formatC(v, format = "f", digits = d)
verdict_md <- function(v) {
    c("| cell | best first-order | coverage (se) | length | rule | coverage (se) | length | error ratio | length ratio | met |",
      "|---|---|---|---|---|---|---|---|---|---|",
      sprintf("| %s | %s | %s (%s) | %s | %s | %s (%s) | %s | %s | %s | %s |", v$cell, v$best_first,
              fmt(v$first_cov), fmt(v$first_se), fmt(v$first_len, 4), v$rule, fmt(v$rec_cov),
              fmt(v$rec_se), fmt(v$rec_len, 4), fmt(v$error_ratio, 2), fmt(v$length_ratio, 2),
              ifelse(v$met, "yes", "no")))
}
summary_md <- function(v) {
    sm <- do.call(rbind, lapply(split(v, factor(v$rule, unique(v$rule))), function(d) {
        data.frame(rule = d$rule[1L], met = sum(d$met), cells = nrow(d),
                   mean_ratio = mean(d$error_ratio), max_len = max(d$length_ratio))
    }))
    c("| rule | cells meeting the target | mean error ratio | largest length ratio |",
      "|---|---|---|---|",
      sprintf("| %s | %d of %d | %s | %s |", sm$rule, sm$met, sm$cells, fmt(sm$mean_ratio, 2),
              fmt(sm$max_len, 2)))
}
all_md <- function(run) {
    out <- character(0)
    for (nm in names(run$tabs)) {
        tb <- run$tabs[[nm]]
        out <- c(out, sprintf("### %s: %s", nm, run$cells[[nm]]), "",
                 sprintf("%d series; block length median %s (10%%-90%%: %s-%s)", tb$series[1],
                         format(signif(tb$l_median[1], 3)), format(signif(tb$l_q10[1], 3)),
                         format(signif(tb$l_q90[1], 3))), "",
                 "| interval | coverage | MC se | mean length |", "|---|---|---|---|",
                 sprintf("| %s | %s | %s | %s |", tb$interval, fmt(tb$coverage), fmt(tb$se),
                         fmt(tb$length, 4)), "")
    }
    out
}
settings_line <- function(run) {
    sprintf("%d series per cell, R = %d, R2 = %d (calibrated), nominal %.0f%%, %.1f minutes on %d cores, run on %s.",
            run$n_series, run$R, run$R2, 100 * conf, run$minutes, run$cores, run$date)
}

runs <- Filter(Negate(is.null), lapply(c(training = "training", heldout = "heldout", fresh = "fresh",
                                         heldout2 = "heldout2", heldout3 = "heldout3",
                                         heldout4 = "heldout4"), function(st) {
    if (file.exists(rds_of(st))) readRDS(rds_of(st))
}))
md <- c("# Coverage of the interval types on the interval study's designs", "",
        "Generated by `bench/coverage-designs.R`. The block length is the package's automatic choice",
        "for the statistic (`ts_boot(l = NULL)`), except in the cells with a fixed l. MC se is the",
        "binomial standard error of the coverage. The recommended interval is `boot_ci(b)` with no",
        "type; its rule, and how it was chosen, are in bench/RECOMMENDED.md. The first study (every",
        "type on the training designs, 650 series, under the first rule) is kept in",
        "bench/COVERAGE-FIRST-RULE.md.", "",
        "Target: the recommended interval's |coverage - 0.95| at most half that of the best first-order",
        "interval (or within 2 MC se of 0.95), and at most 1.5 times its length; for the means at n = 100",
        "a coverage error of at most 0.02 (AR 0.5) and 0.04 (AR 0.8), at most 1.6 times the length.", "")
if (!is.null(runs$training)) {
    v <- verdict_of(runs$training$tabs)
    md <- c(md, "## Training designs: the candidate rules", "",
            paste("The designs the rule was chosen on.", settings_line(runs$training)),
            "Candidates (a)-(d) are those of bench/RECOMMENDED.md, on the same series.", "",
            summary_md(v), "", verdict_md(v), "")
}
if (!is.null(runs$heldout)) {
    v <- verdict_of(runs$heldout$tabs)
    md <- c(md, "## Held-out designs: the recommended interval", "",
            paste("Designs defined and committed after the rule was chosen, before they were run.",
                  settings_line(runs$heldout)),
            "The recommended row is the chosen rule: fixed-b at l_cov on fresh resamples.", "",
            summary_md(v), "", verdict_md(v), "")
}
# The root comparison: the recommended interval (percentile root) against
# the same resamples under the basic root, and the fresh designs' target.
roots_md <- function(runs) {
    rows <- do.call(rbind, lapply(names(runs), function(st) do.call(rbind, lapply(runs[[st]]$tabs, function(tb) {
        pt <- tb[tb$interval == twin_names[["perc"]], ]
        bt <- tb[tb$interval == twin_names[["basic"]], ]
        perc <- tb[tb$interval == "perc", ]
        if (!nrow(pt) || is.null(tb$vs_perc)) return(NULL)
        data.frame(set = st, cell = tb$cell[1L], perc = perc$coverage, B = bt$coverage, B_se = bt$se,
                   P = pt$coverage, P_se = pt$se, diff = pt$paired_diff, diff_se = pt$paired_se,
                   B_perc = bt$vs_perc, B_perc_se = bt$vs_perc_se, P_perc = pt$vs_perc,
                   P_perc_se = pt$vs_perc_se, len_ratio = pt$length / perc$length)
    }))))
    if (is.null(rows)) return(character(0))
    sm <- do.call(rbind, lapply(split(rows, factor(rows$set, unique(rows$set))), function(d) {
        data.frame(set = d$set[1L], cells = nrow(d), B_err = mean(abs(d$B - conf)),
                   P_err = mean(abs(d$P - conf)), B_below = sum(d$B_perc < -2 * d$B_perc_se),
                   P_below = sum(d$P_perc < -2 * d$P_perc_se))
    }))
    c("| set | cells | mean coverage error, basic root | percentile root | cells below perc by > 2 paired se, basic root | percentile root |",
      "|---|---|---|---|---|---|",
      sprintf("| %s | %d | %s | %s | %d | %d |", sm$set, sm$cells, fmt(sm$B_err), fmt(sm$P_err),
              sm$B_below, sm$P_below), "",
      "| set | cell | perc | basic root (se) | percentile root (se) | percentile - basic (paired se) | basic - perc (se) | percentile - perc (se) | length / perc |",
      "|---|---|---|---|---|---|---|---|---|",
      sprintf("| %s | %s | %s | %s (%s) | %s (%s) | %+.3f (%s) | %+.3f (%s) | %+.3f (%s) | %s |", rows$set,
              rows$cell, fmt(rows$perc), fmt(rows$B), fmt(rows$B_se), fmt(rows$P), fmt(rows$P_se),
              rows$diff, fmt(rows$diff_se), rows$B_perc, fmt(rows$B_perc_se), rows$P_perc,
              fmt(rows$P_perc_se), fmt(rows$len_ratio, 2)))
}
if (length(roots_md(runs))) {
    md <- c(md, "## The root: percentile against basic, on the same resamples", "",
            "The fixed-b levels of each root read off the same fresh resamples at the recommended",
            "length, cell by cell; paired differences are over the same series, with their standard",
            "errors; perc is the percentile interval of the result's replicates.", "",
            roots_md(runs), "")
}
# A candidate that rescales a row against that row, series by series:
# (e) against the percentile twin, (f) against the recommended interval
# (with the oracle's coverage beside it where there is one).
scaled_md <- function(runs, cand, base, key) {
    rows <- do.call(rbind, lapply(names(runs), function(st) do.call(rbind, lapply(runs[[st]]$tabs, function(tb) {
        e <- tb[tb$interval == cand, ]
        p <- tb[startsWith(tb$interval, base), ]
        o <- tb[tb$interval == "oracle: the true G / sigma^2", ]
        pc <- tb[tb$interval == "perc", ]
        if (!nrow(e)) return(NULL)
        data.frame(set = st, cell = tb$cell[1L], P = p$coverage, P_se = p$se, E = e$coverage, E_se = e$se,
                   diff = e$paired_diff, diff_se = e$paired_se, P_len = p$length / pc$length,
                   E_len = e$length / pc$length,
                   oracle = if (nrow(o)) sprintf("%s (%s)", fmt(o$coverage), fmt(o$se)) else "")
    }))))
    if (is.null(rows)) return(character(0))
    sm <- do.call(rbind, lapply(split(rows, factor(rows$set, unique(rows$set))), function(d) {
        data.frame(set = d$set[1L], cells = nrow(d), P_err = mean(abs(d$P - conf)), E_err = mean(abs(d$E - conf)),
                   E_below = sum(d$diff < -2 * d$diff_se), E_len = max(d$E_len))
    }))
    oracle <- any(nzchar(rows$oracle))
    c(sprintf("| set | cells | mean coverage error, recommended | candidate %s | cells where %s is below by > 2 paired se | largest length / perc, %s |",
              key, key, key),
      "|---|---|---|---|---|---|",
      sprintf("| %s | %d | %s | %s | %d | %s |", sm$set, sm$cells, fmt(sm$P_err), fmt(sm$E_err), sm$E_below,
              fmt(sm$E_len, 2)), "",
      sprintf("| set | cell | recommended (se) | candidate %s (se) | %s - recommended (paired se) | length / perc: recommended | %s |%s",
              key, key, key, if (oracle) " oracle G (se) |" else ""),
      paste0("|---|---|---|---|---|---|---|", if (oracle) "---|" else ""),
      sprintf("| %s | %s | %s (%s) | %s (%s) | %+.3f (%s) | %s | %s |%s", rows$set, rows$cell, fmt(rows$P),
              fmt(rows$P_se), fmt(rows$E), fmt(rows$E_se), rows$diff, fmt(rows$diff_se), fmt(rows$P_len, 2),
              fmt(rows$E_len, 2), if (oracle) paste0(" ", rows$oracle, " |") else ""))
}
bias_rows <- scaled_md(runs, "candidate (e): bias-corrected", twin_names[["perc"]], "(e)")
if (length(bias_rows)) {
    md <- c(md, "## The bias correction, candidate (e), against the recommended interval", "",
            "The recommended interval (the percentile twin) with its roots scaled about the estimate",
            "by the square root of the estimated sigma^2 / (sigma^2 - G / l) (bench/RECOMMENDED.md).", "",
            bias_rows, "")
}
sieve_rows <- scaled_md(runs, "candidate (f): AR-sieve bias", "recommended (", "(f)")
if (length(sieve_rows)) {
    md <- c(md, "## The AR-sieve bias factor, candidate (f), against the recommended interval", "",
            "The recommended interval with kappa from G / sigma^2 of an AR(p) (Yule-Walker, AIC) fitted to",
            "the influence series in place of the flat-top estimates (bench/RECOMMENDED.md); the oracle",
            "row takes the true G / sigma^2 of the AR(1) means.", "", sieve_rows, "")
}
if (!is.null(runs$fresh)) {
    v <- do.call(rbind, lapply(runs$fresh$tabs, function(tb) {
        r <- tb[startsWith(tb$interval, "recommended ("), ]
        p <- tb[tb$interval == "perc", ]
        data.frame(cell = tb$cell[1L], rec = r$coverage, se = r$se, ratio = r$length / p$length,
                   met = r$coverage >= 0.925 && r$length <= 1.5 * p$length)
    }))
    md <- c(md, "## Fresh designs: coverage at least 0.925, at most 1.5 times the percentile length", "",
            settings_line(runs$fresh), "",
            sprintf("%d of %d cells meet it.", sum(v$met), nrow(v)), "",
            "| cell | recommended (se) | length / perc | met |", "|---|---|---|---|",
            sprintf("| %s | %s (%s) | %s | %s |", v$cell, fmt(v$rec), fmt(v$se), fmt(v$ratio, 2),
                    ifelse(v$met, "yes", "no")), "")
}
for (st in names(runs)) {
    md <- c(md, sprintf("## All intervals, %s designs",
                        c(training = "training", heldout = "held-out", fresh = "fresh",
                          heldout2 = "second held-out", heldout3 = "third held-out",
                          heldout4 = "fourth held-out")[[st]]),
            "", all_md(runs[[st]]))
}
writeLines(md, out_file)
if (set != "render") print(verdict_of(tabs), digits = 3, row.names = FALSE)
