\name{tapered_resample}
\alias{tapered_resample}
\title{Tapered Block Resample of a Time Series}
\description{
  Draws one resample of the tapered block bootstrap of Paparoditis and
  Politis (2001), or of the extended tapered block bootstrap of Shao (2010),
  with the trapezoid taper.  \code{ts_boot(x, statistic, R, sim = "tapered")}
  repeats it.
}
\usage{
tapered_resample(x, block_len = "auto", taper = 0.43, extended = FALSE,
                 n = NROW(x))
}
\arguments{
  \item{x}{a numeric vector, a numeric matrix whose rows are the time points,
    or a univariate or multivariate time series; at least 2 observations,
    no missing values.}
  \item{block_len}{the block length b, a whole number between 1 and the
    number of observations, or \code{"auto"} (see Details).}
  \item{taper}{the parameter c of the trapezoid taper, between 0 and 0.5;
    0 is the flat window of moving blocks.}
  \item{extended}{\code{FALSE} for the tapered block bootstrap of smooth
    functions of means, \code{TRUE} for the extended scheme for general
    statistics.}
  \item{n}{the length of the resample (\code{extended = FALSE} only).}
}
\details{
  The trapezoid taper is \eqn{w(u) = \min(u/c, 1, (1-u)/c)} on [0, 1]; a
  block of length b carries the weights \eqn{w_b(m) = w((m - 1/2)/b)},
  m = 1, ..., b.  The default c = 0.43 is the trapezoid that Paparoditis and
  Politis (2001) recommend.  The block starts are drawn as for moving blocks:
  \code{ceiling(n / b)} starts, uniform over the \code{NROW(x) - b + 1}
  starts of a block inside the series.

  \describe{
    \item{\code{extended = FALSE}}{The tapered block bootstrap: the
      resample holds the tapered blocks about the mean,
      \eqn{x^*_{jb+m} = \bar x + \sqrt{b} / \|w_b\|_2 \, w_b(m) (x_{i_j+m-1} - \bar x)}
      (column by column for a matrix), cut to \code{n} values.  The mean of
      the resample then has the tapered estimate of the variance of the
      mean, whose bias is of order \eqn{b^{-2}} against \eqn{b^{-1}} for
      untapered blocks.  The scheme is for statistics that are smooth
      functions of means (means, ratios and other functions of column
      means): the statistic receives the resample, an object of the kind of
      \code{x}.  For a statistic of lagged values, such as an
      autocovariance, form the matrix of the lagged products first.}
    \item{\code{extended = TRUE}}{The extended tapered block bootstrap: the
      resample is the weighted empirical measure of the tapered blocks,
      \eqn{\rho^* = k^{-1} \sum_j \sum_m w_b(m)/\|w_b\|_1 \, \delta_{x_{i_j+m-1}}},
      put on the observations.  The statistic receives \code{x} itself with
      the attribute \code{"weights"}: one weight per observation, summing to
      1, as \code{\link[boot]{boot}}'s \code{stype = "w"} hands them, and
      must compute the weighted version of itself (a weighted mean, a
      weighted quantile, a weighted fit).  The original data reach it
      without the attribute, meaning equal weights.  The weights are
      \eqn{(1 - \kappa) E^*\rho^* + \kappa \rho^*} with
      \eqn{\kappa = \|w_b\|_1 \sqrt{k / n} / \|w_b\|_2}, \eqn{k =}
      \code{ceiling(n / b)} blocks: the rescaling of Shao's scheme, which
      multiplies \eqn{T(\rho^*) - T(E^*\rho^*)} by \eqn{\kappa}, carried
      into the measure, so that the replicates can go to
      \code{\link[boot]{boot.ci}} unchanged.  Shao writes it for
      \eqn{n = kb}, where it is \eqn{\|w_b\|_1 / (\sqrt{b} \|w_b\|_2)};
      in the form above it gives the weighted mean the tapered estimate of
      the variance of the mean (Paparoditis and Politis 2001),
      \eqn{\|w_b\|_2^{-2} \mathrm{var}^*(\sum_m w_b(m) x_{i+m-1}) / n}, for
      every n and b, where the form for \eqn{n = kb} would scale it by
      \eqn{n / (kb)}.  For a linear statistic
      the two are equal; for a smooth one they agree to first order.  The
      replicates are centred at \eqn{T(E^*\rho^*)}, which differs from the
      statistic of the data by order b/n.}
  }

  \code{block_len = "auto"} takes the plug-in length for the variance of the
  mean with the taper's constants, which grows as \eqn{n^{1/5}}: the
  tapered variance estimate is a lag-window estimate with window v, the
  normalised self-convolution of the taper, of bias
  \eqn{-k_2 G_2 / b^2} (\eqn{k_2 = 1 / (c (1 - 4c/3))},
  \eqn{G_2 = \sum_k k^2 R(k)}) and variance
  \eqn{2 g_0^2 b \int v^2 / n} (\eqn{g_0 = \sum_k R(k)}), least in mean
  square error at \eqn{b = (2 k_2^2 G_2^2 n / (g_0^2 \int v^2))^{1/5}};
  \eqn{G_2} and \eqn{g_0} are flat-top lag-window estimates.  This is
  \code{block_length(x, "tapered", taper = taper)}; the largest length over
  the columns of a matrix is used, rounded up.  With \code{taper = 0} the
  window is flat and the scheme is that of moving blocks, whose bias is of
  order 1/b: \code{"auto"} then takes the Politis-White length of
  \code{block_length(x)} (its circular column), as the moving scheme does.
}
\value{
  An object of the kind of \code{x} (a time series keeps its start and
  frequency, a matrix its columns) holding new values, or, with
  \code{extended = TRUE}, \code{x} with the attribute \code{"weights"}.
  When \code{block_len = "auto"}, the length chosen is the attribute
  \code{"block_len"}.
}
\references{
  Paparoditis, E. and Politis, D. N. (2001). Tapered block bootstrap.
  \emph{Biometrika} \bold{88}, 1105--1119.

  Shao, X. (2010). Extended tapered block bootstrap. \emph{Statistica
  Sinica} \bold{20}, 807--821.
}
\seealso{\code{\link{ts_boot}}, \code{\link{block_resample}},
  \code{\link{wild_resample}}.}
\examples{
set.seed(1)
y <- tapered_resample(Nile, 10)
mean(y)

# The variance of the mean by tapered blocks.
b <- ts_boot(Nile, mean, 199, 10, "tapered")
sd(b$t)

# A median through the extended scheme: the statistic weighs the data.
wmedian <- function(x) {
    w <- attr(x, "weights")
    if (is.null(w)) return(median(x))
    o <- order(x)
    x[o][which(cumsum(w[o]) >= 0.5)[1]]
}
b <- ts_boot(Nile, wmedian, 199, 10, "tapered", extended = TRUE)
boot::boot.ci(b, type = "perc")
}
\keyword{ts}
\keyword{nonparametric}
