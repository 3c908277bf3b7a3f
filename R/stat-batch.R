# Batches: k resamples handed to the statistic at once (batch = TRUE), laid
# out with the resample index last, and the plans' batch draws.


# k resamples of a univariate plan as the columns of a matrix. Plans that can
# draw a batch in fewer native calls provide draw_batch(k).
resample_columns <- function(plan, k) {
    if (!is.null(plan$draw_batch)) {
        y <- plan$draw_batch(k)
        if (!is.double(y)) storage.mode(y) <- "double"
        return(y)
    }
    vapply(seq_len(k), function(i) as.double(plan$draw()), numeric(plan$n))
}

# The outputs of a routine for k resamples, drawn in as few calls as its
# 32-bit counts allow: `fill(kk)` draws kk resamples of `units` counted
# units each, and the outputs of successive calls are one call's.
batch_fill <- function(k, units, fill) {
    per_call <- max(1, floor(.Machine$integer.max / units))
    if (k <= per_call) return(fill(k))
    pieces <- c(rep(per_call, k %/% per_call), if (k %% per_call) k %% per_call)
    unlist(lapply(pieces, fill))
}

# The data as a batch of one column, for the statistic's value on the data.
batch_data <- function(s) as_batch_column(s$x)

# A series without its time attributes; a data frame as the matrix of its
# columns.
plain_series <- function(x) {
    if (is.data.frame(x)) return(as.matrix(x))
    if (stats::is.ts(x)) {
        x <- unclass(x)
        attr(x, "tsp") <- NULL
    }
    x
}

# One resample (or the data) as a batch of one column.
as_batch_column <- function(x) {
    x <- plain_series(x)
    if (is.matrix(x)) {
        cn <- colnames(x)
        dim(x) <- c(dim(x), 1L)
        if (!is.null(cn)) dimnames(x) <- list(NULL, cn, NULL)
        return(x)
    }
    attributes(x) <- NULL
    dim(x) <- c(length(x), 1L)
    x
}

# The batch path of a plan that has none of its own: its resamples drawn one
# at a time, as the one-at-a-time path draws them, and stacked along a last
# dimension.
with_batch <- function(plan, x) {
    if (!is.null(plan$draw_batch)) return(plan)
    if (isTRUE(plan$extended)) {
        stop_arg(paste('batch = TRUE is not offered with extended = TRUE: each resample of the',
                       'extended tapered scheme is the data with its own weights (the attribute',
                       '"weights"), which the columns of a batch cannot carry'))
    }
    draw <- plan$draw
    plan$draw_batch <- function(k) {
        ys <- lapply(seq_len(k), function(i) as_batch_column(draw()))
        d <- dim(ys[[1L]])
        if (!all(vapply(ys, function(y) identical(dim(y), d), TRUE))) {
            stop_arg("batch = TRUE needs resamples of one shape")
        }
        d[length(d)] <- k
        out <- unlist(ys, use.names = FALSE)
        dim(out) <- d
        if (length(d) == 3L) dimnames(out) <- list(NULL, dimnames(ys[[1L]])[[2L]], NULL)
        out
    }
    plan$batch_data <- function() as_batch_column(x)
    if (is.null(plan$n_values)) plan$n_values <- as.double(plan$n) * NCOL(x)
    plan
}
