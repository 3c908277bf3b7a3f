\name{markov_resample}
\alias{markov_resample}
\title{Smoothed Markov Bootstrap Resample}
\description{
  Draws one path of the smoothed Markov bootstrap: a Markov chain that, from
  its current state, picks an observation with a Gaussian kernel weight,
  moves to that observation's successor and adds normal noise.
}
\usage{
markov_resample(x, h = stats::bw.nrd0(x))
}
\arguments{
  \item{x}{a numeric vector or univariate time series without missing values,
    at least 2 observations.  A matrix series is refused: the scheme
    estimates the transition density of one real-valued chain.}
  \item{h}{the bandwidth: the kernel scale and the standard deviation of the
    noise, a single positive number.}
}
\details{
  The start is a uniformly drawn observation plus noise.  From state
  \eqn{s}, observation \eqn{j} is picked with probability proportional to
  \eqn{\exp(-((s - x_j)/h)^2/2)}{exp(-((s - x[j])/h)^2 / 2)}; the next state
  is \eqn{x_{j+1} + hZ}{x[j+1] + h Z} with \eqn{Z}{Z} standard normal, or
  the last observation itself when the last one is picked.  A path costs a
  time of order \code{length(x)^2}.
}
\value{
  A double vector of the length of \code{x}; a time series keeps its start
  and frequency.
}
\references{
  Paparoditis, E. and Politis, D. N. (2001).  A Markovian local resampling
  scheme for nonparametric estimators in time series analysis.
  \emph{Econometric Theory} \bold{17}, 540--566.
}
\seealso{\code{\link{transition_density}}, \code{\link{ts_boot}}.}
\examples{
set.seed(1)
x <- log10(lynx)
y <- markov_resample(x, 0.15)
ts.plot(x, y, col = 1:2)
}
\keyword{ts}
