# Data-driven block lengths. Plug-ins from the flat-top spectral estimates:
# Politis and White (2004) with the correction of Patton, Politis and White
# (2009), its tapered form (Paparoditis and Politis 2001) and its seasonal
# form (blocks of whole periods); statistic-aware rules: the subsampling rule
# of Hall, Horowitz and Jing (1995) and the nonparametric plug-in of Lahiri,
# Furukawa and Lee (2007); and a per-axis rule for random fields.

block_length <- function(x, method = c("pw", "hhj", "nppi", "tapered"), statistic = mean, ...,
                         scheme = NULL, target = c("variance", "bias", "one-sided", "two-sided"),
                         max_len = NULL, round = FALSE, pilot = NULL, sub_len = NULL,
                         del_len = NULL, R = NULL, taper = 0.43, period = NULL,
                         batch = FALSE) {
    method <- choose_arg(method, c("pw", "hhj", "nppi", "tapered"), "method")
    target <- choose_arg(target, c("variance", "bias", "one-sided", "two-sided"), "target")
    if (method %in% c("hhj", "nppi")) {
        return(statistic_block_length(x, method, statistic, ..., scheme = scheme,
                                      target = target, max_len = max_len, round = round,
                                      pilot = pilot, sub_len = sub_len, del_len = del_len,
                                      R = R, batch = batch))
    }
    if (!is.null(scheme)) {
        ok <- method == "pw" && identical(scheme, "seasonal")
        if (!ok) {
            stop_arg(if (method == "pw") 'scheme must be NULL or "seasonal" for method "pw"'
                     else sprintf('scheme does not apply to method "%s"', method))
        }
    }

    series <- check_block_series(x)
    if (!(is.logical(round) && length(round) == 1L && !is.na(round)))
        stop_arg("round must be TRUE or FALSE")
    n <- nrow(series)
    if (n < 8L)
        stop_arg("x is too short: at least 8 values per series are needed")

    seasonal <- identical(scheme, "seasonal")
    if (seasonal) {
        if (is.null(period)) period <- stats::frequency(x)
        period <- check_whole(period, "period", 1, n, "the length of x")
        if (n %/% period < 8L)
            stop_arg("x is too short: at least 8 whole periods are needed")
    }
    if (method == "tapered") {
        if (!(is_number(taper) && taper > 0 && taper <= 0.5))
            stop_arg("taper must be a number greater than 0 and at most 0.5")
    }
    if (is.null(max_len)) {
        max_len <- ceiling(min(3 * sqrt(n), n / 3))
    } else if (!(is.numeric(max_len) && length(max_len) == 1L &&
                 is.finite(max_len) && max_len >= 1)) {
        stop_arg("max_len must be a single finite number of at least 1")
    }
    max_len <- as.numeric(max_len)

    columns <- if (method == "tapered") "tapered" else if (seasonal) "seasonal" else
        c("stationary", "circular")
    out <- matrix(NA_real_, nrow = ncol(series), ncol = length(columns),
                  dimnames = list(colnames(series), columns))
    for (j in seq_len(ncol(series))) {
        col <- as.numeric(series[, j])
        # An exact comparison: any spread at all gives defined autocorrelations.
        if (max(col) == min(col)) {
            stop_arg(if (is.matrix(x)) sprintf("column %d of x is constant", j)
                     else "x is constant")
        }
        out[j, ] <- if (method == "tapered") tapered_length_one(col, max_len, taper)
            else if (seasonal) seasonal_length_one(col, period, max_len)
            else block_length_one(col, max_len)
    }

    if (round) out[] <- ceiling(out)
    out
}

# x as a matrix whose columns are the series, with the checks every rule shares.
check_block_series <- function(x) {
    if (!(is.numeric(x) && (is.null(dim(x)) || is.matrix(x))))
        stop_arg("x must be a numeric vector or matrix")
    if (anyNA(x))
        stop_arg("x contains NA values")
    if (any(is.infinite(x)))
        stop_arg("x contains infinite values")
    if (is.matrix(x)) x else matrix(as.numeric(x), ncol = 1L)
}

# The flat-top estimates the plug-ins share: autocovariances, the bandwidth M
# of Politis (2003) and the window weights on lags 1..M.
flat_top_moments <- function(x) {
    n <- length(x)
    k_n <- max(5, ceiling(sqrt(log10(n))))
    max_lag <- min(n - 1, ceiling(sqrt(n)) + k_n)

    acov <- autocov(x, max_lag)
    # Values whose squares overflow (or underflow) are scaled first: the
    # lengths depend on ratios of the estimates only.
    if (!all(is.finite(acov)) || acov[1L] == 0) {
        acov <- autocov(x / max(abs(x)), max_lag)
    }
    band <- flat_top_band(acov[-1L] / acov[1L], n, max_lag)
    lags <- seq_len(band)
    list(acov = acov, lags = lags, weights = flat_top(lags / band))
}

# m is the first positive lag followed by k_n insignificant autocorrelations;
# without one, dependence outlasts the lags examined and M takes the cap. n is
# the number of values the correlations were estimated from. With from_zero,
# m = 0 is tried first: no significant correlation at all.
flat_top_band <- function(rho, n, max_lag, from_zero = FALSE) {
    k_n <- max(5, ceiling(sqrt(log10(n))))
    insignificant <- abs(rho) < 2 * sqrt(log10(n) / n)
    last_m <- max_lag - k_n
    m_hat <- NA_integer_
    for (m in c(if (from_zero && last_m >= 0) 0L, seq_len(max(last_m, 0)))) {
        if (all(insignificant[m + seq_len(k_n)])) {
            m_hat <- m
            break
        }
    }
    if (is.na(m_hat)) max_lag else min(2 * m_hat, max_lag)
}

block_length_one <- function(x, max_len) {
    n <- length(x)
    ft <- flat_top_moments(x)
    acov <- ft$acov
    lags <- ft$lags
    weights <- ft$weights
    # Sums over -M..M, folded onto the positive lags by the symmetry R(-k) = R(k).
    big_g <- 2 * sum(weights * lags * acov[lags + 1L])
    g_zero <- acov[1L] + 2 * sum(weights * acov[lags + 1L])

    d_sb <- 2 * g_zero^2
    d_cb <- (4 / 3) * g_zero^2
    b <- (2 * big_g^2 / c(d_sb, d_cb))^(1 / 3) * n^(1 / 3)
    # g(0) of a flat-top estimate can vanish; the bound then decides.
    b[!is.finite(b)] <- max_len
    pmin(pmax(b, 1), max_len)
}

flat_top <- function(t) {
    t <- abs(t)
    ifelse(t <= 0.5, 1, ifelse(t <= 1, 2 * (1 - t), 0))
}

# Constants of the trapezoid taper with parameter c on [0, 1]: the tapered
# block bootstrap's variance estimate is a lag-window estimate whose window is
# the taper's normalised self-convolution v; its bias is v''(0)/2 times
# sum k^2 R(k) / l^2 and its variance 2 g(0)^2 l / n times the integral of v^2.
taper_constants <- function(c) {
    # v''(0) = -int w'^2 / int w^2, exact for the trapezoid.
    curv <- (2 / c) / (1 - 4 * c / 3)
    # The integral of v^2 on a grid fine enough for four digits.
    k <- 2000L
    t <- (seq_len(k) - 0.5) / k
    w <- pmin(t / c, 1, (1 - t) / c)
    pad <- 2L * k
    f <- stats::fft(c(w, numeric(pad - k)))
    auto <- Re(stats::fft(Mod(f)^2, inverse = TRUE))[seq_len(k)] / pad
    v <- auto / auto[1L]
    int_v2 <- (2 * sum(v^2) - v[1L]^2) / k
    list(bias = curv / 2, var = int_v2)
}

tapered_length_one <- function(x, max_len, taper) {
    n <- length(x)
    ft <- flat_top_moments(x)
    acov <- ft$acov
    lags <- ft$lags
    weights <- ft$weights
    gamma_2 <- 2 * sum(weights * lags^2 * acov[lags + 1L])
    g_zero <- acov[1L] + 2 * sum(weights * acov[lags + 1L])
    tc <- taper_constants(taper)
    # MSE(l) = (B / l^2)^2 + D l / n is smallest at l = (4 B^2 n / D)^(1/5).
    big_b <- tc$bias * gamma_2
    big_d <- 2 * tc$var * g_zero^2
    b <- (4 * big_b^2 / big_d)^(1 / 5) * n^(1 / 5)
    if (!is.finite(b)) b <- max_len
    min(max(b, 1), max_len)
}

# Blocks of whole periods: the series of period sums is stationary when the
# series is periodically stationary, and the variance of the overall mean is
# that of the mean of the period sums, so the Politis-White circular length
# of the period sums, in periods, is the rule's choice.
seasonal_length_one <- function(x, period, max_len) {
    n_cycles <- length(x) %/% period
    sums <- colSums(matrix(x[seq_len(n_cycles * period)], nrow = period))
    cycles <- if (max(sums) == min(sums)) 1 else
        ceiling(block_length_one(sums, ceiling(min(3 * sqrt(n_cycles), n_cycles / 3)))[2L])
    period * max(1, min(cycles, floor(max_len / period)))
}

# Statistic-aware rules ------------------------------------------------------

statistic_block_length <- function(x, method, statistic, ..., scheme, target, max_len, round,
                                   pilot, sub_len, del_len, R, batch) {
    schemes <- if (method == "hhj") c("moving", "circular", "stationary") else
        c("moving", "circular")
    if (is.null(scheme)) scheme <- "moving"
    scheme <- choose_arg(scheme, schemes, "scheme")
    series <- check_block_series(x)
    round <- check_logical_flag(round, "round")
    batch <- check_logical_flag(batch, "batch")
    n <- nrow(series)
    if (n < 8L) stop_arg("x is too short: at least 8 values per series are needed")
    for (j in seq_len(ncol(series))) {
        if (max(series[, j]) == min(series[, j])) {
            stop_arg(if (is.matrix(x)) sprintf("column %d of x is constant", j)
                     else "x is constant")
        }
    }
    if (batch && ncol(series) != 1L) stop_arg("batch = TRUE needs a univariate x")
    if (is.null(max_len)) {
        max_len <- ceiling(min(3 * sqrt(n), n / 3))
    } else if (!(is.numeric(max_len) && length(max_len) == 1L &&
                 is.finite(max_len) && max_len >= 1)) {
        stop_arg("max_len must be a single finite number of at least 1")
    }
    max_len <- min(as.numeric(max_len), n)
    statistic <- check_statistic(statistic)
    if (!is.null(R)) R <- check_whole(R, "R", 10)

    data <- if (is.matrix(x)) series else as.numeric(series)
    st <- inner_statistic(statistic, batch, list(...))
    t0 <- st$one(data)
    if (!(is.numeric(t0) && length(t0) == 1L && is.finite(t0)))
        stop_arg("statistic must return a single finite number")

    # The mean under the variance target has closed forms for every estimate
    # the rules need, the limits of infinitely many inner resamples.
    exact <- target == "variance" &&
        ((!batch && identical(statistic, base::mean)) ||
         (batch && identical(statistic, base::colMeans)))
    y <- if (exact) {
        v <- if (is.matrix(data)) rowMeans(data) else data
        v <- v - mean(v)
        # The choices depend on ratios of the estimates only: values whose
        # squares would overflow or underflow are scaled first.
        size <- max(abs(v))
        if (size > 1e100 || size < 1e-100) v / size else v
    }
    ctx <- list(data = data, n = n, scheme = scheme, target = target, stat = st,
                exact = exact, y = y)
    res <- if (method == "hhj") {
        hhj_rule(ctx, pilot, sub_len, max_len, if (is.null(R)) 100L else R)
    } else {
        nppi_rule(ctx, pilot, del_len, max_len, if (is.null(R)) 5000L else R)
    }
    len <- res$len
    if (round || scheme != "stationary") len <- ceiling(len)
    structure(list(len = len, method = method, scheme = scheme, target = target, n = n,
                   exact = exact, details = res$details),
              class = "ximra_block_length")
}

print.ximra_block_length <- function(x, ...) {
    rule <- c(hhj = "Hall-Horowitz-Jing", nppi = "Lahiri-Furukawa-Lee plug-in")[[x$method]]
    what <- if (x$scheme == "stationary") "Mean block length" else "Block length"
    cat(sprintf("%s %s for the %s block bootstrap\n", what, format(signif(x$len, 4L)),
                x$scheme))
    cat(sprintf("  rule: %s, %s target, n = %d%s\n", rule, x$target, x$n,
                if (x$exact) ", exact (no inner resampling)" else ""))
    d <- x$details
    if (x$method == "hhj") {
        cat(sprintf("  subsample length %d, pilot %s, iterations %d%s\n", d$sub_len,
                    format(d$pilot), d$iterations, if (d$converged) "" else " (no fixed point)"))
    } else {
        cat(sprintf("  initial length %d, %d deleted blocks, raw choice %s%s\n", d$l, d$del_len,
                    format(signif(d$raw, 4L)),
                    if (x$exact) "" else sprintf(", %d resamples", d$R)))
    }
    invisible(x)
}

as.double.ximra_block_length <- function(x, ...) as.double(x$len)

# The statistic on one series and on a matrix of resample columns (of a
# univariate series), or on each resample of a matrix series given as the
# row indices of its resamples.
inner_statistic <- function(statistic, batch, dots) {
    one <- if (batch) function(v) do.call(statistic, c(list(matrix(v)), dots)) else
        function(v) do.call(statistic, c(list(v), dots))
    cols <- function(data, idx) {
        k <- ncol(idx)
        if (batch) {
            out <- do.call(statistic, c(list(matrix(data[idx], nrow(idx), k)), dots))
            if (!(is.numeric(out) && length(out) == k))
                stop_arg("statistic must return one number per column with batch = TRUE")
            return(as.double(out))
        }
        vals <- if (is.matrix(data)) NULL else matrix(data[idx], nrow(idx), k)
        out <- numeric(k)
        for (r in seq_len(k)) {
            v <- if (is.null(vals)) one(data[idx[, r], , drop = FALSE]) else one(vals[, r])
            if (!(is.numeric(v) && length(v) == 1L))
                stop_arg("statistic must return a single finite number")
            out[r] <- v
        }
        out
    }
    list(one = one, cols = cols)
}

# Positions (1..len) of k resamples of length len, as columns, and for the
# fixed-length schemes the block starts, one column per resample.
draw_positions <- function(len, l, scheme, k) {
    if (scheme == "stationary") return(list(idx = stationary_positions(len, l, k)))
    n_starts <- if (scheme == "moving") len - l + 1L else len
    b <- ceiling(len / l)
    starts <- matrix(sample.int(n_starts, b * k, replace = TRUE), b, k)
    idx <- rep(starts, each = l) + rep.int(0:(l - 1L), b * k)
    if (scheme == "circular") idx <- (idx - 1L) %% len + 1L
    idx <- matrix(idx, b * l, k)
    if (b * l != len) idx <- idx[seq_len(len), , drop = FALSE]
    list(idx = idx, starts = starts)
}

# Blocks start anywhere with geometric lengths of mean l and wrap around the
# end; enough blocks are drawn at once for a resample to be filled nearly
# always, and the few that are not are drawn again.
stationary_positions <- function(len, l, k) {
    p <- 1 / l
    nb <- ceiling(len * p + 4 * sqrt(len * p) + 10)
    idx <- matrix(0L, len, k)
    todo <- seq_len(k)
    while (length(todo)) {
        kk <- length(todo)
        starts <- matrix(sample.int(len, nb * kk, replace = TRUE), nb, kk)
        lens <- matrix(if (p >= 1) rep.int(1L, nb * kk) else
            as.integer(stats::rgeom(nb * kk, p)) + 1L, nb, kk)
        # Running block ends of every resample from one running sum.
        total <- cumsum(as.double(lens))
        ends <- matrix(total - rep(c(0, total[nb * seq_len(kk - 1L)]), each = nb), nb, kk)
        full <- ends[nb, ] >= len
        if (any(full)) {
            # Cut each resample at len values.
            e <- pmin(ends[, full, drop = FALSE], len)
            used <- as.integer(e - rbind(0, e[-nb, , drop = FALSE]))
            s <- starts[, full, drop = FALSE]
            pos <- rep(s, used) + sequence(used) - 1L
            idx[, todo[full]] <- (pos - 1L) %% len + 1L
        }
        todo <- todo[!full]
    }
    idx
}

# The target quantity phi from replicates tt (one column per series) of a
# statistic whose value on the series is t0, for series of length len.
phi_from_replicates <- function(tt, t0, len, target, points) {
    d <- sweep(tt, 2L, t0)
    k <- nrow(d)
    switch(target,
        variance = len * (colSums(d^2) - k * colMeans(d)^2) / (k - 1),
        bias = len * colMeans(d),
        "one-sided" = rbind(colMeans(sqrt(len) * d <= points[1L]),
                            colMeans(sqrt(len) * d <= points[2L])),
        "two-sided" = colMeans(abs(sqrt(len) * d) <= points))
}

# Points at which the distribution targets are evaluated: the 5% and 95%
# points of sqrt(n) (T* - T), or the 90% point of its absolute value.
target_points <- function(d, target) {
    switch(target,
        "one-sided" = stats::quantile(d, c(0.05, 0.95), names = FALSE),
        "two-sided" = stats::quantile(abs(d), 0.9, names = FALSE),
        NULL)
}

# Replicates of the statistic on R resamples of the whole series.
full_replicates <- function(ctx, l, R, keep_starts = FALSE) {
    dr <- draw_positions(ctx$n, l, ctx$scheme, R)
    tt <- ctx$stat$cols(ctx$data, dr$idx)
    list(tt = tt, starts = if (keep_starts) dr$starts)
}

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
        if (ctx$exact) return(mean_phi(ctx$y, n, l, ctx$scheme)[1L, 1L])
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
    t0 <- vapply(seq_len(n_sub), function(i) {
        rows <- i:(i + m - 1L)
        ctx$stat$one(if (is.matrix(ctx$data)) ctx$data[rows, , drop = FALSE] else ctx$data[rows])
    }, numeric(1))
    # Resamples of many subsamples at once: positions drawn within 1..m and
    # shifted to each subsample, in chunks of a few million values.
    per_chunk <- max(1L, floor(4e6 / (m * R)))
    chunks <- split(seq_len(n_sub), ceiling(seq_len(n_sub) / per_chunk))
    for (g in seq_along(grid)) {
        for (ch in chunks) {
            idx <- draw_positions(m, grid[g], ctx$scheme, R * length(ch))$idx
            idx <- idx + rep(ch - 1L, each = m * R)
            tt <- matrix(ctx$stat$cols(ctx$data, idx), R, length(ch))
            phi <- phi_from_replicates(tt, t0[ch], m, ctx$target, points)
            phi <- matrix(phi, nrow = n_comp)
            for (q in seq_len(n_comp)) out[[q]][ch, g] <- phi[q, ]
        }
    }
    out
}

# The exact moving, circular or stationary bootstrap variance of sqrt(m) times
# the mean of every subsample of length m of the centred series y, for each
# block length in lens: a matrix with one row per subsample.
mean_phi <- function(y, m, lens, scheme) {
    n <- length(y)
    n_sub <- n - m + 1L
    first <- seq_len(n_sub)
    pre <- c(0, cumsum(y))
    out <- matrix(NA_real_, n_sub, length(lens))
    if (scheme == "stationary") {
        cov <- if (m == n) matrix(full_autocov(y), 1L) else sub_autocov(y, m, pre)
        kk <- seq_len(m - 1L)
        w <- vapply(lens, function(l) {
            q <- 1 - 1 / l
            c(1, 2 * ((1 - kk / m) * q^kk + (kk / m) * q^(m - kk)))
        }, numeric(m))
        return(cov %*% matrix(w, m))
    }
    for (g in seq_along(lens)) {
        l <- lens[g]
        # Blocks that lie inside a subsample: a window of m - l + 1 sums.
        sums <- pre[seq_len(n - l + 1L) + l] - pre[seq_len(n - l + 1L)]
        w <- m - l + 1L
        c1 <- c(0, cumsum(sums))
        c2 <- c(0, cumsum(sums^2))
        s1 <- c1[first + w] - c1[first]
        s2 <- c2[first + w] - c2[first]
        count <- w
        if (scheme == "circular" && l > 1L) {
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

# Autocovariances C(k), k = 0..n-1, of the whole centred series, by one
# zero-padded transform.
full_autocov <- function(y) {
    n <- length(y)
    y <- y - mean(y)
    f <- stats::fft(c(y, numeric(n)))
    Re(stats::fft(Mod(f)^2, inverse = TRUE))[seq_len(n)] / (2 * n) / n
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
    r <- if (ctx$target %in% c("variance", "bias")) 1 else 2
    if (is.null(pilot)) pilot <- max(2, round(n^(1 / (r + 4))))
    l <- check_whole(pilot, "pilot", 1, floor((n - 1) / 2), "half the length of x")
    n_blocks <- if (ctx$scheme == "moving") n - l + 1L else n
    if (is.null(del_len)) del_len <- max(1, floor((if (r == 1) 1 else 0.1) * n^(1 / 3) * l^(2 / 3)))
    m <- check_whole(del_len, "del_len", 1, n_blocks - 1L, "the number of blocks minus 1")
    n_runs <- n_blocks - m + 1L

    if (ctx$exact) {
        phi_l <- mean_phi(ctx$y, n, l, ctx$scheme)[1L, 1L]
        phi_2l <- mean_phi(ctx$y, n, 2L * l, ctx$scheme)[1L, 1L]
        phi_del <- mean_phi_deleted(ctx$y, l, m, ctx$scheme)
        used <- n_runs
    } else {
        t0 <- ctx$stat$one(ctx$data)
        first <- full_replicates(ctx, l, R, keep_starts = TRUE)
        points <- target_points(sqrt(n) * (first$tt - t0), ctx$target)
        phi_l <- phi_from_replicates(matrix(first$tt), t0, n, ctx$target, points)
        second <- full_replicates(ctx, 2L * l, R)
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
        # The part of the jackknife variance that is Monte Carlo error: an
        # estimate from c_j of the R replicates varies about the full one by
        # the replicates' spread times 1/c_j - 1/R.
        d <- first$tt - t0
        spread <- switch(ctx$target,
            variance = n^2 * (mean((d - mean(d))^4) - mean((d - mean(d))^2)^2),
            bias = n^2 * mean((d - mean(d))^2),
            phi_l * (1 - phi_l))
        inv <- 1 / jab$count[jab$count >= (if (ctx$target == "variance") 2 else 1)] - 1 / R
        noise <- (n_blocks - m) / m * sum(spread) * mean(inv)
    }
    bias <- 2 * (phi_l - phi_2l)
    # Pseudo-values over the runs that some resample avoids.
    pseudo <- (n_blocks * rep(phi_l, each = nrow(phi_del)) - (n_blocks - m) * phi_del) / m
    dev2 <- colMeans((pseudo - rep(phi_l, each = nrow(phi_del)))^2, na.rm = TRUE)
    variance <- m / (n_blocks - m) * dev2
    noise_share <- if (ctx$exact) 0 else min(1, noise / sum(variance))
    # A jackknife variance of 0 (a statistic constant over the resamples).
    if (is.na(noise_share)) noise_share <- 0
    if (noise_share > 0.5) {
        warning(simpleWarning(sprintf(paste(
            "Monte Carlo error makes up about %d%% of the jackknife-after-bootstrap variance,",
            "which shortens the choice; increase R"), as.integer(round(100 * noise_share))),
            user_call()))
    }
    c1 <- n * variance / l^r
    c2 <- l * bias
    raw <- (2 * sum(c2^2) / (r * sum(c1)))^(1 / (r + 2)) * n^(1 / (r + 2))
    if (!is.finite(raw)) raw <- if (sum(c2^2) == 0) 1 else max_len
    list(len = min(max(raw, 1), max_len),
         details = list(l = l, del_len = m, r = r, phi_l = phi_l, phi_2l = phi_2l, bias = bias,
                        variance = variance, c1 = c1, c2 = c2, raw = raw, runs = n_runs,
                        runs_used = used, noise_share = noise_share, R = if (!ctx$exact) R))
}

# The exact estimate without each run of m consecutive blocks of length l: the
# variance of the sums of the blocks kept, over l.
mean_phi_deleted <- function(y, l, m, scheme) {
    n <- length(y)
    src <- if (scheme == "circular" && l > 1L) c(y, y[seq_len(l - 1L)]) else y
    pre <- c(0, cumsum(src))
    n_blocks <- if (scheme == "moving") n - l + 1L else n
    sums <- pre[seq_len(n_blocks) + l] - pre[seq_len(n_blocks)]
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

# Random fields ----------------------------------------------------------------

field_block_dim <- function(x, type = c("moving", "nonoverlapping", "circular"),
                            max_dim = NULL, round = FALSE) {
    type <- choose_arg(type, c("moving", "nonoverlapping", "circular"), "type")
    d <- dim(x)
    if (!(is.numeric(x) && length(d) %in% 2:3))
        stop_arg("x must be a numeric matrix or 3-D array")
    if (anyNA(x)) stop_arg("x contains NA values")
    if (any(is.infinite(x))) stop_arg("x contains infinite values")
    if (length(x) < 8L) stop_arg("x is too small: at least 8 values are needed")
    if (max(x) == min(x)) stop_arg("x is constant")
    round <- check_logical_flag(round, "round")
    if (is.null(max_dim)) {
        max_dim <- pmax(1, ceiling(pmin(3 * sqrt(d), d / 3)))
    } else {
        ok <- is.numeric(max_dim) && length(max_dim) %in% c(1L, length(d)) &&
            !anyNA(max_dim) && all(is.finite(max_dim)) && all(max_dim >= 1)
        if (!ok) stop_arg("max_dim must be finite numbers of at least 1, once or once per dimension")
        max_dim <- rep_len(as.numeric(max_dim), length(d))
    }
    b <- field_block_dim_raw(x, type)
    b <- pmin(pmax(b, 1), max_dim)
    if (round) b <- ceiling(b)
    b
}

# The flat-top rule on a field: bandwidths from the correlation along each
# axis, then the constants from the field's autocovariances under a product
# flat-top window. The moving field bootstrap's variance estimate of the mean
# has bias -sum_a G_a / b_a and variance 2 g(0)^2 (2/3)^d prod_a b_a / N
# (nonoverlapping: without the (2/3)^d); the MSE is smallest at
# b_a = G_a (2 d N / (prod G_a D))^(1 / (d + 2)).
field_block_dim_raw <- function(x, type) {
    d <- dim(x)
    k <- length(d)
    n_all <- length(x)
    y <- as.double(x) - mean(x)
    # Scaled, so that no square overflows: the extents depend on ratios only.
    y <- y / max(abs(y))
    dim(y) <- d
    # Autocovariances at every lag from one transform of the zero-padded field.
    pad <- 2L * d
    big <- array(0, pad)
    big <- do.call(`[<-`, c(list(big), lapply(d, seq_len), list(value = y)))
    f <- stats::fft(big)
    acov <- Re(stats::fft(Mod(f)^2, inverse = TRUE)) / prod(pad) / n_all
    lag_index <- function(a, lags) (lags %% pad[a]) + 1L

    k_n <- max(5, ceiling(sqrt(log10(n_all))))
    band <- integer(k)
    for (a in seq_len(k)) {
        if (d[a] < 2L) next
        max_lag <- min(d[a] - 1L, ceiling(sqrt(d[a])) + k_n)
        at <- rep(list(1L), k)
        at[[a]] <- lag_index(a, seq_len(max_lag))
        rho <- as.vector(do.call(`[`, c(list(acov), at))) / acov[1L]
        band[a] <- flat_top_band(rho, n_all, max_lag, from_zero = TRUE)
    }
    # The product window on the box of lags |k_a| <= M_a.
    lags <- lapply(seq_len(k), function(a) seq.int(-band[a], band[a]))
    box <- do.call(`[`, c(list(acov), lapply(seq_len(k), function(a) lag_index(a, lags[[a]])),
                          list(drop = FALSE)))
    wts <- lapply(seq_len(k), function(a) if (band[a] == 0L) 1 else flat_top(lags[[a]] / band[a]))
    window <- Reduce(outer, wts)
    g_zero <- sum(window * box)
    big_g <- vapply(seq_len(k), function(a) {
        dist <- abs(lags[[a]][slice.index(box, a)])
        abs(sum(window * dist * box))
    }, numeric(1))

    b <- rep(1, k)
    active <- big_g > 0 & d > 1L
    if (!any(active) || !(is.finite(g_zero) && g_zero > 0)) {
        if (!(is.finite(g_zero) && g_zero > 0)) b[] <- Inf
        return(b)
    }
    # An axis whose unconstrained choice falls below 1 takes 1, and the
    # others are chosen again without it, until every choice is at least 1.
    repeat {
        k_act <- sum(active)
        big_d <- 2 * g_zero^2 * (if (type == "nonoverlapping") 1 else (2 / 3)^k_act)
        scale <- (2 * k_act * n_all / (prod(big_g[active]) * big_d))^(1 / (k_act + 2))
        b[active] <- big_g[active] * scale
        low <- active & b < 1
        if (!any(low)) break
        b[low] <- 1
        active <- active & !low
        if (!any(active)) break
    }
    b
}
