# The bootstrap drivers' shared parts: the options every driver takes, the
# check of the names in `...`, the run of the replicates, the result's
# constructor. The drivers (field_boot() in R/scheme-fields.R)
# return objects of class c("ximra_boot", "boot") laid out as boot::tsboot
# lays out its own, so that boot.ci() and plot() treat them as time-series
# bootstraps; print() and summary() say what ran.

# The arguments every driver shares, checked in one order; parallel as the
# driver's formals give it (parallel_default: not given).
driver_options <- function(statistic, R, parallel, ncpus, cl, progress, batch = FALSE, threads = NULL,
                           parallel_default = FALSE, rng = NULL) {
    par <- run_options(parallel, ncpus, cl, threads, parallel_default)
    out <- list(statistic = check_statistic(statistic), R = check_whole(R, "R", 1), par = par,
                progress = check_logical_flag(progress, "progress"),
                batch = check_logical_flag(batch, "batch"))
    # ts_boot()'s generator of the draws, with the other ways of running.
    if (!is.null(rng)) out$par$rng <- choose_arg(rng, c("xoshiro", "r"), "rng")
    out
}

# How a driver's chunks run: in R (check_parallel(), parallel as the
# driver's formals give it, the boot.parallel option when not given), and
# the native engine's threads, which the engine checks where it runs
# (R/engine-native.R).
run_options <- function(parallel, ncpus, cl, threads, default) {
    if (default) parallel <- getOption("boot.parallel", "no")
    parallel <- choose_arg(parallel, c("no", "multicore", "snow", "future"), "parallel")
    c(check_parallel(parallel, ncpus, cl), list(threads = threads))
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

# tsboot's arguments, which a ts_boot() user may mistype.
tsboot_args <- c("tseries", "statistic", "R", "l", "sim", "endcorr", "n.sim", "orig.t", "ran.gen",
                 "ran.args", "norm", "parallel", "ncpus", "cl")

# The argument `nm` looks like a misspelling of: the same letters but for
# case, dots and underscores, one the start of the other, a long shared
# start, or a typo or two in a long name.
close_arg <- function(nm, args) {
    plain <- function(s) gsub("[._]", "", tolower(s))
    v <- plain(nm)
    # Short names (na.rm, trim, lag) are too near to everything.
    if (nchar(v) < 4L) return(NULL)
    a <- plain(args)
    shorter <- pmin(nchar(v), nchar(a))
    shared <- vapply(a, function(w) {
        k <- 0L
        while (k < min(nchar(v), nchar(w)) && substr(v, k + 1L, k + 1L) == substr(w, k + 1L, k + 1L)) {
            k <- k + 1L
        }
        k
    }, 1L)
    typos <- drop(utils::adist(v, a))
    hit <- args[a == v | (shorter >= 4L & shared == shorter) | (shared >= 5L & shared >= 0.7 * shorter) |
                (nchar(v) >= 6L & typos <= if (nchar(v) >= 8L) 2L else 1L)]
    if (length(hit)) hit[1L]
}

# What a driver's `...` holds is the statistic's, as tsboot passes it: every
# name R's matching leaves there goes to a statistic that can take it (one it
# declares, or any name when its own `...` is open). A name the statistic
# cannot take would fail in it, or be dropped without a word by a base R
# function whose `...` holds data (sum) or feeds only its methods (mean): it
# is an error, with a hint when it looks meant for the driver (a start of one
# of its arguments after ..., which R matches only in full, a near miss of one
# of its or tsboot's, or a name the driver spells otherwise). With no
# statistic (`statistic = NULL`: tidy(), spa_test()), no name is taken;
# unknown = "warn" warns of the names without a hint instead, for methods
# whose `...` the generic demands.
check_dots_names <- function(dots_names, statistic, own, fun, all_args = own, unknown = "error",
                             call = user_call()) {
    renamed <- renamed_args[[fun]]
    takes <- if (!is.null(statistic)) statistic_args(statistic)
    for (nm in unique(dots_names)) {
        if (!is.null(statistic) && statistic_can_take(statistic, nm, takes)) next
        whose <- if (is.null(statistic)) fun else paste(fun, "or of the statistic")
        if (!nzchar(nm)) {
            stop_arg(sprintf("%s takes no further unnamed argument", fun), call = call)
        }
        hint <- if (nm %in% names(renamed)) renamed[[nm]] else {
            hit <- own[startsWith(own, nm)]
            if (length(hit)) {
                sprintf("did you mean %s? Arguments after ... must be named in full", hit[1L])
            } else {
                near <- close_arg(nm, unique(c(all_args, if (fun == "ts_boot") tsboot_args)))
                if (!is.null(near)) sprintf("did you mean %s?", near)
            }
        }
        msg <- sprintf("%s is not an argument of %s", nm, whose)
        if (!is.null(hint)) stop_arg(msg, ": ", hint, call = call)
        if (unknown == "warn") warn_user(msg, ": it is ignored") else stop_arg(msg, call = call)
    }
}

# Names a driver spells otherwise, by driver.
renamed_args <- list(
    ts_boot = c(x = "the series is the first argument, tseries",
                n = "the length of each resample is n.sim",
                type = "the scheme is sim",
                circular = 'the seasonal scheme of ts_boot is circular; sim = "circular" wraps fixed blocks',
                burn = "the sieve's burn-in is fixed at 100",
                block.len = "the block length is l or block_len"),
    field_boot = c(block_len = "the block extents are block_dim", l = "the block extents are block_dim",
                   n.sim = "the extents of each resample are dim_out"),
    subsample = c(block_len = "the subsample length is b", l = "the subsample length is b"),
    mn_boot = c(l = "the block length is block_len", b = "the resample length is m"))

# The argument names a statistic can take, or NULL when it takes any name
# (its `...` is open). A base R function's `...` is not: a primitive's holds
# data, and a generic's feeds its methods, whose default method's arguments
# are then the ones it takes (quantile's type, mean's trim).
statistic_args <- function(statistic) {
    f <- if (is.primitive(statistic)) args(statistic) else statistic
    own <- names(formals(f))
    if (!("..." %in% own)) return(own)
    env <- environment(statistic)
    if (!is.primitive(statistic) && !(is.environment(env) && isNamespace(env) &&
                                      getNamespaceName(env) %in% base_r_packages)) {
        return(NULL)
    }
    generic <- if (!is.primitive(statistic)) s3_generic_name(statistic)
    default <- if (!is.null(generic)) get0(paste0(generic, ".default"), envir = env, mode = "function")
    setdiff(c(own, if (!is.null(default)) names(formals(default))), "...")
}

# Whether the statistic can take `name` ("" for a value by position) beside
# the resample, which its first formal receives.
statistic_can_take <- function(statistic, name, takes = statistic_args(statistic)) {
    first <- names(formals(if (is.primitive(statistic)) args(statistic) else statistic))[1L]
    if (identical(name, first)) return(FALSE)
    if (!nzchar(name)) return(is.null(takes) || length(takes) > 1L)
    is.null(takes) || name %in% takes
}

base_r_packages <- c("base", "stats", "utils", "methods", "graphics", "grDevices")

# The generic a function dispatches by UseMethod("name") in its body, if any.
s3_generic_name <- function(f) {
    found <- NULL
    walk <- function(e) {
        if (!is.call(e) || !is.null(found)) return()
        if (identical(e[[1L]], as.name("UseMethod")) && is.character(e[[2L]])) {
            found <<- e[[2L]]
            return()
        }
        for (a in as.list(e)[-1L]) if (!missing(a)) walk(a)
    }
    walk(body(f))
    found
}

# The names in the `...` of a driver's call checked against its formals.
check_driver_dots <- function(call, formals_of, statistic, fun) {
    own <- names(formals_of)
    check_dots_names(dots_names(call, formals_of), statistic,
                     own[(match("...", own) + 1L):length(own)], fun, setdiff(own, "..."))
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
    statistic <- check_statistic(statistic)
    check_driver_dots(call, formals_of, statistic, fun)
    bind_statistic(statistic, dots)
}

# The shared opening of the drivers: the options every driver takes, checked
# in one order, the names in ... checked against the driver's own, and the
# statistic with its `...` bound (opts$bound).
driver_preamble <- function(statistic, R, parallel, ncpus, cl, progress, batch, dots, call,
                            formals_of, fun, threads = NULL, parallel_default = FALSE, rng = NULL) {
    opts <- driver_options(statistic, R, parallel, ncpus, cl, progress, batch, threads, parallel_default,
                           rng)
    check_driver_dots(call, formals_of, opts$statistic, fun)
    opts$bound <- bind_statistic(opts$statistic, dots)
    opts$data_arg <- if (fun == "ts_boot") "tseries" else "x"
    opts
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
    list(seed = seed, t0 = t0, t = t, k = k, info = info)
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
