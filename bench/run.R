# Speed of the ximra routines against what a user would otherwise run and
# against their floor, as ratios of medians from one run.
#
#   Rscript bench/run.R [--quick] [--no-build] [--lib DIR] [--out FILE] [--peer-memory]
#                       [--only FAMILIES] [--max-workers W]
#
# Builds the package into a private library with tools/dev-install.sh (unless
# --no-build, which loads ximra from --lib or the usual library path), then
# times every family with bench::mark and prints the tables. Peers (boot,
# tseries) that are not installed are skipped; bench is required. None of them
# is a dependency of the package: put a library that holds them on R_LIBS, e.g.
#   Rscript -e 'install.packages(c("bench", "tseries"), lib = "/tmp/lib_benchdeps")'
#   R_LIBS=/tmp/lib_benchdeps Rscript bench/run.R
# --quick runs smaller cases with fewer iterations, to check the script.
# --out writes the tables as Markdown as well.
# --peer-memory also profiles the peers' allocations (slow: minutes).
# --only runs some families, comma-separated: fills (the block, field and
# regeneration routines), drivers, nested, progress, parallel.
# --max-workers bounds the workers of the parallel speed-up (default 4; the
# cases are 2, 4 and 8 workers).

args <- commandArgs(trailingOnly = TRUE)
flag <- function(name) name %in% args
value <- function(name, default = NULL) {
    i <- match(name, args)
    if (is.na(i) || i == length(args)) default else args[[i + 1L]]
}

file_arg <- grep("^--file=", commandArgs(FALSE), value = TRUE)
bench_dir <- if (length(file_arg)) dirname(normalizePath(sub("^--file=", "", file_arg[1]))) else "bench"
top <- dirname(bench_dir)

if (!requireNamespace("bench", quietly = TRUE))
    stop("bench/run.R needs the bench package (install it into any library on R_LIBS)")

lib <- value("--lib", if (!flag("--no-build")) file.path(tempdir(), "ximra_bench_lib"))
if (!flag("--no-build")) {
    status <- system2(file.path(top, "tools", "dev-install.sh"), lib)
    if (status != 0) stop("building ximra failed")
}
if (!is.null(lib)) .libPaths(c(lib, .libPaths()))
library(ximra)

for (f in c("common.R", "blockboot.R", "fields.R", "regen.R", "drivers.R"))
    source(file.path(bench_dir, f), local = FALSE)

options(width = 10000, ximra.bench.peer_memory = flag("--peer-memory"))
quick <- flag("--quick")
iterations <- if (quick) 3L else 15L
peers <- c(boot = have("boot"), tseries = have("tseries"))
cat(sprintf("%s, %s, BLAS %s\n", R.version.string, utils::sessionInfo()$running,
            basename(extSoftVersion()[["BLAS"]])))
cat("peers:", paste(sprintf("%s %s", names(peers), ifelse(peers, "yes", "skipped")),
                    collapse = ", "), "\n\n")

sizes <- if (quick) c(1e3, 1e5) else c(1e3, 1e5, 1e6)
reps <- list(`1000` = 200L, `1e+05` = if (quick) 20L else 200L, `1e+06` = 20L)
only <- value("--only")
families <- if (is.null(only)) c("fills", "drivers", "nested", "progress", "parallel") else
    strsplit(only, ",", fixed = TRUE)[[1]]
max_workers <- as.integer(value("--max-workers", "4"))
cat(sprintf("cores: %d (parallel::detectCores()), workers up to %d\n\n",
            parallel::detectCores(), max_workers))
speed <- rbind(
    if ("fills" %in% families) rbind(
        bench_blockboot(sizes, reps, iterations, peers = !quick),
        bench_fields(iterations, quick),
        bench_regen(iterations, quick)),
    if ("drivers" %in% families) bench_drivers(iterations, quick, peers = TRUE),
    if ("nested" %in% families) bench_nested(iterations, quick),
    if ("progress" %in% families) bench_progress(iterations, quick),
    if ("parallel" %in% families) bench_parallel(iterations, quick, max_workers))
memory <- if ("fills" %in% families) rbind(memory_blockboot(), memory_fields(), memory_regen()) else
    data.frame(routine = character(), case = character(), allocated = numeric(),
               allowed = numeric(), extra = numeric(), note = character())

ratio_label <- function(kind) ifelse(kind == "floor", "ximra / floor", "other / ximra")
target_label <- function(kind, target)
    ifelse(is.na(target), "", ifelse(kind == "floor", sprintf("<= %g", target), sprintf(">= %g", target)))
speed_table <- data.frame(
    family = speed$family, case = speed$case, against = speed$other,
    measure = ratio_label(speed$kind), ratio = fmt_ratio(speed$ratio),
    target = target_label(speed$kind, speed$target),
    met = ifelse(is.na(speed$met), "", ifelse(speed$met, "yes", "NO")),
    ximra = sprintf("%.3g s", speed$ximra_s), other = sprintf("%.3g s", speed$other_s),
    ximra_alloc = fmt_bytes(speed$ximra_mem),
    other_alloc = ifelse(is.na(speed$other_mem), "", fmt_bytes(speed$other_mem)))
memory_table <- data.frame(
    routine = memory$routine, case = memory$case, allocated = fmt_bytes(memory$allocated),
    allowed = fmt_bytes(memory$allowed), extra = fmt_bytes(memory$extra), note = memory$note)

cat("Speed (ratios of medians; \"other / ximra\" is how many times faster ximra is;",
    "times and allocations are per iteration, that is per loop of replicates)\n\n")
print(speed_table, right = FALSE, row.names = FALSE)
cat("\nMemory allocated by one call\n\n")
print(memory_table, right = FALSE, row.names = FALSE)

md_table <- function(d) {
    head <- paste0("| ", paste(names(d), collapse = " | "), " |")
    rule <- paste0("|", paste(rep("---", ncol(d)), collapse = "|"), "|")
    body <- apply(d, 1, function(r) paste0("| ", paste(r, collapse = " | "), " |"))
    c(head, rule, body)
}
out <- value("--out")
if (!is.null(out)) {
    writeLines(c(md_table(speed_table), "", md_table(memory_table)), out)
    cat("\nwrote", out, "\n")
}
missed <- speed[!is.na(speed$met) & !speed$met, ]
if (nrow(missed)) {
    cat("\nTargets missed:\n")
    print(missed[, c("family", "case", "other", "ratio", "target")], row.names = FALSE)
}
