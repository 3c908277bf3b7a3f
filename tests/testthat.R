library(testthat)
library(ximra)

test_check("ximra")
