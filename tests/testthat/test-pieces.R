# Long vector work in pieces: the same draws as one call, transforms equal
# to one call up to rounding.

test_that("draws in pieces are the draws of one call", {
    for (draw in list(stats::rnorm, stats::runif, function(k) sample.int(7L, k, replace = TRUE))) {
        set.seed(5)
        whole <- draw(1000)
        after <- .Random.seed
        set.seed(5)
        expect_identical(draw_in_pieces(1000, draw, piece = 64), whole)
        expect_identical(.Random.seed, after)
    }
})

test_that("transforms in pieces agree with stats::fft and stats::mvfft", {
    set.seed(6)
    # Lengths with a divisor near the square root, and one without (a prime).
    for (n in c(4096, 3000 * 7, 5^6, 6144, 4099)) {
        z <- complex(real = rnorm(n), imaginary = rnorm(n))
        for (inverse in c(FALSE, TRUE)) {
            want <- stats::fft(z, inverse = inverse)
            got <- fft_in_pieces(z, inverse, piece = 1000)
            expect_lt(max(Mod(got - want)) / max(Mod(want)), 1e-13)
        }
    }
    m <- matrix(rnorm(3000 * 3), 3000)
    expect_lt(max(Mod(mvfft_in_pieces(m, piece = 1000) - stats::mvfft(m))), 1e-9)
    m <- matrix(rnorm(300 * 14), 300)
    expect_identical(mvfft_in_pieces(m, piece = 1000), stats::mvfft(m))
})

test_that("the pivoted factor reproduces a semi-definite matrix to rounding", {
    set.seed(7)
    x <- matrix(rnorm(150 * 40), 150)
    for (a in list(crossprod(x) / 150, tcrossprod(x) / 40, matrix(2, 1, 1))) {
        f <- pivoted_factor(a, panel = 16L)
        expect_identical(f$rank, min(dim(a), if (nrow(a) == 150L) 40L else nrow(a)))
        expect_lt(max(abs(tcrossprod(f$factor) - a[f$pivot, f$pivot])), 1e-12 * max(a))
        expect_identical(sort(f$pivot), seq_len(nrow(a)))
    }
})
