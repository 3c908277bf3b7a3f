# Regeneration blocks: the runs of a series from just after one regeneration
# time up to and including the next. Regeneration times are the visits to an
# atom, or the times a regeneration indicator marks; an indicator describes
# the transitions (x[t], x[t + 1]), so it has length(x) - 1 elements.

regen_types <- c("logical", "integer", "double", "complex", "character", "raw")

regen_times <- function(x, atom, regen, labels = NULL) {
    if (is.null(atom) == is.null(regen)) stop_arg("give exactly one of atom and regen")
    if (!is.null(atom)) {
        if (length(atom) != 1L || is.na(atom)) stop_arg("atom must be a single value other than NA")
        times <- which(x == atom)
        if (length(times) < 2L) stop_arg(sprintf("%s must visit atom at least twice", user_arg("x", labels)))
    } else {
        if (!is.logical(regen) || length(regen) != length(x) - 1L) {
            stop_arg(sprintf("regen must be a logical vector of length length(%s) - 1", user_arg("x", labels)))
        }
        times <- which(regen)
        if (length(times) < 2L) stop_arg("regen must mark at least two regeneration times")
    }
    times
}

check_regen_series <- function(x, labels = NULL) {
    arg <- user_arg("x", labels)
    if (NCOL(x) > 1L) {
        stop_arg(sprintf(paste("%s must be univariate: the regenerative bootstrap cuts one chain",
                               "at its regeneration times"), arg))
    }
    if (!is.atomic(x) || !(typeof(x) %in% regen_types) || (!is.null(dim(x)) && NCOL(x) != 1L)) {
        stop_arg(sprintf("%s must be a logical, integer, double, complex, character or raw vector", arg))
    }
    if (length(x) < 2L) stop_arg(sprintf("%s must have at least 2 observations", arg))
}

block_table <- function(times) {
    list(starts = as.integer(times[-length(times)] + 1L),
         lens = as.integer(diff(times)))
}

regen_blocks <- function(x, atom = NULL, regen = NULL) {
    check_regen_series(x)
    tab <- block_table(regen_times(x, atom, regen))
    data.frame(start = tab$starts, length = tab$lens)
}

regen_plan <- function(x, atom, regen, n, labels = NULL) {
    check_regen_series(x, labels)
    offer_interrupt()
    tab <- block_table(regen_times(x, atom, regen, labels))
    offer_interrupt()
    n_out <- resolve_n(n, labels)
    src <- x
    if (!is.null(dim(src))) dim(src) <- NULL
    # The last block drawn is copied whole, so the fill may run up to
    # max(lens) - 1 values past n_out.
    fill_len <- n_out - 1 + max(tab$lens)
    type <- typeof(x)
    restore <- restorer(x, n_out)
    draw <- function() {
        target <- vector(type, fill_len)
        offer_interrupt()
        y <- .Call(ximra_regen_atom_draw_fill, target, src, tab$starts, tab$lens, n_out)
        offer_interrupt()
        length(y) <- n_out
        offer_interrupt()
        restore(y)
    }
    # The number of blocks of a resample depends on their lengths: one call
    # per resample. A batch is an n x k matrix of the series' type; a factor
    # keeps its levels.
    lev <- if (is.factor(x)) levels(x)
    cls <- if (is.factor(x)) oldClass(x)
    as_batch <- function(y, rows, k) {
        dim(y) <- c(rows, k)
        if (!is.null(lev)) {
            attr(y, "levels") <- lev
            oldClass(y) <- cls
        }
        y
    }
    draw_batch <- function(k) {
        y <- vapply(seq_len(k), function(i) {
            v <- .Call(ximra_regen_atom_draw_fill, vector(type, fill_len), src,
                       tab$starts, tab$lens, n_out)
            length(v) <- n_out
            v
        }, vector(type, n_out))
        as_batch(y, n_out, k)
    }
    batch_data <- function() {
        y <- src
        attributes(y) <- NULL
        as_batch(y, length(y), 1L)
    }
    # One resample with the blocks it is made of, for the interval code, as
    # the fill reports them: the last block cut at n_out, starts as positions
    # within the resample; `whole` counts the leading blocks that fit in n_out
    # uncut.
    blocks <- function() {
        b <- .Call(ximra_regen_blocks_draw_fill, vector(type, fill_len), src,
                   tab$starts, tab$lens, n_out)
        y <- b$y
        length(y) <- n_out
        lens <- b$lens
        starts <- cumsum(c(1L, lens[-length(lens)]))
        whole <- sum(cumsum(lens) <= n_out)
        lens[length(lens)] <- n_out - starts[length(lens)] + 1L
        list(y = restore(y), starts = starts, lens = lens, whole = whole)
    }
    list(draw = draw, n = n_out, n_blocks = length(tab$lens), draw_batch = draw_batch,
         batch_data = batch_data, n_values = n_out, blocks = blocks)
}

regen_resample <- function(x, atom = NULL, regen = NULL, n = length(x), draws = NULL) {
    if (is.null(draws)) return(regen_plan(x, atom, regen, n)$draw())
    check_regen_series(x)
    tab <- block_table(regen_times(x, atom, regen))
    ok <- is.numeric(draws) && !anyNA(draws) && all(draws == round(draws)) &&
        all(draws >= 1 & draws <= length(tab$lens))
    if (!ok) {
        stop_arg("draws must hold block numbers between 1 and the number of regeneration blocks")
    }
    draws <- as.integer(draws)
    src <- x
    if (!is.null(dim(src))) dim(src) <- NULL
    total <- sum(as.double(tab$lens[draws]))
    y <- .Call(ximra_regen_atom_fill, vector(typeof(x), total), src,
               tab$starts, tab$lens, draws)
    restorer(x, total)(y)
}

submax_atom <- function(x, atom) {
    x <- check_submax_series(x)
    atom <- check_finite(atom, "atom")
    regen_times(x, atom, NULL)
    .Call(ximra_theta_rb_submax, x, atom)
}

submax_regen <- function(x, regen, lower = -Inf, upper = Inf) {
    x <- check_submax_series(x)
    regen_times(x, NULL, regen)
    if (!is_number(lower)) stop_arg("lower must be a single number")
    if (!is_number(upper)) stop_arg("upper must be a single number")
    .Call(ximra_theta_submax, x, regen, as.double(lower), as.double(upper))
}

check_submax_series <- function(x) {
    if (!is.numeric(x) || (!is.null(dim(x)) && NCOL(x) != 1L)) {
        stop_arg("x must be a numeric vector or univariate time series")
    }
    if (length(x) < 2L) stop_arg("x must have at least 2 observations")
    as.double(x)
}
