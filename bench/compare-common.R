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
