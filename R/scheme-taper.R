# The trapezoid taper of the tapered block bootstrap (R/scheme-tapered.R), of which
# the dependent wild bootstrap's "trapezoid" kernel (R/scheme-wild.R) is made: its
# window, its weights on a block, its self-convolution and the check of its
# parameter.

# The trapezoid taper on [0, 1]: rises linearly over [0, c], flat to 1 - c,
# falls linearly to 1. c = 0 is the flat window of the moving scheme.
trapezoid <- function(u, c) {
    if (c == 0) return(as.double(u >= 0 & u <= 1))
    pmax(0, pmin(u / c, 1, (1 - u) / c))
}

# The weights of the b points of a block, w_b(m) = w((m - 1/2) / b).
taper_weights <- function(b, c) trapezoid((seq_len(b) - 0.5) / b, c)

check_taper <- function(taper) {
    if (is.null(taper)) return(0.43)
    if (!(is_number(taper) && taper >= 0 && taper <= 0.5)) {
        stop_arg("taper must be a single number between 0 and 0.5")
    }
    as.double(taper)
}

# The normalised self-convolution of the trapezoid taper, v(u) for |u| <= 1:
# the correlation of the tapered scheme's lag-window estimate and the
# "trapezoid" kernel of the dependent wild bootstrap. The integrand is
# piecewise quadratic, so Simpson's rule on its pieces is exact.
taper_kernel <- function(u, c) {
    h <- abs(u)
    if (c == 0) return(pmax(0, 1 - h))
    out <- numeric(length(h))
    inside <- h < 1
    if (!any(inside)) return(out)
    h <- h[inside]
    # The knots of both factors, clamped to [0, 1 - h] and sorted per lag:
    # between two of them the integrand is a product of two linear pieces.
    knots <- cbind(0, c, 1 - c, 1, -h, c - h, 1 - c - h, 1 - h)
    knots <- pmin(pmax(knots, 0), 1 - h)
    # One ordering for all rows, by row and then by value.
    row <- rep(seq_along(h), 8L)
    knots <- matrix(knots[order(row, knots)], ncol = 8L, byrow = TRUE)
    lo <- knots[, -ncol(knots), drop = FALSE]
    hi <- knots[, -1L, drop = FALSE]
    f <- function(t) trapezoid(t, c) * trapezoid(t + h, c)
    simpson <- (hi - lo) / 6 * (f(lo) + 4 * f((lo + hi) / 2) + f(hi))
    out[inside] <- rowSums(simpson) / (1 - 4 * c / 3)
    out
}
