# The user's statistic: its `...` captured once and bound to it, and the
# checks of its value on the data.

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

# The statistic with the user's `...` (evaluated, as a list) bound to it once:
# a function of the resample alone, so that no name in `...` can meet the
# formals of a function of this package on its way. The values are kept, not
# promises that would carry the caller's frame to a worker.
# The statistic and its arguments ride along as an attribute, by which the
# native engine recognises a built-in statistic (R/builtin.R).
bind_statistic <- function(statistic, dots) {
    force(statistic)
    bound <- if (!length(dots)) function(y) statistic(y) else {
        with_dots <- function(...) {
            list(...)
            function(y) statistic(y, ...)
        }
        do.call(with_dots, dots, quote = TRUE)
    }
    attr(bound, "unbound") <- list(statistic = statistic, dots = dots)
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
check_replay <- function(value, stored) {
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
