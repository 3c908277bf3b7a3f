# Tapered block bootstrap (Paparoditis and Politis 2001) and its extension to
# general statistics (Shao 2010, Statistica Sinica).
# The taper itself is in R/scheme-taper.R.

# Draw order: the ceiling(n / b) block starts, uniform over the n - b + 1
# starts of a moving block, as the moving scheme draws them.
tapered_plan <- function(x, block_len, taper, extended, n, labels = NULL, complete = NULL) {
    s <- series_values(x, labels = labels, complete = complete)
    offer_interrupt()
    c <- check_taper(taper)
    extended <- if (is.null(extended)) FALSE else check_logical_flag(extended, "extended")
    bl <- resolve_block_len(block_len, s, scheme = "tapered", taper = c)
    b <- bl$len
    n_out <- resolve_n(n, labels)
    w <- taper_weights(b, c)
    n_starts <- s$n - b + 1L
    n_blocks <- ceiling(n_out / b)

    if (extended) {
        if (n_out != s$n) {
            stop_arg(sprintf("%s must be the number of observations when extended = TRUE", user_arg("n", labels)))
        }
        # The weight that the resample's empirical measure gives each point,
        # mixed with its expectation and rescaled by kappa so that the
        # weighted mean has the tapered estimate of the variance of the mean
        # for any n: kappa^2 = k |w|_1^2 / (n |w|_2^2), which is
        # |w|_1^2 / (b |w|_2^2) when the k blocks cover the series exactly.
        kappa <- sum(w) * sqrt(n_blocks / s$n) / sqrt(sum(w^2))
        expected <- convolve_starts(rep(1, n_starts), w, s$n) / (n_starts * sum(w))
        x_data <- s$x
        draw <- function() {
            starts <- draw_in_pieces(n_blocks, function(k) sample.int(n_starts, k, replace = TRUE))
            counts <- tabulate(starts, n_starts)
            offer_interrupt()
            drawn <- convolve_starts(counts, w, s$n) / (n_blocks * sum(w))
            offer_interrupt()
            y <- x_data
            attr(y, "weights") <- (1 - kappa) * expected + kappa * drawn
            y
        }
        return(list(draw = draw, block_len = bl, n = s$n, taper = c, extended = TRUE))
    }

    # x*_{jb+m} = mean + sqrt(b) / |w|_2 w_b(m) (x_{i_j+m-1} - mean): the
    # resample's mean has the tapered block estimate of the variance.
    scaled_w <- sqrt(b / sum(w^2)) * w
    restore <- value_restorer(s, n_out)
    if (ncol(s$mat) == 1L) {
        src <- s$mat[, 1L]
        offer_interrupt()
        centre <- mean(src)
        offer_interrupt()
        draw <- function() {
            target <- numeric(n_out)
            offer_interrupt()
            y <- .Call(ximra_tapered_block_draw_fill, target, src, scaled_w, centre)
            offer_interrupt()
            restore(y)
        }
    } else {
        # The rows come from the same fill over the time index (weights 1
        # about 0 copy it), so a matrix draws as a vector does.
        centre <- colMeans(s$mat)
        dev <- sweep(s$mat, 2L, centre)
        index <- as.double(seq_len(s$n))
        ones <- rep(1, b)
        scale <- rep(scaled_w, n_blocks)[seq_len(n_out)]
        draw <- function() {
            rows <- .Call(ximra_tapered_block_draw_fill, numeric(n_out), index, ones, 0)
            offer_interrupt()
            y <- dev[rows, , drop = FALSE] * scale
            offer_interrupt()
            restore(sweep(y, 2L, centre, `+`))
        }
    }
    list(draw = draw, block_len = bl, n = n_out, taper = c, extended = FALSE)
}

# sum over blocks of the block's weights at the points it covers: point t
# gets sum_m counts[t - m + 1] w[m].
convolve_starts <- function(counts, w, n) {
    b <- length(w)
    padded <- c(rep(0, b - 1L), counts, rep(0, b - 1L))
    out <- stats::filter(padded, w, method = "convolution", sides = 1L)
    as.double(out[b - 1L + seq_len(n)])
}

tapered_resample <- function(x, block_len = "auto", taper = 0.43, extended = FALSE,
                             n = NROW(x)) {
    plan <- tapered_plan(x, block_len, taper, extended, n)
    y <- plan$draw()
    if (plan$block_len$auto) attr(y, "block_len") <- plan$block_len$len
    y
}

# The tapered plug-in rule of block_length(method = "tapered").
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
    n <- sum(!is.na(x))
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
