# Products of sizes in the R layer are worked in doubles (an integer product
# passes 2^31 near n = 3,000 in the jackknife's n * d * N), and a call whose
# replicates could not fit in memory is refused before anything is allocated.

test_that("studentized intervals hold for series past the integer range of n * l * N", {
  set.seed(1)
  x <- rnorm(4000)
  b <- ts_boot(x, median, R = 99, l = 10)
  ci <- boot_ci(b, type = c("stud", "stud_sym"))
  expect_true(all(is.finite(c(ci$lower, ci$upper))))
  v <- ximra:::delete_d_jackknife(x, median, 1L, 10L, 10L)
  vals <- vapply(seq(1L, 3991L, by = 10L), function(s) median(x[-(s:(s + 9L))]), 0)
  expect_equal(v, 3990^2 / (4000 * 10 * 400) * sum((vals - mean(vals))^2))
})

test_that("a call whose replicates would not fit in memory is refused before it allocates, naming the argument", {
    set.seed(1)
    b <- ts_boot(Nile, mean, 99, l = 5, progress = FALSE)
    d <- matrix(stats::rnorm(800), 100)
    old <- options(ximra.memory = 8e9)
    on.exit(options(old))
    cases <- list(
        list(quote(ts_boot(rnorm(100), mean, R = 2147483647, l = 3)), "R = 2147483647 would need about 21.5 GB"),
        list(quote(boot_ci(b, type = "calibrated", R2 = 1e7)), "R2 = 10000000 would need about 20.0 GB"),
        list(quote(spa_test(d[, 1], d[, -1], R = 1e9)), "R = 1000000000 would need about 456.0 GB"),
        list(quote(mcs(d, R = 1e9)), "R = 1000000000 would need about 264.0 GB"),
        # One run for each m of the adaptive choice.
        list(quote(mn_boot(Nile, mean, 1e9)), "R = 1000000000 would need about 50.0 GB")
    )
    for (cs in cases) {
        took <- system.time(err <- tryCatch(eval(cs[[1]]), error = identity))[["elapsed"]]
        expect_identical(conditionCall(err)[[1]], cs[[1]][[1]])
        msg <- conditionMessage(err)
        expect_true(startsWith(msg, cs[[2]]), info = msg)
        expect_true(endsWith(msg, sprintf("more than the 8.0 GB this session can use: lower %s",
                                          sub(" .*", "", cs[[2]]))), info = msg)
        expect_lt(took, 5)
    }
    # Within the budget the calibrated interval's inner replicates are held a
    # chunk of outer resamples at a time: the same interval.
    set.seed(2)
    whole <- boot_ci(b, conf = 0.9, type = "calibrated", R2 = 199)
    options(ximra.memory = 199 * 2100)
    set.seed(2)
    expect_identical(boot_ci(b, conf = 0.9, type = "calibrated", R2 = 199), whole)
})

test_that("under R CMD check's core limit a local cluster takes at most 2 workers", {
    old <- Sys.getenv("_R_CHECK_LIMIT_CORES_", NA)
    on.exit(if (is.na(old)) Sys.unsetenv("_R_CHECK_LIMIT_CORES_") else
        Sys.setenv("_R_CHECK_LIMIT_CORES_" = old))
    Sys.setenv("_R_CHECK_LIMIT_CORES_" = "true")
    expect_identical(ximra:::check_parallel("snow", 4L, NULL)$ncpus, 2L)
    expect_identical(ximra:::check_parallel("multicore", 4L, NULL)$ncpus, 2L)
    Sys.setenv("_R_CHECK_LIMIT_CORES_" = "false")
    expect_identical(ximra:::check_parallel("snow", 4L, NULL)$ncpus, 4L)
})
