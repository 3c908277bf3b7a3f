\name{mcs}
\alias{mcs}
\alias{print.ximra_mcs}
\alias{plot.ximra_mcs}
\title{Model Confidence Set}
\description{
  Hansen, Lunde and Nason's (2011) model confidence set: the models that
  contain the best ones with a given confidence, found by eliminating the
  worst model until equal predictive ability is no longer rejected, with
  the MCS p-value of every model.  One block bootstrap of the \code{m}
  mean losses gives every pairwise differential.
}
\usage{
mcs(losses, alpha = 0.1, statistic = c("TR", "Tmax"), R = 1000,
    sim = c("stationary", "circular", "moving"), block_len = "auto",
    studentize = c("auto", "resample", "fixed"),
    gains = FALSE, parallel = c("no", "multicore", "snow", "future"),
    ncpus = getOption("boot.ncpus", 1L), cl = NULL,
    progress = interactive(), threads = NULL, \dots)

\method{print}{ximra_mcs}(x, digits = max(3L, getOption("digits") - 3L), ...)

\method{plot}{ximra_mcs}(x, main = "MCS p-values", xlab = "MCS p-value", ...)
}
\arguments{
  \item{losses}{the models' losses: a numeric matrix or data frame, one
    column per model (at least 2), one row per forecast period.}
  \item{alpha}{the set is the \eqn{1 - \alpha} model confidence set: the
    models whose MCS p-value is at least \code{alpha}.}
  \item{statistic}{\code{"TR"}, the range statistic \eqn{T_{R}} (the
    largest studentized pairwise differential), or \code{"Tmax"}, the
    largest studentized differential from the set's average.}
  \item{studentize}{\code{"resample"} studentizes every resampled
    differential by a standard error from that resample's own blocks and
    the data's by the matching closed form; \code{"fixed"} uses the
    bootstrap variances, the same in every resample, as the paper does;
    \code{"auto"} (the default) is \code{"resample"} up to 50 models and
    \code{"fixed"} beyond.  See Details.}
  \item{gains}{\code{TRUE} when \code{losses} are gains, larger being
    better: the procedure runs on their negatives, the best models are those
    with the largest expected gain, and \code{estimate} is the mean gain.}
  \item{R, sim, block_len, parallel, ncpus, cl, progress, threads}{the bootstrap, as
    in \code{\link{spa_test}}; the block-length rules are applied to the
    differentials from the average model, \eqn{L_{i,t} - m^{-1}\sum_j
    L_{j,t}}.}
  \item{x}{a result of \code{mcs}.}
  \item{digits}{significant digits to print.}
  \item{main, xlab, \dots}{passed to \code{\link[graphics]{barplot}}
    (\dots ignored by \code{print}; in \code{mcs} none is taken: a name
    given there is an error, with the argument it looks meant for).}
}
\details{
  With \eqn{d_{ij,t} = L_{i,t} - L_{j,t}} and \eqn{\bar d_{i\cdot} = \bar
  L_i - |M|^{-1}\sum_{j\in M}\bar L_j} over the current set \eqn{M}, the
  statistics are (sec. 3.1.2 of the paper)
  \deqn{T_R = \max_{i,j\in M} |t_{ij}|, \quad t_{ij} = \bar
    d_{ij}/\sqrt{\widehat{var}(\bar d_{ij})},}
  \deqn{T_{max} = \max_{i\in M} t_{i\cdot}, \quad t_{i\cdot} = \bar
    d_{i\cdot}/\sqrt{\widehat{var}(\bar d_{i\cdot})}.}
  With \code{studentize = "fixed"}, as in the paper, the variances are the
  bootstrap ones: the mean squared deviation of the resampled
  differentials from the sample's, over the \code{R} resamples; the null
  distribution is that of the same maximum over the resampled
  differentials centred on the sample's and scaled by the same standard
  errors.  With \code{studentize = "resample"} every resampled differential
  is instead divided by a standard error from that resample's own blocks,
  and the data's by the matching closed form, as \code{\link{spa_test}}
  does (see there for the formulas): each resample's \eqn{m \times m}
  block covariance of the mean losses gives the standard error of every
  contrast, \eqn{\bar d_{ij}} and \eqn{\bar d_{i\cdot}} alike.  A
  statistic's estimated standard errors make its maximum over many pairs
  heavy-tailed; fixed standard errors leave that out of the resamples, and
  with dependent losses the test then eliminates models of equal ability
  far too often.  In the simulations of \file{bench/COMPARE.md} (ten equal
  models, AR(1) losses with \eqn{\phi = 0.5}, n = 500) some model is
  eliminated at 5\% in 17.7-23.8\% (\eqn{T_R}) and 11.2-12.5\%
  (\eqn{T_{max}}) of the replications with fixed standard errors, at block
  lengths from the automatic one to 25, and in at most 6.5\% (MC standard
  error 0.8\%) studentized within each resample.  It costs \eqn{R m^2}
  numbers and operations of the order of the blocks times \eqn{m^2} per
  resample, so the default, \code{"auto"}, studentizes within resamples up
  to 50 models and uses the fixed bootstrap variances beyond.  The test's
  p-value is the share of resamples above the statistic.  The model eliminated is
  \eqn{\arg\max_i \max_{j} t_{ij}} for \eqn{T_R} and \eqn{\arg\max_i
  t_{i\cdot}} for \eqn{T_{max}}.  Elimination goes on down to one model;
  the MCS p-value of the model eliminated at step \eqn{j} is the largest
  of the tests' p-values up to step \eqn{j}, and the last model's is 1
  (the paper's Definition 2).

  The resamples are the same for every step: the \code{R} resampled mean
  losses of all models, drawn once with the same blocks for every column
  by the engine of \code{\link{ts_boot}}, give the resampled mean of every
  differential (centred, for moving blocks, at its bootstrap expectation,
  as in \code{\link{spa_test}}).  The standard errors of \eqn{\bar d_{ij}} do not depend on
  the set and are computed once; those of \eqn{\bar d_{i\cdot}} are
  recomputed at each step from one cross product of the resampled
  deviations with their mean over the set.  A resample's \eqn{T_{max}}
  exceeds the data's \eqn{t} when \eqn{\bar d^*_{i\cdot} - \bar
  d_{i\cdot} > t\,\hat\sigma_i} for some \eqn{i}; taken backwards, the
  sets grow by one model a step, so a lower bound (the model that came
  closest in the resample) and an upper bound (the largest deviation of a
  few groups of models less their smallest \eqn{t\,\hat\sigma_i}) settle
  most resamples, and only those between the bounds are compared over the
  whole set; the counts are exact.  The order in
  which \eqn{T_R} eliminates depends on the data's \eqn{t_{ij}} alone, so
  it is found first; the sets are then nested, and the resampled range
  statistics of all steps come from one backward pass that adds, at each
  step, the pairs of the model it eliminates with the models left after it.
  Every pair is visited once, \eqn{R m^2/2} operations for all \eqn{m -
  1} steps together (\eqn{R m/2} a step on average), with exactly the
  values a step-by-step maximum over all pairs gives; a maximum over pairs
  with their own standard errors does not reduce to the models' means, so
  that is the exact cost.

  Two models whose losses differ by a constant have a differential without
  variance but with a clear sign: the one with the larger losses is
  certainly worse, so while both are in the set the test of equal
  predictive ability rejects for sure (statistic \eqn{\infty}, p-value 0)
  and that model is eliminated (of several such, the one with the largest
  mean loss).  Models with identical losses (up to rounding) are one model
  to the procedure: they share its row's results, are listed next to each
  other, and are reported in the attribute \code{duplicates} and by
  \code{print}.  The pairs are found in one pass over the losses (two fixed
  projections of the centred columns, compared after sorting, and only
  pairs with matching projections checked in full).  Repeated column names
  are made unique (\code{make.unique}) with a message.
}
\value{
  A data frame of class \code{"ximra_mcs"}, one row per model in the order
  of elimination (the first eliminated first, the last model left at the
  end), with columns \code{model}, \code{estimate} (the mean loss, or gain),
  \code{statistic} (the model's \eqn{t_{i\cdot}} or \eqn{\max_j t_{ij}}
  when it was eliminated; \code{NA} for the last), \code{p.value} (the MCS
  p-value), \code{included} (\code{p.value >= alpha}) and
  \code{eliminated} (the step).  Attributes: \code{steps}, a data frame
  of the tests (\code{step}, \code{models} in the set, \code{statistic},
  \code{p.value}, \code{eliminated}), \code{alpha}, \code{statistic},
  \code{studentize} (the one used),
  \code{n}, \code{sim}, \code{block_len}, \code{block_len_rule}, \code{R},
  and \code{duplicates} (the groups of models with identical losses) when
  there are any.

  \code{print} shows a p-value of 0 (no resample reached the statistic) as
  \code{< 1/R}.  \code{plot} draws the MCS p-values as horizontal bars, the last models
  left on top, with a line at \code{alpha}.
}
\references{
  Hansen, P. R., Lunde, A. and Nason, J. M. (2011).  The model confidence
  set.  \emph{Econometrica} \bold{79}, 453--497.

  Goetze, F. and Kuensch, H. R. (1996).  Second-order correctness of the
  blockwise bootstrap for stationary observations.  \emph{Annals of
  Statistics} \bold{24}, 1914--1933.

  Romano, J. P. and Wolf, M. (2005).  Stepwise multiple testing as
  formalized data snooping.  \emph{Econometrica} \bold{73}, 1237--1282.
}
\seealso{\code{\link{excluded_models}} and \code{\link{included_models}};
  \code{\link{spa_test}}, \code{\link{stepm_test}}.}
\examples{
set.seed(3)
n <- 300
losses <- matrix(rnorm(n * 5)^2, n, dimnames = list(NULL, paste0("m", 1:5)))
losses[, 4:5] <- losses[, 4:5] * 1.4
m <- mcs(losses, R = 499)
m
plot(m)
}
\keyword{htest}
\keyword{ts}
