# Pivoted Cholesky factor of a positive semi-definite matrix A: a lower
# factor L of rank r columns and a pivot p with A[p, p] = L L' up to
# rounding. Pivots are chosen by the largest remaining diagonal, as LAPACK's
# dpstrf chooses them, and the factor stops where every remaining diagonal is
# below n eps max(diag(A)): the entries it leaves out are at most that in
# size. Written in panels of columns, each finished by one product over the
# rest of the matrix, so that R offers an interrupt between two panels where
# chol() would run for seconds without one.
pivoted_factor <- function(A, panel = 64L) {
    n <- nrow(A)
    pivot <- seq_len(n)
    L <- matrix(0, n, n)
    d <- diag(A)
    tol <- n * .Machine$double.eps * max(d)
    rank <- n
    done <- 0L
    while (done < n && rank == n) {
        last <- min(done + panel, n)
        for (j in (done + 1L):last) {
            rest <- j:n
            p <- j - 1L + which.max(d[rest])
            if (d[p] <= tol) {
                rank <- j - 1L
                break
            }
            if (p != j) {
                swap <- c(p, j)
                A[c(j, p), ] <- A[swap, ]
                A[, c(j, p)] <- A[, swap]
                L[c(j, p), ] <- L[swap, ]
                d[c(j, p)] <- d[swap]
                pivot[c(j, p)] <- pivot[swap]
            }
            # A is up to date to the start of the panel; the panel's own
            # columns so far are taken off here.
            col <- A[rest, j]
            if (j > done + 1L) {
                cols <- (done + 1L):(j - 1L)
                col <- col - L[rest, cols, drop = FALSE] %*% L[j, cols]
            }
            L[rest, j] <- col / sqrt(col[1L])
            if (j < n) d[(j + 1L):n] <- d[(j + 1L):n] - L[(j + 1L):n, j]^2
        }
        if (rank == n && last < n) {
            below <- (last + 1L):n
            cols <- (done + 1L):last
            A[below, below] <- A[below, below] - tcrossprod(L[below, cols, drop = FALSE])
        }
        offer_interrupt()
        done <- last
    }
    list(factor = L[, seq_len(rank), drop = FALSE], pivot = pivot, rank = rank)
}

# The draw of a circulant embedding of size M with eigenvalues lambda: the
# first n values of the real part of the transform of a complex normal vector
# scaled by sqrt(lambda / M). Negative eigenvalues, of sum at most off times
# M, are taken as zero.
embedded_multipliers <- function(n, size, lambda, off) {
    root <- sqrt(pmax(lambda, 0) / size)
    list(draw = function() {
        z <- complex(real = draw_in_pieces(size, stats::rnorm),
                     imaginary = draw_in_pieces(size, stats::rnorm))
        z <- root * z
        offer_interrupt()
        w <- Re(fft_in_pieces(z))
        offer_interrupt()
        w[seq_len(n)]
    }, size = size, negative = off)
}
