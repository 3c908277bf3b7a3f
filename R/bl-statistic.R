# The statistic-aware block-length rules' front end: block_length()'s
# "hhj" and "nppi", the checks they share with the plug-ins, and the print
# method of their result.

# `dots` are the statistic's further arguments, as a list; `par`, from
# check_parallel(), is how the resamples run (serially by default).
statistic_block_length <- function(x, method, statistic, dots, scheme = NULL, target = "variance",
                                   max_len = NULL, round = FALSE, pilot = NULL, sub_len = NULL,
                                   del_len = NULL, R = NULL, batch = FALSE, labels = NULL,
                                   par = NULL) {
    arg <- user_arg("x", labels)
    # The schemes the rules choose for (the table's stat_rule); the
    # nonparametric plug-in is for blocks of one length.
    offered <- unique(unname(vapply(schemes, function(row) row$stat_rule, "")))
    offered <- offered[!is.na(offered)]
    if (method == "nppi") offered <- offered[!vapply(offered, random_lengths, NA)]
    if (is.null(scheme)) scheme <- "moving"
    scheme <- choose_arg(scheme, offered, "scheme")
    series <- check_block_series(x, labels = labels)
    round <- check_logical_flag(round, "round")
    batch <- check_logical_flag(batch, "batch")
    n <- nrow(series)
    if (n < 8L) stop_arg(sprintf("%s is too short: at least 8 values per series are needed", arg))
    for (j in seq_len(ncol(series))) {
        if (max(series[, j]) == min(series[, j])) {
            stop_arg(if (ncol(series) > 1L) sprintf("column %d of %s is constant", j, arg)
                     else sprintf("%s is constant", arg))
        }
    }
    if (batch && ncol(series) != 1L) stop_arg(sprintf("batch = TRUE needs a univariate %s", arg))
    max_len <- min(check_max_len(max_len, n), n)
    statistic <- check_statistic(statistic)
    if (!is.null(R)) R <- check_whole(R, "R", 10)

    # The rules run many short runs of resamples: socket workers are started
    # once for all of them.
    if (!is.null(par) && par$parallel == "snow" && is.null(par$cl)) {
        par$cl <- local_cluster(par$ncpus)
        on.exit(try(parallel::stopCluster(par$cl), silent = TRUE), add = TRUE)
    }
    data <- if (is.matrix(x)) series else as.numeric(series)
    st <- inner_statistic(statistic, batch, dots)
    t0 <- st$one(data)
    if (!(is.numeric(t0) && length(t0) == 1L && is.finite(t0)))
        stop_arg("statistic must return a single finite number")

    # The mean under the variance target has closed forms for every estimate
    # the rules need, the limits of infinitely many inner resamples.
    bound <- bind_statistic(statistic, dots)
    # Not probed: a mean written as another function (sum(v) / length(v))
    # takes the resampled forms, which it checks.
    info <- describe_statistic(bound, data, evaluate = FALSE, t0 = if (!batch) t0, batch = batch)
    exact <- target == "variance" &&
        ((!batch && info$is_mean) || (batch && identical(info$kind, "colMeans")))
    y <- if (exact) {
        v <- if (is.matrix(data)) rowMeans(data) else data
        v <- v - mean(v)
        # The choices depend on ratios of the estimates only: values whose
        # squares would overflow or underflow are scaled first.
        size <- max(abs(v))
        if (size > 1e100 || size < 1e-100) v / size else v
    }
    # The influence values of a statistic other than the mean serve the
    # resampled rule as its control variate.
    influence <- if (!exact && !batch && target == "variance") {
        tryCatch(suppressWarnings(influence_series(data, bound, info = info)),
                 error = function(e) NULL)
    }
    if (!is.null(influence) && !all(is.finite(influence))) influence <- NULL
    ctx <- list(data = data, n = n, scheme = scheme, target = target, stat = st,
                exact = exact, y = y, par = par, influence = influence)
    res <- if (method == "hhj") {
        hhj_rule(ctx, pilot, sub_len, max_len, if (is.null(R)) 100L else R)
    } else {
        nppi_rule(ctx, pilot, del_len, max_len, if (is.null(R)) 5000L else R)
    }
    len <- res$len
    if (round || !random_lengths(scheme)) len <- ceiling(len)
    structure(list(len = len, method = method, scheme = scheme, target = target, n = n,
                   exact = exact, details = res$details),
              class = "ximra_block_length")
}

print.ximra_block_length <- function(x, ...) {
    rule <- c(hhj = "Hall-Horowitz-Jing", nppi = "Lahiri-Furukawa-Lee plug-in")[[x$method]]
    what <- schemes[[x$scheme]]$len_label
    cat(sprintf("%s %s for the %s block bootstrap\n", what, format(signif(x$len, 4L)),
                x$scheme))
    cat(sprintf("  rule: %s, %s target, n = %d%s\n", rule, x$target, x$n,
                if (x$exact) ", exact (no inner resampling)" else ""))
    d <- x$details
    if (x$method == "hhj") {
        cat(sprintf("  subsample length %d, pilot %s, iterations %d%s\n", d$sub_len,
                    format(d$pilot), d$iterations, if (d$converged) "" else " (no fixed point)"))
    } else {
        cat(sprintf("  initial length %d, %d deleted blocks, raw choice %s%s\n", d$l, d$del_len,
                    format(signif(d$raw, 4L)),
                    if (x$exact) "" else sprintf(", %d resamples", d$R)))
    }
    invisible(x)
}

as.double.ximra_block_length <- function(x, ...) as.double(x$len)
