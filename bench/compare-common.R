# What the forecast-comparison scripts share: their options, the package
# from the worktree's library, and a rate with its Monte Carlo standard error.
# Run from the package root: source("bench/compare-common.R").

compare_args <- commandArgs(trailingOnly = TRUE)
opt <- function(name, default) {
    if (name %in% compare_args) compare_args[[match(name, compare_args) + 1L]] else default
}
lib <- opt("--lib", ".lib")
# --bench-lib: where bench is, when it is in a private library.
.libPaths(c(lib, opt("--bench-lib", lib), .libPaths()))
suppressPackageStartupMessages({
    library(ximra)
    library(parallel)
})

rate <- function(hits) {
    p <- mean(hits)
    sprintf("%.3f (%.3f)", p, sqrt(p * (1 - p) / length(hits)))
}

# The sizes of the speed scripts (--models, --n, --R, with their defaults)
# and their losses: m models over n periods sharing a N(0, 1) factor, their
# means spread over 0-0.3. Sets m, n, R and losses where it is called.
speed_case <- function(models, n, R) {
    m <- as.integer(opt("--models", models))
    n <- as.integer(opt("--n", n))
    set.seed(7)
    losses <- matrix(rnorm(n * m), n, dimnames = list(NULL, paste0("m", seq_len(m)))) +
        rnorm(n) + rep(seq(0, 0.3, length.out = m), each = n)
    list2env(list(m = m, n = n, R = as.integer(opt("--R", R)), losses = losses), parent.frame())
    invisible()
}
