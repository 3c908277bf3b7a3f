# Subsampling for dependent data (Politis and Romano 1994; Politis, Romano
# and Wolf 1999) and the m-out-of-n block bootstrap with the adaptive choice
# of m (Bickel and Sakov 2008). Both approximate the law of
# tau_n (T_n - theta) by that of tau_b (T_b - T_n), over the subsamples of
# size b or the resamples of size m.

check_rate <- function(rate) {
    if (!is.function(rate)) stop_arg("rate must be a function of the sample size")
    rate
}

rate_at <- function(rate, size) {
    v <- rate(size)
    if (!(is_number(v) && is.finite(v) && v > 0)) {
        stop_arg("rate must return a single positive number for each sample size")
    }
    as.double(v)
}

# The function returning the consecutive run of b observations that starts at
# observation i, as an object of the kind of x (a time series keeps its time
# stamps).
series_block_getter <- function(x) {
    tsp_x <- if (stats::is.ts(x)) stats::tsp(x) else NULL
    ts_class <- oldClass(x)
    is_mat <- is.matrix(x) || is.data.frame(x)
    if (!is.null(tsp_x)) {
        x <- unclass(x)
        attr(x, "tsp") <- NULL
    }
    function(i, b) {
        rows <- i:(i + b - 1L)
        y <- if (is_mat) x[rows, , drop = FALSE] else x[rows]
        if (!is.null(tsp_x)) {
            start <- tsp_x[1L] + (i - 1) / tsp_x[3L]
            attr(y, "tsp") <- c(start, start + (b - 1) / tsp_x[3L], tsp_x[3L])
            oldClass(y) <- ts_class
        }
        y
    }
}

# The statistic on every subsample: a matrix with one row per subsample.
subsample_values <- function(x, statistic, b, field, k, par) {
    if (field) {
        d <- dim(x)
        starts <- as.matrix(expand.grid(lapply(d - b + 1L, seq_len)))
        get_block <- function(r) sub_array(x, lapply(seq_along(d), function(j)
            starts[r, j]:(starts[r, j] + b[j] - 1L)))
        n_sub <- nrow(starts)
    } else {
        getter <- series_block_getter(x)
        get_block <- function(r) getter(r, b)
        n_sub <- NROW(x) - b + 1L
    }
    # The subsamples are fixed, not drawn: the engine runs their chunks
    # without streams.
    streams <- chunk_streams(n_sub, draws = FALSE)
    native <- if (!field && is.null(dim(x))) native_column_statistic(statistic)
    chunk <- function(i) {
        rows <- streams$first[[i]] + seq_len(streams$sizes[[i]])
        fast <- if (!is.null(native)) native_windows(native, x, b, rows)
        if (!is.null(fast) && ncol(fast) == k) return(fast)
        out <- matrix(NA_real_, length(rows), k)
        for (j in seq_along(rows)) {
            r <- rows[[j]]
            v <- tryCatch(missing_as_double(statistic(get_block(r))), error = function(e) {
                pass_time_limit(e)
                stop_arg(sprintf("statistic failed on subsample %d: %s", r, conditionMessage(e)))
            })
            if (!is.numeric(v) || length(v) != k) {
                stop_arg("statistic must return a numeric vector of the same length for every subsample")
            }
            out[j, ] <- v
        }
        out
    }
    run_chunks(chunk_values(chunk), streams, k, par, FALSE)
}

subsample <- function(x, statistic, b, ..., rate = sqrt, conf = 0.95, b_grid = NULL,
                      parallel = c("no", "multicore", "snow", "future"),
                      ncpus = getOption("boot.ncpus", 1L), cl = NULL, threads = NULL) {
    call <- match.call()
    statistic <- driver_statistic(statistic, capture_dots(...), call, formals(sys.function()), "subsample")
    par <- run_options(parallel, ncpus, cl, threads, missing(parallel))
    rate <- check_rate(rate)
    field <- !is.null(dim(x)) && length(dim(x)) >= 2L && !missing(b) && is.numeric(b) &&
        length(b) == length(dim(x)) && length(b) >= 2L
    if (field) {
        d <- as_field(x)
        b <- check_extents(b, "b", d, "dim(x)")
        size <- prod(d)
    } else {
        s <- as_series(x)
        size <- s$n
        x <- s$x
    }
    t0 <- check_statistic_value(statistic_on_data(statistic, x))
    k <- length(t0)
    volatility <- NULL
    if (missing(b) || identical(b, "mv")) {
        if (field) stop_arg('b = "mv" is for series; give b for a field')
        mv <- min_volatility_b(x, statistic, t0, rate, size, conf, b_grid, par)
        b <- mv$b
        volatility <- mv$table
    } else if (!field) {
        b <- check_whole(b, "b", 1, size - 1, paste(n_label(s), "- 1"))
    }
    size_b <- prod(b)
    t <- subsample_values(x, statistic, b, field, k, par)
    structure(list(t0 = t0, t = t, b = b, n = size, tau_n = rate_at(rate, size),
                   tau_b = rate_at(rate, size_b), method = "subsampling",
                   volatility = volatility, call = call),
              class = "ximra_subsample")
}

# Politis, Romano and Wolf (1999, sec. 9.3.2): the interval endpoints for
# each b of a grid, and the b whose endpoints vary least over the 2 grid
# points on either side (the sum of the standard deviations of the lower
# and upper endpoints over the 5 points centred at it).
min_volatility_b <- function(x, statistic, t0, rate, size, conf, b_grid, par) {
    if (is.null(b_grid)) {
        lo <- max(2, ceiling(size^(1 / 4)))
        hi <- max(lo + 4, floor(size / 4))
        b_grid <- unique(round(exp(seq(log(lo), log(hi), length.out = 12L))))
    }
    ok <- is.numeric(b_grid) && length(b_grid) >= 5L && !anyNA(b_grid) &&
        all(b_grid == round(b_grid)) && all(b_grid >= 1 & b_grid < size)
    if (!ok) stop_arg("b_grid must hold at least 5 whole numbers between 1 and the series length - 1")
    b_grid <- sort(unique(as.integer(b_grid)))
    if (length(b_grid) < 5L) stop_arg("b_grid must hold at least 5 distinct values")
    tau_n <- rate_at(rate, size)
    ends <- t(vapply(b_grid, function(b) {
        t <- subsample_values(x, statistic, b, FALSE, length(t0), par)
        roots <- rate_at(rate, b) * (t[, 1L] - t0[1L])
        q <- subsample_quantiles(roots, c((1 + conf) / 2, (1 - conf) / 2))
        t0[1L] - q / tau_n
    }, numeric(2)))
    vol <- rep(NA_real_, length(b_grid))
    for (j in 3:(length(b_grid) - 2L)) {
        near <- (j - 2L):(j + 2L)
        vol[j] <- stats::sd(ends[near, 1L]) + stats::sd(ends[near, 2L])
    }
    best <- which.min(vol)
    list(b = b_grid[best],
         table = data.frame(b = b_grid, lower = ends[, 1L], upper = ends[, 2L],
                            volatility = vol))
}

# The p-quantiles of the subsampling law: its empirical distribution function
# inverted, inf{x : L(x) >= p}.
subsample_quantiles <- function(roots, p) {
    roots <- sort(roots[!is.na(roots)])
    if (length(roots) == 0L) return(rep(NA_real_, length(p)))
    roots[pmax(1L, ceiling(p * length(roots) - 1e-9))]
}

mn_boot <- function(x, statistic, R, m = "adaptive", ..., sim = c("moving", "circular", "stationary"),
                    block_len = "auto", rate = sqrt, q = 0.75, m_min = NULL,
                    parallel = c("no", "multicore", "snow", "future"),
                    ncpus = getOption("boot.ncpus", 1L), cl = NULL, threads = NULL) {
    call <- match.call()
    statistic <- driver_statistic(statistic, capture_dots(...), call, formals(sys.function()), "mn_boot")
    par <- run_options(parallel, ncpus, cl, threads, missing(parallel))
    R <- check_whole(R, "R", 2)
    sim <- choose_arg(sim, c("moving", "circular", "stationary"), "sim")
    rate <- check_rate(rate)
    s <- as_series(x)
    n <- s$n
    bl <- resolve_block_len(block_len, s, stationary = random_lengths(sim))
    t0 <- check_statistic_value(statistic_on_data(statistic, x))
    k <- length(t0)
    run_at <- function(m) {
        plan <- scheme_plan(x, sim, block_len = bl$len, n = m)
        run_replicates(plan, statistic, R, k, par, FALSE)
    }
    grid <- NULL
    if (identical(m, "adaptive")) {
        if (!(is_number(q) && q > 0 && q < 1)) stop_arg("q must be a single number between 0 and 1")
        if (is.null(m_min)) {
            m_min <- max(10, 2 * ceiling(bl$len))
            if (m_min > n) {
                stop_arg(sprintf(paste("x is too short for an adaptive choice of m: it starts at m = %d",
                                       "(twice block_len = %s, at least 10), beyond the %d observations;",
                                       "lower block_len or give m"), m_min, format(signif(bl$len, 4L)), n))
            }
        }
        m_min <- check_whole(m_min, "m_min", 2, n)
        ms <- unique(ceiling(q^(0:200) * n))
        ms <- ms[ms >= m_min]
        if (length(ms) < 3L) stop_arg("x is too short for an adaptive choice of m: lower m_min or raise q")
        check_memory(length(ms) * replicate_bytes(R, k, par), "R", R)
        runs <- lapply(ms, run_at)
        roots <- lapply(seq_along(ms), function(j) rate_at(rate, ms[j]) * (runs[[j]][, 1L] - t0[1L]))
        dist <- vapply(seq_len(length(ms) - 1L), function(j) ks_distance(roots[[j]], roots[[j + 1L]]), 1)
        # The smallest distance; among ties, the largest m.
        best <- which(dist == min(dist))[1L]
        grid <- data.frame(m = ms, distance = c(dist, NA))
        m <- ms[best]
        t <- runs[[best]]
    } else {
        m <- check_whole(m, "m", 1, n)
        check_memory(replicate_bytes(R, k, par), "R", R)
        t <- run_at(m)
    }
    structure(list(t0 = t0, t = t, b = m, n = n, tau_n = rate_at(rate, n),
                   tau_b = rate_at(rate, m), method = "m out of n block bootstrap",
                   sim = sim, block_len = bl$len, m_grid = grid, call = call),
              class = "ximra_subsample")
}

ks_distance <- function(a, b) {
    pts <- sort(unique(c(a, b)))
    max(abs(stats::ecdf(a)(pts) - stats::ecdf(b)(pts)))
}

boot_ci.ximra_subsample <- function(boot.out, conf = 0.95, type = NULL, ..., index = 1L) {
    conf <- check_conf(conf)
    types <- c("basic", "symmetric", "norm")
    if (is.null(type)) type <- types
    if (!(is.character(type) && length(type) >= 1L && all(type %in% types))) {
        stop_arg('type must be one or more of "basic", "symmetric", "norm"')
    }
    index <- check_whole(index, "index", 1, length(boot.out$t0))
    t0 <- boot.out$t0[index]
    all_roots <- boot.out$tau_b * (boot.out$t[, index] - t0)
    roots <- all_roots[!is.na(all_roots)]
    tau_n <- boot.out$tau_n
    rows <- list()
    for (ty in type) {
        for (cf in conf) {
            ends <- switch(ty,
                basic = t0 - subsample_quantiles(roots, c((1 + cf) / 2, (1 - cf) / 2)) / tau_n,
                symmetric = t0 + c(-1, 1) * subsample_quantiles(abs(roots), cf) / tau_n,
                norm = {
                    # The subsampling variance of tau_n (T_n - theta).
                    se <- sqrt(mean((roots - mean(roots))^2)) / tau_n
                    t0 + c(-1, 1) * stats::qnorm((1 + cf) / 2) * se
                })
            rows[[length(rows) + 1L]] <- ci_row(ty, cf, ends, t0,
                                                dropped = length(all_roots) - length(roots))
        }
    }
    out <- do.call(rbind, rows)
    warn_dropped(boot.out$t[, index], out)
    # The layout of boot_ci()'s other methods, whose print() says what ran.
    scheme <- if (boot.out$method == "subsampling") "subsampling" else
        sprintf("m out of n (m = %d)", boot.out$b)
    structure(out, class = c("ximra_ci", "data.frame"), scheme = scheme, R = nrow(boot.out$t),
              index = index, term = names(boot.out$t0)[index])
}

print.ximra_subsample <- function(x, ...) {
    size <- if (length(x$b) > 1L) paste(x$b, collapse = " x ") else x$b
    cat(if (x$method == "subsampling") "SUBSAMPLING FOR DEPENDENT DATA\n" else
        "M OUT OF N BLOCK BOOTSTRAP\n", "\n", sep = "")
    cat("Call:\n")
    print(x$call)
    if (x$method == "subsampling") {
        cat(sprintf("\nSubsample size %s, %d subsamples; rate %s at n, %s at b\n", size,
                    nrow(x$t), format(signif(x$tau_n, 4)), format(signif(x$tau_b, 4))))
    } else {
        cat(sprintf("\nResample size m = %s (%s), %s blocks of length %s, %d resamples\n",
                    size, if (is.null(x$m_grid)) "given" else "adaptive", x$sim,
                    format(signif(x$block_len, 4)), nrow(x$t)))
    }
    roots <- x$tau_b * sweep(x$t, 2L, x$t0)
    se <- apply(roots, 2L, function(r) sqrt(mean((r - mean(r, na.rm = TRUE))^2, na.rm = TRUE))) /
        x$tau_n
    cat("\nStatistics:\n")
    print(data.frame(original = x$t0, std.error = se), row.names = FALSE)
    invisible(x)
}

# boot's boot.ci(), for every object but a subsampling result, whose values
# are the statistic on subsamples, not bootstrap replicates: boot.ci() would
# read them as replicates (or fail on the fields a boot object has).
boot.ci <- function(boot.out, ...) {
    if (inherits(boot.out, "ximra_subsample")) {
        stop_arg(paste("boot.ci() takes bootstrap replicates, and a result of subsample() or",
                       "mn_boot() holds the statistic on subsamples (or m-out-of-n resamples),",
                       "whose intervals are rescaled by the rate: use boot_ci() on it"))
    }
    out <- boot::boot.ci(boot.out, ...)
    # The call boot.ci() records, as boot's own records it.
    if (!is.null(out)) out$call <- match.call(boot::boot.ci, sys.call())
    out
}
