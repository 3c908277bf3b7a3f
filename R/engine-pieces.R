# Long vector work in pieces of at most piece_len values, so that R offers an
# interrupt (and a time limit) between two pieces: a single call on tens of
# millions of values would run for seconds without one. Results are those of
# one call: the generators draw the same stream in pieces, and an FFT in
# pieces differs from one call by rounding only.
piece_len <- 2^21

# An interrupt or a time limit is taken here. R looks for them only every
# thousand evaluations, which a few calls on long vectors never reach.
offer_interrupt <- function() invisible(.Call(ximra_check_interrupt))

# n draws of draw(k) (rnorm, runif, or a sampler of k values) in pieces.
draw_in_pieces <- function(n, draw, piece = piece_len) {
    if (n <= piece) return(draw(n))
    first <- draw(piece)
    out <- vector(typeof(first), n)
    out[seq_len(piece)] <- first
    for (from in seq(piece + 1, n, by = piece)) {
        to <- min(from + piece - 1, n)
        offer_interrupt()
        out[from:to] <- draw(to - from + 1)
    }
    offer_interrupt()
    out
}

# stats::fft(z, inverse) of a long vector by the four-step method: for
# n = n1 n2, transforms of length n2 on the n1 rows of z as an n1 x n2
# matrix, twiddle factors, then transforms of length n1 on the columns, each
# stage in pieces of columns. A length without a divisor near its square
# root (a prime, say) is transformed in one call.
fft_in_pieces <- function(z, inverse = FALSE, piece = piece_len) {
    n <- length(z)
    n1 <- if (n > piece) fft_split(n) else 1
    if (n1 == 1) return(stats::fft(z, inverse = inverse))
    n2 <- n / n1
    sign <- if (inverse) 1 else -1
    # Stage 1: row j1 of z (z[j1 + n1 j2]) is column j1 of its transpose.
    rows <- matrix(z, n1, n2)
    stage <- matrix(0i, n2, n1)
    cols_per_piece <- max(1, floor(piece / n2))
    for (from in seq(1, n1, by = cols_per_piece)) {
        j1 <- from:min(from + cols_per_piece - 1, n1)
        block <- stats::mvfft(t(rows[j1, , drop = FALSE]), inverse = inverse)
        # Twiddle exp(sign 2 pi i j1 k2 / n) on row k2, column j1.
        angle <- outer(0:(n2 - 1), j1 - 1) * (sign * 2 * pi / n)
        stage[, j1] <- block * complex(modulus = 1, argument = angle)
        offer_interrupt()
    }
    rm(rows)
    # Stage 2: for each k2, the transform over j1 gives entry k2 + n2 k1.
    out <- matrix(0i, n2, n1)
    rows_per_piece <- max(1, floor(piece / n1))
    for (from in seq(1, n2, by = rows_per_piece)) {
        k2 <- from:min(from + rows_per_piece - 1, n2)
        out[k2, ] <- t(stats::mvfft(t(stage[k2, , drop = FALSE]), inverse = inverse))
        offer_interrupt()
    }
    as.vector(out)
}

# The divisor of n nearest sqrt(n) from below, if it is at least n^(1/3):
# otherwise 1, for a length the four steps would not shorten.
fft_split <- function(n) {
    root <- floor(sqrt(n))
    for (d in root:max(2, ceiling(n^(1 / 3)))) {
        if (n %% d == 0) return(d)
    }
    1
}

# stats::mvfft in pieces of columns, each long column by fft_in_pieces.
mvfft_in_pieces <- function(m, inverse = FALSE, piece = piece_len) {
    if (nrow(m) > piece) {
        out <- matrix(0i, nrow(m), ncol(m))
        for (j in seq_len(ncol(m))) out[, j] <- fft_in_pieces(m[, j], inverse, piece)
        return(out)
    }
    cols_per_piece <- max(1, floor(piece / max(1, nrow(m))))
    if (ncol(m) <= cols_per_piece) return(stats::mvfft(m, inverse = inverse))
    out <- matrix(0i, nrow(m), ncol(m))
    for (from in seq(1, ncol(m), by = cols_per_piece)) {
        j <- from:min(from + cols_per_piece - 1, ncol(m))
        out[, j] <- stats::mvfft(m[, j, drop = FALSE], inverse = inverse)
        offer_interrupt()
    }
    out
}
