\name{field_block_dim}
\alias{field_block_dim}
\title{Automatic Block Dimensions for Random Fields}
\description{
  Chooses the block extent along each axis of a 2-D or 3-D random field for
  the field block bootstraps of \code{\link{field_boot}} and
  \code{\link{field_resample}}, by the flat-top rule of Politis and White
  extended to fields: the bandwidths from the field's correlation along
  each axis, the constants from its autocovariances over all lags.
  \code{block_dim = "auto"} in \code{field_boot} and \code{field_resample}
  takes this choice, rounded up.
}
\usage{
field_block_dim(x, type = c("moving", "nonoverlapping", "circular"),
                max_dim = NULL, round = FALSE)
}
\arguments{
  \item{x}{a numeric matrix or 3-D array: the field, at least 8 values, no
    \code{NA} or infinite values, not constant.}
  \item{type}{the block scheme the extents are for.}
  \item{max_dim}{\code{NULL} or the upper bounds of the extents, once or once
    per dimension; \code{NULL} uses
    \eqn{\lceil \min(3\sqrt{d_a}, d_a/3) \rceil}{ceiling(min(3 sqrt(d_a), d_a/3))}
    for an axis of extent \eqn{d_a}{d_a}.}
  \item{round}{\code{TRUE} to round the extents up to whole numbers.}
}
\details{
  Let \eqn{\hat R(k)}{R(k)}, \eqn{k \in Z^d}{k in Z^d}, be the sample
  autocovariances of the field (centred at its mean, divided by the number
  of values \eqn{N}), computed at every lag by one transform of the
  zero-padded field.  Along each axis \eqn{a} the bandwidth \eqn{M_a} is
  chosen from the correlations \eqn{\hat R(k e_a) / \hat R(0)}{R(k e_a) / R(0)}
  by the rule of \code{\link{block_length}} (threshold
  \eqn{2\sqrt{\log_{10} N / N}}{2 sqrt(log10(N) / N)}, \eqn{K_N} insignificant
  lags, at most \eqn{\lceil\sqrt{d_a}\rceil + K_N}{ceiling(sqrt(d_a)) + K}
  lags), except that \eqn{\hat m = 0}{m = 0} is allowed: an axis without
  significant correlation gets \eqn{M_a = 0}{M_a = 0}.  With the product
  flat-top window \eqn{W(k) = \prod_a \lambda(k_a / M_a)}{W(k) = prod_a lambda(k_a / M_a)}
  over the box \eqn{|k_a| \le M_a}{|k_a| <= M_a},
  \deqn{\hat g = \sum_k W(k) \hat R(k), \qquad \hat G_a = \left|\sum_k W(k)\,|k_a|\,\hat R(k)\right|.}{g = sum_k W(k) R(k),   G_a = |sum_k W(k) |k_a| R(k)|.}
  The block bootstrap variance estimate of the mean with blocks
  \eqn{b_1 \times \cdots \times b_d}{b_1 x ... x b_d} has bias about
  \eqn{-\sum_a G_a / b_a}{-sum_a G_a / b_a} and variance about
  \eqn{D \prod_a b_a / N}{D prod_a b_a / N} with
  \eqn{D = 2 g^2 (2/3)^d}{D = 2 g^2 (2/3)^d} for moving and circular blocks
  and \eqn{D = 2 g^2}{D = 2 g^2} for nonoverlapping ones (the constants of
  the time-series case in each dimension; compare Nordman, Lahiri and
  Fridley 2007).  The MSE is smallest at
  \deqn{b_a = G_a \left(\frac{2 d N}{D \prod_a G_a}\right)^{1/(d+2)},}{b_a = G_a (2 d N / (D prod_a G_a))^(1/(d+2)),}
  which for \eqn{d = 1} is the Politis-White length.  An axis whose choice
  falls below 1 (or whose \eqn{\hat G_a}{G_a} is 0) takes 1, and the other
  axes are chosen again without it.  Each extent is then bounded by 1 and
  \code{max_dim}; a field with \eqn{\hat g \le 0}{g <= 0} gets the bounds.
  For a separable AR(1) field with coefficients \eqn{\phi_a}{phi_a},
  \eqn{G_a / g = 2\phi_a / (1 - \phi_a^2)}{G_a / g = 2 phi_a / (1 - phi_a^2)}.
}
\value{
  A numeric vector with one extent per dimension of \code{x}.
}
\references{
  Nordman, D. J., Lahiri, S. N. and Fridley, B. L. (2007).  Optimal block
  size for variance estimation by a spatial block bootstrap method.
  \emph{Sankhya}, \bold{69}, 468--493.

  Politis, D. N. (2003).  Adaptive bandwidth choice.
  \emph{Journal of Nonparametric Statistics}, \bold{15}, 517--533.

  Politis, D. N. and White, H. (2004).  Automatic block-length selection for
  the dependent bootstrap.  \emph{Econometric Reviews}, \bold{23}, 53--70.
}
\seealso{
  \code{\link{block_length}}, \code{\link{field_boot}}.
}
\examples{
set.seed(1)
z <- matrix(rnorm(100 * 100), 100)
# dependence along the rows only
z <- apply(z, 2, function(v) stats::filter(v, 0.7, method = "recursive"))
field_block_dim(z)
field_block_dim(z, round = TRUE)
y <- field_resample(z, "auto")
}
\keyword{spatial}
