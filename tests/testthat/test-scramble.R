# Phase scrambling: the draws and arithmetic of boot's scramble(), and the
# margins and spectrum it promises.

test_that("a scrambled resample is boot's, draw for draw", {
    for (norm in c(TRUE, FALSE)) {
        for (x in list(log(lynx), as.double(Nile)[1:51], ts(rnorm(24), frequency = 12))) {
            set.seed(1)
            ours <- scramble_resample(x, norm = norm)
            after <- .Random.seed
            set.seed(1)
            theirs <- boot:::scramble(x, norm = norm)
            expect_equal(ours, theirs, tolerance = 1e-12)
            expect_identical(tsp(ours), tsp(theirs))
            expect_identical(after, .Random.seed)
        }
    }
})

test_that("observed margins keep the values and normal margins keep the periodogram", {
    set.seed(2)
    x <- as.double(log(lynx))
    y <- scramble_resample(x, norm = FALSE)
    expect_identical(sort(as.double(y)), sort(x))
    # Each draw keeps the mean, and the spectrum in expectation: the average
    # periodogram over draws is the series' own (within Monte Carlo error).
    draws <- replicate(400, as.double(scramble_resample(x)))
    expect_equal(colMeans(draws), rep(mean(x), 400), tolerance = 1e-10)
    pgram <- function(v) Mod(fft(v - mean(v)))^2
    avg <- rowMeans(apply(draws, 2, pgram))
    k <- 2:20
    expect_lt(max(abs(avg[k] / pgram(x)[k] - 1)), 0.3)
})

test_that("a matrix series is scrambled with one set of phases", {
    set.seed(3)
    m <- cbind(a = as.double(Nile), b = as.double(Nile) * 2 + 1)
    y <- scramble_resample(m)
    expect_identical(colnames(y), c("a", "b"))
    # Columns that are an affine map of each other stay so under common phases.
    expect_equal(y[, "b"], 2 * y[, "a"] + 1, tolerance = 1e-8)
    y <- scramble_resample(as.data.frame(m), norm = FALSE)
    expect_true(is.data.frame(y))
    expect_identical(sort(y$b), sort(m[, "b"]))
})

test_that("scramble inputs are checked", {
    cases <- list(
        list(quote(scramble_resample("a")),
             "x must be a numeric vector, matrix, time series or data frame of numeric columns"),
        list(quote(scramble_resample(c(1, NA, 3))), "x must not contain missing or infinite values"),
        list(quote(scramble_resample(1:5, norm = NA)), "norm must be TRUE or FALSE"),
        list(quote(scramble_resample(1)), "x must have at least 2 observations")
    )
    for (cs in cases) expect_error(eval(cs[[1]]), cs[[2]], fixed = TRUE, info = deparse(cs[[1]]))
})
