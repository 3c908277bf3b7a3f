# Confidence intervals from bootstrap results. boot_ci() is a generic whose
# methods return a data frame of class "ximra_ci": one row per interval and
# at least the columns type, conf, lower and upper. The interval types of a
# bootstrap result are the rows of interval_types (R/ci-table.R).

boot_ci <- function(boot.out, conf = 0.95, type = NULL, ...) UseMethod("boot_ci")

boot_ci.default <- function(boot.out, conf = 0.95, type = NULL, ...) {
    stop_arg("boot.out must be a bootstrap result made by ts_boot or field_boot")
}

boot_ci.boot <- function(boot.out, conf = 0.95, type = NULL, ..., index = 1L,
                         variance = c("auto", "mean", "jackknife"),
                         R2 = 199L, block_len2 = NULL, batch = FALSE,
                         parallel = c("no", "multicore", "snow", "future"),
                         ncpus = getOption("boot.ncpus", 1L), cl = NULL,
                         progress = interactive(), range = NULL) {
    b <- boot.out
    is_ts <- !is.null(b$plan_args)
    if (is.null(b$t)) {
        stop_arg("boot.out must be a bootstrap result made by ts_boot or field_boot")
    }
    if (is.null(b$t0)) stop_arg("boot.out has no statistic of the data: the intervals need orig.t = TRUE")
    check_driver_dots(match.call(), formals(sys.function()), statistic_of(b), "boot_ci")
    conf <- check_conf(conf)
    types <- c("recommended", names(interval_types))
    if (is.null(type)) type <- "recommended"
    if (!is.character(type) || length(type) < 1L || anyNA(type) || !all(type %in% types)) {
        stop_arg("type must hold some of ", paste0('"', types, '"', collapse = ", "))
    }
    type <- unique(type)
    range <- if (is.null(range)) declared_range(b) else check_range(range)
    rec <- if ("recommended" %in% type) recommended_row(b, is_ts, conf)
    if (!is.null(rec)) warn_long_memory(b)
    check_interval_needs(c(type[type != "recommended"], if (!is.null(rec)) rec$about$method), b, is_ts)
    index <- check_whole(index, "index", 1, length(b$t0), "length(boot.out$t0)")
    variance <- choose_arg(variance, c("auto", "mean", "jackknife"), "variance")
    parallel <- choose_arg(parallel, c("no", "multicore", "snow", "future"), "parallel")
    par <- check_parallel(parallel, ncpus, cl)
    # Fresh resamples come from the generator the result's came from.
    par$rng <- b$rng
    progress <- check_logical_flag(progress, "progress")
    if (!is.function(batch)) batch <- check_logical_flag(batch, "batch")
    t <- b$t[, index]
    t0 <- b$t0[index]
    if (!is.finite(t0)) stop_arg("the statistic of the data is not finite")
    tf <- t[is.finite(t)]
    if (length(tf) < 2L) stop_arg("boot.out has fewer than 2 finite replicates")
    # As boot.ci: equal replicates (to rounding: a scrambled mean sums in
    # another order) say nothing of the statistic's spread.
    if (!all(type == "self_normalised") && diff(range(tf)) <= 1e-8 * max(abs(tf))) {
        stop_arg(sprintf("all values of t are equal to %s: cannot calculate confidence intervals",
                         format(tf[1L])))
    }
    if (!is.null(range) && (t0 < range[1L] || t0 > range[2L])) {
        stop_arg(sprintf("the statistic of the data, %s, is outside range", format(t0)))
    }
    ordered <- t[!is.na(t)]
    l <- if (is_ts) b$block_len else NA_real_
    if (is.null(l)) l <- NA_real_

    # What the types share: the replicates, and the costly steps (variances,
    # acceleration, calibration), each made once, when a type first asks.
    s <- new.env(parent = emptyenv())
    s$b <- b
    s$t <- t
    s$t0 <- t0
    s$tf <- tf
    s$index <- index
    s$conf <- conf
    s$steps <- interval_steps
    s$settings <- list(variance = variance, R2 = R2, block_len2 = block_len2, batch = batch,
                       par = par, progress = progress, dots = capture_dots(...))
    s$stat <- bind_statistic(statistic_of(b), s$settings$dots)
    rows <- list()
    info <- list()
    # Computed in the table's order, shown in the order asked for; a session
    # that had drawn nothing keeps its generator's kind.
    keep_generator_kind(for (tp in intersect(types, type)) {
        row <- if (tp == "recommended") rec else interval_types[[tp]]
        s$tf <- if (row$values == "ordered") ordered else tf
        for (cf in conf) {
            ends <- row$interval(s, cf)
            used <- if (row$values == "studentized") length(interval_step(s, "variances")$z) else
                length(s$tf)
            rows[[length(rows) + 1L]] <- ci_row(tp, cf, ends, t0, l, length(t) - used)
        }
        if (!is.null(row$step)) info[[row$step]] <- interval_step(s, row$step)$info
    })
    out <- do.call(rbind, rows)
    warn_dropped(t, out)
    if (!is.null(range)) out <- clip_to_range(out, range)
    out <- out[order(match(out$type, type), match(out$conf, conf)), , drop = FALSE]
    rownames(out) <- NULL
    structure(out, class = c("ximra_ci", "data.frame"),
              scheme = b$scheme, R = b$R, index = index, term = names(b$t0)[index], info = info,
              recommended = if (!is.null(rec)) rec$about)
}

# The range a built-in statistic declares: autocorrelations lie in [-1, 1],
# a variance or standard deviation is not negative; NULL for any other.
declared_range <- function(b) {
    nm <- builtin_name(b$statistic)
    if (is.null(nm)) return(NULL)
    switch(nm, acf = c(-1, 1), var = , sd = c(0, Inf), cv = NULL, NULL)
}

# range: NULL, or the lower and upper bound of the statistic's values.
check_range <- function(range) {
    if (is.null(range)) return(NULL)
    if (!is.numeric(range) || length(range) != 2L || anyNA(range) || range[1L] >= range[2L]) {
        stop_arg("range must be two numbers, the lower bound of the statistic and a greater upper bound")
    }
    as.double(range)
}

# Limits past the statistic's range are put on its bound, and said: in the
# note of the row and in one warning.
clip_to_range <- function(out, range) {
    low <- out$lower < range[1L]
    high <- out$upper > range[2L]
    if (!any(low | high)) return(out)
    what <- ifelse(low & high, "both limits", ifelse(low, "lower limit", "upper limit"))
    said <- sprintf("%s clipped to range", what)
    out$note[low | high] <- ifelse(out$note[low | high] == "", said[low | high],
                                   paste0(out$note[low | high], "; ", said[low | high]))
    warn_user(sprintf("limits outside range = c(%s, %s) are clipped to it: %s",
                      format(range[1L]), format(range[2L]),
                      paste(sprintf("%s %s (%s)", out$type, format(out$conf), what)[low | high],
                            collapse = ", ")))
    out$lower <- pmax(out$lower, range[1L])
    out$upper <- pmin(out$upper, range[2L])
    out
}

# One row of a boot_ci() result; `ends` is c(lower, upper), or a list of
# lower, upper and a note, and the block length and dropped count of an
# interval drawn on replicates of its own; `dropped` counts the replicates
# the interval left out.
ci_row <- function(type, conf, ends, estimate, block_len = NA_real_, dropped = 0L) {
    note <- if (is.list(ends) && !is.null(ends$note)) ends$note else ""
    if (is.list(ends) && !is.null(ends$block_len)) block_len <- ends$block_len
    if (is.list(ends) && !is.null(ends$dropped)) dropped <- ends$dropped
    data.frame(type = type, conf = conf, lower = ends[[1L]], upper = ends[[2L]],
               estimate = estimate, block_len = block_len, note = note,
               dropped = as.integer(dropped), stringsAsFactors = FALSE)
}

# Replicates left out of an interval are said, never dropped in silence.
warn_dropped <- function(t, out) {
    if (!any(out$dropped > 0L)) return(invisible())
    n_na <- sum(is.na(t))
    n_inf <- sum(is.infinite(t))
    parts <- c(if (n_na) sprintf("%d %s NA or NaN", n_na, if (n_na == 1L) "is" else "are"),
               if (n_inf) sprintf("%d %s infinite", n_inf, if (n_inf == 1L) "is" else "are"))
    left <- out[out$dropped > 0L & !duplicated(out$type), , drop = FALSE]
    # The recommended interval may draw replicates of its own.
    if (!length(parts)) {
        return(warn_user(sprintf("the intervals leave out replicates that are NA or NaN: %s (column dropped)",
                                 paste(sprintf("%s %d", left$type, left$dropped), collapse = ", "))))
    }
    warn_user(sprintf("of the %d replicates, %s: the intervals leave out %s (column dropped)",
                      length(t), paste(parts, collapse = " and "),
                      paste(sprintf("%s %d", left$type, left$dropped), collapse = ", ")))
}

# The conf check of every boot_ci() method.
check_conf <- function(conf) {
    if (!is.numeric(conf) || length(conf) < 1L || anyNA(conf) || any(conf <= 0 | conf >= 1)) {
        stop_arg("conf must hold numbers strictly between 0 and 1")
    }
    as.double(conf)
}


print.ximra_ci <- function(x, digits = getOption("digits") - 3L, ...) {
    sch <- attr(x, "scheme")
    cat("Bootstrap confidence intervals")
    if (!is.null(sch)) cat(sprintf(" (%s scheme, R = %d)", sch, attr(x, "R")))
    cat("\n")
    rec <- attr(x, "recommended")
    if (!is.null(rec)) cat(strwrap(paste0("recommended: ", rec$text), exdent = 2L), sep = "\n")
    tab <- as.data.frame(x)
    tab$conf <- format(tab$conf)
    for (v in c("lower", "upper", "estimate")) tab[[v]] <- format(tab[[v]], digits = digits)
    if (all(is.na(x$block_len))) tab$block_len <- NULL else tab$block_len <- format(signif(x$block_len, 4L))
    if (all(tab$note == "")) tab$note <- NULL
    if (!is.null(tab$dropped) && all(tab$dropped == 0L)) tab$dropped <- NULL
    shown <- utils::capture.output(print.data.frame(tab, right = FALSE, row.names = FALSE))
    # A table too wide for the console would wrap its notes onto a block of
    # their own: they go below it, one a line.
    if (!is.null(tab$note) && length(shown) > nrow(tab) + 1L) {
        notes <- tab$note
        where <- if (nrow(tab) == 1L) "" else paste0(" (", tab$type, " ", tab$conf, ")")
        tab$note <- NULL
        shown <- c(utils::capture.output(print.data.frame(tab, right = FALSE, row.names = FALSE)),
                   strwrap(paste0("note", where, ": ", notes)[notes != ""], getOption("width"),
                           exdent = 2L))
    }
    cat(shown, sep = "\n")
    invisible(x)
}

as.data.frame.ximra_ci <- function(x, ...) {
    attr(x, "info") <- NULL
    attr(x, "scheme") <- NULL
    attr(x, "R") <- NULL
    attr(x, "index") <- NULL
    attr(x, "term") <- NULL
    attr(x, "recommended") <- NULL
    class(x) <- "data.frame"
    x
}

