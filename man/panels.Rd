\name{panels}
\alias{panels}
\title{Bootstrap of a Panel of Time Series}
\description{
  \code{\link{ts_boot}} accepts a list of series as \code{tseries}: a panel,
  resampled with the same block starts across series (aligned series, whose
  cross-sectional dependence the resample keeps) or each series on its own.
  The statistic receives the list.
}
\details{
  Call \code{ts_boot(tseries, statistic, R, l, sim, ..., panel = "aligned")}
  with \code{tseries} a list of numeric vectors, matrices or time series and
  \code{panel} one of:
  \describe{
    \item{\code{"aligned"}}{The series must have one length; they are put
      side by side as the columns of one matrix, and the scheme resamples its
      rows, so every series takes the same blocks of time points (for
      \code{"wild"}, the same multipliers).  Any scheme that resamples a
      matrix series works so: the fixed-length, stationary, seasonal,
      tapered, wild and local schemes.  An automatic block length is the
      largest over the series.}
    \item{\code{"independent"}}{Each series, of any length, has its own
      plan of the scheme (its own automatic block length) and draws in turn,
      first series first; the resamples are independent across series.}
  }
  Each resample keeps the length, kind and attributes of its series (a
  time series its start and frequency, a matrix its columns, the list its
  names), so \code{n.sim} is not used.  \code{block_len} in the result is the
  length used (for \code{"independent"}, one per series).
}
\seealso{\code{\link{ts_boot}}, \code{\link{block_resample}}.}
\examples{
set.seed(1)
e <- matrix(rnorm(400), 200)
a <- ts(filter(e[, 1], 0.6, "recursive"))
b <- ts(0.5 * a + filter(e[, 2], 0.6, "recursive"))
# The correlation of the two series, with their joint dependence kept.
r <- function(p) cor(p[[1]], p[[2]])
bt <- ts_boot(list(a, b), r, 199, 10, "moving")
sd(bt$t)
# Series of different lengths, each on its own.
bt <- ts_boot(list(a, window(b, 51)), function(p) mean(p[[1]]) - mean(p[[2]]),
              199, 10, "stationary", panel = "independent")
}
\keyword{ts}
