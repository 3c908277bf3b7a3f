# The statistic-aware block-length rules: Hall, Horowitz and Jing (1995) and
# the nonparametric plug-in of Lahiri, Furukawa and Lee (2007) with its
# jackknife-after-bootstrap.

# Hall, Horowitz and Jing (1995) -----------------------------------------------

hhj_rule <- function(ctx, pilot, sub_len, max_len, R) {
    n <- ctx$n
    k <- c(variance = 3, bias = 3, "one-sided" = 4, "two-sided" = 5)[[ctx$target]]
    if (is.null(pilot)) pilot <- max(1, round(n^(1 / 5)))
    pilot <- check_whole(pilot, "pilot", 1, n - 1, "the length of x minus 1")
    if (is.null(sub_len)) sub_len <- round(n^(1 / 5) * n^(1 / k))
    m <- check_whole(sub_len, "sub_len", 3, n - 1, "the length of x minus 1")
    grid <- seq_len(m - 1L)

    # The subsample estimates do not depend on the pilot: computed once.
    # Distribution targets are evaluated at points fixed by the first pilot.
    points <- NULL
    full_phi <- function(l) {
        if (ctx$exact) return(series_phi(ctx$y, l, ctx$scheme))
        rep <- full_replicates(ctx, l, max(R, 1000L))
        if (is.null(points) && ctx$target %in% c("one-sided", "two-sided"))
            points <<- target_points(sqrt(n) * (rep$tt - ctx$stat$one(ctx$data)), ctx$target)
        phi_from_replicates(matrix(rep$tt), ctx$stat$one(ctx$data), n, ctx$target, points)
    }
    phi_first <- full_phi(pilot)
    sub <- if (ctx$exact) list(mean_phi(ctx$y, m, grid, ctx$scheme)) else
        hhj_sub_replicates(ctx, m, grid, R, points)

    l_star <- pilot
    path <- pilot
    converged <- FALSE
    for (iter in seq_len(20L)) {
        phi_n <- if (iter == 1L) phi_first else full_phi(l_star)
        mse <- numeric(length(grid))
        for (q in seq_along(sub)) mse <- mse + colMeans((sub[[q]] - phi_n[q])^2)
        if (!any(is.finite(mse)))
            stop_arg("the inner bootstrap estimates are not finite: the statistic overflows on the resamples")
        l_m <- grid[which.min(mse)]
        l_new <- min(max(round((n / m)^(1 / k) * l_m), 1), floor(max_len))
        if (l_new == l_star) {
            converged <- TRUE
            break
        }
        # A cycle stops the iteration: its last value is taken.
        if (l_new %in% path) {
            l_star <- l_new
            path <- c(path, l_new)
            break
        }
        l_star <- l_new
        path <- c(path, l_new)
    }
    list(len = l_star,
         details = list(pilot = pilot, sub_len = m, k = k, iterations = iter, path = path,
                        converged = converged, grid = grid, mse = mse, R = if (!ctx$exact) R))
}

# The subsample estimates phi_{i,m}(l), i = 1..n - m + 1, for l in grid: a
# list with one matrix (subsamples x grid) per component of phi.
hhj_sub_replicates <- function(ctx, m, grid, R, points) {
    n <- ctx$n
    n_sub <- n - m + 1L
    n_comp <- if (ctx$target == "one-sided") 2L else 1L
    out <- rep(list(matrix(NA_real_, n_sub, length(grid))), n_comp)
    t0 <- ctx$stat$windows(ctx$data, m, seq_len(n_sub))
    if (is.null(t0)) t0 <- vapply(seq_len(n_sub), function(i) {
        rows <- i:(i + m - 1L)
        ctx$stat$one(if (is.matrix(ctx$data)) ctx$data[rows, , drop = FALSE] else ctx$data[rows],
                     sprintf("subsample %d", i))
    }, numeric(1))
    if (!all(is.finite(t0))) {
        stop_arg(sprintf(paste("statistic returned a value that is not finite on %d of the %d",
                               "subsamples of length %d while choosing the block length"),
                         sum(!is.finite(t0)), n_sub, m))
    }
    # One run of R resamples of every subsample for every block length of
    # the grid, block length by block length, subsample by subsample.
    per_length <- as.double(R) * n_sub
    layout <- function(rows) {
        list(l = grid[(rows - 1L) %/% per_length + 1L],
             shift = ((rows - 1L) %% per_length) %/% R)
    }
    tt <- resample_replicates(ctx, m, per_length * length(grid), layout)$tt
    tt <- array(tt, c(R, n_sub, length(grid)))
    for (g in seq_along(grid)) {
        phi <- matrix(phi_from_replicates(matrix(tt[, , g], R, n_sub), t0, m, ctx$target, points),
                      nrow = n_comp)
        for (q in seq_len(n_comp)) out[[q]][, g] <- phi[q, ]
    }
    out
}

# The exact bootstrap variance of sqrt(n) times the resample mean of the
# whole centred series y: the intervals' closed form (block_mean_variance()).
series_phi <- function(y, l, scheme) length(y) * block_mean_variance(y, l, scheme)

# The same variance for every subsample of length m of y at once, for each
# block length in lens (moving, circular or stationary blocks inside the
# subsample): a matrix with one row per subsample.
mean_phi <- function(y, m, lens, scheme) {
    n <- length(y)
    n_sub <- n - m + 1L
    first <- seq_len(n_sub)
    pre <- c(0, cumsum(y))
    out <- matrix(NA_real_, n_sub, length(lens))
    if (random_lengths(scheme)) {
        cov <- if (m == n) matrix(autocov(y, n - 1L), 1L) else sub_autocov(y, m, pre)
        w <- vapply(lens, function(l) stationary_weights(m, l), numeric(m))
        return(cov %*% matrix(w, m))
    }
    for (g in seq_along(lens)) {
        l <- lens[g]
        # Blocks that lie inside a subsample: a window of m - l + 1 sums.
        sums <- as.vector(scheme_block_sums(y, l, "moving"))
        w <- m - l + 1L
        c1 <- c(0, cumsum(sums))
        c2 <- c(0, cumsum(sums^2))
        s1 <- c1[first + w] - c1[first]
        s2 <- c2[first + w] - c2[first]
        count <- w
        if (wraps(scheme) && l > 1L) {
            # Blocks that run past the subsample's end and on from its start.
            for (wr in seq_len(l - 1L)) {
                s <- (pre[first + m] - pre[first + m - l + wr]) + (pre[first + wr] - pre[first])
                s1 <- s1 + s
                s2 <- s2 + s^2
            }
            count <- m
        }
        out[, g] <- (s2 / count - (s1 / count)^2) / l
    }
    out
}

# Autocovariances C_i(k), k = 0..m-1, of every subsample of length m, each
# centred at its own mean and divided by m.
sub_autocov <- function(y, m, pre) {
    n <- length(y)
    first <- seq_len(n - m + 1L)
    a <- (pre[first + m] - pre[first]) / m
    cov <- matrix(0, length(first), m)
    for (k in 0:(m - 1L)) {
        cp <- c(0, cumsum(y[seq_len(n - k)] * y[seq_len(n - k) + k]))
        sxy <- cp[first + m - k] - cp[first]
        sx <- pre[first + m - k] - pre[first]
        sy <- pre[first + m] - pre[first + k]
        cov[, k + 1L] <- (sxy - a * (sx + sy) + (m - k) * a^2) / m
    }
    cov
}

# Lahiri, Furukawa and Lee (2007) ----------------------------------------------

nppi_rule <- function(ctx, pilot, del_len, max_len, R) {
    n <- ctx$n
    # The two-sided target's estimator has variance of order l^3 / n, so its
    # length grows as n^(1/5), as in the subsampling rule's k = 5.
    r <- c(variance = 1, bias = 1, "one-sided" = 2, "two-sided" = 3)[[ctx$target]]
    if (is.null(pilot)) pilot <- max(2, round(n^(1 / (r + 4))))
    l <- check_whole(pilot, "pilot", 1, floor((n - 1) / 2), "half the length of x")
    n_blocks <- length(block_starts(ctx$scheme, n, l))
    if (is.null(del_len)) del_len <- max(1, floor((if (r == 1) 1 else 0.1) * n^(1 / 3) * l^(2 / 3)))
    m <- check_whole(del_len, "del_len", 1, n_blocks - 1L, "the number of blocks minus 1")
    n_runs <- n_blocks - m + 1L
    noise_share <- 0

    if (ctx$exact) {
        phi_l <- series_phi(ctx$y, l, ctx$scheme)
        phi_2l <- series_phi(ctx$y, 2L * l, ctx$scheme)
        phi_del <- mean_phi_deleted(ctx$y, l, m, ctx$scheme)
        used <- n_runs
    } else {
        # Enough resamples that each run of deleted blocks is avoided by about
        # a hundred of them.
        R <- max(R, jab_resamples(n, l, n_blocks, m))
        t0 <- ctx$stat$one(ctx$data)
        control <- ctx$target == "variance" && !is.null(ctx$influence)
        linear <- if (control) ctx$influence
        first <- full_replicates(ctx, l, R, keep_starts = TRUE, linear = linear)
        second <- full_replicates(ctx, 2L * l, R, linear = linear)
        points <- target_points(sqrt(n) * (first$tt - t0), ctx$target)
        phi_l <- phi_from_replicates(matrix(first$tt), t0, n, ctx$target, points)
        phi_2l <- phi_from_replicates(matrix(second$tt), t0, n, ctx$target, points)
        if (!all(is.finite(c(phi_l, phi_2l))))
            stop_arg("the inner bootstrap estimates are not finite: the statistic overflows on the resamples")
        jab <- jab_deleted(first$tt - t0, first$starts, n_blocks, m, n, ctx$target, points)
        phi_del <- jab$phi
        used <- jab$used
        if (used < 2L) {
            stop_arg("too few resamples avoid the deleted blocks for the jackknife-after-bootstrap: ",
                     "increase R or decrease del_len")
        }
        d <- first$tt - t0
        contrib <- switch(ctx$target, variance = n * (d - mean(d))^2, bias = n * d, NULL)
        if (control) {
            # The statistic's linear part on the same resamples, whose
            # estimates are known exactly, takes out the Monte Carlo error the
            # two share (a control variate: Davison and Hinkley 1997, sect. 9.3).
            y <- ctx$influence
            lin <- function(v) phi_from_replicates(matrix(v), 0, n, "variance", NULL)
            phi_l <- phi_l - lin(first$lin) + series_phi(y, l, ctx$scheme)
            phi_2l <- phi_2l - lin(second$lin) + series_phi(y, 2L * l, ctx$scheme)
            lin_jab <- jab_deleted(first$lin, first$starts, n_blocks, m, n, "variance", NULL)
            phi_del <- phi_del - lin_jab$phi + mean_phi_deleted(y, l, m, ctx$scheme)
            contrib <- contrib - n * (first$lin - mean(first$lin))^2
        }
        # What is left of the Monte Carlo error is subtracted from the
        # jackknife variance.
        spread <- if (is.null(contrib)) phi_l * (1 - phi_l) else stats::var(contrib)
    }
    bias <- 2 * (phi_l - phi_2l)
    # Pseudo-values over the runs that some resample avoids.
    pseudo <- (n_blocks * rep(phi_l, each = nrow(phi_del)) - (n_blocks - m) * phi_del) / m
    dev2 <- colMeans((pseudo - rep(phi_l, each = nrow(phi_del)))^2, na.rm = TRUE)
    variance <- m / (n_blocks - m) * dev2
    if (!ctx$exact) {
        net <- jab_variance_net(variance, spread, jab$count, R, n_blocks, m,
                                if (ctx$target == "variance") 2 else 1)
        variance <- net$variance
        # A jackknife variance of 0 (a statistic constant over the resamples).
        noise_share <- if (is.na(net$share)) 0 else net$share
        if (noise_share > 0.9) {
            warn_user(sprintf(paste(
                "Monte Carlo error makes up about %d%% of the jackknife-after-bootstrap variance;",
                "what is left after subtracting it is uncertain: increase R"),
                as.integer(round(100 * noise_share))), call = user_call())
        }
    }
    c1 <- n * variance / l^r
    c2 <- l * bias
    raw <- (2 * sum(c2^2) / (r * sum(c1)))^(1 / (r + 2)) * n^(1 / (r + 2))
    if (!is.finite(raw)) raw <- if (sum(c2^2) == 0) 1 else max_len
    list(len = min(max(raw, 1), max_len),
         details = list(l = l, del_len = m, r = r, phi_l = phi_l, phi_2l = phi_2l, bias = bias,
                        variance = variance, c1 = c1, c2 = c2, raw = raw, runs = n_runs,
                        runs_used = used, noise_share = noise_share, R = if (!ctx$exact) R,
                        control = !ctx$exact && ctx$target == "variance" && !is.null(ctx$influence)))
}

# The exact estimate without each run of m consecutive blocks of length l: the
# variance of the sums of the blocks kept, over l.
mean_phi_deleted <- function(y, l, m, scheme) {
    sums <- as.vector(scheme_block_sums(y, l, scheme))
    n_blocks <- length(sums)
    runs <- seq_len(n_blocks - m + 1L)
    c1 <- c(0, cumsum(sums))
    c2 <- c(0, cumsum(sums^2))
    kept <- n_blocks - m
    s1 <- (c1[n_blocks + 1L] - (c1[runs + m] - c1[runs])) / kept
    s2 <- (c2[n_blocks + 1L] - (c2[runs + m] - c2[runs])) / kept
    matrix((s2 - s1^2) / l)
}

# The jackknife-after-bootstrap of Lahiri (2002) without new resampling: for
# each run j of m consecutive blocks, the estimate from the first-level
# resamples none of whose blocks lies in the run. d holds T* - T, starts the
# resamples' block indices (one column per resample). A resample avoids run j
# when j falls in a gap between its sorted starts, so each resample adds its
# values to whole ranges of runs, accumulated as differences.
jab_deleted <- function(d, starts, n_blocks, m, n, target, points) {
    b <- nrow(starts)
    k <- ncol(starts)
    n_runs <- n_blocks - m + 1L
    key <- sort.int(rep(0:(k - 1L), each = b) * (n_blocks + 1) + starts, method = "radix")
    sorted <- matrix(key %% (n_blocks + 1), b, k)
    lo <- rbind(1, sorted + 1)
    hi <- pmin(rbind(sorted - m, n_runs), n_runs)
    ok <- lo <= hi
    who <- col(lo)[ok]
    lo <- lo[ok]
    hi <- hi[ok]
    ranges <- function(w) {
        acc <- numeric(n_runs + 1L)
        s <- rowsum(c(w, -w), c(lo, hi + 1), reorder = FALSE)
        at <- as.integer(rownames(s))
        acc[at] <- acc[at] + s[, 1L]
        cumsum(acc)[seq_len(n_runs)]
    }
    count <- ranges(rep(1, length(who)))
    comp <- switch(target,
        variance = list(d, d^2),
        bias = list(d),
        "one-sided" = list(sqrt(n) * d <= points[1L], sqrt(n) * d <= points[2L]),
        "two-sided" = list(abs(sqrt(n) * d) <= points))
    sums <- lapply(comp, function(v) ranges(as.double(v)[who]))
    need <- if (target == "variance") 2 else 1
    keep <- count >= need
    phi <- switch(target,
        variance = cbind(n * (sums[[2L]] - sums[[1L]]^2 / count) / (count - 1)),
        bias = cbind(n * sums[[1L]] / count),
        do.call(cbind, lapply(sums, function(s) s / count)))
    phi[!keep, ] <- NA
    list(phi = phi, used = sum(keep), count = count)
}
