# No R file of the package may call another that calls it back, but for one
# loop the methods make: a block scheme's plan resolves its length, the
# statistic-aware rules ("hhj", "nppi") choose it by resampling with the
# scheme's own plan, and the scheme table names the plans. Any other edge on a
# cycle fails here, with the definitions that make it.

# The loop of the block-length rules and the plans they resample with.
rule_loop <- c(
    "bl-resample.R -> scheme-table.R", "bl-rules.R -> bl-resample.R",
    "bl-statistic.R -> bl-block_length.R", "bl-statistic.R -> bl-rules.R",
    "bl-statistic.R -> bl-resample.R", "bl-statistic.R -> scheme-table.R",
    "bl-block_length.R -> bl-statistic.R", "bl-block_length.R -> scheme-tapered.R", "bl-block_length.R -> scheme-table.R",
    "scheme-blocks.R -> bl-block_length.R", "scheme-local.R -> bl-block_length.R", "scheme-table.R -> scheme-blocks.R",
    "scheme-table.R -> scheme-local.R", "scheme-table.R -> scheme-tapered.R", "scheme-tapered.R -> bl-block_length.R"
)

test_that("the R files call each other in no loop but the block-length rules' one", {
    skip_if_not_installed("codetools")
    root <- normalizePath(file.path(testthat::test_path(), "..", ".."), mustWork = FALSE)
    script <- file.path(root, "tools", "file-cycles.R")
    skip_if_not(file.exists(script) && dir.exists(file.path(root, "R")), "no source tree")
    tool <- new.env()
    sys.source(script, envir = tool)
    cyc <- tool$cycle_uses(tool$file_uses(file.path(root, "R")))
    edge <- sprintf("%s -> %s", cyc$from, cyc$to)
    new <- cyc[!(edge %in% rule_loop), , drop = FALSE]
    expect(nrow(new) == 0L, paste0("edges on a cycle:\n", paste(sprintf("%s -> %s (%s uses %s)",
                                   new$from, new$to, new$def, new$name), collapse = "\n")))

    # The script finds a loop: two files calling each other.
    dir <- tempfile()
    dir.create(dir)
    on.exit(unlink(dir, recursive = TRUE))
    writeLines("f <- function() g()", file.path(dir, "a.R"))
    writeLines(c("g <- function() h()", "h <- function() 1"), file.path(dir, "b.R"))
    expect_identical(tool$cycle_edges(dir), character(0))
    writeLines(c("g <- function() h()", "h <- function() f()"), file.path(dir, "b.R"))
    expect_setequal(tool$cycle_edges(dir), c("a.R -> b.R", "b.R -> a.R"))
})

test_that("the scheme table's geometry is the one the scheme files read", {
    for (scheme in names(ximra:::schemes)) {
        expect_identical(ximra:::scheme_geometry(scheme), ximra:::schemes[[scheme]]$geometry)
    }
    expect_identical(ximra:::block_schemes, names(ximra:::geometries))
    expect_null(ximra:::scheme_geometry("field"))
})
