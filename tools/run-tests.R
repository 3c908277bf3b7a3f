# Build the package into a private library and run its test suite.
# Usage (from the repository root): Rscript tools/run-tests.R
# Prints "N passed, M failed" on its last line; exits non-zero on any failure.
lib <- file.path(getwd(), ".lib")
if (system2("sh", c("tools/dev-install.sh", shQuote(lib))) != 0L)
  stop("building ximra failed")
.libPaths(c(lib, .libPaths()))
# Plots made by tests go nowhere, not to Rplots.pdf in the checkout.
grDevices::pdf(NULL)

# The live table redraws its spinner line after line when the output goes to
# a file or a pipe: there, one line of dots per file.
reporter <- if (isatty(stdout())) testthat::ProgressReporter$new(show_praise = FALSE) else
  testthat::SummaryReporter$new(show_praise = FALSE)
results <- testthat::test_dir("tests/testthat", package = "ximra",
                              load_package = "installed", reporter = reporter,
                              stop_on_failure = FALSE)
tab <- as.data.frame(results)
passed <- sum(tab$passed)
failed <- sum(tab$failed) + sum(tab$error)
cat(sprintf("%d passed, %d failed\n", passed, failed))
quit(status = if (failed > 0L) 1L else 0L)
