# The geometry of the block schemes, and the facts of it that the scheme files,
# the block-length rules, the variances and the intervals read. It sits apart
# from the scheme table (R/scheme-table.R), whose rows take their geometry from
# here, so that the files the table names can read it too.

# The blocks a scheme draws from, for blocks of length l in a series of n
# values: starts(n, l) the positions they may start at (each block is the l
# values from its start, wrapped past the end when `wraps`); `random_len`,
# the lengths are geometric with mean l (Politis and Romano 1994); `disjoint`,
# the blocks do not overlap. Every rule, variance and interval that needs the
# blocks of a scheme reads them here (block_starts()).
block_geometry <- function(starts, wraps = FALSE, random_len = FALSE, disjoint = FALSE) {
    list(starts = starts, wraps = wraps, random_len = random_len, disjoint = disjoint)
}

geometries <- list(
    moving = block_geometry(function(n, l) seq_len(n - l + 1L)),
    circular = block_geometry(function(n, l) seq_len(n), wraps = TRUE),
    nonoverlapping = block_geometry(function(n, l) seq(1L, by = l, length.out = n %/% l),
                                    disjoint = TRUE),
    stationary = block_geometry(function(n, l) seq_len(n), wraps = TRUE, random_len = TRUE)
)

# A block scheme's geometry (NULL for another scheme or a field): the
# geometry its row of the scheme table holds.
scheme_geometry <- function(scheme) geometries[[scheme]]

has_blocks <- function(scheme) !is.null(scheme_geometry(scheme))

# The starts of the blocks of length l a block scheme draws from in n values.
block_starts <- function(scheme, n, l) scheme_geometry(scheme)$starts(n, l)

# Facts of a block scheme's geometry, FALSE for any other scheme.
wraps <- function(scheme) isTRUE(scheme_geometry(scheme)$wraps)
random_lengths <- function(scheme) isTRUE(scheme_geometry(scheme)$random_len)
disjoint_blocks <- function(scheme) isTRUE(scheme_geometry(scheme)$disjoint)
