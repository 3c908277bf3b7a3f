# What the Monte Carlo studies share: numbers from the environment and the
# package from the worktree's library (XIMRA_LIB, default .lib).
env_num <- function(name, default) {
    v <- Sys.getenv(name, "")
    if (nzchar(v)) as.numeric(v) else default
}
# The settings every coverage study reads from the environment: series per
# cell, replicates, inner replicates of "calibrated", cores and the table.
coverage_settings <- function(series, cores, out) {
    list(n_series = env_num("XIMRA_COV_SERIES", series), R = env_num("XIMRA_COV_R", 499),
         R2 = env_num("XIMRA_COV_R2", 49), cores = env_num("XIMRA_COV_CORES", cores),
         out_file = Sys.getenv("XIMRA_COV_OUT", out))
}
load_ximra <- function() {
    lib <- Sys.getenv("XIMRA_LIB", ".lib")
    if (dir.exists(lib)) .libPaths(c(lib, .libPaths()))
    suppressPackageStartupMessages({
        library(ximra)
        library(parallel)
    })
}

# The median by a partial sort, for statistics evaluated millions of times.
fast_median <- function(x) {
    n <- length(x)
    h <- (n + 1L) %/% 2L
    if (n %% 2L == 1L) sort.int(x, partial = h)[h] else
        sum(sort.int(x, partial = c(h, h + 1L))[c(h, h + 1L)]) / 2
}
col_median <- function(m) apply(m, 2L, fast_median)

# The correlation of the first and the j-th columns of a matrix of rows, with
# sums only: a lag-(j - 1) autocorrelation by blocks of blocks.
first_cor <- function(y, j) {
    n <- nrow(y)
    a <- y[, 1L]
    b <- y[, j]
    ma <- sum(a) / n
    mb <- sum(b) / n
    (sum(a * b) - n * ma * mb) / sqrt((sum(a * a) - n * ma^2) * (sum(b * b) - n * mb^2))
}

# ARFIMA(0, d, 0) of unit innovation variance, exactly, by circulant embedding.
arfima_acov <- function(d, n) {
    k <- seq_len(n - 1L)
    gamma(1 - 2 * d) / gamma(1 - d)^2 * cumprod(c(1, (k - 1 + d) / (k - d)))
}
arfima <- function(n, d) {
    acov <- arfima_acov(d, n + 1L)
    circ <- c(acov, rev(acov[-c(1L, n + 1L)]))
    ev <- pmax(Re(fft(circ)), 0)
    z <- complex(real = rnorm(length(circ)), imaginary = rnorm(length(circ)))
    Re(fft(sqrt(ev / length(circ)) * z))[seq_len(n)]
}
