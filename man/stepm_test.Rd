\name{stepm_test}
\alias{stepm_test}
\alias{print.ximra_stepm}
\title{Stepwise Multiple Testing of Models against a Benchmark (StepM)}
\description{
  Romano and Wolf's (2005) StepM: the set of models (or trading rules)
  that beat a benchmark, found with the family-wise error rate (the chance
  of calling any model superior that is not) held at \code{alpha}, from one
  block bootstrap of the \code{k} mean loss differentials.
}
\usage{
stepm_test(benchmark = NULL, models = NULL, alpha = 0.05, R = 1000,
           sim = c("stationary", "circular", "moving"), block_len = "auto",
           studentize = TRUE, differentials = NULL,
           parallel = c("no", "multicore", "snow", "future"),
           ncpus = getOption("boot.ncpus", 1L), cl = NULL,
           progress = interactive())

\method{print}{ximra_stepm}(x, digits = max(3L, getOption("digits") - 3L), ...)
}
\arguments{
  \item{benchmark, models, differentials}{the losses, or the loss
    differentials benchmark minus model, as in \code{\link{spa_test}}.}
  \item{alpha}{the family-wise error rate.}
  \item{R, sim, block_len, parallel, ncpus, cl, progress}{the bootstrap, as
    in \code{\link{spa_test}}.}
  \item{studentize}{\code{TRUE} to test the studentized mean differentials,
    \code{FALSE} the raw ones (Romano and Wolf's basic method).}
  \item{x}{a result of \code{stepm_test}.}
  \item{digits}{significant digits to print.}
  \item{\dots}{ignored.}
}
\details{
  Model \eqn{k} is superior when \eqn{E d_{k,t} > 0}, with \eqn{d_{k,t}}
  the benchmark's loss minus the model's.  Each step takes the \eqn{1 -
  \alpha} quantile \eqn{\hat c_j} of \eqn{\max_k \sqrt n (\bar d^*_k - \bar
  d_k)/\hat\omega_k} over the models not yet rejected (the
  \eqn{\lceil(1-\alpha)R\rceil}-th smallest of the \code{R} resampled
  maxima) and rejects every remaining model whose \eqn{\sqrt n \bar
  d_k/\hat\omega_k} exceeds it; it stops when a step rejects none.  The
  first step is the Reality Check's test; the later ones, over fewer
  models, have smaller critical values, which is where StepM gains power
  while keeping the family-wise error rate (Romano and Wolf 2005, Theorem
  3.1).

  The variant: the studentization uses one bootstrap standard error per
  model, \eqn{\hat\omega_k/\sqrt n}, the root mean square of the resampled
  means' deviations, the same in every resample, rather than a standard
  error recomputed within each resample (which for blocks needs a kernel
  estimate on every resample); with consistent standard errors both are
  valid, and this one costs nothing beyond the resamples.  All columns are
  resampled with the same blocks, as in \code{\link{spa_test}}.

  In finite samples the fixed standard errors have a cost: the statistics of
  the data carry the noise of their estimated standard errors and the
  resampled ones do not.  With independent losses this is small (a
  family-wise error rate of about 6\% at a nominal 5\% with 40 strategies
  and n = 200), but with strongly dependent losses it is not (about 9\% with
  AR(1) differentials, phi = 0.5, at n = 1000; 21\% at n = 200).
  \code{studentize = FALSE} avoids it (6\% in that design at n = 1000) and
  is the safer choice for dependent losses in moderate samples when the
  models' loss variances are similar; see \file{bench/COMPARE.md} in the
  sources for the simulations.
}
\value{
  A data frame of class \code{"ximra_stepm"} with one row per model:
  \code{model}, \code{estimate} (the mean differential), \code{std.error}
  (its bootstrap standard error), \code{statistic} (the statistic tested:
  their ratio, or \eqn{\sqrt n \bar d_k} when not studentized),
  \code{superior} (rejected, i.e. better than the benchmark) and
  \code{step} (the step that rejected it, \code{NA} if none).  Attributes:
  \code{critical} (the critical value of every step), \code{alpha},
  \code{studentize}, \code{n}, \code{sim}, \code{block_len},
  \code{block_len_rule}, \code{R}.
}
\references{
  Romano, J. P. and Wolf, M. (2005).  Stepwise multiple testing as
  formalized data snooping.  \emph{Econometrica} \bold{73}, 1237--1282.

  White, H. (2000).  A reality check for data snooping.
  \emph{Econometrica} \bold{68}, 1097--1126.
}
\seealso{\code{\link{spa_test}}, \code{\link{mcs}}.}
\examples{
set.seed(2)
n <- 300
d <- matrix(rnorm(n * 6), n, dimnames = list(NULL, paste0("rule", 1:6)))
d[, 1:2] <- d[, 1:2] + 0.3
stepm_test(differentials = d, R = 499)
}
\keyword{htest}
\keyword{ts}
