\name{tile_resample}
\alias{tile_resample}
\alias{tile_copy}
\title{Tile Resamples and Tile Copies Between Arrays}
\description{
  \code{tile_resample} fills an array with tiles of one size copied from a
  field at source origins drawn from candidate lists, one list per
  dimension.  \code{tile_copy} copies tiles between two arrays at given
  origins.
}
\usage{
tile_resample(x, tile_dim, origins = NULL, dim_out = dim(x))
tile_copy(target, source, target_origins, source_origins, tile_dim)
}
\arguments{
  \item{x}{a numeric matrix or 3-D array: the field tiles are copied from.}
  \item{tile_dim}{the tile extents: one whole number for every dimension, or
    one per dimension.}
  \item{origins}{\code{NULL}, or a list with one vector per dimension of the
    candidate source origins along that dimension (1-based, each between 1
    and \code{dim(x) - tile_dim + 1}).  \code{NULL} allows every origin, as
    moving blocks do.}
  \item{dim_out}{the extents of the resample, one per dimension.}
  \item{target, source}{numeric matrices, or numeric 3-D arrays, with the
    same number of dimensions.}
  \item{target_origins, source_origins}{matrices with one row per tile and
    one column per dimension, holding the 1-based origin of each tile in
    \code{target} and in \code{source}; a vector serves for a single tile.
    Every tile must lie inside both arrays.}
}
\details{
  In \code{tile_resample} each coordinate of a tile's source origin is drawn
  uniformly and independently from its candidate list, so a candidate given
  twice is twice as likely.  Tiles are laid from the first corner, the
  first dimension fastest, and the result is cut to \code{dim_out}.

  In \code{tile_copy} the tiles are copied in the order of the rows; where
  two tiles overlap in the target, the later one stands.  \code{target}
  itself is not modified.
}
\value{
  \code{tile_resample}: a double array with extents \code{dim_out}.
  \code{tile_copy}: a copy of \code{target}, as a double array, holding the
  tiles.
}
\references{
  Hall, P. (1985).  Resampling a coverage pattern.  \emph{Stochastic
  Processes and their Applications} \bold{20}, 231--246.

  Lahiri, S. N. (2003).  \emph{Resampling Methods for Dependent Data},
  ch. 12.  Springer, New York.
}
\seealso{\code{\link{field_resample}}.}
\examples{
set.seed(1)
# Tiles of 10 x 10 whose origins lie on a coarse lattice of the field.
y <- tile_resample(volcano, 10, origins = list(seq(1, 71, 10), seq(1, 51, 10)))
dim(y)
tile_copy(matrix(0, 4, 4), matrix(1:16, 4), rbind(c(1, 1), c(3, 3)),
          rbind(c(1, 1), c(2, 2)), c(2, 2))
}
\keyword{spatial}
