# Bootstrap drivers. They return objects of class "boot" laid out as
# boot::tsboot lays out its own, so that boot.ci(), print() and plot() treat
# them as time-series bootstraps.

new_boot <- function(fields) {
    out <- structure(fields, class = "boot")
    attr(out, "boot_type") <- "tsboot"
    out
}

# The plan of one time-series scheme: what the drivers, the intervals and the
# block-length rules resample with. A result of ts_boot() keeps the arguments
# in plan_args, so that do.call(scheme_plan, c(list(x), plan_args)) rebuilds it.
scheme_plan <- function(x, sim, block_len = NULL, period = NULL, atom = NULL,
                        regen = NULL, h = NULL, order = NULL, n = NROW(x),
                        taper = NULL, extended = NULL, kernel = NULL, times = NULL,
                        B = NULL, panel = NULL) {
    if (is_panel(x)) {
        return(panel_plan(x, panel, mget(setdiff(names(formals()), c("x", "panel")))))
    }
    switch(sim,
        moving = , circular = , nonoverlapping = fixed_plan(x, block_len, sim, n),
        stationary = stationary_plan(x, block_len, n),
        seasonal = seasonal_plan(x, if (is.null(period)) stats::frequency(x) else period,
                                 block_len, TRUE, n),
        regen = regen_plan(x, atom, regen, n),
        markov = markov_plan(x, h),
        sieve = sieve_plan(x, order, n, 100L),
        tapered = tapered_plan(x, block_len, taper, extended, n),
        wild = wild_plan(x, block_len, kernel, times, taper, n),
        local = local_plan(x, block_len, B, n))
}

ts_boot <- function(x, statistic, R,
                    sim = c("moving", "circular", "nonoverlapping", "stationary",
                            "seasonal", "regen", "markov", "sieve", "tapered", "wild",
                            "local"),
                    block_len = NULL, ..., period = NULL, atom = NULL, regen = NULL,
                    h = NULL, order = NULL, n = NROW(x), taper = NULL, extended = NULL,
                    kernel = NULL, times = NULL, B = NULL, panel = NULL,
                    parallel = c("no", "multicore", "snow"),
                    ncpus = getOption("boot.ncpus", 1L), cl = NULL,
                    progress = interactive()) {
    call <- match.call()
    sim <- match.arg(sim)
    parallel <- match.arg(parallel)
    opts <- driver_options(statistic, R, parallel, ncpus, cl, progress)
    if (is.null(block_len) && sim %in% c("moving", "circular", "nonoverlapping", "stationary",
                                         "tapered", "wild", "local")) {
        block_len <- "auto"
    }
    plan_args <- list(sim = sim, block_len = block_len, period = period, atom = atom,
                      regen = regen, h = h, order = order, n = n, taper = taper,
                      extended = extended, kernel = kernel, times = times, B = B,
                      panel = panel)
    plan <- do.call(scheme_plan, c(list(x), plan_args))

    run <- driver_replicates(opts, plan$draw, x, ...)

    l <- if (!is.null(plan$block_len)) plan$block_len$len
    # print() shows l; a mean block length chosen by "auto" is not whole.
    l_shown <- if (is.null(l)) NULL else signif(l, 4L)
    new_boot(list(
        t0 = run$t0, t = run$t, R = opts$R, data = x, seed = run$seed,
        statistic = opts$statistic,
        sim = switch(sim, stationary = "geom", moving = , circular = ,
                     nonoverlapping = , seasonal = "fixed", "model"),
        call = call, l = l_shown, n.sim = plan$n,
        endcorr = sim %in% c("circular", "stationary", "seasonal"),
        scheme = sim, block_len = l, period = plan$period, h = plan$h,
        order = plan$order, plan_args = plan_args))
}

field_boot <- function(x, statistic, R,
                       sim = c("moving", "nonoverlapping", "circular"),
                       block_dim, ..., dim_out = dim(x),
                       parallel = c("no", "multicore", "snow"),
                       ncpus = getOption("boot.ncpus", 1L), cl = NULL,
                       progress = interactive()) {
    call <- match.call()
    sim <- match.arg(sim)
    parallel <- match.arg(parallel)
    opts <- driver_options(statistic, R, parallel, ncpus, cl, progress)
    plan <- field_plan(x, block_dim, sim, dim_out)

    run <- driver_replicates(opts, plan$draw, x, ...)

    new_boot(list(
        t0 = run$t0, t = run$t, R = opts$R, data = x, seed = run$seed,
        statistic = opts$statistic,
        sim = "fixed", call = call,
        # print() shows l after "Fixed Block Length of".
        l = paste(plan$block_dim, collapse = " x "),
        n.sim = plan$dim_out, endcorr = sim == "circular",
        scheme = sim, block_dim = plan$block_dim))
}
