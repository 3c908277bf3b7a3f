# The file-level call graph of R/*.R, run from the package root:
#   Rscript tools/file-cycles.R
# An edge a -> b when a top-level definition of a uses (as a global, in
# codetools' view) an object defined at the top of b; prints the edges that lie
# on a cycle, or that there is none.
files <- list.files("R", "\\.R$", full.names = TRUE)

defs <- list()
for (f in files) {
    ex <- parse(f, keep.source = FALSE)
    nm <- character(0)
    for (e in ex) if (is.call(e) && as.character(e[[1]]) %in% c("<-", "=") && is.name(e[[2]])) nm <- c(nm, as.character(e[[2]]))
    defs[[basename(f)]] <- nm
}
owner <- unlist(lapply(names(defs), function(f) setNames(rep(f, length(defs[[f]])), defs[[f]])))
used_by <- list()
for (f in files) {
    ex <- parse(f, keep.source = FALSE)
    used <- character(0)
    for (e in ex) {
        if (is.call(e) && as.character(e[[1]]) %in% c("<-", "=")) {
            val <- e[[3]]
            fun <- tryCatch(eval(call("function", as.pairlist(alist(... = )), val)), error = function(err) NULL)
            used <- c(used, unlist(codetools::findGlobals(fun, merge = FALSE)))
            # Functions created inside tables (rows built by calls).
            if (is.call(val) && !identical(val[[1]], as.name("function"))) used <- c(used, all.names(val))
        }
    }
    used_by[[basename(f)]] <- unique(used)
}
edges <- lapply(setNames(names(used_by), names(used_by)), function(f)
    setdiff(unique(owner[intersect(used_by[[f]], names(owner))]), f))
reach <- function(a) { seen <- character(0); stack <- edges[[a]]
    while (length(stack)) { x <- stack[1]; stack <- stack[-1]; if (!(x %in% seen)) { seen <- c(seen, x); stack <- c(stack, edges[[x]]) } }
    seen }
R <- lapply(setNames(names(edges), names(edges)), reach)
cyc <- character(0)
for (a in names(edges)) for (b in edges[[a]]) if (a %in% R[[b]]) cyc <- c(cyc, sprintf("%s -> %s", a, b))
if (length(cyc)) cat("edges on cycles:\n", paste(cyc, collapse = "\n"), "\n") else cat("no cycle among", length(files), "files\n")
