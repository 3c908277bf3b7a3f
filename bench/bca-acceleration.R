# The BCa acceleration of the block schemes against the i.i.d. jackknife's on
# i.i.d. Exp(1) data, where both estimate the same kappa_3 / (6 sigma^3 sqrt(n)).
# Outside CI. From the repository root:  Rscript bench/bca-acceleration.R
# Environment: XIMRA_BCA_SERIES (default 4000), XIMRA_BCA_CORES (4), XIMRA_LIB (.lib).
source("bench/mc-common.R")
load_ximra()
series <- env_num("XIMRA_BCA_SERIES", 4000)
cores <- env_num("XIMRA_BCA_CORES", 4)
n <- 400
accel <- ximra:::block_acceleration
one <- function(seed) {
    set.seed(seed)
    x <- rexp(n)
    # The delete-one jackknife of the mean, i.i.d.
    jk1 <- (sum(x) - x) / (n - 1)
    d1 <- mean(jk1) - jk1
    out <- c(iid = sum(d1^3) / (6 * sum(d1^2)^1.5))
    for (l in c(4, 9, 16)) {
        cs <- c(0, cumsum(x))
        mv <- seq_len(n - l + 1L)
        jk_mv <- (sum(x) - (cs[mv + l] - cs[mv])) / (n - l)
        nb <- (seq_len(n %/% l) - 1L) * l + 1L
        jk_nb <- (sum(x) - (cs[nb + l] - cs[nb])) / (n - l)
        d <- mean(jk_mv) - jk_mv
        raw <- sum(d^3) / (6 * sum(d^2)^1.5)
        out[paste0(c("moving", "nonoverlapping", "unscaled"), "_", l)] <-
            c(accel(jk_mv, n, l), accel(jk_nb, n, l), raw)
    }
    out
}
res <- do.call(rbind, mclapply(seq_len(series), one, mc.cores = cores))
iid <- res[, "iid"]
tab <- do.call(rbind, lapply(c(4, 9, 16), function(l) {
    do.call(rbind, lapply(c("moving", "nonoverlapping", "unscaled"), function(kind) {
        a <- res[, paste0(kind, "_", l)]
        # The ratio of the means, with its delta-method MC se.
        r <- mean(a) / mean(iid)
        g <- cbind(a - mean(a), iid - mean(iid))
        se <- sqrt(stats::var(g[, 1] - r * g[, 2]) / series) / mean(iid)
        data.frame(l = l, acceleration = kind, ratio_of_means = r, mc_se = se,
                   median_ratio = median(a / iid))
    }))
}))
print(tab, digits = 3, row.names = FALSE)
cat(sprintf("%d series of n = %d, i.i.d. Exp(1); mean i.i.d. acceleration %.5f (theory 2 / (6 sqrt(n)) = %.5f)\n",
            series, n, mean(iid), 2 / (6 * sqrt(n))))
