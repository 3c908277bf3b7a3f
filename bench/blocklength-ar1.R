# Monte Carlo study of the block-length rules on AR(1) series: the median
# choice over many series against the theoretical optimum, as n grows.
#
#   Rscript bench/blocklength-ar1.R [--lib DIR] [--series N] [--out FILE]
#
# The optimum of the moving (and circular) block bootstrap for the variance of
# the mean: the estimator's bias is -G / l and its variance (4/3) g(0)^2 l / n,
# with G = sum_k |k| R(k) and g(0) = sum_k R(k) (Kuensch 1989; Hall, Horowitz
# and Jing 1995; Lahiri 2003, ch. 7), so the MSE G^2 / l^2 + (4/3) g(0)^2 l / n
# is smallest at l = (3/2)^(1/3) (G / g(0))^(2/3) n^(1/3). For an AR(1),
# G / g(0) = 2 phi / (1 - phi^2). The stationary bootstrap's variance constant
# is 2 g(0)^2, hence its optimum (2 phi / (1 - phi^2))^(2/3) n^(1/3).

args <- commandArgs(trailingOnly = TRUE)
value <- function(name, default = NULL) {
    i <- match(name, args)
    if (is.na(i) || i == length(args)) default else args[[i + 1L]]
}
lib <- value("--lib")
if (!is.null(lib)) .libPaths(c(lib, .libPaths()))
library(ximra)
n_series <- as.integer(value("--series", "400"))
out_file <- value("--out")
cores <- min(4L, parallel::detectCores())

l_opt <- function(phi, n, scheme = "moving") {
    base <- (2 * phi / (1 - phi^2))^(2 / 3) * n^(1 / 3)
    if (scheme == "stationary") base else (3 / 2)^(1 / 3) * base
}

rules <- list(
    "pw" = function(x) block_length(x)[1, "circular"],
    "hhj" = function(x) block_length(x, "hhj")$len,
    "nppi" = function(x) block_length(x, "nppi")$len,
    "pw, stationary" = function(x) block_length(x)[1, "stationary"],
    "hhj, stationary" = function(x) block_length(x, "hhj", scheme = "stationary")$len
)

cells <- expand.grid(phi = c(0.3, 0.6, 0.9), n = c(1000, 4000, 16000))
rows <- list()
for (ci in seq_len(nrow(cells))) {
    phi <- cells$phi[ci]
    n <- cells$n[ci]
    t_start <- proc.time()[["elapsed"]]
    res <- parallel::mclapply(seq_len(n_series), function(s) {
        set.seed(1e5 * ci + s)
        x <- as.numeric(stats::arima.sim(list(ar = phi), n))
        vapply(rules, function(f) f(x), numeric(1))
    }, mc.cores = cores, mc.set.seed = FALSE)
    res <- do.call(rbind, res)
    for (r in names(rules)) {
        v <- res[, r]
        opt <- l_opt(phi, n, if (grepl("stationary", r)) "stationary" else "moving")
        q <- stats::quantile(v, c(0.25, 0.5, 0.75), names = FALSE)
        # Standard error of the median from the binomial interval of its rank.
        k <- stats::qbinom(c(0.16, 0.84), length(v), 0.5)
        se_med <- diff(sort(v)[pmax(1, k)]) / 2
        rows[[length(rows) + 1L]] <- data.frame(
            rule = r, phi = phi, n = n, optimum = round(opt, 2), median = q[2],
            se_median = round(se_med, 2), q25 = q[1], q75 = q[3],
            median_over_opt = round(q[2] / opt, 3))
    }
    message(sprintf("phi %.1f n %d: %.1f s", phi, n, proc.time()[["elapsed"]] - t_start))
}
tab <- do.call(rbind, rows)
tab <- tab[order(tab$rule, tab$phi, tab$n), ]
print(tab, row.names = FALSE)
if (!is.null(out_file)) {
    md <- c("| rule | phi | n | optimum | median (se) | quartiles | median / optimum |",
            "|---|---|---|---|---|---|---|",
            sprintf("| %s | %.1f | %d | %.2f | %g (%.2f) | %g-%g | %.3f |", tab$rule, tab$phi,
                    as.integer(tab$n), tab$optimum, tab$median, tab$se_median, tab$q25, tab$q75,
                    tab$median_over_opt))
    writeLines(md, out_file)
}
