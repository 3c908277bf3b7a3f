# Built-in statistics: the ones the native engine computes itself, without
# handing the resample to R. A driver recognises them when the statistic is
# the base function itself (mean, colMeans, var, sd, median, quantile) or one
# of the named statistics below, given by name; any other statistic, or one
# of these with arguments the engine does not take, runs in R as before.

# The engine's codes for the statistics.
builtin_kinds <- c(mean = 0L, colMeans = 1L, var = 2L, sd = 3L, median = 4L, quantile = 5L,
                   acvf = 6L, acf = 7L, cv = 8L)

# Named statistics with no base function of their own (acf() returns an
# object, not numbers). Each is an R function too, for every path the native
# engine does not take; it computes what the engine computes.
builtin_named <- list(
    acvf = function(x, lags = 1L) {
        if (any(lags >= NROW(x))) stop("lags must be below the length of the series", call. = FALSE)
        a <- stats::acf(x, lag.max = max(lags), type = "covariance", plot = FALSE,
                        demean = TRUE)$acf
        as.vector(a)[lags + 1L]
    },
    acf = function(x, lags = 1L) {
        if (any(lags >= NROW(x))) stop("lags must be below the length of the series", call. = FALSE)
        a <- stats::acf(x, lag.max = max(lags), type = "correlation", plot = FALSE,
                        demean = TRUE)$acf
        as.vector(a)[lags + 1L]
    },
    cv = function(x) stats::sd(x) / mean(x)
)
for (nm in names(builtin_named)) {
    environment(builtin_named[[nm]]) <- baseenv()
    attr(builtin_named[[nm]], "ximra_builtin") <- nm
}
rm(nm)

# The named statistic a name stands for, given the function it finds where
# the user called from: a function of the user's own of that name wins.
builtin_by_name <- function(name, found) {
    f <- builtin_named[[name]]
    if (is.null(f)) return(NULL)
    if (is.null(found) || (name == "acf" && identical(found, stats::acf))) f else NULL
}

# What the engine computes for a statistic and its arguments, as
# list(kind, parameters), or NULL when the statistic runs in R; `kind` is
# builtin_kind(), which a bound statistic carries (bind_statistic()). `p` is the
# number of columns of the series (matrix says whether it is one), `n_out`
# the resample length; with batch = TRUE only colMeans of a univariate
# series is built in (each column of a batch is a resample).
builtin_statistic <- function(statistic, dots, batch, p, matrix, n_out,
                              kind = builtin_kind(statistic, dots)) {
    nm <- kind
    if (is.null(nm)) return(NULL)
    if (batch) {
        ok <- nm == "colMeans" && p == 1L && !matrix && !length(dots)
        return(if (ok) list(kind = builtin_kinds[["colMeans"]], params = numeric(0)))
    }
    # The one argument after x may come unnamed, as R would match it.
    nms <- names(dots)
    if (is.null(nms)) nms <- rep("", length(dots))
    second <- c(quantile = "probs", acvf = "lags", acf = "lags")[nm]
    if (sum(nms == "") > 1L || (any(nms == "") && (is.na(second) || second %in% nms))) return(NULL)
    nms[nms == ""] <- second
    names(dots) <- nms
    params <- numeric(0)
    if (nm == "quantile") {
        probs <- if ("probs" %in% nms) dots$probs else seq(0, 1, 0.25)
        rest <- dots[setdiff(nms, c("probs", "names"))]
        type_ok <- is.null(rest$type) || identical(as.numeric(rest$type), 7)
        rest$type <- NULL
        if (length(rest) || !type_ok || !is.numeric(probs) || !length(probs) || anyNA(probs) ||
            any(probs < 0 | probs > 1)) {
            return(NULL)
        }
        params <- as.double(probs)
    } else if (nm %in% c("acvf", "acf")) {
        lags <- if ("lags" %in% nms) dots$lags else 1L
        if (length(setdiff(nms, "lags")) || !is.numeric(lags) || !length(lags) || anyNA(lags) ||
            any(lags != round(lags)) || any(lags < 0) || any(lags >= n_out)) {
            return(NULL)
        }
        params <- as.double(lags)
    } else if (length(dots)) {
        return(NULL)
    }
    univariate <- nm %in% c("var", "sd", "cv", "acvf", "acf")
    if (univariate && p != 1L) return(NULL)
    if (nm == "colMeans" && !matrix) return(NULL)
    list(kind = builtin_kinds[[nm]], params = params)
}

# Which built-in statistic (R/stat-builtin.R) a function is.
builtin_bases <- list(mean = base::mean, colMeans = base::colMeans, var = stats::var,
                      sd = stats::sd, median = stats::median, quantile = stats::quantile)

# The built-in statistic a function is: a base function itself, a named
# statistic, or (calls = TRUE) a function of one argument that only hands
# it to one of the base functions, as function(y) mean(y) does (the name
# looked up where the function was made, so that a mean() of the user's own
# is not taken for base's).
builtin_name <- function(statistic, calls = TRUE) {
    nm <- attr(statistic, "ximra_builtin", exact = TRUE)
    if (is.character(nm)) return(if (identical(statistic, builtin_named[[nm]])) nm)
    for (nm in names(builtin_bases)) if (identical(statistic, builtin_bases[[nm]])) return(nm)
    if (calls) builtin_call(statistic)
}

# The built-in statistic a statistic with arguments `dots` is, as the engine
# takes it: function(y) mean(y) takes no arguments of mean's.
builtin_kind <- function(statistic, dots) {
    nm <- builtin_name(statistic)
    if (length(dots) && !is.null(nm) && is.null(builtin_name(statistic, calls = FALSE))) NULL else nm
}

builtin_call <- function(statistic) {
    if (!is.function(statistic) || is.primitive(statistic)) return(NULL)
    args <- formals(statistic)
    if (length(args) != 1L || names(args) == "..." || !identical(args[[1L]], quote(expr = ))) {
        return(NULL)
    }
    body <- body(statistic)
    while (is.call(body) && identical(body[[1L]], as.name("{")) && length(body) == 2L) {
        body <- body[[2L]]
    }
    if (!(is.call(body) && length(body) == 2L && is.name(body[[1L]]) && is.null(names(body)) &&
          identical(body[[2L]], as.name(names(args))))) {
        return(NULL)
    }
    nm <- as.character(body[[1L]])
    if (nm %in% names(builtin_bases) &&
        identical(get0(nm, envir = environment(statistic), mode = "function"), builtin_bases[[nm]])) {
        nm
    }
}
