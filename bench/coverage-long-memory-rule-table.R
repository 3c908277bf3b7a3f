# The tables of bench/COVERAGE-LONG-MEMORY.md ("The detection rule") from
# the runs of bench/coverage-long-memory-rule.R: for each candidate rule, on
# each cell, the share of series where it fires, and the coverage and mean
# length of the default it gives (self_normalised_lm where it fires, the
# present default elsewhere), with binomial MC standard errors; then the
# criterion written down before the runs.
#   Rscript bench/coverage-long-memory-rule-table.R training   (or heldout)
# Reads the per-series results (XIMRA_LM_RAW, as the run script) and keeps
# the per-cell table and the verdict in bench/COVERAGE-LONG-MEMORY-RULE-<set>.rds.
set_name <- commandArgs(TRUE)[1L]
if (is.na(set_name)) set_name <- "training"
run <- readRDS(Sys.getenv("XIMRA_LM_RAW", file.path(Sys.getenv("TMPDIR", "/tmp"),
                                                    sprintf("ximra-lm-rule-%s.rds", set_name))))
raw <- run$raw
z <- function(level) stats::qnorm(1 - level)
candidates <- list(
    present = list(stat = "raw65", level = 0.001, words = "series itself, m = n^0.65, 0.1% (the present warning)"),
    C1 = list(stat = "ar1_65", level = 0.05, words = "AR(1) residuals, m = n^0.65, 5%"),
    C2 = list(stat = "ar1_65", level = 0.025, words = "AR(1) residuals, m = n^0.65, 2.5%"),
    C3 = list(stat = "aic_65", level = 0.05, words = "AR(p <= 4, AIC) residuals, m = n^0.65, 5%"),
    C4 = list(stat = "aic_65", level = 0.025, words = "AR(p <= 4, AIC) residuals, m = n^0.65, 2.5%"),
    C5 = list(stat = "ar1_70", level = 0.05, words = "AR(1) residuals, m = n^0.7, 5%"),
    C6 = list(stat = "aic_70", level = 0.05, words = "AR(p <= 4, AIC) residuals, m = n^0.7, 5%"),
    D1 = list(stat = "kendall_70", level = 0.05, words = "AR(1) residuals, Kendall-corrected, m = n^0.7, 5%"),
    D2 = list(stat = "arfima1", level = 0.05, words = "Whittle ARFIMA(1, d, 0), 5%"),
    D3 = list(stat = "arfima1", level = 0.025, words = "Whittle ARFIMA(1, d, 0), 2.5%"),
    D4 = list(stat = "arfima2", level = 0.05, words = "Whittle ARFIMA(2, d, 0), 5%"),
    E1 = list(stat = "kendall_70", level = 0.10, words = "D1 at 10%"),
    E2 = list(stat = "kendall_70", level = 0.075, words = "D1 at 7.5%"),
    E3 = list(stat = "kendall_75", level = 0.05, words = "D1 with m = n^0.75, 5%"),
    E4 = list(stat = "kendall_75", level = 0.10, words = "D1 with m = n^0.75, 10%"))
# Each round's criterion chooses among its own candidates.
round <- Sys.getenv("XIMRA_LM_ROUND", "3")
rounds <- list("1" = paste0("C", 1:6), "2" = paste0("D", 1:4), "3" = paste0("E", 1:4))
chooses <- rounds[[round]]
candidates <- candidates[c("present", unlist(rounds[seq_len(as.integer(round))]))]
fires <- function(cand, d) d[[paste0(cand$stat, "1")]] > z(cand$level) * d[[paste0(cand$stat, "2")]]
se <- function(p, n) sqrt(p * (1 - p) / n)
fmt <- function(v, k = 3) ifelse(is.na(v), "-", formatC(as.double(v), format = "f", digits = k))

tab <- do.call(rbind, lapply(split(raw, factor(raw$cell, unique(raw$cell))), function(d) {
    n <- nrow(d)
    old <- mean(d$cover_recommended)
    do.call(rbind, lapply(names(candidates), function(cn) {
        f <- fires(candidates[[cn]], d)
        cover <- ifelse(f, d$cover_self_normalised_lm, d$cover_recommended)
        len <- ifelse(f, d$len_self_normalised_lm, d$len_recommended)
        data.frame(cell = d$cell[1], label = d$label[1], memory = d$memory[1], candidate = cn,
                   fires = mean(f), coverage = mean(cover), se = se(mean(cover), n),
                   old = old, old_se = se(old, n), length_ratio = mean(len) / mean(d$len_recommended),
                   perc = mean(d$cover_perc), sn_lm = mean(d$cover_self_normalised_lm), n = n)
    }))
}))
tab$worse <- abs(tab$coverage - 0.95) > abs(tab$old - 0.95) + tab$old_se

cat(sprintf("### %s (%d series a cell, R = %d, %.1f minutes on %d cores, %s)\n\n", set_name,
            run$n_series, run$R, run$minutes, run$cores, format(run$date)))
cat("Candidates: ", paste(sprintf("%s = %s", names(candidates),
                                  vapply(candidates, `[[`, "", "words")), collapse = "; "), "\n\n")
for (nm in unique(tab$cell)) {
    d <- tab[tab$cell == nm, ]
    cat(sprintf("**%s** (%s memory): present default %s (%s), self_normalised_lm %s, perc %s\n\n",
                d$label[1], d$memory[1], fmt(d$old[1]), fmt(d$old_se[1]), fmt(d$sn_lm[1]),
                fmt(d$perc[1])))
    cat("| rule | fires | default's coverage (MC se) | length / present default's | worse by > 1 se |\n")
    cat("|---|---|---|---|---|\n")
    cat(sprintf("| %s | %s | %s (%s) | %s | %s |\n", d$candidate, fmt(d$fires), fmt(d$coverage), fmt(d$se),
                fmt(d$length_ratio, 2), ifelse(d$memory == "short" & d$worse, "yes", "")), sep = "")
    cat("\n")
}
# The criterion: the training one chooses, the held-out one confirms.
verdict <- do.call(rbind, lapply(chooses, function(cn) {
    d <- tab[tab$candidate == cn, ]
    short <- d[d$memory == "short", ]
    long <- d[d$memory == "long", ]
    target <- d$coverage[d$cell == "arfima_d0.2_n500"]
    data.frame(candidate = cn,
               d02 = if (length(target)) target else NA,
               max_false = max(short$fires), worse = sum(short$worse),
               long_gain = min(long$coverage - long$old),
               long_err = mean(abs(long$coverage - 0.95)))
}))
verdict$meets <- if (set_name == "training") {
    verdict$d02 >= 0.90 & verdict$max_false <= 0.10 & verdict$worse == 0
} else verdict$max_false <= 0.10 & verdict$worse == 0 & verdict$long_gain > 0
cat("| candidate | coverage at d = 0.2 | largest false-firing share | short cells worse | least gain on long cells | mean error on long cells | meets |\n")
cat("|---|---|---|---|---|---|---|\n")
cat(sprintf("| %s | %s | %s | %d | %s | %s | %s |\n", verdict$candidate, fmt(verdict$d02), fmt(verdict$max_false),
            verdict$worse, fmt(verdict$long_gain), fmt(verdict$long_err),
            ifelse(verdict$meets, "yes", "no")), sep = "")
saveRDS(list(tab = tab, verdict = verdict, round = round, R = run$R, n_series = run$n_series,
             minutes = run$minutes, cores = run$cores, date = run$date),
        sprintf("bench/COVERAGE-LONG-MEMORY-RULE-%s.rds", set_name))
ok <- verdict[verdict$meets, ]
if (set_name == "training" && nrow(ok)) {
    best <- ok[order(ok$long_err, ok$max_false), ][1L, ]
    close <- ok[ok$long_err <= best$long_err + 0.005, ]
    best <- close[order(close$max_false, close$long_err), ][1L, ]
    cat(sprintf("\nChosen: %s\n", best$candidate))
}
