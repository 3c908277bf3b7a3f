# Series going into and out of the block routines.
#
# The routines read and write double vectors. A plain double series is handed
# to them as it is; any other series (integer values, a matrix whose rows are
# the time points, a classed vector) is resampled through its time index
# 1..n, so that one routine serves every kind of series and the resample
# keeps the input's type, columns and class.

as_series <- function(x) {
    if (!is.numeric(x) || (is.array(x) && length(dim(x)) > 2L)) {
        stop_arg("x must be a numeric vector, matrix or time series")
    }
    n <- NROW(x)
    if (n < 2L) stop_arg("x must have at least 2 observations")
    # A class other than ts may tie meaning to the order of its values (an
    # index, say) that a resample cannot keep: its values go on alone.
    if (is.object(x) && !stats::is.ts(x)) {
        d <- dim(x)
        dn <- dimnames(x)
        attributes(x) <- NULL
        if (!is.null(d)) {
            dim(x) <- d
            dimnames(x) <- dn
        }
    }
    by_index <- is.matrix(x) || !is.double(x)
    list(x = x, n = n, by_index = by_index,
         n_label = if (is.matrix(x)) "nrow(x)" else "length(x)",
         values = if (by_index) as.double(seq_len(n)) else as.double(x))
}

# Returns the function that turns the routine's output (n_out values, or
# n_out time indices) into an object of the input's kind. A time series keeps
# its start and frequency; its end follows from n_out.
restorer <- function(s, n_out) {
    x <- s$x
    tsp_out <- NULL
    if (stats::is.ts(x)) {
        tsp_x <- stats::tsp(x)
        tsp_out <- c(tsp_x[1L], tsp_x[1L] + (n_out - 1) / tsp_x[3L], tsp_x[3L])
        ts_class <- oldClass(x)
        x <- unclass(x)
        attr(x, "tsp") <- NULL
    }
    as_ts <- function(y) {
        if (!is.null(tsp_out)) {
            attr(y, "tsp") <- tsp_out
            oldClass(y) <- ts_class
        }
        y
    }
    if (!s$by_index) return(as_ts)
    if (is.matrix(x)) {
        return(function(v) {
            y <- x[v, , drop = FALSE]
            rownames(y) <- NULL
            as_ts(y)
        })
    }
    function(v) {
        y <- x[v]
        names(y) <- NULL
        as_ts(y)
    }
}

# The block length of the fixed-length schemes, or the mean block length of
# the stationary one. "auto" takes the Politis-White choice (for scheme
# "tapered" its tapered form with taper parameter taper, for "seasonal" whole
# periods of length period); "hhj" and "nppi" the statistic-aware rules for the
# mean's variance; a block_length() result its length. The record says which
# rule chose the length ("given" for a number).
resolve_block_len <- function(block_len, s, stationary = FALSE,
                              scheme = if (stationary) "stationary" else "moving",
                              period = NULL, taper = 0.43) {
    what <- if (stationary) "a number" else "a whole number"
    msg <- sprintf('block_len must be "auto" or %s between 1 and %s, or "hhj", "nppi" or a block_length() result',
                   what, s$n_label)
    whole <- function(l) {
        l <- min(max(l, 1), s$n)
        if (stationary) as.double(l) else as.integer(ceiling(l))
    }
    if (identical(block_len, "auto")) {
        if (scheme == "tapered") {
            l <- max(block_length(s$x, "tapered", taper = taper, round = TRUE))
            return(list(len = whole(l), auto = TRUE, method = "tapered"))
        }
        if (scheme == "seasonal") {
            l <- max(block_length(s$x, scheme = "seasonal", period = period))
            return(list(len = whole(l), auto = TRUE, method = "pw"))
        }
        choice <- block_length(s$x, round = !stationary)
        l <- max(choice[, if (stationary) "stationary" else "circular"])
        l <- min(max(l, 1), s$n)
        return(list(len = if (stationary) l else as.integer(l), auto = TRUE, method = "pw"))
    }
    if (is.character(block_len) && length(block_len) == 1L && block_len %in% c("hhj", "nppi")) {
        rule_scheme <- if (stationary) "stationary" else if (scheme == "circular") "circular" else
            "moving"
        if (!(scheme %in% c("moving", "circular", "nonoverlapping", "stationary")) ||
            (block_len == "nppi" && stationary)) {
            stop_arg(sprintf('block_len = "%s" is not available for the %s scheme',
                             block_len, scheme))
        }
        choice <- block_length(s$x, block_len, scheme = rule_scheme)
        return(list(len = whole(choice$len), auto = TRUE, method = block_len))
    }
    if (inherits(block_len, "ximra_block_length")) {
        return(list(len = whole(block_len$len), auto = TRUE, method = block_len$method))
    }
    ok <- is_number(block_len) && block_len >= 1 && block_len <= s$n &&
        (stationary || block_len == round(block_len))
    if (!ok) stop_arg(msg)
    list(len = if (stationary) as.double(block_len) else as.integer(block_len),
         auto = FALSE, method = "given")
}

resolve_n <- function(n) check_whole(n, "n", 1)

with_block_len <- function(y, bl) {
    if (bl$auto) attr(y, "block_len") <- bl$len
    y
}
