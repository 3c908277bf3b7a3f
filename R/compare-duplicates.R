# Models the MCS treats as one, or ranks by sign alone: exact duplicates and
# models whose losses differ by a constant.

# Exact duplicates are one model to the procedure, the first of them (their
# rows are put back beside it at the end, with its results): `first` names
# each model's, `kept` the models kept. `shifted` are the pairs of kept
# models that differ by a nonzero constant, by their positions in `kept`.
fold_duplicates <- function(x) {
    pairs <- constant_pairs(x)
    same <- pairs[pairs$diff == 0, , drop = FALSE]
    first <- seq_len(ncol(x))
    for (r in seq_len(nrow(same))) {
        if (first[same$j[r]] == same$j[r]) first[same$j[r]] <- first[same$i[r]]
    }
    kept <- which(first == seq_len(ncol(x)))
    shifted <- pairs[pairs$diff != 0 & pairs$i %in% kept & pairs$j %in% kept, , drop = FALSE]
    shifted[c("i", "j")] <- lapply(shifted[c("i", "j")], match, kept)
    list(first = first, kept = kept, shifted = shifted)
}

# The pairs of models whose losses differ by a constant, up to the rounding
# of the values: i < j and diff = L_i - L_j (0 for exact duplicates). Such
# columns have the same projections once centred, so two projections of
# every column (one pass over the losses) and a sort leave only the pairs
# with matching projections to be compared in full.
constant_pairs <- function(x) {
    n <- nrow(x)
    m <- ncol(x)
    out <- data.frame(i = integer(0), j = integer(0), diff = numeric(0))
    attr(out, "compared") <- 0L
    size <- apply(abs(x), 2L, max)
    # Fixed weightings of the time points (the user's generator is left alone).
    w <- cbind(cos(2.399963 * seq_len(n)), sin(0.7548777 * seq_len(n) + 1))
    proj <- crossprod(sweep(x, 2L, colMeans(x)), w)
    # The projections of such a pair differ by the rounding of the
    # centring and the sums alone.
    slack <- (256 + 4 * n) * .Machine$double.eps * colSums(abs(w))
    o <- order(proj[, 1L])
    ps <- proj[o, 1L]
    count <- findInterval(ps + slack[1L] * max(size), ps) - seq_len(m)
    if (!sum(count)) return(out)
    a <- rep(seq_len(m), count)
    i <- o[a]
    j <- o[a + sequence(count)]
    mag <- pmax(size[i], size[j])
    near <- abs(proj[i, 1L] - proj[j, 1L]) <= slack[1L] * mag &
        abs(proj[i, 2L] - proj[j, 2L]) <= slack[2L] * mag
    if (!any(near)) return(out)
    first <- pmin(i, j)[near]
    j <- pmax(i, j)[near]
    i <- first
    mag <- mag[near]
    d <- x[, i, drop = FALSE] - x[, j, drop = FALSE]
    flat <- is_flat(d, mag)
    diff <- colMeans(d[, flat, drop = FALSE])
    diff[abs(diff) <= 64 * .Machine$double.eps * mag[flat]] <- 0
    found <- data.frame(i = i[flat], j = j[flat], diff = diff)
    out <- found[order(found$i, found$j), , drop = FALSE]
    attr(out, "compared") <- length(i)
    out
}

# The rows of exact duplicates put back after the model that stood for them,
# with its results, and the groups recorded.
with_duplicates <- function(out, groups) {
    groups <- groups[lengths(groups) > 1L]
    if (!length(groups)) return(out)
    attrs <- attributes(out)
    rows <- unlist(lapply(out$model, function(nm) {
        g <- groups[[nm]]
        rep(match(nm, out$model), if (is.null(g)) 1L else length(g))
    }))
    names_out <- unlist(lapply(out$model, function(nm) if (is.null(groups[[nm]])) nm else groups[[nm]]))
    df <- plain_frame(out)[rows, , drop = FALSE]
    df$model <- names_out
    rownames(df) <- NULL
    attrs$row.names <- seq_len(nrow(df))
    attrs$names <- names(df)
    attributes(df) <- attrs
    attr(df, "duplicates") <- unname(groups)
    df
}
