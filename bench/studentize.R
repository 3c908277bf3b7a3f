# Studentizing variances against the truth, outside CI:
#   Rscript bench/studentize.R
# 1. The stationary scheme: the variance of a resample's mean from its own
#    random blocks against the bootstrap variance, and the spread of the
#    studentized replicates z* (AR(1) 0.6, n = 400, mean block length 10),
#    beside the old rule that cut each resample into blocks of the rounded
#    mean length.
# 2. The median of MA(1) 0.8 t(4) series, n = 300: the delete-d block
#    jackknife and the delete-one-block jackknife against the variance of the
#    median over the simulated series.
# Environment: XIMRA_STUD_SERIES (default 400), XIMRA_STUD_CORES (4), XIMRA_LIB (.lib).
source("bench/mc-common.R")
load_ximra()
series <- env_num("XIMRA_STUD_SERIES", 400)
cores <- env_num("XIMRA_STUD_CORES", 4)
mean_var <- ximra:::resample_mean_variance
own_var <- ximra:::stationary_resample_variance
sb_var <- ximra:::stationary_mean_variance

# A stationary resample of x with its blocks (start and length in the resample).
sb_resample <- function(x, l) {
    n <- length(x)
    idx <- integer(0)
    lens <- integer(0)
    while (length(idx) < n) {
        s <- sample.int(n, 1L)
        L <- rgeom(1L, 1 / l) + 1L
        idx <- c(idx, (s - 1L + seq_len(L) - 1L) %% n + 1L)
        lens <- c(lens, L)
    }
    starts <- cumsum(c(1L, lens[-length(lens)]))
    lens[length(lens)] <- n - starts[length(lens)] + 1L
    list(y = x[idx[seq_len(n)]], starts = starts, lens = lens)
}

one_sb <- function(seed, n = 400, l = 10, R = 300) {
    set.seed(seed)
    x <- as.numeric(arima.sim(list(ar = 0.6), n))
    v0 <- sb_var(x, l)
    cut <- ximra:::even_cuts(n, l)
    res <- replicate(R, {
        s <- sb_resample(x, l)
        c(mean(s$y), own_var(s$y, s$starts, s$lens), mean_var(s$y, cut$starts, cut$lens))
    })
    boot_var <- var(res[1, ])
    z_own <- (res[1, ] - mean(x)) / sqrt(res[2, ])
    z_cut <- (res[1, ] - mean(x)) / sqrt(res[3, ])
    c(own = mean(res[2, ]) / boot_var, cut = mean(res[3, ]) / boot_var,
      closed = v0 / boot_var, sd_z_own = sd(z_own), sd_z_cut = sd(z_cut))
}
sb <- do.call(rbind, mclapply(seq_len(series), one_sb, mc.cores = cores))
cat("Stationary scheme, AR(1) 0.6, n = 400, l = 10, 300 resamples per series,", series, "series\n")
print(data.frame(quantity = c("mean resample variance / bootstrap variance, own blocks",
                              "mean resample variance / bootstrap variance, cut blocks",
                              "closed form / bootstrap variance",
                              "sd(z*), own blocks", "sd(z*), cut blocks"),
                 mean = colMeans(sb), mc_se = apply(sb, 2, sd) / sqrt(nrow(sb))),
      digits = 3, row.names = FALSE)

# The median of MA(1) t(4).
n <- 300
ma_t <- function(n) { e <- rt(n + 1L, 4); e[-1L] + 0.8 * e[-(n + 1L)] }
truth_sims <- unlist(mclapply(seq_len(20), function(k) {
    set.seed(1e5 + k)
    replicate(1000, median(ma_t(n)))
}, mc.cores = cores))
true_var <- var(truth_sims)
one_med <- function(seed, l = 8) {
    set.seed(seed)
    x <- ma_t(n)
    d <- ximra:::delete_d_length(n, l)
    dd <- ximra:::delete_d_jackknife(x, median, 1L, d)
    starts <- seq_len(n - l + 1L)
    vals <- vapply(starts, function(s) median(x[-(s - 1L + seq_len(l))]), numeric(1))
    d1 <- (n - l)^2 / (n * l * length(vals)) * sum((vals - mean(vals))^2)
    c(delete_d = dd, delete_block = d1)
}
med <- do.call(rbind, mclapply(seq_len(series), one_med, mc.cores = cores))
cat(sprintf("\nMedian of MA(1) 0.8 t(4), n = %d, l = 8, d = %d; true variance %.5f from %d series\n",
            n, ximra:::delete_d_length(n, 8), true_var, length(truth_sims)))
print(data.frame(jackknife = colnames(med), mean_over_truth = colMeans(med) / true_var,
                 mc_se = apply(med, 2, sd) / sqrt(nrow(med)) / true_var,
                 sd_over_truth = apply(med, 2, sd) / true_var,
                 q05 = apply(med, 2, quantile, 0.05) / true_var,
                 q95 = apply(med, 2, quantile, 0.95) / true_var),
      digits = 3, row.names = FALSE)
