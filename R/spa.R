# White's Reality Check and Hansen's test for superior predictive ability,
# from one bootstrap of the k mean loss differentials.

spa_test <- function(benchmark = NULL, models = NULL, R = 1000,
                     sim = c("stationary", "circular", "moving"), block_len = "auto",
                     studentize = c("resample", "fixed", "none"), differentials = NULL,
                     gains = FALSE, parallel = c("no", "multicore", "snow", "future"),
                     ncpus = getOption("boot.ncpus", 1L), cl = NULL,
                     progress = interactive(), ...) {
    check_no_dots(match.call(), "spa_test")
    if (missing(parallel)) parallel <- getOption("boot.parallel", "no")
    b <- benchmark_boot(benchmark, models, differentials, gains, NULL, R, sim, block_len, studentize,
                        parallel, ncpus, cl, progress)
    out <- spa_from_deviations(b$run, b$n, b$studentize, b$bl, b$opts)
    attr(out, "gains") <- b$gains
    out
}

# The checks and the bootstrap spa_test() and stepm_test() share, in one
# order: the losses, alpha (for StepM), the bootstrap options, the flag.
benchmark_boot <- function(benchmark, models, differentials, gains, alpha, R, sim, block_len,
                           studentize, parallel, ncpus, cl, progress) {
    gains <- check_logical_flag(gains, "gains")
    d <- loss_differentials(benchmark, models, differentials, gains)
    if (!is.null(alpha)) alpha <- check_level(alpha)
    opts <- compare_options(R, sim, parallel, ncpus, cl, progress)
    studentize <- check_studentize(studentize)
    constant <- constant_sign(d)
    bl <- varying_block_len(block_len, d[, is.na(constant), drop = FALSE], opts$sim)
    run <- mean_deviations(d, opts$R, opts$sim, bl$len, opts$par_args, opts$progress,
                           block_se = studentize == "resample")
    run$constant <- constant
    list(run = run, n = nrow(d), alpha = alpha, studentize = studentize, bl = bl, opts = opts,
         gains = gains)
}

# The statistics and p-values from the mean differentials and the R x k
# deviations of their resampled means.
spa_from_deviations <- function(run, n, studentize, bl, opts) {
    st <- compare_statistics(run, n, studentize)
    means <- st$means
    se <- st$se
    stat <- max(0, st$t)
    # Hansen's recentring: the lower p-value keeps the mean of every model
    # worse than the benchmark, the consistent one those clearly worse
    # (below -sqrt(2 log log n) standard errors), the upper one none.
    threshold <- se * sqrt(max(0, 2 * log(log(n))))
    shifts <- list(lower = pmin(means, 0), consistent = means * (means < -threshold),
                   upper = numeric(length(means)))
    # A p-value is the share of resamples at or above the statistic: at its
    # floor (no model ahead of the benchmark) every resample ties and p = 1.
    p_spa <- vapply(shifts, function(shift) mean(pmax(0, row_max(st$star(shift))) >= stat), 1)
    # White's statistic: the largest sqrt(n) dbar, not floored at zero, and
    # resamples centred on the sample means.
    rc <- sqrt(n) * max(means)
    p_rc <- mean(sqrt(n) * row_max(run$dev) >= rc)
    out <- data.frame(test = c("Reality Check", "SPA lower", "SPA consistent", "SPA upper"),
                      statistic = c(rc, rep(stat, 3L)), p.value = c(p_rc, p_spa),
                      stringsAsFactors = FALSE)
    ratio <- means / se
    constant <- !is.na(run$constant)
    ratio[constant] <- st$t[constant]
    models <- data.frame(model = names(means), estimate = unname(means), std.error = unname(se),
                         statistic = unname(ratio), stringsAsFactors = FALSE)
    out <- set_compare_attrs(out, n, opts$sim, bl, opts$R,
                             list(studentize = studentize, models = models,
                                  constant = run$constant))
    class(out) <- c("ximra_spa", "data.frame")
    out
}

# The largest value of each row.
row_max <- function(m) m[cbind(seq_len(nrow(m)), max.col(m, ties.method = "first"))]

print.ximra_spa <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
    models <- attr(x, "models")
    cat(sprintf("Tests for superior predictive ability: %d model%s against the benchmark\n",
                nrow(models), if (nrow(models) == 1L) "" else "s"))
    compare_header(x)
    cat(sprintf("  null: no model has a %s than the benchmark\n", direction_label(x)))
    cat(sprintf("  SPA statistic %s; Reality Check not studentized\n",
                studentize_label(attr(x, "studentize"))))
    print_frame(x, digits)
    constant_note(models$model, attr(x, "constant"))
    best <- which.max(models$statistic)
    cat(sprintf("Best model: %s (mean loss differential %s, t = %s)\n", models$model[best],
                format(signif(models$estimate[best], digits)),
                format(signif(models$statistic[best], digits))))
    invisible(x)
}
