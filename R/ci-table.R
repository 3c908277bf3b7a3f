# The interval types of boot_ci() for a bootstrap result. Adding a type is
# one function and one row here:
#   interval(s, cf)  the limits at level cf: c(lower, upper), or
#                    list(lower, upper, note). `s` holds the result (s$b),
#                    its replicates of the component (s$t, the finite ones
#                    s$tf), the estimate s$t0, index, the statistic of one
#                    series with the user's `...` bound (s$stat) and boot_ci's
#                    settings (s$settings); interval_step(s, name) gives a
#                    costly step shared between types (s$steps), made once.
#   needs            requirements on the result, checked before anything is
#                    computed, from interval_needs
#   step             the name of the step whose $info boot_ci's "info"
#                    attribute keeps, or NULL
#   values           which replicates it reads as s$tf: "finite" ones, or
#                    "ordered", the ones that are not NA or NaN (an infinite
#                    replicate is an order statistic like any other);
#                    "studentized" types read the finite studentized ones
# type = NULL is the type "recommended": the row recommended_row() builds for
# the result, at the end of this file, by the rule of R/ci-recommended.R.

interval_type <- function(interval, needs = character(0), step = NULL, values = "finite") {
    list(interval = interval, needs = needs, step = step, values = values)
}

# The requirements a type may have, checked in this order: a test of the
# result, and the message naming the types that have it.
interval_needs <- list(
    ts_boot = list(
        ok = function(b, is_ts) is_ts,
        message = function(types) sprintf('type "%s" needs a result of ts_boot', types[1L])),
    studentizable = list(
        ok = function(b, is_ts) studentizable(b$scheme),
        message = function(types) sprintf("%s need the %s scheme", quoted_types(types, "studentizable"),
                                          or_list(scheme_words(schemes_with("studentizable"))))),
    block_scheme = list(
        ok = function(b, is_ts) has_blocks(b$scheme),
        message = function(types) sprintf("%s need the moving, circular, nonoverlapping or stationary scheme",
                                          quoted_types(types, "block_scheme"))),
    one_series = list(
        ok = function(b, is_ts) !is_panel(b$data),
        message = function(types) sprintf('%s need one series, not a panel: give type "norm", "basic" or "perc"',
                                          quoted_types(types, "one_series"))),
    block_resamples = list(
        ok = function(b, is_ts) is.null(b$plan_args$ran.gen),
        message = function(types) sprintf("%s need the block resamples themselves, not ran.gen of them",
                                          quoted_types(types, "block_resamples")))
)

# The first requirement of the types asked for that the result fails is an
# error.
check_interval_needs <- function(type, b, is_ts) {
    for (need in names(interval_needs)) {
        asked <- type[vapply(type, function(tp) need %in% interval_types[[tp]]$needs, NA)]
        if (length(asked) && !interval_needs[[need]]$ok(b, is_ts)) {
            stop_arg(interval_needs[[need]]$message(asked))
        }
    }
}

# All types that have a requirement, quoted: 'types "a", "b" and "c"'.
quoted_types <- function(asked, need) {
    all <- names(interval_types)[vapply(interval_types, function(r) need %in% r$needs, NA)]
    q <- paste0('"', all, '"')
    paste("types", if (length(q) == 1L) q else
        paste(paste(q[-length(q)], collapse = ", "), "and", q[length(q)]))
}

or_list <- function(words) {
    if (length(words) == 1L) return(words)
    paste(paste(words[-length(words)], collapse = ", "), "or", words[length(words)])
}

# Scheme names in a message: the regenerative scheme's in a word.
scheme_words <- function(names) {
    regenerative <- vapply(schemes[names], function(row) isTRUE(row$regenerative), NA)
    ifelse(regenerative, "regenerative", names)
}

# The costly steps the types share (interval_step()); boot_ci() hands this
# table to them in s$steps.
interval_steps <- list(
    variances = function(s) {
        st <- s$settings
        sv <- stud_variances(s$b, s$index, st$variance, st$par, st$progress, s$stat)
        # The regenerative scheme studentizes its own replicates, on whole
        # blocks, about the estimate of the data's complete blocks.
        t <- if (is.null(sv$t)) s$t else sv$t
        z <- (t - sv$centre) / sqrt(sv$var_t)
        z <- z[is.finite(z)]
        if (length(z) < 2L) stop_arg("the studentized replicates are not finite")
        list(info = sv, z = z, s0 = sqrt(sv$var_t0),
             estimate = if (is.null(sv$estimate)) s$t0 else sv$estimate)
    },
    acceleration = bca_step,
    recursive = function(s) {
        th <- recursive_estimates(s$b$data, s$stat, s$index)
        list(info = th, theta = th)
    },
    calibration = function(s) {
        st <- s$settings
        R2 <- check_whole(st$R2, "R2", 2)
        # u is a mid-rank among R2 + 1 values, so the levels stop at
        # 0.5 / (R2 + 1): beyond the nominal tail they could only narrow.
        if (0.5 / (R2 + 1) >= (1 - max(s$conf)) / 2) {
            warn_user(sprintf("R2 = %d inner resamples cannot calibrate conf = %s: the levels stop at 0.5 / (R2 + 1)",
                              R2, format(max(s$conf))))
        }
        cal <- calibrate(s$b, s$index, R2, st$block_len2, st$batch, st$par, st$progress, s$stat,
                         st$dots)
        list(info = cal, cal = cal, R2 = R2)
    },
    coverage_replicates = function(s) coverage_replicates(s),
    variance_bias = function(s) {
        kappa <- variance_bias(s$b, s$stat, interval_step(s, "coverage_replicates")$block_len, s$index)
        list(info = kappa, kappa = kappa)
    }
)

norm_interval <- function(s, cf) {
    merr <- sqrt(stats::var(s$tf)) * stats::qnorm((1 + cf) / 2)
    bias <- mean(s$tf) - s$t0
    c(s$t0 - bias - merr, s$t0 - bias + merr)
}

basic_interval <- function(s, cf) {
    qq <- order_quantiles(s$tf, (1 + c(cf, -cf)) / 2)
    c(2 * s$t0 - qq[1L], 2 * s$t0 - qq[2L])
}

perc_interval <- function(s, cf) order_quantiles(s$tf, (1 + c(-cf, cf)) / 2)

stud_interval <- function(s, cf) {
    v <- interval_step(s, "variances")
    qq <- order_quantiles(v$z, (1 + c(cf, -cf)) / 2)
    list(v$estimate - v$s0 * qq[1L], v$estimate - v$s0 * qq[2L], note = v$info$method)
}

stud_sym_interval <- function(s, cf) {
    v <- interval_step(s, "variances")
    q <- order_quantiles(abs(v$z), cf)
    list(v$estimate - v$s0 * q, v$estimate + v$s0 * q, note = v$info$method)
}

calibrated_interval <- function(s, cf) {
    step <- interval_step(s, "calibration")
    cal <- step$cal
    lv <- calibrated_levels(cal$u, cf, length(s$tf))
    qq <- order_quantiles(s$tf, lv)
    inner_l <- if (is.na(cal$block_len2)) "" else
        sprintf("inner l = %s, ", format(signif(cal$block_len2, 4L)))
    list(qq[1L], qq[2L], note = sprintf("levels %.4g, %.4g; %sR2 = %d", lv[1L], lv[2L], inner_l,
                                        step$R2))
}

interval_types <- list(
    norm = interval_type(norm_interval),
    basic = interval_type(basic_interval, values = "ordered"),
    perc = interval_type(perc_interval, values = "ordered"),
    stud = interval_type(stud_interval, c("ts_boot", "one_series", "studentizable", "block_resamples"),
                         "variances", values = "studentized"),
    stud_sym = interval_type(stud_sym_interval,
                             c("ts_boot", "one_series", "studentizable", "block_resamples"),
                             "variances", values = "studentized"),
    bca = interval_type(bca_interval, c("ts_boot", "one_series", "studentizable"), "acceleration",
                        values = "ordered"),
    calibrated = interval_type(calibrated_interval, c("ts_boot", "one_series"), "calibration",
                               values = "ordered"),
    fixed_b = interval_type(fixed_b_interval, c("ts_boot", "block_scheme"), values = "ordered"),
    fixed_b_perc = interval_type(fixed_b_perc_interval, c("ts_boot", "block_scheme"),
                                 values = "ordered"),
    self_normalised = interval_type(self_normalised_interval, c("ts_boot", "one_series"), "recursive"),
    self_normalised_lm = interval_type(self_normalised_lm_interval, c("ts_boot", "one_series"), "recursive")
)

# The row of type "recommended" for a result, and the words print() says
# about it: the method, its block length and why.
recommended_row <- function(b, is_ts, conf) {
    method <- recommended_type(if (!is_ts) "field" else if (is_panel(b$data)) "panel" else b$scheme)
    if (!(method %in% c("fixed_b", "fixed_b_perc"))) {
        row <- interval_types[[method]]
        words <- switch(method,
            stud = "the studentized interval over whole regeneration blocks",
            perc = "the percentile interval")
        row$about <- list(method = method, text = words)
        return(row)
    }
    bl <- recommended_block_len(b, conf)
    row <- interval_type(recommended_fixed_b_interval, interval_types[[method]]$needs,
                         "coverage_replicates", values = "ordered")
    row$about <- list(method = method, block_len = bl$block_len,
                      text = sprintf("the fixed-b calibrated %s interval at block length %s, %s",
                                     c(basic = "basic", perc = "percentile")[[recommended_root]],
                                     format(signif(bl$block_len, 4L)), bl$why))
    row
}
