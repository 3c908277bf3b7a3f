# The resampling shared by spa_test(), stepm_test() and mcs(): one block
# bootstrap of the column means of a T x k matrix, every column resampled
# with the same blocks, and the argument checks the three share.
#
# The driver runs on the time index 1..T, so that the package's engine draws
# the blocks (every back end, set.seed reproducibility, progress) while the
# statistic turns a batch of index resamples into the k means (and their
# block standard errors) at once, from the block sums of all k columns:
# one pass over a resample's blocks instead of k bootstraps.

compare_schemes <- c("stationary", "circular", "moving")

# The k means of each resample of the centred columns, and with `block_se`
# the standard error of each from the resample's own blocks, as a statistic
# on a batch of index resamples (T x b). A resample is read as blocks
# (start, length): whole blocks of length l end to end for the circular and
# moving schemes (the last one cut), runs of consecutive time points for the
# stationary one (which wraps). A block's column sums are one difference of
# prefix sums of the series laid twice, so a resample costs (its blocks x k)
# and not T x k. Built here so that a worker receives the prefix sums and
# nothing of the caller's frame.
index_block_means <- function(centred, sim, block_len, block_se, block_cov = FALSE) {
    n <- nrow(centred)
    # Transposed, so that the prefix sums at a time point are one column.
    cum_t <- t(rbind(0, apply(rbind(centred, centred), 2L, cumsum)))
    fixed_len <- if (!random_lengths(sim)) as.integer(block_len)
    function(idx) {
        rows <- nrow(idx)
        idx <- matrix(as.integer(idx), rows)
        if (is.null(fixed_len)) {
            starts <- rbind(TRUE, idx[-1L, , drop = FALSE] != idx[-rows, , drop = FALSE] %% n + 1L)
        } else {
            pos <- seq(1L, rows, by = fixed_len)
            len <- c(pos[-1L], rows + 1L) - pos
        }
        k <- nrow(cum_t)
        out <- matrix(0, ncol(idx), if (block_cov) k + k * k else if (block_se) 2L * k else k)
        for (r in seq_len(ncol(idx))) {
            if (is.null(fixed_len)) {
                pos <- which(starts[, r])
                len <- c(pos[-1L], rows + 1L) - pos
            }
            a <- idx[pos, r]
            sums <- cum_t[, a + len, drop = FALSE] - cum_t[, a, drop = FALSE]
            # Sums over the blocks as matrix products (quicker than rowSums).
            if (block_cov) {
                # The k x k block covariance of the resample's means, for
                # the standard error of any contrast of them.
                means <- as.vector(sums %*% rep(1 / rows, length(a)))
                centred_sums <- sums - means %o% len
                out[r, ] <- c(means, tcrossprod(centred_sums) / rows^2)
                next
            }
            if (!block_se) {
                out[r, ] <- sums %*% rep(1 / rows, length(a))
                next
            }
            tot <- sums %*% cbind(1, len)
            means <- tot[, 1L] / rows
            # sum_b (S_b - L_b mean)^2 expanded: the columns are centred, so
            # the mean is small against the block sums and nothing cancels.
            ss <- as.vector((sums * sums) %*% rep(1, length(a))) - 2 * means * tot[, 2L] +
                means^2 * sum(len^2)
            # Over n^2 - sum L^2, as resample_mean_variance() says why.
            out[r, ] <- c(means, sqrt(pmax(ss, 0) / (rows^2 - sum(len^2))))
        }
        out
    }
}

# The matching standard error of each column's mean on the data: the
# bootstrap variance of the resample mean in closed form, which the
# resamples' block estimates average to (R/ci-block_variance.R).
matching_se <- function(centred, sim, block_len) {
    sqrt(pmax(block_mean_variance(centred, block_len, sim), 0))
}

# The bootstrap expectation of a moving-block resample's column means (of
# the centred columns): position p of the resample is offset (p - 1) mod l
# in a block that starts uniformly on 1..n - l + 1.
moving_centre <- function(centred, block_len) {
    n <- nrow(centred)
    l <- as.integer(block_len)
    starts <- n - l + 1L
    cum <- rbind(0, apply(centred, 2L, cumsum))
    offsets <- seq_len(l) - 1L
    at_offset <- (cum[starts + offsets + 1L, , drop = FALSE] - cum[offsets + 1L, , drop = FALSE]) / starts
    colSums(tabulate((seq_len(n) - 1L) %% l + 1L, l) * at_offset) / n
}

# R x k deviations of the resamples' column means from the data's, with the
# means themselves and the block length used; with `block_se`, the R x k
# standard errors of the resamples' means from their blocks and the data's
# matching ones. The engine is reached here and nowhere else.
mean_deviations <- function(x, R, sim, block_len, par_args, progress, block_se = FALSE,
                            block_cov = FALSE) {
    means <- colMeans(x)
    centred <- sweep(x, 2L, means)
    k <- ncol(x)
    check_memory(4 * replicate_bytes(R, k * (1 + block_se), par_args), "R", R)
    run <- do.call(ts_boot, c(list(as.double(seq_len(nrow(x))),
                                   index_block_means(centred, sim, block_len, block_se, block_cov), R,
                                   sim = sim, block_len = block_len, batch = TRUE,
                                   progress = progress, rng = "r"), par_args))
    dev <- run$t[, seq_len(k), drop = FALSE]
    # Moving blocks reach the ends of the series less often than its middle,
    # so a resample's mean is centred at its bootstrap expectation, not at
    # the data's mean (Lahiri 1992); the other schemes wrap and the two agree.
    if (!wraps(sim)) dev <- dev - rep(moving_centre(centred, block_len), each = nrow(dev))
    colnames(dev) <- colnames(x)
    # The i.i.d. standard errors of the means: the scale a bootstrap
    # standard error is judged zero against.
    out <- list(means = means, dev = dev, scale = sqrt(colMeans(centred^2) / nrow(x)))
    if (block_se) {
        out$se_star <- run$t[, k + seq_len(k), drop = FALSE]
        out$se_data <- matching_se(centred, sim, block_len)
    }
    # R x k^2: the resamples' block covariances, column (j - 1) k + i for
    # entry (i, j).
    if (block_cov) out$cov_star <- run$t[, k + seq_len(k * k), drop = FALSE]
    out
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

# The models' names: the columns', or prefix1, prefix2, ... where there are
# none. Repeated names would make the rows of a result ambiguous, so they are
# made unique, and the user is told.
model_names <- function(x, prefix, what) {
    nm <- colnames(x)
    if (is.null(nm)) nm <- paste0(prefix, seq_len(ncol(x)))
    nm[is.na(nm) | !nzchar(nm)] <- paste0(prefix, which(is.na(nm) | !nzchar(nm)))
    out <- make.unique(nm)
    renamed <- which(out != nm)
    if (length(renamed)) {
        shown <- renamed[seq_len(min(3L, length(renamed)))]
        message(sprintf("%s has repeated column names: %s %s renamed %s", what,
                        paste0('"', nm[shown], '"', collapse = ", "),
                        if (length(shown) == 1L) "is" else "are",
                        paste0('"', out[shown], '"', collapse = ", ")),
                if (length(renamed) > 3L) sprintf(" (and %d more)", length(renamed) - 3L) else "")
    }
    out
}

# Loss differentials benchmark - model (positive: the model did better),
# from the losses (or, with `gains`, from gains: model - benchmark) or given
# directly.
loss_differentials <- function(benchmark, models, differentials, gains = FALSE) {
    given_losses <- !is.null(benchmark) || !is.null(models)
    if (given_losses && !is.null(differentials)) {
        stop_arg("give benchmark and models, or differentials, not both")
    }
    if (!is.null(differentials)) {
        if (gains) {
            stop_arg(paste("gains = TRUE applies to benchmark and models: differentials are",
                           "always positive where the model did better"))
        }
        d <- check_loss_matrix(differentials, "differentials")
        colnames(d) <- model_names(d, "model", "differentials")
        attr(d, "magnitude") <- apply(abs(d), 2L, max)
        return(d)
    }
    noun <- if (gains) "gains" else "losses"
    if (is.null(benchmark)) stop_arg(sprintf("benchmark, the benchmark's %s, is missing", noun))
    if (is.null(models)) stop_arg(sprintf("models, the models' %s, is missing", noun))
    b <- check_loss_matrix(benchmark, "benchmark")
    if (ncol(b) != 1L) stop_arg(sprintf("benchmark must be one series of %s, not %d columns", noun, ncol(b)))
    m <- check_loss_matrix(models, "models")
    if (nrow(m) != nrow(b)) {
        stop_arg(sprintf("benchmark and models must have the same length: %d and %d observations",
                         nrow(b), nrow(m)))
    }
    d <- if (gains) m - as.vector(b) else as.vector(b) - m
    colnames(d) <- model_names(m, "model", "models")
    attr(d, "magnitude") <- pmax(max(abs(b)), apply(abs(m), 2L, max))
    d
}

# The direction a comparison tested, for the prints.
direction_label <- function(x) {
    if (isTRUE(attr(x, "gains"))) "larger expected gain" else "smaller expected loss"
}

# Columns whose values do not vary have no sampling variance: the
# statistics would divide by zero. A difference of two series is constant
# when it varies by no more than the rounding of the values it came from,
# whose sizes are `magnitude` (one per column).
is_flat <- function(x, magnitude) {
    spread <- apply(x, 2L, function(v) max(v) - min(v))
    spread <= 64 * .Machine$double.eps * magnitude
}

# The direction of each constant column, NA for the others: 1 or -1 where
# the constant is clearly positive or negative, 0 where it is zero up to the
# rounding of the values (the model's losses are the benchmark's).
constant_sign <- function(d) {
    magnitude <- attr(d, "magnitude")
    out <- rep(NA_real_, ncol(d))
    flat <- is_flat(d, magnitude)
    level <- colMeans(d[, flat, drop = FALSE])
    out[flat] <- sign(level) * (abs(level) > 64 * .Machine$double.eps * magnitude[flat])
    out
}

# The block length for the scheme: a number, or the largest of the columns'
# choices by the Politis-White rule ("auto") or a statistic-aware rule for
# their means ("hhj", "nppi"), as ts_boot() chooses for a matrix series.
compare_block_len <- function(block_len, x, sim) {
    n <- nrow(x)
    stationary <- random_lengths(sim)
    if (names_block_rule(block_len)) {
        if (block_len == "nppi" && stationary) {
            stop_arg('block_len = "nppi" is not available for the stationary scheme: use "auto" or "hhj"')
        }
        if (n < 8L) stop_arg(sprintf('block_len = "%s" needs at least 8 observations, not %d', block_len, n))
        len <- rule_block_len(block_len, x, sim, stationary, rule_scheme = sim, by_column = TRUE)$len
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

# A line on the models whose differentials are constant: tested by their
# sign, without a bootstrap.
constant_note <- function(names, sign_k) {
    if (is.null(sign_k) || all(is.na(sign_k))) return(invisible())
    what <- c("behind the benchmark by a constant", "the benchmark's losses",
              "ahead of the benchmark by a constant")
    k <- which(!is.na(sign_k))
    cat(sprintf("Constant differentials: %s\n",
                paste(sprintf("%s (%s)", names[k], what[sign_k[k] + 2]), collapse = ", ")))
}

# The block length from the columns that vary; a rule with none left to
# apply to (every column constant) gives blocks of 1.
varying_block_len <- function(block_len, x, sim) {
    if (!ncol(x) && names_block_rule(block_len)) {
        return(list(len = 1, rule = block_len))
    }
    compare_block_len(block_len, x, sim)
}

# The options every procedure takes, checked in one order; the parallel
# options and threads go to the driver as ts_boot() takes them, threads
# checked here too, so that a wrong value stops the call before any work.
compare_options <- function(R, sim, parallel, ncpus, cl, progress, threads = NULL) {
    R <- check_whole(R, "R", 2)
    sim <- choose_arg(sim, compare_schemes, "sim")
    parallel <- choose_arg(parallel, c("no", "multicore", "snow", "future"), "parallel")
    progress <- check_logical_flag(progress, "progress")
    if (!is.null(threads)) threads <- check_threads(threads)
    list(R = R, sim = sim, par_args = list(parallel = parallel, ncpus = ncpus, cl = cl, threads = threads),
         progress = progress)
}

# TRUE and FALSE, the flag of earlier versions, mean the default way of
# studentizing and none.
check_studentize <- function(studentize) {
    if (is.logical(studentize) && length(studentize) == 1L && !is.na(studentize)) {
        return(if (studentize) "resample" else "none")
    }
    choose_arg(studentize, c("resample", "fixed", "none"), "studentize")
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
boot_scale <- function(dev, names, scale, constant = FALSE) {
    s <- sqrt(colMeans(dev^2))
    flat <- s <= 1e-8 * scale & !constant
    if (any(flat)) no_boot_variance(names[flat])
    s
}

# The statistics the SPA test and StepM compare, model by model: the
# data's t statistics and, for a recentring `shift` of the means, the
# resampled ones. "resample" studentizes every resample by its own block
# standard errors and the data by the matching ones; "fixed" uses one
# bootstrap standard error per model in every resample; "none" scales by
# 1 / sqrt(n). `se` is the data's standard error of each mean.
compare_statistics <- function(run, n, studentize) {
    means <- run$means
    dev <- run$dev
    # Differentials that are constant on the data: no variance, but a sign.
    sign_k <- run$constant
    if (is.null(sign_k)) sign_k <- rep(NA_real_, length(means))
    constant <- !is.na(sign_k)
    boot_se <- boot_scale(dev, names(means), run$scale, constant)
    R <- nrow(dev)
    if (studentize == "resample") {
        se <- run$se_data
        flat <- se <= 1e-8 * run$scale & !constant
        if (any(flat)) no_boot_variance(names(means)[flat])
        # A resample of one block has no spread among its blocks: it takes
        # the data's standard error.
        star_unit <- run$se_star
        one_block <- star_unit <= 1e-8 * rep(run$scale, each = R)
        star_unit[one_block] <- rep(se, each = R)[one_block]
        unit <- se
    } else {
        se <- boot_se
        unit <- if (studentize == "fixed") se else rep(1 / sqrt(n), length(means))
        star_unit <- rep(unit, each = R)
    }
    t <- means / unit
    if (any(constant)) {
        # A constant differential is certainly ahead of the benchmark, behind
        # it or level with it; its resampled deviations are zero.
        se[constant] <- 0
        t[constant] <- sign_k[constant] * Inf
        t[constant & sign_k == 0] <- 0
        star_unit <- matrix(star_unit, R)
        star_unit[, constant] <- Inf
    }
    list(means = means, se = se, t = t,
         star = function(shift = 0) (dev + rep(shift, each = R)) / star_unit)
}

# A zero standard error: the resampled means never moved (blocks as long as
# the series, or losses that differ by a constant).
no_boot_variance <- function(names) {
    stop_arg(sprintf(paste("the resampled mean differentials of %s never vary, so they have no",
                           "bootstrap standard error: use shorter blocks"),
                     paste0('"', names[seq_len(min(3L, length(names)))], '"', collapse = ", ")))
}

studentize_label <- function(studentize) {
    switch(studentize, resample = "studentized within each resample",
           fixed = "studentized by fixed bootstrap standard errors", none = "not studentized")
}

compare_header <- function(x) {
    cat(sprintf("  %d observations, %s bootstrap, %s %s%s, R = %d\n",
                attr(x, "n"), attr(x, "sim"),
                if (random_lengths(attr(x, "sim"))) "mean block length" else "block length",
                format(signif(attr(x, "block_len"), 4L)),
                if (attr(x, "block_len_rule") == "given") "" else
                    sprintf(" (%s)", attr(x, "block_len_rule")),
                attr(x, "R")))
}

# A comparison's table as a plain data frame, without the run's attributes.
plain_frame <- function(x) {
    df <- as.data.frame(unclass(x), stringsAsFactors = FALSE)
    attributes(df) <- attributes(df)[c("names", "row.names", "class")]
    class(df) <- "data.frame"
    df
}

# A table printed with its p-values of 0 shown as "< 1/R": no resample
# reached the statistic, which bounds the p-value, not sets it to 0.
print_frame <- function(x, digits, R = NULL) {
    df <- plain_frame(x)
    if (!is.null(R) && "p.value" %in% names(df)) {
        p <- df$p.value
        shown <- as.character(signif(p, digits))
        shown[p == 0] <- sprintf("< %s", format(signif(1 / R, 2L)))
        df$p.value <- shown
    }
    print(df, digits = digits, row.names = FALSE)
}

# The first `top` rows of a per-model table, with a count of the rest.
print_models <- function(models, top, digits, what) {
    top <- check_whole(top, "top", 0)
    if (!top || !nrow(models)) return(invisible())
    cat(sprintf("%s%s:\n", toupper(substring(what, 1L, 1L)), substring(what, 2L)))
    print(plain_frame(models[seq_len(min(top, nrow(models))), , drop = FALSE]), digits = digits,
          row.names = FALSE)
    if (nrow(models) > top) cat(sprintf("  ... and %d more (attr(x, \"models\"))\n", nrow(models) - top))
}

# Hansen's consistent recentring: the models clearly worse than the
# benchmark (below -sqrt(2 log log n) standard errors) keep their means in
# the resamples, the others are centred at zero.
consistent_shift <- function(means, se, n) {
    threshold <- se * sqrt(max(0, 2 * log(log(n))))
    means * (means < -threshold)
}

# The accessors a comparison's result answers to.
better_models <- function(x, ...) UseMethod("better_models")
critical_values <- function(x, ...) UseMethod("critical_values")
excluded_models <- function(x, ...) UseMethod("excluded_models")
included_models <- function(x, ...) UseMethod("included_models")

# Anything else is refused in the user's terms.
not_a_comparison <- function(of) {
    force(of)
    function(x, ...) stop_arg(sprintf("x must be a result of %s", of))
}
better_models.default <- not_a_comparison("spa_test or stepm_test")
critical_values.default <- not_a_comparison("spa_test or stepm_test")
excluded_models.default <- not_a_comparison("mcs")
included_models.default <- not_a_comparison("mcs")

set_compare_attrs <- function(out, n, sim, bl, R, extra = list()) {
    attrs <- c(list(n = n, sim = sim, block_len = bl$len, block_len_rule = bl$rule, R = R), extra)
    for (a in names(attrs)) attr(out, a) <- attrs[[a]]
    out
}
