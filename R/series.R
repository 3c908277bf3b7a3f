# Series going into and out of the block routines.
#
# The routines read and write double vectors. A plain double series is handed
# to them as it is; any other series (integer values, a matrix or data frame
# whose rows are the time points, a classed vector) is resampled through its
# time index 1..n, so that one routine serves every kind of series and the
# resample keeps the input's type, columns and class.

# The series checks every scheme shares: numeric values in a vector, a matrix
# or a data frame of numeric columns, at least two time points, and no missing
# or infinite value (see ts_boot's help page for why missing values are
# refused whatever the block length).
check_series_values <- function(x, missing_ok = FALSE) {
    arg <- user_arg("x")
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
    finite_or_missing <- function(v) if (missing_ok) is.finite(v) | is.na(v) else is.finite(v)
    finite <- if (is.data.frame(x)) all(vapply(x, function(col) all(finite_or_missing(col)), TRUE)) else
        all(finite_or_missing(x))
    if (!finite) {
        stop_arg(sprintf("%s must not contain missing or infinite values", arg))
    }
    invisible(x)
}

as_series <- function(x, keep_ts = TRUE, missing_ok = FALSE) {
    check_series_values(x, missing_ok)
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
    list(x = x, n = n, by_index = by_index, keep_ts = keep_ts,
         n_label = sprintf(if (two_d) "nrow(%s)" else "length(%s)", user_arg("x")),
         values = if (by_index) as.double(seq_len(n)) else as.double(x))
}

# The numeric matrix of a series, one column per variable, for the rules and
# fits that need one (block lengths, autoregressions).
series_matrix <- function(x) {
    if (is.data.frame(x)) return(as.matrix(x))
    if (is.matrix(x)) return(unclass(x)[, , drop = FALSE])
    matrix(as.double(x), ncol = 1L)
}

# The function that turns a routine's output (n_out values, or n_out time
# indices when by_index) into an object of the input's kind: a time series
# keeps its start and frequency (its end follows from n_out) unless keep_ts is
# FALSE, a factor its levels, a matrix or data frame its columns. Every scheme
# restores its resamples through this one function.
restorer <- function(x, n_out, by_index = FALSE, keep_ts = TRUE) {
    tsp_out <- NULL
    if (stats::is.ts(x)) {
        if (keep_ts) {
            tsp_x <- stats::tsp(x)
            tsp_out <- c(tsp_x[1L], tsp_x[1L] + (n_out - 1) / tsp_x[3L], tsp_x[3L])
            ts_class <- oldClass(x)
        }
        x <- unclass(x)
        attr(x, "tsp") <- NULL
    }
    levels_x <- NULL
    if (!by_index && is.factor(x)) {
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

# Names of the automatic block-length rules, as print() shows them.
block_len_rules <- c(
    pw = "Politis-White rule (2004; Patton-Politis-White correction, 2009)",
    hhj = "Hall-Horowitz-Jing rule (1995)",
    nppi = "nonparametric plug-in rule (Lahiri-Furukawa-Lee 2007)",
    tapered = "tapered plug-in rule (Paparoditis-Politis 2001)",
    `tapered plug-in` = "tapered plug-in rule (Paparoditis-Politis 2001)",
    seasonal = "whole cycles, Politis-White rule on the cycle sums"
)

# Said when an automatic length of 1 turns a block scheme into the i.i.d.
# bootstrap. It is a classed message, so that suppressMessages() or a
# calling handler for "ximra_block_len_one" can silence it alone.
block_len_one_message <- function(s, rule) {
    n <- s$n
    # The lags the Politis-White rules examine for a correlation that counts.
    window <- min(n - 1, ceiling(sqrt(n)) + max(5, ceiling(sqrt(log10(n)))))
    where <- if (rule %in% c("Politis-White", "tapered plug-in")) {
        sprintf(paste("at the rule's lag window (lags 1 to %d, whose weighted correlations sum to",
                      "about zero)"), window)
    } else {
        "to the rule"
    }
    msg <- sprintf(paste0("the automatic block length (%s rule) is 1: %s looks uncorrelated %s, ",
                          "so the resamples are those of the i.i.d. bootstrap; give a block ",
                          "length to keep the dependence"),
                   rule, user_arg("x"), where)
    cond <- structure(class = c("ximra_block_len_one", "message", "condition"),
                      list(message = paste0(msg, "\n"), call = user_call()))
    message(cond)
}

# An automatic choice as resolve_block_len() records it; a length of 1 is said.
auto_block_len <- function(len, s, method) {
    if (len < 1 + 1e-6) {
        rule <- c(pw = "Politis-White", hhj = "Hall-Horowitz-Jing", nppi = "nonparametric plug-in",
                  tapered = "tapered plug-in", seasonal = "seasonal")[[method]]
        block_len_one_message(s, rule)
    }
    list(len = len, auto = TRUE, method = method)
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
    msg <- sprintf('%s must be "auto" or %s between 1 and %s, or "hhj", "nppi" or a block_length() result',
                   user_arg("block_len"), what, s$n_label)
    whole <- function(l) {
        l <- min(max(l, 1), s$n)
        if (stationary) as.double(l) else as.integer(ceiling(l))
    }
    if (identical(block_len, "auto")) {
        values <- series_matrix(s$x)
        if (scheme == "tapered") {
            l <- max(block_length(values, "tapered", taper = taper, round = TRUE))
            return(auto_block_len(whole(l), s, "tapered"))
        }
        if (scheme == "seasonal") {
            l <- max(block_length(values, scheme = "seasonal", period = period))
            return(auto_block_len(whole(l), s, "seasonal"))
        }
        choice <- block_length(values, round = !stationary)
        l <- max(choice[, if (stationary) "stationary" else "circular"])
        l <- min(max(l, 1), s$n)
        return(auto_block_len(if (stationary) l else as.integer(l), s, "pw"))
    }
    if (is.character(block_len) && length(block_len) == 1L && block_len %in% c("hhj", "nppi")) {
        rule_scheme <- if (stationary) "stationary" else if (scheme == "circular") "circular" else
            "moving"
        if (!(scheme %in% c("moving", "circular", "nonoverlapping", "stationary")) ||
            (block_len == "nppi" && stationary)) {
            stop_arg(sprintf('block_len = "%s" is not available for the %s scheme',
                             block_len, scheme))
        }
        choice <- block_length(series_matrix(s$x), block_len, scheme = rule_scheme)
        return(auto_block_len(whole(choice$len), s, block_len))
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

resolve_n <- function(n) check_whole(n, user_arg("n"), 1)

with_block_len <- function(y, bl) {
    if (bl$auto) attr(y, "block_len") <- bl$len
    y
}
