# Series going into and out of the block routines.
#
# The routines read and write double vectors. A plain double series is handed
# to them as it is; any other series (integer values, a matrix or data frame
# whose rows are the time points, a classed vector) is resampled through its
# time index 1..n, so that one routine serves every kind of series and the
# resample keeps the input's type, columns and class.

# The series checks every scheme shares: numeric values in a vector, a matrix
# or a data frame of numeric columns, at least two time points, and no
# infinite value; missing values only where missing_ok (the schemes that copy
# values, see carries_na in R/scheme-table.R).
check_series_values <- function(x, missing_ok = FALSE, labels = NULL) {
    # The user's name of the series, for the messages only.
    delayedAssign("arg", user_arg("x", labels))
    ok <- if (is.data.frame(x)) {
        length(x) >= 1L && all(vapply(x, function(col) is.numeric(col) && is.null(dim(col)), TRUE))
    } else {
        is.numeric(x) && !(is.array(x) && length(dim(x)) > 2L)
    }
    if (!ok) {
        stop_arg(sprintf("%s must be a numeric vector, matrix, time series or data frame of numeric columns",
                         arg))
    }
    if (NROW(x) < 2L) stop_arg(sprintf("%s must have at least 2 observations", arg))
    # A finite sum (one pass, nothing allocated) rules out infinite and
    # missing values alike; only a series it does not clear is looked at
    # value by value. Integers are never infinite.
    finite_or_missing <- function(v) {
        if (is.integer(v) || is.logical(v)) return(missing_ok || !anyNA(v))
        if (is.finite(sum(v))) return(TRUE)
        if (missing_ok) !any(is.infinite(v)) else all(is.finite(v))
    }
    # What the scan found is kept: a finite sum means no missing value.
    complete <- TRUE
    finite_or_missing <- function(v) {
        if (is.integer(v) || is.logical(v)) {
            if (anyNA(v)) complete <<- FALSE
            return(missing_ok || complete)
        }
        if (is.finite(sum(v))) return(TRUE)
        if (anyNA(v)) complete <<- FALSE
        if (missing_ok) !any(is.infinite(v)) else all(is.finite(v))
    }
    finite <- if (is.data.frame(x)) all(vapply(x, finite_or_missing, TRUE)) else finite_or_missing(x)
    if (!finite) {
        stop_arg(sprintf(if (missing_ok) "%s must not contain infinite values" else
            "%s must not contain missing or infinite values", arg))
    }
    invisible(complete)
}

# The series checks, unless a check of x made before found what they would:
# `complete` is its result (TRUE: no missing value; FALSE: some, allowed
# then), NULL when x was not checked. One scan of the values per call.
series_checked <- function(x, missing_ok = FALSE, labels = NULL, complete = NULL) {
    if (is.null(complete) || (!complete && !missing_ok)) check_series_values(x, missing_ok, labels) else
        complete
}

# The series as the block routines take it; `complete` as series_checked()
# reads it. A data frame, a matrix or a series of other values than doubles
# goes through its time index (by_index); the series' name in messages
# (n_label) is made when one needs it.
as_series <- function(x, keep_ts = TRUE, missing_ok = FALSE, labels = NULL, complete = NULL) {
    complete <- series_checked(x, missing_ok, labels, complete)
    n <- NROW(x)
    # A class other than ts may tie meaning to the order of its values (an
    # index, say) that a resample cannot keep: its values go on alone.
    if (is.object(x) && !stats::is.ts(x) && !is.data.frame(x)) {
        d <- dim(x)
        dn <- dimnames(x)
        attributes(x) <- NULL
        if (!is.null(d)) {
            dim(x) <- d
            dimnames(x) <- dn
        }
    }
    two_d <- is.matrix(x) || is.data.frame(x)
    by_index <- two_d || !is.double(x)
    # The routines read the doubles of x as they are: its attributes (a time
    # series' start and frequency) are no reason to copy it.
    list(x = x, n = n, by_index = by_index, keep_ts = keep_ts, labels = labels, complete = complete,
         two_d = two_d, width = NCOL(x), values = if (by_index) as.double(seq_len(n)) else x)
}

# How messages name the series' length: length(tseries), nrow(x).
n_label <- function(s) sprintf(if (s$two_d) "nrow(%s)" else "length(%s)", user_arg("x", s$labels))

# The function that turns a routine's output (n_out values, or n_out time
# indices when by_index) into an object of the input's kind: a time series
# keeps its start and frequency (its end follows from n_out) unless keep_ts is
# FALSE, a factor its levels, a matrix or data frame its columns. Every scheme
# restores its resamples through this one function.
restorer <- function(x, n_out, by_index = FALSE, keep_ts = TRUE) {
    tsp_out <- NULL
    is_ts <- stats::is.ts(x)
    if (is_ts) {
        if (keep_ts) {
            tsp_x <- stats::tsp(x)
            tsp_out <- c(tsp_x[1L], tsp_x[1L] + (n_out - 1) / tsp_x[3L], tsp_x[3L])
            ts_class <- oldClass(x)
        }
        # Only a series resampled through its time index is read again here:
        # stripping another would copy it for nothing.
        if (by_index) {
            x <- unclass(x)
            attr(x, "tsp") <- NULL
        }
    }
    levels_x <- NULL
    if (!by_index && !is_ts && is.factor(x)) {
        levels_x <- levels(x)
        factor_class <- oldClass(x)
    }
    finish <- function(y) {
        if (!is.null(levels_x)) {
            attr(y, "levels") <- levels_x
            oldClass(y) <- factor_class
        }
        if (!is.null(tsp_out)) {
            attr(y, "tsp") <- tsp_out
            oldClass(y) <- ts_class
        }
        y
    }
    if (!by_index) return(finish)
    if (is.data.frame(x)) {
        return(function(v) {
            y <- x[v, , drop = FALSE]
            row.names(y) <- NULL
            y
        })
    }
    if (is.matrix(x)) {
        return(function(v) {
            y <- x[v, , drop = FALSE]
            rownames(y) <- NULL
            finish(y)
        })
    }
    function(v) {
        y <- x[v]
        names(y) <- NULL
        finish(y)
    }
}

series_restorer <- function(s, n_out) restorer(s$x, n_out, s$by_index, s$keep_ts)

# A batch of resamples of a series as the statistic receives it with
# batch = TRUE: for a univariate series an n x k matrix of the series' type
# (a time series loses its time attributes), for a matrix series an
# n x p x k array; the resample index is always the last. The restorer takes
# the routine's output as a matrix of k columns of `rows` values (or time
# indices) each, of which the first n_out are kept; it is NULL when that
# matrix is already the batch.
batch_restorer <- function(s, n_out, rows = n_out) {
    if (!s$by_index && rows == n_out) return(NULL)
    x <- plain_series(s$x)
    trim <- function(y) if (rows != n_out) y[seq_len(n_out), , drop = FALSE] else y
    if (!s$by_index) return(trim)
    if (is.matrix(x)) {
        cn <- colnames(x)
        return(function(y) {
            k <- ncol(y)
            v <- x[as.vector(trim(y)), , drop = FALSE]
            dim(v) <- c(n_out, k, ncol(x))
            v <- aperm(v, c(1L, 3L, 2L))
            if (!is.null(cn)) dimnames(v) <- list(NULL, cn, NULL)
            v
        })
    }
    function(y) {
        k <- ncol(y)
        v <- x[as.vector(trim(y))]
        attributes(v) <- NULL
        dim(v) <- c(n_out, k)
        v
    }
}

# Values of a series as a double matrix whose rows are the time points, and
# the function that puts n_out rows of new values back into the kind of x.
series_values <- function(x, missing_ok = FALSE, labels = NULL, complete = NULL) {
    s <- as_series(x, missing_ok = missing_ok, labels = labels, complete = complete)
    offer_interrupt()
    v <- series_matrix(s$x)
    offer_interrupt()
    storage.mode(v) <- "double"
    dimnames(v) <- NULL
    s$mat <- v
    s
}

value_restorer <- function(s, n_out) {
    as_ts <- restorer(s$x, n_out)
    x <- s$x
    if (is.data.frame(x)) {
        nm <- names(x)
        return(function(v) {
            y <- as.data.frame(v)
            names(y) <- nm
            y
        })
    }
    if (is.matrix(x)) {
        dn <- list(NULL, colnames(x))
        return(function(v) {
            # A one-column series drawn as a vector stays a matrix.
            if (is.null(dim(v))) dim(v) <- c(length(v), 1L)
            if (!is.null(dn[[2L]])) dimnames(v) <- dn
            as_ts(v)
        })
    }
    function(v) as_ts(as.vector(v))
}

# The series without the observations (rows) idx.
drop_rows <- function(y, idx) if (is.matrix(y) || is.data.frame(y)) y[-idx, , drop = FALSE] else y[-idx]

# The numeric matrix of a series, one column per variable, for the rules and
# fits that need one (block lengths, autoregressions).
series_matrix <- function(x) {
    if (is.data.frame(x)) return(as.matrix(x))
    if (is.matrix(x)) return(unclass(x)[, , drop = FALSE])
    matrix(as.double(x), ncol = 1L)
}
