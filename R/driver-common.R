# The bootstrap drivers' shared parts: the options every driver takes, the
# check of the names in `...`, the run of the replicates, the result's
# constructor. The drivers (field_boot() in R/scheme-fields.R)
# return objects of class c("ximra_boot", "boot") laid out as boot::tsboot
# lays out its own, so that boot.ci() and plot() treat them as time-series
# bootstraps; print() and summary() say what ran.

# The scalar arguments every driver shares, checked in one order, and the
# driver's own after them: `choices`, a named list of list(value, choices)
# (ts_boot's sim), and logical `flags`, a named list; parallel as the
# driver's formals give it (parallel_default: not given).
driver_options <- function(statistic, R, parallel, ncpus, cl, progress, batch = FALSE, threads = NULL,
                           parallel_default = FALSE, rng = NULL, choices = list(), flags = list()) {
    par <- run_options(parallel, ncpus, cl, threads, parallel_default)
    out <- list(statistic = check_statistic(statistic), R = check_whole(R, "R", 1), par = par,
                progress = check_logical_flag(progress, "progress"),
                batch = check_logical_flag(batch, "batch"))
    # ts_boot()'s generator of the draws, with the other ways of running.
    if (!is.null(rng)) out$par$rng <- choose_arg(rng, c("xoshiro", "r"), "rng")
    out$choices <- Map(function(v, arg) choose_arg(v[[1L]], v[[2L]], arg), choices, names(choices))
    out$flags <- Map(check_logical_flag, flags, names(flags))
    out
}

# How a driver's chunks run: in R (check_parallel(), parallel as the
# driver's formals give it, the boot.parallel option when not given), and
# the native engine's threads when the call gives them (the engine settles
# its threads where it runs: engine_resources(), R/engine-resources.R).
run_options <- function(parallel, ncpus, cl, threads, default) {
    if (default) parallel <- getOption("boot.parallel", "no")
    parallel <- choose_arg(parallel, c("no", "multicore", "snow", "future"), "parallel")
    par <- check_parallel(parallel, ncpus, cl)
    par$threads <- if (!is.null(threads)) check_whole(threads, "threads", 1, max_threads)
    par
}

# The names the user gave in `...`, from the driver's call ("" for a value
# given by position past the driver's own).
dots_names <- function(call, formals_of) {
    nm <- names(as.list(call))[-1L]
    if (is.null(nm)) return(character(0))
    own <- names(formals_of)
    nm[!(nm %in% own)]
}

# The values in a function's `...`, as a list: the arguments left empty
# (f(x, a = )) are left out, which is what passing them as missing does.
capture_dots <- function(...) {
    n <- ...length()
    if (n == 0L) return(list())
    env <- environment()
    given <- !vapply(seq_len(n), function(i) eval(call("missing", as.name(paste0("..", i))), env), NA)
    nms <- names(as.list(substitute(alist(...))))[-1L]
    vals <- vector("list", sum(given))
    j <- 0L
    for (i in which(given)) {
        j <- j + 1L
        vals[j] <- list(...elt(i))
    }
    if (!is.null(nms)) names(vals) <- nms[given]
    vals
}

# The names in the `...` of a driver's call checked against its formals.
check_driver_dots <- function(call, formals_of, statistic, fun) {
    named <- dots_names(call, formals_of)
    check_named_dots(named, formals_of, statistic, fun)
}

# The `...` of a function that passes it to nothing (a method whose generic
# demands `...`, a comparison test), checked from its match.call() as a
# driver's; `err_call` is the call its errors carry.
check_no_dots <- function(call, fun, unknown = "error", err_call = user_call(),
                          formals_of = formals(sys.function(sys.parent()))) {
    own <- setdiff(names(formals_of), "...")
    check_dots_names(dots_names(call, formals_of), NULL, own, fun, own, unknown, err_call)
}

# The statistic of a driver without driver_preamble(): checked, the names in
# its `...` matched against the driver's own and the statistic's, and bound.
driver_statistic <- function(statistic, dots, call, formals_of, fun) {
    # The statistic's arguments are evaluated first, as ts_boot() evaluates
    # them before its checks.
    force(dots)
    named <- dots_names(call, formals_of)
    statistic <- check_statistic(statistic)
    check_named_dots(named, formals_of, statistic, fun)
    bind_statistic(statistic, dots)
}

# The shared opening of the drivers: the options every driver takes (and
# the driver's own `choices` and `flags`), checked in one order, the names in
# ... checked against the driver's own, and the statistic with its `...`
# bound (opts$bound).
driver_preamble <- function(statistic, R, parallel, ncpus, cl, progress, batch, dots, call,
                            formals_of, fun, threads = NULL, parallel_default = FALSE, rng = NULL,
                            choices = list(), flags = list()) {
    named <- dots_names(call, formals_of)
    opts <- driver_options(statistic, R, parallel, ncpus, cl, progress, batch, threads, parallel_default,
                           rng, choices, flags)
    check_named_dots(named, formals_of, opts$statistic, fun)
    opts$bound <- bind_statistic(opts$statistic, dots)
    opts$data_arg <- if (fun == "ts_boot") "tseries" else "x"
    opts
}

# The state a result records as its seed: the generator is started if the
# session has not drawn yet.
user_seed_now <- function() {
    if (!exists(".Random.seed", envir = globalenv(), inherits = FALSE)) stats::runif(1)
    get(".Random.seed", envir = globalenv(), inherits = FALSE)
}

# The seed the replicates derive from, the statistic on the data (unless
# orig.t is FALSE) and the replicates of stat (a function of the resample
# alone, opts$bound by default), which returns `extra` values after the
# statistic's. The statistic's descriptor (describe_statistic()) is the
# driver's own (opts$info), holding the value on the data, or is made here;
# it is returned as `info`. Without the statistic on the data, its length
# comes from one trial resample, drawn with the generator's state put back
# after it. With batch = TRUE the statistic receives batches of resamples
# (plan$draw_batch).
driver_run <- function(opts, plan, x, orig.t = TRUE, stat = opts$bound, extra = 0L) {
    batch <- isTRUE(opts$batch)
    if (batch) plan <- with_batch(plan, x)
    info <- opts$info
    if (is.null(info) || (orig.t && is.null(info$t0))) {
        info <- describe_statistic(opts$bound, if (batch) plan$batch_data() else x, orig.t,
                                   batch = batch, arg = opts$data_arg)
    }
    seed <- user_seed_now()
    t0 <- if (orig.t) info$t0
    k <- length(t0)
    if (!orig.t) {
        local({
            on.exit(assign(".Random.seed", seed, envir = globalenv()))
            v <- check_statistic_value(stat(if (batch) plan$draw_batch(1L) else plan$draw()))
            if (batch) v <- check_batch_value(v)
            k <<- length(v) - extra
        })
    }
    # The statistic's time on the data sizes the socket workers' waves.
    t <- run_replicates(plan, stat, opts$R, k + extra, opts$par, opts$progress, batch = batch,
                        rep_seconds = info$seconds, n_indices = extra)
    info$t0 <- NULL
    # The generator the resamples came from: R's wherever the plan has no
    # fast streams, whatever rng asked.
    rng <- if (identical(opts$par$rng, "xoshiro") && has_streams(plan)) "xoshiro" else "r"
    list(seed = seed, t0 = t0, t = t, k = k, info = info, rng = rng)
}

# Arguments the user named (or gave by position) with a value other than NULL
# and other than a constant default of `defaults` (the driver's formals): an
# argument given its default value asks for nothing a scheme could refuse.
given_args <- function(call, env, defaults = NULL) {
    nm <- setdiff(names(as.list(call))[-1L], "")
    nm[vapply(nm, function(a) {
        if (!exists(a, envir = env, inherits = FALSE)) return(TRUE)
        v <- get(a, envir = env, inherits = FALSE)
        !is.null(v) && !is_default(v, defaults[[a]])
    }, TRUE)]
}

is_default <- function(v, default) {
    if (is.null(default) || is.language(default) || !is.atomic(default) || length(default) != 1L) {
        return(FALSE)
    }
    identical(v, default) ||
        (is.numeric(v) && is.numeric(default) && length(v) == 1L && isTRUE(v == default))
}
