# The interval boot_ci() gives when no type is asked for. The rule depends on
# the scheme only, and was fixed from the methods' theory before any coverage
# was run:
#   - block schemes (moving, circular, nonoverlapping, stationary; any
#     statistic, any m): "fixed_b". Its levels are calibrated against the
#     limit the block bootstrap has when l / n stays fixed, which keeps the
#     bias and the randomness of the block variance that a short series with
#     l / n not small shows; it needs no variance formula for the statistic,
#     so it holds for the median and for blocks of blocks alike.
#   - regenerative scheme: "stud", studentized over whole regeneration blocks
#     (second-order correct for the regenerative mean).
#   - every other scheme, and fields: "perc".
recommended_type <- function(scheme) {
    if (scheme %in% c("moving", "circular", "nonoverlapping", "stationary")) return("fixed_b")
    if (identical(scheme, "regen")) return("stud")
    "perc"
}
