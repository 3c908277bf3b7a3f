# The table of fixed-b levels that boot_ci reads (R/sysdata.rda): for each
# block scheme, each b = l / n of a grid and each root (basic, percentile),
# the quantile function of the limiting p-value, simulated as
# fixed_b_pvalues() simulates it for a series of 1000 values (its seed and
# inner resamples, with 20000 paths where a design simulated at once takes
# 2000 or 4000), at the probabilities of a grid dense in the tails. boot_ci
# interpolates in b and in the probability; b = 0 is the uniform law.
#   Rscript tools/fixed-b-table.R [CORES]     (from the repository root)
# It takes about ten minutes on 4 cores and writes R/sysdata.rda; rebuild the
# package after. XIMRA_LIB names the library it builds into (default .lib).
source(file.path("tools", "sysdata-tables.R"))
n <- 1000L
paths <- 20000L
lens <- c(1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16, 18, 20, 23, 26, 30, 35, 40, 45, 50, 60, 70, 80,
          90, 100, 115, 130, 150, 175, 200, 225, 250, 300, 350, 400, 450, 500)
schemes <- c("moving", "circular", "nonoverlapping", "stationary")
probs <- sort(unique(round(c(seq(0.0005, 0.01, by = 0.0005), seq(0.01, 0.1, by = 0.0025),
                             seq(0.1, 0.5, by = 0.01)), 6)))
probs <- sort(unique(c(probs, 1 - probs)))
grid <- expand.grid(l = lens, scheme = schemes, stringsAsFactors = FALSE)
began <- proc.time()[[3L]]
# The longest blocks first: they take the longest, and the cores stay busy.
order_run <- order(-grid$l)
q <- parallel::mclapply(order_run, function(i) {
    vapply(c("basic", "perc"), function(root) {
        p <- ns$fixed_b_pvalues(grid$scheme[i], n, grid$l[i], paths = paths, root = root)
        stats::quantile(p, probs, type = 8, names = FALSE)
    }, numeric(length(probs)))
}, mc.cores = cores, mc.preschedule = FALSE)
q[order_run] <- q
bad <- vapply(q, function(v) !is.numeric(v) || !identical(dim(v), c(length(probs), 2L)), logical(1))
if (any(bad)) stop("simulation failed at ", paste(which(bad), collapse = ", "))
# At b = 0 the p-value is uniform: its quantiles are the probabilities.
table_of <- function(root) {
    quantiles <- array(vapply(q, function(v) v[, root], numeric(length(probs))),
                       c(length(probs), length(lens), length(schemes)))
    with_zero <- array(probs, c(length(probs), length(lens) + 1L, length(schemes)),
                       dimnames = list(NULL, NULL, schemes))
    with_zero[, -1L, ] <- quantiles
    with_zero
}
fixed_b_table <- list(b = c(0, lens / n), probs = probs, quantiles = table_of("basic"),
                      perc = table_of("perc"), n = n, paths = paths)
save_table("fixed_b_table", fixed_b_table)
cat(sprintf("R/sysdata.rda: %d schemes, %d values of b, %d probabilities, two roots; %.1f minutes on %d cores\n",
            length(schemes), length(lens) + 1L, length(probs), (proc.time()[[3L]] - began) / 60, cores))
