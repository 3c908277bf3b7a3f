# Speed of spa_test() (studentized within resamples, the default, and with
# fixed standard errors) with k = 500 models, T = 1000, R = 10000 against k
# separate bootstraps of the mean loss differentials with ts_boot(), in one
# run. The k separate calls are extrapolated from `calls` of them (the calls
# all cost the same: one column of the same length each).
#
#   Rscript bench/compare-speed.R [--lib DIR] [--calls C]

args <- commandArgs(trailingOnly = TRUE)
opt <- function(name, default) if (name %in% args) args[[match(name, args) + 1L]] else default
lib <- opt("--lib", ".lib")
calls <- as.integer(opt("--calls", "5"))
.libPaths(c(lib, .libPaths()))
library(ximra)

set.seed(42)
n <- 1000
k <- 500
R <- 10000
l <- 10
common <- as.numeric(arima.sim(list(ar = 0.3), n))
models <- 1 + common + matrix(rnorm(n * k), n)
benchmark <- 1 + common + rnorm(n)
d <- benchmark - models

one_column <- function(j, batch) {
    if (batch) {
        ts_boot(d[, j], colMeans, R, sim = "stationary", block_len = l, batch = TRUE, progress = FALSE)
    } else {
        ts_boot(d[, j], mean, R, sim = "stationary", block_len = l, progress = FALSE)
    }
}
m <- bench::mark(
    spa = spa_test(benchmark, models, R = R, block_len = l, progress = FALSE),
    spa_fixed = spa_test(benchmark, models, R = R, block_len = l, studentize = "fixed", progress = FALSE),
    separate = for (j in seq_len(calls)) one_column(j, FALSE),
    separate_batch = for (j in seq_len(calls)) one_column(j, TRUE),
    iterations = 3, check = FALSE, filter_gc = FALSE, memory = FALSE)
med <- setNames(as.numeric(m$median), as.character(m$expression))
spa_s <- med[["spa"]]
sep_s <- med[["separate"]] * k / calls
sep_b <- med[["separate_batch"]] * k / calls
cat(sprintf("spa_test, k = %d, T = %d, R = %d, mean block length %d: %.2f s (median of 3)\n",
            k, n, R, l, spa_s))
cat(sprintf("%d separate ts_boot(x, mean) calls: %.1f s (from %d calls: %.3f s each)\n",
            k, sep_s, calls, med[["separate"]] / calls))
cat(sprintf("%d separate ts_boot(x, colMeans, batch = TRUE) calls: %.1f s (%.3f s each)\n",
            k, sep_b, med[["separate_batch"]] / calls))
cat(sprintf("spa_test / separate: %.2f%%; spa_test / separate with batch: %.2f%%\n",
            100 * spa_s / sep_s, 100 * spa_s / sep_b))
cat(sprintf("spa_test(studentize = \"fixed\"): %.2f s, %.2f%% of the separate calls\n",
            med[["spa_fixed"]], 100 * med[["spa_fixed"]] / sep_s))
