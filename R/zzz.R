# Methods for generics of suggested packages, registered without importing
# them: autoplot() of ggplot2, tidy() and glance() of generics (and so broom).
.onLoad <- function(libname, pkgname) {
    for (cl in c("ximra_boot", "ximra_ci", "ximra_block_length", "ximra_block_length_acf",
                 "ximra_subsample", "ximra_mcs", "ximra_spa", "ximra_stepm")) {
        s3_register("ggplot2", "autoplot", cl)
    }
    for (cl in c("ximra_boot", "ximra_ci", "ximra_block_length", "ximra_block_length_acf",
                 "ximra_subsample", "ximra_spa", "ximra_stepm", "ximra_mcs")) {
        s3_register("generics", "tidy", cl)
        s3_register("generics", "glance", cl)
    }
    invisible()
}
