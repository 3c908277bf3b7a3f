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
  \item{period}{the number of seasons in one cycle.}
  \item{block_len}{the block length, a whole number between 1 and the number
    of observations; \code{NULL} means one cycle, \code{period}.}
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
}
\value{
  An object of the kind of \code{x} with \code{n} observations (see
  \code{\link{block_resample}}).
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
