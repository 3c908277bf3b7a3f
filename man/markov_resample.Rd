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
  \eqn{s}, one of the observations \eqn{x_1, \ldots, x_{n-1}}{x[1], ..., x[n-1]}
  that have a successor is picked, observation \eqn{j} with probability
  proportional to
  \eqn{\exp(-((s - x_j)/h)^2/2)}{exp(-((s - x[j])/h)^2 / 2)}, and the next
  state is its successor plus noise,
  \eqn{x_{j+1} + hZ}{x[j+1] + h Z} with \eqn{Z}{Z} standard normal.  These
  are the \eqn{n - 1} transitions that \code{\link{transition_density}}
  estimates the transition from, so every move adds noise and the path never
  stays at an observation: an outlying last value is visited as often as the
  kernel draws it and left again.  A path costs a time of order
  \code{length(x)^2}.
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
