\name{block_resample}
\alias{block_resample}
\title{Fixed-Length Block Resample of a Time Series}
\description{
  Draws one block bootstrap resample of a series from blocks of one length:
  moving blocks, circular blocks or non-overlapping blocks.
}
\usage{
block_resample(x, block_len = "auto",
               type = c("moving", "circular", "nonoverlapping"), n = NROW(x))
}
\arguments{
  \item{x}{a numeric vector, a numeric matrix whose rows are the time points,
    or a univariate or multivariate time series; at least 2 observations.}
  \item{block_len}{the block length, a whole number between 1 and the
    number of observations, or \code{"auto"} for the circular-block length
    of \code{\link{block_length}} (rounded up; the largest over the columns
    of a matrix).}
  \item{type}{the block scheme (see Details).}
  \item{n}{the length of the resample.}
}
\details{
  The resample is made of \code{ceiling(n / block_len)} blocks, each starting
  at a position drawn uniformly and independently, laid end to end and cut
  to \code{n} values.
  \describe{
    \item{\code{"moving"}}{a block may start at any of the
      \code{length(x) - block_len + 1} positions from which it lies inside
      the series.}
    \item{\code{"circular"}}{a block may start at any position; past the
      end of the series it continues at its start.}
    \item{\code{"nonoverlapping"}}{the series is cut into
      \code{floor(length(x) / block_len)} consecutive disjoint blocks and
      the resample draws among them; values past the last whole block
      never appear.}
  }
  A matrix or multivariate series is resampled by rows, so the columns keep
  their joint dependence.
}
\value{
  An object of the kind of \code{x} with \code{n} observations: a time series
  keeps its start and frequency, a matrix its columns, an integer series its
  type.  When \code{block_len = "auto"}, the length chosen is the attribute
  \code{"block_len"}.
}
\seealso{
  \code{\link{stationary_resample}}, \code{\link{seasonal_resample}},
  \code{\link{ts_boot}} to repeat a statistic over many resamples.
}
\examples{
set.seed(1)
y <- block_resample(Nile, 10)
tsp(y)
y <- block_resample(Nile, type = "circular")
attr(y, "block_len")
block_resample(1:10, 3, "nonoverlapping", n = 12)
}
\keyword{ts}
