# Block-length rules: agreement with plain-R transcriptions of the papers'
# rules (bench/blocklength-reference.R), and speed against the CRAN package
# blocklength (pure R) on the same input and tuning.
#
#   Rscript bench/blocklength.R [--lib DIR] [--peer-lib DIR] [--quick] [--out FILE]
#
# blocklength is never a dependency: install it into a private library, e.g.
#   Rscript -e 'install.packages("blocklength", lib = "/tmp/bl-lib")'
# and pass --peer-lib /tmp/bl-lib. Its hhj() takes several minutes at n = 1000.
# The AR(1) study of the choices against the optimum is bench/blocklength-ar1.R.

args <- commandArgs(trailingOnly = TRUE)
flag <- function(name) name %in% args
value <- function(name, default = NULL) {
    i <- match(name, args)
    if (is.na(i) || i == length(args)) default else args[[i + 1L]]
}
file_arg <- grep("^--file=", commandArgs(FALSE), value = TRUE)
bench_dir <- if (length(file_arg)) dirname(normalizePath(sub("^--file=", "", file_arg[1]))) else "bench"
lib <- value("--lib")
if (!is.null(lib)) .libPaths(c(lib, .libPaths()))
library(ximra)
source(file.path(bench_dir, "blocklength-reference.R"))
quick <- flag("--quick")
cores <- min(4L, parallel::detectCores())
out <- character(0)
say <- function(...) {
    line <- paste0(...)
    cat(line, "\n", sep = "")
    out <<- c(out, line)
}
ar1 <- function(phi, n) as.numeric(stats::arima.sim(list(ar = phi), n))

## 1. Exact forms against the transcriptions: the same choice, the same MSE curve.
n_ser <- if (quick) 10 else 100
say("## Exact rules (the mean, variance target) against the transcriptions")
say("")
say("| rule | scheme | series | same choice | max rel. difference of MSE curve / raw choice |")
say("|---|---|---|---|---|")
for (scheme in c("moving", "circular", "stationary")) {
    r <- parallel::mclapply(seq_len(n_ser), function(s) {
        set.seed(s)
        x <- ar1(c(0.3, 0.6, 0.9)[s %% 3 + 1], 300)
        a <- block_length(x, "hhj", scheme = scheme)
        b <- ref_hhj_mean(x, scheme = scheme)
        c(a$len == b$len, max(abs(a$details$mse - b$mse)) / max(b$mse))
    }, mc.cores = cores)
    r <- do.call(rbind, r)
    say(sprintf("| hhj | %s | %d | %d | %.1e |", scheme, n_ser, sum(r[, 1]), max(r[, 2])))
}
for (scheme in c("moving", "circular")) {
    r <- parallel::mclapply(seq_len(n_ser), function(s) {
        set.seed(s)
        x <- ar1(c(0.3, 0.6, 0.9)[s %% 3 + 1], 300)
        a <- block_length(x, "nppi", scheme = scheme)
        b <- ref_nppi_mean(x, scheme = scheme)
        c(a$len == b$len, abs(a$details$raw - b$raw) / b$raw)
    }, mc.cores = cores)
    r <- do.call(rbind, r)
    say(sprintf("| nppi | %s | %d | %d | %.1e |", scheme, n_ser, sum(r[, 1]), max(r[, 2])))
}

## 2. Monte Carlo forms: ximra's and the transcription's choices on the same
## series, each with its own inner resamples, against the exact choice.
n_mc <- if (quick) 4 else 40
say("")
say("## Monte Carlo rules (statistic function(v) mean(v)) against the transcriptions")
say("")
say("Each series gets one run of each; the columns give the mean and the spread of the")
say("choices' differences from the exact choice on the same series.")
say("")
say("| rule | n | R | series | ximra - exact: mean (sd) | transcription - exact: mean (sd) | ximra - transcription: mean (sd) |")
say("|---|---|---|---|---|---|---|")
mc_row <- function(rule, n, R, f_x, f_ref, f_exact) {
    r <- parallel::mclapply(seq_len(n_mc), function(s) {
        set.seed(1000 + s)
        x <- ar1(0.6, n)
        set.seed(2000 + s)
        a <- f_x(x)
        set.seed(3000 + s)
        b <- f_ref(x)
        c(a, b, f_exact(x))
    }, mc.cores = cores)
    r <- do.call(rbind, r)
    d1 <- r[, 1] - r[, 3]
    d2 <- r[, 2] - r[, 3]
    d3 <- r[, 1] - r[, 2]
    say(sprintf("| %s | %d | %d | %d | %.2f (%.2f) | %.2f (%.2f) | %.2f (%.2f) |", rule, n, R, n_mc,
                mean(d1), sd(d1), mean(d2), sd(d2), mean(d3), sd(d3)))
}
mean_fn <- function(v) mean(v)
mc_row("hhj", 120, 50,
       function(x) block_length(x, "hhj", statistic = mean_fn, R = 50)$len,
       function(x) ref_hhj_mc(x, mean_fn, R = 50)$len,
       function(x) block_length(x, "hhj")$len)
for (R in c(2000, 20000)) {
    mc_row("nppi", 200, R,
           function(x) suppressWarnings(block_length(x, "nppi", statistic = mean_fn, R = R))$details$raw,
           function(x) ref_nppi_mc(x, mean_fn, R = R)$raw,
           function(x) block_length(x, "nppi")$details$raw)
}

## 3. Speed at n = 1000 against blocklength, on the same series and tuning.
peer_lib <- value("--peer-lib")
have_peer <- !is.null(peer_lib) && requireNamespace("blocklength", lib.loc = peer_lib, quietly = TRUE)
if (!requireNamespace("bench", quietly = TRUE)) stop("bench/blocklength.R needs the bench package")
say("")
say(sprintf("## Speed at n = %d (ximra: medians from bench::mark; blocklength's hhj and nppi: one timed call)",
            if (quick) 300L else 1000L))
say("")
set.seed(42)
x <- ar1(0.6, if (quick) 300 else 1000)
if (have_peer) bl <- asNamespace("blocklength")
peer <- function(expr) if (have_peer) expr else NULL
# hhj: k = 3 (variance), nb = 100 inner resamples, pilot n^(1/5), m = n^(1/5 + 1/3).
# nppi: r = 1, 1000 first-level resamples, l = n^(1/5), m = n^(1/3) l^(2/3).
cases <- list(
    list("hhj", quote(block_length(x, "hhj")),
         quote(block_length(x, "hhj", statistic = mean_fn, R = 100)),
         quote(block_length(x, "hhj", statistic = function(v) colMeans(v), batch = TRUE, R = 100)),
         quote(bl$hhj(x, nb = 100L, k = "bias/variance", plots = FALSE, verbose = FALSE)), 1L),
    list("nppi", quote(block_length(x, "nppi")),
         quote(suppressWarnings(block_length(x, "nppi", statistic = mean_fn, R = 1000))),
         quote(suppressWarnings(block_length(x, "nppi", statistic = function(v) colMeans(v),
                                             batch = TRUE, R = 1000))),
         quote(suppressMessages(bl$nppi(x, num_bootstrap = 1000, plots = FALSE))), 1L),
    list("pw", quote(block_length(x)), NULL, NULL,
         quote(bl$pwsd(x, correlogram = FALSE)), 20L)
)
peer_res <- list()
say("| rule | ximra exact | ximra resampling | ximra resampling, batch | blocklength | blocklength / ximra exact | blocklength / ximra resampling |")
say("|---|---|---|---|---|---|---|")
fmt <- function(t) if (is.na(t)) "-" else format(bench::as_bench_time(t))
for (cs in cases) {
    exprs <- list(exact = cs[[2]], mc = cs[[3]], batch = cs[[4]], peer = if (have_peer) cs[[5]])
    exprs <- exprs[!vapply(exprs, is.null, TRUE)]
    times <- c(exact = NA, mc = NA, batch = NA, peer = NA)
    for (nm in names(exprs)) {
        if (nm == "peer" && cs[[6]] == 1L) {
            # Minutes per call: one timed call, whose choice is kept.
            tm <- system.time(peer_res[[cs[[1]]]] <- eval(exprs[[nm]]))[["elapsed"]]
            times[nm] <- tm
            next
        }
        iters <- if (nm == "peer") cs[[6]] else max(cs[[6]], 3L)
        m <- bench::mark(eval(exprs[[nm]]), iterations = iters, check = FALSE,
                         memory = FALSE, filter_gc = FALSE)
        times[nm] <- as.numeric(m$median)
    }
    say(sprintf("| %s | %s | %s | %s | %s | %s | %s |", cs[[1]], fmt(times["exact"]), fmt(times["mc"]),
                fmt(times["batch"]), fmt(times["peer"]),
                if (is.na(times["peer"])) "-" else sprintf("%.0fx", times["peer"] / times["exact"]),
                if (is.na(times["peer"]) || is.na(times["mc"])) "-" else
                    sprintf("%.0fx", times["peer"] / times["mc"])))
}
if (have_peer) {
    say("")
    say("Choices on this series: ximra hhj ", block_length(x, "hhj")$len,
        ", blocklength hhj ", peer_res$hhj[[1]],
        "; ximra nppi ", format(block_length(x, "nppi")$details$raw, digits = 4),
        ", blocklength nppi ", format(peer_res$nppi$optimal_block_length, digits = 4), ".")
}
out_file <- value("--out")
if (!is.null(out_file)) writeLines(out, out_file)
