# Phase scrambling (Theiler et al. 1992; Davison and Hinkley 1997, sec. 8.2.4):
# the resample keeps the periodogram of the series and draws new phases, so it
# has the series' second-order structure and, with norm = TRUE, normal margins.
# With norm = FALSE the series is first mapped to normal scores by its ranks
# and the scrambled scores are mapped back onto the sorted observed values:
# the resample then has exactly the series' values (its empirical margin).
# This is the algorithm of boot::tsboot(sim = "scramble"), draw for draw.

scramble_plan <- function(x, norm = TRUE, keep_ts = TRUE, labels = NULL, complete = NULL) {
    series_checked(x, labels = labels, complete = complete)
    norm <- check_logical_flag(norm, "norm")
    m <- series_matrix(x)
    storage.mode(m) <- "double"
    n <- nrow(m)
    means <- colMeans(m)
    centred <- sweep(m, 2L, means)
    if (!norm) centred <- apply(centred, 2L, function(e) stats::qnorm(rank(e) / (n + 1)))
    offer_interrupt()
    # The transforms depend on the series only, so they are taken once.
    f <- mvfft_in_pieces(centred)
    sorted <- if (!norm) apply(m, 2L, sort)
    mirror <- c(1L, seq.int(n, 2L))
    restore <- scramble_restorer(x, keep_ts)
    draw <- function() {
        # One set of phases for every column keeps the cross-spectrum of a
        # multivariate series (Prichard and Theiler 1994).
        phase <- draw_in_pieces(n, function(k) complex(k, argument = stats::runif(k) * 2 * pi))
        g <- f * phase
        h <- Conj(g[mirror, , drop = FALSE])
        offer_interrupt()
        h[1L, ] <- 0
        g <- (g + h) / sqrt(2)
        rm(h)
        offer_interrupt()
        e <- Re(mvfft_in_pieces(g, inverse = TRUE) / n)
        offer_interrupt()
        e <- sweep(e, 2L, means, `+`)
        if (!norm) {
            for (j in seq_len(ncol(e))) {
                offer_interrupt()
                e[, j] <- sorted[rank(e[, j]), j]
            }
        }
        offer_interrupt()
        restore(e)
    }
    list(draw = draw, n = n, norm = norm)
}

# A univariate resample is a time series on the series' time base, as tsboot
# gives; a matrix or data frame keeps its kind and column names.
scramble_restorer <- function(x, keep_ts) {
    if (is.data.frame(x)) {
        nm <- names(x)
        return(function(e) {
            colnames(e) <- nm
            as.data.frame(e)
        })
    }
    if (is.matrix(x)) {
        restore <- restorer(x, NROW(x), keep_ts = keep_ts)
        nm <- colnames(x)
        return(function(e) {
            colnames(e) <- nm
            restore(e)
        })
    }
    tsp_x <- if (stats::is.ts(x)) stats::tsp(x) else c(1, NROW(x), 1)
    function(e) stats::ts(e[, 1L], start = tsp_x[1L], frequency = tsp_x[3L])
}

scramble_resample <- function(x, norm = TRUE) {
    scramble_plan(x, norm)$draw()
}
