\name{submax_atom}
\alias{submax_atom}
\alias{submax_regen}
\title{Block Submaxima Between Regeneration Times}
\description{
  The maximum of each regeneration block of a series: blocks cut at the
  visits to an atom (\code{submax_atom}) or by a regeneration indicator,
  counting only the values between two thresholds (\code{submax_regen}).
}
\usage{
submax_atom(x, atom)
submax_regen(x, regen, lower = -Inf, upper = Inf)
}
\arguments{
  \item{x}{a numeric vector or univariate time series.}
  \item{atom}{a single finite number that \code{x} visits at least twice.}
  \item{regen}{a logical vector of length \code{length(x) - 1} marking at
    least two regeneration times (see \code{\link{regen_blocks}}).}
  \item{lower, upper}{the thresholds: only values \eqn{v}{v} with
    \code{lower <= v <= upper} count toward a maximum.}
}
\details{
  Blocks are those of \code{\link{regen_blocks}}.  \code{NaN} values never
  count; a block of \code{submax_regen} without a value inside the
  thresholds has the maximum \code{-Inf}.  Submaxima are the input of
  block estimators of the extremal index.
}
\value{A double vector with one element per regeneration block.}
\references{
  Bertail, P., Clemencon, S. and Tressou, J. (2009).  Extreme values
  statistics for Markov chains via the (pseudo-) regenerative method.
  \emph{Extremes} \bold{12}, 327--360.
}
\seealso{\code{\link{regen_blocks}}, \code{\link{mm1_path}}.}
\examples{
submax_atom(c(0, 5, 3, 0, 7, 0, 9), 0)
submax_regen(c(1, 9, 4, 2, 8), c(TRUE, FALSE, TRUE, TRUE), 0, 5)
set.seed(1)
w <- mm1_path(1000, 0.7, 1)
summary(submax_atom(w, 0))
}
\keyword{ts}
