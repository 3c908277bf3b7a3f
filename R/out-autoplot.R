# ggplot2 versions of the plot() methods, registered when ggplot2 is
# installed (it is suggested, not imported): the same data, the same marks.

autoplot.ximra_boot <- function(object, index = 1L, ...) {
    gg <- ggplot_namespace()
    .data <- gg$.data
    d <- boot_plot_data(object, index)
    if (length(d$replicates) < 2L) stop_arg("object has fewer than 2 finite replicates of t", d$index, "*")
    p <- gg$ggplot(data.frame(replicate = d$replicates), gg$aes(x = .data$replicate)) +
        gg$geom_histogram(bins = 30, fill = "grey70", colour = "white")
    if (!is.null(d$estimate) && is.finite(d$estimate)) {
        p <- p + gg$geom_vline(xintercept = d$estimate, colour = "firebrick", linewidth = 1)
    }
    p + gg$labs(x = "bootstrap replicate t*", y = "count", title = d$title)
}

autoplot.ximra_ci <- function(object, ...) {
    gg <- ggplot_namespace()
    .data <- gg$.data
    d <- ci_plot_data(object)
    d$level <- factor(sprintf("%g%%", 100 * d$conf), levels = sprintf("%g%%", 100 * sort(unique(d$conf))))
    gg$ggplot(d, gg$aes(x = .data$position, colour = .data$level)) +
        gg$geom_hline(yintercept = d$estimate[1L], linetype = 2, colour = "grey40") +
        gg$geom_errorbar(gg$aes(ymin = .data$lower, ymax = .data$upper), width = 0.15, linewidth = 0.8) +
        gg$geom_point(gg$aes(y = .data$estimate), colour = "black") +
        gg$scale_x_continuous(breaks = seq_len(nlevels(d$type)), labels = levels(d$type)) +
        gg$labs(x = "interval", y = "value", colour = "level", title = ci_title(object))
}

autoplot.ximra_block_length <- function(object, ...) {
    gg <- ggplot_namespace()
    .data <- gg$.data
    d <- block_length_plot_data(object)
    lab <- block_length_labels(object)
    curve <- d[!d$chosen, ]
    pick <- d[d$chosen, ]
    p <- gg$ggplot(curve, gg$aes(x = .data$block_len, y = .data$mse)) +
        gg$geom_line(colour = "steelblue", linewidth = 0.8)
    if (object$method == "hhj") p <- p + gg$geom_point(colour = "steelblue")
    p + gg$geom_vline(xintercept = pick$block_len, linetype = 2, colour = "firebrick") +
        gg$geom_point(data = pick, colour = "firebrick", size = 3) +
        gg$labs(x = lab$xlab, y = lab$ylab, title = lab$main)
}

autoplot.ximra_block_length_acf <- function(object, ...) {
    gg <- ggplot_namespace()
    .data <- gg$.data
    d <- acf_plot_data(object)
    p <- gg$ggplot(d, gg$aes(x = .data$lag, y = .data$acf)) +
        gg$geom_hline(yintercept = 0, colour = "grey40") +
        gg$geom_segment(gg$aes(xend = .data$lag, yend = 0, colour = .data$significant), linewidth = 1.2) +
        gg$geom_hline(yintercept = c(-1, 1) * object$threshold, linetype = 2, colour = "firebrick") +
        gg$scale_colour_manual(values = c("FALSE" = "grey60", "TRUE" = "steelblue")) +
        gg$labs(x = "lag", y = "autocorrelation", colour = "significant",
                title = acf_title(object))
    if (object$bandwidth > 0) {
        p <- p + gg$geom_vline(xintercept = object$bandwidth, linetype = 3, colour = "darkgreen")
    }
    p
}

autoplot.ximra_subsample <- function(object, index = 1L, ...) {
    gg <- ggplot_namespace()
    .data <- gg$.data
    d <- subsample_plot_data(object, index)
    gg$ggplot(data.frame(estimate = d$law), gg$aes(x = .data$estimate)) +
        gg$geom_histogram(bins = 30, fill = "grey70",
                          colour = "white") +
        gg$geom_vline(xintercept = d$estimate, colour = "firebrick", linewidth = 1) +
        gg$labs(x = "estimate", y = "count", title = subsample_title(object, d))
}

autoplot.ximra_mcs <- function(object, ...) {
    gg <- ggplot_namespace()
    .data <- gg$.data
    alpha <- attr(object, "alpha")
    d <- plain_frame(object)
    d$model <- factor(d$model, levels = d$model)
    d$set <- ifelse(d$included, sprintf("in the %s%% set", format(100 * (1 - alpha))), "eliminated")
    gg$ggplot(d, gg$aes(x = .data$p.value, y = .data$model, fill = .data$set)) +
        gg$geom_col() +
        gg$geom_vline(xintercept = alpha, linetype = 2, colour = "firebrick") +
        gg$scale_x_continuous(limits = c(0, 1)) +
        gg$labs(x = "MCS p-value", y = NULL, fill = NULL, title = "MCS p-values")
}

# ggplot2's namespace, as a list of its exports; autoplot() is only reached
# through ggplot2, so it is loaded.
ggplot_namespace <- function() {
    if (!requireNamespace("ggplot2", quietly = TRUE)) stop_arg("autoplot() needs the ggplot2 package")
    asNamespace("ggplot2")
}

# Registers this package's method generic.class for a generic of a package
# that may be loaded later: now if it is loaded, else when it is.
s3_register <- function(package, generic, class) {
    method <- get(paste(generic, class, sep = "."), envir = environment(s3_register))
    register <- function(...) registerS3method(generic, class, method, envir = asNamespace(package))
    if (isNamespaceLoaded(package)) register()
    setHook(packageEvent(package, "onLoad"), register)
    invisible()
}
