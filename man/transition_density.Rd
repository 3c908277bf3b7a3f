\name{transition_density}
\alias{transition_density}
\title{Kernel Estimate of a Transition Density}
\description{
  The Nadaraya-Watson estimate, with a Gaussian kernel, of the one-step
  transition density of a real-valued Markov chain, on a grid of current and
  next states.
}
\usage{
transition_density(x, h = stats::bw.nrd0(x),
                   u = seq(min(x), max(x), length.out = 50), v = u)
}
\arguments{
  \item{x}{a numeric vector or univariate time series without missing values,
    at least 2 observations.}
  \item{h}{the bandwidth, a single positive number.}
  \item{u}{the current states, one row of the result each.}
  \item{v}{the next states, one column of the result each.}
}
\details{
  With \eqn{\phi}{phi} the standard normal density, entry \eqn{(i, k)} is
  \deqn{\frac{\sum_j \phi((u_i - x_j)/h)\,\phi((v_k - x_{j+1})/h)}{h \sum_j \phi((u_i - x_j)/h)}}{sum_j phi((u[i] - x[j])/h) phi((v[k] - x[j+1])/h) / (h sum_j phi((u[i] - x[j])/h))}
  over the \eqn{n - 1} transitions of the series.  A current state so far
  from the series that every weight underflows gives a row of \code{NaN}.
}
\value{A \code{length(u)} by \code{length(v)} double matrix.}
\references{
  Rajarshi, M. B. (1990).  Bootstrap in Markov-sequences based on
  estimates of transition density.  \emph{Annals of the Institute of
  Statistical Mathematics} \bold{42}, 253--268.

  Paparoditis, E. and Politis, D. N. (2001).  A Markovian local resampling
  scheme for nonparametric estimators in time series analysis.
  \emph{Econometric Theory} \bold{17}, 540--566.
}
\seealso{\code{\link{smallset_stats}}, \code{\link{markov_resample}}.}
\examples{
x <- log10(lynx)
f <- transition_density(x, 0.2)
image(f, xlab = "current state", ylab = "next state")
}
\keyword{smooth}
\keyword{ts}
