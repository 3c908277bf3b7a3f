# The C floor of the block bootstrap of the mean (bench/floor-loop.c), built
# with R CMD SHLIB into a directory of its own and loaded into this R
# process, and the closed forms of the bootstrap variance of the mean that
# validate it. Sourced by bench/speed-engine.R, its children and
# bench/speed-floor-check.R.

floor_schemes <- c(moving = 0L, circular = 1L, stationary = 2L)

# Compiles bench/floor-loop.c into dir (unless a build newer than the source
# is there already: the children of one run share it) and loads it.
floor_load <- function(bench_dir, dir = file.path(tempdir(), "ximra_floor")) {
    dir.create(dir, showWarnings = FALSE, recursive = TRUE)
    src <- file.path(bench_dir, "floor-loop.c")
    so <- file.path(dir, paste0("floor-loop", .Platform$dynlib.ext))
    if (!file.exists(so) || file.mtime(so) < file.mtime(src)) {
        # A private copy: R CMD SHLIB writes its object file beside the source.
        file.copy(src, file.path(dir, "floor-loop.c"), overwrite = TRUE)
        status <- system2(file.path(R.home("bin"), "R"),
                          c("CMD", "SHLIB", "-o", shQuote(so), shQuote(file.path(dir, "floor-loop.c"))),
                          stdout = FALSE, stderr = FALSE)
        if (status != 0) stop("compiling bench/floor-loop.c failed")
    }
    dll <- dyn.load(so)
    sym <- getNativeSymbolInfo("floor_block_mean", dll)
    fill <- getNativeSymbolInfo("floor_index_fill", dll)
    f <- function(x, R, l, scheme) .Call(sym, x, as.integer(R), as.double(l), floor_schemes[[scheme]])
    # The floor of keep_indices = TRUE: an n x R integer matrix written once.
    attr(f, "index_fill") <- function(n, R, l) .Call(fill, as.double(n), as.double(R), as.integer(l))
    memset <- getNativeSymbolInfo("floor_index_memset", dll)
    attr(f, "index_memset") <- function(n, R, huge) .Call(memset, as.double(n), as.double(R), huge)
    f
}

# The bootstrap variance of the resample mean, exactly (not by simulation).
# Moving and circular: ceiling(n / l) independent blocks, each a uniform
# draw among the n - l + 1 (moving) or n (circular, wrapping) starts, the last
# block cut to n - (b - 1) l values; the variance is the sum of the blocks'
# variances over n^2. Stationary (Politis and Romano 1994, Lemma 1): the
# resample is a chain that moves on by one with probability 1 - p and jumps
# to a uniform start otherwise, so
#   Var* = C(0) / n + 2 / n sum_{k=1}^{n-1} (1 - k/n) (1 - p)^k C(k),
# with C the circular autocovariances of the series (divisor n).
closed_form_variance <- function(x, l, scheme) {
    n <- length(x)
    if (scheme == "stationary") {
        p <- 1 / l
        xc <- x - mean(x)
        C <- vapply(0:(n - 1), function(k) sum(xc * xc[(seq_len(n) - 1 + k) %% n + 1]) / n, 0)
        k <- seq_len(n - 1)
        return(C[1] / n + 2 / n * sum((1 - k / n) * (1 - p)^k * C[-1]))
    }
    b <- ceiling(n / l)
    last <- n - (b - 1) * l
    starts <- if (scheme == "moving") seq_len(n - l + 1) else seq_len(n)
    xx <- c(x, x)
    block_sums <- function(len) vapply(starts, function(s) sum(xx[s:(s + len - 1)]), 0)
    pop_var <- function(v) mean((v - mean(v))^2)
    ((b - 1) * pop_var(block_sums(l)) + pop_var(block_sums(last))) / n^2
}

# Sample variance of draws with its Monte Carlo standard error
# (sqrt((m4 - s^4) / R), the delta method for a variance).
mc_variance <- function(t) {
    d <- t - mean(t)
    v <- mean(d^2)
    c(var = v, se = sqrt((mean(d^4) - v^2) / length(t)))
}
