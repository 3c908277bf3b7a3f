## A tour of ximra on R's built-in data: each scheme bootstraps a statistic,
## the estimates, standard errors and intervals go into one table, boot::tsboot
## is timed beside ximra on the same series, and the bootstrap distributions
## are drawn into ximra-tour.png in the current directory, and the choices
## behind one of them (intervals, block length, subsampling) into
## ximra-tour-choices.png.

library(ximra)

set.seed(2024)
R <- 999
op <- options(width = 130)

## Lag-1 autocorrelation, and the July-January contrast of a monthly series
## (the seasonal resample keeps the months in place, so cycle() still holds).
r1 <- function(x) acf(x, lag.max = 1, plot = FALSE)$acf[2]
summer <- function(x) mean(x[cycle(x) == 7]) - mean(x[cycle(x) == 1])

cat(sprintf(paste0("ximra tour: each scheme bootstraps a statistic of one of R's built-in data sets ",
                   "(R = %d replicates); a table of estimates, standard errors and 95%% intervals ",
                   "follows, then tsboot timed beside ximra and a figure.\n\n"), R))

## Every number printed in one format: four significant digits.
## ("#" keeps trailing zeros, and a point after a whole number, which goes.)
num <- function(v) sub("\\.$", "", formatC(v, digits = 4, format = "fg", flag = "#"))

## A stable M/M/1 queue: its empty states are an atom, so its visits cut the
## path into regeneration blocks, whose maxima are the block submaxima.
queue <- mm1_path(2000, lambda = 0.7, mu = 1)
sub <- submax_atom(queue, 0)
cat(sprintf(paste("M/M/1 waiting times: %d regeneration blocks (stretches between customers who",
                  "do not wait); a block's submaximum is its longest wait, %s at most\n"),
            length(sub), num(max(sub))))

runs <- list(
    "Nile, mean, moving blocks"        = ts_boot(Nile, mean, R, sim = "moving"),
    "Nile, mean, circular blocks"      = ts_boot(Nile, mean, R, sim = "circular"),
    "Nile, mean, stationary"           = ts_boot(Nile, mean, R, sim = "stationary"),
    "nottem, July - January, seasonal" = ts_boot(nottem, summer, R, sim = "seasonal"),
    "volcano, mean, circular 10 x 10"  = field_boot(volcano, mean, R, "circular", c(10, 10)),
    "log10(lynx), mean, Markov"        = ts_boot(log10(lynx), mean, R, sim = "markov"),
    "LakeHuron, lag-1 acf, AR sieve"   = ts_boot(LakeHuron, r1, R, sim = "sieve"),
    "M/M/1, mean wait, regenerative"   = ts_boot(queue, mean, R, sim = "regen", atom = 0),
    "M/M/1, mean submaximum, regen."   = ts_boot(queue, function(x) mean(submax_atom(x, 0)),
                                                 R, sim = "regen", atom = 0)
)

## What each scheme resamples, in one form on every row: the block length (or
## "-" for the schemes that draw new paths), then what kind and how chosen.
block_text <- function(b) {
    if (!is.null(b$block_dim)) return(sprintf("%s (fixed, given)", paste(b$block_dim, collapse = " x ")))
    if (is.null(b$block_len)) {
        kind <- switch(b$scheme, markov = "kernel path", sieve = sprintf("AR(%d) path", b$order),
                       regen = "regeneration cycles", b$scheme)
        return(sprintf("- (%s)", kind))
    }
    how <- if (isTRUE(b$block_len_auto)) "automatic" else if (b$scheme == "seasonal") "one cycle" else "given"
    sprintf("%s (%s, %s)", format(signif(b$block_len, 4)),
            if (b$scheme == "stationary") "mean" else "fixed", how)
}

interval <- function(ends) sprintf("(%s, %s)", num(ends[1]), num(ends[2]))
summarise <- function(b) {
    ci <- boot.ci(b, type = c("norm", "basic", "perc"))
    data.frame(blocks = block_text(b), estimate = num(b$t0[1]), std.error = num(sd(b$t[, 1])),
               normal = interval(ci$normal[2:3]), basic = interval(ci$basic[4:5]),
               percentile = interval(ci$percent[4:5]))
}
table <- do.call(rbind, lapply(runs, summarise))
cat(sprintf("\nEstimates, bootstrap standard errors and 95%% intervals (R = %d)\n\n", R))
print(table, right = FALSE)

## boot::tsboot and ximra on the same series, statistic, block length and R.
R_timed <- 1999
l <- runs[["Nile, mean, moving blocks"]]$block_len
## A call of a few milliseconds is timed over as many runs as fill half a
## second, and times and speed-ups are shown to two digits: a single timing
## that short is mostly noise.
timed <- function(f) {
    runs <- 0
    time <- 0
    while (time < 0.5) {
        time <- time + system.time(b <- f())[["elapsed"]]
        runs <- runs + 1
    }
    c(ms = 1000 * time / runs, se = sd(b$t[, 1]))
}
two <- function(v) vapply(signif(v, 2), format, "")
cmp <- rbind(
    moving = c(timed(function() boot::tsboot(Nile, mean, R_timed, l = l, sim = "fixed", endcorr = FALSE)),
               timed(function() ts_boot(Nile, mean, R_timed, l = l, sim = "fixed", endcorr = FALSE))),
    stationary = c(timed(function() boot::tsboot(Nile, mean, R_timed, l = l, sim = "geom")),
                   timed(function() ts_boot(Nile, mean, R_timed, l = l, sim = "geom"))))
cat(sprintf(paste0("\nboot::tsboot beside ximra, the same call with ts_boot in its place: Nile, mean, ",
                   "block length %d, R = %d (milliseconds a call, over runs filling 0.5 s)\n\n"),
            l, R_timed))
print(data.frame(tsboot.ms = two(cmp[, 1]), tsboot.se = num(cmp[, 2]), ximra.ms = two(cmp[, 3]),
                 ximra.se = num(cmp[, 4]), speedup = paste0(two(cmp[, 1] / cmp[, 3]), "x"),
                 row.names = rownames(cmp)), right = FALSE)

## The replicates do not depend on the number of workers: the stationary run
## again from its seed, on two worker processes.
b <- runs[["Nile, mean, stationary"]]
assign(".Random.seed", b$seed, envir = globalenv())
b2 <- ts_boot(Nile, mean, R, sim = "stationary", parallel = "snow", ncpus = 2)
cat("\nSame replicates on two workers:", identical(b$t, b2$t), "\n")

## One figure of the bootstrap distributions, each with its observed value
## and its 95% percentile interval.
draw <- function() {
    op <- par(mfrow = c(3, 3), mar = c(4, 4, 3, 1), oma = c(2.5, 0, 0, 0))
    on.exit(par(op))
    for (name in names(runs)) {
        b <- runs[[name]]
        ci <- boot.ci(b, type = "perc")$percent[4:5]
        ## The same binning on every panel: 30 equal bins across the panel's
        ## range (breaks = 30 is only a suggestion to hist()).
        span <- range(b$t[, 1], b$t0[1], ci)
        hist(b$t[, 1], breaks = seq(span[1], span[2], length.out = 31), main = name,
             xlab = "bootstrap replicate t*", ylab = "number of replicates", col = "grey85",
             border = "white", cex.main = 0.9, xlim = span)
        abline(v = ci, col = "steelblue", lwd = 2, lty = 2)
        abline(v = b$t0[1], col = "firebrick", lwd = 2)
    }
    par(fig = c(0, 1, 0, 1), oma = c(0, 0, 0, 0), mar = c(0, 0, 0, 0), new = TRUE)
    plot.new()
    legend("bottom", horiz = TRUE, bty = "n", lwd = 2, lty = c(1, 2),
           col = c("firebrick", "steelblue"),
           legend = c("observed value t0", "95% percentile interval"))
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
## The choices behind the Nile's mean: the intervals boot_ci() gives, the
## correlogram the automatic block length read, the curve of the
## Hall-Horowitz-Jing rule, and the subsampling law of the mean.
nile <- runs[["Nile, mean, circular blocks"]]
nile_ci <- boot_ci(nile, conf = c(0.9, 0.95), type = c("norm", "basic", "perc", "stud", "stud_sym", "bca"))
nile_hhj <- block_length(Nile, "hhj")
nile_sub <- subsample(Nile, mean)
cat("\nIntervals for the mean of the Nile (circular blocks):\n\n")
print(nile_ci)
cat(sprintf("\nBlock lengths for the Nile: Politis-White %s (circular), Hall-Horowitz-Jing %s; subsampling b = %d\n",
            format(signif(nile$block_len, 4)), format(nile_hhj$len), nile_sub$b))
choices <- "ximra-tour-choices.png"
if (!is.null(file)) {
    # The device the first figure found.
    if (capabilities("png")) png(choices, 1500, 1100, res = 120) else png(choices, 1500, 1100, res = 120, type = "cairo")
    op_choices <- par(mfrow = c(2, 2), mar = c(4, 4, 3, 1))
    plot(nile_ci)
    plot(block_length_acf(Nile))
    plot(nile_hhj)
    plot(nile_sub, choice = FALSE)
    par(op_choices)
    invisible(dev.off())
    cat("The choices behind the Nile's intervals written to", normalizePath(choices), "\n")
}
options(op)
