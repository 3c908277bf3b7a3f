# What tools/fuzz.R and tools/fuzz-layer.R share: their option syntax and the
# wait on a forked fuzz child.

# --name=value and --flag arguments as list(key, value) pairs.
read_options <- function(argv) {
    lapply(argv, function(a) {
        kv <- regmatches(a, regexec("^--([a-z-]+)(=(.*))?$", a))[[1]]
        if (!length(kv)) stop("unknown argument ", a)
        list(key = kv[2], val = kv[4])
    })
}

# The forked child writes "INDEX" to its progress file before each call and
# "INDEX CODE" after it, so a child whose file stops growing for call_timeout
# seconds is hung in the call it opened, and is killed.

`%|%` <- function(v, w) { v[is.na(v)] <- w; v }

await_child <- function(job, progress, call_timeout, from) {
    last_size <- -1; last_change <- proc.time()[["elapsed"]]; hung <- FALSE
    repeat {
        # A child that died delivers NULL, with a warning we do not need.
        res <- suppressWarnings(parallel::mccollect(job, wait = FALSE, timeout = 0.2))
        if (!is.null(res)) break
        sz <- file.size(progress) %|% 0
        now <- proc.time()[["elapsed"]]
        if (sz != last_size) { last_size <- sz; last_change <- now }
        else if (now - last_change > call_timeout) {
            tools::pskill(job$pid, tools::SIGKILL)
            suppressWarnings(parallel::mccollect(job, wait = TRUE))
            hung <- TRUE
            break
        }
    }
    # A child that aborts removes the session's temporary directory, which
    # it shares with the parent.
    invisible(tempdir(check = TRUE))
    lines <- if (file.exists(progress)) readLines(progress, warn = FALSE) else character()
    unlink(progress)
    parts <- strsplit(trimws(lines), " +")
    done <- vapply(parts, length, 0L) == 2
    n <- length(lines)
    out <- if (!hung) res[[1]]
    if (inherits(out, "try-error")) stop("the fuzzer itself failed: ", out)
    list(out = if (is.list(out) && !is.null(out$msgs)) out, hung = hung,
         codes = vapply(parts[done], `[`, "", 2),
         open = if (n && !done[n]) as.integer(parts[[n]][1]) else NA_integer_,
         last_done = if (any(done)) as.integer(parts[[max(which(done))]][1]) else from - 1L)
}
