\name{field_boot}
\alias{field_boot}
\title{Block Bootstrap of a Statistic of a Random Field}
\description{
  Applies a statistic to \code{R} block bootstrap resamples of a 2-D or 3-D
  field and returns the replicates as an object of class \code{"boot"}.
}
\usage{
field_boot(x, statistic, R, sim = c("moving", "nonoverlapping", "circular"),
           block_dim, ..., dim_out = dim(x),
           parallel = c("no", "multicore", "snow", "future"),
           ncpus = getOption("boot.ncpus", 1L), cl = NULL,
           progress = interactive(), batch = FALSE, threads = NULL)
}
\arguments{
  \item{x}{a numeric matrix or 3-D array: the field, without missing or
    infinite values.}
  \item{statistic}{a function that takes a field as its first argument and
    returns a numeric vector of fixed length.}
  \item{R}{the number of bootstrap replicates.}
  \item{sim}{the block scheme, as \code{type} in \code{\link{field_resample}}.}
  \item{block_dim}{the block extents (see \code{\link{field_resample}}).}
  \item{\dots}{further arguments passed to \code{statistic}, and to nothing
    else, as in \code{\link{ts_boot}}: a name the statistic cannot take
    (such as \code{block_len} given to \code{mean}) is an error, which
    suggests the argument it looks meant for.}
  \item{dim_out}{the extents of each resample.}
  \item{parallel, ncpus, cl, progress, threads}{as in \code{\link{ts_boot}}.}
  \item{batch}{\code{TRUE} to hand \code{statistic} many resamples at once,
    as an array whose last dimension indexes the resamples; it returns one
    value (or one row) per resample, as in \code{\link{ts_boot}} (see
    Details).}
}
\details{
  Each resample is a field of extents \code{dim_out} tiled by blocks of
  extents \code{block_dim}, each block copied from a position of \code{x}
  drawn uniformly (see \code{\link{field_resample}} for the three
  schemes).  The statistic receives the resample as an array of the kind of
  \code{x}, with its dimnames when \code{dim_out = dim(x)}.  The
  replicates follow from \code{set.seed} and do not depend on the parallel
  settings (the future plan included) or on \code{batch}, as in
  \code{\link{ts_boot}}, whose checks and replicate loop \code{field_boot}
  shares.  A field with a missing or infinite value is
  refused, as a series is by \code{ts_boot}.

  With \code{batch = TRUE} the statistic receives the resamples of a chunk
  as one array with the resample index last: \code{dim_out} followed by
  \code{k} (for a matrix field an \code{a1} by \code{a2} by \code{k} array,
  for a 3-D field \code{a1} by \code{a2} by \code{a3} by \code{k}; dimnames
  kept when \code{dim_out} is \code{dim(x)}), and returns \code{k} values
  or a matrix of \code{k} rows; for example
  \code{function(a) colMeans(a, dims = 2)} for the mean of a matrix field.
  \code{k} is at most 50, and smaller for large fields, so that a batch holds
  at most about 4 million values.  The blocks of a field are placed with its
  last dimension outermost, so the \code{k} resamples are drawn in one native
  call, as \code{k} fields stacked along that dimension, with the same draws
  as one resample at a time: the replicates are identical.
}
\value{
  An object of class \code{c("ximra_boot", "boot")}, laid out as the result
  of \code{\link{ts_boot}}, with \code{scheme}, \code{block_dim} and
  \code{dim_out}; its \code{l} is the block extents as text.  \code{print}
  names the scheme and the block and resample dimensions.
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
\seealso{\code{\link{field_resample}}, \code{\link{ts_boot}},
  \code{\link[boot]{boot.ci}}.}
\examples{
set.seed(1)
b <- field_boot(volcano, mean, 199, "circular", c(10, 10))
b
boot::boot.ci(b, type = c("norm", "perc"))
}
\keyword{spatial}
\keyword{nonparametric}
