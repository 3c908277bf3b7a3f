# White's Reality Check and Hansen's test for superior predictive ability,
# from one bootstrap of the k mean loss differentials.

spa_test <- function(benchmark = NULL, models = NULL, R = 1000,
                     sim = c("stationary", "circular", "moving"), block_len = "auto",
                     studentize = c("resample", "fixed", "none"), differentials = NULL,
                     gains = FALSE, parallel = c("no", "multicore", "snow", "future"),
                     ncpus = getOption("boot.ncpus", 1L), cl = NULL,
                     progress = interactive(), threads = NULL, ...) {
    check_no_dots(match.call(), "spa_test")
    if (missing(parallel)) parallel <- getOption("boot.parallel", "no")
    b <- benchmark_boot(benchmark, models, differentials, gains, NULL, R, sim, block_len, studentize,
                        parallel, ncpus, cl, progress, threads)
    out <- spa_from_deviations(b$run, b$n, b$studentize, b$bl, b$opts)
    attr(out, "gains") <- b$gains
    out
}

# The checks and the bootstrap spa_test() and stepm_test() share, in one
# order: the losses, alpha (for StepM), the bootstrap options, the flag.
benchmark_boot <- function(benchmark, models, differentials, gains, alpha, R, sim, block_len,
                           studentize, parallel, ncpus, cl, progress, threads = NULL) {
    gains <- check_logical_flag(gains, "gains")
    d <- loss_differentials(benchmark, models, differentials, gains)
    if (!is.null(alpha)) alpha <- check_level(alpha)
    opts <- compare_options(R, sim, parallel, ncpus, cl, progress, threads)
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
    shifts <- list(lower = pmin(means, 0), consistent = consistent_shift(means, se, n),
                   upper = numeric(length(means)))
    # The resampled statistics of the four tests (R x 4), kept for the
    # critical values.
    null <- cbind(sqrt(n) * row_max(run$dev),
                  vapply(shifts, function(shift) pmax(0, row_max(st$star(shift))), numeric(nrow(run$dev))))
    # White's statistic: the largest sqrt(n) dbar, not floored at zero, and
    # resamples centred on the sample means.
    rc <- sqrt(n) * max(means)
    # A p-value is the share of resamples at or above the statistic: at its
    # floor (no model ahead of the benchmark) every resample ties and p = 1.
    p_all <- colMeans(null >= rep(c(rc, rep(stat, 3L)), each = nrow(null)))
    out <- data.frame(test = c("Reality Check", "SPA lower", "SPA consistent", "SPA upper"),
                      statistic = c(rc, rep(stat, 3L)), p.value = unname(p_all),
                      stringsAsFactors = FALSE)
    ratio <- means / se
    constant <- !is.na(run$constant)
    ratio[constant] <- st$t[constant]
    models <- data.frame(model = names(means), estimate = unname(means), std.error = unname(se),
                         statistic = unname(ratio), stringsAsFactors = FALSE)
    out <- set_compare_attrs(out, n, opts$sim, bl, opts$R,
                             list(studentize = studentize, models = models,
                                  constant = run$constant, t = unname(st$t),
                                  null = unname(null)))
    class(out) <- c("ximra_spa", "data.frame")
    out
}

# The largest value of each row.
row_max <- function(m) m[cbind(seq_len(nrow(m)), max.col(m, ties.method = "first"))]

print.ximra_spa <- function(x, digits = max(3L, getOption("digits") - 3L), top = 10L, ...) {
    models <- attr(x, "models")
    cat(sprintf("Tests for superior predictive ability: %d model%s against the benchmark\n",
                nrow(models), if (nrow(models) == 1L) "" else "s"))
    compare_header(x)
    cat(sprintf("  null: no model has a %s than the benchmark\n", direction_label(x)))
    cat(sprintf("  SPA statistic %s; Reality Check not studentized; critical values at 5%%\n",
                studentize_label(attr(x, "studentize"))))
    df <- plain_frame(x)
    # Results of earlier versions kept no resampled statistics.
    if (!is.null(attr(x, "null"))) df$critical <- unname(critical_values(x))
    print_frame(df, digits, attr(x, "R"))
    constant_note(models$model, attr(x, "constant"))
    print_models(models[order(-models$statistic), , drop = FALSE], top, digits,
                 "models by statistic")
    if (!is.null(attr(x, "null"))) {
        better <- better_models(x)
        cat(sprintf("Better than the benchmark (consistent SPA, 5%%): %s\n",
                    if (length(better)) paste(better, collapse = ", ") else "none"))
    }
    invisible(x)
}

# The R x 4 resampled statistics' 1 - alpha quantiles, as the
# ceiling((1 - alpha) R)-th smallest (StepM's rule).
critical_values.ximra_spa <- function(x, alpha = 0.05, ...) {
    alpha <- check_level(alpha)
    null <- attr(x, "null")
    if (is.null(null)) stop_arg("x keeps no resampled statistics: rerun spa_test()")
    k <- ceiling((1 - alpha) * nrow(null))
    stats::setNames(apply(null, 2L, function(v) sort(v, partial = k)[k]),
             c("Reality Check", "SPA lower", "SPA consistent", "SPA upper"))
}

# Models whose statistic exceeds the chosen SPA critical value: those the
# test finds better than the benchmark at level alpha.
better_models.ximra_spa <- function(x, alpha = 0.05, type = c("consistent", "lower", "upper"), ...) {
    type <- choose_arg(type, c("consistent", "lower", "upper"), "type")
    crit <- critical_values(x, alpha)[[paste("SPA", type)]]
    models <- attr(x, "models")$model
    models[attr(x, "t") > crit]
}
