# Pictures of the SPA and StepM results: each model's statistic as a
# horizontal bar, the largest on top, against the critical value(s) the
# test compared it with. plot() in base graphics, autoplot() with ggplot2;
# the same data for both.

# The `top` models with the largest statistics, the largest last (on top
# of a horizontal bar chart), and the critical values to draw.
spa_plot_data <- function(x, alpha, type, top) {
    models <- attr(x, "models")
    t <- attr(x, "t")
    crit <- critical_values(x, alpha)[[paste("SPA", type)]]
    keep <- rev(order(-t)[seq_len(min(top, length(t)))])
    list(bars = data.frame(model = models$model[keep], statistic = t[keep],
                           marked = t[keep] > crit, stringsAsFactors = FALSE),
         critical = crit,
         labels = c(sprintf("above the %s%% critical value", format(100 * alpha)), "below"),
         title = sprintf("SPA statistics (%s, %s%%)", type, format(100 * alpha)))
}

stepm_plot_data <- function(x, top) {
    keep <- rev(order(-x$statistic)[seq_len(min(top, nrow(x)))])
    list(bars = data.frame(model = x$model[keep], statistic = x$statistic[keep],
                           marked = x$superior[keep], stringsAsFactors = FALSE),
         critical = attr(x, "critical"),
         labels = c("superior", "not rejected"),
         title = sprintf("StepM statistics (FWE %s), critical values by step", format(attr(x, "alpha"))))
}

# Infinite statistics (constant differentials) are drawn at the edge of the
# finite ones.
plot_limits <- function(d) {
    v <- d$bars$statistic
    span <- range(c(v[is.finite(v)], d$critical, 0))
    v[v == Inf] <- span[2L] + 0.1 * diff(span) + 1
    v[v == -Inf] <- span[1L] - 0.1 * diff(span) - 1
    d$bars$statistic <- v
    d
}

comparison_barplot <- function(d, main, xlab, ...) {
    d <- plot_limits(d)
    b <- d$bars
    old <- graphics::par(mar = c(4, max(4, 0.6 * max(nchar(b$model))) + 1, 3, 1))
    on.exit(graphics::par(old))
    graphics::barplot(b$statistic, names.arg = b$model, horiz = TRUE, las = 1,
                      col = ifelse(b$marked, "steelblue", "grey80"), main = main, xlab = xlab,
                      xlim = range(c(0, b$statistic, d$critical)), ...)
    graphics::abline(v = d$critical, lty = c(1L, rep(2L, length(d$critical) - 1L)), col = "firebrick")
    graphics::legend("bottomright", bty = "n", fill = c("steelblue", "grey80"), legend = d$labels)
}

plot.ximra_spa <- function(x, alpha = 0.05, type = c("consistent", "lower", "upper"), top = 30L,
                           main = NULL, xlab = "statistic", ...) {
    type <- choose_arg(type, c("consistent", "lower", "upper"), "type")
    d <- spa_plot_data(x, check_level(alpha), type, check_whole(top, "top", 1))
    comparison_barplot(d, if (is.null(main)) d$title else main, xlab, ...)
    invisible(x)
}

plot.ximra_stepm <- function(x, top = 30L, main = NULL, xlab = "statistic", ...) {
    d <- stepm_plot_data(x, check_whole(top, "top", 1))
    comparison_barplot(d, if (is.null(main)) d$title else main, xlab, ...)
    invisible(x)
}

comparison_ggplot <- function(d) {
    gg <- ggplot_namespace()
    .data <- gg$.data
    d <- plot_limits(d)
    b <- d$bars
    b$model <- factor(b$model, levels = b$model)
    b$group <- factor(ifelse(b$marked, d$labels[1L], d$labels[2L]), levels = d$labels)
    gg$ggplot(b, gg$aes(x = .data$statistic, y = .data$model, fill = .data$group)) +
        gg$geom_col() +
        gg$geom_vline(xintercept = d$critical, colour = "firebrick",
                      linetype = c("solid", rep("dashed", length(d$critical) - 1L))) +
        gg$scale_fill_manual(values = stats::setNames(c("steelblue", "grey80"), d$labels), drop = FALSE) +
        gg$labs(x = "statistic", y = NULL, fill = NULL, title = d$title)
}

autoplot.ximra_spa <- function(object, alpha = 0.05, type = c("consistent", "lower", "upper"),
                               top = 30L, ...) {
    type <- choose_arg(type, c("consistent", "lower", "upper"), "type")
    comparison_ggplot(spa_plot_data(object, check_level(alpha), type, check_whole(top, "top", 1)))
}

autoplot.ximra_stepm <- function(object, top = 30L, ...) {
    comparison_ggplot(stepm_plot_data(object, check_whole(top, "top", 1)))
}
