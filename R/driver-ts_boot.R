# ts_boot(): the time-series driver, as boot::tsboot is called.

ts_boot <- function(tseries, statistic, R, l = NULL,
                    sim = c("moving", "circular", "nonoverlapping", "stationary", "seasonal",
                            "regen", "markov", "sieve", "fixed", "geom", "model", "scramble",
                            "tapered", "wild", "local"),
                    endcorr = TRUE, n.sim = NROW(tseries), orig.t = TRUE,
                    ran.gen = NULL, ran.args = NULL, norm = TRUE, ...,
                    parallel = c("no", "multicore", "snow", "future"),
                    ncpus = getOption("boot.ncpus", 1L), cl = NULL,
                    block_len = NULL, period = NULL, atom = NULL, regen = NULL,
                    h = NULL, order = NULL, keep_indices = FALSE, m = 1L, var_t = FALSE,
                    taper = NULL, extended = NULL, kernel = NULL, times = NULL, B = NULL,
                    panel = NULL, progress = interactive(), batch = FALSE, threads = NULL,
                    rng = c("xoshiro", "r")) {
    call <- match.call()
    formals_here <- formals(sys.function())
    sims <- eval(formals_here$sim)
    sim_given <- !missing(sim)
    sim <- ts_sim(sim, sim_given, l, ran.gen, sims)
    if ("x" %in% dots_names(call, formals_here) && !statistic_takes(statistic, "x")) {
        stop_arg("x is not an argument of ts_boot: the series is tseries, as in tsboot")
    }
    if (missing(tseries)) stop_arg("tseries, the series, is missing")
    if (missing(statistic)) stop_arg("statistic is missing")
    if (missing(R)) stop_arg("R, the number of replicates, is missing")
    parallel_default <- missing(parallel)
    dots <- capture_dots(...)
    given <- given_args(call, environment(), formals_here)
    opts <- driver_preamble(statistic, R, parallel, ncpus, cl, progress, batch, dots, call,
                            formals_here, "ts_boot", threads, parallel_default, rng,
                            choices = list(sim = list(sim, sims)),
                            flags = list(endcorr = endcorr, orig.t = orig.t, norm = norm,
                                         keep_indices = keep_indices, var_t = var_t))
    a <- ts_args(c(list(tseries = tseries, l = l, block_len = block_len,
                        n.sim = if (!missing(n.sim)) n.sim, ran.gen = ran.gen,
                        ran.args = ran.args, m = m), opts$flags),
                 opts$choices$sim, sim_given, given)
    tseries <- a$tseries
    chosen <- ts_block_len(a, opts, dots)
    opts$info <- chosen$info
    plan_args <- list(scheme = a$scheme, block_len = chosen$block_len, period = period,
                      atom = atom, regen = regen, h = h, order = order, n = a$n.sim,
                      keep_ts = a$keep_ts, norm = a$norm, ran.gen = ran.gen, ran.args = ran.args,
                      endcorr = a$endcorr, taper = taper, extended = extended, kernel = kernel,
                      times = times, B = B, panel = panel)
    labels <- c(x = "tseries", block_len = if (!is.null(block_len)) "block_len" else "l", n = "n.sim")
    # The series was checked once, in ts_args(): the plan reads what it found.
    plan <- do.call(scheme_plan, c(list(tseries), plan_args,
                                   list(labels = labels, complete = a$complete)))
    run <- if (a$keep_indices) indexed_run(opts, plan, plan_args, a) else
        driver_run(opts, plan, tseries, a$orig.t)
    out <- ts_result(run, plan, plan_args, a, a$sim, opts, call)
    if (a$var_t) add_variances(out, opts$bound, 1L, "auto") else out
}

# The scheme asked for, before it is checked with the driver's options:
# tsboot's default is "model"; without ran.gen it would only repeat the
# statistic of the data, so the default is then "moving".
ts_sim <- function(sim, sim_given, l, ran.gen, choices) {
    # Before sim is read: ts_boot(x, stat, R, "circular", 8) is the old
    # order of ximra's arguments, and sim = 8 would only confuse.
    if (is.character(l) && length(l) == 1L && !is.na(pmatch(l, choices))) {
        stop_arg(sprintf(paste('l, the fourth argument as in tsboot, is the block length, and "%s"',
                               'is a scheme: give sim = "%s"'), l, l))
    }
    if (!sim_given) return(if (is.null(ran.gen)) "moving" else "model")
    sim
}

statistic_takes <- function(statistic, name) {
    f <- tryCatch(check_statistic(statistic), error = function(e) NULL)
    !is.null(f) && statistic_can_take(f, name)
}

# keep_indices = TRUE: the same draws on the time index 1..n give the
# resample's indices; the statistic sees the series at those indices.
indexed_run <- function(opts, plan, plan_args, a) {
    if (opts$batch) {
        stop_arg("keep_indices = TRUE needs batch = FALSE: the indices are kept one resample at a time")
    }
    if (is.list(a$tseries) && !is.data.frame(a$tseries)) {
        stop_arg("keep_indices = TRUE keeps the time indices of one series, not of a panel of series")
    }
    len <- if (isTRUE(plan$block_len$fractional)) plan_args$block_len else plan$block_len$len
    resolved <- utils::modifyList(plan_args, list(block_len = len,
                                                  period = plan$period, ran.gen = NULL))
    index_plan <- do.call(scheme_plan, c(list(as.double(seq_len(NROW(a$tseries)))), resolved))
    restore <- restorer(as_series(a$tseries, a$keep_ts, missing_ok = TRUE, complete = a$complete)$x, plan$n,
                        by_index = TRUE, a$keep_ts)
    stat <- indexed_statistic(opts$bound, restore, a$ran.gen, plan$n, a$ran.args)
    if (is.null(a$ran.gen)) attr(stat, "native") <- list(plan = plan, statistic = opts$bound)
    run <- driver_run(opts, index_plan, a$tseries, a$orig.t, stat, plan$n)
    run$indices <- attr(run$t, "indices")
    attr(run$t, "indices") <- NULL
    run
}

# The statistic of the resample at drawn time indices, followed by the
# indices, so that any replicate loop returns both. Built here so that a
# worker receives only what it needs, not the driver's frame.
indexed_statistic <- function(statistic, restore, ran.gen, n_out, ran.args) {
    force(statistic)
    force(restore)
    function(idx) {
        y <- restore(idx)
        if (!is.null(ran.gen)) y <- ran.gen(y, n_out, ran.args)
        c(statistic(y), idx)
    }
}

# The result of ts_boot(), from the run, the plan and the settled arguments.
ts_result <- function(run, plan, plan_args, a, sim, opts, call) {
    scheme <- a$scheme
    row <- schemes[[scheme]]
    bl_used <- plan$block_len
    len <- bl_used$len
    new_boot(list(
        t0 = run$t0, t = run$t, R = opts$R, data = a$tseries, seed = run$seed,
        statistic = opts$statistic,
        # Every result is "model" to the boot package, whose boot.array(),
        # jack.after.boot() and empinf() would otherwise redraw tsboot's own
        # block indices, which are not those of t; ximra's versions of these
        # functions use the indices kept by keep_indices = TRUE.
        sim = "model", stype = "i", call = call,
        # print() shows l; a mean block length chosen by "auto" is not whole.
        l = if (!is.null(len)) signif(len, 4L), n.sim = plan$n,
        endcorr = isTRUE(row$geometry$wraps) || ("endcorr" %in% row$args && a$endcorr),
        ran.gen = a$ran.gen, ran.args = a$ran.args, norm = if ("norm" %in% row$args) a$norm,
        scheme = scheme, sim_called = sim, block_len = len,
        block_len_auto = if (!is.null(bl_used)) isTRUE(bl_used$auto),
        block_len_method = bl_used$method,
        # [[ ]], not $: a plan's fields would match a missing name partially
        # (h would read half_width).
        period = plan[["period"]], h = plan[["h"]], order = plan[["order"]],
        regen_blocks = plan[["n_blocks"]], taper = plan[["taper"]], extended = plan[["extended"]],
        kernel = plan[["kernel"]], B = plan[["B"]],
        indices = run$indices, plan_args = plan_args, m = if (a$m > 1) as.integer(a$m),
        batch = if (opts$batch) TRUE, settings = plan$settings, statistic_info = run$info,
        rng = run$rng,
        n_missing = if (!a$panel && !isTRUE(a$complete) && anyNA(a$tseries)) sum(is.na(a$tseries))))
}

# The result of a driver, as boot::tsboot lays it out.
new_boot <- function(fields) {
    out <- structure(fields, class = c("ximra_boot", "boot"))
    attr(out, "boot_type") <- "tsboot"
    out
}
