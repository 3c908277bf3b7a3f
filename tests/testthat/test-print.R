# print() and summary() of the drivers' results: the scheme, how its block
# length was chosen, the period and field blocks, and boot's statistics table.

test_that("print names the scheme and its settings", {
    set.seed(1)
    cases <- list(
        list(ts_boot(Nile, mean, 20, 10), c("MOVING BLOCK BOOTSTRAP FOR TIME SERIES", "Block length 10 (given)")),
        list(ts_boot(Nile, mean, 20, 10, "fixed"),
             c("CIRCULAR BLOCK BOOTSTRAP FOR TIME SERIES", 'tsboot\'s sim = "fixed", endcorr = TRUE: circular blocks')),
        list(ts_boot(Nile, mean, 20, sim = "stationary"),
             c("STATIONARY BOOTSTRAP FOR TIME SERIES",
               sprintf("Mean block length %s (automatic: Politis-White rule (2004; Patton-Politis-White correction, 2009))",
                       format(signif(block_length(Nile)[1, "stationary"], 4))))),
        list(ts_boot(nottem, mean, 20, sim = "seasonal"),
             c("SEASONAL BLOCK BOOTSTRAP FOR TIME SERIES", "Block length 12 (one cycle, the default)",
               "Period 12 (the frequency of the series)")),
        list(ts_boot(nottem, mean, 20, 6, sim = "seasonal", period = 4), c("Block length 6 (given)", "Period 4 (given)")),
        list(ts_boot(LakeHuron, mean, 20, sim = "sieve", order = 2),
             c("AUTOREGRESSIVE SIEVE BOOTSTRAP FOR TIME SERIES", "Autoregressive order 2")),
        list(ts_boot(EuStockMarkets[1:100, 1:2], colMeans, 20, sim = "sieve", order = 1),
             "Vector autoregression of order 1 on 2 series"),
        list(ts_boot(Nile, mean, 20, 10, "tapered"),
             c("TAPERED BLOCK BOOTSTRAP FOR TIME SERIES", "Block length 10 (given)", "Trapezoid taper c = 0.43")),
        list(ts_boot(Nile, mean, 20, 10, "wild"),
             c("DEPENDENT WILD BOOTSTRAP FOR TIME SERIES", "Bandwidth of the multipliers 10 (given)",
               "Multiplier kernel: bartlett")),
        list(ts_boot(Nile, mean, 20, 10, "local"),
             c("LOCAL BLOCK BOOTSTRAP FOR TIME SERIES", "Window of block starts: B = 0.1 of the series")),
        list(ts_boot(list(Nile, Nile), function(p) mean(p[[1]]), 20, 10, "moving"),
             "Panel of 2 series, resampled at the same times (aligned)"),
        list(ts_boot(Nile, function(x) mean(x), 20, 10, "moving", m = 2),
             "Blocks of blocks: rows (x[t], ..., x[t + 1]), m = 2"),
        list(ts_boot(Nile, mean, 20, sim = "markov", h = 50), c("SMOOTHED MARKOV BOOTSTRAP FOR TIME SERIES", "Bandwidth h = 50")),
        list(ts_boot(Nile, mean, 20, sim = "scramble", norm = FALSE),
             c("PHASE SCRAMBLED BOOTSTRAP FOR TIME SERIES", "Observed margins used.")),
        list(ts_boot(Nile, mean, 20, 5, "geom", ran.gen = function(x, n, a) x),
             c("POST-BLACKENED STATIONARY BOOTSTRAP FOR TIME SERIES", "Mean block length 5 (given)")),
        list(ts_boot(Nile, mean, 20, 5, n.sim = 50), "Resamples of length 50"),
        list(ts_boot(c(0, 1, 0, 2, 3, 0, 1, 0), mean, 20, sim = "regen", atom = 0),
             c("REGENERATIVE BOOTSTRAP FOR TIME SERIES", "3 regeneration blocks, cut at the atom 0")),
        list(field_boot(volcano, mean, 20, "circular", c(10, 5)),
             c("CIRCULAR BLOCK BOOTSTRAP FOR A 2-D RANDOM FIELD", "Block dimensions 10 x 5, resample dimensions 87 x 61"))
    )
    for (cs in cases) {
        out <- capture.output(print(cs[[1]]))
        for (line in cs[[2]]) expect_true(line %in% out, info = paste(line, "|", paste(out, collapse = "\n")))
        expect_true(any(grepl("^t1\\*", out)))
    }
})

test_that("summary gives bias, standard error and the block-length choice", {
    set.seed(2)
    b <- ts_boot(Nile, function(x) c(mean(x), sd(x)), 50)
    s <- summary(b)
    expect_s3_class(s, "summary.ximra_boot")
    expect_equal(s$table$original, b$t0)
    expect_equal(s$table$bias, colMeans(b$t) - b$t0)
    expect_equal(s$table$std.error, apply(b$t, 2, sd))
    expect_identical(s$block_len, b$block_len)
    expect_true(s$block_len_auto)
    # A statistic other than the mean: the plug-in on its influence values.
    expect_identical(s$block_len_method, "influence")
    out <- capture.output(print(s))
    expect_true(any(grepl("automatic: plug-in rule on the statistic", out, fixed = TRUE)))
    expect_identical(rownames(summary(b, index = 2)$table), "t2*")
    # Without the statistic of the data, the mean of the replicates is shown.
    b <- ts_boot(Nile, max, 20, 5, orig.t = FALSE)
    expect_identical(names(summary(b)$table), c("mean", "std.error"))
    out <- capture.output(print(b))
    expect_true(any(grepl("^ +mean +std\\.error$", out)), info = paste(out, collapse = "\n"))
    expect_false(any(grepl("original", out)))
})
