# A driver's `...` is the statistic's: every name R's matching leaves there
# reaches a statistic that can take it, as tsboot passes it; a name the
# statistic cannot take is an error, with a hint where one fits.

first_dot <- function(x, ...) mean(x) + list(...)[[1L]]

test_that("a statistic with ... receives every name the driver leaves to it", {
    for (nm in c("a", "b", "c", "k", "p", "v", "par", "block", "type")) {
        cl <- as.call(c(list(quote(ts_boot), quote(Nile), first_dot, 9, l = 10, sim = "fixed",
                             progress = FALSE), stats::setNames(list(1), nm)))
        expect_equal(eval(cl)$t0, mean(Nile) + 1, info = nm)
    }
    expect_equal(subsample(Nile, first_dot, 20, c = 1)$t0, mean(Nile) + 1)
    expect_equal(subsample(Nile, first_dot, 20, r = 2)$t0, mean(Nile) + 2)
    for (nm in c("p", "n")) {
        cl <- as.call(c(list(quote(field_boot), quote(volcano), first_dot, 9, block_dim = c(5, 5),
                             progress = FALSE), stats::setNames(list(1), nm)))
        expect_equal(eval(cl)$t0, mean(volcano) + 1, info = nm)
    }
    expect_equal(mn_boot(Nile, first_dot, 9, 50, block_len = 5, b = 1)$t0, mean(Nile) + 1)
    # A base generic takes its default method's arguments.
    expect_equal(ts_boot(Nile, stats::quantile, 9, 5, probs = 0.2, type = 6, progress = FALSE)$t0,
                 stats::quantile(Nile, 0.2, type = 6))
})

test_that("a name the statistic cannot take is an error that says so", {
    b <- ts_boot(Nile, mean, 19, l = 5, progress = FALSE)
    d <- matrix(stats::rnorm(300), 100)
    cases <- list(
        # mean's ... feeds its methods, sum's holds data: neither takes block_len.
        list(quote(field_boot(volcano, mean, R = 9, block_dim = c(10, 10), block_len = 3)),
             "block_len is not an argument of field_boot or of the statistic: the block extents are block_dim"),
        list(quote(ts_boot(Nile, sum, 9, 5, block_len2 = 3)),
             "block_len2 is not an argument of ts_boot or of the statistic: did you mean block_len?"),
        list(quote(ts_boot(Nile, function(x) mean(x), 9, 5, foo = 1)),
             "foo is not an argument of ts_boot or of the statistic"),
        list(quote(ts_boot(Nile, function(x) mean(x), 9, 5, a = 1)),
             "a is not an argument of ts_boot or of the statistic: did you mean atom? Arguments after ... must be named in full"),
        list(quote(mn_boot(Nile, mean, 9, 50, l = 3)),
             "l is not an argument of mn_boot or of the statistic: the block length is block_len"),
        list(quote(boot_ci(b, type = "perc", r2 = 9)), "r2 is not an argument of boot_ci or of the statistic"),
        list(quote(with_variances(b, varaince = "mean")),
             "varaince is not an argument of with_variances or of the statistic: did you mean variance?"),
        list(quote(spa_test(d[, 1], d[, 2:3], R = 19, block_length = 3)),
             "block_length is not an argument of spa_test: did you mean block_len?"),
        list(quote(stepm_test(d[, 1], d[, 2:3], R = 19, Reps = 3)), "Reps is not an argument of stepm_test"),
        list(quote(mcs(d, R = 19, blocklen = 3)), "blocklen is not an argument of mcs: did you mean block_len?"),
        list(quote(mcs(d, 0.1, "TR", 19, "moving", 3, "auto", FALSE, "no", 1L, NULL, FALSE, NULL, 5)),
             "mcs takes no further unnamed argument")
    )
    for (cs in cases) {
        err <- tryCatch(eval(cs[[1]]), error = identity)
        expect_identical(conditionMessage(err), cs[[2]], info = deparse(cs[[1]]))
        expect_identical(conditionCall(err)[[1]], cs[[1]][[1]])
    }
})

test_that("tidy() refuses a misspelt argument and warns of one it ignores", {
    skip_if_not_installed("broom")
    b <- ts_boot(Nile, mean, 19, l = 5, progress = FALSE)
    expect_error(broom::tidy(b, conf.lvel = 0.9),
                 "conf.lvel is not an argument of tidy: did you mean conf.level?", fixed = TRUE)
    expect_warning(broom::tidy(b, foo = 1), "foo is not an argument of tidy: it is ignored", fixed = TRUE)
})
