# Draws the site's logo (man/figures/logo.png) and its favicons
# (pkgdown/favicon/): a hexagon holding a series cut into blocks, some of them
# drawn again. Run from the repository root: Rscript tools/site/logo.R
hexagon <- function() {
    a <- seq(90, 450, by = 60) * pi / 180
    cbind(cos(a), sin(a))
}
draw_logo <- function(text = TRUE) {
    op <- par(mar = c(0, 0, 0, 0), bg = NA)
    on.exit(par(op))
    plot.new()
    plot.window(c(-1, 1), c(-1, 1), asp = 1)
    h <- hexagon()
    polygon(h, col = "#1f4e79", border = "#f2a93b", lwd = if (text) 8 else 3)
    set.seed(3)
    x <- seq(-0.62, 0.62, length.out = 24)
    y <- as.numeric(stats::filter(rnorm(24, sd = 0.12), 0.7, "recursive")) + if (text) 0.12 else 0
    block <- rep(1:4, each = 6)
    cols <- c("#f2a93b", "#8fd3fe", "#f2a93b", "#c5e8b7")
    for (b in 1:4) {
        i <- block == b
        rect(min(x[i]) - 0.025, -0.4 + if (text) 0.12 else 0, max(x[i]) + 0.025, y[i][1] * 0 + 0.5,
             col = adjustcolor(cols[b], 0.18), border = NA)
        lines(x[i], y[i], col = cols[b], lwd = if (text) 6 else 3)
    }
    if (text) text(0, -0.7, "ximra", col = "white", cex = 2.9, font = 2)
}
dir.create("man/figures", showWarnings = FALSE, recursive = TRUE)
png("man/figures/logo.png", width = 240, height = 278, bg = "transparent")
draw_logo()
dev.off()
dir.create("pkgdown/favicon", showWarnings = FALSE, recursive = TRUE)
sizes <- c("favicon-16x16" = 16, "favicon-32x32" = 32, "apple-touch-icon" = 180,
           "apple-touch-icon-120x120" = 120, "apple-touch-icon-76x76" = 76,
           "apple-touch-icon-60x60" = 60)
for (nm in names(sizes)) {
    png(file.path("pkgdown/favicon", paste0(nm, ".png")), width = sizes[[nm]], height = sizes[[nm]],
        bg = "transparent")
    draw_logo(text = sizes[[nm]] >= 120)
    dev.off()
}
