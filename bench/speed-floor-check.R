# Validates the C floor (bench/floor-loop.c): the variance of its replicate
# means against the closed form of the bootstrap variance of the mean, for
# each scheme, on small series where the cut last block and the wrap matter,
# with the Monte Carlo standard error of the simulated variance. Also that
# set.seed() fixes its draws, and that its mean of replicates is the series
# mean (exact in expectation for circular and stationary).
#
# With --lib, ximra's own replicates (ts_boot, R = 2e5) are held against
# the same closed forms, which shows that the floor draws ximra's schemes.
#
#   Rscript bench/speed-floor-check.R [--R REPLICATES] [--lib DIR]

file_arg <- grep("^--file=", commandArgs(FALSE), value = TRUE)
bench_dir <- if (length(file_arg)) dirname(normalizePath(sub("^--file=", "", file_arg[1]))) else "bench"
source(file.path(bench_dir, "speed-floor.R"))
args <- commandArgs(trailingOnly = TRUE)
R <- if ("--R" %in% args) as.integer(args[[match("--R", args) + 1L]]) else 400000L
floor_mean <- floor_load(bench_dir)
lib <- if ("--lib" %in% args) args[[match("--lib", args) + 1L]]
if (!is.null(lib)) {
    .libPaths(c(lib, .libPaths()))
    suppressPackageStartupMessages(library(ximra))
}

set.seed(7)
cases <- list(list(n = 40, l = 5), list(n = 43, l = 5), list(n = 60, l = 7), list(n = 200, l = 20))
rows <- list()
for (cs in cases) {
    x <- as.numeric(arima.sim(list(ar = 0.6), cs$n)) + 3
    for (scheme in names(floor_schemes)) {
        t <- floor_mean(x, R, cs$l, scheme)
        v <- mc_variance(t)
        exact <- closed_form_variance(x, cs$l, scheme)
        # The circular and stationary resample means are unbiased for the
        # series mean; the moving one is not (the ends are under-drawn).
        bias_z <- if (scheme == "moving") NA else (mean(t) - mean(x)) / sqrt(v[["var"]] / R)
        row <- data.frame(
            n = cs$n, l = cs$l, scheme = scheme, R = R, closed_form = exact,
            simulated = v[["var"]], mc_se = v[["se"]], z = (v[["var"]] - exact) / v[["se"]],
            mean_z = bias_z)
        if (!is.null(lib)) {
            tx <- ts_boot(x, mean, 200000, block_len = cs$l, sim = scheme, threads = 4,
                          progress = FALSE)$t[, 1]
            vx <- mc_variance(tx)
            row$ximra <- vx[["var"]]
            row$ximra_z <- (vx[["var"]] - exact) / vx[["se"]]
        }
        rows[[length(rows) + 1L]] <- row
    }
}
tab <- do.call(rbind, rows)
options(width = 200)
set.seed(11); a <- floor_mean(1:100 + 0, 50, 5, "stationary")
set.seed(11); b <- floor_mean(1:100 + 0, 50, 5, "stationary")
print(tab, digits = 4, row.names = FALSE)
cat(sprintf("set.seed reproduces the draws: %s\n", identical(a, b)))
cat(sprintf("largest |z| of the variances: %.2f over %d cells (all below 4: %s)\n",
            max(abs(tab$z)), nrow(tab), all(abs(tab$z) < 4)))
