# Block lengths for a smooth statistic by the Politis-White plug-in applied
# to the statistic's estimated influence series: the variance of such a
# statistic is, to first order, that of the mean of its influence values
# (Kuensch 1989, sect. 3; Politis and White 2004 for the rule), so the
# series whose spectral quantities decide the block length is that one, not
# the data. For the variance the influence values are the centred squares,
# for the mean the centred data. Any other statistic of the marginal law (a
# symmetric function of the observations or rows) has its influence values
# estimated by the delete-one jackknife, n - 1 times theta_(.) - theta_(t);
# a statistic that depends on the order of the values has no such estimate,
# and the caller is told so.
influence_series <- function(x, stat, ...) {
    n <- NROW(x)
    if (identical(stat, base::mean) && !is.matrix(x)) return(x - mean(x))
    if (identical(stat, stats::var) && !is.matrix(x)) {
        sq <- (x - mean(x))^2
        return(sq - mean(sq))
    }
    if (!order_free(x, stat, ...)) return(NULL)
    del <- vapply(seq_len(n), function(t) as.double(stat(drop_rows(x, t), ...))[1L], numeric(1))
    if (!all(is.finite(del))) return(NULL)
    (n - 1) * (mean(del) - del)
}

# Does the statistic ignore the order of the observations? One reversal and
# one fixed shuffle are tried; a statistic of the order (a correlation of
# successive values) changes under either.
order_free <- function(x, stat, ...) {
    n <- NROW(x)
    t0 <- stat(x, ...)
    perm <- c(seq.int(2L, n, by = 2L), seq.int(1L, n, by = 2L))
    same <- function(idx) {
        v <- stat(if (is.matrix(x)) x[idx, , drop = FALSE] else x[idx], ...)
        isTRUE(all.equal(v, t0, tolerance = 1e-10))
    }
    same(rev(seq_len(n))) && same(perm)
}

# The number of first-level resamples the jackknife-after-bootstrap needs so
# that every run of m deleted blocks is avoided by about `keep` of them: a
# resample of b blocks drawn from N avoids a given run with probability
# (1 - m / N)^b (Lahiri 2002).
jab_resamples <- function(n, l, n_blocks, m, keep = 100L) {
    b <- ceiling(n / l)
    avoid <- (1 - m / n_blocks)^b
    as.integer(ceiling(keep / avoid))
}

# The jackknife-after-bootstrap variance with its Monte Carlo part taken out:
# each phi_(j) from c_j replicates scatters about its ideal value by the
# replicate spread times 1/c_j - 1/R, which enters the jackknife variance
# multiplied by (N - m) / m. What is left is floored at a twentieth of the
# raw variance, with the share that was noise reported.
jab_variance_net <- function(variance, spread, count, R, n_blocks, m, need) {
    inv <- mean(1 / count[count >= need] - 1 / R)
    noise <- (n_blocks - m) / m * spread * inv
    net <- pmax(variance - noise, variance / 20)
    list(variance = net, noise = noise, share = min(1, sum(noise) / sum(variance)))
}
