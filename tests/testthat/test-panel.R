# Panels: a list of series, resampled with the same block starts or each on
# its own; the statistic receives the list.

test_that("aligned panels share their block starts", {
    a <- ts(c(5, 3, 8, 1, 9, 2, 7, 4, 6, 0), start = 1990)
    b <- a + 100
    for (sim in c("moving", "circular", "stationary", "local", "tapered")) {
        set.seed(1)
        y <- ts_boot(list(a = a, b = b), function(p) mean(p$b - p$a), 5, 3, sim)
        expect_equal(c(y$t), rep(100, 5), info = sim)
    }
    set.seed(2)
    plan <- scheme_plan(list(a = a, b = as.integer(1:10)), "moving", 3)
    y <- plan$draw()
    expect_identical(names(y), c("a", "b"))
    expect_identical(tsp(y$a), tsp(a))
    expect_true(is.integer(y$b))
    # The same rows from both series: a's values sit at b's indices.
    expect_identical(as.numeric(y$a), as.numeric(a)[y$b])
    # The extended tapered scheme hands every series the same weights.
    set.seed(6)
    y <- scheme_plan(list(a, b), "tapered", 4, extended = TRUE)$draw()
    expect_identical(attr(y[[1]], "weights"), attr(y[[2]], "weights"))
    expect_equal(sum(attr(y[[1]], "weights")), 1)
    # The aligned panel is the matrix of its series, drawn as one.
    set.seed(3)
    p1 <- scheme_plan(list(a, b), "moving", 4)$draw()
    set.seed(3)
    m <- block_resample(cbind(a, b), 4)
    expect_equal(as.numeric(p1[[2]]), as.numeric(m[, 2]))
})

test_that("independent panels take ragged series in turn", {
    a <- c(5, 3, 8, 1, 9, 2, 7)
    b <- c(10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110)
    set.seed(4)
    y <- scheme_plan(list(a, b), "moving", 2, panel = "independent")$draw()
    expect_identical(lengths(y), c(7L, 11L))
    set.seed(4)
    expect_identical(y, list(block_resample(a, 2), block_resample(b, 2)))
    set.seed(5)
    bt <- ts_boot(list(a, b), function(p) c(mean(p[[1]]), mean(p[[2]])), 10, 2, "stationary",
                  panel = "independent")
    expect_identical(dim(bt$t), c(10L, 2L))
    expect_identical(bt$n.sim, c(7L, 11L))
    # One length when the series share it; no element of a plan that ts_boot
    # would read by a partial name.
    bl <- ts_boot(list(a, a), function(p) mean(p[[1]]), 5, 2, "local")
    expect_identical(bl$n.sim, 7L)
    expect_null(bl$h)
    cases <- list(
        list(quote(ts_boot(list(a, b), function(p) 1, 5, 2, "moving")),
             'panel = "aligned" needs series of equal length; use panel = "independent" for series of different lengths'),
        list(quote(ts_boot(list(a, a), function(p) 1, 5, 2, "moving", panel = "both")),
             'panel must be one of "aligned", "independent"'),
        list(quote(ts_boot(list(a, "x"), function(p) 1, 5, 2, "moving")),
             "each element of tseries must be a numeric vector, matrix or time series"),
        list(quote(ts_boot(list(a, a), function(p) 1, 5, 2, "moving", n.sim = 4)),
             "n.sim is not used for a list of series: each resample keeps the length of its series"),
        list(quote(ts_boot(a, function(p) 1, 5, 2, "moving", panel = "aligned")),
             "panel is for a list of series, and tseries is not a list")
    )
    for (cs in cases) expect_error(eval(cs[[1]]), cs[[2]], fixed = TRUE, info = deparse(cs[[1]]))
})
