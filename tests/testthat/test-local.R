# The local block scheme in the R layer: its window from B, kinds of series,
# ts_boot, and its argument errors.

test_that("local_resample draws from the window floor(n B) around each block", {
    x <- c(4, 1, 7, 3, 9, 2, 8, 5, 6, 0, 10, 12, 11, 13, 14, 15, 16, 17, 18, 19)
    for (cs in list(c(b = 3, B = 0.1), c(b = 4, B = 0.25), c(b = 5, B = 1))) {
        set.seed(7)
        y <- local_resample(x, cs[["b"]], B = cs[["B"]])
        set.seed(7)
        ref <- .Call("ximra_local_block_draw_fill", numeric(20), x, as.integer(cs[["b"]]),
                     as.integer(floor(20 * cs[["B"]])), PACKAGE = "ximra")
        expect_identical(y, ref)
    }
    # With half-width 2 and blocks of 2, block i of an increasing series
    # comes from positions within 2 of its own.
    set.seed(3)
    for (r in 1:30) {
        y <- local_resample(as.double(1:20), 2, B = 0.1)
        expect_true(all(abs(y - 1:20) <= 2))
    }
})

test_that("local resamples keep the kind of series; ts_boot runs the scheme", {
    m <- cbind(a = 1:12, b = 101:112)
    set.seed(1)
    y <- local_resample(m, 3, B = 0.2)
    expect_identical(colnames(y), c("a", "b"))
    expect_identical(y[, "b"] - y[, "a"], rep(100L, 12))
    expect_true(is.integer(y))
    set.seed(2)
    y <- local_resample(Nile)
    expect_identical(tsp(y), tsp(Nile))
    expect_true(attr(y, "block_len") >= 1)
    set.seed(4)
    b <- ts_boot(Nile, mean, 20, 10, "local", B = 0.2)
    expect_identical(b$block_len, 10L)
    cases <- list(
        list(quote(local_resample(Nile, 10, B = 0)), "B must be a single number greater than 0 and at most 1"),
        list(quote(local_resample(Nile, 10, B = 1.5)), "B must be a single number greater than 0 and at most 1"),
        list(quote(ts_boot(Nile, mean, 5, 10, "local", n.sim = 50)),
             "n.sim must be the number of observations for the local scheme")
    )
    for (cs in cases) expect_error(eval(cs[[1]]), cs[[2]], fixed = TRUE, info = deparse(cs[[1]]))
})
