# Build the documentation site into docs/: the package into .lib/, then
# pkgdown's reference (examples run), the vignette and the articles, and the
# scripts and fonts the pages load, copied from tools/site/node_modules
# (installed with npm from tools/site/package-lock.json when missing) so
# that the site works without a network.
# Usage (from the repository root): Rscript tools/build-site.R [--quiet]
started <- Sys.time()
quiet <- "--quiet" %in% commandArgs(TRUE)
lib <- file.path(getwd(), ".lib")
if (system2("sh", c("tools/dev-install.sh", shQuote(lib))) != 0L)
    stop("building ximra failed")
.libPaths(c(lib, .libPaths()))
for (p in c("pkgdown", "yaml")) {
    if (!requireNamespace(p, quietly = TRUE)) stop("building the site needs the R package ", p)
}

# Scripts and fonts of the pages, pinned by the lock file.
modules <- file.path("tools", "site", "node_modules")
if (!dir.exists(modules)) {
    npm <- Sys.which("npm")
    if (!nzchar(npm)) stop("the site's scripts are missing: install Node's npm, or run npm ci in tools/site")
    if (system2(npm, c("ci", "--prefix", "tools/site", "--no-audit", "--no-fund", "--loglevel=error")) != 0L)
        stop("npm ci in tools/site failed")
}
vendored <- c(
    "headroom.js/dist/headroom.min.js", "headroom.js/dist/jQuery.headroom.min.js",
    "clipboard/dist/clipboard.min.js", "fuse.js/dist/fuse.js",
    "autocomplete.js/dist/autocomplete.jquery.min.js", "mark.js/dist/mark.min.js")
fontawesome <- file.path(modules, "@fortawesome", "fontawesome-free")
missing <- c(vendored[!file.exists(file.path(modules, vendored))],
             if (!dir.exists(fontawesome)) "@fortawesome/fontawesome-free")
if (length(missing)) stop("tools/site/node_modules lacks ", paste(missing, collapse = ", "),
                          ": run npm ci in tools/site")

# Reference topics and articles: a listed one without a help page or source
# (one still being written, or one renamed) is left out with a message, a
# group left empty is dropped, and every one the index does not list yet goes
# into a last group, so that a change to the help pages never breaks the build.
# The groups of an index with only the entries found, and the entries found
# but not listed in a last group.
index_groups <- function(groups, found, what, last) {
    out <- list()
    for (group in groups) {
        absent <- setdiff(unlist(group$contents), found)
        if (length(absent))
            message("site: no ", what, " ", paste(absent, collapse = ", "), " (", group$title, ")")
        group$contents <- intersect(unlist(group$contents), found)
        if (length(group$contents)) out[[length(out) + 1L]] <- group
    }
    unlisted <- setdiff(found, unlist(lapply(out, `[[`, "contents")))
    if (length(unlisted)) {
        message("site: not in _pkgdown.yml yet: ", paste(unlisted, collapse = ", "))
        out[[length(out) + 1L]] <- list(title = last, contents = unlisted)
    }
    out
}
meta <- yaml::read_yaml("_pkgdown.yml")
topics <- sub("[.]Rd$", "", list.files("man", pattern = "[.]Rd$"))
internal <- vapply(file.path("man", paste0(topics, ".Rd")), function(f)
    any(grepl("^\\\\keyword\\{internal\\}", readLines(f, warn = FALSE))), NA)
reference <- index_groups(meta$reference, topics[!internal], "help page", "Other")
# Articles likewise: the vignette and vignettes/articles/*.Rmd.
found <- sub("[.]Rmd$", "", c(list.files("vignettes", pattern = "[.]Rmd$"),
                              file.path("articles", list.files("vignettes/articles", pattern = "[.]Rmd$"))))
articles <- index_groups(meta$articles, found, "article", "More articles")

# The home page would ask CRAN and Bioconductor whether the package is
# published there: the site is built offline.
options(pkgdown.internet = FALSE)
# downlit links a package the text names (library(tseries)) to its CRAN page,
# found in CRAN's package table: offline the name of a package that is not
# installed stays plain text, rather than the build stopping on the download.
if (requireNamespace("downlit", quietly = TRUE) && exists("CRAN_urls", asNamespace("downlit")))
    utils::assignInNamespace("CRAN_urls", function() data.frame(Package = character(0), URL = character(0)),
                             "downlit")
site <- pkgdown::as_pkgdown(".")
site$meta$reference <- reference
site$meta$articles <- articles
# A fresh build: pages of topics and articles that are gone go with them.
# Only a folder that holds a site pkgdown built, never the checkout itself.
if (file.exists(file.path(site$dst_path, "pkgdown.yml")) &&
    normalizePath(site$dst_path) != normalizePath(site$src_path))
    unlink(site$dst_path, recursive = TRUE)
run <- function() pkgdown::build_site(site, install = FALSE, new_process = FALSE, preview = FALSE)
if (quiet) {
    log <- tempfile("site-", fileext = ".log")
    ok <- tryCatch({
        utils::capture.output(run(), file = log, type = "output")
        TRUE
    }, error = function(e) {
        cat(readLines(log), sep = "\n")
        stop(e)
    })
} else {
    run()
}

# pkgdown runs each topic's examples on a graphics device of ragg's with its
# default file name, in docs/reference: Rplot001.png and on are copies of the
# pages' figures, or blank, and no page shows them. They go.
pages <- list.files("docs", pattern = "[.]html$", recursive = TRUE, full.names = TRUE)
shown <- unique(unlist(lapply(pages, function(f) {
    html <- readLines(f, warn = FALSE)
    regmatches(html, gregexpr("Rplot[0-9]+[.]png", html))
})))
stray <- list.files("docs", pattern = "^Rplot[0-9]+[.]png$", recursive = TRUE, full.names = TRUE)
unlink(stray[!(basename(stray) %in% shown)])

dest <- file.path("docs", "vendor")
dir.create(file.path(dest, "fontawesome"), recursive = TRUE, showWarnings = FALSE)
stopifnot(file.copy(file.path(modules, vendored), dest, overwrite = TRUE))
stopifnot(file.copy(file.path(fontawesome, c("css", "webfonts")), file.path(dest, "fontawesome"),
                    recursive = TRUE, overwrite = TRUE))
for (f in list.files(fontawesome, pattern = "^LICENSE", full.names = TRUE))
    file.copy(f, file.path(dest, "fontawesome"), overwrite = TRUE)

# MathJax for the formulas of the help pages: the parts that TeX input and
# CommonHTML output load, from a local copy (Debian's libjs-mathjax, which
# r-cran-pkgdown depends on, or XIMRA_MATHJAX); without one the pages load
# it from a CDN.
mathjax <- Sys.getenv("XIMRA_MATHJAX", "/usr/share/javascript/mathjax")
parts <- c("MathJax.js", "config/TeX-AMS_CHTML.js", "extensions", "jax/element",
           "jax/output/CommonHTML", "fonts/HTML-CSS/TeX/woff")
if (all(file.exists(file.path(mathjax, parts)))) {
    for (part in parts) {
        to <- file.path(dest, "mathjax", dirname(part))
        dir.create(to, recursive = TRUE, showWarnings = FALSE)
        stopifnot(file.copy(file.path(mathjax, part), to, recursive = TRUE, overwrite = TRUE))
    }
} else {
    message("site: no local MathJax at ", mathjax, ": the pages load it from cdnjs")
    local_src <- "vendor/mathjax/MathJax.js?config=TeX-AMS_CHTML"
    cdn <- "https://cdnjs.cloudflare.com/ajax/libs/mathjax/2.7.5/MathJax.js?config=TeX-AMS_CHTML"
    for (f in list.files("docs", pattern = "[.]html$", recursive = TRUE, full.names = TRUE)) {
        html <- readLines(f, warn = FALSE, encoding = "UTF-8")
        hit <- grepl(local_src, html, fixed = TRUE)
        if (any(hit)) {
            html[hit] <- sub("src=\"[^\"]*MathJax[.]js[^\"]*\"", paste0("src=\"", cdn, "\""), html[hit])
            writeLines(html, f, useBytes = TRUE)
        }
    }
}

cat(sprintf("site built in docs/ in %.0f s\n", as.numeric(difftime(Sys.time(), started, units = "secs"))))
