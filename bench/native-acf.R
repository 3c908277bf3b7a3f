# The autocovariances ("acvf", "acf") under rng = "xoshiro" from block sums
# against the copy of each resample: a build of ximra against an earlier one
# (whose engine copies), each in child processes of its own pinned to one
# core, alternating, bench::mark medians.
#
#   Rscript bench/native-acf.R --lib DIR --base DIR [--cpu N] [--rounds K] [--out FILE.md]

args <- commandArgs(TRUE)
opt <- function(name, default = NULL) {
    i <- match(name, args)
    if (is.na(i)) default else args[[i + 1L]]
}
child <- Sys.getenv("XIMRA_ACF_CHILD")
if (nzchar(child)) {
    .libPaths(c(child, strsplit(Sys.getenv("XIMRA_ACF_TOOLS"), ":")[[1]], .libPaths()))
    library(ximra)
    cells <- expand.grid(n = c(1e4, 1e5, 1e6), scheme = c("moving", "stationary"), stat = c("acvf", "acf"),
                         lags = c("1", "1:3"), stringsAsFactors = FALSE)
    cells$R <- c(`1e+04` = 2000, `1e+05` = 200, `1e+06` = 50)[format(cells$n)]
    out <- NULL
    for (i in seq_len(nrow(cells))) {
        cs <- cells[i, ]
        set.seed(1)
        x <- as.numeric(arima.sim(list(ar = 0.5), cs$n))
        lags <- eval(parse(text = cs$lags))
        call <- function() ts_boot(x, cs$stat, cs$R, l = 20, sim = cs$scheme, lags = lags, threads = 1,
                                   progress = FALSE)
        m <- bench::mark(call(), min_iterations = 3, min_time = 0.5, check = FALSE, memory = FALSE,
                         filter_gc = FALSE)
        blocks <- ximra:::engine_runs$acf_blocks
        out <- rbind(out, cbind(cs, median = as.numeric(m$median), from_blocks = if (is.null(blocks)) NA else blocks))
    }
    saveRDS(out, Sys.getenv("XIMRA_ACF_OUT"))
    quit(save = "no")
}
tools <- unique(c("/work/wt/rlib", dirname(find.package("bench", lib.loc = c("/work/wt/rlib", .libPaths())))))
builds <- c(new = normalizePath(opt("--lib")), base = normalizePath(opt("--base")))
cpu <- opt("--cpu", "10")
rounds <- as.integer(opt("--rounds", "2"))
res <- NULL
started <- Sys.time()
load0 <- readLines("/proc/loadavg")
for (r in seq_len(rounds)) for (b in if (r %% 2) names(builds) else rev(names(builds))) {
    f <- tempfile(fileext = ".rds")
    status <- system2("taskset", c("-c", cpu, file.path(R.home("bin"), "Rscript"), "bench/native-acf.R"),
                      env = c(paste0("XIMRA_ACF_CHILD=", builds[[b]]), paste0("XIMRA_ACF_OUT=", f),
                              paste0("XIMRA_ACF_TOOLS=", paste(tools, collapse = ":"))))
    if (status != 0) stop("child failed")
    d <- readRDS(f)
    d$build <- b
    d$round <- r
    res <- rbind(res, d)
}
key <- c("n", "R", "scheme", "stat", "lags")
agg <- aggregate(median ~ n + R + scheme + stat + lags + build, res, median)
w <- merge(agg[agg$build == "new", ], agg[agg$build == "base", ], by = key, suffixes = c("_new", "_base"))
fb <- aggregate(from_blocks ~ n + R + scheme + stat + lags, res[res$build == "new", ], max, na.action = na.pass)
w$from_blocks <- fb$from_blocks[match(do.call(paste, w[key]), do.call(paste, fb[key]))]
w <- w[order(w$stat, w$lags, w$scheme, w$n), ]
lines <- c(sprintf("Run of bench/native-acf.R: %s UTC; %d round(s), children on cpu %s; load average at start %s, at end %s.",
                   format(started, tz = "UTC", "%Y-%m-%d %H:%M"), rounds, cpu, load0, readLines("/proc/loadavg")),
           sprintf("Builds: new = `%s`, base = `%s`. Moving and stationary blocks of mean length 20, AR(1) series, one thread.", builds[["new"]], builds[["base"]]),
           "", "| statistic | lags | scheme | n | R | block sums, ms | copies, ms | ratio | replicates from block sums |",
           "|---|---|---|---|---|---|---|---|---|",
           sprintf("| %s | %s | %s | %g | %g | %.3g | %.3g | %.2f | %s |", w$stat, w$lags, w$scheme, w$n, w$R,
                   1e3 * w$median_new, 1e3 * w$median_base, w$median_new / w$median_base,
                   ifelse(is.na(w$from_blocks), "none", format(w$from_blocks))))
cat(lines, sep = "\n")
if (!is.null(opt("--out"))) writeLines(lines, opt("--out"))
