\name{field_resample}
\alias{field_resample}
\title{Block Resample of a Random Field}
\description{
  Draws one block bootstrap resample of a field observed on a regular 2-D or
  3-D grid, from rectangular (or box-shaped) blocks of one size: moving,
  non-overlapping or circular blocks.
}
\usage{
field_resample(x, block_dim, type = c("moving", "nonoverlapping", "circular"),
               dim_out = dim(x))
}
\arguments{
  \item{x}{a numeric matrix or 3-D array: the field.}
  \item{block_dim}{the block extents: one whole number for every dimension,
    or one per dimension, each between 1 and the extent of \code{x}.}
  \item{type}{the block scheme, applied along every dimension:
    \code{"moving"} blocks start anywhere they fit inside the field,
    \code{"nonoverlapping"} blocks are the disjoint blocks of a partition of
    the field, \code{"circular"} blocks start anywhere and wrap around the
    field's edges (the field is taken as periodic).}
  \item{dim_out}{the extents of the resample, one per dimension.}
}
\details{
  The resample is tiled with independently drawn blocks, the first
  dimension running fastest, and cut to \code{dim_out} where the blocks do
  not divide it.
}
\value{
  A double array with extents \code{dim_out}; it keeps the dimnames of
  \code{x} when \code{dim_out} equals \code{dim(x)}.
}
\references{
  Hall, P. (1985).  Resampling a coverage pattern.  \emph{Stochastic
  Processes and their Applications} \bold{20}, 231--246.

  Politis, D. N. and Romano, J. P. (1993).  Nonparametric resampling for
  homogeneous strong mixing random fields.  \emph{Journal of Multivariate
  Analysis} \bold{47}, 301--328.

  Lahiri, S. N. (2003).  \emph{Resampling Methods for Dependent Data},
  ch. 12.  Springer, New York.
}
\seealso{\code{\link{tile_resample}}, \code{\link{field_boot}}.}
\examples{
set.seed(1)
y <- field_resample(volcano, c(8, 8), "circular")
dim(y)
image(y, col = terrain.colors(30))
a <- array(rnorm(6 * 6 * 4), c(6, 6, 4))
dim(field_resample(a, c(3, 3, 2), "nonoverlapping"))
}
\keyword{spatial}
