# The cost of boot_ci(b) with no type against the ts_boot call that made b,
# in one run with bench::mark (ratios only: the machine is shared). Outside CI:
#   Rscript bench/interval-cost.R
# Built-in statistics (median, "acf") draw the recommended interval's fresh
# resamples in the native engine; an R statistic calls R per resample, as
# ts_boot did. A block length given draws nothing.
# Environment: XIMRA_LIB (.lib), XIMRA_BENCH_LIB (a library holding bench).
source("bench/mc-common.R")
load_ximra()
extra <- Sys.getenv("XIMRA_BENCH_LIB", "")
if (nzchar(extra)) .libPaths(c(extra, .libPaths()))
set.seed(1)
x <- as.numeric(arima.sim(list(ar = 0.5), 500))
xy <- cbind(x, 0.5 * x + rnorm(500))
r_cor <- function(y) cor(y[, 1], y[, 2])
cases <- list(
    "median, automatic l" = list(data = x, stat = median, l = NULL),
    "lag-1 acf (built in), automatic l" = list(data = x, stat = "acf", l = NULL),
    "correlation (R statistic), automatic l" = list(data = xy, stat = r_cor, l = NULL),
    "median, l = 10 given" = list(data = x, stat = median, l = 10)
)
R <- 999L
rows <- lapply(names(cases), function(nm) {
    cs <- cases[[nm]]
    b <- ts_boot(cs$data, cs$stat, R, l = cs$l, sim = "moving", progress = FALSE)
    ci <- suppressWarnings(boot_ci(b))
    m <- bench::mark(
        ts_boot = ts_boot(cs$data, cs$stat, R, l = cs$l, sim = "moving", progress = FALSE),
        boot_ci = suppressWarnings(boot_ci(b)),
        boot.ci = suppressWarnings(boot::boot.ci(b, type = "perc")),
        check = FALSE, min_iterations = 5, max_iterations = 30, filter_gc = FALSE)
    med <- as.numeric(m$median)
    data.frame(case = nm, l = b$block_len, l_used = ci$block_len,
               "boot_ci / ts_boot" = med[2] / med[1], "boot_ci / boot.ci" = med[2] / med[3],
               check.names = FALSE)
})
tab <- do.call(rbind, rows)
cat(sprintf("R = %d, moving blocks, n = 500; median times of bench::mark in one run\n", R))
print(tab, digits = 3, row.names = FALSE)
