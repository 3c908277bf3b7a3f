# The native engine for built-in statistics against the R paths of ximra, the
# peers (boot::tsboot, tseries::tsbootstrap) and three C loops, as ratios of
# medians from one run; then its thread scaling.
#
#   Rscript bench/native-engine.R [--quick] [--no-build] [--lib DIR] [--out FILE]
#
# The statistic is the mean of an AR(1) series, blocks of (mean) length 20, at
# the sizes n, R = 200, 1e4; 1e4, 2000; 1e5, 200; 1e6, 50. "today's batch" is
# the batch path of ximra's R engine, ts_boot(x, f, R, l = 20, batch = TRUE)
# with f(y) = colMeans(y), which is not recognised as built in; "R path,
# one at a time" is f(y) = mean(y). The C loops draw each resample's block
# starts, copy the blocks into a buffer reused across resamples and take its
# mean (a double sum): "copy only" draws nothing (the starts are fixed),
# "R's default generator" draws them with R_unif_index under Mersenne-Twister,
# "L'Ecuyer through R" under L'Ecuyer-CMRG; for the stationary scheme they
# draw a geometric length (Rf_rgeom) before each start, as the scheme does.
# --out writes the tables as Markdown (bench/NATIVE.md).

file_arg <- grep("^--file=", commandArgs(FALSE), value = TRUE)
bench_dir <- if (length(file_arg)) dirname(normalizePath(sub("^--file=", "", file_arg[1]))) else "bench"
source(file.path(bench_dir, "common.R"), local = FALSE)
opts <- bench_setup(bench_dir)
quick <- opts$flag("--quick")
options(width = 10000)

# ---- the C loops ------------------------------------------------------------
c_src <- '
#include <R.h>
#include <Rinternals.h>
#include <Rmath.h>
/* kind: 0 copy only, 1 R_unif_index; stationary adds Rf_rgeom lengths. */
SEXP loop_fixed(SEXP x_, SEXP R_, SEXP l_, SEXP circular_, SEXP draw_) {
    const double *x = REAL(x_); int n = LENGTH(x_), R = asInteger(R_), l = asInteger(l_);
    int circ = asLogical(circular_), draw = asLogical(draw_);
    int nb = (n + l - 1) / l, starts = circ ? n : n - l + 1;
    double *buf = (double *) R_alloc(n, sizeof(double));
    SEXP out = PROTECT(allocVector(REALSXP, R));
    if (draw) GetRNGstate();
    for (int r = 0; r < R; r++) {
        int w = 0;
        for (int b = 0; b < nb; b++) {
            int s = draw ? (int) R_unif_index(starts) : (int) ((b * 2654435761u + r) % (unsigned) starts);
            for (int i = 0; i < l && w < n; i++, w++) { int p = s + i; if (p >= n) p -= n; buf[w] = x[p]; }
        }
        double sum = 0; for (int i = 0; i < n; i++) sum += buf[i];
        REAL(out)[r] = sum / n;
    }
    if (draw) PutRNGstate();
    UNPROTECT(1);
    return out;
}
SEXP loop_stationary(SEXP x_, SEXP R_, SEXP l_, SEXP draw_) {
    const double *x = REAL(x_); int n = LENGTH(x_), R = asInteger(R_); double p = 1.0 / asReal(l_);
    int draw = asLogical(draw_);
    double *buf = (double *) R_alloc(n, sizeof(double));
    SEXP out = PROTECT(allocVector(REALSXP, R));
    if (draw) GetRNGstate();
    for (int r = 0; r < R; r++) {
        int w = 0, b = 0;
        while (w < n) {
            double g; int s;
            if (draw) { do g = rgeom(p); while (g == 0); s = (int) R_unif_index(n); }
            else { g = 1 + (b * 2654435761u) % 39u; s = (int) ((b * 40503u + r) % (unsigned) n); }
            b++;
            for (int i = 0; i < g && w < n; i++, w++) { int q = (s + i) % n; buf[w] = x[q]; }
        }
        double sum = 0; for (int i = 0; i < n; i++) sum += buf[i];
        REAL(out)[r] = sum / n;
    }
    if (draw) PutRNGstate();
    UNPROTECT(1);
    return out;
}
'
c_dir <- file.path(tempdir(), "native_loops")
dir.create(c_dir, showWarnings = FALSE)
writeLines(c_src, file.path(c_dir, "loops.c"))
so <- file.path(c_dir, paste0("loops", .Platform$dynlib.ext))
if (system2(file.path(R.home("bin"), "R"), c("CMD", "SHLIB", "-o", shQuote(so),
                                             shQuote(file.path(c_dir, "loops.c"))),
            stdout = FALSE) != 0) stop("compiling the C loops failed")
dyn.load(so)

with_kind <- function(kind, expr) {
    old <- RNGkind()
    on.exit(RNGkind(old[1], old[2], old[3]))
    RNGkind(kind)
    expr
}

# ---- one-thread comparison --------------------------------------------------
cases <- if (quick) list(c(200, 1000), c(1e4, 200)) else
    list(c(200, 1e4), c(1e4, 2000), c(1e5, 200), c(1e6, 50))
rows <- list()
for (case in cases) {
    n <- case[[1]]; R <- case[[2]]
    set.seed(1)
    x <- as.numeric(arima.sim(list(ar = 0.6), n))
    f_batch <- function(y) colMeans(y)
    f_one <- function(y) mean(y)
    # A statistic that keeps a reference to its resample: each resample is
    # then a fresh vector, as the one-at-a-time path drew them before it
    # reused its last resample.
    f_keep <- function(y) {
        kept <<- y
        mean(y)
    }
    kept <- NULL
    for (sim in c("moving", "circular", "stationary")) {
        circular <- sim == "circular"
        exprs <- list(
            `native mean` = quote(ts_boot(x, mean, R, l = 20, sim = sim, threads = 1, progress = FALSE)),
            `native colMeans, batch` = quote(ts_boot(x, colMeans, R, l = 20, sim = sim, batch = TRUE,
                                                     threads = 1, progress = FALSE)),
            `today's batch` = quote(ts_boot(x, f_batch, R, l = 20, sim = sim, batch = TRUE,
                                            progress = FALSE)),
            `R path, one at a time` = quote(ts_boot(x, f_one, R, l = 20, sim = sim, progress = FALSE)),
            `R path, one at a time, fresh` = quote(ts_boot(x, f_keep, R, l = 20, sim = sim,
                                                           progress = FALSE)),
            `C loop, copy only` = if (sim == "stationary") quote(.Call("loop_stationary", x, R, 20, FALSE))
                                  else quote(.Call("loop_fixed", x, R, 20L, circular, FALSE)),
            `C loop, R's default generator` = if (sim == "stationary")
                quote(with_kind("Mersenne-Twister", .Call("loop_stationary", x, R, 20, TRUE)))
                else quote(with_kind("Mersenne-Twister", .Call("loop_fixed", x, R, 20L, circular, TRUE))),
            `C loop, L'Ecuyer through R` = if (sim == "stationary")
                quote(with_kind("L'Ecuyer-CMRG", .Call("loop_stationary", x, R, 20, TRUE)))
                else quote(with_kind("L'Ecuyer-CMRG", .Call("loop_fixed", x, R, 20L, circular, TRUE))))
        slow <- list()
        if (have("boot")) {
            slow$`boot::tsboot` <- if (sim == "stationary") quote(boot::tsboot(x, mean, R, l = 20, sim = "geom"))
                                   else quote(boot::tsboot(x, mean, R, l = 20, sim = "fixed", endcorr = circular))
        }
        if (have("tseries") && sim != "circular") {
            slow$`tseries::tsbootstrap` <- quote(tseries::tsbootstrap(
                x, nb = R, statistic = mean, b = 20, type = if (sim == "stationary") "stationary" else "block"))
        }
        message(sprintf("[%s] n = %g, R = %g, %s", format(Sys.time(), "%H:%M:%S"), n, R, sim))
        t <- time_exprs(exprs, if (quick) 3L else 9L, memory = FALSE)
        if (length(slow)) {
            t <- rbind(t, time_exprs(slow, if (quick) 1L else if (n >= 1e6) 1L else 2L, rounds = 1L,
                                     memory = FALSE))
        }
        ms <- setNames(t$median * 1e3, t$expr)
        rows[[length(rows) + 1L]] <- data.frame(n = n, R = R, scheme = sim, t(ms), check.names = FALSE)
    }
}
times <- do.call(rbind, lapply(rows, function(r) {
    all <- c("native mean", "native colMeans, batch", "today's batch", "R path, one at a time",
             "R path, one at a time, fresh", "C loop, copy only", "C loop, R's default generator", "C loop, L'Ecuyer through R",
             "boot::tsboot", "tseries::tsbootstrap")
    for (a in setdiff(all, names(r))) r[[a]] <- NA_real_
    r[, c("n", "R", "scheme", all)]
}))

# Today's best for the stationary scheme: the faster R path as it was, the
# batch or one fresh resample at a time; the reused resample of the one at a
# time path is new.
ratio_rows <- within(times, {
    `native / today's batch` <- `native mean` / `today's batch`
    `native colMeans / today's batch` <- `native colMeans, batch` / `today's batch`
    `native / C loop (R's default)` <- `native mean` / `C loop, R's default generator`
    `native / today's best` <- `native mean` / pmin(`today's batch`, `R path, one at a time, fresh`)
    `reused / fresh resample` <- `R path, one at a time` / `R path, one at a time, fresh`
})

# ---- thread scaling ---------------------------------------------------------
scale_cases <- if (quick) list(c(1e4, 400)) else list(c(1e4, 2000), c(1e5, 800), c(1e6, 200))
scaling <- list()
for (case in scale_cases) {
    n <- case[[1]]; R <- case[[2]]
    set.seed(2)
    x <- as.numeric(arima.sim(list(ar = 0.6), n))
    for (sim in c("moving", "circular", "stationary")) {
        exprs <- lapply(c(1, 2, 4, 8), function(th) {
            bquote(ts_boot(x, mean, R, l = 20, sim = sim, threads = .(th), progress = FALSE))
        })
        names(exprs) <- paste0("threads ", c(1, 2, 4, 8))
        message(sprintf("[%s] scaling n = %g, R = %g, %s", format(Sys.time(), "%H:%M:%S"), n, R, sim))
        t <- time_exprs(exprs, if (quick) 3L else 9L, memory = FALSE)
        speed <- t$median[1] / t$median
        scaling[[length(scaling) + 1L]] <- data.frame(
            n = n, R = R, scheme = sim, `1 thread, ms` = t$median[1] * 1e3,
            `speed-up 2` = speed[2], `speed-up 4` = speed[3], `speed-up 8` = speed[4],
            `met (>= 0.75 x threads up to 4)` = speed[2] >= 1.5 && speed[3] >= 3,
            check.names = FALSE)
    }
}
scaling <- do.call(rbind, scaling)

# ---- nested runs and futures ------------------------------------------------
# The calibrated interval of the mean (n = 500, R = 999, R2 = 249): built in
# (native inner resamples, 1 and 4 threads) against the same statistic
# written as a function (the R path, today's); then parallel = "future" with
# 4 multisession workers against the serial run (n = 200, R = 1e5, one
# resample at a time, a statistic in R).
nested <- list()
set.seed(3)
x500 <- as.numeric(arima.sim(list(ar = 0.6), 500))
R_cal <- if (quick) 199 else 999
R2_cal <- if (quick) 49 else 249
set.seed(4)
b_native <- ts_boot(x500, mean, R_cal, l = 10, progress = FALSE)
b_r <- b_native
b_r$statistic <- function(y) mean(y)
cal <- function(b, threads) {
    old <- options(ximra.threads = threads)
    on.exit(options(old))
    suppressWarnings(boot_ci(b, type = "calibrated", R2 = R2_cal))
}
message(sprintf("[%s] calibrated intervals", format(Sys.time(), "%H:%M:%S")))
tc <- time_exprs(list(`native, 1 thread` = quote(cal(b_native, 1)),
                      `native, 4 threads` = quote(cal(b_native, 4))), if (quick) 2L else 5L,
                 memory = FALSE)
tr <- time_exprs(list(today = quote(cal(b_r, 1))), 1L, rounds = if (quick) 1L else 2L, memory = FALSE)
nested[[1]] <- data.frame(case = sprintf("calibrated boot_ci of the mean, n = 500, R = %d, R2 = %d", R_cal, R2_cal),
                          `today, ms` = tr$median * 1e3, `native 1 thread, ms` = tc$median[1] * 1e3,
                          `speed-up, 1 thread` = tr$median / tc$median[1],
                          `speed-up, 4 threads` = tr$median / tc$median[2],
                          `met (>= 10x)` = tr$median / tc$median[1] >= 10, check.names = FALSE)
if (have("future")) {
    oplan <- future::plan(future::multisession, workers = 4)
    set.seed(5)
    x200 <- as.numeric(arima.sim(list(ar = 0.6), 200))
    f_one <- function(y) mean(y)
    R_fut <- if (quick) 2e4 else 1e5
    invisible(ts_boot(x200, f_one, 2000, l = 20, parallel = "future", progress = FALSE))
    message(sprintf("[%s] futures", format(Sys.time(), "%H:%M:%S")))
    tf <- time_exprs(list(serial = quote(ts_boot(x200, f_one, R_fut, l = 20, progress = FALSE)),
                          future = quote(ts_boot(x200, f_one, R_fut, l = 20, parallel = "future",
                                                 progress = FALSE))),
                     if (quick) 2L else 6L, memory = FALSE)
    future::plan(oplan)
    nested[[2]] <- data.frame(case = sprintf("parallel = \"future\", 4 multisession workers, n = 200, R = %g", R_fut),
                              `today, ms` = tf$median[1] * 1e3, `native 1 thread, ms` = tf$median[2] * 1e3,
                              `speed-up, 1 thread` = tf$median[1] / tf$median[2],
                              `speed-up, 4 threads` = NA_real_,
                              `met (>= 10x)` = tf$median[1] / tf$median[2] >= 2, check.names = FALSE)
}
nested <- do.call(rbind, nested)
names(nested) <- c("case", "reference, ms", "ximra, ms", "speed-up", "speed-up, 4 threads", "met")

fmt <- function(d) {
    d[] <- lapply(d, function(v) if (is.double(v)) ifelse(is.na(v), "", formatC(v, digits = 3, format = "fg")) else v)
    d
}
md_table <- function(d) {
    d <- fmt(d)
    c(paste0("| ", paste(names(d), collapse = " | "), " |"),
      paste0("|", paste(rep("---", ncol(d)), collapse = "|"), "|"),
      apply(d, 1, function(r) paste0("| ", paste(r, collapse = " | "), " |")))
}
print(fmt(times), row.names = FALSE)
ratio_cols <- c("n", "R", "scheme", "native / today's batch", "native colMeans / today's batch",
                "native / C loop (R's default)", "native / today's best", "reused / fresh resample")
print(fmt(ratio_rows[, ratio_cols]), row.names = FALSE)
print(fmt(scaling), row.names = FALSE)
print(fmt(nested), row.names = FALSE)

out <- opts$value("--out")
if (!is.null(out)) {
    lines <- c("# The native engine: times and ratios from one run",
               "",
               sprintf("%s, %s, %d cores (shared); written by bench/native-engine.R.",
                       R.version.string, utils::sessionInfo()$running, parallel::detectCores()),
               "Milliseconds, medians of bench::mark runs in alternating rounds; the mean of an AR(1)",
               "series, blocks of (mean) length 20, one thread unless said.",
               "", "## Times (ms)", "", md_table(times),
               "", "## Ratios against the targets", "",
               paste("Targets: moving and circular, native / today's batch at most 0.5 at every size, and",
                     "native / C loop with R's default generator at most 1.0 at n = 1e4 and 1e5;",
                     "stationary, native / today's best at most 0.6."),
               paste("Today's best is the faster of today's batch and one fresh resample at a time;",
                     "the last column is the one-at-a-time path's reused resample against a fresh one."),
               "", md_table(ratio_rows[, ratio_cols]),
               "", "## Thread scaling (native mean)", "",
               "Target: a speed-up of at least 0.75 x threads up to 4 threads at n >= 1e4.",
               "", md_table(scaling),
               "", "## Nested runs and futures", "",
               paste("The calibrated interval: the reference is today's R path (the statistic written as",
                     "function(y) mean(y)), ximra the built-in mean (target: 10x on one thread). The",
                     "futures: the reference is the serial run, ximra the same run on 4 multisession",
                     "workers (target: 2x)."),
               "", md_table(nested))
    writeLines(lines, out)
}
