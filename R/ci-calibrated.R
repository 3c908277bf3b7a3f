# The calibrated percentile interval: the double block bootstrap.


# For every outer resample, R2 inner resamples drawn from it by the same
# scheme; u_r, the share of inner replicates below the estimate, is the
# coverage of the one-sided percentile limit in the bootstrap world.
calibrate <- function(b, index, R2, block_len2, batch, par, progress, stat, dots) {
    # A result drawn with batch = TRUE has a column statistic already.
    if (isFALSE(batch) && isTRUE(b$batch)) batch <- b$statistic
    ctx <- resample_context(b)
    inner_args <- b$plan_args
    # The outer length, unless the user gave one (a mean length or a
    # bandwidth need not be whole).
    l2 <- if (is.null(block_len2)) b$block_len else if (random_lengths(b$scheme) || b$scheme == "wild")
        check_positive(block_len2, "block_len2") else check_whole(block_len2, "block_len2", 1)
    if (!is.null(l2)) inner_args$block_len <- l2
    if (scheme_has(b$scheme, "regenerative") && is.null(inner_args$atom)) {
        stop_arg('type "calibrated" with the regenerative scheme needs an atom, not an indicator')
    }
    inner_args$n <- ctx$n
    check_memory(calibration_bytes(ctx$n, R2, par, ncol(b$t)), "R2", R2)
    vector_data <- is.null(dim(b$data))
    t0 <- b$t0[index]
    # A block scheme's draws do not depend on the values, so one plan over the
    # positions 1..n serves every outer resample: its columns index the rows.
    index_plan <- if (has_blocks(b$scheme)) {
        do.call(scheme_plan, c(list(as.double(seq_len(ctx$n))), inner_args))
    }
    # The inner streams derive from the result's seed: the same every call.
    inner_seeds <- interval_streams(b, b$R, 2L)$seeds
    user <- save_seed()
    on.exit(restore_seed(user), add = TRUE)
    # A vectorised statistic takes all R2 inner resamples as one matrix.
    col_stat <- bind_statistic(if (is.function(batch)) batch else b$statistic, dots)
    run <- function(i) {
        outer <- chunk_resamples(ctx, i)
        enter_stream(inner_seeds[[i]])
        first <- ctx$streams$first[i]
        u <- numeric(length(outer))
        for (r in seq_along(outer)) {
            y <- outer[[r]]$y
            check_replay(stat(y)[index], b$t[first + r, index])
            plan <- if (is.null(index_plan)) do.call(scheme_plan, c(list(y), inner_args))
            rows <- if (!is.null(index_plan)) resample_columns(index_plan, R2)
            inner <- if (vector_data) {
                cols <- if (is.null(rows)) resample_columns(plan, R2) else
                    matrix(as.double(y)[rows], ctx$n, R2)
                if (!isFALSE(batch)) {
                    v <- col_stat(cols)
                    if (!is.numeric(v) || length(v) != R2) {
                        stop_arg("the column statistic must return one value per column")
                    }
                    v
                } else {
                    apply(cols, 2L, function(col) stat(col)[index])
                }
            } else if (!is.null(rows)) {
                vapply(seq_len(R2), function(s) {
                    stat(y[rows[, s], , drop = FALSE])[index]
                }, numeric(1))
            } else {
                vapply(seq_len(R2), function(s) stat(plan$draw())[index],
                       numeric(1))
            }
            # The mid-rank of t0 among the inner replicates and itself: never 0
            # or 1, so a few inner replicates do not pile the levels at the ends.
            u[r] <- (sum(inner < t0, na.rm = TRUE) + 0.5 * sum(inner == t0, na.rm = TRUE) + 0.5) /
                (sum(!is.na(inner)) + 1)
        }
        u
    }
    u <- if (vector_data && !is.null(index_plan)) {
        native_calibration(ctx, index_plan, stat, if (is.function(batch)) batch else b$statistic,
                           !isFALSE(batch), dots, R2, index, t0, b$t, inner_seeds, par, progress)
    }
    if (is.null(u)) u <- as.vector(run_chunks(chunk_values(run), ctx$streams, 1L, par, progress))
    list(u = u, R2 = R2, block_len2 = if (is.null(l2)) NA_real_ else l2)
}

# The nominal levels whose percentile limits cover t0 in the bootstrap world
# with probabilities (1 - conf) / 2 and (1 + conf) / 2: the quantiles of u,
# kept within the order statistics the outer replicates have.
calibrated_levels <- function(u, conf, R) {
    u <- u[is.finite(u)]
    lv <- suppressWarnings(order_quantiles(u, (1 + c(-conf, conf)) / 2))
    pmin(pmax(lv, 1 / (R + 1)), R / (R + 1))
}

