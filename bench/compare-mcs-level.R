# Level of mcs() with dependent losses: ten equal models (the set of best
# models is all ten), equicorrelated 0.5 normal losses made AR(1) with
# phi = 0.5; the rate at which some model is eliminated at alpha = 5% (the
# first test rejects), for T_R and T_max, studentized within each resample
# or by the paper's bootstrap variances, at block lengths from the automatic
# one to 25, with the Monte Carlo standard errors.
#
#   Rscript bench/compare-mcs-level.R [--lib DIR] [--cores C] [--reps N] [--n T] [--R B]
#                                     [--ar PHI] [--blocks auto,10,25]
#
# Replications run over C forked cores (default 4; the machine is shared);
# each seeds itself, and both statistics and both studentizations of a
# replication use the same resamples, so a rerun gives the same table.

source("bench/compare-common.R")
cores <- as.integer(opt("--cores", "4"))
reps <- as.integer(opt("--reps", "1000"))
n <- as.integer(opt("--n", "500"))
B <- as.integer(opt("--R", "1000"))
phi <- as.numeric(opt("--ar", "0.5"))

draw <- function(n, m = 10L, rho = 0.5, ar = 0.5) {
    X <- sqrt(rho) * rnorm(n) + sqrt(1 - rho) * matrix(rnorm(n * m), n)
    if (ar == 0) return(X)
    apply(X, 2L, function(v) as.numeric(stats::filter(v, ar, "recursive")) * sqrt(1 - ar^2))
}
blocks <- lapply(strsplit(opt("--blocks", "auto,10,25"), ",")[[1L]],
                 function(b) if (b == "auto") b else as.numeric(b))
ways <- expand.grid(statistic = c("TR", "Tmax"), studentize = c("resample", "fixed"),
                    stringsAsFactors = FALSE)

res <- mclapply(seq_len(reps), function(r) {
    set.seed(3e5 + r)
    L <- draw(n, ar = phi)
    seed <- .Random.seed
    out <- numeric(0)
    for (b in blocks) {
        for (w in seq_len(nrow(ways))) {
            assign(".Random.seed", seed, envir = globalenv())
            m <- mcs(L, alpha = 0.05, statistic = ways$statistic[w], R = B, block_len = b,
                     studentize = ways$studentize[w], progress = FALSE)
            out <- c(out, !all(m$included), attr(m, "block_len"))
        }
    }
    out
}, mc.cores = cores)
res <- do.call(rbind, res)
rows <- list()
col <- 1L
for (b in blocks) {
    for (w in seq_len(nrow(ways))) {
        rows[[length(rows) + 1L]] <- data.frame(
            block_len = if (identical(b, "auto")) sprintf("auto (mean %.1f)", mean(res[, col + 1L])) else b,
            statistic = ways$statistic[w], studentize = ways$studentize[w],
            eliminated = rate(res[, col] == 1))
        col <- col + 2L
    }
}
cat(sprintf(paste("\n## MCS level: ten equal models, AR(1) %g losses, n = %d; some model eliminated",
                  "at 5%%, %d replications, R = %d (MC SE)\n\n"), phi, n, reps, B))
print(do.call(rbind, rows), row.names = FALSE, right = FALSE)
