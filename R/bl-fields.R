# The block extents of a random field, axis by axis.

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
        big_d <- 2 * g_zero^2 * (if (disjoint_blocks(type)) 1 else (2 / 3)^k_act)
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
