\name{builtin_statistics}
\alias{builtin_statistics}
\title{Built-in statistics of the native engine}
\description{
  Statistics that \code{\link{ts_boot}} computes in compiled code, on
  threads, without handing each resample to R.  A statistic is built in when
  it is one of the base functions below, passed as the function itself
  (\code{statistic = mean}) or by its name (\code{statistic = "mean"}), or
  as a function of one argument that only hands it to one of them
  (\code{function(y) mean(y)}, with \code{mean} the base function where the
  function was made), or one of the named statistics, given by name.
  Arguments for it go in \code{\dots} as for any statistic (not for the
  function form).  All these forms are one statistic: the same automatic
  block length, the same replicates, the same intervals.
}
\details{
  \describe{
    \item{\code{mean}}{the mean of all values of the resample (of every
      column of a matrix series), without further arguments.}
    \item{\code{colMeans}}{the column means of a matrix series or of blocks
      of blocks (\code{m > 1}); with \code{batch = TRUE}, the mean of each
      resample of a univariate series.}
    \item{\code{var}, \code{sd}}{the variance (over \code{n - 1}) and
      standard deviation of a univariate resample.}
    \item{\code{median}, \code{quantile}}{the median, and the quantiles of
      type 7 (R's default) at \code{probs} (default \code{seq(0, 1, 0.25)});
      \code{names} is accepted and the values are unnamed; another
      \code{type} runs in R.}
    \item{\code{"acvf"}, \code{"acf"}}{the autocovariances and
      autocorrelations at \code{lags} (default 1; lag 0 allowed, each below
      the resample length), as \code{acf(x, max(lags), type, demean = TRUE)}
      computes them: the series less its mean, sums of lagged products over
      \code{n}, correlations as covariances over the lag-0 value, kept in
      [-1, 1].}
    \item{\code{"cv"}}{the coefficient of variation, \code{sd(x) / mean(x)}.}
  }
  The named statistics are R functions too (\code{"acf"} and \code{"acvf"}
  call \code{\link[stats]{acf}}), which every path that does not run in the
  native engine calls.  A function of the user's own under the name
  \code{"acvf"} or \code{"cv"}, found where \code{ts_boot} is called, is
  taken instead.  The smooth functions of these that are built in are
  \code{sd}, \code{"acf"} and \code{"cv"}; any other function of them is an
  R statistic, for instance \code{function(x) mean(x)^2}.

  Under \code{rng = "xoshiro"} (\code{\link{ts_boot}}'s default) the
  mean, \code{colMeans}, \code{var} and \code{sd} come from the sums of
  the resample's blocks, not from its values: each block's sum is a
  difference of prefix sums of the series less a centre near its mean (one
  pass per call), added in long double, so a replicate costs its number of
  blocks, not its length.  The variance is the sum of squares about the
  resample's mean rounded to double, as \code{var} takes it, from prefix
  sums of the centred values and their squares in long double.  These
  values agree with the R function's on the same resample within
  \eqn{10^{-12}}{1e-12} relative, also for a series of large mean and
  small spread (the centring keeps the prefix sums small).  The
  autocovariances and autocorrelations (\code{"acvf"}, \code{"acf"}) come
  from block sums too where the mean block length is at least twice the
  largest lag plus 2, the run has 8 replicates or more and the sums fit in
  32 MB (about 5e5 rows at one lag): the lagged products inside a block
  from compensated prefix sums of the centred series' products, those
  across a join one by one, and the centring at the resample's mean
  expanded into the sums of the resample and of its first and last
  values.  They agree with \code{acf()} on the same resample within
  \eqn{10^{-12}}{1e-12} of the lag-0 autocovariance: where R's own mean
  (a long double sum in order) could round differently enough to matter,
  as for a series of large mean and small spread, the resample is centred
  at that mean, taken in one pass; where the expanded sums would cancel
  (a resample far from the series' mean beside its spread, as after a
  shift in level), the replicate is computed from the resample's values.
  The other statistics are computed from the resample's values as below,
  bit for bit.

  Otherwise (and always under \code{rng = "r"}) the engine repeats R's
  arithmetic, so that each value is the R function's value on the same
  resample bit for bit: the mean is a long
  double sum over \code{n}, corrected by a second long double pass of the
  deviations, as \code{mean} does (and, when the sum overflows, a sum of
  the values over \code{n}); \code{colMeans} is one long double sum per
  column over the row count; the variance takes the two-pass mean, rounds
  it to double and sums the squared deviations in long double; the
  median of an even count is \code{mean} of the two middle values; the
  autocovariances are double sums.  Where long double is double (some
  platforms), R's and the engine's sums are both double.  Four resamples'
  sums advance side by side, each in its own order, which is what makes
  them fast: R's long double sums are bound by the latency of an addition.

  Under \code{rng = "r"} the streams are R's: each chunk's L'Ecuyer-CMRG stream is drawn with a
  C++ copy of R's generator and of the draws the schemes make from it, step
  for step in R's arithmetic: \code{R_unif_index}
  (\code{sample.kind = "Rejection"}: the bits of an index drawn 16 at a
  time, a draw beyond the count drawn again) for the block starts, and for
  the stationary scheme's geometric lengths R's \code{rgeom}, a Poisson
  draw (Ahrens and Dieter 1982: table inversion below a mean of 10, their
  normal-based algorithm above, with normal draws by inversion, Wichura's
  algorithm AS 241) whose mean is an exponential draw (Ahrens and Dieter
  1972) times \code{(1 - p) / p}.  The replicates are therefore those of
  the R path, for any number of threads.  The fixed-length schemes draw
  their starts a batch at a time (a chunk's stream ends with its
  resamples, so drawing ahead changes nothing).

  The nested procedures compute a built-in statistic in the engine too:
  the inner resamples of \code{boot_ci(type = "calibrated")} (a univariate
  series under a block scheme), the delete-d block jackknife variances of
  the studentized intervals (a univariate series), the resamples and
  subsamples of the statistic-aware block-length rules
  (\code{\link{block_length}} with \code{statistic}, and \code{ts_boot}'s
  automatic length, whose delete-one influence values are computed there
  too) and the subsamples of \code{\link{subsample}}.  Those
  other than the calibrated interval build the series they need in R (the
  rules' block positions are drawn in R from the same streams as before)
  and hand them to the engine whole, which computes the statistic of each
  without a call of R per series; the values, and so every result, are the
  R function's.  A statistic whose arguments the engine does not take, a
  series with a missing value, and the regenerative scheme's jackknife over
  its blocks run in R.

  Interrupts are taken on the main thread between chunks; a progress bar is
  drawn between calls of the engine, each of about a hundredth of the run.
}
\seealso{\code{\link{ts_boot}}; \file{bench/NATIVE.md} in the sources for
  the speed against the R paths, the peers and C loops, and
  \file{bench/NATIVE-NESTED.md} for the nested procedures.}
\examples{
x <- as.numeric(arima.sim(list(ar = 0.5), 200))
set.seed(1)
a <- ts_boot(x, mean, 500, l = 10, threads = 2, progress = FALSE)
set.seed(1)
b <- ts_boot(x, function(y) mean(y), 500, l = 10, progress = FALSE)
identical(a$t, b$t)
q <- ts_boot(x, quantile, 200, l = 10, probs = c(0.1, 0.9), threads = 1, progress = FALSE)
r <- ts_boot(x, "acf", 200, l = 10, sim = "stationary", lags = 1:3, threads = 1,
             progress = FALSE)
}
\references{
  Ahrens, J. H. and Dieter, U. (1972) Computer methods for sampling from
  the exponential and normal distributions.  \emph{Communications of the
  ACM} \bold{15}, 873--882.

  Ahrens, J. H. and Dieter, U. (1982) Computer generation of Poisson
  deviates from modified normal distributions.  \emph{ACM Transactions on
  Mathematical Software} \bold{8}, 163--179.

  Wichura, M. J. (1988) Algorithm AS 241: the percentage points of the
  normal distribution.  \emph{Applied Statistics} \bold{37}, 477--484.

  L'Ecuyer, P. (1999) Good parameters and implementations for combined
  multiple recursive random number generators.  \emph{Operations Research}
  \bold{47}, 159--164.
}
\keyword{ts}
