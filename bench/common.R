# Timing helpers shared by the benchmark families. Every figure that leaves
# this file is a ratio of two medians taken in the same run: the machines are
# shared, so absolute times say little and are only kept for the record.

have <- function(pkg) requireNamespace(pkg, quietly = TRUE)

# A bench script's command line: flag(name) and value(name, default).
bench_options <- function(args = commandArgs(trailingOnly = TRUE)) {
    list(flag = function(name) name %in% args,
         value = function(name, default = NULL) {
             i <- match(name, args)
             if (is.na(i) || i == length(args)) default else args[[i + 1L]]
         })
}

# The opening of a bench script in bench_dir: its options, and ximra built
# from the checkout into --lib (a private library by default) with
# tools/dev-install.sh, unless --no-build, and loaded from there.
bench_setup <- function(bench_dir) {
    opts <- bench_options()
    lib <- opts$value("--lib", if (!opts$flag("--no-build")) file.path(tempdir(), "ximra_bench_lib"))
    if (!opts$flag("--no-build")) {
        status <- system2(file.path(dirname(bench_dir), "tools", "dev-install.sh"), lib)
        if (status != 0) stop("building ximra failed")
    }
    if (!is.null(lib)) .libPaths(c(lib, .libPaths()))
    suppressPackageStartupMessages(library(ximra))
    opts
}

# Median time (seconds) and bytes allocated per iteration of each expression.
# Expressions are timed in alternating rounds, so that a change of load on the
# machine falls on all of them alike rather than on whichever ran last.
time_exprs <- function(exprs, iterations, rounds = 3L, env = parent.frame(), memory = TRUE) {
    per_round <- max(1L, ceiling(iterations / rounds))
    times <- setNames(vector("list", length(exprs)), names(exprs))
    mem <- setNames(numeric(length(exprs)), names(exprs))
    for (r in seq_len(rounds)) {
        for (nm in names(exprs)) {
            m <- bench::mark(exprs = exprs[nm], env = env, iterations = per_round,
                             check = FALSE, filter_gc = FALSE, memory = memory && r == 1L)
            times[[nm]] <- c(times[[nm]], as.numeric(m$time[[1]]))
            if (r == 1L) mem[[nm]] <- if (memory) as.numeric(m$mem_alloc) else NA_real_
        }
    }
    data.frame(expr = names(exprs), median = vapply(times, stats::median, 0),
               mem = mem, row.names = NULL)
}

# Rows of the report for one case. `exprs` holds the ximra expression first,
# then the others; the `slow` ones (the peers) are timed with fewer iterations
# and, unless option ximra.bench.peer_memory is set, without memory profiling,
# which takes minutes for them; `kinds` says for each other what it is:
#   "floor": the least any implementation must spend; ratio ximra / floor;
#   "peer" or "base": what a user would run instead; ratio other / ximra
#   (how many times faster ximra is);
#   "variant": ximra called another way (a reused target), measured against
#   the floor as well.
# `targets` holds, per other, the bound the ratio must meet (NA: none).
# Parallel code cannot be memory-profiled: memory = FALSE.
compare_case <- function(family, case, exprs, kinds, targets, iterations,
                         rounds = 3L, slow = character(), slow_iterations = 1L,
                         env = parent.frame(), memory = TRUE) {
    if (isTRUE(getOption("ximra.bench.progress", TRUE)))
        message(sprintf("[%s] %s: %s", format(Sys.time(), "%H:%M:%S"), family, case))
    fast <- setdiff(names(exprs), slow)
    t <- time_exprs(exprs[fast], iterations, rounds, env, memory = memory)
    if (length(slow))
        t <- rbind(t, time_exprs(exprs[slow], slow_iterations, 1L, env,
                                 memory = isTRUE(getOption("ximra.bench.peer_memory"))))
    t <- t[match(names(exprs), t$expr), ]
    own <- t[1L, ]
    row <- function(own, nm, kind, target, case) {
        o <- t[t$expr == nm, ]
        ratio <- if (kind == "floor") own$median / o$median else o$median / own$median
        met <- if (is.na(target)) NA else if (kind == "floor") ratio <= target else ratio >= target
        data.frame(family = family, case = case, kind = kind, other = nm,
                   ratio = ratio, target = target, met = met,
                   ximra_s = own$median, other_s = o$median,
                   ximra_mem = own$mem, other_mem = o$mem)
    }
    others <- names(exprs)[-1L]
    variants <- others[unlist(kinds[others]) == "variant"]
    rows <- lapply(setdiff(others, variants), function(nm)
        row(own, nm, kinds[[nm]], targets[[nm]], case))
    if ("floor" %in% others)
        for (v in variants)
            rows[[length(rows) + 1L]] <- row(t[t$expr == v, ], "floor", "floor",
                                             targets[[v]], paste0(case, ", ", v))
    do.call(rbind, rows)
}

# Bytes one call allocates, against the bytes it is allowed: the duplicate of
# a shared target, or the result of a routine that returns a new object, and
# the .Random.seed that a drawing routine stores. Small objects are not
# counted one by one (R takes them from pages it already has).
memory_row <- function(routine, case, expr, allowed, note = "", env = parent.frame()) {
    m <- bench::bench_memory(eval(expr, env))
    got <- as.numeric(m$mem_alloc)
    data.frame(routine = routine, case = case, allocated = got, allowed = allowed,
               extra = got - allowed, note = note)
}

# PutRNGstate stores a new .Random.seed: every drawing routine allocates it.
seed_bytes <- function() {
    if (!exists(".Random.seed", globalenv())) set.seed(1)
    as.numeric(utils::object.size(get(".Random.seed", globalenv())))
}

# Bytes of a double vector of n elements as R allocates it (header included).
dbl_bytes <- function(n) as.numeric(utils::object.size(numeric(n)))

fmt_ratio <- function(r) ifelse(r >= 100, sprintf("%.0f", r),
                                ifelse(r >= 10, sprintf("%.1f", r), sprintf("%.2f", r)))

fmt_bytes <- function(b) {
    out <- character(length(b))
    for (i in seq_along(b)) {
        x <- b[i]
        out[i] <- if (is.na(x)) "NA" else if (abs(x) >= 2^20) sprintf("%.1f MB", x / 2^20)
                  else if (abs(x) >= 2^10) sprintf("%.1f KB", x / 2^10)
                  else sprintf("%.0f B", x)
    }
    out
}
