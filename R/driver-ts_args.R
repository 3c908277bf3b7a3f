# tsboot's arguments reconciled with ximra's: which scheme a sim runs, which
# arguments it takes (naming one it does not use is an error), tsboot's flags
# and ran.gen (the block length, decided once with the statistic, is
# ts_block_len() in bl-block_length.R; the sim asked for is ts_sim() in
# driver-ts_boot.R).

# The checks of tsboot's arguments, in one order; `a` holds ts_boot's
# arguments (n.sim NULL when not given, so that its default counts the rows
# the blocks of blocks make; the sim and the flags endcorr, orig.t, norm,
# keep_indices and var_t checked with the driver's options). Returns them
# settled, with the series and the sim; `complete` says whether the series,
# checked here, has no missing value (NULL when not checked here), so that
# the plan does not look at its values again.
ts_args <- function(a, sim, sim_given, given) {
    endcorr <- a$endcorr
    # A given n.sim here; its default, the rows of the series, once the
    # series is settled.
    if (!is.null(a$n.sim)) a$n.sim <- check_whole(a$n.sim, "n.sim", 1)
    a$sim <- sim
    a$scheme <- scheme_of(sim, endcorr)
    row <- schemes[[a$scheme]]
    # A value that states what the scheme does anyway is not ignored: the
    # wrap of the circular and stationary schemes, the length of the paths
    # that always have the series' length.
    if (endcorr && isTRUE(row$geometry$wraps)) given <- setdiff(given, "endcorr")
    if (!("n.sim" %in% sim_args(sim)) && !is.null(a$n.sim) &&
        isTRUE(all.equal(a$n.sim, NROW(a$tseries)))) {
        given <- setdiff(given, "n.sim")
    }
    check_scheme_args(sim, given, sim_given)
    if (!is.null(a$l) && !is.null(a$block_len)) stop_arg("give l or block_len, not both")
    if (!is.null(a$ran.gen) && !is.function(a$ran.gen)) {
        stop_arg("ran.gen must be a function(tseries, n.sim, ran.args)")
    }
    if ("ran.gen" %in% row$requires && is.null(a$ran.gen)) {
        stop_arg(sprintf('sim = "%s" needs ran.gen, the function that makes a resample from tseries', sim))
    }
    if (!is.null(a$ran.args) && is.null(a$ran.gen)) stop_arg("ran.args is passed to ran.gen: give ran.gen too")
    # Before n.sim's default is taken: with blocks of blocks it counts the rows.
    if (!identical(a$m, 1L)) a$tseries <- lag_rows(a$tseries, a$m, a$scheme, labels = c(x = "tseries"))
    a$panel <- is_panel(a$tseries)
    # The series before n.sim, whose default it sets: an empty series is
    # named as such. The wild scheme keeps missing values as missing time
    # points; a panel's series are checked one by one.
    if (row$checks_values && !a$panel) {
        if (!row$carries_na && is.numeric(unlist(a$tseries)) && anyNA(unlist(a$tseries))) {
            stop_arg(sprintf(paste('tseries has missing values, which sim = "%s" cannot carry: it',
                                   'makes its resamples from all the values (a fit, a transform,',
                                   'a kernel or weights), not by copying them; the block schemes',
                                   '(%s) pass them to the statistic'),
                             sim, paste0('"', c(schemes_with("carries_na"), names(tsboot_sims)), '"',
                                         collapse = ", ")))
        }
        a$complete <- check_series_values(a$tseries, missing_ok = row$carries_na, labels = c(x = "tseries"))
    }
    # The schemes that do not check the series (model, wild) and the panels
    # check the lengths they make.
    if (is.null(a$n.sim)) a$n.sim <- as.integer(NROW(a$tseries))
    a$keep_ts <- !(sim %in% names(tsboot_sims))
    a
}
