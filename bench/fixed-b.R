# The fixed-b calibration (Shao and Politis 2013), outside CI:
#   Rscript bench/fixed-b.R
# 1. The calibrated levels a_L, a_U for conf = 0.95 by scheme and b = l / n.
# 2. The normal approximation the calibration uses at 20 blocks or more,
#    against inner resampling (800 per path), at b = 1/25.
# 3. Coverage of the fixed_b and fixed_b_perc intervals where the
#    calibration is exact by construction: i.i.d. Gaussian series of n = 100
#    with l = 10 (b = 0.1), beside the basic and percentile intervals they
#    calibrate; and at l = 20 (b = 0.2).
# 4. From the table (R/sysdata.rda), per scheme and root, the largest b whose
#    levels stay strictly inside (0, 1) at 90%, 95% and 99%, and the largest
#    whose levels R = 199 ... 1999 replicates reach at 95%; the mass the
#    table puts at 0 at b = 0.2 ... 0.5.
# Environment: XIMRA_FB_SERIES (default 1000), XIMRA_FB_CORES (4), XIMRA_LIB (.lib).
source("bench/mc-common.R")
load_ximra()
series <- env_num("XIMRA_FB_SERIES", 1000)
cores <- env_num("XIMRA_FB_CORES", 4)
ns <- asNamespace("ximra")

q_se <- function(p, lv) {
    vapply(lv, function(a) {
        k <- qbinom(c(0.16, 0.84), length(p), a)
        diff(sort(p)[pmax(1, k)]) / 2
    }, numeric(1))
}
grid <- expand.grid(scheme = c("moving", "circular", "nonoverlapping", "stationary"),
                    b = c(0.02, 0.05, 0.1, 0.2), stringsAsFactors = FALSE)
lev <- do.call(rbind, mclapply(seq_len(nrow(grid)), function(i) {
    p <- ns$fixed_b_pvalues(grid$scheme[i], 500, grid$b[i] * 500)
    lv <- ns$fixed_b_levels(p, 0.95)
    se <- q_se(p, lv)
    data.frame(scheme = grid$scheme[i], b = grid$b[i], a_lower = lv[1], se_lower = se[1],
               a_upper = lv[2], se_upper = se[2], paths = length(p))
}, mc.cores = cores))
cat("1. Calibrated levels for conf = 0.95 (nominal 0.025 and 0.975)\n")
print(lev, digits = 3, row.names = FALSE)

cmp <- do.call(rbind, lapply(c("moving", "circular", "stationary"), function(sc) {
    env <- ns$fixed_b_cache
    rm(list = ls(env), envir = env)
    p_norm <- ns$fixed_b_pvalues(sc, 500, 20, paths = 4000L)
    rm(list = ls(env), envir = env)
    old <- ns$normal_blocks
    assignInNamespace("normal_blocks", Inf, "ximra")
    p_mc <- ns$fixed_b_pvalues(sc, 500, 20, paths = 4000L, inner = 800L)
    assignInNamespace("normal_blocks", old, "ximra")
    lv <- c(0.025, 0.05, 0.95, 0.975)
    data.frame(scheme = sc, level = lv, normal = quantile(p_norm, lv, names = FALSE),
               resampled = quantile(p_mc, lv, names = FALSE), mc_se = q_se(p_mc, lv))
}))
cat("\n2. p-value quantiles at b = 1/25: normal approximation against 800 inner resamples (4000 paths each)\n")
print(cmp, digits = 3, row.names = FALSE)

cat(sprintf("\n3. i.i.d. N(0, 1), n = 100, R = 999, %d series (MC se %.3f at 0.95)\n", series,
            sqrt(0.95 * 0.05 / series)))
for (sc in c("circular", "moving")) for (l in c(10, 20)) {
    cover <- do.call(rbind, mclapply(seq_len(series), function(s) {
        set.seed(s)
        x <- rnorm(100)
        b <- ts_boot(x, mean, 999, l, sc, progress = FALSE)
        ci <- suppressWarnings(boot_ci(b, type = c("basic", "perc", "fixed_b", "fixed_b_perc")))
        ci$lower <= 0 & 0 <= ci$upper
    }, mc.cores = cores))
    cv <- colMeans(cover)
    cat(sprintf("   %s, l = %d: basic %.3f, perc %.3f, fixed_b %.3f, fixed_b_perc %.3f\n", sc, l,
                cv[1], cv[2], cv[3], cv[4]))
}

cat("\n4. The largest b of the table's grid whose levels stay inside (0, 1)\n")
bmax <- do.call(rbind, lapply(c("basic", "perc"), function(root) do.call(rbind, lapply(c(0.9, 0.95, 0.99), function(cf) {
    data.frame(root = root, conf = cf, t(vapply(ns$block_schemes, function(sc) ns$fixed_b_max(sc, cf, root), 1)))
}))))
print(bmax, row.names = FALSE)
cat("   ... and whose levels at 95% R replicates reach (1 / (R + 1)), percentile root\n")
reach <- do.call(rbind, lapply(c(199, 499, 999, 1999), function(R) {
    data.frame(R = R, t(vapply(ns$block_schemes, function(sc) ns$fixed_b_max(sc, 0.95, "perc", 1 / (R + 1)), 1)))
}))
print(reach, row.names = FALSE)
tab <- ns$fixed_b_table
cat("   the table's mass at 0 (percentile root; the basic root's is alike) at b =",
    paste(tab$b[tab$b >= 0.2], collapse = ", "), "\n")
for (sc in ns$block_schemes) {
    m0 <- vapply(which(tab$b >= 0.2), function(k) max(c(0, tab$probs[tab$perc[, k, sc] <= 0])), 1)
    cat(sprintf("   %-15s %s\n", sc, paste(format(m0, digits = 2), collapse = " ")))
}
