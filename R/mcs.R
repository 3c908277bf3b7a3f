# Hansen, Lunde and Nason's model confidence set, from one bootstrap of the
# m mean losses: every pairwise differential is a difference of two of them.

mcs <- function(losses, alpha = 0.1, statistic = c("TR", "Tmax"), R = 1000,
                sim = c("stationary", "circular", "moving"), block_len = "auto",
                gains = FALSE, parallel = c("no", "multicore", "snow", "future"),
                ncpus = getOption("boot.ncpus", 1L), cl = NULL,
                progress = interactive(), ...) {
    check_no_dots(match.call(), "mcs")
    if (missing(losses)) stop_arg("losses, the models' losses, is missing")
    if (missing(parallel)) parallel <- getOption("boot.parallel", "no")
    x <- check_loss_matrix(losses, "losses", min_cols = 2L)
    colnames(x) <- model_names(x, "model", "losses")
    alpha <- check_level(alpha)
    statistic <- choose_arg(statistic, c("TR", "Tmax"), "statistic")
    opts <- compare_options(R, sim, parallel, ncpus, cl, progress)
    gains <- check_logical_flag(gains, "gains")
    # Gains are negative losses: the best models have the largest.
    if (gains) x <- -x
    pairs <- constant_pairs(x)
    # Exact duplicates are one model to the procedure; their rows are put
    # back beside it at the end, with its results.
    same <- pairs[pairs$diff == 0, , drop = FALSE]
    first <- seq_len(ncol(x))
    for (r in seq_len(nrow(same))) {
        if (first[same$j[r]] == same$j[r]) first[same$j[r]] <- first[same$i[r]]
    }
    kept <- which(first == seq_len(ncol(x)))
    shifted <- pairs[pairs$diff != 0 & pairs$i %in% kept & pairs$j %in% kept, , drop = FALSE]
    shifted[c("i", "j")] <- lapply(shifted[c("i", "j")], match, kept)
    xk <- x[, kept, drop = FALSE]
    # The block length suits the differentials from the average model,
    # d_i. = L_i - mean_j L_j, whose means the procedure resamples.
    centred <- xk - rowMeans(xk)
    varying <- apply(centred, 2L, function(v) max(v) > min(v))
    bl <- varying_block_len(block_len, centred[, varying, drop = FALSE], opts$sim)
    run <- mean_deviations(xk, opts$R, opts$sim, bl$len, opts$par_args, opts$progress)
    out <- mcs_from_deviations(run, nrow(x), alpha, statistic, bl, opts, shifted)
    groups <- split(colnames(x), factor(first, kept))
    names(groups) <- colnames(xk)
    if (gains) out$estimate <- -out$estimate
    attr(out, "gains") <- gains
    with_duplicates(out, groups)
}

# The pairs of models whose losses differ by a constant, up to the rounding
# of the values: i < j and diff = L_i - L_j (0 for exact duplicates). Such
# columns have the same projections once centred, so two projections of
# every column (one pass over the losses) and a sort leave only the pairs
# with matching projections to be compared in full.
constant_pairs <- function(x) {
    n <- nrow(x)
    m <- ncol(x)
    none <- data.frame(i = integer(0), j = integer(0), diff = numeric(0))
    size <- apply(abs(x), 2L, max)
    # Fixed weightings of the time points (the user's generator is left alone).
    w <- cbind(cos(2.399963 * seq_len(n)), sin(0.7548777 * seq_len(n) + 1))
    proj <- crossprod(sweep(x, 2L, colMeans(x)), w)
    # The projections of such a pair differ by the rounding of the
    # centring and the sums alone.
    slack <- (256 + 4 * n) * .Machine$double.eps * colSums(abs(w))
    o <- order(proj[, 1L])
    ps <- proj[o, 1L]
    last <- findInterval(ps + slack[1L] * max(size), ps)
    count <- last - seq_len(m)
    if (!sum(count)) return(none)
    a <- rep(seq_len(m), count)
    i <- o[a]
    j <- o[a + sequence(count)]
    mag <- pmax(size[i], size[j])
    near <- abs(proj[i, 1L] - proj[j, 1L]) <= slack[1L] * mag &
        abs(proj[i, 2L] - proj[j, 2L]) <= slack[2L] * mag
    i <- i[near]
    j <- j[near]
    mag <- mag[near]
    if (!length(i)) return(none)
    d <- x[, i, drop = FALSE] - x[, j, drop = FALSE]
    flat <- is_flat(d, mag)
    if (!any(flat)) return(none)
    diff <- colMeans(d[, flat, drop = FALSE])
    diff[abs(diff) <= 64 * .Machine$double.eps * mag[flat]] <- 0
    swap <- i[flat] > j[flat]
    out <- data.frame(i = ifelse(swap, j[flat], i[flat]), j = ifelse(swap, i[flat], j[flat]),
                      diff = ifelse(swap, -diff, diff))
    out[order(out$i, out$j), , drop = FALSE]
}

# The rows of exact duplicates put back after the model that stood for them,
# with its results, and the groups recorded.
with_duplicates <- function(out, groups) {
    groups <- groups[lengths(groups) > 1L]
    if (!length(groups)) return(out)
    attrs <- attributes(out)
    rows <- unlist(lapply(out$model, function(nm) {
        g <- groups[[nm]]
        rep(match(nm, out$model), if (is.null(g)) 1L else length(g))
    }))
    names_out <- unlist(lapply(out$model, function(nm) if (is.null(groups[[nm]])) nm else groups[[nm]]))
    df <- plain_frame(out)[rows, , drop = FALSE]
    df$model <- names_out
    rownames(df) <- NULL
    attrs$row.names <- seq_len(nrow(df))
    attrs$names <- names(df)
    attributes(df) <- attrs
    attr(df, "duplicates") <- unname(groups)
    df
}

mcs_from_deviations <- function(run, n, alpha, statistic, bl, opts, shifted = NULL) {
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
    any_worse <- any(worse)
    if (statistic == "TR") {
        # The standard errors of the pairwise differentials do not depend on
        # the set: computed once.
        pair_se <- matrix(0, m, m)
        for (i in seq_len(m)) pair_se[, i] <- sqrt(colMeans((dev - dev[, i])^2))
        flat <- which(pair_se <= 1e-8 * outer(scale, scale, "+") & upper.tri(pair_se) & !constant,
                      arr.ind = TRUE)
        if (nrow(flat)) no_boot_variance(paste(nm[flat[1L, 1L]], "and", nm[flat[1L, 2L]]))
        pair_t <- outer(means, means, "-") / pair_se
        diag(pair_t) <- 0
        pair_t[constant] <- ifelse(worse, Inf, -Inf)[constant]
        # A constant pair's resampled differential never moves from its own.
        pair_se[constant] <- Inf
        order <- tr_elimination(pair_t, means)
        star_tr <- range_stars(dev, pair_se, order)
    }
    left <- seq_len(m)
    steps <- vector("list", m - 1L)
    for (s in seq_len(m - 1L)) {
        sure <- if (any_worse) left[rowSums(worse[left, left, drop = FALSE]) > 0]
        if (statistic == "TR") {
            worst <- order[s]
            t_worst <- max(pair_t[worst, left])
            stat <- max(abs(pair_t[left, left]))
            star <- star_tr[, s]
        } else if (length(sure)) {
            worst <- sure[which.max(means[sure])]
            stat <- t_worst <- Inf
            star <- 0
        } else {
            d_dot <- means[left] - mean(means[left])
            dev_dot <- dev[, left, drop = FALSE] - rowMeans(dev[, left, drop = FALSE])
            se <- boot_scale(dev_dot, nm[left], scale[left] + mean(scale[left]))
            t_i <- d_dot / se
            stat <- max(t_i)
            star <- row_max(sweep(dev_dot, 2L, se, "/"))
            worst <- left[which.max(t_i)]
            t_worst <- max(t_i)
        }
        steps[[s]] <- data.frame(step = s, models = length(left), statistic = stat,
                                 p.value = mean(star > stat), eliminated = nm[worst],
                                 t = t_worst, stringsAsFactors = FALSE)
        left <- setdiff(left, worst)
    }
    steps <- if (m > 1L) do.call(rbind, steps) else
        data.frame(step = integer(0), models = integer(0), statistic = numeric(0), p.value = numeric(0),
                   eliminated = character(0), t = numeric(0), stringsAsFactors = FALSE)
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
# largest t statistic against another of the models left (of those certainly
# worse than another, the one with the largest mean loss). The order depends
# on the data alone, so it is known before any resample is looked at.
tr_elimination <- function(pair_t, means) {
    left <- seq_len(nrow(pair_t))
    out <- integer(0)
    while (length(left) > 1L) {
        t_left <- apply(pair_t[left, left, drop = FALSE], 1L, max)
        worst <- if (is.infinite(max(t_left)) && max(t_left) > 0) {
            sure <- left[t_left == Inf]
            sure[which.max(means[sure])]
        } else left[which.max(t_left)]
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
    cat(sprintf("  the best models: the %s; rows in elimination order; estimate is the mean %s\n",
                if (isTRUE(attr(x, "gains"))) "largest expected gain" else "smallest expected loss",
                if (isTRUE(attr(x, "gains"))) "gain" else "loss"))
    print_frame(x, digits)
    for (g in attr(x, "duplicates")) {
        cat(sprintf("Identical losses, kept together: %s\n", paste(g, collapse = ", ")))
    }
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
