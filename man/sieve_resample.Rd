\name{sieve_resample}
\alias{sieve_resample}
\title{Autoregressive Sieve Bootstrap Resample}
\description{
  Draws one resample of the autoregressive sieve bootstrap: an
  autoregression is fitted to the series, and a new path of it is built from
  resampled centred residuals.
}
\usage{
sieve_resample(x, order = NULL, n = NROW(x), burn = 100L)
}
\arguments{
  \item{x}{a numeric vector or time series, or a numeric matrix, \code{mts}
    or data frame of numeric columns whose rows are the time points; without
    missing values, at least 3 observations.}
  \item{order}{the order of the autoregression, a whole number between 0 and
    \code{NROW(x) - 2}; \code{NULL} chooses it by AIC.}
  \item{n}{the length of the resample.}
  \item{burn}{the number of values built and dropped before the resample, so
    that it starts close to the fitted stationary law.}
}
\details{
  The autoregression is the Yule-Walker fit of \code{\link[stats]{ar}} (so
  the fit is stationary), the order by AIC unless given: for one series it
  is computed here, with the autocovariances by FFT and the Durbin-Levinson
  recursion, equal to \code{stats::ar}'s to rounding and interruptible on a
  long series.  A constant series is refused.  The path starts from \code{order} consecutive
  observed values at a uniformly drawn position (one draw), then adds
  innovations drawn with replacement from the centred residuals.  Order 0
  is the i.i.d. bootstrap of the series.

  A series of several columns is fitted by a vector autoregression
  (multivariate Yule-Walker through \code{\link[stats]{ar}}), and the path
  \eqn{X_t = \sum_k A_k X_{t-k} + e_t} is built the same way from rows of
  the centred residuals drawn with replacement, so that the resample keeps
  the cross-correlation of the columns: the vector autoregressive sieve
  bootstrap (Paparoditis 1996; Meyer and Kreiss 2015).  The recursion runs
  in R rather than in the native routine, which is univariate.
}
\value{
  A double vector of length \code{n} (a matrix of \code{n} rows for a
  multivariate series, a data frame for a data frame, with the column
  names); a time series keeps its start and frequency.
}
\references{
  Buhlmann, P. (1997).  Sieve bootstrap for time series.
  \emph{Bernoulli} \bold{3}, 123--148.

  Paparoditis, E. (1996).  Bootstrapping autoregressive and moving average
  parameter estimates of infinite order vector autoregressive processes.
  \emph{Journal of Multivariate Analysis} \bold{57}, 277--296.

  Meyer, M. and Kreiss, J.-P. (2015).  On the vector autoregressive sieve
  bootstrap.  \emph{Journal of Time Series Analysis} \bold{36}, 377--397.
}
\seealso{\code{\link{ts_boot}}.}
\examples{
set.seed(1)
y <- sieve_resample(LakeHuron)
ts.plot(LakeHuron, y, col = 1:2)
sieve_resample(LakeHuron, order = 2, n = 10)
head(sieve_resample(EuStockMarkets[1:200, ], order = 1))
}
\keyword{ts}
