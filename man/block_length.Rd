\name{block_length}
\alias{block_length}
\title{Automatic Block Length for the Stationary and Circular Block Bootstraps}
\description{
  Estimates, for each series, the optimal mean block length of the
  stationary bootstrap and the optimal block length of the circular (and
  moving) block bootstrap by the method of Politis and White (2004), with the
  correction of Patton, Politis and White (2009).
}
\usage{
block_length(x, max_len = NULL, round = FALSE)
}
\arguments{
  \item{x}{a numeric vector, a univariate or multivariate time series, or a
    numeric matrix whose columns are series.  At least 8 values per series,
    no \code{NA} or infinite values, and no constant series.}
  \item{max_len}{\code{NULL} or a single number of at least 1: the upper
    bound on the block length.  \code{NULL} uses the bound
    \eqn{\lceil \min(3\sqrt{n}, n/3) \rceil}{ceiling(min(3 sqrt(n), n/3))}.}
  \item{round}{\code{TRUE} to round the lengths up to whole numbers.}
}
\details{
  For a series \eqn{x_1, \ldots, x_n}{x[1], ..., x[n]} with mean
  \eqn{\bar x}{xbar}, the sample autocovariances are
  \deqn{\hat R(k) = \frac{1}{n} \sum_{t=1}^{n-k} (x_t - \bar x)(x_{t+k} - \bar x)}{R(k) = (1/n) sum_{t=1}^{n-k} (x[t] - xbar) (x[t+k] - xbar)}
  and \eqn{\hat\rho(k) = \hat R(k) / \hat R(0)}{rho(k) = R(k) / R(0)}.

  \emph{Bandwidth.}  With \eqn{K_n = \max(5, \lceil \sqrt{\log_{10} n} \rceil)}{K = max(5, ceiling(sqrt(log10(n))))},
  the lags examined are \eqn{1, \ldots, L}{1, ..., L} with
  \eqn{L = \min(n - 1, \lceil \sqrt{n} \rceil + K_n)}{L = min(n - 1, ceiling(sqrt(n)) + K)}.
  \eqn{\hat m}{m} is the smallest positive integer such that
  \eqn{|\hat\rho(\hat m + j)| < 2 \sqrt{\log_{10} n / n}}{|rho(m + j)| < 2 sqrt(log10(n) / n)}
  for \eqn{j = 1, \ldots, K_n}{j = 1, ..., K} (the constant \eqn{c = 2}),
  searched among \eqn{\hat m \le L - K_n}{m <= L - K}.  The bandwidth is
  \eqn{M = \min(2 \hat m, L)}{M = min(2 m, L)}, or \eqn{M = L} when no such
  \eqn{\hat m}{m} exists (the dependence outlasts the lags examined).

  \emph{Estimates.}  With the flat-top trapezoid window
  \eqn{\lambda(t) = 1}{lambda(t) = 1} for \eqn{|t| \le 1/2}{|t| <= 1/2},
  \eqn{2(1 - |t|)}{2 (1 - |t|)} for \eqn{1/2 \le |t| \le 1}{1/2 <= |t| <= 1}
  and 0 otherwise,
  \deqn{\hat G = \sum_{|k| \le M} \lambda(k/M)\, |k|\, \hat R(k), \qquad
        \hat g(0) = \sum_{|k| \le M} \lambda(k/M)\, \hat R(k),}{G = sum_{|k| <= M} lambda(k/M) |k| R(k),   g(0) = sum_{|k| <= M} lambda(k/M) R(k),}
  so that \eqn{\hat g(0)}{g(0)} estimates \eqn{2\pi}{2 pi} times the
  spectral density at frequency 0.  The corrected constants are
  \eqn{\hat D_{SB} = 2 \hat g(0)^2}{D_SB = 2 g(0)^2} for the stationary
  bootstrap and \eqn{\hat D_{CB} = \frac{4}{3} \hat g(0)^2}{D_CB = (4/3) g(0)^2}
  for the circular block bootstrap, and
  \deqn{\hat b_{opt} = \left( \frac{2 \hat G^2}{\hat D} \right)^{1/3} n^{1/3}.}{b = (2 G^2 / D)^(1/3) n^(1/3).}
  The moving block bootstrap has the same optimal length as the circular
  one.  Each estimate is then bounded below by 1 and above by
  \code{max_len}; an estimate that is not finite
  (\eqn{\hat g(0) = 0}{g(0) = 0}) is set to \code{max_len}.

  For an AR(1) series with coefficient \eqn{\phi}{phi} the true values are
  \eqn{G / g(0) = 2\phi / (1 - \phi^2)}{G / g(0) = 2 phi / (1 - phi^2)}, hence
  \eqn{b_{SB} = (2\phi / (1 - \phi^2))^{2/3} n^{1/3}}{b_SB = (2 phi / (1 - phi^2))^(2/3) n^(1/3)}
  and \eqn{b_{CB} = (3/2)^{1/3} b_{SB}}{b_CB = (3/2)^(1/3) b_SB}.
}
\value{
  A numeric matrix with one row per series (named after the columns of
  \code{x}, if they have names) and the two columns \code{"stationary"} (the
  mean block length of the stationary bootstrap) and \code{"circular"} (the
  block length of the circular and moving block bootstraps).  With
  \code{round = TRUE} the values are whole numbers of at least 1.
}
\references{
  Politis, D. N. (2003).  Adaptive bandwidth choice.
  \emph{Journal of Nonparametric Statistics}, \bold{15}, 517--533.

  Politis, D. N. and White, H. (2004).  Automatic block-length selection for
  the dependent bootstrap.  \emph{Econometric Reviews}, \bold{23}, 53--70.

  Patton, A., Politis, D. N. and White, H. (2009).  Correction to
  \dQuote{Automatic block-length selection for the dependent bootstrap} by
  D. Politis and H. White.  \emph{Econometric Reviews}, \bold{28}, 372--375.
}
\examples{
block_length(Nile)
block_length(lynx, round = TRUE)
set.seed(1)
block_length(cbind(Nile = as.numeric(Nile), noise = rnorm(100)))

ar1 <- arima.sim(list(ar = 0.5), n = 5000)
block_length(ar1)
# the AR(1) values it estimates
b_sb <- (2 * 0.5 / (1 - 0.5^2))^(2/3) * 5000^(1/3)
c(stationary = b_sb, circular = (3/2)^(1/3) * b_sb)
}
\keyword{ts}
