# The vignette's local-blocks example, by simulation: the bootstrap standard
# error of the mean of 2 sin(pi t / 600) + AR(1) (phi = 0.5, n = 600) against
# the exact standard error (the trend is fixed, so the truth is that of the
# AR(1) mean), for moving and local blocks, with Monte Carlo standard errors.
#
# Usage (from the repository root, after tools/run-tests.R has built .lib):
#   Rscript bench/local-vignette.R [cores]

args <- commandArgs(TRUE)
cores <- if (length(args)) as.integer(args[1]) else 4L
.libPaths(c(Sys.getenv("XIMRA_BENCH_LIB", file.path(getwd(), ".lib")), .libPaths()))
suppressPackageStartupMessages(library(ximra))
RNGkind("L'Ecuyer-CMRG")
set.seed(20261221)

n <- 600
phi <- 0.5
k <- seq_len(n - 1)
truth <- sqrt((1 + 2 * sum((1 - k / n) * phi^k)) / (1 - phi^2) / n)
settings <- list(`moving, l = 15` = list(sim = "moving", l = 15),
                 `local, l = 15, B = 0.05` = list(sim = "local", l = 15, B = 0.05),
                 `local, l = 30, B = 0.1` = list(sim = "local", l = 30, B = 0.1),
                 `local, automatic l, B = 0.1` = list(sim = "local", B = 0.1))
M <- 400L
R <- 199L
one <- function(i) {
    x <- ts(2 * sin(pi * seq_len(n) / n) + arima.sim(list(ar = phi), n))
    vapply(settings, function(a) {
        sd(do.call(ts_boot, c(list(x, mean, R, progress = FALSE), a))$t[, 1])
    }, 1)
}
se <- do.call(rbind, parallel::mclapply(seq_len(M), one, mc.cores = cores, mc.set.seed = TRUE))
ratio <- se / truth
cat(sprintf("exact standard error of the mean: %.4f; %d series, R = %d\n\n", truth, M, R))
cat("| setting | mean bootstrap SE | ratio to the truth (MC s.e.) |\n|---|---|---|\n")
for (j in seq_along(settings)) {
    cat(sprintf("| %s | %.4f | %.3f (%.3f) |\n", names(settings)[j], mean(se[, j]), mean(ratio[, j]),
                sd(ratio[, j]) / sqrt(M)))
}
