\name{local_resample}
\alias{local_resample}
\title{Local Block Resample of a Locally Stationary Time Series}
\description{
  Draws one resample of the local block bootstrap of Paparoditis and Politis
  (2002): each block of the resample comes from near its own place in the
  series, so a series whose level, variance or dependence changes slowly
  over time keeps that change.  \code{ts_boot(x, statistic, R, sim = "local")}
  repeats it.
}
\usage{
local_resample(x, block_len = "auto", B = 0.1)
}
\arguments{
  \item{x}{a numeric vector, a numeric matrix whose rows are the time points,
    or a univariate or multivariate time series; at least 2 observations.}
  \item{block_len}{the block length b, a whole number between 1 and the
    number of observations, or \code{"auto"} for the circular-block length
    of \code{\link{block_length}} (rounded up; the largest over the columns
    of a matrix) of the locally centred series, so that a trend or a
    changing level does not pass for dependence (see Details).}
  \item{B}{the relative half-width of the window a block start is drawn
    from, greater than 0 and at most 1.}
}
\details{
  The resample has the length of the series.  The block that fills
  positions p + 1, ..., p + b (p = 0, b, 2b, ...) starts at a point drawn
  uniformly from the positions within \code{floor(n * B)} of p + 1 from
  which the block lies in the series; the last block is cut to the length
  left.  Near the ends the window is cut to the series; past position
  n - b + 1 it is centred there.  With B = 1 every block may come from
  anywhere, as moving blocks; as B falls the resample keeps more of the
  series' local structure, at the cost of fewer distinct blocks.  The theory
  needs \eqn{b \to \infty}, \eqn{B \to 0} and \eqn{b/(nB) \to 0}.  The default
  B = 0.1 is this package's choice, not a value taken from the papers.

  The automatic length is the Politis-White rule (2004, with the
  correction of Patton, Politis and White 2009) applied to each value less
  the mean of the values within h of it (the window cut at the ends), with
  h = max(floor(n * B), ceiling(1.5 * min(n - 1, ceiling(sqrt(n)) + K))) and
  K = max(5, ceiling(sqrt(log10(n)))): the lags the rule's flat-top
  estimates read go up to ceiling(sqrt(n)) + K.  Taking out a moving mean
  over w points empties the spectral density near frequency 0 (each
  autocovariance falls by about \eqn{g(0)(1 + k/w)/w}), so over the blocks'
  own window, \code{floor(n * B)}, which is shorter than those lags for
  small n, the rule's \eqn{g(0)} would all but vanish and the length would
  run to its cap; over at least 1.5 times the lags read, \eqn{g(0)} keeps
  most of its mass when the rule's band is short (weak dependence), while a
  trend is still taken out (a linear one exactly, away from the ends).  This is the package's construction: the
  papers choose b by hand.  On AR(1) series (coefficient 0.5) of 90 to 500
  points, alone or with a linear trend, it gives on average 1.0 to 1.1
  times the rule's length on the series without its trend (up to 1.3 with
  a sine of one cycle); a trend that turns within a few dozen points (a
  sine of two cycles in 90 or 200 points) still lengthens it, 2.3 and 1.7
  times (\file{bench/local-block-length.R}).

  A matrix or multivariate series is resampled by rows; the statistic
  receives an object of the kind of \code{x}.
}
\value{
  An object of the kind of \code{x}, of the same length.  When
  \code{block_len = "auto"}, the length chosen is the attribute
  \code{"block_len"}.
}
\references{
  Paparoditis, E. and Politis, D. N. (2002). Local block bootstrap.
  \emph{Comptes Rendus de l'Academie des Sciences, Paris, Serie I}
  \bold{335}, 959--962.

  Politis, D. N. and White, H. (2004). Automatic block-length selection for
  the dependent bootstrap. \emph{Econometric Reviews} \bold{23}, 53--70.

  Patton, A., Politis, D. N. and White, H. (2009). Correction to
  "Automatic block-length selection for the dependent bootstrap".
  \emph{Econometric Reviews} \bold{28}, 372--375.

  Dowla, A., Paparoditis, E. and Politis, D. N. (2013). Local block
  bootstrap inference for trending time series. \emph{Metrika} \bold{76},
  733--764.
}
\seealso{\code{\link{ts_boot}}, \code{\link{block_resample}}.}
\examples{
set.seed(1)
y <- local_resample(Nile, 10, B = 0.1)
plot(Nile)
lines(y, col = 2)
b <- ts_boot(Nile, mean, 199, 10, "local", B = 0.1)
sd(b$t)
}
\keyword{ts}
\keyword{nonparametric}
