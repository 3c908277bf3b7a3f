# The table of critical values of the self-normalised interval under long
# memory that boot_ci's "self_normalised_lm" reads (R/sysdata.rda, beside the
# fixed-b table): for d on a grid from 0 to 0.49, the quantiles of
# U_H = B_H(1)^2 / int_0^1 (B_H(r) - r B_H(1))^2 dr, B_H fractional Brownian
# motion of H = d + 1/2, from 50000 paths of fractional Gaussian noise of
# 1000 steps each (exact, by circulant embedding), one stream per d.
#   Rscript tools/sn-long-memory-table.R [CORES]     (from the repository root)
# About a minute on 4 cores; rebuild the package after. XIMRA_LIB names the
# library it builds into (default .lib).
source(file.path("tools", "sysdata-tables.R"))
paths <- 50000L
steps <- 1000L
d <- c(seq(0, 0.45, by = 0.025), 0.475, 0.49)
probs <- c(0.8, 0.9, 0.95, 0.975, 0.99, 0.995)
began <- proc.time()[[3L]]
q <- parallel::mclapply(seq_along(d), function(i) {
    set.seed(20100301L + i, kind = "Mersenne-Twister", normal.kind = "Inversion")
    u <- vapply(seq_len(paths), function(p) ns$sn_statistic(ns$fgn(steps, d[i] + 0.5)), 1)
    stats::quantile(u, probs, type = 8, names = FALSE)
}, mc.cores = cores, mc.preschedule = FALSE)
sn_lm_table <- list(d = d, probs = probs, quantiles = matrix(unlist(q), length(probs)),
                    paths = paths, steps = steps)
save_table("sn_lm_table", sn_lm_table)
cat(sprintf("R/sysdata.rda: sn_lm_table, %d values of d; %.1f minutes on %d cores\n", length(d),
            (proc.time()[[3L]] - began) / 60, cores))
print(round(rbind(d = d, sn_lm_table$quantiles), 2))
