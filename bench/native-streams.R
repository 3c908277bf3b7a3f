# The long check of the native streams: the engine's copy of R's
# L'Ecuyer-CMRG generator and of the draws made from it against R's own, with
# identical() on the values and on the state after them, over hundreds of
# millions of draws and a thousand saved stream states.
#
#   Rscript bench/native-streams.R [--quick] [--no-build] [--lib DIR] [--out FILE]

file_arg <- grep("^--file=", commandArgs(FALSE), value = TRUE)
bench_dir <- if (length(file_arg)) dirname(normalizePath(sub("^--file=", "", file_arg[1]))) else "bench"
source(file.path(bench_dir, "common.R"), local = FALSE)
opts <- bench_setup(bench_dir)
quick <- opts$flag("--quick")
scale <- if (quick) 0.01 else 1

native <- function(state, n, kind, param = 0) {
    .Call("ximra_cmrg_draws", state, n, kind, param, PACKAGE = "ximra")
}
r_side <- function(state, draw) {
    assign(".Random.seed", state, envir = globalenv())
    v <- as.double(draw())
    list(v, get(".Random.seed", envir = globalenv()))
}

RNGkind("L'Ecuyer-CMRG")
set.seed(20261221)
rows <- list()
check <- function(what, pieces, n, kind, param, draw) {
    began <- proc.time()[[3L]]
    state <- get(".Random.seed", envir = globalenv())
    ok <- TRUE
    for (i in seq_len(pieces)) {
        a <- native(state, n, kind, param)
        b <- r_side(state, draw)
        ok <- ok && identical(a, b)
        state <- b[[2]]
    }
    message(sprintf("%-40s %s", what, if (ok) "identical" else "DIFFERENT"))
    rows[[length(rows) + 1L]] <<- data.frame(draws = what, count = format(pieces * n, big.mark = ",", scientific = FALSE),
                                             identical = ok,
                                             seconds = round(proc.time()[[3L]] - began, 1))
}

n <- 1e7
check("runif", max(1, 30 * scale), n, 0, 0, function() runif(n))
for (dn in c(1, 7, 32768, 65537, 999981, 2^31 - 1)) {
    check(sprintf("sample.int(%s) - 1", format(dn, scientific = FALSE)), max(1, 3 * scale), n, 1, dn,
          function() sample.int(dn, n, replace = TRUE) - 1)
}
check("rexp", max(1, 5 * scale), n, 2, 0, function() rexp(n))
check("rnorm (inversion)", max(1, 10 * scale), n, 3, 0, function() rnorm(n))
for (mu in c(2.5, 9.999, 10, 19, 1234.5)) {
    check(sprintf("rpois(%g)", mu), max(1, 2 * scale), n, 4, mu, function() rpois(n, mu))
}
for (p in c(0.5, 0.05, 0.01, 1e-4)) {
    check(sprintf("rgeom(%g)", p), max(1, 3 * scale), n, 5, p, function() rgeom(n, p))
}

# Saved states: a thousand successive streams and substreams, as the chunk
# seeds of a run of 50,000 replicates are made.
began <- proc.time()[[3L]]
s <- get(".Random.seed", envir = globalenv())
ok <- TRUE
m <- if (quick) 50L else 1000L
for (i in seq_len(m)) {
    s <- parallel::nextRNGStream(s)
    for (st in list(s, parallel::nextRNGSubStream(s))) {
        ok <- ok && identical(native(st, 1e4, 0), r_side(st, function() runif(1e4))) &&
            identical(native(st, 1e4, 1, 1e4), r_side(st, function() sample.int(1e4, 1e4, TRUE) - 1)) &&
            identical(native(st, 1e3, 5, 0.05), r_side(st, function() rgeom(1e3, 0.05)))
    }
}
message(sprintf("%-40s %s", "nextRNGStream states", if (ok) "identical" else "DIFFERENT"))
rows[[length(rows) + 1L]] <- data.frame(
    draws = sprintf("%d streams and substreams: runif, sample.int, rgeom", 2 * m),
    count = format(2 * m * 21000, big.mark = ",", scientific = FALSE), identical = ok,
    seconds = round(proc.time()[[3L]] - began, 1))

tab <- do.call(rbind, rows)
print(tab, row.names = FALSE)
out <- opts$value("--out")
if (!is.null(out)) {
    md <- c("# The native streams against R's",
            "",
            sprintf("%s; written by bench/native-streams.R. Each row compares the native draws with",
                    R.version.string),
            "R's from the same L'Ecuyer-CMRG state with identical(), values and state after them,",
            "in pieces of 10 million draws, each piece starting where the last left the state.",
            "",
            "| draws | count | identical | seconds |", "|---|---|---|---|",
            sprintf("| %s | %s | %s | %s |", tab$draws, tab$count, tab$identical, tab$seconds))
    writeLines(md, out)
}
if (!all(tab$identical)) quit(status = 1)
