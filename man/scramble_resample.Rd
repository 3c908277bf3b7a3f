\name{scramble_resample}
\alias{scramble_resample}
\title{Phase-Scrambled Resample of a Time Series}
\description{
  Draws one phase-scrambled resample of a series: a series with the
  periodogram of \code{x} and new, random phases, with normal margins or
  with exactly the values of \code{x}.
}
\usage{
scramble_resample(x, norm = TRUE)
}
\arguments{
  \item{x}{a numeric vector, time series, matrix or data frame of numeric
    columns (rows are the time points), without missing values.}
  \item{norm}{\code{TRUE} for normal margins, \code{FALSE} for the observed
    values of \code{x} (the amplitude-adjusted surrogate).}
}
\details{
  The algorithm is that of Davison and Hinkley (1997, sec. 8.2.4), after
  Theiler et al. (1992), as \code{\link[boot]{tsboot}} runs it with
  \code{sim = "scramble"}, draw for draw from the same state of the
  generator (\code{ts_boot(x, statistic, R, sim = "scramble")} draws its
  replicates from its own chunk streams, so with the same seed its
  replicates differ from \code{tsboot}'s, with the same distribution): the
  centred series
  \eqn{e} has discrete Fourier transform \eqn{f}; each frequency gets a
  phase \eqn{2\pi U_k} with \eqn{U_k} uniform (one \code{runif(n)});
  the transform is made Hermitian by \eqn{(f_k + \bar f_{n-k+2})/\sqrt 2}
  and inverted, and the mean is added back.  With \code{norm = FALSE} the
  series is first replaced by the normal scores of its ranks,
  \code{qnorm(rank(e) / (n + 1))}, and the scrambled scores are mapped back
  onto the sorted values of \code{x} by their ranks, so the resample is a
  permutation of \code{x} whose dependence follows the scrambled scores.

  The resample keeps the series' second-order structure in expectation and
  destroys any nonlinear structure: it is the surrogate of a test for
  nonlinearity and a bootstrap for statistics of a Gaussian linear process.

  A matrix series is scrambled with one set of phases for all columns, which
  keeps the cross-periodogram (Prichard and Theiler 1994); \code{tsboot}
  refuses multivariate series.
}
\value{
  For a univariate \code{x}, a time series on the time base of \code{x} (a
  plain vector gives start 1 and frequency 1), as \code{tsboot} gives it;
  for a matrix or data frame, an object of its kind with its column names.
}
\references{
  Theiler, J., Eubank, S., Longtin, A., Galdrikian, B. and Farmer, J. D.
  (1992).  Testing for nonlinearity in time series: the method of
  surrogate data.  \emph{Physica D} \bold{58}, 77--94.

  Davison, A. C. and Hinkley, D. V. (1997).  \emph{Bootstrap Methods and
  Their Application}, sec. 8.2.4.  Cambridge University Press.

  Prichard, D. and Theiler, J. (1994).  Generating surrogate data for time
  series with several simultaneously measured variables.  \emph{Physical
  Review Letters} \bold{73}, 951--954.
}
\seealso{\code{\link{ts_boot}} with \code{sim = "scramble"}.}
\examples{
set.seed(1)
y <- scramble_resample(log(lynx))
ts.plot(log(lynx), y, col = 1:2)
# Observed margins: the same values in a new order.
all.equal(sort(scramble_resample(lynx, norm = FALSE)), sort(as.numeric(lynx)))
}
\keyword{ts}
