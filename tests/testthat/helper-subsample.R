# TEMPORARY: a stand-in for the boot_ci() generic until it lands on main.
# Remove this file, and add S3method(boot_ci, ximra_subsample) to NAMESPACE,
# once the package defines boot_ci itself.
if (!exists("boot_ci", envir = asNamespace("ximra"), inherits = FALSE)) {
    boot_ci <- function(boot.out, ...) UseMethod("boot_ci")
    registerS3method("boot_ci", "ximra_subsample",
                     get("boot_ci.ximra_subsample", envir = asNamespace("ximra")))
}
