# tidy() and glance() in broom's column conventions (term, estimate,
# std.error, conf.low, conf.high, ...), registered for the generics package
# (which broom re-exports) when it is installed: neither is imported.

term_names <- function(t0, index) {
    nm <- names(t0)
    if (is.null(nm) || any(nm[index] == "")) paste0("t", index) else nm[index]
}

# out with the interval of one type and level for each statistic of a
# result as conf.low and conf.high columns, when conf.int asks for them.
# call is the user's tidy() call, which names no function of this package.
with_conf_columns <- function(out, x, index, conf.int, conf.level, conf.method, call) {
    if (!(is.logical(conf.int) && length(conf.int) == 1L && !is.na(conf.int)))
        stop_arg("conf.int must be TRUE or FALSE", call = call)
    if (!conf.int) return(out)
    if (!(is_number(conf.level) && conf.level > 0 && conf.level < 1))
        stop_arg("conf.level must be a single number strictly between 0 and 1", call = call)
    if (!(is.character(conf.method) && length(conf.method) == 1L && !is.na(conf.method)))
        stop_arg("conf.method must be a single interval type", call = call)
    ends <- vapply(index, function(i) {
        ci <- boot_ci(x, conf = conf.level, type = conf.method, index = i)
        c(ci$lower[1L], ci$upper[1L])
    }, numeric(2))
    cbind(out, data.frame(conf.low = ends[1L, ], conf.high = ends[2L, ], conf.level = conf.level,
                          conf.method = conf.method, stringsAsFactors = FALSE))
}

tidy.ximra_boot <- function(x, conf.int = FALSE, conf.level = 0.95, conf.method = "recommended", ...) {
    check_no_dots(match.call(), "tidy", "warn", sys.call())
    index <- seq_len(ncol(x$t))
    tab <- boot_table(x, index)
    out <- data.frame(term = term_names(x$t0, index),
                      estimate = if (is.null(x$t0)) NA_real_ else unname(x$t0),
                      bias = if (is.null(x$t0)) NA_real_ else tab$bias,
                      std.error = tab$std.error, stringsAsFactors = FALSE)
    out <- with_conf_columns(out, x, index, conf.int, conf.level, conf.method, sys.call())
    rownames(out) <- NULL
    out
}

glance.ximra_boot <- function(x, ...) {
    field <- !is.null(x$block_dim)
    data.frame(scheme = x$scheme, R = x$R,
               nobs = if (field) length(x$data) else if (is.list(x$data) && !is.data.frame(x$data))
                   NA_integer_ else NROW(x$data),
               statistics = ncol(x$t),
               finite = sum(rowSums(!is.finite(x$t)) == 0),
               block_len = if (field) paste(x$block_dim, collapse = " x ") else
                   if (is.null(x$block_len)) NA_real_ else x$block_len,
               block_len_method = if (isTRUE(x$block_len_auto)) x$block_len_method else
                   if (is.null(x$block_len)) NA_character_ else "given",
               stringsAsFactors = FALSE)
}

tidy.ximra_ci <- function(x, ...) {
    d <- as.data.frame(x)
    index <- attr(x, "index")
    if (is.null(index)) index <- 1L
    # The statistic's own name, as tidy() of the result gives it.
    named <- attr(x, "term")
    term <- if (is.null(named) || named == "") paste0("t", index) else named
    data.frame(term = term, estimate = d$estimate, conf.low = d$lower,
               conf.high = d$upper, conf.level = d$conf, conf.method = d$type,
               note = d$note, stringsAsFactors = FALSE)
}

glance.ximra_ci <- function(x, ...) {
    data.frame(scheme = if (is.null(attr(x, "scheme"))) NA_character_ else attr(x, "scheme"),
               R = if (is.null(attr(x, "R"))) NA_integer_ else attr(x, "R"),
               intervals = nrow(x), types = length(unique(x$type)),
               stringsAsFactors = FALSE)
}

tidy.ximra_block_length <- function(x, ...) {
    block_length_plot_data(x)
}

glance.ximra_block_length <- function(x, ...) {
    d <- x$details
    out <- data.frame(block_len = x$len, method = x$method, scheme = x$scheme, target = x$target,
                      nobs = x$n, exact = x$exact, stringsAsFactors = FALSE)
    if (x$method == "hhj") {
        cbind(out, pilot = d$pilot, sub_len = d$sub_len, iterations = d$iterations,
              converged = d$converged)
    } else {
        cbind(out, pilot = d$l, del_len = d$del_len, raw = d$raw, noise_share = d$noise_share)
    }
}

tidy.ximra_block_length_acf <- function(x, ...) acf_plot_data(x)

glance.ximra_block_length_acf <- function(x, ...) {
    data.frame(nobs = x$n, lags = length(x$lag), threshold = x$threshold,
               bandwidth = x$bandwidth, circular = x$circular, stationary = x$stationary)
}

tidy.ximra_subsample <- function(x, conf.int = FALSE, conf.level = 0.95, conf.method = "basic", ...) {
    check_no_dots(match.call(), "tidy", "warn", sys.call())
    index <- seq_along(x$t0)
    se <- vapply(index, function(i) {
        roots <- x$tau_b * (x$t[, i] - x$t0[i])
        roots <- roots[is.finite(roots)]
        sqrt(mean((roots - mean(roots))^2)) / x$tau_n
    }, numeric(1))
    out <- data.frame(term = term_names(x$t0, index), estimate = unname(x$t0), std.error = se,
                      stringsAsFactors = FALSE)
    out <- with_conf_columns(out, x, index, conf.int, conf.level, conf.method, sys.call())
    out
}

glance.ximra_subsample <- function(x, ...) {
    data.frame(method = x$method,
               size = if (length(x$b) > 1L) paste(x$b, collapse = " x ") else x$b,
               nobs = x$n, tau_n = x$tau_n, tau_b = x$tau_b, replicates = nrow(x$t),
               chosen = !is.null(x$volatility) || !is.null(x$m_grid),
               stringsAsFactors = FALSE)
}

# The comparisons are tables in broom's columns already: tidy() is the table,
# glance() the run that made it.
tidy.ximra_spa <- function(x, ...) plain_frame(x)
tidy.ximra_stepm <- function(x, ...) plain_frame(x)
tidy.ximra_mcs <- function(x, ...) plain_frame(x)

glance_comparison <- function(x, extra = list()) {
    data.frame(c(list(nobs = attr(x, "n"), scheme = attr(x, "sim"), block_len = attr(x, "block_len"),
                      block_len_rule = attr(x, "block_len_rule"), R = attr(x, "R")), extra),
               stringsAsFactors = FALSE)
}

glance.ximra_spa <- function(x, ...) glance_comparison(x)
glance.ximra_stepm <- function(x, ...) glance_comparison(x, list(n_superior = sum(x$superior)))
glance.ximra_mcs <- function(x, ...) {
    glance_comparison(x, list(alpha = attr(x, "alpha"), n_included = sum(x$included)))
}
