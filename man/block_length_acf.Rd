\name{block_length_acf}
\alias{block_length_acf}
\alias{print.ximra_block_length_acf}
\alias{plot.ximra_block_length_acf}
\alias{autoplot.ximra_block_length_acf}
\title{The Correlogram behind the Politis-White Block Length}
\description{
  The sample autocorrelations that the Politis-White rule of
  \code{\link{block_length}} reads, with the significance band and the
  flat-top bandwidth it chose (Politis 2003; Politis and White 2004), and
  the block lengths that follow.  \code{plot()} and \code{autoplot()} draw
  them.
}
\usage{
block_length_acf(x)

\method{plot}{ximra_block_length_acf}(x, ...)
\method{autoplot}{ximra_block_length_acf}(object, ...)
}
\arguments{
  \item{x}{a numeric vector or a time series: one series, at least 8 values,
    not constant, with missing values as \code{\link{block_length}} takes
    them; for the methods, a result of \code{block_length_acf}.}
  \item{object}{a result of \code{block_length_acf}.}
  \item{\dots}{graphical parameters passed to \code{plot()}; unused by
    \code{autoplot()}.}
}
\details{
  The rule examines the lags \eqn{1, \ldots, \lceil\sqrt n\rceil + K_n}{1,
  ..., ceiling(sqrt(n)) + K[n]} with \eqn{K_n = \max(5, \lceil\sqrt{\log_{10}
  n}\rceil)}{K[n] = max(5, ceiling(sqrt(log10(n))))}.  A correlation is
  insignificant inside the band \eqn{\pm 2 \sqrt{\log_{10} n / n}}{+/- 2
  sqrt(log10(n) / n)}; the first lag \eqn{\hat m}{m} followed by \eqn{K_n}
  insignificant ones gives the bandwidth \eqn{M = 2 \hat m}{M = 2 m} of the
  flat-top window (the last lag examined when there is none: the dependence
  outlasts them).  The lengths are those of \code{block_length(x)}.
}
\value{
  An object of class \code{"ximra_block_length_acf"}: a list with \code{lag},
  \code{acf}, \code{n} (the number of observed values), \code{threshold} (the half-width of the band),
  \code{runs} (\eqn{K_n}{K[n]}), \code{bandwidth} (\eqn{M}), \code{weights}
  (the flat-top window on lags \eqn{1, \ldots, M}{1, ..., M}),
  \code{stationary} and \code{circular} (the lengths).
}
\references{
  Politis, D. N. (2003).  Adaptive bandwidth choice.  \emph{Journal of
  Nonparametric Statistics} 15, 517--533.

  Politis, D. N. and White, H. (2004).  Automatic block-length selection for
  the dependent bootstrap.  \emph{Econometric Reviews} 23, 53--70.
}
\seealso{\code{\link{block_length}}, \code{\link{plot.ximra_ci}}}
\examples{
a <- block_length_acf(log(lynx))
a
plot(a)
}
\keyword{ts}
