# Confidence intervals from bootstrap results. boot_ci() is a generic whose
# methods return a data frame of class "ximra_ci": one row per interval and
# at least the columns type, conf, lower and upper.

boot_ci <- function(boot.out, conf = 0.95, type = NULL, ...) UseMethod("boot_ci")

boot_ci.default <- function(boot.out, conf = 0.95, type = NULL, ...) {
    stop_arg("boot.out must be a bootstrap result made by ts_boot or field_boot")
}

ci_types <- c("norm", "basic", "perc", "stud", "stud_sym", "bca", "calibrated")
first_order <- c("norm", "basic", "perc")
block_schemes <- c("moving", "circular", "nonoverlapping", "stationary")

boot_ci.boot <- function(boot.out, conf = 0.95, type = NULL, ..., index = 1L,
                         variance = c("auto", "mean", "jackknife"),
                         R2 = 199L, block_len2 = NULL, batch = FALSE,
                         parallel = c("no", "multicore", "snow"),
                         ncpus = getOption("boot.ncpus", 1L), cl = NULL,
                         progress = interactive()) {
    b <- boot.out
    is_ts <- !is.null(b$plan_args)
    if (is.null(b$t)) {
        stop_arg("boot.out must be a bootstrap result made by ts_boot or field_boot")
    }
    if (is.null(b$t0)) stop_arg("boot.out has no statistic of the data: the intervals need orig.t = TRUE")
    conf <- check_conf(conf)
    if (is.null(type)) {
        type <- if (is_ts && studentizable(b$scheme)) setdiff(ci_types, "calibrated") else first_order
    }
    if (!is.character(type) || length(type) < 1L || anyNA(type) || !all(type %in% ci_types)) {
        stop_arg("type must hold some of ", paste0('"', ci_types, '"', collapse = ", "))
    }
    type <- unique(type)
    index <- check_whole(index, "index", 1, length(b$t0), "length(boot.out$t0)")
    variance <- choose_arg(variance, c("auto", "mean", "jackknife"), "variance")
    parallel <- choose_arg(parallel, c("no", "multicore", "snow"), "parallel")
    par <- check_parallel(parallel, ncpus, cl)
    progress <- check_logical_flag(progress, "progress")
    if (!is.function(batch)) batch <- check_logical_flag(batch, "batch")
    higher <- setdiff(type, first_order)
    if (length(higher) && !is_ts) {
        stop_arg('type "', higher[1L], '" needs a result of ts_boot')
    }
    if (any(c("stud", "stud_sym", "bca") %in% type) && !studentizable(b$scheme)) {
        stop_arg('types "stud", "stud_sym" and "bca" need the moving, circular, nonoverlapping, ',
                 'stationary or regenerative scheme')
    }

    if (any(c("stud", "stud_sym") %in% type) && !is.null(b$plan_args$ran.gen)) {
        stop_arg('types "stud" and "stud_sym" need the block resamples themselves, not ran.gen of them')
    }
    t <- b$t[, index]
    t0 <- b$t0[index]
    if (!is.finite(t0)) stop_arg("the statistic of the data is not finite")
    tf <- t[is.finite(t)]
    if (length(tf) < 2L) stop_arg("boot.out has fewer than 2 finite replicates")
    l <- if (is_ts) b$block_len else NA_real_
    if (is.null(l)) l <- NA_real_

    rows <- list()
    add <- function(tp, cf, lo, hi, note = "") {
        rows[[length(rows) + 1L]] <<- data.frame(
            type = tp, conf = cf, lower = lo, upper = hi, estimate = t0,
            block_len = l, note = note, stringsAsFactors = FALSE)
    }
    for (cf in conf) {
        if ("norm" %in% type) {
            merr <- sqrt(stats::var(tf)) * stats::qnorm((1 + cf) / 2)
            bias <- mean(tf) - t0
            add("norm", cf, t0 - bias - merr, t0 - bias + merr)
        }
        if ("basic" %in% type) {
            qq <- order_quantiles(tf, (1 + c(cf, -cf)) / 2)
            add("basic", cf, 2 * t0 - qq[1L], 2 * t0 - qq[2L])
        }
        if ("perc" %in% type) {
            qq <- order_quantiles(tf, (1 + c(-cf, cf)) / 2)
            add("perc", cf, qq[1L], qq[2L])
        }
    }
    info <- list()
    if (any(c("stud", "stud_sym") %in% type)) {
        sv <- stud_variances(b, index, variance, par, progress, ...)
        info$variances <- sv
        z <- (t - sv$centre) / sqrt(sv$var_t)
        z <- z[is.finite(z)]
        if (length(z) < 2L) stop_arg("the studentized replicates are not finite")
        s0 <- sqrt(sv$var_t0)
        for (cf in conf) {
            if ("stud" %in% type) {
                qq <- order_quantiles(z, (1 + c(cf, -cf)) / 2)
                add("stud", cf, t0 - s0 * qq[1L], t0 - s0 * qq[2L], sv$method)
            }
            if ("stud_sym" %in% type) {
                q <- order_quantiles(abs(z), cf)
                add("stud_sym", cf, t0 - s0 * q, t0 + s0 * q, sv$method)
            }
        }
    }
    if ("bca" %in% type) {
        w <- stats::qnorm(sum(tf < t0) / length(tf))
        if (!is.finite(w)) stop_arg("the bias correction of the BCa interval is infinite")
        jk <- data_jackknife(b, index, ...)
        a <- bca_acceleration(jk$values)
        if (!is.finite(a)) stop_arg("the acceleration of the BCa interval is not finite")
        info$acceleration <- a
        for (cf in conf) {
            zalpha <- stats::qnorm((1 + c(-cf, cf)) / 2)
            adj <- stats::pnorm(w + (w + zalpha) / (1 - a * (w + zalpha)))
            qq <- order_quantiles(tf, adj)
            add("bca", cf, qq[1L], qq[2L], sprintf("a = %.4g from %s", a, jk$method))
        }
    }
    if ("calibrated" %in% type) {
        R2 <- check_whole(R2, "R2", 2)
        # u is a mid-rank among R2 + 1 values, so the levels stop at
        # 0.5 / (R2 + 1): beyond the nominal tail they could only narrow.
        if (0.5 / (R2 + 1) >= (1 - max(conf)) / 2) {
            warning(sprintf("R2 = %d inner resamples cannot calibrate conf = %s: the levels stop at 0.5 / (R2 + 1)",
                            R2, format(max(conf))), call. = FALSE)
        }
        cal <- calibrate(b, index, R2, block_len2, batch, par, progress, ...)
        info$calibration <- cal
        for (cf in conf) {
            lv <- calibrated_levels(cal$u, cf, length(tf))
            qq <- order_quantiles(tf, lv)
            inner_l <- if (is.na(cal$block_len2)) "" else
                sprintf("inner l = %s, ", format(signif(cal$block_len2, 4L)))
            add("calibrated", cf, qq[1L], qq[2L],
                sprintf("levels %.4g, %.4g; %sR2 = %d", lv[1L], lv[2L], inner_l, R2))
        }
    }
    out <- do.call(rbind, rows)
    # Rows in the order the user asked for them, each type's conf levels together.
    out <- out[order(match(out$type, type), match(out$conf, conf)), , drop = FALSE]
    rownames(out) <- NULL
    structure(out, class = c("ximra_ci", "data.frame"),
              scheme = b$scheme, R = b$R, index = index, info = info)
}

check_conf <- function(conf) {
    if (!is.numeric(conf) || length(conf) < 1L || anyNA(conf) || any(conf <= 0 | conf >= 1)) {
        stop_arg("conf must hold numbers strictly between 0 and 1")
    }
    as.double(conf)
}

studentizable <- function(scheme) scheme %in% c(block_schemes, "regen")

# The order-statistic quantiles boot.ci uses: the (R + 1) alpha-th order
# statistic, interpolated on the normal scale between neighbours.
order_quantiles <- function(t, alpha) {
    R <- length(t)
    rk <- (R + 1) * alpha
    if (!all(rk > 1 & rk < R)) warning("extreme order statistics used as endpoints", call. = FALSE)
    k <- trunc(rk)
    out <- numeric(length(alpha))
    kvs <- k[k > 0 & k < R]
    tstar <- sort(t, partial = sort(union(c(1, R), c(kvs, kvs + 1))))
    ints <- k == rk & k > 0 & k < R
    out[ints] <- tstar[k[ints]]
    # Levels past the extreme order statistics (a BCa level of 1) take them.
    out[k <= 0] <- tstar[1L]
    out[k >= R] <- tstar[R]
    mid <- which(!ints & k > 0 & k < R)
    z <- stats::qnorm(alpha[mid])
    z_lo <- stats::qnorm(k[mid] / (R + 1))
    z_hi <- stats::qnorm((k[mid] + 1) / (R + 1))
    out[mid] <- tstar[k[mid]] + (z - z_lo) / (z_hi - z_lo) * (tstar[k[mid] + 1L] - tstar[k[mid]])
    out
}

print.ximra_ci <- function(x, digits = getOption("digits") - 3L, ...) {
    sch <- attr(x, "scheme")
    cat("Bootstrap confidence intervals")
    if (!is.null(sch)) cat(sprintf(" (%s scheme, R = %d)", sch, attr(x, "R")))
    cat("\n")
    tab <- as.data.frame(x)
    tab$conf <- format(tab$conf)
    for (v in c("lower", "upper", "estimate")) tab[[v]] <- format(tab[[v]], digits = digits)
    if (all(is.na(x$block_len))) tab$block_len <- NULL else tab$block_len <- format(signif(x$block_len, 4L))
    if (all(tab$note == "")) tab$note <- NULL
    print.data.frame(tab, right = FALSE, row.names = FALSE)
    invisible(x)
}

as.data.frame.ximra_ci <- function(x, ...) {
    attr(x, "info") <- NULL
    attr(x, "scheme") <- NULL
    attr(x, "R") <- NULL
    attr(x, "index") <- NULL
    class(x) <- "data.frame"
    x
}

# ---- Rebuilding the replicates' resamples -----------------------------------

# The resamples of a result, chunk by chunk, exactly as the driver drew them:
# the chunk streams derive from the stored seed by the driver's own rule, so
# nothing but the seed needs keeping. The user's generator is left alone.
outer_streams <- function(b) {
    n_chunks <- ceiling(b$R / chunk_size)
    had <- exists(".Random.seed", envir = globalenv(), inherits = FALSE)
    user <- if (had) get(".Random.seed", envir = globalenv(), inherits = FALSE)
    on.exit(if (had) assign(".Random.seed", user, envir = globalenv())
            else rm(".Random.seed", envir = globalenv()))
    assign(".Random.seed", b$seed, envir = globalenv())
    seeds <- chunk_seeds(n_chunks)
    sizes <- rep(chunk_size, n_chunks)
    sizes[n_chunks] <- b$R - chunk_size * (n_chunks - 1L)
    list(seeds = seeds, sizes = sizes, n_chunks = n_chunks,
         first = cumsum(c(0L, sizes[-n_chunks])))
}

# The statistic of one series. A result drawn with batch = TRUE keeps a
# statistic of a batch: it gets the series as a batch of one.
statistic_of <- function(b) {
    if (!isTRUE(b$batch)) return(b$statistic)
    stat <- b$statistic
    function(y, ...) {
        one <- if (is.matrix(y)) array(y, c(dim(y), 1L)) else matrix(as.double(y), ncol = 1L)
        as.vector(stat(one, ...))
    }
}

rebuild_plan <- function(b) do.call(scheme_plan, c(list(b$data), b$plan_args))

# Chunk i's resamples, each with the blocks it is made of (start and length
# within the resample). Fixed-length blocks lie end to end from position 1;
# the stationary scheme's random blocks are not kept, so its resample is cut
# into blocks of the rounded mean length; the regenerative draws are
# replayed, since a resample's regeneration blocks need not show in its values.
chunk_resamples <- function(ctx, i) {
    assign(".Random.seed", ctx$streams$seeds[[i]], envir = globalenv())
    size <- ctx$streams$sizes[i]
    if (ctx$scheme == "regen") {
        tab <- ctx$regen_table
        n_out <- ctx$n
        src <- ctx$regen_src
        return(lapply(seq_len(size), function(r) {
            k <- integer(0)
            total <- 0
            while (total < n_out) {
                j <- sample.int(length(tab$lens), 1L)
                k <- c(k, j)
                total <- total + tab$lens[j]
            }
            lens <- tab$lens[k]
            idx <- unlist(lapply(k, function(j) tab$starts[j] - 1L + seq_len(tab$lens[j])))
            idx <- idx[seq_len(n_out)]
            starts <- cumsum(c(1L, lens[-length(lens)]))
            lens[length(lens)] <- n_out - starts[length(lens)] + 1L
            y <- src[idx]
            list(y = y, starts = starts, lens = lens)
        }))
    }
    lapply(seq_len(size), function(r) {
        y <- ctx$plan$draw()
        c(list(y = y), ctx$cuts)
    })
}

# Consecutive cuts of 1..n into pieces of length l (the last may be shorter).
even_cuts <- function(n, l) {
    starts <- seq.int(1L, n, by = l)
    list(starts = as.integer(starts), lens = as.integer(pmin(l, n - starts + 1L)))
}

resample_context <- function(b) {
    plan <- rebuild_plan(b)
    ctx <- list(plan = plan, scheme = b$scheme, n = plan$n, streams = outer_streams(b))
    if (b$scheme == "regen") {
        pa <- b$plan_args
        ctx$regen_table <- block_table(regen_times(b$data, pa$atom, pa$regen))
        src <- b$data
        if (!is.null(dim(src))) dim(src) <- NULL
        ctx$regen_src <- src
    } else if (!is.null(plan$block_len)) {
        ctx$block <- max(1L, as.integer(round(plan$block_len$len)))
        ctx$cuts <- even_cuts(plan$n, ctx$block)
    }
    ctx
}

# The statistic of a resample must match the stored replicate; otherwise the
# resamples were not the driver's (a statistic that draws random numbers).
check_replay <- function(value, stored) {
    if (!isTRUE(all.equal(value, stored, tolerance = 1e-10)) && !(is.na(value) && is.na(stored))) {
        stop_arg("the resamples cannot be rebuilt from boot.out$seed ",
                 "(does the statistic draw random numbers?)")
    }
}

drop_rows <- function(y, idx) if (is.matrix(y)) y[-idx, , drop = FALSE] else y[-idx]

# ---- Studentization ----------------------------------------------------------

# "mean": the closed forms for the sample mean through the blocks' means
# (Goetze and Kuensch; Lahiri ch. 6), "jackknife": a delete-one-block
# jackknife. "auto" takes the closed forms when the statistic is the mean of
# a univariate series, checked on the data and on the first resamples.
stud_variances <- function(b, index, variance, par, progress, ...) {
    # Rebuilding the resamples sets the chunk streams; the user's state comes back.
    user <- save_seed()
    on.exit(restore_seed(user), add = TRUE)
    stat <- statistic_of(b)
    ctx <- resample_context(b)
    first <- chunk_resamples(ctx, 1L)
    for (r in seq_len(min(3L, length(first)))) {
        check_replay(stat(first[[r]]$y, ...)[index], b$t[r, index])
    }
    univariate <- is.null(dim(b$data)) || NCOL(b$data) == 1L
    if (variance == "auto") {
        is_mean <- univariate && isTRUE(all.equal(b$t0[index], mean(b$data), tolerance = 1e-12)) &&
            all(vapply(seq_len(min(3L, length(first))), function(r)
                isTRUE(all.equal(mean(first[[r]]$y), b$t[r, index], tolerance = 1e-12)),
                logical(1)))
        variance <- if (is_mean) "mean" else "jackknife"
    }
    if (variance == "mean" && !univariate) {
        stop_arg('variance = "mean" needs a univariate series; use "jackknife"')
    }
    data_part <- if (variance == "mean") data_mean_variance(b) else {
        jk <- data_jackknife(b, index, ...)
        list(var_t0 = jk$var, centre = b$t0[index], method = jk$method)
    }
    one <- if (variance == "mean") {
        function(s) resample_mean_variance(s$y, s$starts, s$lens)
    } else {
        regen <- b$scheme == "regen"
        # The blocks of a fixed-length resample sit at the same positions in
        # every resample: the rows each deletion keeps are found once.
        kept <- if (!regen) lapply(seq_along(ctx$cuts$starts), function(j) {
            seq_len(ctx$n)[-(ctx$cuts$starts[j] - 1L + seq_len(ctx$cuts$lens[j]))]
        })
        function(s) resample_jackknife(stat, s$y, s$starts, s$lens, index, regen, kept, ...)
    }
    run <- function(i) {
        res <- if (i == 1L) first else chunk_resamples(ctx, i)
        vapply(res, one, numeric(1))
    }
    var_t <- unlist(map_chunks(ctx$streams$n_chunks, run, par, progress, ctx$streams$sizes))
    method <- if (variance == "mean") {
        if (b$scheme == "regen") "regeneration block means" else "block means"
    } else {
        if (b$scheme == "regen") "regeneration block jackknife" else "block jackknife"
    }
    list(var_t0 = data_part$var_t0, var_t = var_t, centre = data_part$centre,
         method = method, variance = variance)
}

# The variance of a resample's mean from the sums of its blocks:
# sum_j (S_j - L_j ybar)^2 / n^2, which is (l / k) sum_j (U_j - ybar)^2 / n
# for k whole blocks of length l with means U_j.
resample_mean_variance <- function(y, starts, lens) {
    y <- as.double(y)
    n <- length(y)
    ybar <- mean(y)
    cs <- c(0, cumsum(y))
    sums <- cs[starts + lens] - cs[starts]
    sum((sums - lens * ybar)^2) / n^2
}

# The matching estimate on the data and the bootstrap expectation of the
# resample mean, which the replicates are centred at.
data_mean_variance <- function(b) {
    x <- as.double(b$data)
    n <- length(x)
    if (b$scheme == "regen") {
        pa <- b$plan_args
        tab <- block_table(regen_times(b$data, pa$atom, pa$regen))
        cs <- c(0, cumsum(x))
        sums <- cs[tab$starts + tab$lens] - cs[tab$starts]
        mu <- sum(sums) / sum(tab$lens)
        return(list(var_t0 = sum((sums - mu * tab$lens)^2) / (sum(tab$lens) * n),
                    centre = mu, method = "regeneration block means"))
    }
    sets <- data_block_sets(b)
    l <- sets$len
    means <- vapply(sets$idx, function(ix) mean(x[ix]), numeric(1))
    # E* of the value at offset o of a block, position by position.
    offsets <- vapply(seq_len(l), function(o) mean(x[vapply(sets$idx, `[`, numeric(1), o)]), numeric(1))
    n_out <- b$plan_args$n
    if (is.null(n_out)) n_out <- n
    pos_mean <- mean(offsets[(seq_len(n_out) - 1L) %% l + 1L])
    list(var_t0 = l * mean((means - mean(means))^2) / n_out, centre = pos_mean,
         method = "block means")
}

# The blocks of the data the jackknife deletes: the overlapping blocks of the
# block length used (wrapped for the circular and stationary schemes), the
# whole blocks for the nonoverlapping one, the regeneration blocks.
data_block_sets <- function(b) {
    n <- NROW(b$data)
    if (b$scheme == "regen") {
        pa <- b$plan_args
        tab <- block_table(regen_times(b$data, pa$atom, pa$regen))
        idx <- lapply(seq_along(tab$starts), function(j) tab$starts[j] - 1L + seq_len(tab$lens[j]))
        return(list(idx = idx, len = NA_integer_, regen = TRUE))
    }
    l <- max(1L, as.integer(round(b$block_len)))
    if (l >= n) stop_arg("the block length leaves no block to delete")
    starts <- switch(b$scheme,
                     moving = seq_len(n - l + 1L),
                     circular = , stationary = seq_len(n),
                     nonoverlapping = seq(1L, by = l, length.out = n %/% l))
    idx <- lapply(starts, function(s) (s - 1L + seq_len(l) - 1L) %% n + 1L)
    list(idx = idx, len = l, regen = FALSE)
}

# Delete-one-block jackknife of the data (Kuensch 1989): the values, and the
# variance (n - l)^2 / (n l N) sum (theta_(i) - mean)^2 over N blocks of
# length l, or (N - 1) / N times the sum over regeneration blocks.
data_jackknife <- function(b, index, ...) {
    sets <- data_block_sets(b)
    stat <- statistic_of(b)
    vals <- vapply(sets$idx, function(ix) {
        v <- stat(drop_rows(b$data, ix), ...)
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
        v <- (n - l)^2 / (n * l * N) * ss
        method <- sprintf("jackknife over %d blocks of length %d", N, l)
    }
    list(values = vals, var = v, method = method)
}

# The same jackknife on a resample, over the blocks it is made of.
resample_jackknife <- function(stat, y, starts, lens, index, regen, kept = NULL, ...) {
    k <- length(starts)
    if (k < 2L) return(NA_real_)
    vals <- if (is.null(kept)) {
        vapply(seq_len(k), function(j) {
            stat(drop_rows(y, starts[j] - 1L + seq_len(lens[j])), ...)[index]
        }, numeric(1))
    } else if (is.matrix(y)) {
        vapply(kept, function(keep) stat(y[keep, , drop = FALSE], ...)[index], numeric(1))
    } else {
        vapply(kept, function(keep) stat(y[keep], ...)[index], numeric(1))
    }
    ss <- sum((vals - mean(vals))^2)
    if (regen) return((k - 1) / k * ss)
    n <- NROW(y)
    l <- lens[1L]
    (n - l)^2 / (n * l * k) * ss
}

bca_acceleration <- function(values) {
    d <- mean(values) - values
    sum(d^3) / (6 * sum(d^2)^1.5)
}

# ---- Variances for boot.ci ---------------------------------------------------

with_variances <- function(boot.out, ..., index = 1L,
                           variance = c("auto", "mean", "jackknife")) {
    b <- boot.out
    if (!inherits(b, "boot") || is.null(b$plan_args)) {
        stop_arg("boot.out must be a result of ts_boot")
    }
    if (!studentizable(b$scheme)) {
        stop_arg("the variances need the moving, circular, nonoverlapping, stationary or ",
                 "regenerative scheme")
    }
    index <- check_whole(index, "index", 1, length(b$t0), "length(boot.out$t0)")
    variance <- choose_arg(variance, c("auto", "mean", "jackknife"), "variance")
    sv <- stud_variances(b, index, variance, check_parallel("no", 1L, NULL), FALSE, ...)
    b$t0 <- c(b$t0, sv$var_t0)
    b$t <- cbind(b$t, sv$var_t)
    b
}

# ---- Chunk runs --------------------------------------------------------------

save_seed <- function() {
    if (exists(".Random.seed", envir = globalenv(), inherits = FALSE)) {
        get(".Random.seed", envir = globalenv(), inherits = FALSE)
    }
}

restore_seed <- function(seed) {
    if (is.null(seed)) {
        if (exists(".Random.seed", envir = globalenv(), inherits = FALSE)) {
            rm(".Random.seed", envir = globalenv())
        }
    } else {
        assign(".Random.seed", seed, envir = globalenv())
    }
}

# Runs fun over the chunks serially or on the workers, with a progress bar
# that moves as each chunk (or wave of chunks) comes back.
map_chunks <- function(n_chunks, fun, par, progress, sizes) {
    bar <- NULL
    done <- 0
    if (progress) {
        bar <- utils::txtProgressBar(min = 0, max = sum(sizes), style = 3)
        on.exit(close(bar), add = TRUE)
    }
    res <- vector("list", n_chunks)
    if (par$parallel == "no") {
        for (i in seq_len(n_chunks)) {
            res[[i]] <- fun(i)
            if (progress) {
                done <- done + sizes[i]
                utils::setTxtProgressBar(bar, done)
            }
        }
        return(res)
    }
    cl <- par$cl
    if (par$parallel == "snow" && is.null(cl)) {
        cl <- parallel::makePSOCKcluster(rep("localhost", par$ncpus))
        on.exit(parallel::stopCluster(cl), add = TRUE)
        parallel::clusterCall(cl, function(paths) .libPaths(paths), .libPaths())
    }
    width <- if (par$parallel == "snow") length(cl) else par$ncpus
    waves <- if (progress) split(seq_len(n_chunks), ceiling(seq_len(n_chunks) / width)) else
        list(seq_len(n_chunks))
    for (w in waves) {
        part <- if (par$parallel == "multicore") {
            parallel::mclapply(w, fun, mc.cores = par$ncpus, mc.set.seed = FALSE)
        } else {
            parallel::parLapply(cl, w, fun)
        }
        failed <- vapply(part, inherits, logical(1), what = "try-error")
        if (any(failed)) {
            cond <- attr(part[[which(failed)[1L]]], "condition")
            stop(conditionMessage(cond), call. = FALSE)
        }
        res[w] <- part
        if (progress) {
            done <- done + sum(sizes[w])
            utils::setTxtProgressBar(bar, done)
        }
    }
    res
}

# ---- The double block bootstrap ----------------------------------------------

# For every outer resample, R2 inner resamples drawn from it by the same
# scheme; u_r, the share of inner replicates below the estimate, is the
# coverage of the one-sided percentile limit in the bootstrap world.
calibrate <- function(b, index, R2, block_len2, batch, par, progress, ...) {
    stat <- statistic_of(b)
    # A result drawn with batch = TRUE has a column statistic already.
    if (isFALSE(batch) && isTRUE(b$batch)) batch <- b$statistic
    ctx <- resample_context(b)
    inner_args <- b$plan_args
    l2 <- if (is.null(block_len2)) b$block_len else block_len2
    if (!is.null(l2)) {
        l2 <- if (b$scheme == "stationary") check_positive(l2, "block_len2") else
            check_whole(l2, "block_len2", 1)
        inner_args$block_len <- l2
    }
    if (b$scheme == "regen" && is.null(inner_args$atom)) {
        stop_arg('type "calibrated" with the regenerative scheme needs an atom, not an indicator')
    }
    inner_args$n <- ctx$n
    vector_data <- is.null(dim(b$data))
    t0 <- b$t0[index]
    # A block scheme's draws do not depend on the values, so one plan over the
    # positions 1..n serves every outer resample: its columns index the rows.
    index_plan <- if (b$scheme %in% block_schemes) {
        do.call(scheme_plan, c(list(as.double(seq_len(ctx$n))), inner_args))
    }
    # The inner streams take one draw of the user's generator, as a driver's do.
    inner_seeds <- chunk_seeds(ctx$streams$n_chunks)
    user <- save_seed()
    on.exit(restore_seed(user), add = TRUE)
    dots <- list(...)
    # A vectorised statistic takes all R2 inner resamples as one matrix.
    col_stat <- if (is.function(batch)) batch else b$statistic
    run <- function(i) {
        outer <- chunk_resamples(ctx, i)
        assign(".Random.seed", inner_seeds[[i]], envir = globalenv())
        first <- ctx$streams$first[i]
        u <- numeric(length(outer))
        for (r in seq_along(outer)) {
            y <- outer[[r]]$y
            check_replay(do.call(stat, c(list(y), dots))[index], b$t[first + r, index])
            plan <- if (is.null(index_plan)) do.call(scheme_plan, c(list(y), inner_args))
            rows <- if (!is.null(index_plan)) resample_columns(index_plan, R2)
            inner <- if (vector_data) {
                cols <- if (is.null(rows)) resample_columns(plan, R2) else
                    matrix(as.double(y)[rows], ctx$n, R2)
                if (!isFALSE(batch)) {
                    v <- do.call(col_stat, c(list(cols), dots))
                    if (!is.numeric(v) || length(v) != R2) {
                        stop_arg("the column statistic must return one value per column")
                    }
                    v
                } else {
                    apply(cols, 2L, function(col) do.call(stat, c(list(col), dots))[index])
                }
            } else if (!is.null(rows)) {
                vapply(seq_len(R2), function(s) {
                    do.call(stat, c(list(y[rows[, s], , drop = FALSE]), dots))[index]
                }, numeric(1))
            } else {
                vapply(seq_len(R2), function(s) do.call(stat, c(list(plan$draw()), dots))[index],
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
        native_calibration(ctx, index_plan, stat, if (isFALSE(batch)) b$statistic else col_stat,
                           !isFALSE(batch), dots, R2, index, t0, b$t, inner_seeds, par, progress)
    }
    if (is.null(u)) u <- unlist(map_chunks(ctx$streams$n_chunks, run, par, progress, ctx$streams$sizes))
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
