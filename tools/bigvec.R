# Real vectors longer than 2^31 elements through the regeneration block copy:
# raw series of 2^31 + 10 bytes, blocks whose starts reach 2^31 - 1 (the
# largest 32-bit start) and whose ends and write positions lie beyond 2^31.
# Needs about 4.5 GB of memory and a few seconds.
#
#   Rscript tools/bigvec.R

suppressPackageStartupMessages(library(ximra))
t0 <- proc.time()[["elapsed"]]

n <- 2^31 + 10
last_start <- .Machine$integer.max  # 2^31 - 1
# A prime period: a block copied from the wrong offset shows at once.
x <- rep_len(as.raw(0:250), n)
stopifnot(length(x) == n, x[n] == as.raw((n - 1) %% 251))

# The series cut at its largest possible 32-bit start; the second block runs
# from position 2^31 - 1 to 2^31 + 10.
starts <- c(1L, last_start)
lens <- c(last_start - 1L, 12L)
stopifnot(sum(as.double(lens)) == n)

failures <- character()
check <- function(ok, what) {
    cat(sprintf("%-4s %s\n", if (ok) "ok" else "FAIL", what))
    if (!ok) failures <<- c(failures, what)
}
pattern_at <- function(v, pos, shift) all(as.integer(v[pos]) == (pos - 1 - shift) %% 251)

# Blocks in order: a byte-for-byte copy of the whole series, written in place.
nx <- raw(n)
# Called directly, not through a wrapper, so that the target is unshared and
# written in place: no 2 GB duplicate.
r <- .Call("ximra_regen_atom_fill", nx, x, starts, lens, c(1L, 2L), PACKAGE = "ximra")
check(identical(r, x), "the two blocks in order copy all 2^31 + 10 bytes exactly")
check(identical(nx, x), "an unshared long target is written in place")
rm(r)

# Blocks swapped: the last 12 bytes come first, then the long block from
# write position 12 to 2^31 + 9.
invisible(.Call("ximra_regen_atom_fill", nx, x, starts, lens, c(2L, 1L), PACKAGE = "ximra"))
set.seed(1)
probe <- c(1:12, 13, 14, 2^31 - 2, 2^31 - 1, 2^31, 2^31 + 1, n - 1, n,
           sort(floor(runif(1e6, 13, n + 1))))
head_ok <- all(nx[1:12] == x[(n - 11):n])
check(head_ok && pattern_at(nx, probe[probe > 12], 12), "the swapped blocks land at 64-bit write positions")

# One element too many for the target: refused before the block is written,
# and nothing past the target is touched.
nx <- raw(n)
err <- tryCatch(.Call("ximra_regen_atom_fill", nx, x, c(1L, last_start), c(last_start, 12L), c(2L, 1L),
                      PACKAGE = "ximra"), error = conditionMessage)
check(identical(err, "invalid regenerative block bounds") && all(nx[1:12] == x[(n - 11):n]) &&
      nx[13] == as.raw(0) && nx[n] == as.raw(0),
      "a block that overruns a long target by one element is refused")

# A start of 2^31 - 1 with a length that reaches past the series: the sum is
# beyond 32 bits and must not wrap.
err <- tryCatch(.Call("ximra_regen_atom_fill", nx, x, last_start, 13L, 1L, PACKAGE = "ximra"),
                error = conditionMessage)
check(identical(err, "invalid regenerative block bounds"), "a block ending at 2^31 + 11 of a 2^31 + 10 series is refused")

cat(sprintf("bigvec: %d checks failed, %.0fs\n", length(failures), proc.time()[["elapsed"]] - t0))
quit(status = if (length(failures)) 1L else 0L, save = "no")
