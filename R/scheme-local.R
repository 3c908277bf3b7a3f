# Local block bootstrap for locally stationary series (Paparoditis and
# Politis 2002; Dowla, Paparoditis and Politis 2013).

check_local_width <- function(B) {
    if (is.null(B)) return(0.1)
    if (!(is_number(B) && B > 0 && B <= 1)) {
        stop_arg("B must be a single number greater than 0 and at most 1")
    }
    as.double(B)
}

# The block that fills positions p + 1 ... p + b of the resample starts at a
# point drawn uniformly from those within floor(n B) of p + 1 at which a
# whole block fits, so each stretch of the resample comes from the same
# stretch of the series.
local_plan <- function(x, block_len, B, n, labels = NULL, complete = NULL) {
    s <- as_series(x, missing_ok = TRUE, labels = labels, complete = complete)
    B <- check_local_width(B)
    half_width <- as.integer(floor(s$n * B))
    # The dependence the blocks must keep is that about the local level: a
    # trend left in would pass for long-range dependence.
    bl <- if (identical(block_len, "auto")) {
        centred <- locally_centred(s$x, rule_half_width(s$n, half_width))
        resolve_block_len("auto", utils::modifyList(s, list(x = centred)), scheme = "local")
    } else {
        resolve_block_len(block_len, s, scheme = "local")
    }
    n_out <- resolve_n(n, labels)
    if (n_out != s$n) {
        stop_arg(sprintf("%s must be the number of observations for the local scheme", user_arg("n", labels)))
    }
    src <- s$values
    restore <- series_restorer(s, n_out)
    draw <- function() {
        restore(.Call(ximra_local_block_draw_fill, numeric(n_out), src, bl$len, half_width))
    }
    # No element name starts with h, o or p: ts_boot reads plan$h, plan$order
    # and plan$period, which $ would match partially.
    list(draw = draw, block_len = bl, n = n_out, B = B, window = half_width)
}

# The half-width of the local mean the automatic length is chosen about.
# A moving mean over w points taken out lowers the autocovariance at lag k
# by about g(0) (1 + k/w) / w: over the blocks' window, shorter than the lags
# the flat-top rule reads (up to sqrt(n) + 5) at small n, the rule's g(0) all
# but vanishes and the length runs to its cap. Over 1.5 times those lags g(0)
# keeps most of its mass for the short bands of weak dependence, and a trend
# still goes (a linear one exactly).
# Pooling the autocovariances of segments of 2 floor(n B) + 1 points, each
# about its own mean, would leave the slope within each segment: with a sine
# trend its length doubles at n = 500 (bench/local-block-length.R).
rule_half_width <- function(n, half_width) {
    k_n <- max(5, ceiling(sqrt(log10(n))))
    max(half_width, as.integer(ceiling(1.5 * min(n - 1, ceiling(sqrt(n)) + k_n))))
}

# The series less its mean over the window of +-half_width points (cut at
# the ends), column by column: the level the automatic length is chosen about.
locally_centred <- function(x, half_width) {
    v <- series_matrix(x)
    # The window sums of values near the largest double would overflow; the
    # rule that reads the centred series depends on ratios only, so such a
    # series is centred at the scale of its largest value.
    big <- max(abs(v), na.rm = TRUE)
    if (is.finite(big) && big > 1e100) v <- v / big
    n <- nrow(v)
    lo <- pmax(1L, seq_len(n) - half_width)
    hi <- pmin(n, seq_len(n) + half_width)
    # Missing values stay missing and leave the means of their windows.
    apply(v, 2L, function(col) {
        seen <- !is.na(col)
        sums <- c(0, cumsum(ifelse(seen, col, 0)))
        counts <- c(0, cumsum(seen))
        col - (sums[hi + 1L] - sums[lo]) / (counts[hi + 1L] - counts[lo])
    })
}

local_resample <- function(x, block_len = "auto", B = 0.1) {
    plan <- local_plan(x, block_len, B, NROW(x))
    with_block_len(plan$draw(), plan$block_len)
}
