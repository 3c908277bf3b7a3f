# Pictures of results in base graphics. Each plot reads a small data frame
# from the result (the *_plot_data() helpers), which autoplot() and the
# tidiers read too, so the three always show the same numbers.

# The flat-top correlogram that the Politis-White rule reads, with the
# bandwidth it chose and the lengths that follow.
block_length_acf <- function(x) {
    # Missing values are as block_length() takes them.
    series <- check_block_series(x, missing_ok = TRUE)
    if (ncol(series) != 1L) stop_arg("x must be a single series, not a matrix of several")
    lengths <- suppressMessages(block_length(x), classes = "ximra_block_len_missing")
    v <- as.numeric(series[, 1L])
    n <- sum(!is.na(v))
    ft <- flat_top_moments(v)
    rho <- ft$acov[-1L] / ft$acov[1L]
    structure(list(lag = seq_along(rho), acf = rho, n = n,
                   threshold = 2 * sqrt(log10(n) / n),
                   runs = max(5, ceiling(sqrt(log10(n)))),
                   bandwidth = length(ft$lags), weights = ft$weights,
                   stationary = unname(lengths[1L, "stationary"]),
                   circular = unname(lengths[1L, "circular"])),
              class = "ximra_block_length_acf")
}

print.ximra_block_length_acf <- function(x, ...) {
    cat("Flat-top correlogram of", x$n, "observed values\n")
    cat(sprintf("  %d lags, significance band +/- %s, %d insignificant lags in a row end the dependence\n",
                length(x$lag), format(signif(x$threshold, 3L)), x$runs))
    cat(sprintf("  bandwidth M = %d; block length %s (circular), mean %s (stationary)\n",
                x$bandwidth, format(signif(x$circular, 4L)), format(signif(x$stationary, 4L))))
    invisible(x)
}

# The rule's length and the whole blocks ts_boot draws from it (ceiling).
acf_title <- function(x) {
    sprintf("Correlogram: M = %d, circular l = %s (blocks of %d)", x$bandwidth,
            format(signif(x$circular, 3L)), as.integer(ceiling(x$circular)))
}

# Room above the data for a legend in one row, so that it covers no mark.
legend_ylim <- function(values, share = 0.2) {
    r <- range(values[is.finite(values)])
    c(r[1L], r[2L] + share * diff(r))
}

top_legend <- function(legend, ...) {
    # Trailing spaces keep an entry's text off the next entry's line.
    graphics::legend("top", legend = paste0(legend, "    "), horiz = TRUE, bty = "n", cex = 0.8,
                     seg.len = 2, x.intersp = 0.5, text.width = NA, ...)
}

acf_plot_data <- function(x) {
    data.frame(lag = x$lag, acf = x$acf,
               significant = abs(x$acf) >= x$threshold,
               window = c(x$weights, numeric(length(x$lag) - length(x$weights))))
}

plot.ximra_block_length_acf <- function(x, ...) {
    d <- acf_plot_data(x)
    ylim <- legend_ylim(c(-x$threshold, x$threshold, d$acf, 0))
    graphics::plot(d$lag, d$acf, type = "n", ylim = ylim, xlim = c(0.5, max(d$lag, x$bandwidth) + 0.5),
                   xlab = "lag", ylab = "autocorrelation", main = acf_title(x), ...)
    graphics::abline(h = 0, col = "grey40")
    graphics::abline(h = c(-1, 1) * x$threshold, lty = 2, col = "firebrick")
    # Half a lag past M, below the legend: the bar at lag M stays in sight.
    top <- max(x$threshold, d$acf)
    if (x$bandwidth > 0) {
        graphics::segments(x$bandwidth + 0.5, ylim[1L], x$bandwidth + 0.5, top, lty = 3, lwd = 2,
                           col = "darkgreen")
    }
    graphics::segments(d$lag, 0, d$lag, d$acf, lwd = 3, col = ifelse(d$significant, "steelblue", "grey60"))
    top_legend(lty = c(2, 3), lwd = c(1, 2), col = c("firebrick", "darkgreen"),
               legend = c("significance band", "bandwidth M (lags 1 to M used)"))
    invisible(x)
}

# The curve a statistic-aware rule minimised: the subsample MSE over the
# candidate lengths for Hall-Horowitz-Jing (at subsample length sub_len), the
# plug-in MSE, squared bias plus variance, for Lahiri-Furukawa-Lee. The
# chosen row is the curve's minimum, which for HHJ is then scaled up to n.
block_length_plot_data <- function(x) {
    d <- x$details
    if (x$method == "hhj") {
        l <- d$grid
        mse <- d$mse
        chosen <- d$grid[which.min(d$mse)]
    } else {
        mse_at <- function(l) sum(d$c2^2) / l^2 + sum(d$c1) * l^d$r / x$n
        l <- seq(1, max(2 * d$raw, 2 * d$l, 10), length.out = 200L)
        mse <- mse_at(l)
        chosen <- d$raw
    }
    data.frame(block_len = c(l, chosen),
               mse = c(mse, if (x$method == "hhj") min(d$mse) else mse_at(chosen)),
               chosen = c(logical(length(l)), TRUE))
}

block_length_labels <- function(x) {
    rule <- c(hhj = "HHJ rule", nppi = "NPPI rule")[[x$method]]
    xlab <- if (x$method == "hhj") sprintf("block length on subsamples of length %d", x$details$sub_len)
        else "block length"
    list(main = sprintf("%s, %s target: l = %s at n = %d", rule, x$target,
                        format(signif(x$len, 4L)), x$n),
         xlab = xlab, ylab = if (x$method == "hhj") "subsample MSE" else "estimated MSE")
}

plot.ximra_block_length <- function(x, ...) {
    d <- block_length_plot_data(x)
    curve <- d[!d$chosen, ]
    pick <- d[d$chosen, ]
    lab <- block_length_labels(x)
    graphics::plot(curve$block_len, curve$mse, type = if (x$method == "hhj") "b" else "l",
                   pch = 19, cex = 0.7, lwd = 2, col = "steelblue",
                   xlab = lab$xlab, ylab = lab$ylab, main = lab$main, ...)
    graphics::abline(v = pick$block_len, lty = 2, col = "firebrick")
    graphics::points(pick$block_len, pick$mse, pch = 19, cex = 1.4, col = "firebrick")
    invisible(x)
}

# One row per interval, with its place on the axis: the types side by side,
# the confidence levels of a type next to each other.
ci_plot_data <- function(x) {
    d <- as.data.frame(x)
    types <- unique(d$type)
    levels <- sort(unique(d$conf))
    shift <- if (length(levels) > 1L) (match(d$conf, levels) - (length(levels) + 1) / 2) * 0.6 /
        length(levels) else 0
    data.frame(type = factor(d$type, levels = types), conf = d$conf,
               lower = d$lower, upper = d$upper, estimate = d$estimate,
               position = match(d$type, types) + shift)
}

ci_title <- function(x) {
    sch <- attr(x, "scheme")
    sprintf("Intervals%s", if (is.null(sch)) "" else
        sprintf(" (%s scheme, R = %d)", sch, attr(x, "R")))
}

plot.ximra_ci <- function(x, ...) {
    d <- ci_plot_data(x)
    if (nrow(d) == 0L) stop_arg("x holds no intervals")
    levels <- sort(unique(d$conf))
    cols <- grDevices::hcl.colors(max(length(levels), 2L), "Dark 3")[match(d$conf, levels)]
    ylim <- legend_ylim(c(d$lower, d$upper, d$estimate))
    graphics::plot(NA, xlim = c(0.5, nlevels(d$type) + 0.5), ylim = ylim, xaxt = "n",
                   xlab = "interval", ylab = "value", main = ci_title(x), ...)
    graphics::axis(1, at = seq_len(nlevels(d$type)), labels = levels(d$type))
    graphics::abline(h = d$estimate[1L], lty = 2, col = "grey40")
    ok <- is.finite(d$lower) & is.finite(d$upper)
    graphics::arrows(d$position[ok], d$lower[ok], d$position[ok], d$upper[ok],
                     angle = 90, code = 3, length = 0.05, lwd = 2, col = cols[ok])
    graphics::points(d$position, d$estimate, pch = 19, cex = 0.8)
    top_legend(lwd = c(rep(2, length(levels)), 1), lty = c(rep(1, length(levels)), 2),
               pch = c(rep(NA, length(levels)), 19),
               col = c(grDevices::hcl.colors(max(length(levels), 2L), "Dark 3")[seq_along(levels)],
                       "grey40"),
               legend = c(sprintf("%g%% interval", 100 * levels), "estimate"))
    invisible(x)
}

# The law of the estimator that subsampling (or the m out of n bootstrap)
# estimates, t0 + (tau_b / tau_n) (t_b - t0), and the table behind the choice
# of b or m, when one was made.
subsample_plot_data <- function(x, index = 1L) {
    index <- check_whole(index, "index", 1, length(x$t0), "length(x$t0)")
    v <- x$t[, index]
    v <- v[is.finite(v)]
    law <- x$t0[index] + x$tau_b / x$tau_n * (v - x$t0[index])
    choice <- if (!is.null(x$volatility)) {
        data.frame(size = x$volatility$b, value = x$volatility$volatility,
                   lower = x$volatility$lower, upper = x$volatility$upper, what = "volatility")
    } else if (!is.null(x$m_grid)) {
        data.frame(size = x$m_grid$m, value = x$m_grid$distance, lower = NA_real_,
                   upper = NA_real_, what = "distance")
    }
    list(law = law, estimate = x$t0[index], size = x$b, choice = choice,
         size_name = if (x$method == "subsampling") "b" else "m")
}

subsample_title <- function(x, d) {
    sprintf("%s law, %s = %s", if (x$method == "subsampling") "Subsampling" else "m out of n",
            d$size_name, paste(d$size, collapse = " x "))
}

plot.ximra_subsample <- function(x, index = 1L, choice = TRUE, ...) {
    d <- subsample_plot_data(x, index)
    if (length(d$law) < 2L) stop_arg("x has fewer than 2 finite values of the statistic")
    choice <- check_logical_flag(choice, "choice")
    if (!choice) d$choice <- NULL
    if (!is.null(d$choice)) {
        op <- graphics::par(mfrow = c(1, 2))
        on.exit(graphics::par(op))
    }
    graphics::hist(d$law, breaks = 30, col = "grey85", border = "white", freq = FALSE,
                   xlim = range(d$law, d$estimate), main = subsample_title(x, d),
                   xlab = "estimate", ...)
    graphics::abline(v = d$estimate, col = "firebrick", lwd = 2)
    if (!is.null(d$choice)) {
        ch <- d$choice
        pick <- ch$size == d$size[1L]
        ylab <- if (ch$what[1L] == "volatility") "volatility of the interval's endpoints"
            else "distance to the next m (Kolmogorov)"
        graphics::plot(ch$size, ch$value, type = "b", pch = 19, log = "x", col = "steelblue",
                       xlab = d$size_name, ylab = ylab,
                       main = sprintf("The choice of %s", d$size_name))
        graphics::points(ch$size[pick], ch$value[pick], pch = 19, cex = 1.5, col = "firebrick")
    }
    invisible(x)
}

# The finite replicates of one statistic of a ts_boot() or field_boot()
# result, with its value on the data, as plot() of the boot package shows
# them.
boot_plot_data <- function(x, index = 1L) {
    index <- check_whole(index, "index", 1, ncol(x$t), "ncol(x$t)")
    v <- x$t[, index]
    list(replicates = v[is.finite(v)], estimate = if (!is.null(x$t0)) x$t0[index], index = index,
         title = sprintf("Replicates of t%d* (%s scheme, R = %d)", index, x$scheme, x$R))
}
