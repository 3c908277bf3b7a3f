test_that("the univariate Yule-Walker fit is stats::ar's", {
    set.seed(21)
    series <- list(lake = as.double(LakeHuron), ar3 = as.numeric(arima.sim(list(ar = c(0.5, -0.3, 0.2)), 3000)),
                   noise = rnorm(40), walk = cumsum(rnorm(300)), short = c(1, 4, 2))
    for (name in names(series)) {
        x <- series[[name]]
        for (order in list(NULL, 1L, 2L)) {
            theirs <- if (is.null(order)) stats::ar(x, aic = TRUE) else stats::ar(x, aic = FALSE, order.max = order)
            ours <- ar_yule_walker(x, order)
            info <- paste(name, if (is.null(order)) "aic" else order)
            expect_identical(ours$order, as.integer(theirs$order), info = info)
            expect_equal(ours$ar, as.double(theirs$ar), tolerance = 1e-12, info = info)
            expect_equal(ours$x.mean, theirs$x.mean, info = info)
            expect_equal(ours$resid, as.double(theirs$resid), tolerance = 1e-12, info = info)
        }
    }
    expect_null(ar_yule_walker(rep(2, 10)))
    expect_error(sieve_resample(rep(2, 10)), "x is constant: the sieve has no autoregression to fit",
                 fixed = TRUE)
})
