# The fixed-b calibrated block bootstrap (Shao and Politis 2013). With
# b = l / n held fixed, the block bootstrap's p-value of the true parameter,
# p = P*(t* - t0 <= t0 - theta), no longer tends to a uniform law but to one
# that depends on b and the scheme only. Its quantiles, found by simulating
# the scheme on Gaussian white noise at the same b, replace the nominal
# levels of the basic interval:
#   [2 t0 - Q*(a_U), 2 t0 - Q*(a_L)], a_L, a_U the (1 -/+ conf) / 2 quantiles
# of the limiting p-value. The limit is that of the mean, which every
# statistic with a linear expansion shares.

# The simulated p-values of one scheme at one block length: `paths` white
# noise series of length `len` (a multiple of the data's n, so that b and the
# number and cut of blocks are the data's), each bootstrapped `inner` times
# by the mean. Both roots from the same resamples: the basic one,
# P*(t* - t0 <= t0 - theta), and the percentile one, P*(t* <= theta)
# (theta = 0 here). Cached, with a stream of its own: the user's generator
# is left alone and the same design gives the same levels every time.
fixed_b_cache <- new.env(parent = emptyenv())

fixed_b_pvalues <- function(scheme, n, block_len, paths = NULL, inner = NULL, min_len = 500L,
                            root = c("basic", "perc")) {
    root <- match.arg(root)
    scale <- max(1L, as.integer(ceiling(min_len / n)))
    len <- n * scale
    # The limit is continuous in b: the stationary scheme's mean length is
    # rounded on the finer grid too, so that nearby lengths share one
    # simulation.
    l <- max(1L, as.integer(round(block_len * scale)))
    normal <- len / l >= normal_blocks
    if (is.null(paths)) paths <- if (normal) 4000L else 2000L
    # Few blocks put the levels far out in the tails: the inner resamples,
    # cheap then, grow so that the p-values resolve them.
    # The work per resample is its number of block draws (for the
    # stationary scheme, the geometric lengths drawn at once).
    draws <- if (random_lengths(scheme)) stationary_draws(len, l) else ceiling(len / l)
    if (is.null(inner)) inner <- as.integer(max(399, ceiling(20000 / draws)))
    key <- paste(scheme, len, format(l), paths, inner)
    hit <- fixed_b_cache[[key]]
    if (!is.null(hit)) return(hit[[root]])
    user <- save_seed()
    on.exit(restore_seed(user), add = TRUE)
    set.seed(20130101L, kind = "Mersenne-Twister", normal.kind = "Inversion",
             sample.kind = "Rejection")
    p <- matrix(0, paths, 2L, dimnames = list(NULL, c("basic", "perc")))
    # With many blocks the bootstrap law of the mean, a sum of that many
    # i.i.d. block sums of Gaussian noise, is normal to within the
    # simulation's error: its two moments in closed form replace the inner
    # resamples.
    for (i in seq_len(paths)) {
        x <- stats::rnorm(len)
        xbar <- mean(x)
        p[i, ] <- if (normal) {
            mom <- white_noise_bootstrap_moments(x, l, scheme)
            stats::pnorm((c(2 * xbar, 0) - mom[1L]) / sqrt(mom[2L]))
        } else {
            m <- white_noise_resample_means(x, l, scheme, inner)
            cuts <- c(2 * xbar, 0)
            p_i <- c(mean(m <= cuts[1L]), mean(m <= cuts[2L]))
            # A p-value of 0 or 1 is the limit's own mass only where no
            # resample can fall past the cut (few blocks, all of one sign);
            # otherwise it is the inner resamples' resolution, and is put
            # half a resample inside.
            span <- white_noise_mean_range(x, l, scheme)
            p_i[p_i == 0 & span[1L] <= cuts] <- 0.5 / inner
            p_i[p_i == 1 & span[2L] > cuts] <- 1 - 0.5 / inner
            p_i
        }
    }
    hit <- list(basic = sort(p[, 1L]), perc = sort(p[, 2L]))
    assign(key, hit, envir = fixed_b_cache)
    hit[[root]]
}

normal_blocks <- 20

# The bootstrap mean and variance of the resample mean of x.
# Not block_sums_variance(): these are the exact moments of a resample whose last block is cut at len.
white_noise_bootstrap_moments <- function(x, l, scheme) {
    len <- length(x)
    if (random_lengths(scheme)) return(c(mean(x), stationary_mean_variance(x, l)))
    pre <- c(0, cumsum(c(x, x)))
    b <- ceiling(len / l)
    last <- len - (b - 1L) * l
    starts <- block_starts(scheme, len, l)
    full <- pre[starts + l] - pre[starts]
    part <- pre[starts + last] - pre[starts]
    mv <- function(s) c(mean(s), mean(s^2) - mean(s)^2)
    f <- mv(full)
    g <- mv(part)
    c(((b - 1L) * f[1L] + g[1L]) / len, ((b - 1L) * f[2L] + g[2L]) / len^2)
}

# Means of k resamples of x by a block scheme, from prefix sums: no resample
# is built.
white_noise_resample_means <- function(x, l, scheme, k) {
    len <- length(x)
    pre <- c(0, cumsum(c(x, x)))
    if (random_lengths(scheme)) {
        p <- 1 / l
        nb <- stationary_draws(len, l)
        out <- numeric(k)
        todo <- seq_len(k)
        while (length(todo)) {
            kk <- length(todo)
            starts <- matrix(sample.int(len, nb * kk, replace = TRUE), nb, kk)
            # Geometric lengths on 1, 2, ... by inversion, faster than rgeom.
            lens <- matrix(if (p >= 1) 1 else
                pmax(1, ceiling(log(stats::runif(nb * kk)) / log1p(-p))), nb, kk)
            total <- cumsum(as.double(lens))
            ends <- matrix(total - rep(c(0, total[nb * seq_len(kk - 1L)]), each = nb), nb, kk)
            full <- ends[nb, ] >= len
            used <- pmin(lens, pmax(0, len - (ends - lens)))
            sums <- matrix(pre[starts + used] - pre[starts], nb, kk)
            out[todo[full]] <- colSums(sums)[full] / len
            todo <- todo[!full]
        }
        return(out)
    }
    b <- ceiling(len / l)
    last <- len - (b - 1L) * l
    all_starts <- block_starts(scheme, len, l)
    idx <- matrix(sample.int(length(all_starts), b * k, replace = TRUE), b, k)
    starts <- all_starts[idx]
    lens <- c(rep.int(l, b - 1L), last)
    sums <- pre[starts + lens] - pre[starts]
    colSums(matrix(sums, b, k)) / len
}

# The least and greatest resample mean of x a block scheme can draw: the
# stationary scheme's blocks may be one value each.
white_noise_mean_range <- function(x, l, scheme) {
    if (random_lengths(scheme)) return(range(x))
    len <- length(x)
    pre <- c(0, cumsum(c(x, x)))
    b <- ceiling(len / l)
    last <- len - (b - 1L) * l
    starts <- block_starts(scheme, len, l)
    full <- range(pre[starts + l] - pre[starts])
    part <- range(pre[starts + last] - pre[starts])
    ((b - 1L) * full + part) / len
}

# Blocks drawn at once for a stationary resample of len values: enough that
# the few resamples they leave unfilled are drawn again.
stationary_draws <- function(len, l) {
    k <- len / l
    as.integer(ceiling(k + 3 * sqrt(k) + 3))
}

# The levels from the table in R/sysdata.rda (made by tools/fixed-b-table.R
# with fixed_b_pvalues() for series of 1000 values, on a grid of b from 0 to
# 1/2, for both roots): the quantile function of the p-value interpolated
# linearly in b between the grid's two nearest values, then in the
# probability. Simulating a design anew takes seconds; the table answers at
# once. NULL where it has no answer (b past 1/2, or levels beyond its
# probabilities), which the simulation then gives.
fixed_b_table_levels <- function(scheme, b, conf, root = "basic") {
    tab <- fixed_b_table
    grid_b <- tab$b
    quantiles <- if (root == "basic") tab$quantiles else tab$perc
    probs <- (1 + rbind(-conf, conf)) / 2
    if (is.null(quantiles) || !(scheme %in% dimnames(quantiles)[[3L]]) ||
        !(b >= 0 && b <= max(grid_b)) || min(probs) < min(tab$probs) || max(probs) > max(tab$probs)) {
        return(NULL)
    }
    j <- min(findInterval(b, grid_b), length(grid_b) - 1L)
    w <- (b - grid_b[j]) / (grid_b[j + 1L] - grid_b[j])
    at_b <- (1 - w) * quantiles[, j, scheme] + w * quantiles[, j + 1L, scheme]
    t(matrix(stats::approx(tab$probs, at_b, as.vector(probs))$y, 2L))
}

# The largest b of the table's grid up to which the levels at conf stay
# strictly inside (0, 1): past it the limiting p-value has mass at 0 or 1
# beyond the tail (few blocks, all of one sign, make every resample mean fall
# on one side), and a limit is lost whatever R is. For the nonoverlapping
# scheme with k blocks that mass is 2^-k. With `floor`, the levels stay
# within [floor, 1 - floor] (1 / (R + 1): the levels R replicates reach).
fixed_b_max <- function(scheme, conf, root = "perc", floor = 0) {
    tab <- fixed_b_table
    quantiles <- if (root == "basic") tab$quantiles else tab$perc
    probs <- (1 + c(-conf, conf)) / 2
    if (is.null(quantiles) || min(probs) < min(tab$probs) || max(probs) > max(tab$probs)) {
        return(max(tab$b))
    }
    # The levels at every grid point at once: linear in the probability.
    at <- function(p) {
        k <- min(findInterval(p, tab$probs), length(tab$probs) - 1L)
        w <- (p - tab$probs[k]) / (tab$probs[k + 1L] - tab$probs[k])
        (1 - w) * quantiles[k, , scheme] + w * quantiles[k + 1L, , scheme]
    }
    inside <- at(probs[1L]) > floor & at(probs[2L]) < 1 - floor
    first_out <- match(FALSE, inside)
    if (is.na(first_out)) max(tab$b) else tab$b[first_out - 1L]
}

# The calibrated levels a_L, a_U for each conf.
fixed_b_levels <- function(p, conf) {
    t(vapply(conf, function(cf) {
        stats::quantile(p, (1 + c(-cf, cf)) / 2, type = 8, names = FALSE)
    }, numeric(2)))
}

# The limits at levels (a_L, a_U): of the basic root,
# [2 t0 - Q*(a_U), 2 t0 - Q*(a_L)]; of the percentile root, [Q*(a_L), Q*(a_U)].
# A level at 0 or 1 has no limit: that end is infinite.
fixed_b_limits <- function(t, t0, levels, root = "basic") {
    t <- t[is.finite(t)]
    lv <- pmin(pmax(levels, 1 / (length(t) + 1)), length(t) / (length(t) + 1))
    kept <- levels > 0 & levels < 1
    q <- ifelse(levels <= 0, -Inf, Inf)
    if (any(kept)) q[kept] <- order_quantiles(t, lv[kept])
    if (root == "perc") q else c(2 * t0 - q[2L], 2 * t0 - q[1L])
}

# The rows the blocks cut: of the series, of the rows of blocks of blocks,
# of the (first) series of a panel.
block_rows <- function(b) if (is_panel(b$data)) NROW(b$data[[1L]]) else NROW(b$data)

# The interval type: the fixed-b levels at b = l / n of the result (rows for
# blocks of blocks; the mean block length for the stationary scheme).
fixed_b_interval <- function(s, cf) {
    fixed_b_at(s$b$scheme, block_rows(s$b), s$b$block_len, s$tf, s$t0, cf)
}

fixed_b_perc_interval <- function(s, cf) {
    fixed_b_at(s$b$scheme, block_rows(s$b), s$b$block_len, s$tf, s$t0, cf, "perc")
}

# The fixed-b interval of replicates t drawn at block length l from n rows.
fixed_b_at <- function(scheme, n, l, t, t0, cf, root = "basic") {
    lv <- fixed_b_table_levels(scheme, l / n, cf, root)
    if (is.null(lv)) lv <- fixed_b_levels(fixed_b_pvalues(scheme, n, l, root = root), cf)
    R <- length(t)
    lost <- lv <= 0 | lv >= 1
    ends <- fixed_b_limits(t, t0, lv, root)
    if (any(lost)) {
        # No R helps here: the limit law itself puts that much mass at the end.
        gone <- c("lower", "upper")[is.infinite(ends)]
        warn_user(sprintf(paste("at b = l / n = %.3g the fixed-b levels are %.4g and %.4g: the interval",
                                "has no %s; a shorter block length gives both limits"),
                          l / n, lv[1L], lv[2L], paste(gone, "limit", collapse = " and no ")))
    } else if (lv[1L] * (R + 1) < 1 || (1 - lv[2L]) * (R + 1) < 1) {
        warn_user(sprintf("R = %d replicates cannot reach the fixed-b levels %.4g and %.4g: increase R",
                          R, lv[1L], lv[2L]))
    }
    list(ends[1L], ends[2L], note = sprintf("levels %.4g, %.4g at b = %.3g", lv[1L], lv[2L], l / n))
}
