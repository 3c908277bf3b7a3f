# The local scheme's automatic block length: the Politis-White rule on the
# series less a local mean whose window is long enough to leave the rule's
# g(0) standing, so it keeps the dependence without the trend.

test_that("the local rule gives a stationary series about the moving rule's length, not the cap", {
    # Centred over +-floor(n B) = 9 points, this series got 29, the cap.
    set.seed(1)
    x <- arima.sim(list(ar = 0.5), 90)
    local <- ts_boot(x, mean, 2, sim = "local")$block_len
    moving <- ts_boot(x, mean, 2, sim = "moving")$block_len
    expect_identical(moving, 4L)
    expect_lte(abs(local - moving), 1)
    expect_identical(attr(local_resample(x), "block_len"), local)
})

test_that("a trend does not drive the local rule", {
    # The rule on the series without its trend gives 4 (n = 90) and 8
    # (n = 500); on the trending series the moving rule gives 15 and 43.
    cases <- list(
        list(n = 90, trend = function(t) 3 * (t - 1) / 89, detrended = 4L),
        list(n = 500, trend = function(t) 1.5 * sin(2 * pi * t / 500), detrended = 8L)
    )
    for (cs in cases) {
        set.seed(1)
        e <- arima.sim(list(ar = 0.5), cs$n)
        x <- e + cs$trend(seq_len(cs$n))
        expect_identical(ts_boot(e, mean, 2, sim = "moving")$block_len, cs$detrended)
        expect_gt(ts_boot(x, mean, 2, sim = "moving")$block_len, 1.5 * cs$detrended)
        local <- ts_boot(x, mean, 2, sim = "local")$block_len
        expect_lte(abs(local - cs$detrended), 1)
    }
})
