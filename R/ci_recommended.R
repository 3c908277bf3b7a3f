# The interval boot_ci() gives when no type is asked for. The rule depends on
# the scheme only:
#   - block schemes (moving, circular, nonoverlapping, stationary; any
#     statistic, any m): "fixed_b" at a coverage-oriented block length. The
#     result's block length targets the variance's mean squared error and
#     grows like n^(1/3); the length that keeps a test's or an interval's
#     level grows like n^(1/2) (Sun, Phillips and Jin 2008). The rule scales
#     l by n^(1/6), draws fresh resamples at that length and takes the
#     fixed-b levels at its b = l / n (Shao and Politis 2013), which carry
#     the randomness of the block variance at a long block, and its bias
#     from b not small.
#   - regenerative scheme: "stud", studentized over whole regeneration blocks
#     (second-order correct for the regenerative mean).
#   - every other scheme, and fields: "perc".
# The first rule (fixed_b at the result's own l) was fixed before any
# coverage run; this one was chosen among candidates written down in
# bench/RECOMMENDED.md before theirs, and checked on designs held out.
recommended_type <- function(scheme) {
    row <- schemes[[scheme]]
    if (is.null(row)) "perc" else row$recommended
}

# l n^(1/6), never below l, at most n / 4; whole for the schemes whose
# blocks have one length, as it is for the stationary scheme's mean length.
coverage_block_len <- function(l, n, scheme) {
    lc <- min(l * n^(1 / 6), n / 4)
    if (!random_lengths(scheme)) lc <- min(round(lc), floor(n / 4))
    max(l, lc)
}

# R fresh replicates of the component from the result's plan at the
# coverage-oriented length, by the replicate engine: their streams take one
# draw of the user's generator, as the calibrated interval's inner streams
# do. At a length the result has already (a short series, a long l), its own
# replicates serve and nothing is drawn.
coverage_replicates <- function(s) {
    b <- s$b
    lc <- coverage_block_len(b$block_len, NROW(b$data), b$scheme)
    done <- function(t, fresh) list(info = list(block_len = lc, t = t), block_len = lc, t = t,
                                    fresh = fresh)
    if (lc == b$block_len) return(done(b$t[, s$index], FALSE))
    st <- s$settings
    args <- b$plan_args
    args$block_len <- lc
    plan <- do.call(scheme_plan, c(list(b$data), args))
    # A statistic that takes resamples as columns draws them as batches: the
    # result's own batch statistic, or boot_ci's column statistic of a
    # univariate series, one value per column.
    columns <- is.null(dim(b$data)) && !isTRUE(b$batch) && !isFALSE(st$batch)
    # The statistic's own values: a result may carry variances after them
    # (var_t = TRUE, with_variances()).
    k <- if (columns) 1L else statistic_info_of(b, s$stat)$width
    if (!columns && s$index > k) {
        stop_arg(sprintf(paste("index = %d, but the statistic gives %d value%s: the recommended",
                               "interval draws fresh resamples of it; give type"),
                         s$index, k, if (k == 1L) "" else "s"))
    }
    if (!isTRUE(b$batch) && !columns) {
        t <- run_replicates(plan, s$stat, b$R, k, st$par, st$progress)
        return(done(t[, s$index], TRUE))
    }
    stat <- bind_statistic(if (is.function(st$batch) && columns) st$batch else b$statistic, st$dots)
    t <- run_replicates(with_batch(plan, b$data), stat, b$R, k, st$par, st$progress, batch = TRUE)
    done(t[, if (columns) 1L else s$index], TRUE)
}

coverage_fixed_b_interval <- function(s, cf) {
    step <- interval_step(s, "coverage_replicates")
    ordered <- step$t[!is.na(step$t)]
    ends <- fixed_b_at(s$b$scheme, NROW(s$b$data), step$block_len, ordered, s$t0, cf)
    how <- sprintf("%s at l = %s", if (step$fresh) sprintf("%d fresh resamples", length(step$t)) else
        "the result's resamples", format(signif(step$block_len, 4L)))
    list(ends[[1L]], ends[[2L]], note = paste0(ends$note, "; ", how), block_len = step$block_len,
         dropped = length(step$t) - length(ordered))
}
