# What the scripts that simulate the tables of R/sysdata.rda share: the cores
# (first argument, default 4), the package built from the checkout into
# XIMRA_LIB (default .lib) and its namespace, and the writing of one table
# into the file with the others kept.
args <- commandArgs(TRUE)
cores <- if (length(args)) as.integer(args[1]) else 4L
lib <- Sys.getenv("XIMRA_LIB", file.path(getwd(), ".lib"))
if (system2("sh", c("tools/dev-install.sh", shQuote(lib))) != 0L) stop("building ximra failed")
.libPaths(c(lib, .libPaths()))
ns <- asNamespace("ximra")

save_table <- function(name, value) {
    tables <- new.env()
    path <- file.path("R", "sysdata.rda")
    if (file.exists(path)) load(path, envir = tables)
    assign(name, value, envir = tables)
    save(list = sort(ls(tables)), envir = tables, file = path, compress = "xz")
}
