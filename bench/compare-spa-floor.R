# Size of spa_test() where no model beats the benchmark: every model clearly
# worse, or the best one equal to the benchmark and the others worse, with
# independent and with AR(1) loss differentials. The statistic sits at its
# floor (0) whenever every sample mean is negative; those replications must
# give p = 1. Rejection rates at 5% with their Monte Carlo standard errors.
#
#   Rscript bench/compare-spa-floor.R [--lib DIR] [--cores C] [--reps N] [--R B]
#
# Replications run over C forked cores (default 4; the machine is shared);
# each seeds itself, so a rerun gives the same table.

source("bench/compare-common.R")
cores <- as.integer(opt("--cores", "4"))
reps <- as.integer(opt("--reps", "1000"))
B <- as.integer(opt("--R", "1000"))

# k differentials (benchmark minus model) with means mu (in standard
# deviations), equicorrelated 0.5, optionally AR(1).
draw <- function(n, mu, ar) {
    k <- length(mu)
    X <- sqrt(0.5) * rnorm(n) + sqrt(0.5) * matrix(rnorm(n * k), n)
    if (ar != 0) {
        X <- apply(X, 2L, function(v) as.numeric(stats::filter(v, ar, "recursive")) * sqrt(1 - ar^2))
    }
    sweep(X, 2L, mu, "+")
}

designs <- list(
    list("5 models, all worse by 0.5 sd, i.i.d., n = 250, block 2", 250, rep(-0.5, 5), 0, 2),
    list("5 models, best equal, 4 worse by 0.5 sd, i.i.d., n = 250, block 2", 250, c(0, rep(-0.5, 4)), 0, 2),
    list("20 models, best equal, 19 worse by 0.2 sd, i.i.d., n = 250, block 2", 250, c(0, rep(-0.2, 19)), 0, 2),
    list("5 models, all worse by 0.5 sd, AR(1) 0.5, n = 500, auto block", 500, rep(-0.5, 5), 0.5, "auto"),
    list("5 models, best equal, 4 worse by 0.5 sd, AR(1) 0.5, n = 500, auto block", 500, c(0, rep(-0.5, 4)), 0.5, "auto"))

rows <- list()
for (stud in c("resample", "fixed")) {
    for (des in designs) {
        p <- do.call(rbind, mclapply(seq_len(reps), function(r) {
            set.seed(2e5 + r)
            d <- draw(des[[2L]], des[[3L]], des[[4L]])
            spa_test(differentials = d, R = B, block_len = des[[5L]], studentize = stud,
                     progress = FALSE)$p.value
        }, mc.cores = cores))
        rows[[length(rows) + 1L]] <- data.frame(design = des[[1L]], studentize = stud,
                                                RC = rate(p[, 1] <= 0.05), SPA_l = rate(p[, 2] <= 0.05),
                                                SPA_c = rate(p[, 3] <= 0.05), SPA_u = rate(p[, 4] <= 0.05))
        cat(sprintf("%s [%s]: done\n", des[[1L]], stud))
    }
}
cat(sprintf("\n## SPA at the null's edge: rejection rates at 5%% (MC SE), %d replications, R = %d\n\n",
            reps, B))
print(do.call(rbind, rows), row.names = FALSE, right = FALSE)
