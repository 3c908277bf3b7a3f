\name{seasonal_acf}
\alias{seasonal_acf}
\title{Seasonal Autocovariances}
\description{
  Estimates the autocovariances of a periodically correlated series, one for
  every lag and season.
}
\usage{
seasonal_acf(x, period = stats::frequency(x), lags = 0:period)
}
\arguments{
  \item{x}{a numeric vector or univariate time series without missing values;
    its first value is season 1.}
  \item{period}{the number of seasons in one cycle.}
  \item{lags}{whole numbers \eqn{\ge 0}{>= 0}.}
}
\details{
  With season means \eqn{\hat\mu_s}{mu[s]} taken over the whole cycles of
  \code{x}, the entry for lag \eqn{\tau}{tau} and season \eqn{s} is
  \deqn{\frac{1}{N}\sum_{j=0}^{N-1} (x_{s+jP} - \hat\mu_s)(x_{s+jP+\tau} - \hat\mu_{\sigma})}{(1/N) sum_{j=0}^{N-1} (x[s+jP] - mu[s]) (x[s+jP+tau] - mu[sigma])}
  where \eqn{\sigma}{sigma} is the season of the lagged value and
  \eqn{N = \lfloor (n - \max\tau)/P \rfloor}{N = floor((n - max(tau)) / P)}
  the number of cycles for which every lag is observed.
}
\value{A double matrix with one row per lag and one column per season, with
  dimnames \code{lag} and \code{season}.}
\references{
  Hurd, H. L. and Miamee, A. (2007).  \emph{Periodically Correlated Random
  Sequences: Spectral Theory and Practice}.  Wiley, Hoboken.

  Dudek, A. E., Leskow, J., Paparoditis, E. and Politis, D. N. (2014).  A
  generalized block bootstrap for seasonal time series.  \emph{Journal of
  Time Series Analysis} \bold{35}, 89--114.
}
\seealso{\code{\link{seasonal_resample}}.}
\examples{
acv <- seasonal_acf(nottem, lags = 0:2)
round(acv, 2)
# Seasonal standard deviations.
sqrt(acv["0", ])
}
\keyword{ts}
