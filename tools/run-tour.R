# Build the package into a private library and run the tour on R's built-in data.
# Usage (from the repository root): Rscript tools/run-tour.R
lib <- file.path(getwd(), ".lib")
if (system2("sh", c("tools/dev-install.sh", shQuote(lib))) != 0L)
    stop("building ximra failed")
.libPaths(c(lib, .libPaths()))
demo("tour", package = "ximra", ask = FALSE, echo = FALSE)
