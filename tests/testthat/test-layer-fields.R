# Field resamples and tile copies: block starts replayed in R over the field
# itself, positions wrapped for the circular scheme.

draw_start <- function(type, d, b) {
    switch(type,
           moving = sample.int(d - b + 1L, 1L, replace = TRUE) - 1L,
           nonoverlapping = b * (sample.int(d %/% b, 1L, replace = TRUE) - 1L),
           circular = sample.int(d, 1L, replace = TRUE) - 1L)
}

# Blocks laid on a grid a whole number of blocks large, dimension 1 fastest,
# then cut to dim_out.
ref_field <- function(x, b, type, dim_out) {
    d <- dim(x)
    k <- length(d)
    nb <- ceiling(dim_out / b)
    out <- array(NA_real_, nb * b)
    for (blk in seq_len(prod(nb))) {
        pos <- arrayInd(blk, nb)[1, ] - 1L
        s <- vapply(seq_len(k), function(i) draw_start(type, d[i], b[i]), 0)
        src <- lapply(seq_len(k), function(i) (s[i] + seq_len(b[i]) - 1L) %% d[i] + 1L)
        dst <- lapply(seq_len(k), function(i) pos[i] * b[i] + seq_len(b[i]))
        out <- do.call(`[<-`, c(list(out), dst, list(value = do.call(`[`, c(list(x), src, drop = FALSE)))))
    }
    do.call(`[`, c(list(out), lapply(dim_out, seq_len), drop = FALSE))
}

test_that("field blocks come from the right starts under every scheme", {
    x2 <- matrix(as.double(1:42), 6, 7)
    x3 <- array(as.double(1:60), c(5, 4, 3))
    cases <- list(
        list(x = x2, b = c(2L, 3L), type = "moving", dim_out = c(6L, 7L)),
        list(x = x2, b = c(6L, 7L), type = "moving", dim_out = c(6L, 7L)),
        list(x = x2, b = c(4L, 3L), type = "nonoverlapping", dim_out = c(9L, 5L)),
        list(x = x2, b = c(4L, 5L), type = "circular", dim_out = c(6L, 7L)),
        list(x = x3, b = c(2L, 3L, 2L), type = "moving", dim_out = c(5L, 4L, 3L)),
        list(x = x3, b = c(2L, 2L, 1L), type = "nonoverlapping", dim_out = c(5L, 4L, 3L)),
        list(x = x3, b = c(3L, 3L, 2L), type = "circular", dim_out = c(4L, 6L, 2L))
    )
    for (cs in cases) {
        for (seed in 1:5) {
            set.seed(seed)
            y <- field_resample(cs$x, cs$b, cs$type, cs$dim_out)
            after <- .Random.seed
            set.seed(seed)
            expect_identical(y, ref_field(cs$x, cs$b, cs$type, cs$dim_out),
                             info = paste(cs$type, length(cs$b)))
            expect_identical(after, .Random.seed)
        }
    }
})

test_that("field resamples keep shape and dimnames, and take integer fields", {
    x <- matrix(1:20, 4, 5, dimnames = list(letters[1:4], LETTERS[1:5]))
    set.seed(1)
    y <- field_resample(x, 2)
    expect_type(y, "double")
    expect_identical(dimnames(y), dimnames(x))
    expect_true(all(y %in% x))
    y <- field_resample(x, c(2, 3), "circular", dim_out = c(7, 2))
    expect_identical(dim(y), c(7L, 2L))
    expect_null(dimnames(y))
    expect_identical(dim(field_resample(volcano, c(8, 8))), dim(volcano))
})

test_that("tile resamples draw each origin from its candidate list", {
    x <- array(as.double(1:60), c(5, 4, 3))
    ref <- function(e, origins, dim_out) {
        nt <- ceiling(dim_out / e)
        out <- array(NA_real_, nt * e)
        for (t in seq_len(prod(nt))) {
            pos <- arrayInd(t, nt)[1, ] - 1L
            o <- vapply(1:3, function(i) origins[[i]][sample.int(length(origins[[i]]), 1L, replace = TRUE)], 0)
            out[pos[1] * e[1] + seq_len(e[1]), pos[2] * e[2] + seq_len(e[2]), pos[3] * e[3] + seq_len(e[3])] <-
                x[o[1] - 1 + seq_len(e[1]), o[2] - 1 + seq_len(e[2]), o[3] - 1 + seq_len(e[3])]
        }
        out[seq_len(dim_out[1]), seq_len(dim_out[2]), seq_len(dim_out[3]), drop = FALSE]
    }
    e <- c(2L, 3L, 2L)
    cases <- list(
        list(origins = NULL, dim_out = c(5L, 4L, 3L)),
        list(origins = list(c(1, 3), 2, c(1, 1, 2)), dim_out = c(6L, 7L, 2L))
    )
    for (cs in cases) {
        cand <- if (is.null(cs$origins)) list(1:4, 1:2, 1:2) else cs$origins
        for (seed in 1:5) {
            set.seed(seed)
            y <- tile_resample(x, e, cs$origins, cs$dim_out)
            after <- .Random.seed
            set.seed(seed)
            expect_identical(y, ref(e, cand, cs$dim_out))
            expect_identical(after, .Random.seed)
        }
    }
    # A matrix is a field of one slice and comes back a matrix.
    set.seed(2)
    y <- tile_resample(volcano, c(10, 7))
    expect_identical(dim(y), dim(volcano))
})

test_that("tile copies place given tiles, later tiles over earlier ones", {
    target <- matrix(0, 4, 5)
    source <- matrix(as.double(1:20), 4, 5)
    y <- tile_copy(target, source, rbind(c(1, 1), c(2, 2)), rbind(c(3, 4), c(1, 1)), c(2, 2))
    expected <- target
    expected[1:2, 1:2] <- source[3:4, 4:5]
    expected[2:3, 2:3] <- source[1:2, 1:2]
    expect_identical(y, expected)
    expect_identical(target, matrix(0, 4, 5))

    t3 <- array(0, c(3, 3, 2))
    s3 <- array(as.double(1:27), c(3, 3, 3))
    y <- tile_copy(t3, s3, c(2, 1, 1), c(1, 2, 2), c(2, 2, 2))
    expected <- t3
    expected[2:3, 1:2, 1:2] <- s3[1:2, 2:3, 2:3]
    expect_identical(y, expected)
    expect_identical(t3, array(0, c(3, 3, 2)))
})

test_that("field arguments are checked with messages that name them", {
    a <- array(0, c(3, 3, 3))
    cases <- list(
        list(quote(field_resample(1:10, 2)), "x must be a numeric matrix or 3-D array"),
        list(quote(field_resample(array(0, c(2, 2, 2, 2)), 1)), "x must be a numeric matrix or 3-D array"),
        list(quote(field_resample(matrix(0, 0, 3), 1)), "x must not have an empty dimension"),
        list(quote(field_resample(volcano, c(0, 2))), "block_dim must be whole numbers between 1 and dim(x)"),
        list(quote(field_resample(volcano, c(8, 62))), "block_dim must be whole numbers between 1 and dim(x)"),
        list(quote(field_resample(volcano, c(2, 2, 2))), "block_dim must be whole numbers between 1 and dim(x)"),
        list(quote(field_resample(volcano, 2.5)), "block_dim must be whole numbers between 1 and dim(x)"),
        list(quote(field_resample(volcano, 2, dim_out = 10)),
             "dim_out must be whole numbers >= 1, one per dimension of x"),
        list(quote(field_resample(volcano, 2, dim_out = c(10, 0))),
             "dim_out must be whole numbers >= 1, one per dimension of x"),
        list(quote(tile_resample(a, 4)), "tile_dim must be whole numbers between 1 and dim(x)"),
        list(quote(tile_resample(a, 2, origins = list(1, 1))),
             "origins must be a list of one non-empty vector per dimension of x, with values between 1 and dim(x) - tile_dim + 1"),
        list(quote(tile_resample(a, 2, origins = list(1, 3, 1))),
             "origins must be a list of one non-empty vector per dimension of x, with values between 1 and dim(x) - tile_dim + 1"),
        list(quote(tile_resample(a, 2, origins = list(1, integer(0), 1))),
             "origins must be a list of one non-empty vector per dimension of x, with values between 1 and dim(x) - tile_dim + 1"),
        list(quote(tile_copy(1:3, a, c(1, 1, 1), c(1, 1, 1), 1)), "target must be a numeric matrix or 3-D array"),
        list(quote(tile_copy(a, matrix(0, 3, 3), c(1, 1, 1), c(1, 1, 1), 1)),
             "target and source must have the same number of dimensions"),
        list(quote(tile_copy(a, a, c(1, 1), c(1, 1, 1), 1)),
             "target_origins must be a matrix of whole numbers with one column per dimension"),
        list(quote(tile_copy(a, a, rbind(c(1, 1, 1), c(2, 2, 2)), c(1, 1, 1), 1)),
             "target_origins and source_origins must have the same number of rows"),
        list(quote(tile_copy(a, a, c(3, 1, 1), c(1, 1, 1), 2)), "target_origins must place every tile inside target"),
        list(quote(tile_copy(a, a, c(1, 1, 1), c(1, 0, 1), 2)), "source_origins must place every tile inside source"),
        list(quote(tile_copy(a, a, c(1, 1, 1), c(1, 1, 1), 4)),
             "tile_dim must be whole numbers between 1 and the extents of target and source")
    )
    for (cs in cases) expect_error(eval(cs[[1]]), cs[[2]], fixed = TRUE, info = deparse(cs[[1]]))
})
