# Quantiles of U = W(1)^2 / int_0^1 (W(r) - r W(1))^2 dr, the limit of the
# self-normalised statistic (Shao 2010; Lobato 2001), by simulation of
# Brownian paths on a grid. Outside CI. From the repository root:
#   Rscript bench/self-normalised.R
# Environment: XIMRA_SN_PATHS (default 2e5), XIMRA_SN_STEPS (2000), XIMRA_SN_CORES (2).
library(parallel)
source("bench/mc-common.R")
paths <- env_num("XIMRA_SN_PATHS", 2e5)
steps <- env_num("XIMRA_SN_STEPS", 2000)
cores <- env_num("XIMRA_SN_CORES", 2)
chunk <- 500
RNGkind("L'Ecuyer-CMRG")
set.seed(2010)
one <- function(i) {
    z <- matrix(rnorm(steps * chunk), steps)
    w <- apply(z, 2, cumsum) / sqrt(steps)
    r <- seq_len(steps) / steps
    br <- w - outer(r, w[steps, ])
    w[steps, ]^2 / colMeans(br^2)
}
u <- unlist(mclapply(seq_len(ceiling(paths / chunk)), one, mc.cores = cores))
lv <- c(0.8, 0.9, 0.95, 0.975, 0.99)
q <- quantile(u, lv, type = 8)
# MC se of a quantile by the binomial interval of the order statistics.
se <- vapply(lv, function(p) {
    k <- qbinom(c(0.16, 0.84), length(u), p)
    diff(sort(u)[k]) / 2
}, numeric(1))
tab <- data.frame(level = lv, quantile = round(q, 2), mc_se = signif(se, 2),
                  lobato_2001 = c(NA, 28.31, 45.40, NA, 99.76))
print(tab, row.names = FALSE)
cat(sprintf("%d paths of %d steps\n", length(u), steps))
