\name{subsample}
\alias{subsample}
\alias{mn_boot}
\alias{boot_ci.ximra_subsample}
\alias{print.ximra_subsample}
\title{Subsampling and the m-out-of-n Block Bootstrap for Dependent Data}
\description{
  \code{subsample} computes a statistic on every block of b consecutive
  observations of a series (every sub-block of a field) and approximates the
  law of \eqn{\tau_n (T_n - \theta)} by that of \eqn{\tau_b (T_b - T_n)}
  (Politis and Romano 1994; Politis, Romano and Wolf 1999).
  \code{mn_boot} does the same with block bootstrap resamples of size
  \eqn{m < n}, m chosen from the data (Bickel and Sakov 2008).  Both hold
  where the bootstrap fails: maxima, unit-root statistics, non-smooth
  functionals.  \code{boot_ci} gives their intervals.
}
\usage{
subsample(x, statistic, b, ..., rate = sqrt, conf = 0.95, b_grid = NULL,
          parallel = c("no", "multicore", "snow", "future"),
          ncpus = getOption("boot.ncpus", 1L), cl = NULL, threads = NULL)

mn_boot(x, statistic, R, m = "adaptive", ...,
        sim = c("moving", "circular", "stationary"), block_len = "auto",
        rate = sqrt, q = 0.75, m_min = NULL,
        parallel = c("no", "multicore", "snow", "future"),
        ncpus = getOption("boot.ncpus", 1L), cl = NULL, threads = NULL)

\method{boot_ci}{ximra_subsample}(boot.out, conf = 0.95, type = NULL, ...,
        index = 1L)
}
\arguments{
  \item{x}{a numeric vector, a numeric matrix whose rows are the time points,
    or a time series; for \code{subsample}, also a field (a matrix or 3-D
    array) when \code{b} has one extent per dimension.}
  \item{statistic}{a function of a subsample or resample (an object of the
    kind of \code{x}: a time series keeps the time stamps of its block) and
    \code{...}, returning a numeric vector of fixed length.}
  \item{b}{the subsample size: a whole number below the number of
    observations, or one extent per dimension of a field; missing or
    \code{"mv"} for the minimum-volatility choice (series only).}
  \item{\dots}{further arguments passed to \code{statistic}, and to nothing
    else (unused by \code{boot_ci}), as in \code{\link{ts_boot}}: a name the
    statistic cannot take is an error, which suggests the argument it looks
    meant for (such as \code{block_len} for \code{block_length}).}
  \item{rate}{the rate of convergence \eqn{\tau} as a function of the sample
    size (the number of points of a field): \code{sqrt} for the statistics of
    the central limit theorem, \code{function(n) n} for a unit-root
    statistic, the rate of the extreme-value limit for a maximum.}
  \item{conf}{the level at which the minimum-volatility rule compares
    intervals; for \code{boot_ci}, the levels of the intervals.}
  \item{b_grid}{the subsample sizes the minimum-volatility rule compares, at
    least 5; \code{NULL} takes 12 sizes spaced evenly on the log scale from
    \eqn{\max(2, n^{1/4})} to n/4.}
  \item{R}{the number of resamples for each m.}
  \item{m}{the resample size, or \code{"adaptive"}.}
  \item{sim, block_len}{the block scheme and block length of the resamples
    (as in \code{\link{ts_boot}}); \code{"auto"} is chosen on the whole
    series.}
  \item{q}{the ratio of successive resample sizes of the adaptive rule.}
  \item{m_min}{the least resample size the adaptive rule tries; \code{NULL}
    takes \code{max(10, 2 * block_len)}.}
  \item{parallel, ncpus, cl}{how the subsamples or resamples are run in R,
    as in \code{\link{ts_boot}} (\code{parallel} defaults to
    \code{getOption("boot.parallel", "no")}); the result does not depend on
    them.}
  \item{threads}{the threads of the native engine for a built-in statistic
    (\code{\link{builtin_statistics}}), as in \code{\link{ts_boot}}: the
    resamples of \code{mn_boot} run on them; \code{subsample} computes a
    built-in statistic of its windows in the engine on one thread.}
  \item{boot.out}{the result of \code{subsample} or \code{mn_boot}.}
  \item{type}{the intervals: one or more of \code{"basic"}
    (equal-tailed), \code{"symmetric"}, \code{"norm"}; \code{NULL} for
    all three.}
  \item{index}{which component of the statistic.}
}
\details{
  \code{subsample} evaluates the statistic on the \eqn{n - b + 1} blocks
  \eqn{x_i, \ldots, x_{i+b-1}}, or on the
  \eqn{\prod_j (n_j - b_j + 1)} sub-blocks of a field.  Writing \eqn{L} for
  the empirical law of the roots \eqn{\tau_b (T_{b,i} - T_n)} and
  \eqn{q_p = \inf\{x : L(x) \ge p\}}, the \code{"basic"} interval of level
  \eqn{1 - \alpha} is \eqn{[T_n - q_{1-\alpha/2}/\tau_n, T_n - q_{\alpha/2}/\tau_n]};
  \code{"symmetric"} is \eqn{T_n \pm q^{|\cdot|}_{1-\alpha}/\tau_n} with the
  quantile of the absolute roots; \code{"norm"} is
  \eqn{T_n \pm z_{1-\alpha/2} s/\tau_n} with s the standard deviation of
  the roots (the subsampling variance estimate).  The theory needs
  \eqn{b \to \infty}, \eqn{b/n \to 0} and \eqn{\tau_b/\tau_n \to 0}.

  Without \code{b}, the minimum-volatility rule of Politis, Romano and Wolf
  (1999, sec. 9.3.2) chooses it: for each b of \code{b_grid} the
  \code{"basic"} interval at \code{conf} for the first component, and the b
  whose endpoints vary least over the 5 grid points centred at it (the sum
  of the standard deviations of the lower and of the upper endpoints).  The
  table is kept as \code{volatility}.

  \code{mn_boot} draws R block bootstrap resamples of size m and uses the
  roots \eqn{\tau_m (T^*_m - T_n)} in place of the subsamples' roots.  The
  adaptive choice of Bickel and Sakov (2008) tries \eqn{m_j = \lceil q^j n
  \rceil}, j = 0, 1, ..., down to \code{m_min}, and takes the \eqn{m_j}
  whose law is closest in the Kolmogorov distance to that at
  \eqn{m_{j+1}} (the largest such m among ties); the distances are kept as
  \code{m_grid}.  Each m has its own R resamples, drawn as
  \code{\link{ts_boot}} draws them, reproducible from \code{set.seed}.
}
\value{
  An object of class \code{"ximra_subsample"}: a list with \code{t0} (the
  statistic of \code{x}), \code{t} (a matrix with one row per subsample or
  resample), \code{b} (the subsample size or m), \code{n}, \code{tau_n},
  \code{tau_b}, \code{method}, \code{call}, and \code{volatility} or
  \code{m_grid} where a size was chosen.  \code{boot_ci} returns a data
  frame of class \code{"ximra_ci"} with columns \code{type}, \code{conf},
  \code{lower}, \code{upper}, \code{estimate} (the statistic of the data),
  \code{block_len} (\code{NA}) and \code{note}, one row per type and level,
  laid out as \code{\link{boot_ci}} lays out its other results.
}
\references{
  Politis, D. N. and Romano, J. P. (1994). Large sample confidence regions
  based on subsamples under minimal assumptions. \emph{Annals of Statistics}
  \bold{22}, 2031--2050.

  Politis, D. N., Romano, J. P. and Wolf, M. (1999). \emph{Subsampling}.
  Springer, New York.

  Bickel, P. J. and Sakov, A. (2008). On the choice of m in the m out of n
  bootstrap and confidence bounds for extrema. \emph{Statistica Sinica}
  \bold{18}, 967--985.
}
\seealso{\code{\link{ts_boot}}, \code{\link{field_resample}}.}
\examples{
set.seed(1)
x <- as.numeric(arima.sim(list(ar = 0.5), 300))
s <- subsample(x, mean, 20)
s
boot_ci(s)

# b by minimum volatility.
s <- subsample(x, median)
s$b

# The largest value of a series on [0, 1] (uniform margins): n (1 - max)
# has a limit law, which resamples of size n miss; the adaptive rule
# chooses m < n with the rate n.
u <- pnorm(x, sd = sqrt(4 / 3))
m <- mn_boot(u, max, 199, rate = function(n) n, q = 0.75)
m$b
boot_ci(m)
}
\keyword{ts}
\keyword{nonparametric}
