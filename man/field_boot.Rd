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
           parallel = c("no", "multicore", "snow"),
           ncpus = getOption("boot.ncpus", 1L), cl = NULL,
           progress = interactive())
}
\arguments{
  \item{x}{a numeric matrix or 3-D array: the field.}
  \item{statistic}{a function that takes a field as its first argument and
    returns a numeric vector of fixed length.}
  \item{R}{the number of bootstrap replicates.}
  \item{sim}{the block scheme, as \code{type} in \code{\link{field_resample}}.}
  \item{block_dim}{the block extents (see \code{\link{field_resample}}).}
  \item{\dots}{further arguments passed to \code{statistic}.}
  \item{dim_out}{the extents of each resample.}
  \item{parallel, ncpus, cl, progress}{as in \code{\link{ts_boot}}.}
}
\value{
  An object of class \code{"boot"}, laid out as the result of
  \code{\link[boot]{tsboot}} (see \code{\link{ts_boot}}), with in addition
  \code{scheme} and \code{block_dim}; its \code{l} is the block extents as
  text, which \code{print} shows.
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
