\name{stepm_test}
\alias{stepm_test}
\alias{print.ximra_stepm}
\alias{plot.ximra_stepm}
\alias{autoplot.ximra_stepm}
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
           studentize = c("resample", "fixed", "none"), differentials = NULL,
           recentre = c("sample", "consistent"), gains = FALSE,
           parallel = c("no", "multicore", "snow", "future"),
           ncpus = getOption("boot.ncpus", 1L), cl = NULL,
           progress = interactive(), threads = NULL, \dots)

\method{print}{ximra_stepm}(x, digits = max(3L, getOption("digits") - 3L), ...)

\method{plot}{ximra_stepm}(x, top = 30L, main = NULL, xlab = "statistic", ...)

\method{autoplot}{ximra_stepm}(object, top = 30L, ...)
}
\arguments{
  \item{benchmark, models, differentials}{the losses, or the loss
    differentials benchmark minus model, as in \code{\link{spa_test}}.}
  \item{alpha}{the family-wise error rate.}
  \item{gains}{\code{TRUE} when \code{benchmark} and \code{models} are
    gains (larger is better), as in \code{\link{spa_test}}.}
  \item{R, sim, block_len, parallel, ncpus, cl, progress, threads}{the bootstrap, as
    in \code{\link{spa_test}}.}
  \item{studentize}{\code{"resample"} (the default) studentizes every
    resampled mean differential by a standard error from that resample's
    own blocks, as Romano and Wolf do; \code{"fixed"} by one bootstrap
    standard error per model, the same in every resample; \code{"none"}
    tests the raw mean differentials (Romano and Wolf's basic method).
    \code{TRUE} and \code{FALSE}, as in earlier versions, mean
    \code{"resample"} and \code{"none"}.}
  \item{recentre}{how the resampled statistics are centred:
    \code{"sample"} (the default) at the sample means, as Romano and Wolf
    do; \code{"consistent"} as Hansen's (2005) consistent SPA p-value, the
    models clearly worse than the benchmark (mean below
    \eqn{-\sqrt{2\log\log n}} standard errors) keeping their means, which
    lowers the critical values (the recentring of Python's \pkg{arch}).}
  \item{x, object}{a result of \code{stepm_test}.}
  \item{digits}{significant digits to print.}
  \item{top}{how many models to draw, those with the largest statistics.}
  \item{main, xlab}{the title and the axis label.}
  \item{\dots}{for \code{plot}, passed to \code{\link[graphics]{barplot}};
    ignored by \code{print}; in \code{stepm_test} none is taken: a
    name given there is an error, with the argument it looks meant for.}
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

  The variant: Romano and Wolf's studentized method, in which each
  resampled mean \eqn{\bar d^*_k} is divided by a standard error computed
  from that resample, \eqn{\hat\omega^*_k/\sqrt n}, and the data's mean by
  the matching one.  With block bootstraps the resample's standard error is
  the block estimate of Goetze and Kuensch (1996) from the resample's own
  blocks, and the data's is the bootstrap variance of the resample mean in
  closed form (a Bartlett lag window for circular and moving blocks,
  Politis and Romano's weights for the stationary scheme); the formulas,
  and how a resample's blocks are found, are in \code{\link{spa_test}}.
  All columns are resampled with the same blocks, as in
  \code{\link{spa_test}}.

  \code{studentize = "fixed"} divides the data's and every resampled mean
  by the same bootstrap standard error.  That is valid asymptotically too,
  but the statistics of the data then carry the noise of their estimated
  standard errors and the resampled ones do not, and the maximum over many
  models turns it into excess rejections with dependent losses: with 40
  strategies and AR(1) differentials (phi = 0.5) its family-wise error rate
  is about 21\% at a nominal 5\% at n = 200 and 9\% at n = 1000.
  Studentizing within each resample keeps it: 2.9\% at n = 200 and 4.5\%
  at n = 1000 in that design, 4.3\% with independent losses.  The price is
  power when the resamples have few blocks: at n = 200 the largest of the
  40 automatic block lengths is about 35, six blocks to a resample, and the
  resamples' standard errors are then noisy enough to make the test
  conservative (5\% of the superior strategies found, against 19\% by the
  non-studentized test, whose family-wise error rate there is 10\%); at n =
  1000 it finds 76\% of them (83\% not studentized, at a family-wise error
  rate of 6.4\%).  \code{studentize = "none"} suits models whose
  differentials have similar variances.

  Romano and Wolf centre every resampled statistic at the sample mean, so
  that the critical values are those of the least favourable null (every
  model at the benchmark).  \code{recentre = "consistent"} instead leaves
  the models clearly worse than the benchmark at their means, as Hansen's
  consistent SPA p-value does; they then seldom reach the maximum, and the
  critical values fall.  The family-wise error rate is kept asymptotically
  (the threshold shrinks relative to the noise), and power rises when many
  models are poor: with 40 strategies, 10 superior and 30 clearly worse
  (n = 200), it finds 66\% of the superior ones against 47\% with the
  family-wise error rate unchanged where the others are at the benchmark
  (\file{bench/COMPARE.md}).
  See \file{bench/COMPARE.md} in the sources for the simulations.
}
\value{
  A data frame of class \code{"ximra_stepm"} with one row per model:
  \code{model}, \code{estimate} (the mean differential), \code{std.error}
  (its standard error: the matching closed form with \code{studentize =
  "resample"}, the bootstrap one otherwise), \code{statistic} (the statistic tested:
  their ratio, or \eqn{\sqrt n \bar d_k} when not studentized),
  \code{superior} (rejected, i.e. better than the benchmark) and
  \code{step} (the step that rejected it, \code{NA} if none).  Attributes:
  \code{critical} (the critical value of every step), \code{alpha},
  \code{studentize}, \code{recentre}, \code{constant}, \code{gains},
  \code{n}, \code{sim}, \code{block_len}, \code{block_len_rule}, \code{R}.
  \code{\link{better_models}} gives the superior models and
  \code{\link{critical_values}} the critical values.

  \code{plot} draws the models' statistics as horizontal bars, the
  superior ones coloured, with a line at each step's critical value (the
  first solid); \code{autoplot} (with \pkg{ggplot2}) the same as a
  \code{"ggplot"} object.
}
\references{
  Hansen, P. R. (2005).  A test for superior predictive ability.
  \emph{Journal of Business and Economic Statistics} \bold{23}, 365--380.

  Goetze, F. and Kuensch, H. R. (1996).  Second-order correctness of the
  blockwise bootstrap for stationary observations.  \emph{Annals of
  Statistics} \bold{24}, 1914--1933.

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
s <- stepm_test(differentials = d, R = 499)
s
better_models(s)
plot(s)
}
\keyword{htest}
\keyword{ts}
