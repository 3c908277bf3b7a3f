# Monte Carlo coverage of ximra's intervals against tsboot + boot.ci on AR(1)
# series. Outside CI: it takes minutes. From the repository root:
#   Rscript bench/coverage.R                 # the published table
#   XIMRA_COV_SERIES=200 XIMRA_COV_R2=29 Rscript bench/coverage.R   # a quick look
# Environment: XIMRA_COV_SERIES (series per cell), XIMRA_COV_R (outer
# replicates), XIMRA_COV_R2 (inner replicates of the calibrated interval),
# XIMRA_COV_CORES (parallel over series), XIMRA_COV_OUT (the Markdown table),
# XIMRA_LIB (where ximra is installed; default .lib).

source("bench/mc-common.R")
invisible(list2env(coverage_settings(1000, 4, "bench/COVERAGE.md"), environment()))
load_ximra()
suppressPackageStartupMessages(library(boot))

conf <- 0.95
new_types <- c("stud", "stud_sym", "bca", "calibrated", "fixed_b", "self_normalised")
ximra_types <- c("norm", "basic", "perc", new_types)

# The lag-1 autocorrelation as acf() computes it (for tsboot's resamples),
# and the correlation of the rows (x_t, x_t+1) that blocks of blocks resample.
# Written with sums only: the study evaluates them millions of times.
acf1 <- function(x) {
    d <- x - sum(x) / length(x)
    sum(d[-1L] * d[-length(d)]) / sum(d * d)
}
row_cor <- function(y) first_cor(y, 2L)

ar1 <- function(phi, n) as.numeric(arima.sim(list(ar = phi), n))
stats_table <- list(
    mean = list(ts = mean, ximra = mean, m = 1L, batch = colMeans, truth = function(phi) 0),
    acf1 = list(ts = acf1, ximra = row_cor, m = 2L, batch = FALSE, truth = function(phi) phi),
    median = list(ts = fast_median, ximra = fast_median, m = 1L, batch = col_median,
                  truth = function(phi) 0),
    # The M/M/1 mean waiting time (the parameter is the traffic intensity
    # rho = lambda / mu, mu = 1): the regenerative scheme at the empty queue.
    mm1 = list(ts = mean, ximra = mean, m = 1L, batch = colMeans, sim = "regen",
               gen = function(rho, n) mm1_path(n, rho, 1), truth = function(rho) rho / (1 - rho))
)

one_series <- function(seed, phi, n, st) {
    set.seed(seed)
    x <- if (is.null(st$gen)) ar1(phi, n) else st$gen(phi, n)
    # One block length for both packages: the Politis-White circular choice.
    l <- as.integer(max(2, min(ceiling(block_length(x)[, "circular"]), n %/% 4)))
    b <- if (identical(st$sim, "regen")) {
        ts_boot(x, st$ximra, R, sim = "regen", atom = 0, progress = FALSE)
    } else {
        ts_boot(x, st$ximra, R, l, "circular", m = st$m, progress = FALSE)
    }
    # fixed_b is for the block schemes only.
    types <- if (identical(st$sim, "regen")) setdiff(ximra_types, "fixed_b") else ximra_types
    ci <- suppressWarnings(boot_ci(b, conf, type = types, R2 = R2, batch = st$batch,
                                   progress = FALSE))
    # The interval boot_ci gives with no type, the one the package recommends.
    rec <- suppressWarnings(boot_ci(b, conf, R2 = R2, batch = st$batch, progress = FALSE))
    tb <- tsboot(x, st$ts, R, l = l, sim = "fixed")
    bc <- suppressWarnings(boot.ci(tb, conf, type = c("norm", "basic", "perc")))
    lims <- rbind(cbind(ci$lower, ci$upper), c(rec$lower[1L], rec$upper[1L]),
                  bc$normal[, 2:3], bc$basic[, 4:5], bc$percent[, 4:5])
    rownames(lims) <- c(paste0("ximra ", ci$type), "ximra recommended",
                        paste0("tsboot ", c("norm", "basic", "perc")))
    list(lims = lims, l = l)
}

run_cell <- function(phi, n, stat, cell_id) {
    st <- stats_table[[stat]]
    truth <- st$truth(phi)
    seeds <- 1e6 * cell_id + seq_len(n_series)
    res <- mclapply(seeds, function(s) tryCatch(one_series(s, phi, n, st), error = function(e) e),
                    mc.cores = cores, mc.preschedule = FALSE)
    ok <- !vapply(res, inherits, logical(1), what = "error")
    if (any(!ok)) message(sprintf("cell %s phi=%g n=%d: %d series failed: %s", stat, phi, n,
                                  sum(!ok), conditionMessage(res[[which(!ok)[1]]])))
    res <- res[ok]
    lo <- sapply(res, function(r) r$lims[, 1])
    hi <- sapply(res, function(r) r$lims[, 2])
    cover <- rowMeans(lo <= truth & truth <= hi)
    len <- rowMeans(hi - lo)
    data.frame(stat = stat, phi = phi, n = n, interval = rownames(lo), coverage = cover,
               se = sqrt(cover * (1 - cover) / ncol(lo)), length = len,
               series = ncol(lo), mean_l = mean(sapply(res, `[[`, "l")), row.names = NULL)
}

cells <- expand.grid(stat = c("mean", "acf1", "median"), n = c(100, 400), phi = c(0.5, 0.8),
                     stringsAsFactors = FALSE)
cells <- rbind(cells, data.frame(stat = "mm1", n = 500, phi = 0.5))
cells$id <- seq_len(nrow(cells))
# XIMRA_COV_CELLS="mean:0.5:100,acf1:0.8:400" runs only those cells.
only <- Sys.getenv("XIMRA_COV_CELLS", "")
if (nzchar(only)) {
    keys <- paste(cells$stat, cells$phi, cells$n, sep = ":")
    cells <- cells[keys %in% strsplit(only, ",")[[1]], , drop = FALSE]
}
# XIMRA_COV_RENDER=file.rds writes the Markdown table again from saved results.
render_from <- Sys.getenv("XIMRA_COV_RENDER", "")
if (nzchar(render_from)) {
    saved <- readRDS(render_from)
    all_tab <- saved$all
    meta <- saved$meta
    if (is.null(meta)) {
        meta <- list(n_series = n_series, R = R, R2 = R2, cores = cores,
                     minutes = env_num("XIMRA_COV_MINUTES", NA), date = Sys.getenv("XIMRA_COV_DATE"))
    }
    tabs <- split(all_tab, factor(paste(all_tab$stat, all_tab$phi, all_tab$n),
                                  levels = unique(paste(all_tab$stat, all_tab$phi, all_tab$n))))
} else {
    started <- Sys.time()
    tabs <- list()
    for (i in seq_len(nrow(cells))) {
        t1 <- Sys.time()
        tabs[[i]] <- run_cell(cells$phi[i], cells$n[i], cells$stat[i], cells$id[i])
        cat(sprintf("%-6s phi=%.1f n=%3d  %.0f s\n", cells$stat[i], cells$phi[i], cells$n[i],
                    as.numeric(Sys.time() - t1, units = "secs")))
        print(tabs[[i]][, c("interval", "coverage", "se", "length")], digits = 3, row.names = FALSE)
    }
    all_tab <- do.call(rbind, tabs)
    meta <- list(n_series = n_series, R = R, R2 = R2, cores = cores,
                 minutes = as.numeric(Sys.time() - started, units = "mins"),
                 date = format(Sys.Date()))
}

# Per cell: the best first-order interval of the baseline against the
# recommended one (boot_ci with no type); no best-of among the new types.
judge <- function(tb, baseline) {
    is_new <- grepl(paste(c(new_types, "recommended"), collapse = "|"), tb$interval)
    first <- tb[!is_new & grepl(baseline, tb$interval), ]
    f <- first[which.min(abs(first$coverage - conf)), ]
    g <- tb[tb$interval == "ximra recommended", ]
    data.frame(stat = tb$stat[1], phi = tb$phi[1], n = tb$n[1],
               best_first = f$interval, first_cov = f$coverage, first_len = f$length,
               recommended = g$interval, new_cov = g$coverage, new_len = g$length,
               error_ratio = abs(g$coverage - conf) / abs(f$coverage - conf),
               length_ratio = g$length / f$length,
               met = abs(g$coverage - conf) <= 0.5 * abs(f$coverage - conf) &&
                   g$length <= 1.5 * f$length)
}
verdict_all <- do.call(rbind, lapply(tabs, judge, baseline = "ximra|tsboot"))
verdict_ts <- do.call(rbind, lapply(tabs, judge, baseline = "tsboot"))

fmt <- function(v, d = 3) formatC(v, format = "f", digits = d)
verdict_md <- function(verdict) {
    out <- c("| statistic | phi | n | best first-order | coverage | length | recommended | coverage | length | error ratio | length ratio | met |",
             "|---|---|---|---|---|---|---|---|---|---|---|---|")
    for (i in seq_len(nrow(verdict))) {
        v <- verdict[i, ]
        out <- c(out, sprintf("| %s | %.1f | %d | %s | %s | %s | %s | %s | %s | %s | %s | %s |",
                              v$stat, v$phi, v$n, v$best_first, fmt(v$first_cov), fmt(v$first_len, 4),
                              v$recommended, fmt(v$new_cov), fmt(v$new_len, 4), fmt(v$error_ratio, 2),
                              fmt(v$length_ratio, 2), if (v$met) "yes" else "no"))
    }
    out
}
md <- c("# Coverage of ximra's intervals on AR(1) series",
        "",
        sprintf("Generated by `bench/coverage.R` on %s: %d series per cell, R = %d, R2 = %d (calibrated),",
                meta$date, meta$n_series, meta$R, meta$R2),
        sprintf("nominal %.0f%%, %.0f minutes on %d cores. Series: AR(1) with N(0, 1) innovations;", 100 * conf,
                meta$minutes, meta$cores),
        "targets: mean 0, median 0, lag-1 autocorrelation phi. Both packages use the circular block",
        "bootstrap with the same block length on each series (the Politis-White circular choice, at least 2",
        "and at most n / 4); `tsboot` runs `sim = \"fixed\"` (circular by default), ximra `sim = \"circular\"`.",
        "ximra resamples the lag-1 autocorrelation by blocks of blocks (`m = 2`, the correlation of the",
        "rows (x_t, x_t+1)); `tsboot` resamples the series and applies the acf estimator.",
        "Studentized variances: the block-means closed form for the mean, the delete-d block jackknife",
        "otherwise. MC se is the Monte Carlo standard error of the coverage (about 0.007 at 0.95 with",
        "1000 series). The last cell (mm1, phi standing for the traffic intensity rho) is the M/M/1 mean",
        "waiting time rho / (1 - rho) from a path started empty, ximra's regenerative scheme at the empty",
        "queue against tsboot's circular blocks.",
        "",
        "## Verdict per cell",
        "",
        "Target: the recommended interval (boot_ci with no type) has |coverage - 0.95| at most half",
        "that of the best first-order interval, with a mean length at most 1.5 times its length.",
        "",
        "Against the best first-order interval of either package (ximra's first-order intervals of the",
        "lag-1 autocorrelation already use blocks of blocks):",
        "",
        verdict_md(verdict_all),
        "",
        "Against `tsboot` + `boot.ci`'s best first-order interval:",
        "",
        verdict_md(verdict_ts),
        "", "## All intervals", "")
for (tb in tabs) {
    head <- if (tb$stat[1] == "mm1") {
        sprintf("### M/M/1 mean waiting time, rho = %.1f, n = %d (%d series; ximra: regenerative at the empty queue; tsboot: circular blocks, mean length %.1f)",
                tb$phi[1], tb$n[1], tb$series[1], tb$mean_l[1])
    } else {
        sprintf("### %s, phi = %.1f, n = %d (%d series, mean block length %.1f)", tb$stat[1], tb$phi[1],
                tb$n[1], tb$series[1], tb$mean_l[1])
    }
    md <- c(md, head, "",
            "| interval | coverage | MC se | mean length |", "|---|---|---|---|",
            sprintf("| %s | %s | %s | %s |", tb$interval, fmt(tb$coverage), fmt(tb$se), fmt(tb$length, 4)),
            "")
}
writeLines(md, out_file)
if (!nzchar(render_from)) {
    saveRDS(list(all = all_tab, meta = meta), sub("\\.md$", ".rds", out_file))
}
print(verdict_all, digits = 3, row.names = FALSE)
