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
  \item{x}{a numeric vector, a numeric matrix or data frame of numeric
    columns whose rows are the time points, or a univariate or multivariate
    time series; at least 2 observations, none infinite.  Missing values
    are copied into the resample like any other (the automatic length then
    uses the autocovariances of the available pairs).}
  \item{block_len}{the block length, a whole number between 1 and the
    number of observations, or \code{"auto"} for the circular-block length
    of \code{\link{block_length}} (rounded up; the largest over the columns
    of a matrix).  When it is 1, a message of class
    \code{"ximra_block_len_one"} says that the resample is that of the
    i.i.d. bootstrap.}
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
  keeps its start and frequency, a matrix or data frame its columns, an
  integer series its type.  When \code{block_len = "auto"}, the length chosen is the attribute
  \code{"block_len"}.
}
\references{
  Carlstein, E. (1986).  The use of subseries values for estimating the
  variance of a general statistic from a stationary sequence.
  \emph{The Annals of Statistics} \bold{14}, 1171--1179.
  (Non-overlapping blocks.)

  Kunsch, H. R. (1989).  The jackknife and the bootstrap for general
  stationary observations.  \emph{The Annals of Statistics} \bold{17},
  1217--1241.  (Moving blocks.)

  Liu, R. Y. and Singh, K. (1992).  Moving blocks jackknife and bootstrap
  capture weak dependence.  In R. LePage and L. Billard (eds.),
  \emph{Exploring the Limits of Bootstrap}, 225--248.  Wiley, New York.

  Politis, D. N. and Romano, J. P. (1992).  A circular block-resampling
  procedure for stationary data.  In R. LePage and L. Billard (eds.),
  \emph{Exploring the Limits of Bootstrap}, 263--270.  Wiley, New York.
  (Circular blocks.)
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
