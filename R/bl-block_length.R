# Data-driven block lengths. Plug-ins from the flat-top spectral estimates:
# Politis and White (2004) with the correction of Patton, Politis and White
# (2009), its tapered form (Paparoditis and Politis 2001) and its seasonal
# form (blocks of whole periods); statistic-aware rules: the subsampling rule
# of Hall, Horowitz and Jing (1995) and the nonparametric plug-in of Lahiri,
# Furukawa and Lee (2007); and a per-axis rule for random fields.

block_length <- function(x, method = c("pw", "hhj", "nppi", "tapered"), statistic = mean, ...,
                         scheme = NULL, target = c("variance", "bias", "one-sided", "two-sided"),
                         max_len = NULL, round = FALSE, pilot = NULL, sub_len = NULL,
                         del_len = NULL, R = NULL, taper = 0.43, period = NULL,
                         batch = FALSE) {
    method <- choose_arg(method, c("pw", "hhj", "nppi", "tapered"), "method")
    target <- choose_arg(target, c("variance", "bias", "one-sided", "two-sided"), "target")
    if (!(method %in% c("hhj", "nppi"))) {
        # The plug-ins choose for the mean; a statistic left unused would
        # give the mean's length under another name.
        if (!missing(statistic) && !identical(statistic, base::mean)) {
            stop_arg(sprintf(paste('statistic is used by the methods "hhj" and "nppi" only; method "%s"',
                                   'chooses the length for the mean: give method = "hhj" or "nppi"',
                                   'to choose it for the statistic'), method))
        }
        if (...length() > 0L) {
            stop_arg(sprintf(paste('the arguments in ... go to the statistic, which the methods "hhj"',
                                   'and "nppi" use; method "%s" does not'), method))
        }
    }
    if (method %in% c("hhj", "nppi")) {
        return(statistic_block_length(x, method, statistic, capture_dots(...), scheme = scheme,
                                      target = target, max_len = max_len, round = round,
                                      pilot = pilot, sub_len = sub_len, del_len = del_len,
                                      R = R, batch = batch))
    }
    # A data frame is the matrix of its columns, as ts_boot() reads it.
    if (is.data.frame(x)) x <- series_matrix(x)
    # ts_boot's print says so for its automatic length; here it is said now.
    if (is.numeric(x) && anyNA(x) && !identical(scheme, "seasonal")) {
        message(structure(class = c("ximra_block_len_missing", "message", "condition"), list(
            message = sprintf("x has %s: the autocovariances are those of the available pairs\n",
                              missing_count(x)), call = NULL)))
    }
    plugin_block_length(x, method, scheme, max_len, round, taper, period)
}

# The plug-in rules of block_length(); `labels` names the user's argument
# (ts_boot's tseries) in the messages. Missing values are allowed: the
# autocovariances are those of the available pairs.
plugin_block_length <- function(x, method, scheme = NULL, max_len = NULL, round = FALSE,
                                taper = 0.43, period = NULL, labels = NULL) {
    delayedAssign("arg", user_arg("x", labels))
    if (!is.null(scheme)) {
        ok <- method == "pw" && identical(scheme, "seasonal")
        if (!ok) {
            stop_arg(if (method == "pw") 'scheme must be NULL or "seasonal" for method "pw"'
                     else sprintf('scheme does not apply to method "%s"', method))
        }
    }

    seasonal <- identical(scheme, "seasonal")
    series <- check_block_series(x, missing_ok = !seasonal, labels = labels)
    if (!(is.logical(round) && length(round) == 1L && !is.na(round)))
        stop_arg("round must be TRUE or FALSE")
    n <- nrow(series)
    observed <- if (ncol(series)) min(colSums(!is.na(series))) else n
    if (observed < 8L) {
        stop_arg(sprintf("%s is too short: at least 8 %svalues per series are needed", arg,
                         if (anyNA(series)) "observed " else ""))
    }

    if (seasonal) {
        if (is.null(period)) period <- stats::frequency(x)
        period <- check_whole(period, "period", 1, n, sprintf("the length of %s", arg))
        if (n %/% period < 8L)
            stop_arg(sprintf("%s is too short: at least 8 whole periods are needed", arg))
    }
    if (method == "tapered") {
        if (!(is_number(taper) && taper > 0 && taper <= 0.5))
            stop_arg(paste('taper must be a number greater than 0 and at most 0.5 (taper 0 is the',
                           'moving-block scheme, whose length method "pw" chooses)'))
    }
    max_len <- check_max_len(max_len, n)

    columns <- if (method == "tapered") "tapered" else if (seasonal) "seasonal" else
        c("stationary", "circular")
    out <- matrix(NA_real_, nrow = ncol(series), ncol = length(columns),
                  dimnames = list(colnames(series), columns))
    for (j in seq_len(ncol(series))) {
        col <- as.numeric(series[, j])
        # An exact comparison: any spread at all gives defined autocorrelations.
        if (max(col, na.rm = TRUE) == min(col, na.rm = TRUE)) {
            stop_arg(if (ncol(series) > 1L) sprintf("column %d of %s is constant", j, arg)
                     else sprintf("%s is constant", arg))
        }
        out[j, ] <- if (method == "tapered") tapered_length_one(col, max_len, taper)
            else if (seasonal) seasonal_length_one(col, period, max_len)
            else block_length_one(col, max_len)
    }

    if (round) out[] <- ceiling(out)
    out
}

# x as a matrix whose columns are the series, with the checks every rule shares.
check_block_series <- function(x, missing_ok = FALSE, labels = NULL) {
    delayedAssign("arg", user_arg("x", labels))
    if (!(is.numeric(x) && (is.null(dim(x)) || is.matrix(x))))
        stop_arg(sprintf("%s must be a numeric vector or matrix", arg))
    if (!missing_ok && anyNA(x))
        stop_arg(sprintf(paste('%s has %s: the statistic-aware rules ("hhj", "nppi") and the seasonal',
                               'rule need a complete series; "pw" and "tapered" take missing values',
                               "(the autocovariances of the available pairs)"),
                         arg, missing_count(x)))
    if (any(is.infinite(x)))
        stop_arg(sprintf("%s contains infinite values", arg))
    if (is.matrix(x)) x else matrix(as.numeric(x), ncol = 1L)
}

# The longest block a rule may choose: by default min(3 sqrt(n), n / 3).
check_max_len <- function(max_len, n) {
    if (is.null(max_len)) return(ceiling(min(3 * sqrt(n), n / 3)))
    if (!(is.numeric(max_len) && length(max_len) == 1L && is.finite(max_len) && max_len >= 1)) {
        stop_arg("max_len must be a single finite number of at least 1")
    }
    as.numeric(max_len)
}

block_length_one <- function(x, max_len) {
    n <- sum(!is.na(x))
    ft <- flat_top_moments(x)
    acov <- ft$acov
    lags <- ft$lags
    weights <- ft$weights
    # Sums over -M..M, folded onto the positive lags by the symmetry R(-k) = R(k).
    big_g <- 2 * sum(weights * lags * acov[lags + 1L])
    g_zero <- acov[1L] + 2 * sum(weights * acov[lags + 1L])

    d_sb <- 2 * g_zero^2
    d_cb <- (4 / 3) * g_zero^2
    b <- (2 * big_g^2 / c(d_sb, d_cb))^(1 / 3) * n^(1 / 3)
    # g(0) of a flat-top estimate can vanish; the bound then decides.
    b[!is.finite(b)] <- max_len
    pmin(pmax(b, 1), max_len)
}

# Blocks of whole periods: the series of period sums is stationary when the
# series is periodically stationary, and the variance of the overall mean is
# that of the mean of the period sums, so the Politis-White circular length
# of the period sums, in periods, is the rule's choice.
seasonal_length_one <- function(x, period, max_len) {
    n_cycles <- length(x) %/% period
    sums <- colSums(matrix(x[seq_len(n_cycles * period)], nrow = period))
    cycles <- if (max(sums) == min(sums)) 1 else
        ceiling(block_length_one(sums, ceiling(min(3 * sqrt(n_cycles), n_cycles / 3)))[2L])
    period * max(1, min(cycles, floor(max_len / period)))
}

# Names of the automatic block-length rules, as print() shows them.
block_len_rules <- c(
    pw = "Politis-White rule (2004; Patton-Politis-White correction, 2009)",
    hhj = "Hall-Horowitz-Jing rule (1995)",
    nppi = "nonparametric plug-in rule (Lahiri-Furukawa-Lee 2007)",
    tapered = "tapered plug-in rule (Paparoditis-Politis 2001)",
    `tapered plug-in` = "tapered plug-in rule (Paparoditis-Politis 2001)",
    seasonal = "whole cycles, Politis-White rule on the cycle sums",
    influence = "plug-in rule on the statistic's influence values (autoregressive estimates)"
)

# Said when an automatic length of 1 turns a block scheme into the i.i.d.
# bootstrap. A series is said to look uncorrelated only when none of the
# first autocorrelations the flat-top rules test is significant; otherwise
# the rule's weighted autocorrelations cancel (a cycle, say) and the message
# says so, with what to do. It is a classed message, so that
# suppressMessages() or a calling handler for "ximra_block_len_one" can
# silence it alone.
block_len_one_message <- function(s, rule, scheme = "moving") {
    values <- series_matrix(s$x)
    n <- nrow(values)
    k_n <- max(5, ceiling(sqrt(log10(n))))
    band <- min(n - 1, ceiling(sqrt(n)) + k_n)
    rho <- apply(values, 2L, function(v) {
        acov <- autocov(v, band)
        acov[-1L] / acov[1L]
    })
    rho <- matrix(rho, nrow = band)
    first <- rho[seq_len(min(k_n, band)), , drop = FALSE]
    uncorrelated <- all(is.na(first) | abs(first) < 2 * sqrt(log10(n) / n))
    series <- user_arg("x", s$labels)
    give_l <- sprintf("give %s", user_arg("block_len", s$labels))
    what_to_do <- if (rule == "Politis-White" &&
                      has_blocks(scheme)) {
        sprintf('%s, or %s = "hhj" (a rule that resamples the statistic)', give_l,
                user_arg("block_len", s$labels))
    } else give_l
    why <- if (uncorrelated) {
        sprintf("%s looks uncorrelated (no autocorrelation at lags 1 to %d is significant)",
                series, nrow(first))
    } else if (rule %in% c("Politis-White", "tapered plug-in")) {
        lag1 <- rho[1L, ]
        sprintf(paste("%s is correlated (lag-1 autocorrelation %s), but the rule's weighted",
                      "autocorrelations at lags 1 to %d cancel, as a cycle makes them"),
                series, format(round(lag1[which.max(abs(lag1))], 2), nsmall = 2), band)
    } else {
        sprintf("the rule found no gain in longer blocks for %s", series)
    }
    msg <- sprintf(paste0("the automatic block length (%s rule) is 1: %s, so the resamples are those ",
                          "of the i.i.d. bootstrap; to keep the dependence, %s"),
                   rule, why, what_to_do)
    cond <- structure(class = c("ximra_block_len_one", "message", "condition"),
                      list(message = paste0(msg, "\n"), call = user_call()))
    message(cond)
}

# Whether block_len names a rule rather than giving a length.
names_block_rule <- function(block_len, rules = c("auto", "hhj", "nppi")) {
    is.character(block_len) && length(block_len) == 1L && !is.na(block_len) && block_len %in% rules
}

# The one reading of the rules block_len names, for the mean of the columns
# of `values` (rows the time points) under `scheme`: "auto" the scheme's
# plug-in (Politis-White's, or its tapered or seasonal form), "hhj" and
# "nppi" the statistic-aware rules for `statistic` under the table's
# `rule_scheme`. One choice for the statistic of all values, or with
# `by_column` the longest of the columns' choices for their own means (the
# comparisons resample every column with the same blocks). Returns the
# length, the rule and, for "hhj" and "nppi" on all values, the rule's
# result; NULL for a block_len that names no rule.
rule_block_len <- function(block_len, values, scheme, stationary = random_lengths(scheme),
                           rule_scheme = schemes[[scheme]]$mean_rule, statistic = base::mean,
                           dots = list(), by_column = FALSE, labels = NULL, period = NULL,
                           taper = 0.43, batch = FALSE, par = NULL) {
    if (!names_block_rule(block_len)) return(NULL)
    if (block_len == "auto") {
        # The flat window (taper 0) is the moving-block scheme, whose rule
        # is Politis-White's; the tapered rule needs a taper that rises.
        rule <- auto_rule(scheme)
        if (rule == "tapered" && taper > 0) {
            return(list(len = max(plugin_block_length(values, "tapered", taper = taper, round = TRUE,
                                                      labels = labels)), method = "tapered"))
        }
        if (rule == "seasonal") {
            return(list(len = max(plugin_block_length(values, "pw", scheme = "seasonal", period = period,
                                                      labels = labels)), method = "seasonal"))
        }
        choice <- plugin_block_length(values, "pw", round = !stationary, labels = labels)
        return(list(len = max(choice[, if (stationary) "stationary" else "circular"]), method = "pw"))
    }
    # The nonparametric plug-in is for blocks of one length.
    if (is.null(rule_scheme) || is.na(rule_scheme) ||
        (block_len == "nppi" && random_lengths(rule_scheme))) {
        stop_arg(sprintf('block_len = "%s" is not available for the %s scheme', block_len, scheme))
    }
    rule <- function(v) statistic_block_length(v, block_len, statistic, dots, scheme = rule_scheme,
                                               labels = labels, batch = batch, par = par)
    if (by_column) {
        return(list(len = max(vapply(seq_len(ncol(values)), function(j) rule(values[, j])$len, 1)),
                    method = block_len))
    }
    result <- rule(values)
    list(len = result$len, method = block_len, result = result)
}

# An automatic choice as resolve_block_len() records it; a length of 1 is said.
auto_block_len <- function(len, s, method, scheme = "moving") {
    if (len < 1 + 1e-6) {
        rule <- c(pw = "Politis-White", hhj = "Hall-Horowitz-Jing", nppi = "nonparametric plug-in",
                  tapered = "tapered plug-in", seasonal = "seasonal")[[method]]
        block_len_one_message(s, rule, scheme)
    }
    list(len = len, auto = TRUE, method = method)
}

# The block length of the fixed-length schemes, or the mean block length of
# the stationary one. "auto" takes the Politis-White choice (for scheme
# "tapered" its tapered form with taper parameter taper, for "seasonal" whole
# periods of length period); "hhj" and "nppi" the statistic-aware rules for the
# mean's variance; a block_length() result its length. The record says which
# rule chose the length ("given" for a number).
resolve_block_len <- function(block_len, s, stationary = FALSE,
                              scheme = if (stationary) "stationary" else "moving",
                              period = NULL, taper = 0.43) {
    what <- if (stationary) "a number" else "a whole number"
    delayedAssign("msg", sprintf(paste('%s must be "auto" or %s between 1 and %s, or "hhj", "nppi"',
                                       'or a block_length() result'),
                                 user_arg("block_len", s$labels), what, n_label(s)))
    whole <- function(l) {
        l <- min(max(l, 1), s$n)
        if (stationary) as.double(l) else as.integer(ceiling(l))
    }
    # The rules read a vector or a matrix as it is (check_block_series());
    # a data frame as the matrix of its columns.
    chosen <- rule_block_len(block_len, if (is.data.frame(s$x)) series_matrix(s$x) else s$x, scheme,
                             stationary, labels = s$labels, period = period, taper = taper)
    if (!is.null(chosen)) {
        # Politis-White's fixed-length choice is cut, not rounded up.
        len <- if (chosen$method == "pw") min(max(chosen$len, 1), s$n) else whole(chosen$len)
        if (chosen$method == "pw" && !stationary) len <- as.integer(len)
        return(auto_block_len(len, s, chosen$method,
                              if (chosen$method %in% c("tapered", "seasonal")) "moving" else scheme))
    }
    if (inherits(block_len, "ximra_block_length")) {
        return(list(len = whole(block_len$len), auto = TRUE, method = block_len$method))
    }
    entry <- block_length_entry(block_len, scheme, s$labels)
    if (!is.null(entry)) return(list(len = whole(entry$len), auto = TRUE, method = entry$method))
    if (inherits(block_len, "ximra_tsboot_len")) {
        l <- unclass(block_len)
        if (!(is_number(l) && l >= 1 && l <= s$n)) stop_arg(msg)
        return(list(len = l, auto = FALSE, method = "given", fractional = TRUE))
    }
    ok <- is_number(block_len) && block_len >= 1 && block_len <= s$n &&
        (stationary || block_len == round(block_len))
    if (!ok) stop_arg(msg)
    list(len = if (stationary) as.double(block_len) else as.integer(block_len),
         auto = FALSE, method = "given")
}

# The rule of block_len = "auto" for a scheme (Politis-White's for one the
# table does not hold).
auto_rule <- function(scheme) {
    row <- schemes[[scheme]]
    if (is.null(row)) "pw" else row$auto_rule
}

# The block length asked for: l or block_len, "auto" for the schemes with an
# automatic rule, and for "hhj" and "nppi" the statistic-aware rules' choice
# for the statistic being bootstrapped (with its `...`), made here once. For
# a block scheme, "auto" with a statistic whose influence values can be
# estimated applies the plug-in to them. Returns the length and the
# statistic's descriptor, made here (describe_statistic()) once the length
# asked for says whether a rule for the statistic runs: then it is probed.
ts_block_len <- function(a, opts, dots) {
    bl <- if (is.null(a$l)) a$block_len else a$l
    row <- schemes[[a$scheme]]
    if (is.null(bl) && !is.na(row$block_rule)) bl <- "auto"
    # Blocks of blocks choose for the statistic of the rows.
    for_statistic <- names_block_rule(bl, c("hhj", "nppi")) && !is.na(row$stat_rule) && !a$panel
    # The mean's rule is the plug-in on the data, however the mean is written.
    influence <- identical(bl, "auto") && !is.na(row$stat_rule) && !a$panel && !opts$batch
    # The influence rule calls the statistic on n shortened series: one call
    # more on the data tells whether it is the mean, written some other way.
    info <- describe_statistic(opts$bound, a$tseries, a$orig.t && !opts$batch, probe = influence,
                               arg = opts$data_arg)
    # tsboot takes a fractional l for fixed blocks: see fixed_plan().
    if (a$sim == "fixed" && is_number(bl) && is.null(dim(bl)) && is.finite(bl) && bl != round(bl)) {
        bl <- structure(as.double(bl), class = "ximra_tsboot_len")
    }
    if (for_statistic) {
        bl <- rule_block_len(bl, a$tseries, a$scheme, rule_scheme = row$stat_rule,
                             statistic = opts$statistic, dots = dots, labels = c(x = "tseries"),
                             batch = opts$batch, par = opts$par)$result
    }
    if (influence && !info$is_mean) {
        infl <- influence_block_length(a$tseries, opts$bound, random_lengths(a$scheme), info)
        if (!is.null(infl)) bl <- infl
    }
    list(block_len = bl, info = info)
}

# The length for `scheme` from a result of the plug-in rules of
# block_length() (a matrix with a column per scheme, a row per series): the
# longest of its column, as "auto" takes it; NULL for anything else.
block_length_entry <- function(block_len, scheme, labels = NULL) {
    columns <- c("stationary", "circular", "tapered", "seasonal")
    if (!(is.matrix(block_len) && is.numeric(block_len) && !is.null(colnames(block_len)) &&
          all(colnames(block_len) %in% columns))) {
        return(NULL)
    }
    rule <- auto_rule(scheme)
    column <- if (random_lengths(scheme)) "stationary" else if (rule %in% c("tapered", "seasonal")) rule else
        "circular"
    if (!(column %in% colnames(block_len))) {
        call_for <- switch(column, tapered = 'block_length(x, "tapered")',
                           seasonal = 'block_length(x, scheme = "seasonal")', "block_length(x)")
        stop_arg(sprintf("%s is a block_length() result without a length for the %s scheme: give %s",
                         user_arg("block_len", labels), scheme, call_for))
    }
    len <- max(block_len[, column])
    method <- switch(column, tapered = "tapered", seasonal = "seasonal", "pw")
    if (!(is.finite(len) && len >= 1)) {
        stop_arg(sprintf("%s must hold lengths of at least 1", user_arg("block_len", labels)))
    }
    list(len = len, method = method)
}

with_block_len <- function(y, bl) {
    if (bl$auto) attr(y, "block_len") <- bl$len
    y
}
