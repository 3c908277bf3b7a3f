# The package functions one call runs, in order, and the files they live in:
# every top-level function of R/*.R is traced, and the changes of file along
# the sequence of calls are counted. Run from the package root after an
# install into .lib (tools/run-tests.R or tools/dev-install.sh):
#   Rscript tools/trace-calls.R ['ts_boot(x, mean, R = 999, sim = "stationary")']
args <- commandArgs(trailingOnly = TRUE)
expr <- if (length(args)) args[[1L]] else 'ts_boot(x, mean, R = 999, sim = "stationary")'
.libPaths(c(".lib", .libPaths()))
suppressPackageStartupMessages(library(ximra))
ns <- asNamespace("ximra")

# The file of each function, from the sources' top-level assignments.
file_of <- character(0)
for (f in list.files("R", pattern = "[.]R$", full.names = TRUE)) {
    for (e in parse(f, keep.source = FALSE)) {
        if (is.call(e) && as.character(e[[1L]]) %in% c("<-", "=") && is.name(e[[2L]]) &&
            is.call(e[[3L]]) && identical(e[[3L]][[1L]], as.name("function"))) {
            file_of[[as.character(e[[2L]])]] <- basename(f)
        }
    }
}
traced <- intersect(names(file_of), ls(ns, all.names = TRUE))
traced <- traced[vapply(traced, function(nm) is.function(get(nm, ns)), NA)]
seen <- new.env()
seen$calls <- character(0)
# The recorder itself goes into each tracer, so that no name of the
# namespace can hide it.
record <- function(nm) seen$calls <- c(seen$calls, nm)
for (nm in traced) {
    suppressMessages(trace(nm, tracer = as.call(list(record, nm)), where = ns, print = FALSE))
}
# Evaluated inside the namespace, so that the exported function called is
# the traced one.
where <- new.env(parent = ns)
set.seed(1)
where$x <- as.numeric(arima.sim(list(ar = 0.5), 200))
invisible(eval(parse(text = expr), where))
for (nm in traced) suppressMessages(untrace(nm, where = ns))

calls <- seen$calls
files <- unname(file_of[calls])
runs <- rle(files)
cat(sprintf("%s\n%d calls of %d package functions in %d files; %d changes of file\n", expr,
            length(calls), length(unique(calls)), length(unique(files)), length(runs$values) - 1L))
entered <- sort(table(runs$values), decreasing = TRUE)
cat("entries per file:", paste(sprintf("%s %d", names(entered), entered), collapse = ", "), "\n")
if ("--sequence" %in% args) {
    ends <- cumsum(runs$lengths)
    starts <- ends - runs$lengths + 1L
    cat(sprintf("%-20s %s", runs$values, vapply(seq_along(ends), function(i)
        paste(unique(calls[starts[i]:ends[i]]), collapse = " "), "")), sep = "\n")
}
