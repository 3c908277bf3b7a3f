# Monte Carlo coverage of every interval type of boot_ci, and of the
# recommended one (boot_ci with no type), on the designs of the interval
# study: short series, slowly decaying dependence, a non-smooth statistic,
# blocks of blocks, the stationary scheme and a GARCH variance. Outside CI.
# From the repository root:
#   Rscript bench/coverage-designs.R
# Environment: XIMRA_COV_SERIES (series per cell, default 400), XIMRA_COV_R
# (replicates, 499), XIMRA_COV_R2 (inner replicates of "calibrated", 49),
# XIMRA_COV_CORES (6), XIMRA_COV_CELLS (names of cells to run),
# XIMRA_COV_OUT (bench/COVERAGE-DESIGNS.md), XIMRA_LIB (.lib).
source("bench/mc-common.R")
invisible(list2env(coverage_settings(400, 6, "bench/COVERAGE-DESIGNS.md"), environment()))
load_ximra()
conf <- 0.95
types <- c("norm", "basic", "perc", "stud", "stud_sym", "bca", "calibrated", "fixed_b",
           "self_normalised")
first_order <- c("norm", "basic", "perc")

col_var <- function(m) (colSums(m^2) - nrow(m) * colMeans(m)^2) / (nrow(m) - 1)
# The correlation of the first and last columns of the rows (x_t, ..., x_t+2):
# the lag-2 autocorrelation by blocks of blocks.
lag2_cor <- function(y) first_cor(y, 3L)
ar <- function(phi, n) as.numeric(arima.sim(list(ar = phi), n, n.start = 200))
ma_t4 <- function(n) {
    e <- rt(n + 1L, 4)
    e[-1L] + 0.8 * e[-(n + 1L)]
}
# AR(1) 0.5 on GARCH(1,1) errors: omega 0.1, alpha 0.1, beta 0.8, normal
# innovations. var(y) = omega / (1 - alpha - beta) / (1 - phi^2) exactly.
garch_par <- c(phi = 0.5, omega = 0.1, alpha = 0.1, beta = 0.8)
ar_garch <- function(n, burn = 1000L) {
    p <- garch_par
    z <- rnorm(n + burn)
    e <- numeric(n + burn)
    y <- numeric(n + burn)
    h <- p[["omega"]] / (1 - p[["alpha"]] - p[["beta"]])
    for (t in 2:(n + burn)) {
        h <- p[["omega"]] + p[["alpha"]] * e[t - 1L]^2 + p[["beta"]] * h
        e[t] <- sqrt(h) * z[t]
        y[t] <- p[["phi"]] * y[t - 1L] + e[t]
    }
    y[burn + seq_len(n)]
}
garch_truth <- garch_par[["omega"]] / (1 - garch_par[["alpha"]] - garch_par[["beta"]]) /
    (1 - garch_par[["phi"]]^2)

# The means of AR(1) series of 100, circular blocks, l automatic or fixed.
mean_cell <- function(phi, l = NULL) {
    list(label = sprintf("AR(1) %.1f, n = 100, mean, circular%s", phi,
                         if (is.null(l)) "" else sprintf(", l = %d fixed", l)),
         gen = function() ar(phi, 100), stat = mean, batch = colMeans, sim = "circular",
         m = 1L, truth = 0, l = l)
}
cells <- list(
    ar2_mean = list(label = "AR(2) (1.2, -0.5), n = 150, mean, moving blocks",
                    gen = function() ar(c(1.2, -0.5), 150), stat = mean, batch = colMeans,
                    sim = "moving", m = 1L, truth = 0),
    ma1_median = list(label = "MA(1) 0.8 with t(4) errors, n = 300, median, circular blocks",
                      gen = function() ma_t4(300), stat = fast_median, batch = col_median,
                      sim = "circular", m = 1L, truth = 0),
    ar1_acf2 = list(label = "AR(1) 0.7, n = 500, lag-2 autocorrelation (blocks of blocks, m = 3), circular",
                    gen = function() ar(0.7, 500), stat = lag2_cor, batch = FALSE,
                    sim = "circular", m = 3L, truth = 0.49),
    ar1_sb_mean = list(label = "AR(1) 0.3, n = 80, mean, stationary scheme",
                       gen = function() ar(0.3, 80), stat = mean, batch = colMeans,
                       sim = "stationary", m = 1L, truth = 0),
    garch_var = list(label = "AR(1) 0.5 - GARCH(1,1) (0.1, 0.1, 0.8), n = 400, variance, circular",
                     gen = function() ar_garch(400), stat = var, batch = col_var,
                     sim = "circular", m = 1L, truth = garch_truth),
    garch_var_l30 = list(label = "the same GARCH variance with l = 30 fixed",
                         gen = function() ar_garch(400), stat = var, batch = col_var,
                         sim = "circular", m = 1L, truth = garch_truth, l = 30),
    ar05_mean100 = mean_cell(0.5),
    ar08_mean100 = mean_cell(0.8),
    # What bounds the n = 100 means: the same series at longer fixed blocks.
    ar05_mean100_l10 = mean_cell(0.5, 10),
    ar08_mean100_l10 = mean_cell(0.8, 10),
    ar08_mean100_l20 = mean_cell(0.8, 20)
)
only <- Sys.getenv("XIMRA_COV_CELLS", "")
if (nzchar(only)) cells <- cells[strsplit(only, ",")[[1]]]

one_series <- function(seed, cell) {
    set.seed(seed)
    x <- cell$gen()
    b <- suppressMessages(ts_boot(x, cell$stat, R, l = cell[["l"]], sim = cell$sim, m = cell$m,
                                  progress = FALSE), classes = "ximra_block_len_one")
    ci <- suppressWarnings(boot_ci(b, conf, type = types, R2 = R2, batch = cell$batch,
                                   progress = FALSE))
    rec <- suppressWarnings(boot_ci(b, conf, R2 = R2, batch = cell$batch, progress = FALSE))
    lims <- rbind(cbind(ci$lower, ci$upper), c(rec$lower[1L], rec$upper[1L]))
    rownames(lims) <- c(ci$type, paste0("recommended (", rec$type[1L], ")"))
    list(lims = lims, l = b$block_len)
}

run_cell <- function(name, id) {
    cell <- cells[[name]]
    seeds <- 1e6 * id + seq_len(n_series)
    res <- mclapply(seeds, function(s) tryCatch(one_series(s, cell), error = function(e) e),
                    mc.cores = cores)
    ok <- !vapply(res, inherits, logical(1), what = "error")
    if (any(!ok)) message(sprintf("%s: %d series failed: %s", name, sum(!ok),
                                  conditionMessage(res[[which(!ok)[1]]])))
    res <- res[ok]
    lo <- sapply(res, function(r) r$lims[, 1])
    hi <- sapply(res, function(r) r$lims[, 2])
    covered <- lo <= cell$truth & cell$truth <= hi
    cover <- rowMeans(covered, na.rm = TRUE)
    ls <- vapply(res, `[[`, numeric(1), "l")
    data.frame(cell = name, interval = rownames(lo), coverage = cover,
               se = sqrt(cover * (1 - cover) / rowSums(!is.na(covered))),
               length = rowMeans(hi - lo, na.rm = TRUE), series = ncol(lo),
               l_median = median(ls), l_q10 = quantile(ls, 0.1, names = FALSE),
               l_q90 = quantile(ls, 0.9, names = FALSE), row.names = NULL)
}

started <- Sys.time()
tabs <- list()
for (i in seq_along(cells)) {
    t1 <- Sys.time()
    tabs[[names(cells)[i]]] <- run_cell(names(cells)[i], 100 + match(names(cells)[i], names(cells)))
    cat(sprintf("%-14s %.0f s\n", names(cells)[i], as.numeric(Sys.time() - t1, units = "secs")))
    print(tabs[[i]][, c("interval", "coverage", "se", "length")], digits = 3, row.names = FALSE)
}
minutes <- as.numeric(Sys.time() - started, units = "mins")

# The verdict compares the recommended interval with the best first-order
# one (the least coverage error); the n = 100 means have their own bounds.
verdict <- do.call(rbind, lapply(names(tabs), function(nm) {
    tb <- tabs[[nm]]
    fo <- tb[tb$interval %in% first_order, ]
    f <- fo[which.min(abs(fo$coverage - conf)), ]
    g <- tb[startsWith(tb$interval, "recommended"), ]
    err_f <- abs(f$coverage - conf)
    err_g <- abs(g$coverage - conf)
    small <- startsWith(nm, "ar05_mean100") || startsWith(nm, "ar08_mean100")
    bound <- if (startsWith(nm, "ar05_mean100")) 0.02 else if (startsWith(nm, "ar08_mean100")) 0.04 else NA
    len_bound <- if (small) 1.6 else 1.5
    ok_cov <- if (small) err_g <= bound else (err_g <= 0.5 * err_f || err_g <= 2 * g$se)
    data.frame(cell = nm, best_first = f$interval, first_cov = f$coverage, first_len = f$length,
               recommended = g$interval, rec_cov = g$coverage, rec_se = g$se, rec_len = g$length,
               error_ratio = err_g / err_f, length_ratio = g$length / f$length,
               met = ok_cov && g$length <= len_bound * f$length)
}))

fmt <- function(v, d = 3) formatC(v, format = "f", digits = d)
md <- c("# Coverage of the interval types on the interval study's designs", "",
        sprintf("Generated by `bench/coverage-designs.R` on %s: %d series per cell, R = %d, R2 = %d",
                format(Sys.Date()), n_series, R, R2),
        sprintf("(calibrated), nominal %.0f%%, %.1f minutes on %d cores. The block length is the",
                100 * conf, minutes, cores),
        "package's automatic choice for the statistic (`ts_boot(l = NULL)`), except in the cells with a fixed l.",
        "The recommended interval is `boot_ci(b)` with no type (the rule in bench/RECOMMENDED.md,",
        "fixed before this study was run). MC se is the binomial standard error of the coverage.", "",
        "## Verdict", "",
        "Target: the recommended interval's |coverage - 0.95| at most half that of the best first-order",
        "interval (or within 2 MC se of 0.95), and at most 1.5 times its length; for the means at n = 100",
        "a coverage error of at most 0.02 (AR 0.5) and 0.04 (AR 0.8), at most 1.6 times the length.", "",
        "| cell | best first-order | coverage | length | recommended | coverage (se) | length | error ratio | length ratio | met |",
        "|---|---|---|---|---|---|---|---|---|---|",
        sprintf("| %s | %s | %s | %s | %s | %s (%s) | %s | %s | %s | %s |", verdict$cell,
                verdict$best_first, fmt(verdict$first_cov), fmt(verdict$first_len, 4),
                verdict$recommended, fmt(verdict$rec_cov), fmt(verdict$rec_se),
                fmt(verdict$rec_len, 4), fmt(verdict$error_ratio, 2),
                fmt(verdict$length_ratio, 2), ifelse(verdict$met, "yes", "no")),
        "", "## All intervals", "")
for (nm in names(tabs)) {
    tb <- tabs[[nm]]
    md <- c(md, sprintf("### %s: %s", nm, cells[[nm]]$label), "",
            sprintf("%d series; block length median %s (10%%-90%%: %s-%s)", tb$series[1],
                    format(signif(tb$l_median[1], 3)), format(signif(tb$l_q10[1], 3)),
                    format(signif(tb$l_q90[1], 3))), "",
            "| interval | coverage | MC se | mean length |", "|---|---|---|---|",
            sprintf("| %s | %s | %s | %s |", tb$interval, fmt(tb$coverage), fmt(tb$se),
                    fmt(tb$length, 4)), "")
}
writeLines(md, out_file)
saveRDS(list(tabs = tabs, verdict = verdict, minutes = minutes), sub("\\.md$", ".rds", out_file))
print(verdict, digits = 3, row.names = FALSE)
