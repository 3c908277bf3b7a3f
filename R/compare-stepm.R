# Romano and Wolf's stepwise multiple testing of the models against the
# benchmark, from one bootstrap of the k mean loss differentials.

stepm_test <- function(benchmark = NULL, models = NULL, alpha = 0.05, R = 1000,
                       sim = c("stationary", "circular", "moving"), block_len = "auto",
                       studentize = c("resample", "fixed", "none"), differentials = NULL,
                       recentre = c("sample", "consistent"), gains = FALSE,
                       parallel = c("no", "multicore", "snow", "future"),
                       ncpus = getOption("boot.ncpus", 1L), cl = NULL,
                       progress = interactive(), threads = NULL, ...) {
    check_no_dots(match.call(), "stepm_test")
    if (missing(parallel)) parallel <- getOption("boot.parallel", "no")
    recentre <- choose_arg(recentre, c("sample", "consistent"), "recentre")
    b <- benchmark_boot(benchmark, models, differentials, gains, alpha, R, sim, block_len, studentize,
                        parallel, ncpus, cl, progress, threads)
    out <- stepm_from_deviations(b$run, b$n, b$alpha, b$studentize, b$bl, b$opts, recentre)
    attr(out, "gains") <- b$gains
    out
}

stepm_from_deviations <- function(run, n, alpha, studentize, bl, opts, recentre = "sample") {
    st <- compare_statistics(run, n, studentize)
    means <- st$means
    se <- st$se
    t_k <- st$t
    # Romano and Wolf centre the resamples at the sample means; Hansen's
    # consistent recentring keeps the models clearly worse than the
    # benchmark at their means, which lowers the critical values.
    scaled <- st$star(if (recentre == "consistent") consistent_shift(means, se, n) else 0)
    R <- nrow(scaled)
    step <- rep(NA_integer_, length(means))
    critical <- numeric(0)
    left <- seq_along(means)
    # Each step takes the 1 - alpha quantile of the largest centred statistic
    # over the models not yet rejected, and rejects those above it; it stops
    # when a step rejects none.
    repeat {
        star <- row_max(scaled[, left, drop = FALSE])
        crit <- sort(star, partial = ceiling((1 - alpha) * R))[ceiling((1 - alpha) * R)]
        critical <- c(critical, crit)
        reject <- left[t_k[left] > crit]
        if (!length(reject)) break
        step[reject] <- length(critical)
        left <- setdiff(left, reject)
        if (!length(left)) break
    }
    out <- data.frame(model = names(means), estimate = unname(means), std.error = unname(se),
                      statistic = unname(t_k), superior = !is.na(step), step = step,
                      stringsAsFactors = FALSE)
    out <- set_compare_attrs(out, n, opts$sim, bl, opts$R,
                             list(alpha = alpha, studentize = studentize, critical = critical,
                                  recentre = recentre, constant = run$constant))
    class(out) <- c("ximra_stepm", "data.frame")
    out
}

print.ximra_stepm <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
    cat(sprintf("StepM: models superior to the benchmark at family-wise error rate %s\n",
                format(attr(x, "alpha"))))
    compare_header(x)
    cat(sprintf("  superior: a %s than the benchmark\n", direction_label(x)))
    crit <- attr(x, "critical")
    cat(sprintf("  resamples centred %s\n",
                if (identical(attr(x, "recentre"), "consistent")) {
                    "as in Hansen's consistent SPA (models clearly worse keep their means)"
                } else "at the sample means (Romano and Wolf)"))
    cat(sprintf("  statistic %s; critical value%s by step: %s\n",
                studentize_label(attr(x, "studentize")),
                if (length(crit) == 1L) "" else "s",
                paste(format(signif(crit, digits)), collapse = ", ")))
    print_frame(x, digits)
    constant_note(x$model, attr(x, "constant"))
    sup <- x$model[x$superior]
    cat(sprintf("Superior: %s\n", if (length(sup)) paste(sup, collapse = ", ") else "none"))
    invisible(x)
}

better_models.ximra_stepm <- function(x, ...) x$model[x$superior]
critical_values.ximra_stepm <- function(x, ...) attr(x, "critical")
