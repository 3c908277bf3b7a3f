# The interval boot_ci() gives when no type is asked for, the row "recommended".
# The rule depends on the scheme only:
#   - block schemes (moving, circular, nonoverlapping, stationary; any
#     statistic, any m): the fixed-b calibrated interval of the root
#     recommended_root ("fixed_b" for the basic root, "fixed_b_perc" for the
#     percentile one). With an automatic block length it is taken at a
#     coverage-oriented length: the result's length targets the variance's
#     mean squared error and grows like n^(1/3), while an interval's
#     coverage error is smaller at longer blocks (for the Bartlett kernel,
#     Sun, Phillips and Jin 2008 find the bandwidth that minimises a weighted
#     sum of a test's type I and type II errors growing like n^(1/2)). The
#     rule scales l by n^(1/6), draws fresh resamples at that length from
#     streams derived from the result's seed, and takes the fixed-b levels
#     at its b = l / n (Shao and Politis 2013). A block length the user gave
#     is kept: the result's own replicates serve, nothing is drawn. Either
#     way the roots are scaled for the block variance's bias at that length
#     (variance_bias()).
#   - regenerative scheme: "stud", studentized over whole regeneration blocks
#     (second-order correct for the regenerative mean).
#   - every other scheme, and fields: "perc".
# How the rule was chosen, and checked on designs held out, is in
# bench/RECOMMENDED.md.
recommended_type <- function(scheme) {
    row <- schemes[[scheme]]
    type <- if (is.null(row)) "perc" else row$recommended
    if (identical(type, "fixed_b")) c(basic = "fixed_b", perc = "fixed_b_perc")[[recommended_root]] else type
}

# The root whose fixed-b levels the recommended interval reads: chosen by the
# comparisons of bench/RECOMMENDED.md.
recommended_root <- "perc"

# l n^(1/6), not below l, but capped where the levels at conf would pass the
# order statistics of R replicates, or reach 0 or 1 (fixed_b_max()), and at
# n / 4: an automatic l past the cap goes down to it. Whole for the schemes
# whose blocks have one length, as it is for the stationary scheme's mean
# length. Levels past the replicates would take the extreme ones, a
# narrower interval than the level asks for.
coverage_block_len <- function(l, n, scheme, conf = 0.95, R = Inf) {
    cap <- min(n / 4, fixed_b_max(scheme, max(0.95, conf), recommended_root, 1 / (R + 1)) * n)
    lc <- min(max(l, l * n^(1 / 6)), cap)
    if (!random_lengths(scheme)) lc <- max(1, min(round(lc), floor(cap)))
    lc
}

# The block length of the recommended interval and why: the given length,
# or the coverage-oriented one of an automatic length.
recommended_block_len <- function(b, conf) {
    n <- block_rows(b)
    lc <- coverage_block_len(b$block_len, n, b$scheme, max(conf), b$R)
    if (!isTRUE(b$block_len_auto)) {
        why <- if (lc == b$block_len) "the block length given" else
            sprintf("the block length given (for an automatic length the rule would take %s)",
                    format(signif(lc, 4L)))
        return(list(block_len = b$block_len, why = why))
    }
    why <- if (lc == b$block_len) "the result's automatic block length" else if (lc > b$block_len)
        sprintf(paste("the coverage-oriented length l n^(1/6): the result's automatic length %s",
                      "suits the variance, an interval's coverage a longer block"),
                format(signif(b$block_len, 4L))) else
        sprintf(paste("shorter than the result's automatic length %s, at which the fixed-b",
                      "levels would pass the order statistics of R = %d replicates or reach 0 or 1"),
                format(signif(b$block_len, 4L)), b$R)
    list(block_len = lc, why = why)
}

# R fresh replicates of the component from the result's plan at block length
# lc, by the replicate engine (in compiled code for a built-in statistic),
# from streams derived from the result's seed: the same every call, and the
# user's generator is left alone. At the result's own length its replicates
# serve and nothing is drawn.
coverage_replicates <- function(s) {
    b <- s$b
    lc <- recommended_block_len(b, s$conf)$block_len
    done <- function(t, fresh) list(info = list(block_len = lc, t = t), block_len = lc, t = t,
                                    fresh = fresh)
    if (lc == b$block_len) return(done(b$t[, s$index], FALSE))
    st <- s$settings
    args <- b$plan_args
    args$block_len <- lc
    plan <- do.call(scheme_plan, c(list(b$data), args))
    streams <- interval_streams(b, b$R, 1L)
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
        t <- run_replicates(plan, s$stat, b$R, k, st$par, st$progress, streams = streams)
        return(done(t[, s$index], TRUE))
    }
    stat <- bind_statistic(if (is.function(st$batch) && columns) st$batch else b$statistic, st$dots)
    t <- run_replicates(with_batch(plan, b$data), stat, b$R, k, st$par, st$progress, batch = TRUE,
                        streams = streams)
    done(t[, if (columns) 1L else s$index], TRUE)
}

# The block schemes' recommended interval: the fixed-b percentile interval at
# the recommended block length, its roots scaled about the estimate for the
# block variance's bias (variance_bias()).
recommended_fixed_b_interval <- function(s, cf) {
    step <- interval_step(s, "coverage_replicates")
    ordered <- step$t[!is.na(step$t)]
    ends <- fixed_b_at(s$b$scheme, block_rows(s$b), step$block_len, ordered, s$t0, cf, recommended_root)
    kappa <- interval_step(s, "variance_bias")$kappa
    lim <- s$t0 + sqrt(kappa) * (c(ends[[1L]], ends[[2L]]) - s$t0)
    how <- sprintf("%s at l = %s", if (step$fresh) sprintf("%d fresh resamples", length(step$t)) else
        "the result's resamples", format(signif(step$block_len, 4L)))
    list(lim[1L], lim[2L], note = sprintf("%s, %s; %s; roots x %.3g for the block variance's bias",
                                          recommended_type(s$b$scheme), ends$note, how, sqrt(kappa)),
         block_len = step$block_len, dropped = length(step$t) - length(ordered))
}

# The block variance at block length l is biased by -G / l to first order,
# G = sum_k |k| gamma(k) of the statistic's influence series (Kuensch 1989;
# Hall, Horowitz and Jing 1995; the same constant for the moving, circular
# and stationary schemes), which the white-noise fixed-b limit does not
# carry. kappa = sigma^2 / (sigma^2 - G / l), from flat-top estimates
# (Politis 2003) of G and sigma^2 = sum_k gamma(k), within [1, 4]; 1 where
# the statistic has no influence series (it depends on the order of the
# values) or G <= 0. Chosen and checked as bench/RECOMMENDED.md says.
variance_bias <- function(b, stat, l, index = 1L) {
    unbound <- attr(stat, "unbound", exact = TRUE)
    # Another component than the first: its own influence series, in R.
    if (index > 1L) {
        whole <- stat
        stat <- function(y) whole(y)[index]
        unbound <- NULL
    }
    z <- tryCatch(suppressWarnings(if (is.null(unbound)) influence_series(b$data, stat) else
        do.call(influence_series, c(list(b$data, unbound$statistic), unbound$dots))),
        error = function(e) {
            pass_time_limit(e)
            NULL
        })
    if (is.null(z) || !is.numeric(z) || !all(is.finite(z)) || max(z) == min(z)) return(1)
    ft <- flat_top_moments(z)
    big_g <- 2 * sum(ft$weights * ft$lags * ft$acov[ft$lags + 1L])
    sigma2 <- ft$acov[1L] + 2 * sum(ft$weights * ft$acov[ft$lags + 1L])
    if (!(is.finite(big_g) && is.finite(sigma2)) || sigma2 <= 0 || big_g <= 0) return(1)
    share <- big_g / (l * sigma2)
    if (share >= 0.75) return(4)
    min(4, max(1, 1 / (1 - share)))
}
