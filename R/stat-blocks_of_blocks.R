# Blocks of blocks (Kuensch 1989; Politis and Romano 1992): a statistic of
# the m-dimensional marginals is computed from the rows (x_t, ..., x_{t+m-1});
# resampling blocks of those rows keeps every lag pair within a row, so no
# join of two blocks breaks one. The plans already resample a matrix by rows.

lag_rows <- function(x, m, scheme, labels = NULL) {
    m <- check_whole(m, "m", 1)
    if (m == 1L) return(x)
    if (!has_blocks(scheme)) {
        stop_arg("m greater than 1 needs the moving, circular, nonoverlapping or stationary scheme")
    }
    if (!is.numeric(x) || (is.array(x) && length(dim(x)) > 2L)) {
        stop_arg(sprintf("%s must be a numeric vector, matrix or time series", user_arg("x", labels)))
    }
    n <- NROW(x)
    if (n - m + 1L < 2L) stop_arg(sprintf("m must be at most NROW(%s) - 1", user_arg("x", labels)))
    vals <- unclass(x)
    attr(vals, "tsp") <- NULL
    vals <- as.matrix(vals)
    base <- colnames(vals)
    rows <- seq_len(n - m + 1L)
    out <- do.call(cbind, lapply(seq_len(m), function(j) vals[rows + j - 1L, , drop = FALSE]))
    lags <- seq_len(m) - 1L
    colnames(out) <- if (is.null(base) || ncol(vals) == 1L) {
        paste0("lag", lags)
    } else {
        paste0(rep(base, m), "_lag", rep(lags, each = ncol(vals)))
    }
    storage.mode(out) <- "double"
    out
}
