# Studentization: the variances of the statistic on the data and on every
# resample, from the blocks they are made of, for the studentized intervals,
# with_variances() and var_t = TRUE.

# "mean": the closed forms for the sample mean through the blocks' means
# (Goetze and Kuensch; Lahiri ch. 6; the stationary scheme's own blocks),
# "jackknife": the delete-d block jackknife, consistent for quantiles too.
# "auto" takes the closed forms when the statistic is the mean of a
# univariate series, as its descriptor says (describe_statistic()).
stud_variances <- function(b, index, variance, par, progress, stat) {
    # Rebuilding the resamples sets the chunk streams; the user's state comes back.
    user <- save_seed()
    on.exit(restore_seed(user), add = TRUE)
    ctx <- resample_context(b)
    first <- chunk_resamples(ctx, 1L)
    for (r in seq_len(min(3L, length(first)))) {
        check_replay(stat(first[[r]]$y)[index], b$t[r, index])
    }
    univariate <- is.null(dim(b$data)) || NCOL(b$data) == 1L
    if (variance == "auto") {
        variance <- if (univariate && is_mean_at(b, index, stat)) "mean" else "jackknife"
    }
    if (variance == "mean" && !univariate) {
        stop_arg('variance = "mean" needs a univariate series; use "jackknife"')
    }
    if (scheme_has(b$scheme, "regenerative")) {
        return(regen_variances(b, index, variance, ctx, first, par, progress, stat))
    }
    n <- ctx$n
    if (variance == "mean") {
        stationary <- random_lengths(b$scheme)
        # The stationary scheme's resamples keep their own random blocks; its
        # bootstrap variance has the closed form of Politis and Romano.
        data_part <- if (stationary) {
            list(var_t0 = block_mean_variance(b$data, b$block_len, b$scheme), centre = mean(b$data))
        } else data_mean_variance(b)
        one <- function(s) resample_mean_variance(s$y, s$starts, s$lens)
        method <- if (stationary) "own blocks' means" else "block means"
    } else {
        d <- delete_d_length(n, b$block_len)
        step <- delete_d_step(d)
        v0 <- delete_d_jackknife(b$data, stat, index, d)
        if (!is.finite(v0)) stop_arg("the statistic is not finite on every block-deleted series")
        data_part <- list(var_t0 = v0, centre = b$t0[index])
        one <- function(s) delete_d_jackknife(s$y, stat, index, d, step)
        method <- sprintf("delete-%d block jackknife", d)
    }
    run <- function(i) {
        res <- if (i == 1L) first else chunk_resamples(ctx, i)
        vapply(res, one, numeric(1))
    }
    var_t <- as.vector(run_chunks(chunk_values(run), ctx$streams, 1L, par, progress))
    list(var_t0 = data_part$var_t0, var_t = var_t, centre = data_part$centre,
         method = method, variance = variance)
}

# Regenerative studentization as Bertail and Clemencon (2006) define it: each
# resample is its whole blocks (the block that passes n dropped), its
# statistic and variance are taken on them, and the estimate the root is
# centred at, which the interval is centred at too, is the statistic of the
# data's complete blocks. The mean by its ratio form, any other statistic by
# the jackknife over the blocks.
regen_variances <- function(b, index, variance, ctx, first, par, progress, stat) {
    pa <- b$plan_args
    tab <- block_table(regen_times(b$data, pa$atom, pa$regen))
    src <- b$data
    if (!is.null(dim(src))) dim(src) <- NULL
    first_row <- tab$starts[1L]
    last_row <- tab$starts[length(tab$starts)] + tab$lens[length(tab$lens)] - 1L
    core <- src[first_row:last_row]
    core_starts <- tab$starts - first_row + 1L
    if (variance == "mean") {
        mv <- regen_mean_and_variance(block_sums(core, core_starts, tab$lens), tab$lens)
        one <- function(s) {
            k <- s$whole
            if (k < 1L) return(c(NA_real_, NA_real_))
            regen_mean_and_variance(block_sums(s$y, s$starts[seq_len(k)], s$lens[seq_len(k)]),
                                    s$lens[seq_len(k)])
        }
        method <- "whole regeneration blocks' means"
    } else {
        jack <- function(y, starts, lens) {
            k <- length(starts)
            if (k < 2L) return(NA_real_)
            vals <- vapply(seq_len(k), function(j) {
                stat(y[-(starts[j] - 1L + seq_len(lens[j]))])[index]
            }, numeric(1))
            (k - 1) / k * sum((vals - mean(vals))^2)
        }
        mv <- c(stat(core)[index], jack(core, core_starts, tab$lens))
        one <- function(s) {
            k <- s$whole
            if (k < 2L) return(c(NA_real_, NA_real_))
            keep <- seq_len(s$starts[k] + s$lens[k] - 1L)
            y <- s$y[keep]
            c(stat(y)[index], jack(y, s$starts[seq_len(k)], s$lens[seq_len(k)]))
        }
        method <- "whole regeneration blocks' jackknife"
    }
    if (!all(is.finite(mv))) stop_arg("the statistic is not finite on the regeneration blocks of the data")
    run <- function(i) {
        res <- if (i == 1L) first else chunk_resamples(ctx, i)
        vapply(res, one, numeric(2))
    }
    vals <- run_chunks(chunk_values(function(i) t(run(i))), ctx$streams, 2L, par, progress)
    list(var_t0 = mv[2L], var_t = vals[, 2L], t = vals[, 1L], centre = mv[1L], estimate = mv[1L],
         method = method, variance = variance)
}

# The matching estimate on the data and the bootstrap expectation of the
# resample mean, which the replicates are centred at.
data_mean_variance <- function(b) {
    x <- as.double(b$data)
    n <- length(x)
    sets <- data_block_sets(b)
    l <- sets$len
    # E* of the value at offset o of a block, position by position.
    offsets <- vapply(seq_len(l), function(o) mean(x[vapply(sets$idx, `[`, numeric(1), o)]), numeric(1))
    n_out <- b$plan_args$n
    if (is.null(n_out)) n_out <- n
    pos_mean <- mean(offsets[(seq_len(n_out) - 1L) %% l + 1L])
    list(var_t0 = block_mean_variance(x, l, b$scheme, n_out), centre = pos_mean,
         method = "block means")
}

# The blocks of the data the jackknife deletes: the overlapping blocks of the
# block length used (wrapped for the circular and stationary schemes), the
# whole blocks for the nonoverlapping one, the regeneration blocks.
data_block_sets <- function(b) {
    n <- NROW(b$data)
    if (scheme_has(b$scheme, "regenerative")) {
        pa <- b$plan_args
        tab <- block_table(regen_times(b$data, pa$atom, pa$regen))
        idx <- lapply(seq_along(tab$starts), function(j) tab$starts[j] - 1L + seq_len(tab$lens[j]))
        return(list(idx = idx, len = NA_integer_, regen = TRUE))
    }
    if (inherits(b$plan_args$block_len, "ximra_tsboot_len")) {
        stop_arg(paste("a fractional l gives tsboot's blocks, which repeat their first value and",
                       "are not blocks of the series the jackknife could delete: give a whole l",
                       "for studentized and BCa intervals"))
    }
    l <- max(1L, as.integer(round(b$block_len)))
    if (l >= n) stop_arg("the block length leaves no block to delete")
    starts <- block_starts(b$scheme, n, l)
    idx <- lapply(starts, function(s) (s - 1L + seq_len(l) - 1L) %% n + 1L)
    list(idx = idx, len = l, regen = FALSE)
}

# Delete-one-block jackknife of the data (Kuensch 1989): the values, and the
# variance (n - l)^2 / (n l N) sum (theta_(i) - mean)^2 over N blocks of
# length l, or (N - 1) / N times the sum over regeneration blocks.
data_jackknife <- function(b, index, stat) {
    sets <- data_block_sets(b)
    vals <- vapply(sets$idx, function(ix) {
        v <- deleted_value(stat, drop_rows(b$data, ix))
        if (!is.numeric(v) || length(v) < index) {
            stop_arg("statistic must return a numeric vector of the same length for every series")
        }
        v[index]
    }, numeric(1))
    if (!all(is.finite(vals))) stop_arg("the statistic is not finite on every block-deleted series")
    N <- length(vals)
    n <- NROW(b$data)
    ss <- sum((vals - mean(vals))^2)
    if (sets$regen) {
        v <- (N - 1) / N * ss
        method <- "regeneration block jackknife"
    } else {
        l <- sets$len
        v <- (n - l)^2 / (as.double(n) * l * N) * ss
        method <- sprintf("jackknife over %d blocks of length %d", N, l)
    }
    list(values = vals, var = v, method = method)
}

# Variances for boot.ci.

with_variances <- function(boot.out, ..., index = 1L,
                           variance = c("auto", "mean", "jackknife")) {
    b <- boot.out
    if (!inherits(b, "boot") || is.null(b$plan_args)) {
        stop_arg("boot.out must be a result of ts_boot")
    }
    check_driver_dots(match.call(), formals(sys.function()), statistic_of(b), "with_variances")
    add_variances(b, bind_statistic(statistic_of(b), capture_dots(...)), index, variance)
}

# The result with the variances of its statistic as one more component,
# from `stat`, the statistic of one series with the user's `...` bound.
add_variances <- function(b, stat, index, variance) {
    if (!studentizable(b$scheme)) {
        stop_arg("the variances need the moving, circular, nonoverlapping, stationary or ",
                 "regenerative scheme")
    }
    index <- check_whole(index, "index", 1, length(b$t0), "length(boot.out$t0)")
    variance <- choose_arg(variance, c("auto", "mean", "jackknife"), "variance")
    sv <- stud_variances(b, index, variance, check_parallel("no", 1L, NULL), FALSE, stat)
    b$t0 <- c(b$t0, sv$var_t0)
    b$t <- cbind(b$t, sv$var_t)
    b
}

