# Speed of mcs() with many models: the T_R statistic of every elimination
# step, as one backward pass over the pairs (the package) against the same
# maximum recomputed over all pairs of the set at every step (how it was
# done before), on the same resamples, in one run; and the whole mcs() call.
#
#   Rscript bench/compare-mcs-speed.R [--lib DIR] [--models M] [--n N] [--R R]

source("bench/compare-common.R")
speed_case(models = 100, n = 500, R = 1000)
ns <- asNamespace("ximra")
run <- ns$mean_deviations(losses, R, "stationary", 3, list(parallel = "no", ncpus = 1L, cl = NULL),
                          FALSE)
dev <- run$dev
pair_se <- matrix(0, m, m)
for (i in seq_len(m)) pair_se[, i] <- sqrt(colMeans((dev - dev[, i])^2))
pair_t <- outer(run$means, run$means, "-") / pair_se
diag(pair_t) <- 0
order <- ns$tr_elimination(pair_t, run$means)

# Every step on its own: the maximum over all pairs of the models left.
per_step <- function() {
    stars <- matrix(0, R, m - 1L)
    for (s in seq_len(m - 1L)) {
        left <- order[s:m]
        star <- numeric(R)
        for (a in seq_len(length(left) - 1L)) {
            i <- left[a]
            js <- left[(a + 1L):length(left)]
            z <- abs(dev[, js, drop = FALSE] - dev[, i]) / rep(pair_se[js, i], each = R)
            star <- pmax(star, z[cbind(seq_len(R), max.col(z, ties.method = "first"))])
        }
        stars[, s] <- star
    }
    stars
}
stopifnot(identical(per_step(), ns$range_stars(dev, pair_se, order)))
mk <- bench::mark(
    backward_pass = ns$range_stars(dev, pair_se, order),
    every_step = per_step(),
    mcs_TR = mcs(losses, statistic = "TR", R = R, block_len = 3, progress = FALSE),
    mcs_Tmax = mcs(losses, statistic = "Tmax", R = R, block_len = 3, progress = FALSE),
    iterations = 3, check = FALSE, filter_gc = FALSE, memory = FALSE)
med <- setNames(as.numeric(mk$median), as.character(mk$expression))
cat(sprintf("m = %d models, n = %d, R = %d; medians of 3 (s)\n", m, n, R))
print(round(med, 3))
cat(sprintf("T_R stars of all %d steps: backward pass / every step = %.2f%%\n", m - 1L,
            100 * med[["backward_pass"]] / med[["every_step"]]))
