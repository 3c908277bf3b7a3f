# The local scheme's automatic block length against the Politis-White
# (circular) length of the same AR(1) series without its trend, over 200
# seeds: the package's rule (series less its mean over +-max(floor(n B),
# 1.5 (sqrt(n) + 5)) points), the earlier rule (less its mean over
# +-floor(n B), whose window empties g(0)), the autocovariances of segments
# of 2 floor(n B) + 1 points pooled, and the moving rule on the trending
# series. Mean length, mean ratio to the detrended rule (Monte Carlo
# standard errors in brackets) and the number of series at the cap.
#
# Usage (from the repository root, after tools/run-tests.R has built .lib):
#   Rscript bench/local-block-length.R

.libPaths(c(Sys.getenv("XIMRA_BENCH_LIB", file.path(getwd(), ".lib")), .libPaths()))
suppressPackageStartupMessages(library(ximra))
ns <- asNamespace("ximra")

B <- 0.1
seeds <- 1:200
cap <- function(n) ceiling(min(3 * sqrt(n), n / 3))
# As ts_boot takes it: the circular length rounded up.
circular <- function(x, n = length(x)) as.integer(max(1, ceiling(ns$block_length_one(x, cap(n))[2L])))

# The flat-top rule on autocovariances pooled over segments, each centred at
# its own mean (the sum at lag k within each segment, over n).
pooled_rule <- ns$block_length_one
local({
    moments <- ns$flat_top_moments
    inner <- new.env(parent = ns)
    environment(moments) <- inner
    outer <- new.env(parent = ns)
    outer$flat_top_moments <- moments
    environment(pooled_rule) <<- outer
    inner$autocov <- function(v, max_lag) {
        n <- length(v)
        edges <- round(seq(0, n, length.out = max(1, n %/% (2 * floor(n * B) + 1)) + 1))
        sums <- 0
        for (i in seq_len(length(edges) - 1L)) {
            seg <- v[(edges[i] + 1):edges[i + 1L]]
            a <- ns$autocov(seg, min(max_lag, length(seg) - 1))
            sums <- sums + length(seg) * c(a, numeric(max_lag + 1 - length(a)))
        }
        sums / n
    }
})

rules <- list(
    `package (local)` = function(x) ts_boot(x, mean, 2, sim = "local", B = B)$block_len,
    `earlier local` = function(x) circular(ns$locally_centred(x, floor(length(x) * B))),
    `segments pooled` = function(x) as.integer(max(1, ceiling(pooled_rule(x, cap(length(x)))[2L]))),
    `moving, trending` = function(x) circular(x)
)
trends <- list(none = function(t, n) 0, linear = function(t, n) 3 * (t - 1) / (n - 1),
               `sine, 1 cycle` = function(t, n) 1.5 * sin(2 * pi * t / n),
               `sine, 2 cycles` = function(t, n) 1.5 * sin(4 * pi * t / n))

cat(sprintf("AR(1) phi = 0.5 plus trend, B = %s, %d seeds\n\n", B, length(seeds)))
cat("| n | trend | detrended rule | ", paste(names(rules), collapse = " | "), " |\n", sep = "")
cat("|---|---|---|", strrep("---|", length(rules)), "\n", sep = "")
for (n in c(90, 200, 500)) for (tr in names(trends)) {
    res <- vapply(seeds, function(s) {
        set.seed(s)
        e <- arima.sim(list(ar = 0.5), n)
        x <- e + trends[[tr]](seq_len(n), n)
        c(circular(e), vapply(rules, function(r) as.double(r(x)), 1))
    }, numeric(1 + length(rules)))
    ratio <- sweep(res[-1L, , drop = FALSE], 2L, res[1L, ], "/")
    cells <- sprintf("%.2f, ratio %.2f (%.2f), %d at cap", rowMeans(res[-1L, ]), rowMeans(ratio),
                     apply(ratio, 1L, sd) / sqrt(length(seeds)), rowSums(res[-1L, ] == cap(n)))
    cat(sprintf("| %d | %s | %.2f (%.2f), %d at cap | %s |\n", n, tr, mean(res[1L, ]),
                sd(res[1L, ]) / sqrt(length(seeds)), sum(res[1L, ] == cap(n)), paste(cells, collapse = " | ")))
}

# Results (R 4.2.2, 2027-01-04):
# AR(1) phi = 0.5 plus trend, B = 0.1, 200 seeds
# 
# | n | trend | detrended rule | package (local) | earlier local | segments pooled | moving, trending |
# |---|---|---|---|---|---|---|
# | 90 | none | 4.71 (0.25), 3 at cap | 5.01, ratio 1.09 (0.06), 7 at cap | 11.79, ratio 2.64 (0.20), 63 at cap | 4.62, ratio 1.06 (0.08), 7 at cap | 4.71, ratio 1.00 (0.00), 3 at cap |
# | 90 | linear | 4.71 (0.25), 3 at cap | 4.80, ratio 1.07 (0.04), 4 at cap | 11.66, ratio 2.60 (0.19), 62 at cap | 4.52, ratio 1.05 (0.07), 4 at cap | 11.07, ratio 2.77 (0.09), 0 at cap |
# | 90 | sine, 1 cycle | 4.71 (0.25), 3 at cap | 5.28, ratio 1.27 (0.04), 0 at cap | 10.59, ratio 2.35 (0.18), 54 at cap | 4.54, ratio 1.08 (0.03), 1 at cap | 14.17, ratio 3.58 (0.09), 0 at cap |
# | 90 | sine, 2 cycles | 4.71 (0.25), 3 at cap | 9.21, ratio 2.33 (0.06), 0 at cap | 8.26, ratio 1.82 (0.15), 32 at cap | 4.39, ratio 1.01 (0.02), 2 at cap | 10.79, ratio 2.73 (0.07), 0 at cap |
# | 200 | none | 6.34 (0.19), 0 at cap | 6.55, ratio 1.08 (0.07), 4 at cap | 7.39, ratio 1.26 (0.11), 8 at cap | 5.72, ratio 0.94 (0.03), 1 at cap | 6.34, ratio 1.00 (0.00), 0 at cap |
# | 200 | linear | 6.34 (0.19), 0 at cap | 6.46, ratio 1.06 (0.07), 4 at cap | 7.41, ratio 1.27 (0.11), 8 at cap | 6.35, ratio 1.03 (0.05), 2 at cap | 22.34, ratio 3.87 (0.09), 0 at cap |
# | 200 | sine, 1 cycle | 6.34 (0.19), 0 at cap | 6.24, ratio 1.01 (0.02), 0 at cap | 7.04, ratio 1.21 (0.10), 5 at cap | 7.71, ratio 1.29 (0.03), 0 at cap | 24.52, ratio 4.24 (0.09), 0 at cap |
# | 200 | sine, 2 cycles | 6.34 (0.19), 0 at cap | 9.78, ratio 1.66 (0.05), 0 at cap | 6.50, ratio 1.06 (0.03), 0 at cap | 7.39, ratio 1.24 (0.03), 0 at cap | 23.12, ratio 4.00 (0.08), 0 at cap |
# | 500 | none | 9.35 (0.11), 0 at cap | 9.46, ratio 1.01 (0.03), 1 at cap | 9.46, ratio 1.01 (0.03), 1 at cap | 9.36, ratio 1.00 (0.03), 1 at cap | 9.35, ratio 1.00 (0.00), 0 at cap |
# | 500 | linear | 9.35 (0.11), 0 at cap | 9.32, ratio 1.00 (0.03), 1 at cap | 9.32, ratio 1.00 (0.03), 1 at cap | 9.73, ratio 1.05 (0.01), 0 at cap | 41.08, ratio 4.51 (0.05), 0 at cap |
# | 500 | sine, 1 cycle | 9.35 (0.11), 0 at cap | 9.15, ratio 0.98 (0.01), 0 at cap | 9.15, ratio 0.98 (0.01), 0 at cap | 17.55, ratio 1.91 (0.07), 0 at cap | 42.76, ratio 4.69 (0.05), 0 at cap |
# | 500 | sine, 2 cycles | 9.35 (0.11), 0 at cap | 10.79, ratio 1.16 (0.02), 0 at cap | 10.79, ratio 1.16 (0.02), 0 at cap | 15.63, ratio 1.70 (0.05), 0 at cap | 42.09, ratio 4.62 (0.05), 0 at cap |
