# Regeneration blocks: block tables cut at an atom or by an indicator, the
# resamples assembled from them, and the block submaxima.

test_that("block tables run from after one regeneration time to the next", {
    x <- c(0, 5, 3, 0, 7, 0, 9)
    expect_identical(regen_blocks(x, atom = 0),
                     data.frame(start = c(2L, 5L), length = c(3L, 2L)))
    # The indicator describes transitions: one element fewer than x.
    expect_identical(regen_blocks(c(1, 9, 4, 2, 8), regen = c(TRUE, FALSE, TRUE, TRUE)),
                     data.frame(start = c(2L, 4L), length = c(2L, 1L)))
    expect_identical(regen_blocks(c("a", "b", "a", "a"), atom = "a"),
                     data.frame(start = c(2L, 4L), length = c(2L, 1L)))
})

# Whole blocks drawn uniformly until at least n values, then cut to n.
ref_regen <- function(x, starts, lens, n) {
    out <- x[0]
    while (length(out) < n) {
        k <- sample.int(length(lens), 1L, replace = TRUE)
        out <- c(out, x[starts[k] + seq_len(lens[k]) - 1L])
    }
    out[seq_len(n)]
}

test_that("regeneration resamples draw whole blocks until n values", {
    x <- c(2, 0, 5, 3, 0, 7, 0, 9, 4, 1, 0, 6)
    tab <- regen_blocks(x, atom = 0)
    for (n in c(1L, 7L, 12L, 30L)) {
        for (seed in 1:8) {
            set.seed(seed)
            y <- regen_resample(x, atom = 0, n = n)
            after <- .Random.seed
            set.seed(seed)
            expect_identical(y, ref_regen(x, tab$start, tab$length, n))
            expect_identical(after, .Random.seed)
        }
    }
})

test_that("every basic vector type is resampled, keeping its kind", {
    inputs <- list(
        logical = c(TRUE, FALSE, TRUE, NA, TRUE),
        integer = c(3L, 1L, 3L, 2L, 3L),
        character = c("a", "b", "a", "c", "a"),
        complex = c(1i, 2, 1i, 3 + 1i, 1i),
        raw = as.raw(c(7, 1, 7, 2, 7))
    )
    for (x in inputs) {
        atom <- x[1]
        set.seed(3)
        y <- regen_resample(x, atom = atom, n = 6)
        set.seed(3)
        expect_identical(y, ref_regen(x, c(2L, 4L), c(2L, 2L), 6), info = typeof(x))
    }
    f <- factor(c("lo", "hi", "lo", "mid", "lo"), levels = c("lo", "mid", "hi"))
    set.seed(4)
    y <- regen_resample(f, atom = "lo", n = 5)
    expect_identical(levels(y), levels(f))
    expect_true(is.factor(y))
    expect_identical(length(y), 5L)
    w <- ts(c(0, 2, 0, 1, 3, 0), start = 1990)
    expect_identical(tsp(regen_resample(w, atom = 0)), tsp(w))
})

test_that("given block numbers are copied in their order", {
    x <- c(0, 5, 3, 0, 7, 0, 9, 9, 0)
    y <- regen_resample(x, atom = 0, draws = c(3, 1, 3, 2))
    expect_identical(y, c(9, 9, 0, 5, 3, 0, 9, 9, 0, 7, 0))
    expect_identical(regen_resample(x, atom = 0, draws = integer(0)), numeric(0))
})

test_that("submaxima are the block maxima between regeneration times", {
    expect_identical(submax_atom(c(0, 5, 3, 0, 7, 0, 9), 0), c(5, 7))
    x <- c(1, 9, 4, 2, 8)
    regen <- c(TRUE, FALSE, TRUE, TRUE)
    expect_identical(submax_regen(x, regen, 0, 5), c(4, 2))
    expect_identical(submax_regen(x, regen), c(9, 2))
    expect_identical(submax_regen(x, regen, upper = 1), c(-Inf, -Inf))
    w <- ts(c(0, 2, 0, 1, 3, 0), start = 1990)
    expect_identical(submax_atom(w, 0), c(2, 3))
})

test_that("regeneration arguments are checked with messages that name them", {
    x <- c(0, 5, 3, 0, 7, 0, 9)
    cases <- list(
        list(quote(regen_blocks(x)), "give exactly one of atom and regen"),
        list(quote(regen_blocks(x, atom = 0, regen = rep(TRUE, 6))), "give exactly one of atom and regen"),
        list(quote(regen_blocks(x, atom = NA)), "atom must be a single value other than NA"),
        list(quote(regen_blocks(x, atom = c(0, 5))), "atom must be a single value other than NA"),
        list(quote(regen_blocks(x, atom = 5)), "x must visit atom at least twice"),
        list(quote(regen_blocks(x, regen = rep(TRUE, 7))),
             "regen must be a logical vector of length length(x) - 1"),
        list(quote(regen_blocks(x, regen = rep(1, 6))),
             "regen must be a logical vector of length length(x) - 1"),
        list(quote(regen_blocks(x, regen = c(TRUE, rep(FALSE, 5)))),
             "regen must mark at least two regeneration times"),
        list(quote(regen_blocks(list(0, 0), atom = 0)),
             "x must be a logical, integer, double, complex, character or raw vector"),
        list(quote(regen_resample(0, atom = 0)), "x must have at least 2 observations"),
        list(quote(regen_resample(x, atom = 0, n = 0)), "n must be a whole number between 1 and 2147483647"),
        list(quote(regen_resample(x, atom = 0, draws = 3)),
             "draws must hold block numbers between 1 and the number of regeneration blocks"),
        list(quote(regen_resample(x, atom = 0, draws = 1.5)),
             "draws must hold block numbers between 1 and the number of regeneration blocks"),
        list(quote(submax_atom(letters, "a")), "x must be a numeric vector or univariate time series"),
        list(quote(submax_atom(x, NaN)), "atom must be a single finite number"),
        list(quote(submax_atom(x, 5)), "x must visit atom at least twice"),
        list(quote(submax_regen(x, rep(TRUE, 6), lower = "a")), "lower must be a single number"),
        list(quote(submax_regen(x, rep(TRUE, 6), upper = NA)), "upper must be a single number"),
        list(quote(submax_regen(x, rep(TRUE, 7))), "regen must be a logical vector of length length(x) - 1")
    )
    for (cs in cases) expect_error(eval(cs[[1]]), cs[[2]], fixed = TRUE, info = deparse(cs[[1]]))
})
