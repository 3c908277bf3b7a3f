\name{wild_resample}
\alias{wild_resample}
\title{Dependent Wild Bootstrap Resample of a Time Series}
\description{
  Draws one resample of the dependent wild bootstrap of Shao (2010):
  \eqn{x^*_t = \bar x + (x_t - \bar x) W_t}, with a stationary Gaussian
  multiplier series W of covariance \eqn{a((s - t)/l)}.  It needs neither a
  complete series nor equally spaced times.  \code{ts_boot(x, statistic, R,
  sim = "wild")} repeats it.
}
\usage{
wild_resample(x, block_len = "auto", kernel = "bartlett", times = NULL,
              taper = 0.43)
}
\arguments{
  \item{x}{a numeric vector, a numeric matrix whose rows are the time points,
    or a univariate or multivariate time series; missing values are allowed
    (at least 2 observed values per column).}
  \item{block_len}{the bandwidth l, a positive number (in the units of
    \code{times} when given, in observations otherwise), or \code{"auto"}
    (see Details).}
  \item{kernel}{the covariance of the multipliers: \code{"bartlett"},
    \code{"parzen"}, \code{"qs"} (quadratic spectral) or
    \code{"trapezoid"}.}
  \item{times}{\code{NULL} for a series at equally spaced times, or the
    strictly increasing time stamps of the observations.}
  \item{taper}{the parameter c of the trapezoid taper behind
    \code{kernel = "trapezoid"}.}
}
\details{
  The kernels: Bartlett \eqn{a(u) = (1 - |u|)_+}; Parzen
  \eqn{1 - 6u^2 + 6|u|^3} for \eqn{|u| \le 1/2}, \eqn{2(1 - |u|)^3} for
  \eqn{1/2 < |u| \le 1}; quadratic spectral
  \eqn{25/(12\pi^2u^2) (\sin(6\pi u/5)/(6\pi u/5) - \cos(6\pi u/5))};
  trapezoid: the self-convolution of the trapezoid taper of
  \code{\link{tapered_resample}}, normalised to 1 at 0, the tapered kernel
  Shao (2010) uses.  Each has a nonnegative Fourier transform, so each is a
  covariance.

  The mean \eqn{\bar x} is that of the observed values (per column); the same
  multiplier series multiplies every column of a matrix.  Missing values
  stay missing at their time points: the multipliers are drawn at every time
  point, and the statistic receives a series with \code{NA} where \code{x}
  has one, so it must handle them (\code{mean(x, na.rm = TRUE)}, a fit with
  \code{na.action}).  The resample of \code{mean(x, na.rm = TRUE)} then has
  the kernel estimate of the variance of the mean of the observed values.
  The scheme is for statistics that are smooth functions of means.

  Multipliers at equally spaced times come from circulant embedding: the
  covariance sequence \eqn{a(k/l)} is wrapped onto a circle of
  \eqn{M \ge n - 1 + \lceil l \rceil} points, whose eigenvalues are its
  discrete Fourier transform; one fast Fourier transform of 2M normal draws
  gives W, in O(M log M) per resample after an O(M log M) set-up.  For the
  kernels of support [-1, 1] the embedding is exact and its eigenvalues are
  nonnegative (samples of the spectral density of \eqn{a(k/l)}).

  \code{"qs"} has unbounded support and a spectral density that is zero
  outside a band, so that no embedding of its covariance cut at a finite lag
  is nonnegative.  Its multipliers are drawn with the kernel's covariances or
  not at all: by an embedding of 2, 4, 8 or 16 times (n - 1) points when
  setting its negative eigenvalues to zero moves no covariance by more than
  \eqn{10^{-10}} (a bandwidth small against n: l up to about n/2500);
  otherwise, for up to 3000 observations, by the pivoted Cholesky factor of
  the covariance matrix, exact to rounding (about \eqn{10^{-12}}), in
  \eqn{O(n r^2)} once and \eqn{O(n r)} per resample, r the matrix's
  numerical rank (about \eqn{1.2 n / l}); past both, the call is an error
  that suggests a smaller \code{block_len} or \code{"parzen"}, the kernel of
  the same order.

  At irregular \code{times} the multipliers should have covariance
  \eqn{a((t_s - t_r)/l)}.  They are the values, at the grid point nearest
  each time stamp, of multipliers on a regular grid of spacing l/100, drawn
  as above.  Each lag is then off by at most one spacing, so that every
  covariance is within \eqn{\max |a'| / 100} of the kernel's (0.01 for
  Bartlett, 0.02 for Parzen and at most 0.02 for the trapezoid kernel) and
  every variance is exactly 1.  For the kernels of support [-1, 1] a gap
  longer than the bandwidth makes the two sides independent: it is cut to
  just past the bandwidth on the grid, and a time stamp with such gaps on
  both sides draws its own normal.  The grid then holds at most 101 points
  per time stamp, whatever the span of the times, and a resample costs
  \eqn{O(G \log G)} for a grid of G points: about the span over l/100, or
  less.  \code{"qs"} takes, for up to 3000 time stamps, the pivoted Cholesky
  factor of the covariance matrix on the stamps (exact to rounding), and for
  more the grid when its embedding is within \eqn{10^{-10}} of the kernel's
  covariances (or is at most 3000 points), and is otherwise refused.  The
  trapezoid kernel is interpolated at irregular lags from a table of 2049
  exact values.

  \code{block_len = "auto"} is the bandwidth that minimises the mean squared
  error of the wild bootstrap's variance of the mean, which is a lag-window
  estimate with kernel a:
  \eqn{l = (q k_q^2 G_q^2 n / (g_0^2 \int a^2))^{1/(2q+1)}}, with q the
  kernel's characteristic exponent (1 for Bartlett, 2 for the others), k_q
  its constant, \eqn{G_q = \sum_k |k|^q R(k)} and \eqn{g_0 = \sum_k R(k)}
  estimated by flat-top lag windows (missing values skipped pair by pair):
  \eqn{l \propto n^{1/3}} for Bartlett and \eqn{n^{1/5}} for the others, as
  in Shao (2010), kept between 1 and the number of observations.  With
  \code{times}, the length in observations is scaled by the mean spacing of
  the times.
}
\value{
  An object of the kind of \code{x} (a time series keeps its start and
  frequency, a matrix its columns) holding the new values, double.  When
  \code{block_len = "auto"}, the bandwidth chosen is the attribute
  \code{"block_len"}.
}
\references{
  Shao, X. (2010). The dependent wild bootstrap. \emph{Journal of the
  American Statistical Association} \bold{105}, 218--235.

  Andrews, D. W. K. (1991). Heteroskedasticity and autocorrelation
  consistent covariance matrix estimation. \emph{Econometrica} \bold{59},
  817--858.

  Dietrich, C. R. and Newsam, G. N. (1997). Fast and exact simulation of
  stationary Gaussian processes through circulant embedding of the
  covariance matrix. \emph{SIAM Journal on Scientific Computing} \bold{18},
  1088--1107.
}
\seealso{\code{\link{ts_boot}}, \code{\link{tapered_resample}}.}
\examples{
set.seed(1)
x <- as.numeric(arima.sim(list(ar = 0.5), 200))
x[sample(200, 20)] <- NA
y <- wild_resample(x, kernel = "parzen")
attr(y, "block_len")
b <- ts_boot(x, mean, 199, sim = "wild", kernel = "parzen", na.rm = TRUE)
sd(b$t)

# Irregular time stamps.
tt <- cumsum(rexp(100))
z <- rnorm(100)
b <- ts_boot(z, mean, 99, 2, "wild", times = tt)
}
\keyword{ts}
\keyword{nonparametric}
