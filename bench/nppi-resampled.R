# NPPI by resampling against the exact rule on the mean (AR(1) 0.6, n = 400,
# variance target, moving blocks), at the default R: with the mean's
# influence values as control variate (what block_length() does for any
# statistic whose influence values it can estimate), and without it (the
# Monte Carlo error subtracted only).
# Outside CI:  Rscript bench/nppi-resampled.R
# Environment: XIMRA_NPPI_SERIES (default 100), XIMRA_NPPI_CORES (4), XIMRA_LIB (.lib).
source("bench/mc-common.R")
load_ximra()
series <- env_num("XIMRA_NPPI_SERIES", 100)
cores <- env_num("XIMRA_NPPI_CORES", 4)
ns <- asNamespace("ximra")
ctx_of <- function(x, exact, influence = NULL) {
    st <- ns$inner_statistic(if (exact) mean else function(v) sum(v) / length(v), FALSE, list())
    list(data = x, n = length(x), scheme = "moving", target = "variance", stat = st,
         exact = exact, y = x - mean(x), influence = influence)
}
one <- function(seed) {
    set.seed(seed)
    x <- as.numeric(arima.sim(list(ar = 0.6), 400))
    max_len <- ceiling(min(3 * sqrt(400), 400 / 3))
    exact <- ns$nppi_rule(ctx_of(x, TRUE), NULL, NULL, max_len, 5000L)$len
    cv <- ns$nppi_rule(ctx_of(x, FALSE, x - mean(x)), NULL, NULL, max_len, 5000L)
    sub <- suppressWarnings(ns$nppi_rule(ctx_of(x, FALSE), NULL, NULL, max_len, 5000L))
    c(exact = exact, control = cv$len, subtracted = sub$len, R = sub$details$R,
      share = sub$details$noise_share)
}
res <- do.call(rbind, mclapply(seq_len(series), one, mc.cores = cores))
within1 <- function(v) mean(abs(v - res[, "exact"]) <= 1)
tab <- data.frame(rule = c("control variate", "noise subtracted only"),
                  median_length = c(median(res[, "control"]), median(res[, "subtracted"])),
                  median_exact = median(res[, "exact"]),
                  share_within_one = c(within1(res[, "control"]), within1(res[, "subtracted"])),
                  mean_abs_diff = c(mean(abs(res[, "control"] - res[, "exact"])),
                                    mean(abs(res[, "subtracted"] - res[, "exact"]))))
print(tab, digits = 3, row.names = FALSE)
cat(sprintf("%d series; resamples per rule %d (default R = 5000 raised so each deleted run keeps ~100); noise share before subtraction: median %.2f\n",
            series, as.integer(median(res[, "R"])), median(res[, "share"])))
