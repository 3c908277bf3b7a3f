# Monte Carlo checks of the quadratic-spectral wild multipliers at large
# bandwidths and of the extended tapered normalisation when the blocks do not
# cover the series exactly, with their Monte Carlo standard errors; the table
# is section H of bench/SCHEMES.md.
#
# Usage (from the repository root, after tools/run-tests.R has built .lib):
#   Rscript bench/scheme-fixes.R
# Outside CI: about a minute.

.libPaths(c(Sys.getenv("XIMRA_BENCH_LIB", file.path(getwd(), ".lib")), .libPaths()))
suppressPackageStartupMessages(library(ximra))
ns <- asNamespace("ximra")
wild_kernel <- get("wild_kernel", ns)
taper_weights <- get("taper_weights", ns)
set.seed(20261221)
R <- 20000

var_se <- function(v) stats::sd((v - mean(v))^2) / sqrt(length(v))

# The wild resample's variance of the mean against the kernel formula
# (x - xbar)' A (x - xbar) / n^2, A = a(|s - t| / l): its ratio is 1 for
# multipliers of covariance A. The standard error is that of a variance
# estimated from R values, from their fourth moment: the means of the
# extended scheme, a sum of few block draws, are far from normal.
qs_rows <- lapply(list(c(200, 100), c(200, 200), c(1000, 500), c(2000, 1000)), function(cs) {
    n <- cs[1]; l <- cs[2]
    x <- as.numeric(arima.sim(list(ar = 0.5), n))
    a <- wild_kernel("qs", 0.43)$a(abs(outer(seq_len(n), seq_len(n), `-`)) / l)
    xc <- x - mean(x)
    target <- drop(crossprod(xc, a %*% xc)) / n^2
    means <- ts_boot(x, mean, R, l, "wild", kernel = "qs")$t[, 1]
    data.frame(design = sprintf("wild qs, n = %d, l = %d", n, l), ratio = var(means) / target,
               se = var_se(means) / target)
})

# The extended tapered scheme's variance of the weighted mean against the
# tapered estimate of the variance of the mean,
# var_I(sum_m w_m x_{I+m-1}) / (n |w|_2^2), from 5R resamples.
etbb_rows <- lapply(list(c(100, 30), c(100, 25), c(250, 40)), function(cs) {
    n <- cs[1]; b <- cs[2]
    x <- as.numeric(arima.sim(list(ar = 0.5), n))
    w <- taper_weights(b, 0.43)
    sums <- vapply(seq_len(n - b + 1), function(i) sum(w * x[i:(i + b - 1)]), 1)
    target <- mean((sums - mean(sums))^2) / (n * sum(w^2))
    wmean <- function(y) {
        w <- attr(y, "weights")
        if (is.null(w)) mean(y) else sum(w * y)
    }
    means <- ts_boot(x, wmean, 5 * R, b, "tapered", extended = TRUE)$t[, 1]
    data.frame(design = sprintf("extended tapered, n = %d, b = %d (n/(kb) = %.3f)", n, b,
                                n / (ceiling(n / b) * b)),
               ratio = var(means) / target, se = var_se(means) / target)
})

tab <- do.call(rbind, c(qs_rows, etbb_rows))
cat("| design | variance ratio | MC s.e. |\n| --- | --- | --- |\n")
cat(sprintf("| %s | %.3f | %.3f |\n", tab$design, tab$ratio, tab$se), sep = "")
