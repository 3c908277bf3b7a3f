# The draws of the xoshiro streams (rng = "xoshiro") against their laws, by
# simulation: the stationary scheme's block lengths against the geometric
# law on 1, 2, ... of mean l, and the block starts against the uniform law
# on the candidate starts, for the stationary and the moving scheme. The
# first block of each replicate is used for the stationary scheme: its
# length has the geometric law exactly below n (only a length of n or more
# is cut), where the later blocks' lengths are conditioned by the cut at the
# end. Each line is a chi-square test over the cells (expected counts of at
# least 5, the tail pooled), with the z of the mean length beside it.
#
#   Rscript bench/native-xoshiro.R [--lib DIR] [--R REPLICATES] [--out FILE.md]

args <- commandArgs(trailingOnly = TRUE)
opt <- function(name, default = NULL) if (name %in% args) args[[match(name, args) + 1L]] else default
if (!is.null(opt("--lib"))) .libPaths(c(opt("--lib"), .libPaths()))
suppressPackageStartupMessages(library(ximra))
R <- as.integer(opt("--R", "100000"))

fill <- function(src, settings, seed, r, rows) {
    .Call("ximra_stream_block_fill", numeric(rows), src, settings, seed, r, 1L, TRUE, PACKAGE = "ximra")
}

chi_square <- function(counts, expected) {
    # Cells pooled from the tail until every expected count is at least 5.
    keep <- max(which(cumsum(rev(expected)) >= 5 & rev(expected) >= 5)[1], 1)
    k <- length(expected) - keep + 1L
    obs <- c(counts[seq_len(k - 1L)], sum(counts[k:length(counts)]))
    ex <- c(expected[seq_len(k - 1L)], sum(expected[k:length(expected)]))
    stat <- sum((obs - ex)^2 / ex)
    c(cells = length(obs), chisq = stat, p = stats::pchisq(stat, length(obs) - 1L, lower.tail = FALSE))
}

set.seed(2027)
seed <- ximra:::chunk_seeds(1L)[[1L]]
rows <- list()
for (cs in list(list(n = 50, l = 1.5), list(n = 200, l = 5), list(n = 1000, l = 40))) {
    n <- cs$n
    p <- 1 / cs$l
    src <- rep.int(as.double(seq_len(n)), 2L)
    settings <- ximra:::stationary_engine_plan(n, n, p)
    first <- vapply(seq_len(R) - 1L, function(r) {
        b <- fill(src, settings, seed, r, n)
        c(b$lens[1L], b$starts[1L])
    }, numeric(2))
    len <- first[1L, ]
    # Lengths 1 .. n - 1 exactly geometric; n stands for n or more.
    expected <- R * c(p * (1 - p)^(seq_len(n - 1L) - 1L), (1 - p)^(n - 1L))
    g <- chi_square(tabulate(len, n), expected)
    mean_exact <- sum(seq_len(n) * expected) / R
    var_exact <- sum(seq_len(n)^2 * expected) / R - mean_exact^2
    rows[[length(rows) + 1L]] <- data.frame(
        draw = "stationary length", n = n, l = cs$l, R = R, cells = g[["cells"]],
        chisq = g[["chisq"]], p_value = g[["p"]], mean = mean(len), mean_exact = mean_exact,
        mean_z = (mean(len) - mean_exact) / sqrt(var_exact / R))
    u <- chi_square(tabulate(first[2L, ], n), rep(R / n, n))
    rows[[length(rows) + 1L]] <- data.frame(
        draw = "stationary start", n = n, l = cs$l, R = R, cells = u[["cells"]], chisq = u[["chisq"]],
        p_value = u[["p"]], mean = NA, mean_exact = NA, mean_z = NA)
    # Moving blocks: every start of every resample, uniform on 1 .. n - l + 1.
    l <- max(2L, as.integer(round(cs$l)))
    n_starts <- n - l + 1L
    n_blocks <- ceiling(n / l)
    fixed <- ximra:::fixed_engine_plan(n_starts, l, n_blocks, n, FALSE)
    reps <- max(1L, R %/% n_blocks)
    starts <- unlist(lapply(seq_len(reps) - 1L, function(r) {
        fill(as.double(seq_len(n)), fixed, seed, r, n_blocks * l)$starts
    }))
    u <- chi_square(tabulate(starts, n_starts), rep(length(starts) / n_starts, n_starts))
    rows[[length(rows) + 1L]] <- data.frame(
        draw = "moving start", n = n, l = l, R = length(starts), cells = u[["cells"]], chisq = u[["chisq"]],
        p_value = u[["p"]], mean = NA, mean_exact = NA, mean_z = NA)
}
tab <- do.call(rbind, rows)
options(width = 200)
print(tab, digits = 4, row.names = FALSE)
out <- opt("--out")
if (!is.null(out)) {
    fmt <- function(v) ifelse(is.na(v), "", formatC(v, digits = 4, format = "g"))
    lines <- c("| draw | n | l | draws | cells | chi-square | p-value | mean length | exact | z |",
               "|---|---|---|---|---|---|---|---|---|---|",
               sprintf("| %s | %d | %s | %d | %d | %s | %s | %s | %s | %s |", tab$draw, tab$n, fmt(tab$l), tab$R,
                       tab$cells, fmt(tab$chisq), fmt(tab$p_value), fmt(tab$mean), fmt(tab$mean_exact),
                       fmt(tab$mean_z)))
    writeLines(lines, out)
}
