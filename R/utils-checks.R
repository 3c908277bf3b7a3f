# Argument checks shared by the user-facing functions. Each message names the
# argument as the user typed it, and the error carries the call of the
# exported function the user called, never a helper's.

# The outermost call on the stack of a function exported by this package: the
# function the user called, even when one exported function calls another.
user_call <- function() {
    i <- user_frame()
    if (i > 0L) sys.call(i) else NULL
}

# The frame number of that call, 0 when there is none.
user_frame <- function() {
    ns <- topenv(environment(user_call))
    exports <- getNamespaceExports(ns)
    calls <- sys.calls()
    for (i in seq_along(calls)) {
        fn <- calls[[i]][[1L]]
        if (is.call(fn) && length(fn) == 3L && as.character(fn[[1L]]) %in% c("::", ":::")) {
            fn <- fn[[3L]]
        }
        if (is.name(fn) && as.character(fn) %in% exports &&
            identical(environment(sys.function(i)), ns)) {
            return(i)
        }
    }
    0L
}

# The environment the user made that call from.
user_env <- function() {
    i <- user_frame()
    if (i > 0L) sys.frame(sys.parents()[i]) else globalenv()
}

stop_arg <- function(..., call = user_call()) {
    stop(simpleError(paste0(...), call))
}

# The one way the package warns: a message without a call, as the warnings of
# boot.ci read.
warn_user <- function(..., call = NULL) {
    warning(simpleWarning(paste0(...), call))
}

# The names the user's function gives the arguments the shared checks talk
# about: ts_boot() calls the series tseries, as tsboot does, and may take the
# block length as l and the resample length as n.sim. A driver passes them
# down as `labels`, a named character vector (c(x = "tseries", ...)); a name
# without a label is shown as it is.
user_arg <- function(name, labels = NULL) {
    if (!is.null(labels) && name %in% names(labels)) labels[[name]] else name
}

is_number <- function(v) {
    is.numeric(v) && length(v) == 1L && !is.na(v)
}

# A count the native routines read as a 32-bit integer.
check_whole <- function(v, arg, lo = 1, hi = .Machine$integer.max,
                        hi_label = format(hi, scientific = FALSE)) {
    ok <- is_number(v) && is.finite(v) && v == round(v) && v >= lo && v <= hi
    if (!ok) {
        stop_arg(sprintf("%s must be a whole number between %s and %s",
                         arg, lo, hi_label))
    }
    as.integer(v)
}

check_positive <- function(v, arg) {
    if (!(is_number(v) && is.finite(v) && v > 0)) {
        stop_arg(sprintf("%s must be a single positive number", arg))
    }
    as.double(v)
}

check_finite <- function(v, arg) {
    if (!(is_number(v) && is.finite(v))) {
        stop_arg(sprintf("%s must be a single finite number", arg))
    }
    as.double(v)
}

# A univariate numeric series without missing values, for the estimators
# whose kernels or fits a single NA would turn to NaN throughout.
check_complete_series <- function(x, arg = "x", min_len = 2L, labels = NULL) {
    arg <- user_arg(arg, labels)
    if (is.data.frame(x) && ncol(x) == 1L) x <- x[[1L]]
    if (!is.numeric(x) || (!is.null(dim(x)) && NCOL(x) != 1L)) {
        stop_arg(sprintf("%s must be a numeric vector or univariate time series", arg))
    }
    if (length(x) < min_len) {
        stop_arg(sprintf("%s must have at least %d observations", arg, min_len))
    }
    if (anyNA(x) || any(!is.finite(x))) {
        stop_arg(sprintf("%s must not contain missing or infinite values", arg))
    }
    as.double(x)
}

check_logical_flag <- function(v, arg) {
    if (!(is.logical(v) && length(v) == 1L && !is.na(v))) {
        stop_arg(sprintf("%s must be TRUE or FALSE", arg))
    }
    v
}

# A statistic given as a function or as the name of one, looked up where
# the user called from, as match.fun() would look it up there.
check_statistic <- function(statistic, envir = user_env()) {
    if (is.function(statistic)) return(statistic)
    if (is.name(statistic)) statistic <- as.character(statistic)
    if (!(is.character(statistic) && length(statistic) == 1L && !is.na(statistic) &&
          nzchar(statistic))) {
        stop_arg("statistic must be a function or the name of one")
    }
    f <- get0(statistic, envir = envir, mode = "function")
    builtin <- builtin_by_name(statistic, f)
    if (!is.null(builtin)) return(builtin)
    if (is.null(f)) stop_arg(sprintf('statistic names no function: "%s"', statistic))
    f
}

# A choice among fixed strings, as match.arg() makes it, with a message that
# names the argument.
choose_arg <- function(v, choices, arg) {
    if (identical(v, choices)) return(choices[1L])
    i <- if (is.character(v) && length(v) == 1L && !is.na(v)) pmatch(v, choices) else NA
    if (is.na(i)) {
        stop_arg(sprintf("%s must be one of %s", arg, paste0('"', choices, '"', collapse = ", ")))
    }
    choices[i]
}

resolve_n <- function(n, labels = NULL) check_whole(n, user_arg("n", labels), 1)

# Memory. A call estimates what its largest objects need before it allocates
# them, and is refused with the argument to lower when they could not fit:
# an out-of-memory kill, or minutes of growth before "cannot allocate", is no
# answer. The budget is the option ximra.memory (bytes) when set, otherwise
# four fifths of what the system reports as available (room for the session
# and the copies R makes on the way), and no limit where it reports nothing.
memory_budget <- function() {
    opt <- getOption("ximra.memory")
    if (!is.null(opt)) return(as.double(opt))
    info <- tryCatch(readLines("/proc/meminfo", warn = FALSE), error = function(e) character(0),
                     warning = function(w) character(0))
    line <- grep("^MemAvailable:", info, value = TRUE)
    kb <- suppressWarnings(as.double(gsub("[^0-9]", "", line)))
    if (length(kb) == 1L && is.finite(kb)) 0.8 * kb * 1024 else Inf
}

# Refuses `bytes` beyond the budget, naming `arg` (with its value when
# given); returns the budget.
check_memory <- function(bytes, arg, value = NULL) {
    budget <- memory_budget()
    if (is.finite(bytes) && bytes > budget) {
        what <- if (is.null(value)) "this run" else sprintf("%s = %s", arg, format(value, scientific = FALSE))
        stop_arg(sprintf("%s would need about %s of memory, more than the %s this session can use: lower %s",
                         what, format_bytes(bytes), format_bytes(budget), arg))
    }
    invisible(budget)
}

format_bytes <- function(bytes) {
    units <- c("bytes", "kB", "MB", "GB", "TB")
    p <- max(0, min(4, floor(log(max(bytes, 1), 1000))))
    sprintf(if (p == 0) "%.0f %s" else "%.1f %s", bytes / 1000^p, units[p + 1L])
}

# R replicates of k values (the last n_indices of them kept as integers): the
# matrix itself, the chunks' streams (about 100 bytes for each chunk of 50),
# and with workers a second copy, their results held until all are back.
replicate_bytes <- function(R, k, par, n_indices = 0) {
    copies <- if (par$parallel == "no") 1 else 2
    as.double(R) * (copies * (8 * (k - n_indices) + 4 * n_indices) + 2)
}

# The double bootstrap's inner resamples of one outer resample at a time, on
# each worker: in R their positions (integers), values and the statistic's
# copies of them, 20 bytes a value; in the engine the inner replicates of a
# chunk of outer resamples (k values each, and two logical copies).
calibration_bytes <- function(n, R2, par, k) {
    workers <- if (par$parallel == "no") 1 else par$ncpus
    as.double(R2) * max(20 * n * workers, chunk_size * 8 * (k + 2))
}

missing_count <- function(x) {
    k <- sum(is.na(x))
    sprintf("%d missing value%s", k, if (k == 1L) "" else "s")
}

check_parallel <- function(parallel, ncpus, cl) {
    ncpus <- check_whole(ncpus, "ncpus", 1)
    if (!is.null(cl) && !inherits(cl, "cluster")) {
        stop_arg("cl must be a cluster made by the parallel package")
    }
    if (parallel == "future" && !requireNamespace("future", quietly = TRUE)) {
        stop_arg('parallel = "future" needs the future package: install.packages("future")')
    }
    # Under R CMD check (CRAN's limit of 2 processes) the parallel package
    # refuses a larger local cluster; the replicates do not depend on ncpus.
    if (is.null(cl) && limit_cores()) ncpus <- min(ncpus, 2L)
    if (parallel == "multicore" && .Platform$OS.type == "windows") parallel <- "no"
    if (parallel == "multicore" && ncpus == 1L) parallel <- "no"
    if (parallel == "snow" && is.null(cl) && ncpus == 1L) parallel <- "no"
    list(parallel = parallel, ncpus = ncpus, cl = cl)
}

# TRUE under _R_CHECK_LIMIT_CORES_, as the parallel package reads it.
limit_cores <- function() {
    limit <- tolower(Sys.getenv("_R_CHECK_LIMIT_CORES_", ""))
    nzchar(limit) && limit != "false"
}
