\name{spa_test}
\alias{spa_test}
\alias{print.ximra_spa}
\alias{plot.ximra_spa}
\alias{autoplot.ximra_spa}
\title{Reality Check and Test for Superior Predictive Ability}
\description{
  Tests whether any of \code{k} forecasting models (or trading rules) beats
  a benchmark, guarding against data snooping: White's (2000) Reality Check
  and Hansen's (2005) test for superior predictive ability (SPA) with its
  lower, consistent and upper p-values, from one block bootstrap of the
  \code{k} mean loss differentials.
}
\usage{
spa_test(benchmark = NULL, models = NULL, R = 1000,
         sim = c("stationary", "circular", "moving"), block_len = "auto",
         studentize = c("resample", "fixed", "none"), differentials = NULL,
         gains = FALSE, parallel = c("no", "multicore", "snow", "future"),
         ncpus = getOption("boot.ncpus", 1L), cl = NULL,
         progress = interactive(), threads = NULL, \dots)

\method{print}{ximra_spa}(x, digits = max(3L, getOption("digits") - 3L), top = 10L, ...)

\method{plot}{ximra_spa}(x, alpha = 0.05, type = c("consistent", "lower", "upper"),
     top = 30L, main = NULL, xlab = "statistic", ...)

\method{autoplot}{ximra_spa}(object, alpha = 0.05, type = c("consistent", "lower", "upper"),
         top = 30L, ...)
}
\arguments{
  \item{benchmark}{the benchmark's losses: a numeric vector (or one-column
    matrix or data frame), one value per forecast period.}
  \item{models}{the models' losses: a numeric matrix or data frame with one
    column per model and the rows of \code{benchmark}; a vector for one
    model.}
  \item{R}{the number of bootstrap resamples (at least 2).}
  \item{sim}{the block scheme: the stationary bootstrap (Politis and Romano
    1994), as in both papers, or circular or moving blocks.}
  \item{block_len}{the block length (the mean block length of the
    stationary scheme; a whole number for the others), or a rule:
    \code{"auto"} (Politis and White 2004), \code{"hhj"} (Hall, Horowitz
    and Jing 1995) or, for the circular and moving schemes, \code{"nppi"}
    (Lahiri, Furukawa and Lee 2007), applied by \code{\link{block_length}}
    to each column of loss differentials for its mean; the largest of the
    columns' choices is used, as \code{\link{ts_boot}} does for a matrix
    series.}
  \item{studentize}{how the SPA statistic is studentized:
    \code{"resample"} (the default) divides every resampled mean
    differential by a standard error from that resample's own blocks,
    \code{"fixed"} by one bootstrap standard error per model, the same in
    every resample (Hansen's construction); \code{"none"} does not
    studentize.  \code{TRUE} and \code{FALSE}, as in earlier versions,
    mean \code{"resample"} and \code{"none"}.  See Details.}
  \item{differentials}{instead of \code{benchmark} and \code{models}: the
    loss differentials, benchmark loss minus model loss, one column per
    model (positive values favour the model).}
  \item{gains}{\code{TRUE} when \code{benchmark} and \code{models} are
    gains, larger being better (the returns of trading rules, say): the
    differentials are then model minus benchmark, and the test asks whether
    any model has a larger expected gain.  The default, \code{FALSE}, reads
    them as losses.  Not for \code{differentials}, which are always
    positive where the model did better.  The print says which direction
    was tested.}
  \item{parallel, ncpus, cl}{how the resamples are drawn, as in
    \code{\link{ts_boot}}; the result does not depend on them.}
  \item{progress}{\code{TRUE} to show a progress bar.}
  \item{threads}{the threads of the native engine, taken and checked as
    \code{\link{ts_boot}} takes them (\code{NULL}:
    \code{getOption("ximra.threads")}).  The resampled means are computed
    in R from the blocks' sums, a statistic the engine does not run, so
    today the run does not use them; the result does not depend on them.}
  \item{x, object}{a result of \code{spa_test}.}
  \item{digits}{significant digits to print.}
  \item{top}{how many models to print or draw, those with the largest
    statistics.}
  \item{alpha, type}{the level and the SPA p-value whose critical value is
    drawn (and whose models above it are marked), as in
    \code{\link{better_models}}.}
  \item{main, xlab}{the title (by default one naming \code{type} and
    \code{alpha}) and the axis label.}
  \item{\dots}{for \code{plot}, passed to \code{\link[graphics]{barplot}};
    ignored by \code{print}; in \code{spa_test} none is taken: a name
    given there is an error, with the argument it looks meant for.}
}
\details{
  With losses \eqn{L_{0,t}} of the benchmark and \eqn{L_{k,t}} of model
  \eqn{k}, the differentials are \eqn{d_{k,t} = L_{0,t} - L_{k,t}} and the
  null hypothesis is that no model has a smaller expected loss than the
  benchmark, \eqn{\max_k E d_{k,t} \le 0}.

  All \code{k} columns are resampled with the same blocks: one set of
  \code{R} resamples of the time points, drawn by the engine of
  \code{\link{ts_boot}} (so \code{set.seed} reproduces the result under
  every \code{parallel} setting), gives the \code{R} resampled means of
  every column at once.  Moving blocks reach the ends of the series less
  often than its middle, so with \code{sim = "moving"} the resampled means
  are centred at their bootstrap expectation rather than at the sample
  means (Lahiri 1992); the circular and stationary schemes wrap, and the
  two coincide.

  The SPA statistic is \eqn{T = \max(0, \max_k \sqrt n \bar d_k /
  \hat\omega_k)} (with \code{studentize = FALSE}, \eqn{\hat\omega_k = 1}).
  Its null distribution is that of the same maximum over the resampled
  means recentred by \eqn{g(\bar d_k)}: \eqn{\max(0, \bar d_k)} for the
  lower p-value, \eqn{\bar d_k 1\{\bar d_k \ge -\hat\omega_k \sqrt{(2
  \log\log n)/n}\}} for the consistent one (Hansen's threshold
  \eqn{\sqrt{2\log\log n}} standard errors), and \eqn{\bar d_k} for the
  upper one.  Models far worse than the benchmark thus weigh on the upper
  p-value alone; the consistent p-value is the one Hansen recommends.  A
  p-value is the share of resamples whose statistic is at least \eqn{T}
  (Hansen's definition, \eqn{P^*(T^* \ge T)}): when no model is ahead of
  the benchmark in the sample, \eqn{T = 0}, every resampled statistic ties
  with it and the SPA p-values are 1; the smallest value of the statistic
  never rejects.

  The Reality Check is White's: \eqn{V = \max_k \sqrt n \bar d_k}, not
  studentized and not floored at zero, against \eqn{\max_k \sqrt n (\bar
  d^*_k - \bar d_k)}.  It equals the non-studentized upper SPA p-value
  when \eqn{V > 0}.

  \strong{Studentizing.}  Hansen studentizes the data's and the resampled
  differentials by the same \eqn{\hat\omega_k}; \code{studentize =
  "fixed"} does that, with the bootstrap standard error of each mean, the
  root mean square of the resampled means' deviations (Hansen 2005,
  sec. 2.5, offers it beside a kernel estimate).  The statistic of the data
  then carries the noise of its estimated standard error and the resampled
  ones do not, and with many models the maximum turns that into excess
  rejections, the more so the more dependent the losses.  The default,
  \code{studentize = "resample"}, studentizes as Romano and Wolf (2005) do
  for StepM: each resampled mean \eqn{\bar d^*_k} is divided by a standard
  error from the same resample, the block estimate of Goetze and Kuensch
  (1996), \eqn{\hat\sigma^*_k = (\sum_b (S^*_{b,k} - L_b \bar
  d^*_k)^2)^{1/2} / n} over the resample's blocks with sums \eqn{S^*_{b,k}}
  and lengths \eqn{L_b}, and the data's mean by the matching closed form,
  the bootstrap variance of the resample mean: for circular blocks of
  length \eqn{l} the average of \eqn{(S_i - l \bar d)^2 / l} over the
  \eqn{n} wrapped blocks of the series (a Bartlett lag window), for moving
  blocks the same over the \eqn{n - l + 1} blocks inside the series, and
  for the stationary scheme \eqn{\hat\gamma(0) + 2 \sum_{h \ge 1} (1 -
  h/n)(1 - 1/l)^h \hat\gamma(h)} on the circular autocovariances, which
  is Politis and Romano's (1994) formula and Hansen's kernel estimate.  A
  resample of the circular and moving schemes is read as its blocks of
  length \eqn{l} laid end to end (the last one cut); a stationary resample
  as its runs of consecutive time points (wrapping at \eqn{n}), so a new
  block that happens to start where the last one ended counts as its
  continuation, a change of order \eqn{1/n}.  Weighting the blocks by their
  lengths makes the resamples' variances average to the matching closed
  form for geometric block lengths too.  A resample of a single block,
  which has no spread between blocks, takes the data's standard error.
  The block sums are differences of prefix sums, so the resampled means and
  their standard errors cost the number of blocks times \code{k} per
  resample.  In the simulations of \file{bench/COMPARE.md} in the sources
  the within-resample studentization keeps the size where the fixed one
  does not: for Hansen's design (100 models, n = 200, independent losses)
  the consistent p-value rejects 4.2\% of the time at a nominal 5\% (7.2\%
  with \code{"fixed"}), and with AR(1) losses (phi = 0.5, 20 models, n =
  500, automatic block length) 5.2\% (11.0\% with \code{"fixed"}), at some
  cost in power (39\% against 45\% in Hansen's design with one model
  better by 2 units).  Hence the default.  The Reality Check is never
  studentized.

  A constant column of differentials (a model whose losses equal the
  benchmark's up to a constant) has no variance but a sign, and is tested
  by it: a model ahead of the benchmark by a constant has \eqn{t = \infty}
  (the SPA p-values are 0 and StepM finds it superior at the first step),
  one behind it \eqn{-\infty}, and one with the benchmark's losses 0; their
  resampled deviations are zero, so they change none of the other models'
  statistics, and the print lists them.  The block-length rules are
  applied to the other columns.  A block length under which the resampled
  means of a varying column never move is an error.  Repeated column names
  of \code{models} are made unique (\code{make.unique}) with a message.
}
\value{
  A data frame of class \code{"ximra_spa"} with one row per p-value
  (\code{test}: \code{"Reality Check"}, \code{"SPA lower"}, \code{"SPA
  consistent"}, \code{"SPA upper"}) and columns \code{statistic} and
  \code{p.value}.  Its attributes: \code{models}, a data frame with a row
  per model (\code{model}, \code{estimate}, the mean differential,
  \code{std.error}, its standard error (the matching closed form with
  \code{studentize = "resample"}, the bootstrap one otherwise), and
  \code{statistic}, their ratio); \code{n}, \code{sim}, \code{block_len}, \code{block_len_rule},
  \code{R}, \code{studentize}, \code{constant} (per model, the sign of a
  constant differential, \code{NA} for the others), \code{gains}, \code{t}
  (the models' statistics on the scale of the SPA statistic) and \code{null}
  (the \code{R} x 4 resampled statistics of the four tests, from which
  \code{\link{critical_values}} takes its quantiles).

  \code{print} shows the tests with their 5\% critical values, the
  \code{top} models by statistic and the models the consistent test finds
  better at 5\%; a p-value of 0 (no resample reached the statistic) is
  shown as \code{< 1/R}.  \code{plot} draws the \code{top} models'
  statistics as horizontal bars, the largest on top, with a line at the
  critical value; \code{autoplot} (with \pkg{ggplot2}) draws the same as a
  \code{"ggplot"} object.
}
\references{
  White, H. (2000).  A reality check for data snooping.
  \emph{Econometrica} \bold{68}, 1097--1126.

  Hansen, P. R. (2005).  A test for superior predictive ability.
  \emph{Journal of Business and Economic Statistics} \bold{23}, 365--380.

  Goetze, F. and Kuensch, H. R. (1996).  Second-order correctness of the
  blockwise bootstrap for stationary observations.  \emph{Annals of
  Statistics} \bold{24}, 1914--1933.

  Lahiri, S. N. (1992).  Edgeworth correction by moving block bootstrap
  for stationary and nonstationary data.  In \emph{Exploring the Limits of
  Bootstrap}, 183--214.  Wiley.

  Romano, J. P. and Wolf, M. (2005).  Stepwise multiple testing as
  formalized data snooping.  \emph{Econometrica} \bold{73}, 1237--1282.

  Politis, D. N. and Romano, J. P. (1994).  The stationary bootstrap.
  \emph{Journal of the American Statistical Association} \bold{89},
  1303--1313.
}
\seealso{\code{\link{better_models}} and \code{\link{critical_values}};
  \code{\link{stepm_test}} for the set of models that beat the
  benchmark, \code{\link{mcs}} for the model confidence set.}
\examples{
set.seed(1)
n <- 300
benchmark <- rnorm(n)^2
models <- matrix(rnorm(n * 5)^2, n, dimnames = list(NULL, paste0("m", 1:5)))
models[, 2] <- models[, 2] * 0.8
s <- spa_test(benchmark, models, R = 499)
s
critical_values(s, alpha = 0.1)
better_models(s)
plot(s)
}
\keyword{htest}
\keyword{ts}
