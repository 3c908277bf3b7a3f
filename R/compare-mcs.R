# Hansen, Lunde and Nason's model confidence set, from one bootstrap of the
# m mean losses: every pairwise differential is a difference of two of them.

mcs <- function(losses, alpha = 0.1, statistic = c("TR", "Tmax"), R = 1000,
                sim = c("stationary", "circular", "moving"), block_len = "auto",
                studentize = c("auto", "resample", "fixed"),
                gains = FALSE, parallel = c("no", "multicore", "snow", "future"),
                ncpus = getOption("boot.ncpus", 1L), cl = NULL,
                progress = interactive(), threads = NULL, ...) {
    check_no_dots(match.call(), "mcs")
    if (missing(losses)) stop_arg("losses, the models' losses, is missing")
    if (missing(parallel)) parallel <- getOption("boot.parallel", "no")
    x <- check_loss_matrix(losses, "losses", min_cols = 2L)
    colnames(x) <- model_names(x, "model", "losses")
    alpha <- check_level(alpha)
    statistic <- choose_arg(statistic, c("TR", "Tmax"), "statistic")
    opts <- compare_options(R, sim, parallel, ncpus, cl, progress, threads)
    studentize <- choose_arg(studentize, c("auto", "resample", "fixed"), "studentize")
    gains <- check_logical_flag(gains, "gains")
    # Gains are negative losses: the best models have the largest.
    if (gains) x <- -x
    fold <- fold_duplicates(x)
    xk <- x[, fold$kept, drop = FALSE]
    # The block length suits the differentials from the average model,
    # d_i. = L_i - mean_j L_j, whose means the procedure resamples.
    centred <- xk - rowMeans(xk)
    varying <- apply(centred, 2L, function(v) max(v) > min(v))
    bl <- varying_block_len(block_len, centred[, varying, drop = FALSE], opts$sim)
    # Within-resample standard errors need each resample's m x m block
    # covariance: R m^2 numbers, so "auto" uses them up to 50 models.
    if (studentize == "auto") studentize <- if (ncol(xk) <= 50L) "resample" else "fixed"
    run <- mean_deviations(xk, opts$R, opts$sim, bl$len, opts$par_args, opts$progress,
                           block_cov = studentize == "resample")
    if (studentize == "resample") {
        run$data_se <- function(cols) matching_se(sweep(cols, 2L, colMeans(cols)), opts$sim, bl$len)
        run$losses <- xk
    }
    out <- mcs_from_deviations(run, nrow(x), alpha, statistic, bl, opts, fold$shifted, studentize)
    groups <- split(colnames(x), factor(fold$first, fold$kept))
    names(groups) <- colnames(xk)
    if (gains) out$estimate <- -out$estimate
    attr(out, "gains") <- gains
    with_duplicates(out, groups)
}

mcs_from_deviations <- function(run, n, alpha, statistic, bl, opts, shifted = NULL,
                                studentize = "fixed") {
    means <- run$means
    dev <- run$dev
    scale <- run$scale
    m <- length(means)
    nm <- names(means)
    # worse[i, j]: the losses of i are those of j plus a positive constant,
    # so i is certainly worse than j: a sure rejection while both are left.
    worse <- matrix(FALSE, m, m)
    if (!is.null(shifted) && nrow(shifted)) {
        worse[cbind(shifted$i, shifted$j)[shifted$diff > 0, , drop = FALSE]] <- TRUE
        worse[cbind(shifted$j, shifted$i)[shifted$diff < 0, , drop = FALSE]] <- TRUE
    }
    constant <- worse | t(worse)
    if (statistic == "TR") {
        # The standard errors of the pairwise differentials do not depend on
        # the set: computed once.
        pair_se <- matrix(0, m, m)
        if (studentize == "resample") {
            # The data's: the matching closed form for each differential.
            pairs <- which(upper.tri(pair_se), arr.ind = TRUE)
            pair_se[pairs] <- run$data_se(run$losses[, pairs[, 1L], drop = FALSE] -
                                              run$losses[, pairs[, 2L], drop = FALSE])
            pair_se[pairs[, 2:1, drop = FALSE]] <- pair_se[pairs]
        } else {
            pair_se <- pair_boot_se(dev)
        }
        flat <- which(pair_se <= 1e-8 * outer(scale, scale, "+") & upper.tri(pair_se) & !constant,
                      arr.ind = TRUE)
        if (nrow(flat)) no_boot_variance(paste(nm[flat[1L, 1L]], "and", nm[flat[1L, 2L]]))
        pair_t <- outer(means, means, "-") / pair_se
        diag(pair_t) <- 0
        pair_t[constant] <- ifelse(worse, Inf, -Inf)[constant]
        # A constant pair's resampled differential never moves from its own.
        pair_se[constant] <- Inf
        order <- tr_elimination(pair_t, means)
        star_tr <- range_stars(dev, pair_se, order,
                               if (studentize == "resample") resample_pair_unit(run, pair_se, constant))
    }
    steps <- if (statistic == "TR") tr_steps(pair_t, star_tr, order) else if (studentize == "resample")
        tmax_steps_resample(run, nm, worse) else tmax_steps(dev, means, scale, nm, worse)
    left <- setdiff(seq_len(m), steps$worst)
    steps <- data.frame(step = seq_len(m - 1L), models = m - seq_len(m - 1L) + 1L,
                        statistic = steps$stat, p.value = steps$p, eliminated = nm[steps$worst],
                        t = steps$t, stringsAsFactors = FALSE)
    order_out <- c(match(steps$eliminated, nm), left)
    # The MCS p-value of the model eliminated at step j is the largest
    # p-value of the tests up to j; the last model's is 1.
    p_mcs <- c(cummax(steps$p.value), 1)
    out <- data.frame(model = nm[order_out], estimate = unname(means[order_out]),
                      statistic = c(steps$t, NA), p.value = p_mcs, included = p_mcs >= alpha,
                      eliminated = c(steps$step, NA), stringsAsFactors = FALSE)
    steps$t <- NULL
    out <- set_compare_attrs(out, n, opts$sim, bl, opts$R,
                             list(alpha = alpha, statistic = statistic, studentize = studentize,
                                  steps = steps))
    class(out) <- c("ximra_mcs", "data.frame")
    out
}

# The T_R tests of all steps, in the order of elimination: the statistic
# of a step is the largest |t_ij| over the pairs of its set, so, as for the
# resamples, one backward pass adds the pairs of each eliminated model.
tr_steps <- function(pair_t, star_tr, order) {
    m <- length(order)
    stat <- t_worst <- numeric(m - 1L)
    top <- 0
    for (s in rev(seq_len(m - 1L))) {
        i <- order[s]
        top <- max(top, abs(pair_t[i, order[(s + 1L):m]]))
        stat[s] <- top
        t_worst[s] <- max(pair_t[i, order[s:m]])
    }
    list(worst = order[-m], stat = stat, t = t_worst, p = colMeans(star_tr > rep(stat, each = nrow(star_tr))))
}

# The T_max tests of all steps. A step's standard errors are those of
# D_i - a, a the mean of D over the set (D the resamples' deviations), so
# mean_r (D_ri - a_r)^2 = Q_i - 2 mean_r D_ri a_r + mean_r a_r^2 with Q
# computed once: a cross product per step finds the order of elimination.
# D has the resamples' common part taken out first (it cancels in D_i - a),
# so that nothing large cancels in Q.
tmax_steps <- function(dev, means, scale, nm, worse) {
    m <- length(means)
    R <- nrow(dev)
    D <- dev - rowMeans(dev)
    Q <- colMeans(D * D)
    sums <- rowSums(D)
    left <- seq_len(m)
    worst <- integer(m - 1L)
    stat <- numeric(m - 1L)
    se_steps <- vector("list", m - 1L)
    any_worse <- any(worse)
    # The cross products need the columns of the set alone: they are copied
    # out now and then, so that eliminated ones are not multiplied.
    kept <- D
    kept_cols <- left
    for (s in seq_len(m - 1L)) {
        if (s %% 16L == 0L) {
            kept <- D[, left, drop = FALSE]
            kept_cols <- left
        }
        sure <- if (any_worse) left[rowSums(worse[left, left, drop = FALSE]) > 0]
        if (length(sure)) {
            worst[s] <- sure[which.max(means[sure])]
            stat[s] <- Inf
        } else {
            a <- sums / length(left)
            cross <- as.vector(crossprod(a, kept))[match(left, kept_cols)]
            v <- Q[left] - 2 * cross / R + mean(a * a)
            se <- sqrt(pmax(v, 0))
            flat <- se <= 1e-8 * (scale[left] + mean(scale[left]))
            if (any(flat)) no_boot_variance(nm[left][flat])
            t_i <- (means[left] - mean(means[left])) / se
            j <- which.max(t_i)
            worst[s] <- left[j]
            stat[s] <- t_i[j]
            se_steps[[s]] <- se
        }
        sums <- sums - D[, worst[s]]
        left <- left[left != worst[s]]
    }
    out <- tmax_exceed(D, c(worst, left), stat, se_steps)
    list(worst = worst, stat = stat, t = stat, p = out$p, full = out$full)
}

# The p-values of the T_max steps: a resample's statistic exceeds the
# step's t where D_ri - c_i > a_r for some model i of the set, c = t se.
# Going backwards the sets grow by one model, so each resample keeps the
# model that came closest (still in the set) for a lower bound, and the
# largest D_ri of each of a few groups of models (by standard error) for an
# upper bound, max_g (max_{i in g} D_ri - min_{i in g} c_i); only the
# resamples between the two are compared over the whole set. The bounds
# are the same floating-point operations as the full comparison, so the
# counts are exact. `full` is the share of the resample-model pairs
# compared in full.
tmax_exceed <- function(D, order, stat, se_steps) {
    m <- length(order)
    R <- nrow(D)
    p <- numeric(m - 1L)
    if (m < 2L) return(list(p = p, full = 0))
    groups <- min(8L, m)
    first <- se_steps[[which.max(lengths(se_steps))]]
    grp <- integer(m)
    grp[sort(order[seq_len(length(first)) + m - length(first)])] <-
        ceiling(rank(first, ties.method = "first") * groups / length(first))
    grp[grp == 0L] <- 1L
    top <- matrix(-Inf, R, groups)
    last <- order[m]
    top[, grp[last]] <- D[, last]
    sums <- D[, last]
    closest <- rep(last, R)
    rows <- seq_len(R)
    c_all <- numeric(m)
    full <- 0
    for (s in rev(seq_len(m - 1L))) {
        i <- order[s]
        sums <- sums + D[, i]
        top[, grp[i]] <- pmax(top[, grp[i]], D[, i])
        if (is.infinite(stat[s])) next
        left <- sort(order[s:m])
        a <- sums / length(left)
        c_i <- stat[s] * se_steps[[s]]
        c_all[left] <- c_i
        c_min <- rep(Inf, groups)
        c_min[sort(unique(grp[left]))] <- as.vector(tapply(c_i, grp[left], min))
        upper <- top[, 1L] - c_min[1L]
        for (g in seq_len(groups)[-1L]) upper <- pmax(upper, top[, g] - c_min[g])
        near <- D[cbind(rows, closest)] - c_all[closest]
        new <- D[, i] - c_i[match(i, left)]
        closest[new > near] <- i
        lower <- pmax(near, new)
        hits <- sum(lower > a)
        open <- which(upper > a & lower <= a)
        if (length(open)) {
            z <- D[open, left, drop = FALSE] - rep(c_i, each = length(open))
            at <- max.col(z, ties.method = "first")
            closest[open] <- left[at]
            hits <- hits + sum(z[cbind(seq_along(open), at)] > a[open])
            full <- full + length(open) * length(left)
        }
        p[s] <- hits / R
    }
    list(p = p, full = full / (R * (sum(seq_len(m)) - 1)))
}

# Each resample's standard errors of the differentials of model i with the
# models js (R x |js|), from its block covariance: V_ii + V_jj - 2 V_ij. A
# resample of one block has none and takes the data's; a constant pair's
# differential never moves, so its unit is infinite.
resample_pair_unit <- function(run, pair_se, constant) {
    V <- run$cov_star
    m <- length(run$means)
    R <- nrow(V)
    function(i, js) {
        v <- V[, (i - 1L) * m + i] + V[, (js - 1L) * m + js, drop = FALSE] - 2 * V[, (js - 1L) * m + i, drop = FALSE]
        unit <- sqrt(pmax(v, 0))
        one_block <- unit <= 1e-8 * rep(run$scale[i] + run$scale[js], each = R)
        unit[one_block] <- rep(pair_se[js, i], each = R)[one_block]
        unit[, constant[js, i]] <- Inf
        unit
    }
}

# The T_max tests studentized within each resample: the data's d_i. by the
# matching closed form, each resample's by its blocks, with the variance of
# D_i - mean over the set of D from the block covariance V as V_ii - 2
# S_i / k + sum_i S_i / k^2, S_i = sum_{j in set} V_ij kept up to date as
# models go.
tmax_steps_resample <- function(run, nm, worse) {
    means <- run$means
    dev <- run$dev
    scale <- run$scale
    V <- run$cov_star
    m <- length(means)
    R <- nrow(dev)
    cols <- seq_len(m)
    diag_v <- V[, (cols - 1L) * m + cols, drop = FALSE]
    S <- matrix(0, R, m)
    for (j in cols) S <- S + V[, (j - 1L) * m + cols, drop = FALSE]
    left <- cols
    worst <- integer(m - 1L)
    stat <- p <- numeric(m - 1L)
    any_worse <- any(worse)
    for (s in seq_len(m - 1L)) {
        sure <- if (any_worse) left[rowSums(worse[left, left, drop = FALSE]) > 0]
        k <- length(left)
        if (length(sure)) {
            worst[s] <- sure[which.max(means[sure])]
            stat[s] <- Inf
        } else {
            x_left <- run$losses[, left, drop = FALSE]
            se <- run$data_se(x_left - rowMeans(x_left))
            size <- scale[left] + mean(scale[left])
            if (any(se <= 1e-8 * size)) no_boot_variance(nm[left][se <= 1e-8 * size])
            star_se <- sqrt(pmax(diag_v[, left, drop = FALSE] - 2 * S[, left, drop = FALSE] / k +
                                     rowSums(S[, left, drop = FALSE]) / k^2, 0))
            one_block <- star_se <= 1e-8 * rep(size, each = R)
            star_se[one_block] <- rep(se, each = R)[one_block]
            t_i <- (means[left] - mean(means[left])) / se
            j <- which.max(t_i)
            worst[s] <- left[j]
            stat[s] <- t_i[j]
            dev_dot <- dev[, left, drop = FALSE] - rowMeans(dev[, left, drop = FALSE])
            p[s] <- mean(row_max(dev_dot / star_se) > t_i[j])
        }
        S <- S - V[, (worst[s] - 1L) * m + cols, drop = FALSE]
        left <- left[left != worst[s]]
    }
    list(worst = worst, stat = stat, t = stat, p = p)
}

# The models T_R eliminates, in order: each step drops the model with the
# largest t statistic against another of the models left (of those certainly
# worse than another, the one with the largest mean loss). The order depends
# on the data alone, so it is known before any resample is looked at.
tr_elimination <- function(pair_t, means) {
    m <- nrow(pair_t)
    left <- seq_len(m)
    # Each model's largest t against the models left, and against which:
    # only the rows whose largest was against the model just eliminated
    # change, so a step costs those rows, not the whole set.
    at <- apply(pair_t, 1L, which.max)
    top <- pair_t[cbind(left, at)]
    out <- integer(0)
    while (length(left) > 1L) {
        t_left <- top[left]
        worst <- if (is.infinite(max(t_left)) && max(t_left) > 0) {
            sure <- left[t_left == Inf]
            sure[which.max(means[sure])]
        } else left[which.max(t_left)]
        out <- c(out, worst)
        left <- left[left != worst]
        redo <- left[at[left] == worst]
        if (length(redo)) {
            j <- apply(pair_t[redo, left, drop = FALSE], 1L, which.max)
            at[redo] <- left[j]
            top[redo] <- pair_t[cbind(redo, left[j])]
        }
    }
    c(out, left)
}

# The bootstrap standard errors of all pairwise differentials, sqrt(mean_r
# (dev_ri - dev_rj)^2), from one cross product of the deviations (their
# common part taken out first). Where two columns nearly agree the
# expansion would cancel, and those pairs are computed directly.
pair_boot_se <- function(dev) {
    R <- nrow(dev)
    D <- dev - rowMeans(dev)
    G <- crossprod(D)
    g <- diag(G)
    both <- outer(g, g, "+")
    v <- (both - 2 * G) / R
    near <- which(v < 1e-6 * both / R & upper.tri(v), arr.ind = TRUE)
    for (r in seq_len(nrow(near))) {
        i <- near[r, 1L]
        j <- near[r, 2L]
        v[i, j] <- v[j, i] <- mean((dev[, i] - dev[, j])^2)
    }
    out <- sqrt(pmax(v, 0))
    diag(out) <- 0
    out
}

# The range statistic of every resample at every step, max over the pairs
# of the models left of |dbar*_ij - dbar_ij| / se_ij (R x (m - 1)). The sets
# are nested, so going backwards from the last pair each step adds the
# pairs of the model it eliminates with those left after it: every pair is
# visited once, R m^2 / 2 in all instead of R m^2 / 2 at every step.
range_stars <- function(dev, pair_se, order, unit = NULL) {
    m <- length(order)
    R <- nrow(dev)
    stars <- matrix(0, R, m - 1L)
    star <- numeric(R)
    for (s in rev(seq_len(m - 1L))) {
        i <- order[s]
        js <- order[(s + 1L):m]
        z <- abs(dev[, js, drop = FALSE] - dev[, i]) /
            (if (is.null(unit)) rep(pair_se[js, i], each = R) else unit(i, js))
        star <- pmax(star, row_max(z))
        stars[, s] <- star
    }
    stars
}

print.ximra_mcs <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
    cat(sprintf("Model confidence set at level %s%%: %d of %d models, statistic %s, %s\n",
                format(100 * (1 - attr(x, "alpha"))), sum(x$included), nrow(x),
                if (attr(x, "statistic") == "TR") "T_R (range)" else "T_max",
                if (identical(attr(x, "studentize"), "resample")) "studentized within each resample"
                else "bootstrap variances"))
    compare_header(x)
    cat(sprintf("  the best models: the %s; rows in elimination order; estimate is the mean %s\n",
                if (isTRUE(attr(x, "gains"))) "largest expected gain" else "smallest expected loss",
                if (isTRUE(attr(x, "gains"))) "gain" else "loss"))
    print_frame(x, digits, attr(x, "R"))
    for (g in attr(x, "duplicates")) {
        cat(sprintf("Identical losses, kept together: %s\n", paste(g, collapse = ", ")))
    }
    invisible(x)
}

excluded_models.ximra_mcs <- function(x, ...) x$model[!x$included]
included_models.ximra_mcs <- function(x, ...) x$model[x$included]

plot.ximra_mcs <- function(x, main = "MCS p-values", xlab = "MCS p-value", ...) {
    alpha <- attr(x, "alpha")
    old <- graphics::par(mar = c(4, max(4, 0.6 * max(nchar(x$model))) + 1, 3, 1))
    on.exit(graphics::par(old))
    # The survivors on top, the first eliminated at the bottom.
    graphics::barplot(x$p.value, names.arg = x$model, horiz = TRUE, las = 1, xlim = c(0, 1),
                      col = ifelse(x$included, "steelblue", "grey80"), main = main, xlab = xlab,
                      ...)
    graphics::abline(v = alpha, lty = 2, col = "firebrick")
    graphics::legend("bottomright", bty = "n", fill = c("steelblue", "grey80"),
                     legend = c(sprintf("in the %s%% set", format(100 * (1 - alpha))), "eliminated"))
    invisible(x)
}
