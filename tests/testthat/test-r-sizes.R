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
