# Bootstrap drivers. They return objects of class c("ximra_boot", "boot")
# laid out as boot::tsboot lays out its own, so that boot.ci() and plot()
# treat them as time-series bootstraps; print() and summary() say what ran.

# The arguments of ts_boot() each scheme uses, beyond those every scheme takes
# (tseries, statistic, R, orig.t, the parallel options and progress). Naming
# one the chosen scheme does not use is an error that says which schemes use
# it, so no argument is ever silently ignored. l is block_len under tsboot's
# name. To add a scheme, add its line here and its case to scheme_plan(); to
# add an argument, add its name to the lines of the schemes that take it (and
# to ts_boot's formals).
scheme_args <- list(
    moving         = c("block_len", "n.sim", "ran.gen", "ran.args", "keep_indices", "m", "var_t", "panel"),
    circular       = c("block_len", "n.sim", "ran.gen", "ran.args", "keep_indices", "m", "var_t", "panel"),
    nonoverlapping = c("block_len", "n.sim", "ran.gen", "ran.args", "keep_indices", "m", "var_t", "panel"),
    stationary     = c("block_len", "n.sim", "ran.gen", "ran.args", "keep_indices", "m", "var_t", "panel"),
    seasonal       = c("block_len", "period", "endcorr", "n.sim", "ran.gen", "ran.args", "keep_indices"),
    regen          = c("atom", "regen", "n.sim", "var_t"),
    markov         = c("h"),
    sieve          = c("order", "n.sim"),
    # tsboot's own schemes, under tsboot's names.
    fixed          = c("block_len", "endcorr", "n.sim", "ran.gen", "ran.args", "keep_indices", "m", "var_t"),
    geom           = c("block_len", "n.sim", "ran.gen", "ran.args", "keep_indices", "m", "var_t"),
    model          = c("ran.gen", "ran.args", "n.sim"),
    scramble       = c("norm"),
    tapered        = c("block_len", "n.sim", "taper", "extended", "panel"),
    wild           = c("block_len", "n.sim", "kernel", "times", "taper", "panel"),
    local          = c("block_len", "n.sim", "B", "panel")
)

# tsboot's schemes hand the statistic (or ran.gen) what tsboot hands it: the
# resampled values without the time base of a ts, as tsboot's indexing does.
tsboot_block_sims <- c("fixed", "geom")

# The scheme that runs for a sim: tsboot's fixed blocks wrap around the end
# when endcorr is TRUE, which is the circular scheme.
scheme_of <- function(sim, endcorr) {
    switch(sim, fixed = if (endcorr) "circular" else "moving", geom = "stationary", sim)
}

# The plan of one time-series scheme: what the drivers, the intervals and the
# block-length rules resample with. A result of ts_boot() keeps the arguments
# in plan_args, so that do.call(scheme_plan, c(list(x), plan_args)) rebuilds it.
# ran.gen, given to a block scheme, post-blackens: it is applied to every
# block resample. endcorr = FALSE keeps the seasonal blocks inside the series.
scheme_plan <- function(x, sim, block_len = NULL, period = NULL, atom = NULL,
                        regen = NULL, h = NULL, order = NULL, n = NROW(x),
                        keep_ts = TRUE, norm = TRUE, ran.gen = NULL, ran.args = NULL,
                        endcorr = TRUE, taper = NULL, extended = NULL, kernel = NULL,
                        times = NULL, B = NULL, panel = NULL) {
    if (is_panel(x)) {
        return(panel_plan(x, panel, mget(setdiff(names(formals()), c("x", "panel")))))
    }
    if (!is.null(panel)) stop_arg(sprintf("panel is for a list of series, and %s is not a list", user_arg("x")))
    plan <- switch(sim,
        moving = , circular = , nonoverlapping = fixed_plan(x, block_len, sim, n, keep_ts),
        stationary = stationary_plan(x, block_len, n, keep_ts),
        seasonal = seasonal_plan(x, period, block_len, endcorr, n, keep_ts),
        regen = regen_plan(x, atom, regen, n),
        markov = markov_plan(x, h),
        sieve = sieve_plan(x, order, n, 100L),
        scramble = scramble_plan(x, norm, keep_ts),
        model = model_plan(x, ran.gen, ran.args, n),
        tapered = tapered_plan(x, block_len, taper, extended, n),
        wild = wild_plan(x, block_len, kernel, times, taper, n),
        local = local_plan(x, block_len, B, n))
    if (!is.null(ran.gen) && sim != "model") {
        block_draw <- plan$draw
        n_out <- plan$n
        plan$draw <- function() ran.gen(block_draw(), n_out, ran.args)
        # Batches of block resamples are not what the statistic sees.
        plan$draw_batch <- NULL
        plan$post_blackened <- TRUE
    }
    plan
}

# tsboot's model-based resampling: ran.gen makes each resample from the data.
model_plan <- function(x, ran.gen, ran.args, n) {
    n_out <- resolve_n(n)
    list(draw = function() ran.gen(x, n_out, ran.args), n = n_out)
}

# Names in ... that look meant for the driver, not for the statistic: an
# argument of ximra's other functions, or the start of one of the driver's own
# arguments after ..., which R matches only in full. A statistic that declares
# such an argument receives it as usual.
check_dots_names <- function(dots_names, statistic, own, fun) {
    renamed <- c(x = "the series is the first argument, tseries",
                 n = "the length of each resample is n.sim",
                 type = "the scheme is sim",
                 circular = 'the seasonal scheme of ts_boot is circular; sim = "circular" wraps fixed blocks',
                 burn = "the sieve's burn-in is fixed at 100",
                 block.len = "the block length is l or block_len")
    declared <- names(formals(statistic))
    for (nm in dots_names[nzchar(dots_names)]) {
        if (nm %in% declared) next
        hint <- if (nm %in% names(renamed) && fun == "ts_boot") renamed[[nm]] else {
            hit <- own[startsWith(own, nm)]
            if (length(hit)) sprintf("did you mean %s? Arguments after ... must be named in full", hit[1L])
        }
        if (!is.null(hint)) stop_arg(sprintf("%s is not an argument of %s: %s", nm, fun, hint))
    }
}

# The shared opening of both drivers: the options every driver takes, checked
# in one order, and the names in ... checked against the driver's own.
driver_preamble <- function(statistic, R, parallel, ncpus, cl, progress, batch, dots_names, own, fun) {
    opts <- driver_options(statistic, R, parallel, ncpus, cl, progress, batch)
    check_dots_names(dots_names, opts$statistic, own, fun)
    opts
}

# The seed the replicates derive from, the statistic on the data (unless
# orig.t is FALSE) and the replicates of stat, which returns `extra` values
# after the statistic's. Without the statistic on the data, its length comes
# from one trial resample, drawn with the generator's state put back after it.
# `plan` is a scheme's plan, or only its draw function; with batch = TRUE the
# statistic receives batches of resamples (plan$draw_batch).
driver_run <- function(opts, plan, x, orig.t = TRUE, stat = NULL, extra = 0L, ...) {
    if (is.function(plan)) plan <- list(draw = plan)
    if (is.null(stat)) stat <- opts$statistic
    batch <- isTRUE(opts$batch)
    if (batch) plan <- with_batch(plan, x)
    seed <- user_seed_now()
    k <- NA_integer_
    t0 <- NULL
    # The statistic's time on the data sizes the socket workers' waves.
    began <- proc.time()[[3L]]
    if (orig.t) {
        t0 <- tryCatch(if (batch) opts$statistic(plan$batch_data(), ...) else opts$statistic(x, ...),
                       error = function(e) stop_arg("statistic failed on the data: ", conditionMessage(e)))
        t0 <- check_statistic_value(t0)
        if (batch) t0 <- check_batch_value(t0)
        k <- length(t0)
    } else {
        local({
            on.exit(assign(".Random.seed", seed, envir = globalenv()))
            v <- check_statistic_value(if (batch) stat(plan$draw_batch(1L), ...) else stat(plan$draw(), ...))
            if (batch) v <- check_batch_value(v)
            k <<- length(v) - extra
        })
    }
    # A built-in statistic on a plan the native engine draws runs there.
    t <- if (extra == 0L && identical(stat, opts$statistic)) {
        native_replicates(plan, stat, list(...), opts$R, k, opts)
    }
    if (is.null(t)) {
        t <- run_replicates(plan$draw, stat, opts$R, k + extra, opts$par, opts$progress,
                            batch = if (batch) plan$draw_batch,
                            n_values = if (is.null(plan$n_values)) 1 else plan$n_values,
                            rep_seconds = proc.time()[[3L]] - began, ...)
    }
    list(seed = seed, t0 = t0, t = t, k = k)
}

# The statistic of the resample at drawn time indices, followed by the
# indices, so that any replicate loop returns both. Built here so that a
# worker receives only what it needs, not the driver's frame.
indexed_statistic <- function(statistic, restore, ran.gen, n_out, ran.args) {
    force(statistic)
    force(restore)
    function(idx, ...) {
        y <- restore(idx)
        if (!is.null(ran.gen)) y <- ran.gen(y, n_out, ran.args)
        c(statistic(y, ...), idx)
    }
}

# Arguments the user named (or gave by position) with a value other than NULL.
given_args <- function(call, env) {
    nm <- setdiff(names(as.list(call))[-1L], "")
    nm[vapply(nm, function(a) !exists(a, envir = env, inherits = FALSE) ||
                                  !is.null(get(a, envir = env, inherits = FALSE)), TRUE)]
}

check_scheme_args <- function(sim, given, sim_given = TRUE) {
    checked <- unique(c("l", unlist(scheme_args, use.names = FALSE)))
    uses <- scheme_args[[sim]]
    for (a in intersect(given, checked)) {
        key <- if (a == "l") "block_len" else a
        if (key %in% uses) next
        users <- names(scheme_args)[vapply(scheme_args, function(u) key %in% u, TRUE)]
        why <- if (!sim_given) {
            sprintf(' (sim was not given, and is "%s"%s)', sim,
                    if (sim == "model") ' because ran.gen was, as in tsboot: give sim = "fixed" or "geom" to post-blacken blocks' else "")
        } else ""
        stop_arg(sprintf('%s does not apply to sim = "%s"%s; it is used by sim = %s', a, sim, why,
                         paste0('"', users, '"', collapse = ", ")))
    }
}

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
                    panel = NULL, progress = interactive(), batch = FALSE, threads = NULL) {
    call <- match.call()
    if ("x" %in% names(call)) stop_arg("x is not an argument of ts_boot: the series is tseries, as in tsboot")
    if (missing(tseries)) stop_arg("tseries, the series, is missing")
    if (missing(statistic)) stop_arg("statistic is missing")
    if (missing(R)) stop_arg("R, the number of replicates, is missing")
    formals_here <- formals(sys.function())
    if (missing(parallel)) parallel <- getOption("boot.parallel", "no")
    parallel <- choose_arg(parallel, eval(formals_here$parallel), "parallel")
    # Before sim is read: ts_boot(x, stat, R, "circular", 8) is the old
    # order of ximra's arguments, and sim = 8 would only confuse.
    if (is.character(l) && length(l) == 1L && !is.na(pmatch(l, eval(formals_here$sim)))) {
        stop_arg(sprintf(paste('l, the fourth argument as in tsboot, is the block length, and "%s"',
                               'is a scheme: give sim = "%s"'), l, l))
    }
    # tsboot's default scheme is "model"; without ran.gen it would only
    # repeat the statistic of the data, so the default is then "moving".
    sim_given <- !missing(sim)
    sim <- if (missing(sim)) {
        if (is.null(ran.gen)) "moving" else "model"
    } else {
        choose_arg(sim, eval(formals_here$sim), "sim")
    }
    own <- names(formals_here)
    opts <- driver_preamble(statistic, R, parallel, ncpus, cl, progress, batch,
                            names(substitute(list(...)))[-1L],
                            own[(match("...", own) + 1L):length(own)], "ts_boot")
    opts$threads <- check_threads(threads)

    given <- given_args(call, environment())
    endcorr <- check_logical_flag(endcorr, "endcorr")
    # A value that states what the scheme does anyway is not ignored: the
    # wrap of the circular and stationary schemes, the length of the paths
    # that always have the series' length.
    if (endcorr && sim %in% c("circular", "stationary", "geom")) given <- setdiff(given, "endcorr")
    if (sim %in% c("markov", "scramble") && isTRUE(all.equal(n.sim, NROW(tseries)))) {
        given <- setdiff(given, "n.sim")
    }
    check_scheme_args(sim, given, sim_given)
    if (!is.null(l) && !is.null(block_len)) stop_arg("give l or block_len, not both")
    orig.t <- check_logical_flag(orig.t, "orig.t")
    norm <- check_logical_flag(norm, "norm")
    keep_indices <- check_logical_flag(keep_indices, "keep_indices")
    if (!is.null(ran.gen) && !is.function(ran.gen)) {
        stop_arg("ran.gen must be a function(tseries, n.sim, ran.args)")
    }
    if (sim == "model" && is.null(ran.gen)) {
        stop_arg('sim = "model" needs ran.gen, the function that makes a resample from tseries')
    }
    if (!is.null(ran.args) && is.null(ran.gen)) stop_arg("ran.args is passed to ran.gen: give ran.gen too")
    var_t <- check_logical_flag(var_t, "var_t")
    # Before n.sim's default is forced: with blocks of blocks it counts the rows.
    tseries <- lag_rows(tseries, m, scheme_of(sim, endcorr))
    # The series before n.sim, whose default it sets: an empty series is
    # named as such.
    if (!(sim %in% c("model", "wild")) && !is_panel(tseries)) {
        with_arg_labels(c(x = "tseries"), check_series_values(tseries))
    }
    n.sim <- check_whole(n.sim, "n.sim", 1)

    scheme <- scheme_of(sim, endcorr)
    keep_ts <- !(sim %in% tsboot_block_sims)
    bl <- if (is.null(l)) block_len else l
    if (is.null(bl) && scheme %in% c("moving", "circular", "nonoverlapping", "stationary",
                                     "tapered", "wild", "local")) {
        bl <- "auto"
    }
    # The statistic-aware rules choose for the statistic being bootstrapped
    # (and its arguments in ...), not for the mean.
    rule_schemes <- c(moving = "moving", nonoverlapping = "moving", circular = "circular",
                      stationary = "stationary")
    if (is.character(bl) && length(bl) == 1L && bl %in% c("hhj", "nppi") &&
        scheme %in% names(rule_schemes) && !is_panel(tseries) && m == 1) {
        bl <- with_arg_labels(c(x = "tseries"),
                              block_length(tseries, bl, opts$statistic, ...,
                                           scheme = rule_schemes[[scheme]], batch = opts$batch))
    }
    plan_args <- list(sim = scheme, block_len = bl, period = period, atom = atom,
                      regen = regen, h = h, order = order, n = n.sim, keep_ts = keep_ts,
                      norm = norm, ran.gen = ran.gen, ran.args = ran.args,
                      endcorr = endcorr, taper = taper, extended = extended, kernel = kernel,
                      times = times, B = B, panel = panel)
    labels <- c(x = "tseries", block_len = if (is.null(l)) "block_len" else "l", n = "n.sim")
    plan <- with_arg_labels(labels, {
        # The wild scheme keeps missing values as missing time points; a
        # panel's series are checked one by one.
        if (!(sim %in% c("model", "wild")) && !is_panel(tseries)) check_series_values(tseries)
        do.call(scheme_plan, c(list(tseries), plan_args))
    })

    if (keep_indices && opts$batch) {
        stop_arg("keep_indices = TRUE needs batch = FALSE: the indices are kept one resample at a time")
    }
    if (keep_indices && is.list(tseries) && !is.data.frame(tseries)) {
        stop_arg("keep_indices = TRUE keeps the time indices of one series, not of a panel of series")
    }
    if (keep_indices) {
        # The same draws on the time index 1..n give the resample's indices;
        # the statistic sees the series at those indices.
        resolved <- utils::modifyList(plan_args, list(block_len = plan$block_len$len,
                                                      period = plan$period, ran.gen = NULL))
        index_plan <- do.call(scheme_plan, c(list(as.double(seq_len(NROW(tseries)))),
                                             resolved))
        restore <- restorer(as_series(tseries, keep_ts)$x, plan$n, by_index = TRUE, keep_ts)
        stat <- indexed_statistic(opts$statistic, restore, ran.gen, plan$n, ran.args)
        run <- driver_run(opts, index_plan$draw, tseries, orig.t, stat, plan$n, ...)
        k <- run$k
        indices <- run$t[, k + seq_len(plan$n), drop = FALSE]
        storage.mode(indices) <- "integer"
        run$t <- run$t[, seq_len(k), drop = FALSE]
    } else {
        run <- driver_run(opts, plan, tseries, orig.t, ...)
        indices <- NULL
    }

    bl_used <- plan$block_len
    len <- bl_used$len
    out <- new_boot(list(
        t0 = run$t0, t = run$t, R = opts$R, data = tseries, seed = run$seed,
        statistic = opts$statistic,
        # Every result is "model" to the boot package, whose boot.array(),
        # jack.after.boot() and empinf() would otherwise redraw tsboot's own
        # block indices, which are not those of t; ximra's versions of these
        # functions use the indices kept by keep_indices = TRUE.
        sim = "model", stype = "i", call = call,
        # print() shows l; a mean block length chosen by "auto" is not whole.
        l = if (!is.null(len)) signif(len, 4L), n.sim = plan$n,
        endcorr = scheme %in% c("circular", "stationary") || (scheme == "seasonal" && endcorr),
        ran.gen = ran.gen, ran.args = ran.args, norm = if (sim == "scramble") norm,
        scheme = scheme, sim_called = sim, block_len = len,
        block_len_auto = if (!is.null(bl_used)) isTRUE(bl_used$auto),
        block_len_method = bl_used$method,
        # [[ ]], not $: a plan's fields would match a missing name partially
        # (h would read half_width).
        period = plan[["period"]], h = plan[["h"]], order = plan[["order"]],
        regen_blocks = plan[["n_blocks"]], taper = plan[["taper"]], extended = plan[["extended"]],
        kernel = plan[["kernel"]], B = plan[["B"]],
        indices = indices, plan_args = plan_args, m = if (m > 1) as.integer(m),
        batch = if (opts$batch) TRUE))
    if (var_t) with_variances(out, ...) else out
}

field_boot <- function(x, statistic, R,
                       sim = c("moving", "nonoverlapping", "circular"),
                       block_dim, ..., dim_out = dim(x),
                       parallel = c("no", "multicore", "snow", "future"),
                       ncpus = getOption("boot.ncpus", 1L), cl = NULL,
                       progress = interactive(), batch = FALSE) {
    call <- match.call()
    if (missing(x)) stop_arg("x, the field, is missing")
    if (missing(statistic)) stop_arg("statistic is missing")
    if (missing(R)) stop_arg("R, the number of replicates, is missing")
    formals_here <- formals(sys.function())
    if (missing(parallel)) parallel <- getOption("boot.parallel", "no")
    parallel <- choose_arg(parallel, eval(formals_here$parallel), "parallel")
    sim <- choose_arg(sim, eval(formals_here$sim), "sim")
    own <- names(formals_here)
    opts <- driver_preamble(statistic, R, parallel, ncpus, cl, progress, batch,
                            names(substitute(list(...)))[-1L],
                            own[(match("...", own) + 1L):length(own)], "field_boot")
    if (missing(block_dim)) stop_arg("block_dim, the block extents, is missing")
    as_field(x)
    if (!all(is.finite(x))) stop_arg("x must not contain missing or infinite values")
    plan <- field_plan(x, block_dim, sim, dim_out)

    run <- driver_run(opts, plan, x, ...)

    new_boot(list(
        t0 = run$t0, t = run$t, R = opts$R, data = x, seed = run$seed,
        statistic = opts$statistic,
        sim = "model", stype = "i", call = call,
        l = paste(plan$block_dim, collapse = " x "),
        n.sim = plan$dim_out, endcorr = sim == "circular",
        scheme = sim, block_dim = plan$block_dim, dim_out = plan$dim_out))
}

new_boot <- function(fields) {
    out <- structure(fields, class = c("ximra_boot", "boot"))
    attr(out, "boot_type") <- "tsboot"
    out
}
