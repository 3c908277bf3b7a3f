# What a run may use: memory and the native engine's threads. A run asks
# here before it allocates or starts anything, and asks once: the memory
# budget is read once for the replicates (run_replicates()), and a native
# run's threads, their scratch and its calls are settled together
# (engine_resources()).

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

# Refuses `bytes` beyond the budget (read now unless given), naming `arg`
# (with its value when given); returns the budget.
check_memory <- function(bytes, arg, value = NULL, budget = memory_budget()) {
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

# The machine's cores, counted once a session: parallel::detectCores() asks
# the system every time, which costs more than a small run.
machine <- new.env(parent = emptyenv())

machine_cores <- function() {
    if (is.null(machine$cores)) machine$cores <- parallel::detectCores()
    machine$cores
}

# Threads when neither the call nor option ximra.threads says: at most 2
# under R CMD check (CRAN's limit, `limited`, as the run options read it:
# check_parallel(); read now when not given), otherwise half the machine's
# cores, at most 8 (the runs are memory-bound beyond that).
default_threads <- function(limited = NULL) {
    if (is.null(limited)) limited <- limit_cores()
    omp <- suppressWarnings(as.integer(Sys.getenv("OMP_THREAD_LIMIT", "")))
    cores <- machine_cores()
    n <- if (is.na(cores)) 1L else max(1L, min(8L, cores %/% 2L))
    if (limited) n <- min(n, 2L)
    if (!is.na(omp) && omp >= 1L) n <- min(n, omp)
    as.integer(n)
}

# The engine's threads: the call's (checked with the driver's options), the
# option ximra.threads, or the default.
check_threads <- function(threads, limited = NULL) {
    arg <- "threads"
    if (is.null(threads)) {
        threads <- getOption("ximra.threads")
        arg <- "option ximra.threads"
    }
    if (is.null(threads)) return(default_threads(limited))
    check_whole(threads, arg, 1, max_threads)
}

# Threads for a run of the engine, at most `threads` and at most what the
# memory allows: the run's own results (`fixed` bytes) once, and the space
# for one resample (`per_thread` bytes) on every thread.
threads_that_fit <- function(threads, fixed, per_thread, lower = "R", budget = memory_budget()) {
    avail <- check_memory(fixed + per_thread, lower, budget = budget)
    as.integer(max(1, min(threads, floor((avail - fixed) / per_thread))))
}

# Bytes of one thread's scratch for a resample of n_out values of p columns
# (the engine's own sizes: a copy of the resample for a statistic that is
# not a sum, four for the stationary sums, and the blocks).
engine_scratch <- function(settings, p, kind) {
    len <- settings$n_out * p
    sums <- kind %in% builtin_kinds[c("mean", "colMeans", "var", "sd")]
    values <- if (!kind %in% builtin_kinds[c("mean", "colMeans")]) 8 * len else 0
    if (settings$scheme == 1L) {
        values + (if (sums && len <= 2^20) 32 * len else 0) + 64 * (settings$n_out * settings$p + 16)
    } else {
        values + 64 * settings$n_blocks
    }
}

# Chunks per call of the engine: a run with a bar returns to R about a
# hundred times, to draw it.
native_group_chunks <- function(R, progress, threads) {
    n_chunks <- ceiling(R / chunk_size)
    per <- if (progress) min(n_chunks, max(threads, ceiling(n_chunks / 100))) else n_chunks
    max(1L, as.integer(per))
}

# A native run's threads and its chunks per call of the engine, settled
# together: the threads asked for (par$threads, the driver's; workers asked
# for a built-in statistic are the engine's threads, which give the
# replicates of a serial run where the workers' R arithmetic would miss in
# the last digits), as many as fit beside the run's own `fixed` bytes with
# one resample's scratch each. `budget` is the memory budget the run read.
engine_resources <- function(settings, p, kind, R, fixed, par, progress, budget = memory_budget(),
                             lower = "R", threads = par$threads) {
    if (is.null(threads) && par$parallel != "no") {
        threads <- if (!is.null(par$cl)) length(par$cl) else par$ncpus
    }
    threads <- threads_that_fit(check_threads(threads, par$limited), fixed,
                                engine_scratch(settings, p, kind), lower, budget)
    list(threads = threads, per = native_group_chunks(R, progress, threads))
}
