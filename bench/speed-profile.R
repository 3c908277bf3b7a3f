# Where a build's time goes on one cell of bench/speed-engine.R: perf samples
# a child R process (pinned to one core) that repeats
# ts_boot(x, mean, R, block_len = 20, sim = scheme, threads = 1) for a few
# seconds, and the symbols with at least 1% of the samples are listed (self
# time, by symbol and library).
#
#   Rscript bench/speed-profile.R [--lib DIR] [--scheme stationary] [--n 1e5] [--R 2000]
#       [--seconds 5] [--cpu N] [--floor] [--lib-args 'rng = "r"']
#
# --floor profiles the floor loop instead (bench/floor-loop.c).

file_arg <- grep("^--file=", commandArgs(FALSE), value = TRUE)
bench_dir <- if (length(file_arg)) dirname(normalizePath(sub("^--file=", "", file_arg[1]))) else
    normalizePath("bench")
source(file.path(bench_dir, "common.R"))
opts <- bench_options()
if (!nzchar(Sys.which("perf"))) stop("perf is not installed (Debian package linux-perf)")
lib <- normalizePath(opts$value("--lib", "/work/wt/baseline-lib"))
scheme <- opts$value("--scheme", "stationary")
n <- as.numeric(opts$value("--n", "1e5"))
R <- as.numeric(opts$value("--R", "2000"))
seconds <- as.numeric(opts$value("--seconds", "5"))
extra <- opts$value("--lib-args", "")
work <- if (opts$flag("--floor")) {
    # Built in this process's temporary directory, which outlives the child,
    # so that perf report can still read its symbols.
    sprintf('source("%s"); f <- floor_load("%s", "%s"); run <- function() f(x, %.0f, 20, "%s")',
            file.path(bench_dir, "speed-floor.R"), bench_dir, file.path(tempdir(), "floor"), R, scheme)
} else {
    sprintf('run <- function() ts_boot(x, mean, %.0f, block_len = 20, sim = "%s", threads = 1, progress = FALSE%s)',
            R, scheme, if (nzchar(extra)) paste0(", ", extra) else "")
}
script <- tempfile(fileext = ".R")
writeLines(c(sprintf('.libPaths(c("%s", .libPaths()))', lib),
             "suppressPackageStartupMessages(library(ximra))",
             sprintf("set.seed(1); x <- as.numeric(arima.sim(list(ar = 0.6), %.0f))", n),
             work, "invisible(run())",
             sprintf("t0 <- proc.time()[[3]]; k <- 0; while (proc.time()[[3]] - t0 < %g) { run(); k <- k + 1 }", seconds),
             'cat(sprintf("%d calls, %.1f ms each\\n", k, 1e3 * (proc.time()[[3]] - t0) / k))'),
           script)
data <- tempfile(fileext = ".perf")
prog <- "perf"
cmd <- c("record", "-F", "999", "-o", data, "--", file.path(R.home("bin"), "Rscript"), script)
cpu <- opts$value("--cpu")
if (!is.null(cpu) && nzchar(Sys.which("taskset"))) {
    cmd <- c("-c", cpu, prog, cmd)
    prog <- "taskset"
}
status <- system2(prog, cmd, stderr = FALSE)
if (status != 0) stop("perf record failed")
report <- system2("perf", c("report", "-i", data, "--stdio", "--no-children", "--sort", "dso,symbol",
                            "--percent-limit", "1"), stdout = TRUE, stderr = FALSE)
cat(sprintf("%s, n = %.0f, R = %.0f, %s (%s)\n", if (opts$flag("--floor")) "floor loop" else "ximra",
            n, R, scheme, lib))
cat(sub("[ -]+$", "", grep("^ +[0-9.]+%", report, value = TRUE)), sep = "\n")
