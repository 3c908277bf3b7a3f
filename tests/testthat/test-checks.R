test_that("a statistic that is neither a function nor a function's name is refused in the driver's name", {
    cases <- list(
        list(quote(ts_boot(Nile, NULL, 10)), "statistic must be a function or the name of one"),
        list(quote(ts_boot(Nile, 1, 10)), "statistic must be a function or the name of one"),
        list(quote(ts_boot(Nile, NA_character_, 10)), "statistic must be a function or the name of one"),
        list(quote(ts_boot(Nile, c("mean", "sd"), 10)), "statistic must be a function or the name of one"),
        list(quote(field_boot(volcano, "", 10, block_dim = 5)), "statistic must be a function or the name of one"),
        list(quote(field_boot(volcano, data.frame(a = 1), 10, block_dim = 5)),
             "statistic must be a function or the name of one"),
        list(quote(ts_boot(Nile, "no_such_statistic_here", 10)),
             'statistic names no function: "no_such_statistic_here"'),
        list(quote(subsample(as.numeric(Nile), 1, 10)), "statistic must be a function or the name of one"),
        list(quote(mn_boot(as.numeric(Nile), NULL, 10)), "statistic must be a function or the name of one"))
    for (case in cases) {
        e <- tryCatch(eval(case[[1]]), error = identity)
        expect_s3_class(e, "error")
        expect_identical(conditionMessage(e), case[[2]])
        expect_identical(conditionCall(e)[[1]], case[[1]][[1]])
    }
})

test_that("a statistic given by name is the function of that name, found from the caller", {
    set.seed(1)
    by_name <- ts_boot(Nile, "median", 20, 5, "moving")
    set.seed(1)
    by_value <- ts_boot(Nile, median, 20, 5, "moving")
    expect_identical(by_name$t, by_value$t)
    expect_identical(by_name$statistic, median)
    my_stat <- function(x) max(x)
    set.seed(2)
    mine <- field_boot(volcano, "my_stat", 5, block_dim = 10)
    expect_identical(mine$statistic, my_stat)
})

test_that("a scheme or type that is not one of the choices is refused by its own name", {
    cases <- list(
        list(quote(block_resample(rnorm(20), 3, type = 1)),
             'type must be one of "moving", "circular", "nonoverlapping"'),
        list(quote(block_resample(rnorm(20), 3, type = c("moving", "circular"))),
             'type must be one of "moving", "circular", "nonoverlapping"'),
        list(quote(field_resample(volcano, 5, type = NA)),
             'type must be one of "moving", "nonoverlapping", "circular"'),
        list(quote(mn_boot(rnorm(50), mean, 10, sim = 2)),
             'sim must be one of "moving", "circular", "stationary"'),
        list(quote(with_variances(ts_boot(Nile, mean, 10, 5), variance = 1)),
             'variance must be one of "auto", "mean", "jackknife"'))
    for (case in cases) {
        e <- tryCatch(eval(case[[1]]), error = identity)
        expect_identical(conditionMessage(e), case[[2]])
        expect_identical(conditionCall(e)[[1]], case[[1]][[1]])
    }
    # Abbreviations and the default still choose as match.arg() chose.
    set.seed(3)
    a <- block_resample(rnorm(20), 4, type = "circ")
    set.seed(3)
    b <- block_resample(rnorm(20), 4, type = "circular")
    expect_identical(a, b)
    expect_identical(dim(field_resample(volcano, 5)), dim(volcano))
})

test_that("the default bandwidth of a Markov resample is that of the series, whatever its container", {
    x <- as.numeric(lynx)
    set.seed(4)
    from_frame <- markov_resample(data.frame(x = x))
    set.seed(4)
    from_vector <- markov_resample(x, stats::bw.nrd0(x))
    expect_identical(unlist(from_frame, use.names = FALSE), as.numeric(unlist(from_vector)))
})
