# Kernel estimates for a real-valued Markov chain: the transition density, the
# small-set statistics that choose a regeneration set, and the smoothed Markov
# bootstrap path.

check_states <- function(v, arg) {
    if (!is.numeric(v) || !is.null(dim(v)) || anyNA(v) || any(!is.finite(v))) {
        stop_arg(sprintf("%s must be a numeric vector of finite values", arg))
    }
    as.double(v)
}

transition_density <- function(x, h = stats::bw.nrd0(x),
                               u = seq(min(x), max(x), length.out = 50), v = u) {
    x <- check_complete_series(x)
    h <- check_positive(h, "h")
    u <- check_states(u, "u")
    v <- check_states(v, "v")
    .Call(ximra_naradamar_direct, u, v, x, h)
}

smallset_stats <- function(x, center = stats::median(x),
                           radii = stats::sd(x) * seq(0.1, 1, by = 0.1),
                           h = stats::bw.nrd0(x),
                           grid = seq(min(x), max(x), length.out = 100)) {
    x <- check_complete_series(x)
    center <- check_finite(center, "center")
    if (!is.numeric(radii) || length(radii) < 1L || anyNA(radii) ||
        any(!is.finite(radii)) || any(radii < 0)) {
        stop_arg("radii must be a numeric vector of finite values >= 0")
    }
    radii <- as.double(radii)
    h <- check_positive(h, "h")
    grid <- check_states(grid, "grid")
    if (length(grid) < 1L || is.unsorted(grid)) {
        stop_arg("grid must be a non-empty increasing vector")
    }

    f <- .Call(ximra_naradamar_direct, grid, grid, x, h)
    # Only the pairs inside the largest small set enter a sum, so only their
    # densities are estimated; one routine call each keeps the estimate the
    # same as the one on the grid.
    n <- length(x)
    r_max <- max(radii)
    lo <- center - r_max
    hi <- center + r_max
    inside <- x >= lo & x <= hi
    pairs <- which(inside[-n] & inside[-1L])
    pair_dens <- rep(NA_real_, n - 1L)
    for (i in pairs) {
        pair_dens[i] <- .Call(ximra_naradamar_direct, x[i], x[i + 1L], x, h)
    }
    st <- .Call(ximra_epsilon_stats, grid, f, x, center, radii, pair_dens)
    data.frame(radius = radii, delta = st$delta, N_eps = st$N_eps)
}

markov_plan <- function(x, h, labels = NULL) {
    if (NCOL(x) > 1L) {
        stop_arg(sprintf(paste("%s must be univariate: the smoothed Markov bootstrap estimates",
                               "the transition density of one real-valued chain"), user_arg("x", labels)))
    }
    src <- check_complete_series(x, labels = labels)
    # The path is equivariant in the scale of the series and its bandwidth:
    # values whose variance or kernel sums would overflow or sink into
    # subnormals are taken at the scale of the largest one and scaled back.
    big <- max(abs(src))
    scale <- if (big > 1e100 || (big > 0 && big < 1e-100)) big else 1
    if (is.null(h)) h <- stats::bw.nrd0(src / scale) * scale
    h <- check_positive(h, "h")
    n <- length(src)
    # A one-column matrix stays one.
    restore <- value_restorer(list(x = x), n)
    path <- function() {
        if (scale == 1) return(.Call(ximra_mark_boot_path, numeric(n), src, h))
        .Call(ximra_mark_boot_path, numeric(n), src / scale, h / scale) * scale
    }
    draw <- function() restore(path())
    # Each state depends on the one before: one call per path.
    draw_batch <- function(k) vapply(seq_len(k), function(i) path(), numeric(n))
    list(draw = draw, n = n, h = h, draw_batch = draw_batch,
         batch_data = function() matrix(src, ncol = 1L), n_values = n)
}

markov_resample <- function(x, h = stats::bw.nrd0(x)) {
    # The default bandwidth is that of the checked series, not of x as given.
    markov_plan(x, if (missing(h)) NULL else h)$draw()
}
