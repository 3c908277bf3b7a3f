# The file-level call graph of R/*.R, run from the package root:
#   Rscript tools/file-cycles.R
# An edge a -> b when a top-level definition of a uses (as a global, in
# codetools' view) an object defined at the top of b; prints the edges that lie
# on a cycle, each with the definitions that make it, or that there is none.
# Sourced (tests/testthat/test-file-cycles.R), it only defines the functions.

# One row per use that crosses files: the file, its definition, the name it
# uses and the file that defines that name.
file_uses <- function(dir = "R") {
    files <- list.files(dir, "\\.R$", full.names = TRUE)
    top <- function(e) is.call(e) && as.character(e[[1]]) %in% c("<-", "=")
    exprs <- lapply(files, parse, keep.source = FALSE)
    names(exprs) <- basename(files)
    owner <- unlist(lapply(names(exprs), function(f) {
        nm <- unlist(lapply(exprs[[f]], function(e) if (top(e) && is.name(e[[2]])) as.character(e[[2]])))
        setNames(rep(f, length(nm)), nm)
    }))
    rows <- list()
    for (f in names(exprs)) for (e in exprs[[f]]) {
        if (!top(e)) next
        val <- e[[3]]
        fun <- tryCatch(eval(call("function", as.pairlist(alist(... = )), val)), error = function(err) NULL)
        used <- unlist(codetools::findGlobals(fun, merge = FALSE))
        # Functions created inside tables (rows built by calls).
        if (is.call(val) && !identical(val[[1]], as.name("function"))) used <- c(used, all.names(val))
        used <- unique(intersect(used, names(owner)))
        used <- used[owner[used] != f]
        if (length(used)) {
            rows[[length(rows) + 1L]] <- data.frame(from = f, def = paste(deparse(e[[2]]), collapse = ""),
                                                    name = used, to = unname(owner[used]))
        }
    }
    out <- do.call(rbind, c(list(data.frame(from = character(0), def = character(0),
                                            name = character(0), to = character(0))), rows))
    attr(out, "files") <- names(exprs)
    out
}

# The uses whose edge lies on a cycle (b reaches a back).
cycle_uses <- function(uses) {
    edges <- split(uses$to, factor(uses$from, levels = attr(uses, "files")))
    edges <- lapply(edges, unique)
    reach <- function(a) {
        seen <- character(0)
        stack <- edges[[a]]
        while (length(stack)) {
            x <- stack[1L]
            stack <- stack[-1L]
            if (!(x %in% seen)) {
                seen <- c(seen, x)
                stack <- c(stack, edges[[x]])
            }
        }
        seen
    }
    R <- lapply(edges, function(e) NULL)
    for (a in names(edges)) R[[a]] <- reach(a)
    on <- mapply(function(a, b) a %in% R[[b]], uses$from, uses$to)
    uses[as.logical(on), , drop = FALSE]
}

# "a -> b" for each edge on a cycle.
cycle_edges <- function(dir = "R") {
    cyc <- cycle_uses(file_uses(dir))
    unique(sprintf("%s -> %s", cyc$from, cyc$to))
}

if (sys.nframe() == 0L) {
    uses <- file_uses("R")
    cyc <- cycle_uses(uses)
    if (nrow(cyc)) {
        key <- sprintf("%s -> %s", cyc$from, cyc$to)
        cat(length(unique(key)), "edges on cycles:\n")
        for (k in unique(key)) {
            s <- cyc[key == k, ]
            cat(sprintf("%s  (%s)\n", k, paste(sprintf("%s uses %s", s$def, s$name), collapse = ", ")))
        }
    } else cat("no cycle among", length(attr(uses, "files")), "files\n")
}
