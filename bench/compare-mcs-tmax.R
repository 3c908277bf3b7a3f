# Speed of mcs(statistic = "Tmax") with many models, against one ts_boot()
# of the column means of the same losses, in one bench::mark run (the
# machine is shared: only the ratios mean anything). Also the former way of
# the same steps (every step over an R x |M| matrix of centred deviations,
# and every pair of models checked for a constant difference), on the same
# resamples, with the p-values compared.
#
#   Rscript bench/compare-mcs-tmax.R [--lib DIR] [--bench-lib DIR] [--models M] [--n N] [--R R]

source("bench/compare-common.R")
speed_case(models = 500, n = 1000, R = 1000)
ns <- asNamespace("ximra")

# The former steps, transcribed: a fresh R x |M| matrix a step.
former_check <- function(x) {
    size <- apply(abs(x), 2L, max)
    for (i in seq_len(ncol(x) - 1L)) {
        d <- x[, (i + 1L):ncol(x), drop = FALSE] - x[, i]
        if (any(ns$is_flat(d, pmax(size[i], size[(i + 1L):ncol(x)])))) stop("constant pair")
    }
}
former_steps <- function(run) {
    means <- run$means
    dev <- run$dev
    left <- seq_len(m)
    p <- numeric(m - 1L)
    for (s in seq_len(m - 1L)) {
        d_dot <- means[left] - mean(means[left])
        dev_dot <- dev[, left, drop = FALSE] - rowMeans(dev[, left, drop = FALSE])
        se <- sqrt(colMeans(dev_dot^2))
        t_i <- d_dot / se
        star <- ns$row_max(sweep(dev_dot, 2L, se, "/"))
        p[s] <- mean(star > max(t_i))
        left <- setdiff(left, left[which.max(t_i)])
    }
    p
}
set.seed(1)
run <- ns$mean_deviations(losses, R, "stationary", 10, list(parallel = "no", ncpus = 1L, cl = NULL), FALSE)
new <- ns$tmax_steps(run$dev, run$means, run$scale, names(run$means), matrix(FALSE, m, m))
old <- former_steps(run)
cat(sprintf("p-values of the %d steps: largest |new - former| = %g; share of resample-model pairs compared in full: %.3f\n",
            m - 1L, max(abs(new$p - old)), new$full))

mk <- bench::mark(
    ts_boot_colMeans = ts_boot(losses, colMeans, R, sim = "stationary", l = 10),
    mcs_Tmax = mcs(losses, statistic = "Tmax", R = R, block_len = 10, progress = FALSE),
    mcs_TR = mcs(losses, statistic = "TR", R = R, block_len = 10, progress = FALSE),
    constant_pairs = ns$constant_pairs(losses),
    former_pair_check = former_check(losses),
    tmax_steps = ns$tmax_steps(run$dev, run$means, run$scale, names(run$means), matrix(FALSE, m, m)),
    former_tmax_steps = former_steps(run),
    iterations = 3, check = FALSE, filter_gc = FALSE, memory = FALSE)
med <- setNames(as.numeric(mk$median), as.character(mk$expression))
cat(sprintf("m = %d models, n = %d, R = %d, stationary bootstrap, mean block length 10; medians of 3 (s)\n",
            m, n, R))
print(round(med, 3))
cat(sprintf("mcs(Tmax) / ts_boot(colMeans) = %.2f; mcs(TR) / ts_boot = %.2f\n",
            med[["mcs_Tmax"]] / med[["ts_boot_colMeans"]], med[["mcs_TR"]] / med[["ts_boot_colMeans"]]))
cat(sprintf("former / new: pair check %.1f, T_max steps %.1f\n",
            med[["former_pair_check"]] / med[["constant_pairs"]],
            med[["former_tmax_steps"]] / med[["tmax_steps"]]))
