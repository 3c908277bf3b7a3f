# Hansen, Lunde and Nason's model confidence set, from one bootstrap of the
# m mean losses: every pairwise differential is a difference of two of them.

mcs <- function(losses, alpha = 0.1, statistic = c("TR", "Tmax"), R = 1000,
                sim = c("stationary", "circular", "moving"), block_len = "auto",
                parallel = c("no", "multicore", "snow", "future"),
                ncpus = getOption("boot.ncpus", 1L), cl = NULL,
                progress = interactive(), ...) {
    check_no_dots(match.call(), "mcs")
    if (missing(losses)) stop_arg("losses, the models' losses, is missing")
    if (missing(parallel)) parallel <- getOption("boot.parallel", "no")
    x <- check_loss_matrix(losses, "losses", min_cols = 2L)
    colnames(x) <- model_names(x, "model")
    alpha <- check_level(alpha)
    statistic <- choose_arg(statistic, c("TR", "Tmax"), "statistic")
    opts <- compare_options(R, sim, parallel, ncpus, cl, progress)
    check_pairs_vary(x)
    # The block length suits the differentials from the average model,
    # d_i. = L_i - mean_j L_j, whose means the procedure resamples.
    centred <- x - rowMeans(x)
    varying <- apply(centred, 2L, function(v) max(v) > min(v))
    bl <- compare_block_len(block_len, centred[, varying, drop = FALSE], opts$sim)
    run <- mean_deviations(x, opts$R, opts$sim, bl$len, opts$par_args, opts$progress)
    mcs_from_deviations(run, nrow(x), alpha, statistic, bl, opts)
}

# Two models whose losses differ by a constant have a differential without
# variance: the t statistics would divide by zero.
check_pairs_vary <- function(x) {
    m <- ncol(x)
    size <- apply(abs(x), 2L, max)
    for (i in seq_len(m - 1L)) {
        d <- x[, (i + 1L):m, drop = FALSE] - x[, i]
        flat <- which(is_flat(d, pmax(size[i], size[(i + 1L):m])))
        if (length(flat)) {
            stop_arg(sprintf(paste("the losses of \"%s\" and \"%s\" differ by a constant, so",
                                   "their loss differential has no variance to test with"),
                             colnames(x)[i], colnames(x)[i + flat[1L]]))
        }
    }
}

mcs_from_deviations <- function(run, n, alpha, statistic, bl, opts) {
    means <- run$means
    dev <- run$dev
    scale <- run$scale
    m <- length(means)
    nm <- names(means)
    pair_se <- NULL
    if (statistic == "TR") {
        # The standard errors of the pairwise differentials do not depend on
        # the set: computed once.
        pair_se <- matrix(0, m, m)
        for (i in seq_len(m)) pair_se[, i] <- sqrt(colMeans((dev - dev[, i])^2))
        flat <- which(pair_se <= 1e-8 * outer(scale, scale, "+") & upper.tri(pair_se), arr.ind = TRUE)
        if (nrow(flat)) no_boot_variance(paste(nm[flat[1L, 1L]], "and", nm[flat[1L, 2L]]))
        pair_t <- outer(means, means, "-") / pair_se
        diag(pair_t) <- 0
    }
    left <- seq_len(m)
    steps <- vector("list", m - 1L)
    star_tr <- if (statistic == "TR") range_stars(dev, pair_se, tr_elimination(pair_t))
    for (s in seq_len(m - 1L)) {
        if (statistic == "Tmax") {
            d_dot <- means[left] - mean(means[left])
            dev_dot <- dev[, left, drop = FALSE] - rowMeans(dev[, left, drop = FALSE])
            se <- boot_scale(dev_dot, nm[left], scale[left] + mean(scale[left]))
            t_i <- d_dot / se
            stat <- max(t_i)
            star <- row_max(sweep(dev_dot, 2L, se, "/"))
            worst <- left[which.max(t_i)]
            t_worst <- max(t_i)
        } else {
            sub_t <- pair_t[left, left, drop = FALSE]
            stat <- max(abs(sub_t))
            star <- star_tr[, s]
            worst_t <- apply(sub_t, 1L, max)
            worst <- left[which.max(worst_t)]
            t_worst <- max(worst_t)
        }
        steps[[s]] <- data.frame(step = s, models = length(left), statistic = stat,
                                 p.value = mean(star > stat), eliminated = nm[worst],
                                 t = t_worst, stringsAsFactors = FALSE)
        left <- setdiff(left, worst)
    }
    steps <- do.call(rbind, steps)
    order_out <- c(match(steps$eliminated, nm), left)
    # The MCS p-value of the model eliminated at step j is the largest
    # p-value of the tests up to j; the last model's is 1.
    p_mcs <- c(cummax(steps$p.value), 1)
    out <- data.frame(model = nm[order_out], estimate = unname(means[order_out]),
                      statistic = c(steps$t, NA), p.value = p_mcs, included = p_mcs >= alpha,
                      eliminated = c(steps$step, NA), stringsAsFactors = FALSE)
    steps$t <- NULL
    out <- set_compare_attrs(out, n, opts$sim, bl, opts$R,
                             list(alpha = alpha, statistic = statistic, steps = steps))
    class(out) <- c("ximra_mcs", "data.frame")
    out
}

# The models T_R eliminates, in order: each step drops the model with the
# largest t statistic against another of the models left. The order depends
# on the data alone, so it is known before any resample is looked at.
tr_elimination <- function(pair_t) {
    left <- seq_len(nrow(pair_t))
    out <- integer(0)
    while (length(left) > 1L) {
        worst <- left[which.max(apply(pair_t[left, left, drop = FALSE], 1L, max))]
        out <- c(out, worst)
        left <- setdiff(left, worst)
    }
    c(out, left)
}

# The range statistic of every resample at every step, max over the pairs
# of the models left of |dbar*_ij - dbar_ij| / se_ij (R x (m - 1)). The sets
# are nested, so going backwards from the last pair each step adds the
# pairs of the model it eliminates with those left after it: every pair is
# visited once, R m^2 / 2 in all instead of R m^2 / 2 at every step.
range_stars <- function(dev, pair_se, order) {
    m <- length(order)
    R <- nrow(dev)
    stars <- matrix(0, R, m - 1L)
    star <- numeric(R)
    for (s in rev(seq_len(m - 1L))) {
        i <- order[s]
        js <- order[(s + 1L):m]
        z <- abs(dev[, js, drop = FALSE] - dev[, i]) / rep(pair_se[js, i], each = R)
        star <- pmax(star, row_max(z))
        stars[, s] <- star
    }
    stars
}

print.ximra_mcs <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
    cat(sprintf("Model confidence set at level %s%%: %d of %d models, statistic %s\n",
                format(100 * (1 - attr(x, "alpha"))), sum(x$included), nrow(x),
                if (attr(x, "statistic") == "TR") "T_R (range)" else "T_max"))
    compare_header(x)
    cat("  rows in elimination order; estimate is the mean loss\n")
    print_frame(x, digits)
    invisible(x)
}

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
