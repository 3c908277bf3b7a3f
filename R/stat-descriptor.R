# The user's statistic: its `...` bound to it (captured by capture_dots()
# with the drivers' checks of the dots), what it is
# (its descriptor, and which built-in statistic it is), and the checks of its
# value on the data.

# The statistic with the user's `...` (evaluated, as a list) bound to it once:
# a function of the resample alone, so that no name in `...` can meet the
# formals of a function of this package on its way. The values are kept, not
# promises that would carry the caller's frame to a worker.
# The statistic, its arguments and the built-in statistic it is (its kind,
# examined here once: builtin_kind()) ride along as an attribute, by which
# the native engine recognises a built-in statistic (R/stat-builtin.R).
bind_statistic <- function(statistic, dots) {
    force(statistic)
    # The call names each value (dots[[1L]], ...) rather than forwarding a
    # `...`: a `...` kept in a closure's environment is "used in an
    # incorrect context" to the byte compiler of a worker.
    bound <- if (!length(dots)) function(y) statistic(y) else {
        args <- lapply(seq_along(dots), function(i) call("[[", quote(dots), i))
        names(args) <- names(dots)
        eval(call("function", as.pairlist(alist(y = )),
                  as.call(c(list(quote(statistic), quote(y)), args))))
    }
    attr(bound, "unbound") <- list(statistic = statistic, dots = dots,
                                   kind = builtin_kind(statistic, dots))
    bound
}

# The statistic of the whole series; its errors say where they arose. A data
# frame reaches the statistic as it is, and a statistic of a vector (mean)
# gives NA with base R's warning: that is an error saying what to give.
statistic_on_data <- function(statistic, x, arg = "x") {
    warned <- list()
    keep <- function(w) {
        warned[[length(warned) + 1L]] <<- w
        invokeRestart("muffleWarning")
    }
    v <- withCallingHandlers(tryCatch(statistic(x), error = function(e) {
        pass_time_limit(e)
        stop_arg("statistic failed on the data: ", conditionMessage(e))
    }), warning = if (is.data.frame(x)) keep else function(w) NULL)
    if (length(warned) && length(v) && all(is.na(v))) {
        stop_arg(sprintf(paste("statistic gave NA on the data frame %s (%s): the statistic receives the",
                               "data frame itself; give %s[[1]] or as.matrix(%s), or a statistic of a",
                               "data frame (function(d) mean(d[[1]]))"),
                         arg, conditionMessage(warned[[1L]]), arg, arg))
    }
    for (w in warned) warning(w)
    v
}

# The statistic descriptor: what the drivers, the block-length rules, the
# studentization, BCa and the recommended interval know of the statistic,
# worked out once when a driver starts and kept in a result as
# statistic_info. A list of
#   kind         the built-in statistic it is (a name of builtin_kinds), or
#                NULL: mean, "mean" and function(y) mean(y) are all "mean"
#                (builtin_name()); with arguments the engine does not take,
#                NULL
#   is_mean      TRUE when its one value is the mean of the series' values
#                (of a matrix: the mean of its row means)
#   is_variance  TRUE when its one value is var() of a univariate series
#   width        the number of its values on the data (NA when not computed)
#   names        their names, or NULL
# and, for the driver that made it, t0 (the value on the data, NULL when not
# computed) and seconds (the time that took).
# A statistic that is not built in is told to be the mean (or the variance)
# only with probe = TRUE, by one more call: its value on the data and on the
# squared data is that of mean() (var()). The drivers call the statistic once
# on the data and once on each resample, as tsboot does, and probe only where
# a rule that calls it many times would run (ts_block_len()); the intervals,
# which rebuild resamples anyway, probe. `bound` is a statistic
# from bind_statistic() (or a plain function); `t0`, when known, is its
# value on x; evaluate = FALSE leaves the data alone (orig.t = FALSE); `arg`
# names the data in errors.
describe_statistic <- function(bound, x, evaluate = TRUE, t0 = NULL, batch = FALSE, probe = FALSE,
                               arg = "x") {
    seconds <- 0
    if (is.null(t0) && evaluate) {
        began <- proc.time()[[3L]]
        t0 <- check_statistic_value(statistic_on_data(bound, x, arg))
        if (batch) t0 <- check_batch_value(t0)
        seconds <- proc.time()[[3L]] - began
    }
    unbound <- attr(bound, "unbound", exact = TRUE)
    if (is.null(unbound)) unbound <- list(dots = list(), kind = builtin_kind(bound, list()))
    kind <- unbound$kind
    # Arguments make another statistic of all but these.
    if (length(unbound$dots) && !isTRUE(kind %in% c("quantile", "acvf", "acf"))) kind <- NULL
    # The values of a univariate numeric series (a vector, or a matrix of
    # one column).
    univariate <- is.numeric(x) && (is.null(dim(x)) || (is.matrix(x) && ncol(x) == 1L))
    # Made for the probe only: as.double() copies a series with attributes.
    delayedAssign("values", as.double(x))
    is_mean <- identical(kind, "mean") && is.numeric(x)
    is_variance <- FALSE
    if (univariate) {
        if (!is.null(kind)) {
            is_mean <- kind == "mean" || (kind == "colMeans" && is.matrix(x))
            is_variance <- kind == "var"
        } else if (probe && !batch && length(t0) == 1L && !anyNA(values)) {
            same <- function(v, w) is.numeric(v) && length(v) == 1L &&
                isTRUE(all.equal(as.double(v), w, tolerance = 1e-12))
            acts_as <- function(f) same(t0, f(values)) && same(tryCatch(suppressWarnings(bound(x^2)),
                                                                        error = function(e) NULL),
                                                               f(values^2))
            is_mean <- acts_as(mean)
            is_variance <- !is_mean && acts_as(stats::var)
        }
    }
    list(kind = kind, is_mean = is_mean, is_variance = is_variance,
         width = if (is.null(t0)) NA_integer_ else length(t0), names = names(t0),
         t0 = t0, seconds = seconds)
}

# The descriptor of a result's statistic with the `...` of `stat` (a bound
# statistic), for the intervals: the driver's, probed when its kind does not
# tell (an interval may call the statistic once more), or a new one when the
# interval's call gives the statistic arguments of its own.
statistic_info_of <- function(b, stat) {
    info <- b$statistic_info
    if (length(attr(stat, "unbound", exact = TRUE)$dots) || is.null(b$t0)) {
        return(describe_statistic(stat, b$data, probe = TRUE))
    }
    if (!is.null(info) && !is.null(info$kind)) return(info)
    # The statistic's own values: a result may carry variances after them.
    width <- if (is.null(info) || is.na(info$width)) length(b$t0) else info$width
    describe_statistic(stat, b$data, t0 = b$t0[seq_len(width)], probe = TRUE)
}

# Is component `index` of a result's replicates the mean of its series?
is_mean_at <- function(b, index, stat) {
    info <- statistic_info_of(b, stat)
    index == 1L && identical(info$width, 1L) && isTRUE(info$is_mean)
}

# A logical NA (what NA alone is) is a missing number: a statistic that
# gives NA on some resamples is kept with those replicates missing, as
# tsboot keeps them.
missing_as_double <- function(v) {
    if (is.logical(v) && length(v) && all(is.na(v))) storage.mode(v) <- "double"
    v
}

check_statistic_value <- function(t0) {
    t0 <- missing_as_double(t0)
    if (!is.numeric(t0) || length(t0) < 1L) {
        stop_arg("statistic must return a numeric vector")
    }
    t0
}

# With batch = TRUE the statistic of the data is its value on a batch of one
# column: one value, or a matrix of one row.
check_batch_value <- function(v) {
    v <- missing_as_double(v)
    ok <- is.numeric(v) && if (is.matrix(v)) nrow(v) == 1L && ncol(v) >= 1L else length(v) == 1L
    if (!ok) {
        stop_arg(paste("statistic must return one value for each column of its argument, or a",
                       "matrix with one row for each, when batch = TRUE: on the data (one column)",
                       "it gave", value_shape(v)))
    }
    if (is.matrix(v)) stats::setNames(as.vector(v), colnames(v)) else v
}

# The statistic of a resample must match the stored replicate; otherwise the
# resamples were not the driver's (a statistic that draws random numbers).
# The values are compared as numbers: their names are the user's (c(m = ...),
# coef(fit)[2], quantile(x, 0.5)) and the stored replicates have none.
check_replay <- function(value, stored) {
    value <- unname(as.double(value))
    stored <- unname(as.double(stored))
    if (!isTRUE(all.equal(value, stored, tolerance = 1e-10)) && !(is.na(value) && is.na(stored))) {
        stop_arg("the resamples cannot be rebuilt from boot.out$seed ",
                 "(does the statistic draw random numbers?)")
    }
}

value_shape <- function(v) {
    if (is.null(v)) return("NULL")
    if (!is.numeric(v)) {
        return(if (is.list(v)) "a list" else
            sprintf("%s of type %s", count_values(length(v)), typeof(v)))
    }
    if (is.matrix(v)) return(sprintf("a %d x %d matrix", nrow(v), ncol(v)))
    count_values(length(v))
}

count_values <- function(k) sprintf("%d value%s", k, if (k == 1L) "" else "s")
