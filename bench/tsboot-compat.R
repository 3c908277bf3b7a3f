# Monte Carlo evidence that ts_boot, given boot::tsboot's own calls, draws
# from the same bootstrap distribution as tsboot, and that the vector
# autoregressive sieve estimates the variance of a mean as the truth has it.
#
#   Rscript bench/tsboot-compat.R [--quick] [--no-build] [--lib DIR] [--out FILE]
#
# (about 8 minutes in full; --quick checks the script in 15 seconds)
#
# The first section runs each of tsboot's documented examples (and the scramble scheme)
# with R replicates through both functions and compares the mean and the
# standard deviation of the replicates of one statistic: z is the difference
# over its Monte Carlo standard error (for the standard deviation, of the log
# ratio, sqrt(1 / (2 (R - 1))) per side). |z| < 3 everywhere is the target.
# The second section simulates a bivariate VAR(1), bootstraps the mean of each series by
# the VAR sieve, and compares the average bootstrap variance with the
# variance of the mean over the simulated series.

args <- commandArgs(trailingOnly = TRUE)
quick <- "--quick" %in% args
out_file <- if ("--out" %in% args) args[[match("--out", args) + 1L]]
file_arg <- grep("^--file=", commandArgs(FALSE), value = TRUE)
top <- if (length(file_arg)) dirname(dirname(normalizePath(sub("^--file=", "", file_arg[1])))) else "."
# --lib DIR: the library to build into (or, with --no-build, to load from);
# a private one keeps a long run apart from builds of the checkout's .lib.
lib <- if ("--lib" %in% args) args[[match("--lib", args) + 1L]] else file.path(top, ".lib")
if (!("--no-build" %in% args)) {
    if (system2("sh", c(file.path(top, "tools/dev-install.sh"), shQuote(lib))) != 0L) stop("build failed")
}
if (dir.exists(file.path(lib, "ximra"))) .libPaths(c(lib, .libPaths()))
library(ximra)

R <- if (quick) 300 else 4000

lynx.fun <- function(tsb) {
    ar.fit <- ar(tsb, order.max = 25)
    c(ar.fit$order, mean(tsb))
}
lynx.ar <- ar(log(lynx))
lynx.model <- list(order = c(lynx.ar$order, 0, 0), ar = lynx.ar$ar)
lynx.res <- lynx.ar$resid[!is.na(lynx.ar$resid)]
lynx.res <- lynx.res - mean(lynx.res)
lynx.sim <- function(res, n.sim, ran.args) {
    rg1 <- function(n, res) sample(res, n, replace = TRUE)
    mean(ran.args$ts) + ts(arima.sim(model = ran.args$model, n = n.sim, rand.gen = rg1,
                                     res = as.vector(res)))
}
lynx.black <- function(res, n.sim, ran.args) {
    mean(ran.args$ts) + ts(arima.sim(model = ran.args$model, n = n.sim, innov = res))
}
args_lynx <- list(ts = log(lynx), model = lynx.model)
r1 <- function(x) acf(x, lag.max = 1, plot = FALSE)$acf[2]

# Each case: the call (f is tsboot or ts_boot) and which column to compare.
cases <- list(
    list("geom, l = 20, mean of log(lynx)", quote(f(log(lynx), mean, R = R, l = 20, sim = "geom")), 1),
    list("fixed, l = 20, mean", quote(f(log(lynx), mean, R = R, l = 20, sim = "fixed")), 1),
    list("fixed, endcorr = FALSE, mean", quote(f(log(lynx), mean, R = R, l = 20, sim = "fixed", endcorr = FALSE)), 1),
    list("geom, l = 20, lag-1 acf", quote(f(log(lynx), r1, R = R, l = 20, sim = "geom")), 1),
    list("model (AR(11) + residuals), AR order", quote(f(lynx.res, lynx.fun, R = R, sim = "model", n.sim = 114,
                                            orig.t = FALSE, ran.gen = lynx.sim, ran.args = args_lynx)), 1),
    list("model, mean", quote(f(lynx.res, lynx.fun, R = R, sim = "model", n.sim = 114,
                                orig.t = FALSE, ran.gen = lynx.sim, ran.args = args_lynx)), 2),
    list("post-blackened fixed, AR order", quote(f(lynx.res, lynx.fun, R = R, l = 20, sim = "fixed", n.sim = 114,
                                              orig.t = FALSE, ran.gen = lynx.black, ran.args = args_lynx)), 1),
    list("post-blackened geom, mean", quote(f(lynx.res, lynx.fun, R = R, l = 20, sim = "geom", n.sim = 114,
                                         orig.t = FALSE, ran.gen = lynx.black, ran.args = args_lynx)), 2),
    list("scramble, normal margins, lag-1 acf", quote(f(log(lynx), r1, R = R, sim = "scramble")), 1),
    list("scramble, observed margins, lag-1 acf", quote(f(log(lynx), r1, R = R, sim = "scramble", norm = FALSE)), 1)
)

set.seed(20261221)
rows <- lapply(cases, function(cs) {
    theirs <- eval(cs[[2]], list(f = boot::tsboot))$t[, cs[[3]]]
    ours <- eval(cs[[2]], list(f = ts_boot))$t[, cs[[3]]]
    se_mean <- sqrt(var(theirs) / R + var(ours) / R)
    se_log_sd <- sqrt(2 / (2 * (R - 1)))
    data.frame(case = cs[[1]],
               tsboot_mean = mean(theirs), ximra_mean = mean(ours),
               z_mean = (mean(ours) - mean(theirs)) / se_mean,
               tsboot_sd = sd(theirs), ximra_sd = sd(ours),
               z_sd = log(sd(ours) / sd(theirs)) / se_log_sd)
})
part1 <- do.call(rbind, rows)

# Second section: VAR(1) with cross-dependence; the truth is the variance of the
# sample mean over independent series of the same law.
A <- matrix(c(0.5, 0.2, -0.3, 0.4), 2)
n <- 200
n_series <- if (quick) 40 else 400
R2 <- if (quick) 99 else 299
sim_var <- function() {
    e <- matrix(rnorm(2 * (n + 100)), ncol = 2)
    y <- matrix(0, n + 100, 2)
    for (t in 2:(n + 100)) y[t, ] <- A %*% y[t - 1, ] + e[t, ]
    y[-(1:100), , drop = FALSE]
}
means <- matrix(NA_real_, n_series, 2)
boot_var <- matrix(NA_real_, n_series, 2)
for (i in seq_len(n_series)) {
    y <- sim_var()
    means[i, ] <- colMeans(y)
    b <- ts_boot(y, colMeans, R2, sim = "sieve", order = 1)
    boot_var[i, ] <- apply(b$t, 2, var)
}
truth <- apply(means, 2, var)
part2 <- data.frame(series = c("x1", "x2"),
                    true_var = truth,
                    true_var_mc_se = truth * sqrt(2 / (n_series - 1)),
                    sieve_var = colMeans(boot_var),
                    sieve_var_mc_se = apply(boot_var, 2, sd) / sqrt(n_series),
                    ratio = colMeans(boot_var) / truth)

fmt <- function(d) {
    num <- vapply(d, is.numeric, TRUE)
    d[num] <- lapply(d[num], function(v) formatC(v, digits = 4, format = "g"))
    c(paste0("| ", paste(names(d), collapse = " | "), " |"),
      paste0("|", paste(rep("---", ncol(d)), collapse = "|"), "|"),
      apply(d, 1, function(r) paste0("| ", paste(r, collapse = " | "), " |")))
}
report <- c(
    "# ts_boot in tsboot's place, and the VAR sieve against the truth", "",
    "Made by `Rscript bench/tsboot-compat.R --out bench/TSBOOT.md` (about 8 minutes).", "",
    sprintf("## tsboot's examples through ts_boot (R = %d each, seed 20261221)", R), "",
    "z: difference over its Monte Carlo standard error (mean), or log ratio over its standard error (sd).", "",
    fmt(part1), "",
    sprintf("## VAR sieve: variance of the mean of a bivariate VAR(1), n = %d, %d series, R = %d",
            n, n_series, R2), "",
    fmt(part2), "")
cat(report, sep = "\n")
if (!is.null(out_file)) writeLines(report, out_file)
