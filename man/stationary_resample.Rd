\name{stationary_resample}
\alias{stationary_resample}
\title{Stationary Bootstrap Resample of a Time Series}
\description{
  Draws one resample of the stationary bootstrap of Politis and Romano:
  blocks of geometrically distributed length with uniform starts, read
  circularly from the series.
}
\usage{
stationary_resample(x, block_len = "auto", n = NROW(x))
}
\arguments{
  \item{x}{a numeric vector, a numeric matrix whose rows are the time points,
    or a univariate or multivariate time series; at least 2 observations.}
  \item{block_len}{the mean block length, a number (not necessarily whole)
    between 1 and the number of observations, or \code{"auto"} for the
    stationary-bootstrap length of \code{\link{block_length}} (the largest
    over the columns of a matrix).}
  \item{n}{the length of the resample.}
}
\details{
  Block lengths are independent with
  \eqn{P(L = k) = p (1 - p)^{k - 1}}{P(L = k) = p (1 - p)^(k - 1)},
  \eqn{k \ge 1}{k >= 1}, where \eqn{p = 1 / l}{p = 1 / l} and \eqn{l}{l} is
  \code{block_len};
  each block starts at a uniformly drawn position and wraps around the end
  of the series as often as its length requires.  The last block is cut to
  \code{n} values.  A mean block length of exactly 1 gives blocks of length
  1 only, that is the ordinary i.i.d. bootstrap.
}
\value{
  An object of the kind of \code{x} with \code{n} observations (see
  \code{\link{block_resample}}).  When \code{block_len = "auto"}, the mean
  length chosen is the attribute \code{"block_len"}.
}
\references{
  Politis, D. N. and Romano, J. P. (1994).  The stationary bootstrap.
  \emph{Journal of the American Statistical Association} \bold{89},
  1303--1313.
}
\seealso{\code{\link{block_resample}}, \code{\link{ts_boot}}.}
\examples{
set.seed(1)
y <- stationary_resample(Nile)
attr(y, "block_len")
stationary_resample(c(1, 2, 3, 4, 5), 2.5, n = 12)
}
\keyword{ts}
