# The block bootstrap of the mean on the engine: a build of ximra against
# today's build (the baseline install) and the C floor (bench/floor-loop.c),
# for the moving, circular and stationary schemes; four threads against one;
# keep_indices = TRUE against FALSE, with its peak memory. See bench/SPEED.md.
#
#   Rscript bench/speed-engine.R [--lib DIR] [--base DIR] [--quick] [--rounds K]
#       [--cells 1e5x200,1e6x50] [--schemes moving,stationary] [--no-base]
#       [--no-threads] [--no-keep] [--lib-args 'rng = "r"'] [--base-args ARGS]
#       [--cpu N] [--cpus A,B,C,D] [--out FILE.md] [--rds FILE.rds] [--peers]
#       [--base-target X]
#
# Each build runs in child R processes of its own (bench/speed-child.R), the
# builds alternating, --rounds times; each child is pinned with taskset to
# one core (four for the thread cells) and times its build and the floor
# with bench::mark in alternating mini-rounds. Medians over the rounds of the
# children's medians; ratios to the baseline both directly and through the
# floor timed in the same child.

file_arg <- grep("^--file=", commandArgs(FALSE), value = TRUE)
bench_dir <- if (length(file_arg)) dirname(normalizePath(sub("^--file=", "", file_arg[1]))) else
    normalizePath("bench")
source(file.path(bench_dir, "common.R"))
opts <- bench_options()
quick <- opts$flag("--quick")

# ---- options ------------------------------------------------------------------
tool_libs <- opts$value("--rlib", "/work/wt/rlib")
.libPaths(c(tool_libs, .libPaths()))
if (!have("bench")) stop("bench::mark is needed: install.packages(\"bench\", lib = \"", tool_libs, "\")")
tool_libs <- unique(c(tool_libs, dirname(find.package("bench"))))
builds <- list()
if (!is.null(opts$value("--lib")))
    builds$new <- list(lib = normalizePath(opts$value("--lib")), extra = opts$value("--lib-args", ""))
if (!opts$flag("--no-base"))
    builds$base <- list(lib = normalizePath(opts$value("--base", "/work/wt/baseline-lib")),
                        extra = opts$value("--base-args", ""))
if (!length(builds)) stop("nothing to time: give --lib, or drop --no-base")
# Each build is timed from a copy taken now, so that a reinstall into its
# library during the run cannot reach the children.
for (b in names(builds)) {
    lib <- builds[[b]]$lib
    if (!dir.exists(file.path(lib, "ximra"))) stop("no ximra installed in ", lib)
    builds[[b]]$source <- lib
    builds[[b]]$lib <- file.path(tempdir(), paste0("lib_", b))
    dir.create(builds[[b]]$lib)
    if (!file.copy(file.path(lib, "ximra"), builds[[b]]$lib, recursive = TRUE))
        stop("copying ximra from ", lib, " failed")
    builds[[b]]$files <- list.files(builds[[b]]$lib, recursive = TRUE)
    builds[[b]]$installed <- file.mtime(file.path(lib, "ximra", "DESCRIPTION"))
}
# Once in a run a copy was found emptied by something outside it: copy
# again while the source is the same install, else leave the build out.
check_copy <- function(b) {
    if (identical(list.files(builds[[b]]$lib, recursive = TRUE), builds[[b]]$files)) return(TRUE)
    src <- builds[[b]]$source
    if (!identical(file.mtime(file.path(src, "ximra", "DESCRIPTION")), builds[[b]]$installed)) {
        warning(sprintf("the copy of %s was damaged and %s has been reinstalled since: %s left out",
                        b, src, b), call. = FALSE, immediate. = TRUE)
        return(FALSE)
    }
    unlink(file.path(builds[[b]]$lib, "ximra"), recursive = TRUE)
    file.copy(file.path(src, "ximra"), builds[[b]]$lib, recursive = TRUE)
    warning(sprintf("the copy of %s was damaged: copied again from %s", b, src), call. = FALSE,
            immediate. = TRUE)
    TRUE
}
rounds <- as.integer(opts$value("--rounds", if (quick) "1" else "3"))
parse_cells <- function(s) {
    p <- strsplit(strsplit(s, ",")[[1]], "x")
    data.frame(n = as.numeric(vapply(p, `[`, "", 1)), R = as.numeric(vapply(p, `[`, "", 2)))
}
all_cells <- parse_cells("200x1e4,1e4x2000,1e5x200,1e5x2000,1e6x50,1e6x500")
cells <- if (!is.null(opts$value("--cells"))) parse_cells(opts$value("--cells")) else all_cells
schemes <- if (!is.null(opts$value("--schemes"))) strsplit(opts$value("--schemes"), ",")[[1]] else
    c("moving", "circular", "stationary")
thread_cells <- cells[cells$R >= 200 | (cells$n == 1e6 & cells$R == 50), ]
if (quick) thread_cells <- thread_cells[thread_cells$n >= 1e5 & thread_cells$R <= 200 |
                                            thread_cells$n == 1e6, ]
keep_cell <- data.frame(n = 1e6, R = 200)
keep_schemes <- if (quick) intersect(schemes, "moving") else schemes
if (!length(keep_schemes)) keep_schemes <- schemes[1]
timing <- list(min_time = if (quick) 0.05 else 0.25, mini_rounds = if (quick) 1L else 3L)

# ---- cores ----------------------------------------------------------------------
# The least busy cores over one second, unless given.
idlest_cpus <- function(k) {
    snap <- function() {
        s <- grep("^cpu[0-9]+ ", readLines("/proc/stat"), value = TRUE)
        f <- lapply(strsplit(s, " +"), function(v) as.numeric(v[-1]))
        cbind(idle = vapply(f, function(v) v[4] + v[5], 0), total = vapply(f, sum, 0))
    }
    a <- snap(); Sys.sleep(1); b <- snap()
    busy <- 1 - (b[, "idle"] - a[, "idle"]) / pmax(1, b[, "total"] - a[, "total"])
    sort(order(busy)[seq_len(min(k, length(busy)))] - 1L)
}
have_taskset <- nzchar(Sys.which("taskset"))
if (have_taskset) {
    cpus4 <- if (!is.null(opts$value("--cpus"))) opts$value("--cpus") else paste(idlest_cpus(5)[-1], collapse = ",")
    cpu1 <- if (!is.null(opts$value("--cpu"))) opts$value("--cpu") else as.character(idlest_cpus(1))
} else {
    cpus4 <- cpu1 <- NA_character_
}

# ---- children -------------------------------------------------------------------
# The children run from a copy of the scripts: R reads a script as it goes,
# so an edit of bench/ during a run would reach a child half-way.
run_dir <- file.path(tempdir(), "ximra_speed")
dir.create(run_dir, showWarnings = FALSE)
file.copy(file.path(bench_dir, c("speed-child.R", "speed-floor.R", "floor-loop.c")), run_dir, overwrite = TRUE)
bench_dir <- run_dir
floor_dir <- file.path(tempdir(), "ximra_floor")
source(file.path(bench_dir, "speed-floor.R"))
invisible(floor_load(bench_dir, floor_dir))  # built once, before the children share it
run_child <- function(build, mode, cells, round, cpus, schemes, keep = FALSE) {
    if (!check_copy(build)) return(NULL)
    job <- c(list(build = build, lib = builds[[build]]$lib, extra = builds[[build]]$extra,
                  tool_libs = tool_libs, bench_dir = bench_dir, floor_dir = floor_dir,
                  mode = mode, cells = cells, schemes = schemes, round = round, keep = keep),
             timing)
    # A kept-index call takes seconds on today's build: two mini-rounds.
    if (mode %in% c("keep", "keep4")) job$mini_rounds <- min(job$mini_rounds, 2L)
    job_file <- tempfile("job", fileext = ".rds")
    out_file <- tempfile("out", fileext = ".rds")
    saveRDS(job, job_file)
    cmd <- c(file.path(R.home("bin"), "Rscript"), file.path(bench_dir, "speed-child.R"), job_file, out_file)
    if (!is.na(cpus)) cmd <- c("taskset", "-c", cpus, cmd)
    status <- system2(cmd[1], cmd[-1])
    # A failed child (a build that errors in one mode) leaves its cells blank
    # rather than ending the run.
    if (status != 0 || !file.exists(out_file)) {
        warning(sprintf("child %s/%s, round %d, failed (its output is above)", build, mode, round),
                call. = FALSE, immediate. = TRUE)
        return(NULL)
    }
    readRDS(out_file)
}
say <- function(...) message(sprintf("[%s] %s", format(Sys.time(), "%H:%M:%S"), sprintf(...)))
load_start <- readLines("/proc/loadavg")
results <- list()
for (round in seq_len(rounds)) {
    order <- if (round %% 2 == 1) names(builds) else rev(names(builds))
    for (b in order) {
        say("round %d, %s, one thread (cpu %s)", round, b, cpu1)
        results[[length(results) + 1L]] <- run_child(b, "serial", cells, round, cpu1, schemes)
    }
    if (!opts$flag("--no-threads") && nrow(thread_cells)) for (b in order) {
        say("round %d, %s, threads (cpus %s)", round, b, cpus4)
        results[[length(results) + 1L]] <- run_child(b, "threads", thread_cells, round, cpus4, schemes)
    }
    if (!opts$flag("--no-keep")) for (b in order) {
        say("round %d, %s, keep_indices", round, b)
        results[[length(results) + 1L]] <- run_child(b, "keep", keep_cell, round, cpu1, keep_schemes)
        say("round %d, %s, keep_indices on four threads", round, b)
        results[[length(results) + 1L]] <- run_child(b, "keep4", keep_cell, round, cpus4, keep_schemes)
    }
}
# The peers are slow (seconds a call): once, at the cells of at most 2e7
# values resampled, one iteration.
peer_cells <- cells[cells$n * cells$R <= 2e7, ]
if (opts$flag("--peers") && nrow(peer_cells)) {
    say("peers (cpu %s)", cpu1)
    timing_peers <- timing
    timing <- list(min_time = 0, mini_rounds = 1L)
    results[[length(results) + 1L]] <- run_child(names(builds)[1], "peers", peer_cells, 1L, cpu1, schemes)
    timing <- timing_peers
}
mem <- list()
if (!opts$flag("--no-keep")) for (b in names(builds)) for (s in keep_schemes) for (k in c(FALSE, TRUE)) {
    say("%s, peak memory, %s, keep_indices = %s", b, s, k)
    mem[[length(mem) + 1L]] <- run_child(b, "mem", keep_cell, 1L, cpu1, s, keep = k)
}
load_end <- readLines("/proc/loadavg")
times <- do.call(rbind, results)
mem <- if (length(mem)) do.call(rbind, mem)

# ---- tables -----------------------------------------------------------------------
# arch's figures quoted from the issue (ms; fastest of its three forms, one
# pinned core, another run): Python packages cannot be installed here.
arch <- data.frame(n = rep(all_cells$n, 3), R = rep(all_cells$R, 3),
                   scheme = rep(c("moving", "circular", "stationary"), each = 6),
                   arch_ms = c(73.5, 48.6, 37.4, 375, 205, 1590,
                               82.2, 84.7, 73.4, 747, 320, 2740,
                               87, 116, 107, 1080, 386, 3610))
key <- function(d) paste(d$n, d$R, d$scheme)
# Median of column v per cell (no rows: none).
by_cell <- function(d, v) {
    if (!nrow(d)) return(data.frame(n = numeric(), R = numeric(), scheme = character(), median = numeric(),
                                    ratio = numeric()))
    stats::aggregate(d[v], d[c("n", "R", "scheme")], stats::median)
}
# Median over rounds of the children's medians, and the per-child ratio to
# the floor of the same child.
cell_stat <- function(d, build, mode, expr) {
    s <- d[d$build == build & d$mode == mode & d$expr == expr, ]
    by_cell(s, "median")
}
fmt_ms <- function(s) ifelse(is.na(s), "", ifelse(s < 1e-3, sprintf("%.2g", s * 1e3), fmt_ratio(s * 1e3)))
fmt_r <- function(r) ifelse(is.na(r), "", fmt_ratio(r))
md_table <- function(d) {
    c(paste0("| ", paste(names(d), collapse = " | "), " |"),
      paste0("|", paste(rep("---", ncol(d)), collapse = "|"), "|"),
      apply(d, 1, function(r) paste0("| ", paste(r, collapse = " | "), " |")))
}
serial <- times[times$mode == "serial", ]
floor_all <- by_cell(serial[serial$expr == "floor", ], "median")
one <- floor_all[, c("n", "R", "scheme")]
one$floor <- floor_all$median
floor_fixed <- by_cell(serial[serial$expr == "floor_fixed", ], "median")
one$floor_fixed <- floor_fixed$median[match(key(one), key(floor_fixed))]
to_floor <- function(build) {
    s <- serial[serial$build == build, ]
    w <- merge(s[s$expr == "ximra", c("n", "R", "scheme", "round", "median")],
               s[s$expr == "floor", c("n", "R", "scheme", "round", "median")],
               by = c("n", "R", "scheme", "round"), suffixes = c("", "_floor"))
    w$ratio <- w$median / w$median_floor
    by_cell(w, "ratio")
}
for (b in names(builds)) {
    m <- cell_stat(serial, b, "serial", "ximra")
    one[[b]] <- m$median[match(key(one), key(m))]
    fx <- cell_stat(serial, b, "serial", "fixed")
    one[[paste0(b, "_fixed")]] <- fx$median[match(key(one), key(fx))]
    f <- to_floor(b)
    one[[paste0(b, "_floor")]] <- f$ratio[match(key(one), key(f))]
}
one$arch <- arch$arch_ms[match(key(one), key(arch))] / 1e3
one <- one[order(match(one$scheme, c("moving", "circular", "stationary")), one$n, one$R), ]
head_build <- if ("new" %in% names(builds)) "new" else "base"
# --base-target overrides the issue's bounds (rng = "r": no slower, 1).
base_target <- if (!is.null(opts$value("--base-target"))) rep(as.numeric(opts$value("--base-target")), nrow(one)) else
    ifelse(one$n >= 1e6, 0.4, ifelse(one$n >= 1e4, 0.2, NA))
tab1 <- data.frame(n = sprintf("%.0f", one$n), R = one$R, scheme = one$scheme,
                   check.names = FALSE)
if ("new" %in% names(builds)) tab1$`new, ms` <- fmt_ms(one$new)
if ("base" %in% names(builds)) tab1$`base, ms` <- fmt_ms(one$base)
tab1$`floor, ms` <- fmt_ms(one$floor)
if (all(c("new", "base") %in% names(builds))) {
    r_direct <- one$new / one$base
    r_floor <- one$new_floor / one$base_floor
    tab1$`new / base` <- fmt_r(r_direct)
    tab1$`new / base, via floor` <- fmt_r(r_floor)
    tab1$`target` <- ifelse(is.na(base_target), "", paste("<=", base_target))
    worse <- pmax(r_direct, r_floor)
    tab1$`met` <- ifelse(is.na(base_target) | is.na(worse), "", ifelse(worse <= base_target, "yes", "no"))
}
if ("base" %in% names(builds)) tab1$`base / floor` <- fmt_r(one$base_floor)
if ("new" %in% names(builds)) {
    tab1$`new / floor (<= 2)` <- fmt_r(one$new_floor)
}
tab1[[paste0(head_build, ", R = 1, ms")]] <- fmt_ms(one[[paste0(head_build, "_fixed")]])
tab1$`floor, R = 1, ms` <- fmt_ms(one$floor_fixed)
for (p in unique(times$expr[times$mode == "peers"])) {
    pm <- cell_stat(times, names(builds)[1], "peers", p)
    pt <- pm$median[match(key(one), key(pm))]
    tab1[[paste0(p, ", ms")]] <- fmt_ms(pt)
    tab1[[paste0(p, " / ", head_build)]] <- fmt_r(pt / one[[head_build]])
}
tab1$`arch, ms (issue)` <- fmt_ms(one$arch)
tab1[[paste0(head_build, " / arch (<= 0.2)")]] <- fmt_r(one[[head_build]] / one$arch)

lines <- c(sprintf("Run of %s: %s; R %s.%s; %d round(s)%s; one-thread children on cpu %s, thread children on cpus %s.",
                   "bench/speed-engine.R", format(Sys.time(), "%Y-%m-%d %H:%M UTC", tz = "UTC"),
                   R.version$major, R.version$minor, rounds, if (quick) " (--quick)" else "",
                   cpu1, cpus4),
           sprintf("Builds: %s.", paste(vapply(names(builds), function(b) {
               lib <- builds[[b]]$source
               head <- suppressWarnings(tryCatch(system2("git", c("-C", dirname(lib), "rev-parse", "--short", "HEAD"),
                                                         stdout = TRUE, stderr = FALSE), error = function(e) ""))
               built <- format(file.mtime(file.path(lib, "ximra", "DESCRIPTION")), "%H:%M", tz = "UTC")
               sprintf("%s = `%s` (installed %s UTC%s)%s", b, lib, built,
                       if (length(head) && nzchar(head[1])) paste0(", tree at ", head[1]) else "",
                       if (nzchar(builds[[b]]$extra)) paste0(", with ", builds[[b]]$extra) else "")
           }, ""), collapse = "; ")),
           sprintf("Load average at start %s, at end %s.", load_start, load_end), "",
           "### One thread (medians, ms; ratios of medians)", "", md_table(tab1), "")

if (any(times$mode == "threads")) {
    th <- times[times$mode == "threads", ]
    rows <- list()
    for (b in names(builds)) {
        t1 <- cell_stat(th, b, "threads", "threads1")
        t4 <- cell_stat(th, b, "threads", "threads4")
        w <- merge(t1, t4, by = c("n", "R", "scheme"), suffixes = c("_1", "_4"))
        w$build <- b
        rows[[b]] <- w
    }
    w <- do.call(rbind, rows)
    w <- w[order(w$build != head_build, match(w$scheme, c("moving", "circular", "stationary")), w$n, w$R), ]
    sp <- w$median_1 / w$median_4
    target <- ifelse(w$n == 1e6 & w$R == 50, 2.5, 3.5)
    tab2 <- data.frame(build = w$build, n = sprintf("%.0f", w$n), R = w$R, scheme = w$scheme,
                       `1 thread, ms` = fmt_ms(w$median_1), `4 threads, ms` = fmt_ms(w$median_4),
                       `speed-up` = fmt_r(sp), target = paste(">=", target),
                       met = ifelse(sp >= target, "yes", "no"), check.names = FALSE)
    lines <- c(lines, "### Four threads against one (same child, pinned to four cores)", "", md_table(tab2), "")
}
keep_table <- function(mode, threads) {
    kp <- times[times$mode == mode, ]
    rows <- list()
    for (b in names(builds)) {
        w <- merge(cell_stat(kp, b, mode, "plain"), cell_stat(kp, b, mode, "keep"),
                   by = c("n", "R", "scheme"), suffixes = c("_plain", "_keep"))
        for (fl_name in c("index_floor", "memset", "memset_huge")) {
            fl <- cell_stat(kp, b, mode, fl_name)
            w[[fl_name]] <- if (nrow(fl)) fl$median[match(key(w), key(fl))] else NA
        }
        w$build <- b
        if (!is.null(mem) && mode == "keep") {
            mk <- mem[mem$build == b & mem$keep, ]
            mp <- mem[mem$build == b & !mem$keep, ]
            w$index <- mk$index_bytes[match(w$scheme, mk$scheme)]
            w$type <- mk$index_type[match(w$scheme, mk$scheme)]
            w$peak_keep <- mk$peak_extra[match(w$scheme, mk$scheme)]
            w$peak_plain <- mp$peak_extra[match(w$scheme, mp$scheme)]
            w$rmax_keep <- mk$r_max_used[match(w$scheme, mk$scheme)]
        }
        rows[[b]] <- w
    }
    w <- do.call(rbind, rows)
    w <- w[order(w$build != head_build, match(w$scheme, c("moving", "circular", "stationary"))), ]
    ratio <- w$median_keep / w$median_plain
    tab3 <- data.frame(build = w$build, scheme = w$scheme, `without, ms` = fmt_ms(w$median_plain),
                       `with, ms` = fmt_ms(w$median_keep), `time ratio (<= 2)` = fmt_r(ratio),
                       `matrix written once, ms` = fmt_ms(w$index_floor),
                       `least ratio` = fmt_r((w$median_plain + w$index_floor) / w$median_plain),
                       `memset, ms` = fmt_ms(w$memset), `memset, huge pages, ms` = fmt_ms(w$memset_huge),
                       `least ratio, huge pages` = fmt_r((w$median_plain + w$memset_huge) / w$median_plain),
                       check.names = FALSE)
    if (!is.null(mem) && mode == "keep") {
        tab3$`index matrix` <- paste(fmt_bytes(w$index), w$type)
        tab3$`peak above start, with` <- fmt_bytes(w$peak_keep)
        tab3$`peak / index matrix (<= 1.2)` <- fmt_r(w$peak_keep / w$index)
        tab3$`peak above start, without` <- fmt_bytes(w$peak_plain)
        tab3$`R heap max, with` <- fmt_bytes(w$rmax_keep)
    }
    c(sprintf("### keep_indices = TRUE at n = 1e6, R = 200, %s", threads), "",
      "Peak: the process's resident high-water mark during the one call above its resident size just before it (fresh child per figure). Matrix written once: a fresh n x R integer matrix allocated and written in C, on one thread (the floor of keeping the indices); memset: a fresh matrix of the same size set to zero by memset, on one thread, with 4 KB pages or advised huge pages; least ratio: (without + that) / without.",
      "", md_table(tab3), "")
}
if (any(times$mode == "keep")) lines <- c(lines, keep_table("keep", "one thread"))
if (any(times$mode == "keep4")) lines <- c(lines, keep_table("keep4", "four threads"))
cat(lines, sep = "\n")
if (!is.null(opts$value("--out"))) writeLines(lines, opts$value("--out"))
if (!is.null(opts$value("--rds"))) saveRDS(list(times = times, mem = mem, builds = builds), opts$value("--rds"))
