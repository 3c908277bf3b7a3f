# Panels: a list of series resampled together, with the same block starts
# across series (aligned) or each series on its own (independent).

check_panel_mode <- function(panel) {
    if (is.null(panel)) return("aligned")
    choose_arg(panel, c("aligned", "independent"), "panel")
}

# The resample length a panel's plan reports: one number when the series
# share it, else one per series.
resample_lengths <- function(lens) if (length(unique(lens)) == 1L) lens[1L] else lens

# plan_one(s, n) is the scheme's plan of one series s of length n.
panel_plan <- function(x, panel, n, plan_one, labels = NULL) {
    panel <- check_panel_mode(panel)
    if (length(x) < 1L) stop_arg(sprintf("%s must hold at least one series", user_arg("x", labels)))
    ok <- vapply(x, function(s) is.numeric(s) && (is.null(dim(s)) || is.matrix(s)), NA)
    if (!all(ok)) {
        stop_arg(sprintf("each element of %s must be a numeric vector, matrix or time series", user_arg("x", labels)))
    }
    if (!identical(as.integer(n), length(x))) {
        stop_arg(sprintf("%s is not used for a list of series: each resample keeps the length of its series",
                         user_arg("n", labels)))
    }
    lens <- vapply(x, NROW, 1L)

    if (panel == "independent") {
        plans <- lapply(x, function(s) plan_one(s, NROW(s)))
        draw <- function() {
            out <- lapply(plans, function(p) p$draw())
            names(out) <- names(x)
            out
        }
        bls <- lapply(plans, `[[`, "block_len")
        bl <- if (all(vapply(bls, is.null, NA))) NULL else
            list(len = vapply(bls, function(b) if (is.null(b)) NA_real_ else as.double(b$len), 1),
                 auto = any(vapply(bls, function(b) isTRUE(b$auto), NA)))
        return(list(draw = draw, block_len = bl, n = resample_lengths(lens), panel = panel))
    }

    if (length(unique(lens)) != 1L) {
        stop_arg('panel = "aligned" needs series of equal length; use panel = "independent" for series of different lengths')
    }
    # Side by side as the columns of one matrix, whose rows every scheme
    # resamples jointly: the same block starts for every series.
    widths <- vapply(x, NCOL, 1L)
    mat <- do.call(cbind, lapply(x, function(s) matrix(as.double(s), nrow = NROW(s))))
    plan <- plan_one(mat, nrow(mat))
    ends <- cumsum(widths)
    draw_rows <- plan$draw
    fast <- has_streams(plan)
    split <- function(y) {
        out <- vector("list", length(x))
        for (i in seq_along(x)) {
            v <- x[[i]]
            cols <- (ends[i] - widths[i] + 1L):ends[i]
            # Assigning into a copy of the series keeps its attributes (time
            # series, dimension names); integer series turn double only when
            # the scheme makes new values.
            vals <- y[, cols]
            if (is.integer(v) && all(vals == round(vals), na.rm = TRUE)) vals <- as.integer(vals)
            v[] <- vals
            # The extended tapered scheme weighs time points: the same
            # weights for every series.
            if (!is.null(attr(y, "weights"))) attr(v, "weights") <- attr(y, "weights")
            out[[i]] <- v
        }
        names(out) <- names(x)
        out
    }
    plan$draw <- function() split(draw_rows())
    # The rows come from the matrix's fast streams where it has them, so a
    # panel and the matrix of its series get the same resamples.
    if (fast) {
        st <- plan$stream
        plan$stream$draw <- function(seed, r) split(st$draw(seed, r))
        plan$stream$plain <- plan$draw
    }
    # The engine's built-in statistics are of the matrix, not of the list.
    plan$native <- NULL
    plan$n <- resample_lengths(lens)
    plan$panel <- panel
    plan
}
