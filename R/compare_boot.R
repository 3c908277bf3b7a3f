# The resampling shared by spa_test(), stepm_test() and mcs(): one block
# bootstrap of the column means of a T x k matrix, every column resampled
# with the same blocks, and the argument checks the three share.
#
# The driver runs on the time index 1..T, so that the package's engine draws
# the blocks (every back end, set.seed reproducibility, progress) while the
# statistic turns a batch of index resamples into the k means at once: the
# counts of each time index in a resample, times the centred matrix, is the
# resample's column sums. That costs one matrix product per batch instead of
# k bootstraps, whatever the block length.

compare_schemes <- c("stationary", "circular", "moving")

# The k means of each resample of the centred columns, as a statistic on a
# batch of index resamples (T x b). Built here so that a worker receives the
# centred matrix and nothing of the caller's frame.
index_means <- function(centred) {
    force(centred)
    n <- nrow(centred)
    function(idx) {
        b <- ncol(idx)
        rows <- nrow(idx)
        counts <- tabulate(as.integer(idx) + rep((seq_len(b) - 1L) * n, each = rows), n * b)
        dim(counts) <- c(n, b)
        crossprod(counts, centred) / rows
    }
}

# R x k deviations of the resamples' column means from the data's, with the
# means themselves and the block length used. The engine is reached here
# and nowhere else.
mean_deviations <- function(x, R, sim, block_len, par_args, progress) {
    means <- colMeans(x)
    centred <- sweep(x, 2L, means)
    run <- do.call(ts_boot, c(list(as.double(seq_len(nrow(x))), index_means(centred), R,
                                   sim = sim, block_len = block_len, batch = TRUE,
                                   progress = progress), par_args))
    dev <- run$t
    colnames(dev) <- colnames(x)
    # The i.i.d. standard errors of the means: the scale a bootstrap
    # standard error is judged zero against.
    list(means = means, dev = dev, scale = sqrt(colMeans(centred^2) / nrow(x)))
}

# A matrix of losses (or differentials) with the checks every procedure
# shares; `what` names the argument.
check_loss_matrix <- function(x, what, min_cols = 1L) {
    if (is.data.frame(x)) {
        if (!all(vapply(x, is.numeric, TRUE))) stop_arg(sprintf("%s must have numeric columns only", what))
        x <- as.matrix(x)
    }
    if (!is.numeric(x) || (is.array(x) && length(dim(x)) > 2L)) {
        stop_arg(sprintf("%s must be a numeric vector, matrix or data frame", what))
    }
    x <- if (is.matrix(x)) unclass(x)[, , drop = FALSE] else matrix(as.double(x), ncol = 1L)
    attr(x, "tsp") <- NULL
    storage.mode(x) <- "double"
    if (!all(is.finite(x))) stop_arg(sprintf("%s must not contain missing or infinite values", what))
    if (nrow(x) < 2L) stop_arg(sprintf("%s must have at least 2 observations", what))
    if (ncol(x) < min_cols) {
        stop_arg(sprintf("%s must hold at least %d models (columns), not %d", what, min_cols, ncol(x)))
    }
    x
}

model_names <- function(x, prefix) {
    nm <- colnames(x)
    if (is.null(nm)) nm <- paste0(prefix, seq_len(ncol(x)))
    nm[is.na(nm) | !nzchar(nm)] <- paste0(prefix, which(is.na(nm) | !nzchar(nm)))
    make.unique(nm)
}

# Loss differentials benchmark - model (positive: the model did better),
# from the losses or given directly.
loss_differentials <- function(benchmark, models, differentials) {
    given_losses <- !is.null(benchmark) || !is.null(models)
    if (given_losses && !is.null(differentials)) {
        stop_arg("give benchmark and models, or differentials, not both")
    }
    if (!is.null(differentials)) {
        d <- check_loss_matrix(differentials, "differentials")
        colnames(d) <- model_names(d, "model")
        attr(d, "magnitude") <- apply(abs(d), 2L, max)
        attr(d, "what") <- "differentials"
        return(d)
    }
    if (is.null(benchmark)) stop_arg("benchmark, the benchmark's losses, is missing")
    if (is.null(models)) stop_arg("models, the models' losses, is missing")
    b <- check_loss_matrix(benchmark, "benchmark")
    if (ncol(b) != 1L) stop_arg(sprintf("benchmark must be one series of losses, not %d columns", ncol(b)))
    m <- check_loss_matrix(models, "models")
    if (nrow(m) != nrow(b)) {
        stop_arg(sprintf("benchmark and models must have the same length: %d and %d observations",
                         nrow(b), nrow(m)))
    }
    d <- as.vector(b) - m
    colnames(d) <- model_names(m, "model")
    attr(d, "magnitude") <- pmax(max(abs(b)), apply(abs(m), 2L, max))
    attr(d, "what") <- "loss differentials (benchmark minus models)"
    d
}

# Columns whose values do not vary have no sampling variance: the
# statistics would divide by zero. A difference of two series is constant
# when it varies by no more than the rounding of the values it came from,
# whose sizes are `magnitude` (one per column).
is_flat <- function(x, magnitude) {
    spread <- apply(x, 2L, function(v) max(v) - min(v))
    spread <= 64 * .Machine$double.eps * magnitude
}

check_not_constant <- function(d, what) {
    flat <- which(is_flat(d, attr(d, "magnitude")))
    if (length(flat)) {
        stop_arg(sprintf("the %s of %s are constant, so they have no variance to test with", what,
                         paste0('"', colnames(d)[flat[seq_len(min(3L, length(flat)))]], '"',
                                collapse = ", ")))
    }
}

# The block length for the scheme: a number, or the largest of the columns'
# choices by the Politis-White rule ("auto") or a statistic-aware rule for
# their means ("hhj", "nppi"), as ts_boot() chooses for a matrix series.
compare_block_len <- function(block_len, x, sim) {
    n <- nrow(x)
    stationary <- sim == "stationary"
    if (is.character(block_len) && length(block_len) == 1L && !is.na(block_len) &&
        block_len %in% c("auto", "hhj", "nppi")) {
        if (block_len == "nppi" && stationary) {
            stop_arg('block_len = "nppi" is not available for the stationary scheme: use "auto" or "hhj"')
        }
        if (n < 8L) stop_arg(sprintf('block_len = "%s" needs at least 8 observations, not %d', block_len, n))
        len <- if (block_len == "auto") {
            max(block_length(x, round = !stationary)[, if (stationary) "stationary" else "circular"])
        } else {
            max(vapply(seq_len(ncol(x)), function(j) {
                block_length(x[, j], block_len, scheme = sim)$len
            }, 1))
        }
        len <- min(max(len, 1), n)
        return(list(len = if (stationary) len else ceiling(len), rule = block_len))
    }
    ok <- is_number(block_len) && is.finite(block_len) && block_len >= 1 && block_len <= n &&
        (stationary || block_len == round(block_len))
    if (!ok) {
        stop_arg(sprintf('block_len must be "auto", "hhj"%s or %s between 1 and the number of observations (%d)',
                         if (stationary) "" else ', "nppi"',
                         if (stationary) "a number" else "a whole number", n))
    }
    list(len = as.double(block_len), rule = "given")
}

# The options every procedure takes, checked in one order; the parallel
# options go to the driver as they are.
compare_options <- function(R, sim, parallel, ncpus, cl, progress) {
    R <- check_whole(R, "R", 2)
    sim <- choose_arg(sim, compare_schemes, "sim")
    parallel <- choose_arg(parallel, c("no", "multicore", "snow", "future"), "parallel")
    progress <- check_logical_flag(progress, "progress")
    list(R = R, sim = sim, par_args = list(parallel = parallel, ncpus = ncpus, cl = cl),
         progress = progress)
}

check_level <- function(alpha) {
    if (!(is_number(alpha) && alpha > 0 && alpha < 1)) {
        stop_arg("alpha must be a single number between 0 and 1")
    }
    as.double(alpha)
}

# Bootstrap standard errors of the means, sqrt(mean of squared deviations).
# Resamples that all give the data's means leave only rounding in the
# deviations: a standard error below 1e-8 of `scale` is taken for zero.
boot_scale <- function(dev, names, scale) {
    s <- sqrt(colMeans(dev^2))
    flat <- s <= 1e-8 * scale
    if (any(flat)) no_boot_variance(names[flat])
    s
}

# A zero standard error: the resampled means never moved (blocks as long as
# the series, or losses that differ by a constant).
no_boot_variance <- function(names) {
    stop_arg(sprintf(paste("the resampled mean differentials of %s never vary, so they have no",
                           "bootstrap standard error: use shorter blocks"),
                     paste0('"', names[seq_len(min(3L, length(names)))], '"', collapse = ", ")))
}

compare_header <- function(x) {
    cat(sprintf("  %d observations, %s bootstrap, %s %s%s, R = %d\n",
                attr(x, "n"), attr(x, "sim"),
                if (attr(x, "sim") == "stationary") "mean block length" else "block length",
                format(signif(attr(x, "block_len"), 4L)),
                if (attr(x, "block_len_rule") == "given") "" else
                    sprintf(" (%s)", attr(x, "block_len_rule")),
                attr(x, "R")))
}

print_frame <- function(x, digits) {
    df <- as.data.frame(unclass(x), stringsAsFactors = FALSE)
    attributes(df) <- attributes(df)[c("names", "row.names", "class")]
    class(df) <- "data.frame"
    print(df, digits = digits, row.names = FALSE)
}

set_compare_attrs <- function(out, n, sim, bl, R, extra = list()) {
    attrs <- c(list(n = n, sim = sim, block_len = bl$len, block_len_rule = bl$rule, R = R), extra)
    for (a in names(attrs)) attr(out, a) <- attrs[[a]]
    out
}
