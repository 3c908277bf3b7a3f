## A tour of ximra on R's built-in data: each scheme bootstraps a statistic,
## the estimates, standard errors and intervals go into one table, boot::tsboot
## is timed beside ximra on the same series, and the bootstrap distributions
## are drawn into ximra-tour.png in the current directory.

library(ximra)
library(boot)
set.seed(2024)
R <- 999
op <- options(width = 130)

## Lag-1 autocorrelation, and the July-January contrast of a monthly series
## (the seasonal resample keeps the months in place, so cycle() still holds).
r1 <- function(x) acf(x, lag.max = 1, plot = FALSE)$acf[2]
summer <- function(x) mean(x[cycle(x) == 7]) - mean(x[cycle(x) == 1])

## A stable M/M/1 queue: its empty states are an atom, so its visits cut the
## path into regeneration blocks, whose maxima are the block submaxima.
queue <- mm1_path(2000, lambda = 0.7, mu = 1)
sub <- submax_atom(queue, 0)
cat(sprintf("M/M/1 queue: %d regeneration blocks, largest submaximum %.1f\n",
            length(sub), max(sub)))

runs <- list(
    "Nile, mean, moving blocks"        = ts_boot(Nile, mean, R, "moving"),
    "Nile, mean, circular blocks"      = ts_boot(Nile, mean, R, "circular"),
    "Nile, mean, stationary"           = ts_boot(Nile, mean, R, "stationary"),
    "nottem, July - January, seasonal" = ts_boot(nottem, summer, R, "seasonal"),
    "volcano, mean, circular 10 x 10"  = field_boot(volcano, mean, R, "circular", c(10, 10)),
    "log10(lynx), mean, Markov"        = ts_boot(log10(lynx), mean, R, "markov"),
    "LakeHuron, lag-1 acf, AR sieve"   = ts_boot(LakeHuron, r1, R, "sieve"),
    "M/M/1, mean wait, regenerative"   = ts_boot(queue, mean, R, "regen", atom = 0),
    "M/M/1, mean submaximum, regen."   = ts_boot(queue, function(x) mean(submax_atom(x, 0)),
                                                 R, "regen", atom = 0)
)

summarise <- function(b) {
    ci <- boot.ci(b, type = c("norm", "basic", "perc"))
    block <- if (is.null(b$l)) "" else as.character(b$l)
    data.frame(block = block, estimate = b$t0[1], std.error = sd(b$t[, 1]),
               normal = sprintf("(%.4g, %.4g)", ci$normal[2], ci$normal[3]),
               basic = sprintf("(%.4g, %.4g)", ci$basic[4], ci$basic[5]),
               percentile = sprintf("(%.4g, %.4g)", ci$percent[4], ci$percent[5]))
}
table <- do.call(rbind, lapply(runs, summarise))
cat(sprintf("\nEstimates, bootstrap standard errors and 95%% intervals (R = %d)\n\n", R))
print(format(table, digits = 4), right = FALSE)

## boot::tsboot and ximra on the same series, statistic, block length and R.
R_timed <- 1999
l <- runs[["Nile, mean, moving blocks"]]$block_len
timed <- function(expr) {
    time <- system.time(b <- expr)[["elapsed"]]
    list(time = time, se = sd(b$t[, 1]))
}
cmp <- rbind(
    moving = c(tsboot = timed(tsboot(Nile, mean, R_timed, l = l, sim = "fixed")),
               ximra = timed(ts_boot(Nile, mean, R_timed, "moving", l))),
    stationary = c(tsboot = timed(tsboot(Nile, mean, R_timed, l = l, sim = "geom")),
                   ximra = timed(ts_boot(Nile, mean, R_timed, "stationary", l))))
cmp <- data.frame(apply(cmp, 2, unlist))
cmp$speedup <- cmp$tsboot.time / pmax(cmp$ximra.time, 1e-3)
cat(sprintf("\nboot::tsboot beside ximra: Nile, mean, block length %d, R = %d (seconds)\n\n",
            l, R_timed))
print(round(cmp, 3))

## The replicates do not depend on the number of workers: the stationary run
## again from its seed, on two worker processes.
b <- runs[["Nile, mean, stationary"]]
assign(".Random.seed", b$seed, envir = globalenv())
b2 <- ts_boot(Nile, mean, R, "stationary", parallel = "snow", ncpus = 2)
cat("\nSame replicates on two workers:", identical(b$t, b2$t), "\n")

## One figure of the bootstrap distributions.
draw <- function() {
    op <- par(mfrow = c(3, 3), mar = c(4, 3, 3, 1))
    on.exit(par(op))
    for (name in names(runs)) {
        b <- runs[[name]]
        hist(b$t[, 1], breaks = 30, main = name, xlab = "t*", ylab = "",
             col = "grey85", border = "white", cex.main = 0.9)
        abline(v = b$t0[1], col = "firebrick", lwd = 2)
    }
}
file <- "ximra-tour.png"
if (capabilities("png")) {
    png(file, width = 1500, height = 1100, res = 120)
} else if (capabilities("cairo")) {
    png(file, width = 1500, height = 1100, res = 120, type = "cairo")
} else {
    file <- NULL
    message("no PNG device available: the figure is skipped")
}
if (!is.null(file)) {
    draw()
    invisible(dev.off())
    cat("\nBootstrap distributions written to", normalizePath(file), "\n")
}
options(op)
