# Studentizing variances that hold for every statistic the intervals accept.

# The delete-d block jackknife: runs of d consecutive observations (rows)
# deleted in turn, every `step`-th start, with Kuensch's (1989) scaling
# (n - d)^2 / (n d N) sum (theta_(i) - mean)^2 over the N runs. With
# d / sqrt(n) growing and d / n shrinking it is consistent for quantiles as
# well as for smooth statistics (Shao and Wu 1989 for i.i.d. data; the
# deleted runs, longer than the blocks, keep the dependence): d is
# max(l, n^(2/3)), which grows as n^(1/6) past sqrt(n).
delete_d_length <- function(n, block_len) {
    d <- max(as.integer(ceiling(block_len)), as.integer(ceiling(n^(2 / 3))))
    as.integer(min(d, n %/% 2))
}

# The statistic of a series with rows deleted, for the jackknives; its error
# says where it arose.
deleted_value <- function(stat, y, ...) {
    tryCatch(missing_as_double(stat(y, ...)), error = function(e) {
        pass_time_limit(e)
        stop_arg("statistic failed on a series with a block deleted (the block jackknife): ",
                 conditionMessage(e))
    })
}

delete_d_jackknife <- function(y, stat, index, d, step = 1L, ...) {
    n <- NROW(y)
    starts <- seq.int(1L, n - d + 1L, by = step)
    native <- if (is.null(dim(y)) && !...length()) native_column_statistic(stat)
    vals <- if (!is.null(native)) deleted_runs_native(native, y, d, starts, index)
    if (is.null(vals)) vals <- vapply(starts, function(s) {
        v <- deleted_value(stat, drop_rows(y, s - 1L + seq_len(d)), ...)
        if (!is.numeric(v) || length(v) < index) {
            stop_arg("statistic must return a numeric vector of the same length for every series")
        }
        v[index]
    }, numeric(1))
    if (!all(is.finite(vals))) return(NA_real_)
    N <- length(vals)
    # In doubles: n * d * N passes the integer range near n = 3,000.
    (n - d)^2 / (as.double(n) * d * N) * sum((vals - mean(vals))^2)
}

# The engine's statistic of y with d values deleted from each of `starts` on:
# two blocks, the values before the run and those after it; NULL when the
# engine does not take them.
deleted_runs_native <- function(native, y, d, starts, index) {
    n <- length(y)
    after <- starts + d
    out <- native(y, list(rbind(1L, (after - 1L) %% n + 1L), rbind(starts - 1L, n - after + 1L)))
    if (!is.null(out) && ncol(out) >= index) out[, index]
}

# The resamples' deletions start every step-th position: a run moved by a few
# positions changes the statistic little, and the resamples are many.
delete_d_step <- function(d) max(1L, d %/% 4L)

# The bootstrap variance of the resample mean under fixed-length blocks of
# length l, from the sums S_j of the blocks the scheme draws from (the
# overlapping ones within the series for the moving scheme, the n wrapped
# ones for the circular and stationary, the whole ones for the
# nonoverlapping): mean((S_j - mean(S))^2) / (l n_out) for resamples of n_out
# values, the Bartlett lag window on the autocovariances; for each column
# of x.
block_sums_variance <- function(x, l, scheme, n_out = NROW(x)) {
    sums <- scheme_block_sums(x, l, scheme)
    colMeans(sweep(sums, 2L, colMeans(sums))^2) / (as.double(l) * n_out)
}

# The sums of the blocks of length l the scheme draws from (a wrapped block
# runs on into the start of the series), a column for each column of x.
scheme_block_sums <- function(x, l, scheme) {
    x <- as.matrix(x)
    starts <- block_starts(scheme, nrow(x), l)
    cum <- rbind(0, apply(rbind(x, x), 2L, cumsum))
    cum[starts + l, , drop = FALSE] - cum[starts, , drop = FALSE]
}

# The bootstrap variance of the resample mean under a block scheme, for each
# column of x: the closed forms below, the one formula of the quantity for
# the intervals' studentization and the forecast comparisons' standard errors.
block_mean_variance <- function(x, block_len, scheme, n_out = NROW(x)) {
    if (random_lengths(scheme)) {
        return(apply(as.matrix(x), 2L, stationary_mean_variance, block_len))
    }
    block_sums_variance(x, as.integer(block_len), scheme, n_out)
}

# The stationary bootstrap variance of the resample mean in closed form
# (Politis and Romano 1994): the weights (1 - k/n) q^k + (k/n) q^(n-k),
# q = 1 - 1/l, on the autocovariances, from the circular wrap of the blocks.
stationary_mean_variance <- function(x, block_len) {
    x <- as.double(x)
    n <- length(x)
    sum(stationary_weights(n, block_len) * autocov(x, n - 1L)) / n
}

# The weights on the autocovariances at lags 0..n-1 (each lag k > 0 counted
# twice, for -k).
stationary_weights <- function(n, block_len) {
    q <- 1 - 1 / block_len
    k <- seq_len(n - 1L)
    c(1, 2 * ((1 - k / n) * q^k + (k / n) * q^(n - k)))
}

# The regenerative mean over whole blocks and its variance,
# sum_j (S_j - mu L_j)^2 / (sum_j L_j)^2, the same for the data's complete
# blocks and a resample's: the root and the interval share the centre mu.
regen_mean_and_variance <- function(sums, lens) {
    total <- sum(lens)
    mu <- sum(sums) / total
    c(mu, sum((sums - mu * lens)^2) / total^2)
}

# The sums of the blocks of y that start at `starts` and have lengths `lens`
# (regeneration blocks, a resample's blocks).
block_sums <- function(y, starts, lens) {
    cs <- c(0, cumsum(as.double(y)))
    cs[starts + lens] - cs[starts]
}

# The variance of a resample's mean from its own blocks, for every block
# scheme: sum_j (S_j - L_j ybar)^2 over n^2 - sum_j L_j^2. Given their
# lengths the blocks are drawn independently, and this denominator makes the
# estimate unbiased for the bootstrap variance of the resample mean, which
# the data's closed form is (block_mean_variance()): for k blocks of one
# length l it is n^2 (1 - 1/k), the k / (k - 1) correction of the n^2 of
# Goetze and Kuensch (1996), which is low by the share l / n; for the
# stationary scheme's random lengths (Politis and Romano 1994) n^2 alone is
# low by sum L_j^2 / n^2, about 2 l / n. NA with a single block.
resample_mean_variance <- function(y, starts, lens) {
    y <- as.double(y)
    n <- length(y)
    denom <- n^2 - sum(as.double(lens)^2)
    if (denom <= 0) return(NA_real_)
    sum((block_sums(y, starts, lens) - lens * mean(y))^2) / denom
}
