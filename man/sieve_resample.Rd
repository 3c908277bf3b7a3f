\name{sieve_resample}
\alias{sieve_resample}
\title{Autoregressive Sieve Bootstrap Resample}
\description{
  Draws one resample of the autoregressive sieve bootstrap: an
  autoregression is fitted to the series, and a new path of it is built from
  resampled centred residuals.
}
\usage{
sieve_resample(x, order = NULL, n = length(x), burn = 100L)
}
\arguments{
  \item{x}{a numeric vector or univariate time series without missing values,
    at least 3 observations.}
  \item{order}{the order of the autoregression, a whole number between 0 and
    \code{length(x) - 2}; \code{NULL} chooses it by AIC.}
  \item{n}{the length of the resample.}
  \item{burn}{the number of values built and dropped before the resample, so
    that it starts close to the fitted stationary law.}
}
\details{
  The autoregression is fitted by \code{\link[stats]{ar}} (Yule-Walker, so
  the fit is stationary).  The path starts from \code{order} consecutive
  observed values at a uniformly drawn position (one draw), then adds
  innovations drawn with replacement from the centred residuals.  Order 0
  is the i.i.d. bootstrap of the series.
}
\value{
  A double vector of length \code{n}; a time series keeps its start and
  frequency.
}
\references{
  Buhlmann, P. (1997).  Sieve bootstrap for time series.
  \emph{Bernoulli} \bold{3}, 123--148.
}
\seealso{\code{\link{ts_boot}}.}
\examples{
set.seed(1)
y <- sieve_resample(LakeHuron)
ts.plot(LakeHuron, y, col = 1:2)
sieve_resample(LakeHuron, order = 2, n = 10)
}
\keyword{ts}
