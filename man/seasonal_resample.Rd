\name{seasonal_resample}
\alias{seasonal_resample}
\title{Seasonal Block Resample of a Time Series}
\description{
  Draws one resample of the seasonal block bootstrap: blocks of one length
  whose starts are drawn among the cycles of the series at the season each
  block must start in, so that every value of the resample stands at the
  season of the value it copies.
}
\usage{
seasonal_resample(x, period = stats::frequency(x), block_len = NULL,
                  circular = TRUE, n = NROW(x))
}
\arguments{
  \item{x}{a numeric vector, a numeric matrix whose rows are the time points,
    or a time series; it must hold at least one whole cycle.}
  \item{period}{the number of seasons in one cycle, at least 2; when not
    given, \code{frequency(x)}, and a series of frequency 1 is refused.}
  \item{block_len}{the block length, a whole number between 1 and the number
    of observations; \code{NULL} means one cycle, \code{period};
    \code{"auto"} a whole number of cycles: the Politis-White circular length
    of the series of cycle sums, rounded up, times the period (see
    \code{\link{block_length}}, \code{scheme = "seasonal"}).}
  \item{circular}{\code{TRUE} to let a block that starts near the end of the
    series continue from the same season of its first cycles;
    \code{FALSE} to draw only blocks that lie inside the series.}
  \item{n}{the length of the resample.}
}
\details{
  Seasons are counted from the first observation of \code{x}.  Block
  \eqn{i} starts at the season that follows the end of block \eqn{i - 1},
  at a cycle drawn uniformly among those that offer a block of
  \code{block_len} values from that season.  With \code{circular = TRUE}
  every cycle of the series offers a start in each of its seasons; the
  continuation past the end of the series keeps the phase even when the
  last cycle is incomplete.

  With \code{circular = FALSE} this is the generalized seasonal block
  bootstrap (GSBB) of Dudek, Leskow, Paparoditis and Politis (2014), checked
  against its definition: for a period \eqn{d} and any block length
  \eqn{b} (not necessarily a multiple of \eqn{d}), the block that fills
  positions \eqn{t, \dots, t + b - 1} of the resample, \eqn{t = 1, b + 1,
  2b + 1, \dots}, copies the block of \code{x} that starts at
  \eqn{t + v d}, with \eqn{v} drawn uniformly among the whole numbers that
  keep the block inside the series (the paper's \eqn{-R_{1,t} \le v \le
  R_{2,t}}); blocks are joined and the result is cut to \code{n} values.
  With \code{circular = TRUE} (the default, and what \code{\link{ts_boot}}
  runs unless \code{endcorr = FALSE}) it differs from the GSBB only near
  the end: the series is extended by its own values at the same seasons, so
  every cycle offers a start in every season and the last observations are
  drawn as often as the others, a circular variant in the way the circular
  block bootstrap varies the moving one; the paper does not define it.  The
  seasonal block bootstrap of Politis (2001), with \eqn{b} a multiple of
  \eqn{d}, is the case \code{block_len = k * period}.
}
\value{
  An object of the kind of \code{x} with \code{n} observations (see
  \code{\link{block_resample}}).
}
\references{
  Politis, D. N. (2001).  Resampling time series with seasonal components.
  In \emph{Frontiers in Data Mining and Bioinformatics: Proceedings of the
  33rd Symposium on the Interface of Computing Science and Statistics}.

  Dudek, A. E., Leskow, J., Paparoditis, E. and Politis, D. N. (2014).  A
  generalized block bootstrap for seasonal time series.  \emph{Journal of
  Time Series Analysis} \bold{35}, 89--114.
}
\seealso{\code{\link{seasonal_acf}}, \code{\link{ts_boot}}.}
\examples{
set.seed(1)
y <- seasonal_resample(nottem)
all.equal(tsp(y), tsp(nottem))
# Blocks of 5 months still put January values in January.
x <- ts(rep(1:12, 4), frequency = 12)
y <- seasonal_resample(x, block_len = 5)
all(y == cycle(y))
}
\keyword{ts}
