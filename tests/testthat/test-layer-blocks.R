# Block resamples of series: the inputs each scheme hands to its routine,
# checked by replaying the draws in R.

# Fixed-length blocks: one uniform start per block, as the routine draws them,
# with positions wrapped for the circular scheme.
ref_fixed <- function(x, l, type, n_out) {
    n <- length(x)
    n_starts <- switch(type, moving = n - l + 1L, circular = n, nonoverlapping = n %/% l)
    out <- numeric(0)
    for (b in seq_len(ceiling(n_out / l))) {
        k <- sample.int(n_starts, 1L, replace = TRUE) - 1L
        start <- if (type == "nonoverlapping") k * l else k
        out <- c(out, x[(start + seq_len(l) - 1L) %% n + 1L])
    }
    out[seq_len(n_out)]
}

# Stationary blocks: positive geometric lengths, uniform starts, circular
# positions, the last block cut.
ref_stationary <- function(x, mean_len, n_out) {
    n <- length(x)
    p <- 1 / mean_len
    out <- numeric(0)
    while (length(out) < n_out) {
        g <- 0
        while (g <= 0) g <- rgeom(1, p)
        start <- sample.int(n, 1L, replace = TRUE) - 1L
        len <- min(g, n_out - length(out))
        out <- c(out, x[(start + seq_len(len) - 1L) %% n + 1L])
    }
    out
}

test_that("fixed-length schemes draw their blocks from the right sources", {
    x <- c(3.5, 1.25, 8, 2, 9.5, 4, 7)
    cases <- list(
        list(type = "moving", l = 3L, n_out = 7L),
        list(type = "moving", l = 7L, n_out = 7L),
        list(type = "circular", l = 4L, n_out = 9L),
        list(type = "circular", l = 1L, n_out = 3L),
        list(type = "nonoverlapping", l = 2L, n_out = 7L),
        list(type = "nonoverlapping", l = 3L, n_out = 10L)
    )
    for (cs in cases) {
        for (seed in 1:15) {
            set.seed(seed)
            y <- block_resample(x, cs$l, cs$type, n = cs$n_out)
            after <- .Random.seed
            set.seed(seed)
            expect_identical(y, ref_fixed(x, cs$l, cs$type, cs$n_out), info = cs$type)
            expect_identical(after, .Random.seed)
        }
    }
})

test_that("non-overlapping blocks never reach the incomplete tail", {
    x <- c(1, 2, 3, 4, 5, 6, 7)
    set.seed(4)
    y <- replicate(50, block_resample(x, 3, "nonoverlapping"))
    expect_false(any(y == 7))
})

test_that("stationary blocks follow the geometric law over a circular source", {
    x <- c(2.5, 7, 1, 9, 4)
    # The output is much longer than the series, so blocks wrap more than once.
    for (cs in list(c(mean = 4, n = 23), c(mean = 1.5, n = 5), c(mean = 5, n = 5))) {
        for (seed in 1:10) {
            set.seed(seed)
            y <- stationary_resample(x, cs[["mean"]], n = cs[["n"]])
            after <- .Random.seed
            set.seed(seed)
            expect_identical(y, ref_stationary(x, cs[["mean"]], cs[["n"]]))
            expect_identical(after, .Random.seed)
        }
    }
})

test_that("a mean block length of 1 is the i.i.d. bootstrap", {
    x <- c(2.5, 7, 1, 9, 4)
    set.seed(8)
    y <- stationary_resample(x, 1, n = 12)
    set.seed(8)
    expect_identical(y, x[replicate(12, sample.int(5L, 1L, replace = TRUE))])
})

test_that("seasonal blocks keep the phase of every position", {
    # Season s of x holds values s, s + 4, s + 8, ...: the phase of a value is
    # (value - 1) %% 4. 22 values: five whole cycles and half a cycle.
    x <- as.double(1:22)
    for (circular in c(TRUE, FALSE)) {
        for (l in c(1L, 3L, 4L, 6L)) {
            set.seed(l)
            y <- replicate(20, seasonal_resample(x, 4, l, circular = circular, n = 30))
            expect_identical((y - 1) %% 4, matrix((seq_len(30) - 1) %% 4, 30, 20),
                             info = paste(circular, l))
        }
    }
})

test_that("seasonal draws match season lists, base counts and the extension", {
    x <- c(5.5, 1, 8, 2.25, 9, 4, 7, 3, 6.5, 0.5, 11)   # period 3: 3 whole cycles + 2
    period <- 3L
    ref <- function(l, circular, n_out) {
        src <- x
        if (circular) {
            # Past the end the series goes on from its first whole cycles.
            ext <- length(x) + seq_len(l - 1L)
            src <- c(x, x[ext - 9L * ceiling((ext - length(x)) / 9)])
        }
        counts <- pmax(floor((length(src) - l - (0:2)) / period) + 1, 0)
        out <- numeric(0)
        for (b in seq_len(ceiling(n_out / l))) {
            s <- ((b - 1) * l) %% period + 1
            k <- sample.int(counts[s], 1L, replace = TRUE) - 1L
            out <- c(out, src[k * period + s - 1 + seq_len(l)])
        }
        out[seq_len(n_out)]
    }
    for (cs in list(list(l = 2L, circular = TRUE), list(l = 5L, circular = TRUE),
                    list(l = 11L, circular = TRUE), list(l = 2L, circular = FALSE),
                    list(l = 3L, circular = FALSE))) {
        for (seed in 1:10) {
            set.seed(seed)
            y <- seasonal_resample(x, period, cs$l, cs$circular, n = 14)
            after <- .Random.seed
            set.seed(seed)
            expect_identical(y, ref(cs$l, cs$circular, 14), info = paste(cs$l, cs$circular))
            expect_identical(after, .Random.seed)
        }
    }
})

test_that("resamples keep the kind of their input", {
    set.seed(1)
    y <- block_resample(Nile, 10)
    expect_identical(tsp(y), tsp(Nile))
    expect_s3_class(y, "ts")
    y <- stationary_resample(Nile, 5, n = 50)
    expect_identical(tsp(y), c(1871, 1920, 1))
    y <- seasonal_resample(nottem)
    expect_identical(tsp(y), tsp(nottem))

    # A matrix is resampled by rows, whole rows together, and keeps its type.
    m <- cbind(a = 1:12, b = 101:112)
    y <- block_resample(m, 3, "circular", n = 8)
    expect_identical(dim(y), c(8L, 2L))
    expect_identical(colnames(y), c("a", "b"))
    expect_type(y, "integer")
    expect_identical(y[, "b"] - y[, "a"], rep(100L, 8))
    y <- stationary_resample(ts(m, start = 2000, frequency = 4), 3)
    expect_s3_class(y, "mts")
    expect_identical(tsp(y), c(2000, 2002.75, 4))

    # An integer vector stays integer; names do not follow their values.
    v <- setNames(1:10, letters[1:10])
    y <- block_resample(v, 2, "moving")
    expect_type(y, "integer")
    expect_null(names(y))
    # Other classes may hang meaning on the order of values; only the values go.
    y <- block_resample(structure(c(5, 1, 4, 2, 3), class = "foo", index = 1:5), 2)
    expect_null(attributes(y))
    expect_true(all(y %in% c(5, 1, 4, 2, 3)))
})

test_that("block_len = \"auto\" takes the data-driven length and shows it", {
    set.seed(2)
    auto <- block_length(Nile, round = TRUE)[1, "circular"]
    for (type in c("moving", "circular", "nonoverlapping")) {
        y <- block_resample(Nile, "auto", type)
        expect_identical(attr(y, "block_len"), as.integer(auto))
    }
    y <- stationary_resample(Nile)
    expect_identical(attr(y, "block_len"), unname(block_length(Nile)[1, "stationary"]))
    # The replay of an automatic length is the replay of that length.
    set.seed(3)
    y <- block_resample(Nile, "auto")
    set.seed(3)
    z <- block_resample(Nile, auto)
    expect_identical(as.vector(y), as.vector(z))
    expect_null(attr(z, "block_len"))
})

test_that("series arguments are checked with messages that name them", {
    cases <- list(
        list(quote(block_resample("a", 1)), "x must be a numeric vector, matrix, time series or data frame of numeric columns"),
        list(quote(block_resample(array(1, c(2, 2, 2)), 1)),
             "x must be a numeric vector, matrix, time series or data frame of numeric columns"),
        list(quote(block_resample(1, 1)), "x must have at least 2 observations"),
        list(quote(block_resample(1:10, 0)),
             'block_len must be "auto" or a whole number between 1 and length(x)'),
        list(quote(block_resample(1:10, 11)),
             'block_len must be "auto" or a whole number between 1 and length(x)'),
        list(quote(block_resample(1:10, 2.5)),
             'block_len must be "auto" or a whole number between 1 and length(x)'),
        list(quote(block_resample(1:10, "long")),
             'block_len must be "auto" or a whole number between 1 and length(x)'),
        list(quote(block_resample(1:10, NA)),
             'block_len must be "auto" or a whole number between 1 and length(x)'),
        list(quote(block_resample(matrix(1:20, 10), 11)),
             'block_len must be "auto" or a whole number between 1 and nrow(x)'),
        list(quote(block_resample(1:10, 2, n = 0)), "n must be a whole number between 1 and 2147483647"),
        list(quote(block_resample(1:10, 2, n = 1.5)), "n must be a whole number between 1 and 2147483647"),
        list(quote(stationary_resample(1:10, 0.5)),
             'block_len must be "auto" or a number between 1 and length(x)'),
        list(quote(stationary_resample(1:10, 10.5)),
             'block_len must be "auto" or a number between 1 and length(x)'),
        list(quote(stationary_resample(1:10, Inf)),
             'block_len must be "auto" or a number between 1 and length(x)'),
        list(quote(seasonal_resample(1:10, period = 11)),
             "period must be a whole number between 2 and length(x)"),
        list(quote(seasonal_resample(1:10, period = 0)),
             "period must be a whole number between 2 and length(x)"),
        list(quote(seasonal_resample(1:10, 4, block_len = 0)),
             "block_len must be a whole number between 1 and length(x)"),
        list(quote(seasonal_resample(1:10, 4, circular = NA)), "circular must be TRUE or FALSE"),
        list(quote(seasonal_resample(1:10, 5, block_len = 9, circular = FALSE)),
             "x is too short for this period and block_len without circular = TRUE")
    )
    for (cs in cases) expect_error(eval(cs[[1]]), cs[[2]], fixed = TRUE, info = deparse(cs[[1]]))
})

test_that("a rejected call leaves the generator untouched", {
    set.seed(5)
    before <- .Random.seed
    expect_error(block_resample(1:10, 11))
    expect_error(seasonal_resample(1:10, 5, block_len = 9, circular = FALSE))
    expect_identical(.Random.seed, before)
})

test_that("an automatic seasonal block length is whole cycles by the seasonal rule", {
    set.seed(4)
    b <- ts_boot(nottem, mean, 20, "auto", sim = "seasonal")
    expect_identical(b$block_len, as.integer(block_length(nottem, scheme = "seasonal")[1, 1]))
    expect_identical(b$block_len %% 12L, 0L)
    expect_identical(b$block_len_method, "seasonal")
    expect_match(paste(capture.output(print(b)), collapse = "\n"), "automatic: whole cycles", fixed = TRUE)
    # Without a length the block is one cycle, as before.
    expect_identical(ts_boot(nottem, mean, 5, sim = "seasonal")$block_len, 12L)
})
