# Block resamples of random fields on 2-D and 3-D grids, their driver
# field_boot(), and tile copies between arrays.

as_field <- function(x, arg = "x") {
    d <- dim(x)
    if (!is.numeric(x) || !(length(d) %in% 2:3)) {
        stop_arg(sprintf("%s must be a numeric matrix or 3-D array", arg))
    }
    if (any(d < 1L)) stop_arg(sprintf("%s must not have an empty dimension", arg))
    d
}

as_double_array <- function(x) {
    if (!is.double(x)) storage.mode(x) <- "double"
    x
}

# Extents given once for every dimension or once per dimension.
check_extents <- function(v, arg, upper, upper_label) {
    k <- length(upper)
    msg <- sprintf("%s must be whole numbers between 1 and %s", arg, upper_label)
    if (!is.numeric(v) || !(length(v) %in% c(1L, k)) || anyNA(v) ||
        any(!is.finite(v)) || any(v != round(v))) {
        stop_arg(msg)
    }
    v <- rep_len(v, k)
    if (any(v < 1 | v > upper)) stop_arg(msg)
    as.integer(v)
}

check_dim_out <- function(dim_out, k) {
    ok <- is.numeric(dim_out) && length(dim_out) == k && !anyNA(dim_out) &&
        all(is.finite(dim_out)) && all(dim_out == round(dim_out)) &&
        all(dim_out >= 1 & dim_out <= .Machine$integer.max)
    if (!ok) stop_arg("dim_out must be whole numbers >= 1, one per dimension of x")
    as.integer(dim_out)
}

sub_array <- function(y, keep) do.call(`[`, c(list(y), keep, list(drop = FALSE)))

# The target is allocated a whole number of blocks large along every
# dimension, since the routines place whole blocks only, and cut to dim_out
# afterwards.
field_target <- function(tdim) {
    y <- numeric(prod(tdim))
    dim(y) <- tdim
    y
}

field_plan <- function(x, block_dim, type, dim_out) {
    d <- as_field(x)
    if (identical(block_dim, "auto")) block_dim <- field_block_dim(x, type, round = TRUE)
    b <- check_extents(block_dim, "block_dim", d, "dim(x)")
    a <- check_dim_out(dim_out, length(d))
    method <- c(moving = 1L, nonoverlapping = 2L, circular = 3L)[[type]]
    src <- as_double_array(x)
    dimnames(src) <- NULL
    if (type == "circular") {
        # The routine does not wrap positions: a block starting near the far
        # edge reads on into b - 1 further positions, which hold the field
        # again from its start.
        wrap <- lapply(seq_along(d), function(i) c(seq_len(d[i]), seq_len(b[i] - 1L)))
        src <- sub_array(src, wrap)
    }
    tdim <- as.integer(ceiling(a / b) * b)
    trim <- any(tdim != a)
    keep <- lapply(a, seq_len)
    dn <- if (identical(a, d)) dimnames(x) else NULL
    draw <- function() {
        y <- .Call(ximra_fieldbootP_random_fill, field_target(tdim), src, d, b, method)
        if (trim) y <- sub_array(y, keep)
        if (!is.null(dn)) dimnames(y) <- dn
        y
    }
    # Blocks are placed with the last dimension outermost, so k targets
    # stacked along it take the k resamples' draws in one call; the batch is
    # an array with the resample index last.
    last <- length(tdim)
    draw_batch <- function(k) {
        big <- tdim
        big[last] <- big[last] * k
        y <- .Call(ximra_fieldbootP_random_fill, field_target(big), src, d, b, method)
        dim(y) <- c(tdim, k)
        if (trim) y <- sub_array(y, c(keep, list(seq_len(k))))
        if (!is.null(dn)) dimnames(y) <- c(dn, list(NULL))
        y
    }
    batch_data <- function() {
        y <- as_double_array(x)
        dim(y) <- c(d, 1L)
        if (!is.null(dimnames(x))) dimnames(y) <- c(dimnames(x), list(NULL))
        y
    }
    list(draw = draw, block_dim = b, dim_out = a, draw_batch = draw_batch,
         batch_data = batch_data, n_values = prod(as.double(a)))
}

field_resample <- function(x, block_dim,
                           type = c("moving", "nonoverlapping", "circular"),
                           dim_out = dim(x)) {
    type <- choose_arg(type, c("moving", "nonoverlapping", "circular"), "type")
    field_plan(x, block_dim, type, dim_out)$draw()
}

# Tile origins of one dimension: whole numbers that keep a tile of extent e
# inside an extent d.
check_origins <- function(origins, d, e) {
    k <- length(d)
    msg <- paste("origins must be a list of one non-empty vector per dimension of x,",
                 "with values between 1 and dim(x) - tile_dim + 1")
    if (!is.list(origins) || length(origins) != k) stop_arg(msg)
    lapply(seq_len(k), function(i) {
        o <- origins[[i]]
        ok <- is.numeric(o) && length(o) >= 1L && !anyNA(o) && all(is.finite(o)) &&
            all(o == round(o)) && all(o >= 1 & o <= d[i] - e[i] + 1)
        if (!ok) stop_arg(msg)
        as.integer(o)
    })
}

tile_resample <- function(x, tile_dim, origins = NULL, dim_out = dim(x)) {
    d <- as_field(x)
    k <- length(d)
    e <- check_extents(tile_dim, "tile_dim", d, "dim(x)")
    a <- check_dim_out(dim_out, k)
    origins <- if (is.null(origins)) lapply(d - e + 1L, seq_len) else check_origins(origins, d, e)
    # The tile routines work on 3-D arrays; a matrix is a field of one slice.
    src <- as_double_array(x)
    dimnames(src) <- NULL
    if (k == 2L) {
        dim(src) <- c(d, 1L)
        e <- c(e, 1L)
        a3 <- c(a, 1L)
        origins <- c(origins, list(1L))
    } else {
        a3 <- a
    }
    tdim <- as.integer(ceiling(a3 / e) * e)
    # Target origins of the tiles, dimension 1 fastest.
    at <- expand.grid(lapply(1:3, function(i) seq.int(1L, tdim[i], by = e[i])))
    ti <- as.integer(at[[1L]])
    tj <- as.integer(at[[2L]])
    tk <- as.integer(at[[3L]])
    y <- .Call(ximra_fill_tiles_3d_random, field_target(tdim), src, ti, tj, tk,
               origins[[1L]], origins[[2L]], origins[[3L]], e)
    if (any(tdim != a3)) y <- sub_array(y, lapply(a3, seq_len))
    if (k == 2L) dim(y) <- a
    if (identical(a, d)) dimnames(y) <- dimnames(x)
    y
}

as_origin_matrix <- function(o, k, arg) {
    if (is.numeric(o) && is.null(dim(o)) && length(o) == k) o <- matrix(o, nrow = 1L)
    ok <- is.numeric(o) && is.matrix(o) && ncol(o) == k && !anyNA(o) &&
        all(is.finite(o)) && all(o == round(o))
    if (!ok) {
        stop_arg(sprintf("%s must be a matrix of whole numbers with one column per dimension", arg))
    }
    o
}

inside <- function(o, e, d) {
    all(o >= 1) && all(sweep(o, 2L, e, `+`) - 1 <= rep(d, each = nrow(o)))
}

tile_copy <- function(target, source, target_origins, source_origins, tile_dim) {
    dt <- as_field(target, "target")
    ds <- as_field(source, "source")
    k <- length(dt)
    if (length(ds) != k) stop_arg("target and source must have the same number of dimensions")
    e <- check_extents(tile_dim, "tile_dim", pmin(dt, ds), "the extents of target and source")
    to <- as_origin_matrix(target_origins, k, "target_origins")
    so <- as_origin_matrix(source_origins, k, "source_origins")
    if (nrow(to) != nrow(so)) {
        stop_arg("target_origins and source_origins must have the same number of rows")
    }
    # The routine trusts every tile to lie inside both arrays.
    if (!inside(to, e, dt)) stop_arg("target_origins must place every tile inside target")
    if (!inside(so, e, ds)) stop_arg("source_origins must place every tile inside source")

    tgt <- as_double_array(target)
    src <- as_double_array(source)
    if (k == 2L) {
        dim(tgt) <- c(dt, 1L)
        dim(src) <- c(ds, 1L)
        to <- cbind(to, 1)
        so <- cbind(so, 1)
        e <- c(e, 1L)
    }
    storage.mode(to) <- "integer"
    storage.mode(so) <- "integer"
    y <- .Call(ximra_fill_tiles_3d, tgt, src, to[, 1L], to[, 2L], to[, 3L],
               so[, 1L], so[, 2L], so[, 3L], e)
    if (k == 2L) {
        dim(y) <- dt
        dimnames(y) <- dimnames(target)
    }
    y
}

field_boot <- function(x, statistic, R,
                       sim = c("moving", "nonoverlapping", "circular"),
                       block_dim, ..., dim_out = dim(x),
                       parallel = c("no", "multicore", "snow", "future"),
                       ncpus = getOption("boot.ncpus", 1L), cl = NULL,
                       progress = interactive(), batch = FALSE, threads = NULL) {
    call <- match.call()
    if (missing(x)) stop_arg("x, the field, is missing")
    if (missing(statistic)) stop_arg("statistic is missing")
    if (missing(R)) stop_arg("R, the number of replicates, is missing")
    formals_here <- formals(sys.function())
    parallel_default <- missing(parallel)
    sim <- choose_arg(sim, eval(formals_here$sim), "sim")
    opts <- driver_preamble(statistic, R, parallel, ncpus, cl, progress, batch, capture_dots(...), call,
                            formals_here, "field_boot", threads, parallel_default)
    if (missing(block_dim)) stop_arg("block_dim, the block extents, is missing")
    as_field(x)
    if (!all(is.finite(x))) stop_arg("x must not contain missing or infinite values")
    plan <- field_plan(x, block_dim, sim, dim_out)

    run <- driver_run(opts, plan, x)

    new_boot(list(
        t0 = run$t0, t = run$t, R = opts$R, data = x, seed = run$seed,
        statistic = opts$statistic,
        sim = "model", stype = "i", call = call,
        l = paste(plan$block_dim, collapse = " x "),
        n.sim = plan$dim_out, endcorr = wraps(sim),
        scheme = sim, block_dim = plan$block_dim, dim_out = plan$dim_out))
}
