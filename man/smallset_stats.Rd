\name{smallset_stats}
\alias{smallset_stats}
\title{Small-Set Statistics for the Regenerative Bootstrap}
\description{
  For small sets \eqn{[c - \epsilon, c + \epsilon]}{[center - eps, center + eps]}
  of a real-valued Markov chain, the minimum \eqn{\delta}{delta} of the
  estimated transition density over the set and the statistic
  \eqn{N_\epsilon}{N_eps}, the expected number of regenerations it gives;
  the radius that maximises \eqn{N_\epsilon}{N_eps} is the usual choice.
}
\usage{
smallset_stats(x, center = stats::median(x),
               radii = stats::sd(x) * seq(0.1, 1, by = 0.1),
               h = stats::bw.nrd0(x),
               grid = seq(min(x), max(x), length.out = 100))
}
\arguments{
  \item{x}{a numeric vector or univariate time series without missing values,
    at least 2 observations.}
  \item{center}{the centre of the small sets.}
  \item{radii}{the radii \eqn{\epsilon \ge 0}{eps >= 0} to evaluate.}
  \item{h}{the bandwidth of \code{\link{transition_density}}.}
  \item{grid}{an increasing grid of states on which the transition density is
    estimated to find its minimum.}
}
\details{
  \eqn{\delta}{delta} is the minimum of the transition density estimated on
  \code{grid} over the grid cells that cover the small set, as current and
  as next state.  \eqn{N_\epsilon}{N_eps} is \eqn{\delta}{delta} times the
  sum, over the consecutive pairs of \code{x} that both lie in the set, of
  the inverse of the estimated transition density of the pair.
}
\value{A data frame with the columns \code{radius}, \code{delta} and
  \code{N_eps}, one row per radius.}
\references{
  Bertail, P. and Clemencon, S. (2007).  Approximate
  regenerative-block bootstrap for Markov chains.  \emph{Computational
  Statistics and Data Analysis} \bold{52}, 2739--2756.
}
\seealso{\code{\link{transition_density}}, \code{\link{regen_resample}}.}
\examples{
x <- log10(lynx)
st <- smallset_stats(x, h = 0.2)
st[which.max(st$N_eps), ]
}
\keyword{ts}
