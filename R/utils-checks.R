# Argument checks shared by the user-facing functions. Each message names the
# argument as the user typed it, and the error carries the call of the
# exported function the user called, never a helper's.

# The outermost call on the stack of a function exported by this package: the
# function the user called, even when one exported function calls another.
user_call <- function() {
    i <- user_frame()
    if (i > 0L) sys.call(i) else NULL
}

# The frame number of that call, 0 when there is none.
user_frame <- function() {
    ns <- topenv(environment(user_call))
    exports <- getNamespaceExports(ns)
    calls <- sys.calls()
    for (i in seq_along(calls)) {
        fn <- calls[[i]][[1L]]
        if (is.call(fn) && length(fn) == 3L && as.character(fn[[1L]]) %in% c("::", ":::")) {
            fn <- fn[[3L]]
        }
        if (is.name(fn) && as.character(fn) %in% exports &&
            identical(environment(sys.function(i)), ns)) {
            return(i)
        }
    }
    0L
}

# The environment the user made that call from.
user_env <- function() {
    i <- user_frame()
    if (i > 0L) sys.frame(sys.parents()[i]) else globalenv()
}

stop_arg <- function(..., call = user_call()) {
    stop(simpleError(paste0(...), call))
}

# The one way the package warns: a message without a call, as the warnings of
# boot.ci read.
warn_user <- function(..., call = NULL) {
    warning(simpleWarning(paste0(...), call))
}

# The names the user's function gives the arguments the shared checks talk
# about: ts_boot() calls the series tseries, as tsboot does, and may take the
# block length as l and the resample length as n.sim. A driver passes them
# down as `labels`, a named character vector (c(x = "tseries", ...)); a name
# without a label is shown as it is.
user_arg <- function(name, labels = NULL) {
    if (!is.null(labels) && name %in% names(labels)) labels[[name]] else name
}

is_number <- function(v) {
    is.numeric(v) && length(v) == 1L && !is.na(v)
}

# A count the native routines read as a 32-bit integer.
check_whole <- function(v, arg, lo = 1, hi = .Machine$integer.max,
                        hi_label = format(hi, scientific = FALSE)) {
    ok <- is_number(v) && is.finite(v) && v == round(v) && v >= lo && v <= hi
    if (!ok) {
        stop_arg(sprintf("%s must be a whole number between %s and %s",
                         arg, lo, hi_label))
    }
    as.integer(v)
}

check_positive <- function(v, arg) {
    if (!(is_number(v) && is.finite(v) && v > 0)) {
        stop_arg(sprintf("%s must be a single positive number", arg))
    }
    as.double(v)
}

check_finite <- function(v, arg) {
    if (!(is_number(v) && is.finite(v))) {
        stop_arg(sprintf("%s must be a single finite number", arg))
    }
    as.double(v)
}

# A univariate numeric series without missing values, for the estimators
# whose kernels or fits a single NA would turn to NaN throughout.
check_complete_series <- function(x, arg = "x", min_len = 2L, labels = NULL) {
    arg <- user_arg(arg, labels)
    if (is.data.frame(x) && ncol(x) == 1L) x <- x[[1L]]
    if (!is.numeric(x) || (!is.null(dim(x)) && NCOL(x) != 1L)) {
        stop_arg(sprintf("%s must be a numeric vector or univariate time series", arg))
    }
    if (length(x) < min_len) {
        stop_arg(sprintf("%s must have at least %d observations", arg, min_len))
    }
    if (anyNA(x) || any(!is.finite(x))) {
        stop_arg(sprintf("%s must not contain missing or infinite values", arg))
    }
    as.double(x)
}

check_logical_flag <- function(v, arg) {
    if (!(is.logical(v) && length(v) == 1L && !is.na(v))) {
        stop_arg(sprintf("%s must be TRUE or FALSE", arg))
    }
    v
}

# A statistic given as a function or as the name of one, looked up where
# the user called from, as match.fun() would look it up there.
check_statistic <- function(statistic, envir = user_env()) {
    if (is.function(statistic)) return(statistic)
    if (is.name(statistic)) statistic <- as.character(statistic)
    if (!(is.character(statistic) && length(statistic) == 1L && !is.na(statistic) &&
          nzchar(statistic))) {
        stop_arg("statistic must be a function or the name of one")
    }
    f <- get0(statistic, envir = envir, mode = "function")
    builtin <- builtin_by_name(statistic, f)
    if (!is.null(builtin)) return(builtin)
    if (is.null(f)) stop_arg(sprintf('statistic names no function: "%s"', statistic))
    f
}

# A choice among fixed strings, as match.arg() makes it, with a message that
# names the argument.
choose_arg <- function(v, choices, arg) {
    if (identical(v, choices)) return(choices[1L])
    i <- if (is.character(v) && length(v) == 1L && !is.na(v)) pmatch(v, choices) else NA
    if (is.na(i)) {
        stop_arg(sprintf("%s must be one of %s", arg, paste0('"', choices, '"', collapse = ", ")))
    }
    choices[i]
}

resolve_n <- function(n, labels = NULL) check_whole(n, user_arg("n", labels), 1)

# The most threads the engine takes.
max_threads <- 1024L

missing_count <- function(x) {
    k <- sum(is.na(x))
    sprintf("%d missing value%s", k, if (k == 1L) "" else "s")
}

check_parallel <- function(parallel, ncpus, cl) {
    ncpus <- check_whole(ncpus, "ncpus", 1)
    if (!is.null(cl) && !inherits(cl, "cluster")) {
        stop_arg("cl must be a cluster made by the parallel package")
    }
    if (parallel == "future" && !requireNamespace("future", quietly = TRUE)) {
        stop_arg('parallel = "future" needs the future package: install.packages("future")')
    }
    # Under R CMD check (CRAN's limit of 2 processes) the parallel package
    # refuses a larger local cluster; the replicates do not depend on ncpus.
    limited <- limit_cores()
    if (is.null(cl) && limited) ncpus <- min(ncpus, 2L)
    if (parallel == "multicore" && .Platform$OS.type == "windows") parallel <- "no"
    if (parallel == "multicore" && ncpus == 1L) parallel <- "no"
    if (parallel == "snow" && is.null(cl) && ncpus == 1L) parallel <- "no"
    # The limit is read once for the run: the engine's default threads obey
    # it too (default_threads()).
    list(parallel = parallel, ncpus = ncpus, cl = cl, limited = limited)
}

# TRUE under _R_CHECK_LIMIT_CORES_, as the parallel package reads it.
limit_cores <- function() {
    limit <- tolower(Sys.getenv("_R_CHECK_LIMIT_CORES_", ""))
    nzchar(limit) && limit != "false"
}

# The names in a function's `...`: a driver's go to check_named_dots()
# with its formals (dots_names(), R/driver-common.R, reads them from its
# call), a method's to check_no_dots().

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

# The names in the `...` of a driver's call (dots_names()) checked against
# its formals: those after `...` are matched in full only.
check_named_dots <- function(names, formals_of, statistic, fun) {
    own <- names(formals_of)
    check_dots_names(names, statistic, own[(match("...", own) + 1L):length(own)], fun, setdiff(own, "..."))
}
