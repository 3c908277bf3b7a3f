\name{boot_ci}
\alias{boot_ci}
\alias{boot_ci.boot}
\alias{boot_ci.default}
\alias{print.ximra_ci}
\alias{as.data.frame.ximra_ci}
\alias{with_variances}
\title{Confidence Intervals for Block and Regenerative Bootstraps}
\description{
  First-order and higher-order bootstrap confidence intervals from the
  result of \code{\link{ts_boot}} or \code{\link{field_boot}}: the normal,
  basic and percentile intervals as \code{\link[boot]{boot.ci}} computes
  them, studentized intervals whose variances come from the blocks of each
  resample, BCa with a block-jackknife acceleration, the double block
  bootstrap, the fixed-b calibrated block bootstrap and the self-normalised
  interval.  With no \code{type}, the interval the package recommends for
  the scheme.  \code{with_variances} appends the studentizing variances to a
  result, so that \code{boot.ci(type = "stud")} works on a statistic that
  returns only its estimate.
}
\usage{
boot_ci(boot.out, conf = 0.95, type = NULL, ...)

\method{boot_ci}{boot}(boot.out, conf = 0.95, type = NULL, ..., index = 1L,
        variance = c("auto", "mean", "jackknife"),
        R2 = 199L, block_len2 = NULL, batch = FALSE,
        parallel = c("no", "multicore", "snow", "future"),
        ncpus = getOption("boot.ncpus", 1L), cl = NULL,
        progress = interactive(), range = NULL)

\method{print}{ximra_ci}(x, digits = getOption("digits") - 3L, ...)

\method{as.data.frame}{ximra_ci}(x, ...)

with_variances(boot.out, ..., index = 1L,
               variance = c("auto", "mean", "jackknife"))
}
\arguments{
  \item{boot.out}{a result of \code{\link{ts_boot}} or
    \code{\link{field_boot}}.}
  \item{conf}{one or more confidence levels, strictly between 0 and 1.}
  \item{type}{some of \code{"recommended"}, \code{"norm"}, \code{"basic"},
    \code{"perc"}, \code{"stud"}, \code{"stud_sym"}, \code{"bca"},
    \code{"calibrated"}, \code{"fixed_b"}, \code{"fixed_b_perc"},
    \code{"self_normalised"} and \code{"self_normalised_lm"}.  \code{NULL} is \code{"recommended"}, the
    interval the package recommends (see Details): \code{"fixed_b_perc"}
    for the moving, circular, nonoverlapping and stationary schemes (at a
    coverage-oriented block length when the result's was automatic),
    \code{"stud"} for the regenerative one, \code{"perc"} otherwise; its
    row is labelled \code{"recommended"}.}
  \item{\dots}{further arguments of the statistic, as given to
    \code{ts_boot} (the result does not keep them); for \code{print} and
    \code{as.data.frame}, ignored.}
  \item{index}{which element of the statistic's value the intervals are
    for.}
  \item{variance}{how the studentized intervals estimate variances:
    \code{"mean"} by the closed forms for the sample mean, \code{"jackknife"}
    by the delete-d block jackknife; \code{"auto"} takes \code{"mean"} when
    the statistic's value on the data and on the first resamples is the
    mean of a univariate series, and \code{"jackknife"} otherwise.}
  \item{R2}{the number of inner resamples per replicate for
    \code{"calibrated"}.}
  \item{block_len2}{the inner block length for \code{"calibrated"};
    \code{NULL} takes the block length of \code{boot.out}.}
  \item{batch}{for \code{"calibrated"} and the recommended fixed-b
    interval's resamples: \code{FALSE} applies the statistic
    to each inner resample; \code{TRUE} says the statistic takes a matrix
    whose columns are resamples and returns one value per column; a function
    is such a column statistic (\code{colMeans} for the mean).  A univariate
    series only; with blocks of blocks the statistic is applied per
    resample.}
  \item{parallel, ncpus, cl}{as in \code{\link{ts_boot}} (\code{"no"},
    \code{"multicore"}, \code{"snow"} or \code{"future"}): the studentized
    and calibrated computations run over the same chunks of replicates on
    the workers, with the serial run's values, and a worker's error or loss
    is reported as \code{ts_boot} reports it.}
  \item{progress}{\code{TRUE} to show a progress bar over the replicates.}
  \item{range}{\code{NULL}, or the lower and upper bound of the
    statistic's values (\code{c(-1, 1)} for a correlation): limits past
    them are put on the bound, the row's note says so and a warning lists
    them.  The statistic of the data must lie within it.  \code{NULL}
    takes the range a built-in statistic declares (\code{"acf"}:
    \code{c(-1, 1)}; \code{var}, \code{sd}: \code{c(0, Inf)}), none for
    any other.}
  \item{x}{an object of class \code{"ximra_ci"}.}
  \item{digits}{significant digits of the limits.}
}
\value{
  \code{boot_ci} returns a data frame of class \code{"ximra_ci"}, one row
  per interval and confidence level, with columns \code{type}, \code{conf},
  \code{lower}, \code{upper}, \code{estimate} (the statistic of the data),
  \code{block_len} (the block length of the scheme, the mean block length
  for \code{"stationary"}, \code{NA} when there is none; for the
  recommended interval, the length it used) and \code{note}
  (the variance estimate of a studentized interval, the acceleration of
  BCa, the calibrated levels), and \code{dropped}, the number of
  replicates the interval left out.  Replicates that are \code{NA} or
  \code{NaN} are left out of every interval.  An infinite replicate is an
  order statistic like any other for the \code{"basic"}, \code{"perc"},
  \code{"bca"} and \code{"calibrated"} intervals, whose limits may then
  be infinite; the \code{"norm"} interval (a mean and a variance) and the
  studentized intervals (whose studentized replicates must be finite)
  leave it out.  Whenever an interval leaves out replicates, a warning
  says how many and why.  Its attribute \code{"info"} keeps the
  studentizing variances (\code{var_t0}, \code{var_t}, \code{centre}), the
  acceleration, the calibration (\code{u}, one value per replicate) and,
  for the recommended interval of a block scheme, \code{coverage_replicates}:
  its block length (\code{block_len}) and replicates (\code{t}).  Its
  attribute \code{"recommended"}, when the recommended row was asked for,
  says which method it is (\code{method}), its block length and, in words,
  why (\code{text}, which \code{print} shows above the table).
  Every method of the generic returns this shape: at least \code{type},
  \code{conf}, \code{lower} and \code{upper}.

  \code{with_variances} returns \code{boot.out} with the variance of the
  estimate appended to \code{t0} and the variance of each replicate as a
  new last column of \code{t}, where \code{boot.ci(type = "stud")} looks
  for them.  For a statistic of one value the default \code{index = 1:2} of
  \code{boot.ci} finds them; otherwise give \code{index = c(i, k + 1)} for a
  statistic of \code{k} values.  \code{ts_boot(..., var_t = TRUE)} does the
  same at bootstrap time.
}
\details{
  \strong{The recommended interval.}  \code{type = NULL} follows one rule,
  by scheme, and is a function of \code{boot.out} alone: two calls give the
  same interval, and the user's random number generator is left as it was.
  For the moving, circular, nonoverlapping and stationary schemes (any
  statistic, blocks of blocks included) it is \code{"fixed_b_perc"}, the
  fixed-b calibrated percentile interval (below).  When the result's block
  length \eqn{l} was given, it is taken at \eqn{l} on the result's own
  replicates and nothing is drawn; \code{print} says what the
  coverage-oriented length would have been.  When \eqn{l} was chosen
  automatically it targets the mean squared error of the block variance and
  grows like \eqn{n^{1/3}}; an interval's coverage error is smaller at
  longer blocks, where the fixed-b levels carry the randomness of the block
  variance.  Sun, Phillips and Jin (2008) find, for tests with fixed-b
  critical values and the Bartlett kernel (the block variance's), that the
  bandwidth minimising a weighted sum of the type I and type II errors grows
  like \eqn{n^{1/2}}: a longer block keeps the level better and costs
  power, and that rate balances the two.  The rule takes that rate as a
  heuristic, \eqn{l_{cov} = l n^{1/6}}, rounded to a whole number (kept as
  it is for the stationary scheme's mean length), never below \eqn{l} and
  at most \eqn{n/4}, \eqn{n} the rows the blocks cut; and shorter still
  where, at \eqn{\max(0.95, conf)}, the fixed-b levels would pass the order
  statistics of the \eqn{R} replicates, \eqn{1/(R+1)}, or reach 0 or 1
  (the largest such \eqn{b} is read off the table: with \eqn{R = 499} at
  95\%, 0.175, 0.225, 0.115 and 0.225 for the moving, circular,
  nonoverlapping and stationary schemes).  It draws \eqn{R} fresh resamples
  at \eqn{l_{cov}} from the result's plan (the same scheme and statistic,
  with the \code{\dots} given to \code{boot_ci}) and reads the fixed-b
  levels at \eqn{b = l_{cov}/n}.  The fixed-b limit is that of white
  noise: it carries the block variance's randomness at \eqn{b} but not its
  first-order bias from the dependence, \eqn{-G/l} with
  \eqn{G = \sum_k |k| \gamma(k)} of the statistic's influence series
  (Kuensch 1989; Hall, Horowitz and Jing 1995).  The interval's roots are
  therefore scaled about the estimate by \eqn{\kappa^{1/2}},
  \eqn{\kappa = \sigma^2 / (\sigma^2 - G/l)} at the length used, from
  flat-top estimates (Politis 2003) of \eqn{G} and
  \eqn{\sigma^2 = \sum_k \gamma(k)} of the influence series (the centred
  data for the mean, the delete-one jackknife values for a statistic of the
  marginal law; none, and \eqn{\kappa = 1}, for a statistic of the order),
  kept within \eqn{[1, 4]}; the note gives the factor.  Their streams are the driver's chunk
  streams replayed from \code{boot.out$seed}, each moved to a substream of
  its own, so they are the same on every call and every \code{parallel}
  back end and differ from the result's replicates; for a built-in
  statistic (\code{\link{builtin_statistics}}) with \code{parallel = "no"}
  the native engine draws them, so the interval costs about as much as the
  \code{ts_boot} call did; \code{progress} and \code{batch} apply.  The
  regenerative scheme gets \code{"stud"}, second-order correct for the
  regenerative mean; every other scheme and fields get \code{"perc"}.
  \code{print} names the method, its block length and why it differs from
  the result's.  \code{type = "fixed_b"} (the basic root) and
  \code{"fixed_b_perc"} keep the result's own \eqn{l} and are labelled
  apart.

  The rule assumes short memory: summable autocovariances, under which the
  block variance and the fixed-b limit hold.  Under long memory every
  interval but \code{"self_normalised_lm"} covers too little (an
  ARFIMA(0, 0.2, 0) mean at \eqn{n = 500}: about 0.7 for the recommended
  interval, 0.8 for \code{"self_normalised"}; \code{bench/COVERAGE-LONG-MEMORY.md}).
  \code{boot_ci} with the recommended row, and \code{print} of the
  result, say so when the local Whittle estimate of the memory parameter
  \eqn{d} (Robinson 1995) from the first \eqn{m = \lfloor n^{0.65}
  \rfloor} Fourier frequencies is positive at the 0.1\% level
  (\eqn{\hat d > 3.09 / (2\sqrt m)}).  That test cannot tell long memory
  from short memory too strong for the series' length (an AR(1) of 0.8 at
  \eqn{n = 100} looks alike at low frequencies), so the default does not
  switch on it.  Rules that whiten the short memory first were tried as
  the switch, each chosen on training designs by a criterion written down
  before its run (the local Whittle estimate of the residuals of an AR(1)
  or of an AR chosen by AIC; a joint Whittle fit of an ARFIMA(1, d, 0)):
  the best took the default to 0.91 at \eqn{d = 0.2}, but on held-out
  designs it fired on every AR(2) (0.5, 0.3) series of 500 and on only a
  tenth of the ARFIMA(1, 0.3, 0) ones, and the rules that fit the short memory
  more freely lose the power to see \eqn{d = 0.2}
  (\code{bench/COVERAGE-LONG-MEMORY.md}).  So \code{"self_normalised_lm"}
  is asked for by name.  The first rule, \code{"fixed_b"} at \eqn{l},
  was fixed before any coverage study; the coverage-oriented length was
  chosen among candidates written down before their coverage runs
  (\code{bench/RECOMMENDED.md}), and the percentile root and the bias
  scaling by comparisons also written down before their runs, each chosen
  on designs seen and confirmed on designs held out
  (\code{bench/COVERAGE-DESIGNS.md}, \code{bench/COVERAGE-ROOTS.md},
  \code{bench/COVERAGE-BIAS.md}).

  As \code{boot.ci} does, \code{boot_ci} stops when every finite replicate
  is equal (a scheme that cannot move the statistic, such as
  \code{"scramble"} for the mean), except for \code{"self_normalised"},
  which reads none.

  \code{"norm"}, \code{"basic"} and \code{"perc"} are computed as
  \code{boot.ci} computes them, order statistics interpolated on the normal
  scale included, and agree with it to rounding.

  \strong{Studentized intervals.}  Each replicate \eqn{t^*_r} is
  studentized by a variance estimated from its own blocks:
  \eqn{z_r = (t^*_r - c) / v_r^{1/2}}, and the interval is
  \eqn{[t_0 - v_0^{1/2} z_{(1 - \alpha/2)}, t_0 - v_0^{1/2} z_{(\alpha/2)}]};
  \code{"stud_sym"} uses the quantile of \eqn{|z_r|}.  A resample of the
  moving, circular and nonoverlapping schemes is whole blocks of length
  \eqn{l} laid end to end (the last one cut at \eqn{n}), so its blocks are
  read off the resample itself; the stationary scheme's resample keeps its
  own random blocks, which its plan replays with the draws of the fill
  (Politis and Romano 1994).  The resamples are rebuilt from \code{boot.out$seed} by
  the drivers' chunk streams (the driver keeps nothing more), and each
  rebuilt resample is checked against its stored replicate: a statistic
  that draws random numbers is refused.

  With \code{variance = "mean"} (Goetze and Kuensch 1996; Lahiri 2003,
  ch. 6) the variance of a resample's mean is
  \eqn{\sum_j (S_j - L_j \bar y^*)^2 / (n^2 - \sum_j L_j^2)} over its blocks
  of sums \eqn{S_j} and lengths \eqn{L_j}, that is
  \eqn{(l/(k - 1)) \sum_j (U_j - \bar y^*)^2 / n} for \eqn{k} blocks of means
  \eqn{U_j}: Goetze and Kuensch's \eqn{n^2} corrected by \eqn{k/(k - 1)},
  so that it is unbiased for the bootstrap variance of the resample mean
  (the blocks are drawn independently), which the matching estimate below
  is; the estimate is studentized by the matching estimate, the
  bootstrap variance \eqn{l N^{-1} \sum_i (\bar B_i - \bar B)^2 / n} over
  the \eqn{N} blocks the scheme draws from (overlapping, wrapped, or
  disjoint), a Bartlett lag-window estimate.  The replicates are centred at
  the bootstrap expectation of the resample mean, position by position, not
  at the estimate (Lahiri 1992): for the moving scheme the two differ,
  since the values near the ends of the series fall in fewer blocks.  Only
  the mean is treated by closed forms; a smooth function of several means
  goes through the jackknife.  For the stationary scheme the estimate's
  variance is the scheme's bootstrap variance in closed form,
  \eqn{n^{-1} \sum_{|k| < n} w_k \hat C(k)} with
  \eqn{w_k = (1 - |k|/n) q^{|k|} + (|k|/n) q^{n - |k|}}, \eqn{q = 1 - 1/l}
  (Politis and Romano 1994), and a resample's is the same form over its own
  blocks, unbiased for blocks that are independent given their unequal
  lengths; the replicates are centred at \eqn{\bar x}.

  With \code{variance = "jackknife"}, for a general statistic, the variance
  is the delete-d block jackknife: runs of \eqn{d} consecutive
  observations (rows) are deleted in turn and
  \eqn{v = (n - d)^2 / (n d N) \sum_i (t_{(i)} - \bar t_{(\cdot)})^2}
  over the \eqn{N} runs (Kuensch 1989), with
  \eqn{d = \max(l, \lceil n^{2/3} \rceil)} (at most \eqn{n/2}).  Since
  \eqn{d / \sqrt{n}} grows and \eqn{d/n} shrinks it is consistent for
  quantiles as well as smooth statistics (Shao and Wu 1989 for i.i.d. data;
  the delete-one-block jackknife with short blocks is not, for the
  median).  The data use every run; a resample every \eqn{\lfloor d/4
  \rfloor}-th.  The replicates are centred at the estimate.

  For the regenerative scheme the studentization is that of Bertail and
  Clemencon (2006): a resample is its whole regeneration blocks, drawn until
  their total passes \eqn{n} with the block that passes it dropped; its
  statistic and variance are taken on those blocks, and the estimate that
  both the root and the interval are centred at is the statistic of the
  data's complete blocks (from the first regeneration to the last).  The
  mean is the ratio \eqn{\hat\mu = \sum S_j / \sum L_j} with variance
  \eqn{\sum_j (S_j - \hat\mu L_j)^2 / (\sum_j L_j)^2}, the same form on
  the data's blocks and on a resample's; a general statistic uses the
  jackknife over the blocks, with the factor \eqn{(k - 1)/k}.

  \strong{BCa.}  The acceleration is the block one of Kuensch (1989) and
  Goetze and Kuensch (1996), the third cumulant of the block sums over the
  cube of their standard deviation, \eqn{\kappa_3 / (6 \sigma^3 \sqrt n)}:
  from the delete-one-block values \eqn{t_{(i)}} over the \eqn{N}
  overlapping blocks of the block length used (wrapped for the circular
  and stationary schemes, disjoint for the nonoverlapping one),
  \eqn{d_i = \bar t_{(\cdot)} - t_{(i)}},
  \deqn{a = \sqrt{N l / n}\, \frac{\sqrt{1 - l/n}}{1 - 2l/n}\,
    \frac{\sum d_i^3}{6 (\sum d_i^2)^{3/2}}.}{a = sqrt(N l / n) sqrt(1 - l/n) / (1 - 2 l/n) sum d^3 / (6 (sum d^2)^(3/2)).}
  The first factor is the overlapping form rescaled (the i.i.d. formula on
  overlapping blocks estimates the skewness of a block sum over
  \eqn{\sqrt N}, about \eqn{1/\sqrt l} of \eqn{a}; for disjoint blocks
  covering the series it is 1); the second puts right the moments of block
  sums centred at the overall mean, \eqn{l\sigma^2(1 - l/n)} and
  \eqn{l\kappa_3(1 - l/n)(1 - 2l/n)}.  On i.i.d. Exp(1) series of 400 its
  mean is 0.98, 0.95 and 0.91 times the i.i.d. jackknife's at
  \eqn{l} = 4, 9, 16 (\code{bench/bca-acceleration.R}).  The regenerative
  scheme uses the i.i.d. formula over its (i.i.d.) regeneration blocks.
  The bias correction \eqn{w = \Phi^{-1}(\#\{t^*_r < c\} / R)} is taken
  about the bootstrap expectation \eqn{c} of the replicates, and the
  percentile levels are read from \eqn{t^*_r - c + t_0}: for the mean under
  the moving and nonoverlapping schemes \eqn{c} is the closed form of
  \eqn{E^* \bar x^*} above, which differs from \eqn{t_0} by an edge effect
  of the scheme, not a bias of the estimate; otherwise \eqn{c = t_0}.

  \strong{Fixed-b calibrated.}  \code{"fixed_b"} (Shao and Politis 2013)
  calibrates the basic interval
  \eqn{[2t_0 - Q^*(a_U), 2t_0 - Q^*(a_L)]} by the law the bootstrap
  p-value of the true parameter, \eqn{P^*(t^* - t_0 \le t_0 - \theta)},
  has in the limit where \eqn{b = l/n} stays fixed: no longer uniform, it
  depends on \eqn{b} and the scheme only, and \eqn{a_L}, \eqn{a_U} are its
  \eqn{(1 \mp conf)/2} quantiles.  \code{"fixed_b_perc"} applies the same
  p-value calibration to the percentile root: the percentile interval
  \eqn{[Q^*(a_L), Q^*(a_U)]} with \eqn{a_L}, \eqn{a_U} the quantiles of
  the limit of \eqn{P^*(t^* \le \theta)}.  For the mean, with \eqn{1/b}
  blocks whose sums tend to increments \eqn{\Delta W_i} of a Brownian
  motion \eqn{W} at random places, the two limits are
  \eqn{P^*(\sum_i \Delta W_i \le 2W(1))} and
  \eqn{P^*(\sum_i \Delta W_i \le 0)} (\code{bench/RECOMMENDED.md}).  With
  few blocks every resample may fall on one side of \eqn{\theta}, and the
  limit puts mass at 0 and 1 (for \eqn{k} disjoint blocks, \eqn{2^{-k}}
  each side); a level of 0 or 1 then has no limit, and the interval is a
  half-line, with a warning that a shorter block gives both limits.  The limit is that of the mean, shared by
  every statistic with a linear expansion, and it is found by simulation:
  2000 Gaussian white-noise series (4000 when they have 20 or more blocks)
  of length a multiple of \eqn{n} of at least 500, with the same \eqn{b},
  number and cut of blocks, each bootstrapped by the same scheme, 399 times
  by the mean or, with 20 blocks or more, by the normal law with the exact
  bootstrap mean and variance of its resample mean (a sum of that many
  i.i.d. block sums of Gaussian noise; \code{bench/fixed-b.R} compares the
  two).  The simulation has a stream of its own, so the user's generator
  is untouched and the same design gives the same levels.  It was run once,
  for series of 1000 values, at 38 values of \eqn{b} from 0.001 to 0.5 for
  each scheme, and its quantiles are kept in a table with the package
  (made by \file{tools/fixed-b-table.R}); the levels are interpolated
  linearly in \eqn{b} (the p-value is uniform at \eqn{b = 0}) and in the
  probability.  A design past \eqn{b = 1/2}, or a \code{conf} beyond
  0.999, is simulated as above when it is first asked for and kept for the
  session.  The levels are kept within the order statistics of the
  \eqn{R} replicates, with a warning when \eqn{R} is too small to reach
  them.  An inner p-value of 0 or 1 counts as the limit's own mass only when
  no resample the scheme can draw falls past the cut, and as half a
  resample inside otherwise.

  \strong{Self-normalised.}  \code{"self_normalised"} (Shao 2010) needs
  no block length and no resample: with \eqn{\hat\theta_t} the statistic
  of the first \eqn{t} observations (rows),
  \eqn{D_n = n^{-2} \sum_{t=1}^n t^2 (\hat\theta_t - \hat\theta_n)^2}
  and \eqn{U} the limit law of
  \eqn{W(1)^2 / \int_0^1 (W(r) - rW(1))^2 dr}, the interval is
  \eqn{\hat\theta_n \mp (q_U(conf) D_n / n)^{1/2}}.  The quantiles of
  \eqn{U} are Lobato's (2001) at 0.90, 0.95 and 0.99 (28.31, 45.40,
  99.76), and 14.97 and 66.11 at 0.80 and 0.975 from 600000 Brownian paths
  of 4000 steps (\code{bench/self-normalised.R}); other levels are simulated
  once per session (20000 paths of 2000 steps, a stream of their own).
  Recursive estimates that are not defined at the very start (a
  correlation of one row) are left out of \eqn{D_n}; more than the first
  twentieth undefined is refused.

  \code{"self_normalised_lm"} is the same interval with \eqn{U} replaced by
  \eqn{U_H = B_H(1)^2 / \int_0^1 (B_H(r) - rB_H(1))^2 dr}, \eqn{B_H} the
  fractional Brownian motion of \eqn{H = d + 1/2}, the limit of the
  self-normalised mean under long memory (McElroy and Politis 2012), at the
  local Whittle estimate \eqn{\hat d} of a univariate series, plugged in
  (\eqn{\hat d \le 0} takes \eqn{U}; \eqn{\hat d} past 0.49 takes 0.49).
  Its quantiles are kept in a table for \eqn{d} from 0 to 0.49, from 50000
  paths of exact fractional Gaussian noise of 1000 steps each (Davies and
  Harte 1987; \file{tools/sn-long-memory-table.R}), interpolated in
  \eqn{d}, for \code{conf} from 0.8 to 0.995.  It is meant for the mean;
  on short-memory series it is valid but long, since \eqn{\hat d} is then
  biased up.

  \strong{Calibrated.}  The double block bootstrap (Davison and Hall 1993;
  Lee and Lai 2009): from each outer resample \eqn{R2} inner resamples are
  drawn by the same scheme with block length \code{block_len2}, by default
  the outer one, the choice under which the inner level reproduces the
  outer level's block-length bias (the inner resample's autocovariances are
  damped by the joins of the outer blocks as the outer resample's are by
  the block length).  \eqn{u_r}, the share of the inner replicates below
  \eqn{t_0}, is the coverage of a one-sided percentile limit in the
  bootstrap world; it is taken as the mid-rank of \eqn{t_0} among the
  inner replicates and itself,
  \eqn{(\#\{t^{**} < t_0\} + \#\{t^{**} = t_0\}/2 + 1/2) / (R2 + 1)},
  never 0 or 1.  The percentile interval is read at the levels
  \eqn{u_{((1 - conf)/2)}} and \eqn{u_{((1 + conf)/2)}} (order statistics
  as above), kept within \eqn{[1/(R+1), R/(R+1)]}.  The levels stop at
  \eqn{0.5 / (R2 + 1)}, so \code{R2} must be large against
  \eqn{1 / (1 - conf)} (199 or more for 95\%); a warning says when it
  cannot move the levels past the nominal ones.  A block scheme's inner draws do not
  depend on the values, so one plan over the positions serves every outer
  resample and the inner resamples of a replicate are drawn in one call;
  the inner streams are the driver's chunk streams replayed from
  \code{boot.out$seed}, each moved on to a substream (another one than the
  recommended interval's), so the interval is the same on every call,
  leaves the user's generator alone and does not depend on the number of
  workers.  For a
  built-in statistic (see \code{\link{builtin_statistics}}) of a
  univariate double series with the moving, circular, nonoverlapping or
  stationary scheme and \code{parallel = "no"}, the native engine draws
  the inner resamples and computes their statistics, on
  \code{getOption("ximra.threads")} threads, with the same values as the
  R path.

  \strong{Blocks of blocks.}  \code{ts_boot(..., m = 2)} (or more) hands
  the plans the matrix of rows \eqn{(x_t, \ldots, x_{t+m-1})}, columns
  \code{lag0}, \code{lag1}, \ldots, so that no join of two blocks breaks a
  lag pair (Kuensch 1989; Politis and Romano 1992); the statistic receives
  that matrix, for the data and every resample, as with
  \code{tseries::tsbootstrap}'s \code{m}.  Every interval above applies; the
  jackknives then delete rows.

  Not available: intervals beyond the first-order ones for
  \code{field_boot}, and \code{"stud"}, \code{"stud_sym"}, \code{"bca"} for
  the seasonal, Markov and sieve schemes; \code{"fixed_b"} and
  \code{"fixed_b_perc"} need a block
  scheme; \code{"calibrated"} needs an atom
  for the regenerative scheme; \code{"stud"} and \code{"stud_sym"} refuse
  a post-blackened result (\code{ran.gen} with a block scheme), whose
  resamples are not made of blocks; every interval needs the statistic of
  the data (\code{orig.t = TRUE}).  A result drawn with \code{batch = TRUE}
  gives the same intervals as one drawn a resample at a time: its column
  statistic receives a deleted-block series as a batch of one, and serves
  the inner resamples of \code{"calibrated"} directly.  \code{boot.ci} centres its studentized
  replicates at the estimate, so for the mean under the moving scheme its
  interval from \code{with_variances} differs from \code{boot_ci}'s; for
  the regenerative scheme \code{with_variances} appends the whole-block
  variances, which \code{boot.ci} pairs with the stored replicates (cut at
  \eqn{n}), so only \code{boot_ci}'s \code{"stud"} is the interval of
  Bertail and Clemencon.
}
\references{
  Bertail, P. and Clemencon, S. (2006). Regenerative block bootstrap for
  Markov chains. \emph{Bernoulli} \bold{12}, 689--712.

  Davies, R. B. and Harte, D. S. (1987). Tests for Hurst effect.
  \emph{Biometrika} \bold{74}, 95--101.

  Davison, A. C. and Hall, P. (1993). On Studentizing and blocking methods
  for implementing the bootstrap with dependent data. \emph{Australian
  Journal of Statistics} \bold{35}, 215--224.

  Hall, P., Horowitz, J. L. and Jing, B.-Y. (1995). On blocking rules for
  the bootstrap with dependent data. \emph{Biometrika} \bold{82}, 561--574.

  Goetze, F. and Kuensch, H. R. (1996). Second-order correctness of the
  blockwise bootstrap for stationary observations. \emph{Annals of
  Statistics} \bold{24}, 1914--1933.

  Kuensch, H. R. (1989). The jackknife and the bootstrap for general
  stationary observations. \emph{Annals of Statistics} \bold{17},
  1217--1241.

  Lahiri, S. N. (1992). Edgeworth correction by moving block bootstrap for
  stationary and nonstationary data. In \emph{Exploring the Limits of
  Bootstrap}, 183--214. Wiley.

  Lahiri, S. N. (2003). \emph{Resampling Methods for Dependent Data}.
  Springer.

  Lee, S. M. S. and Lai, P. Y. (2009). Double block bootstrap confidence
  intervals for dependent data. \emph{Biometrika} \bold{96}, 427--443.

  Lobato, I. N. (2001). Testing that a dependent process is uncorrelated.
  \emph{Journal of the American Statistical Association} \bold{96},
  1066--1076.

  Politis, D. N. (2003). Adaptive bandwidth choice. \emph{Journal of
  Nonparametric Statistics} \bold{15}, 517--533.

  McElroy, T. and Politis, D. N. (2012). Fixed-b asymptotics for the
  studentized mean from time series with short, long, or negative memory.
  \emph{Econometric Theory} \bold{28}, 471--481.

  Robinson, P. M. (1995). Gaussian semiparametric estimation of long range
  dependence. \emph{Annals of Statistics} \bold{23}, 1630--1661.

  Politis, D. N. and Romano, J. P. (1994). The stationary bootstrap.
  \emph{Journal of the American Statistical Association} \bold{89},
  1303--1313.

  Shao, J. and Wu, C. F. J. (1989). A general theory for jackknife variance
  estimation. \emph{Annals of Statistics} \bold{17}, 1176--1197.

  Shao, X. (2010). A self-normalized approach to confidence interval
  construction in time series. \emph{Journal of the Royal Statistical
  Society B} \bold{72}, 343--366.

  Shao, X. and Politis, D. N. (2013). Fixed b subsampling and the block
  bootstrap: improved confidence sets based on p-value calibration.
  \emph{Journal of the Royal Statistical Society B} \bold{75}, 161--184.

  Sun, Y., Phillips, P. C. B. and Jin, S. (2008). Optimal bandwidth
  selection in heteroskedasticity-autocorrelation robust testing.
  \emph{Econometrica} \bold{76}, 175--194.

  Politis, D. N. and Romano, J. P. (1992). A general resampling scheme for
  triangular arrays of alpha-mixing random variables with application to the
  problem of spectral density estimation. \emph{Annals of Statistics}
  \bold{20}, 1985--2007.
}
\seealso{
  \code{\link{ts_boot}}, \code{\link[boot]{boot.ci}}.
}
\examples{
set.seed(1)
x <- arima.sim(list(ar = 0.5), 200)
b <- ts_boot(x, mean, 499, 8, "circular", progress = FALSE)
boot_ci(b)                       # the recommended interval: fixed-b percentile at l = 8
boot_ci(b, type = c("fixed_b", "perc"))
boot_ci(b, type = c("perc", "stud", "bca", "self_normalised"))

# The lag-1 autocorrelation by blocks of blocks.
r1 <- function(y) cor(y[, 1], y[, 2])
bb <- ts_boot(x, r1, 199, 8, "circular", m = 2, progress = FALSE)
boot_ci(bb, type = c("perc", "stud", "bca"))

\donttest{
# The double block bootstrap, inner resamples through a column statistic.
boot_ci(b, type = "calibrated", R2 = 199, batch = colMeans, progress = FALSE)
}
# boot.ci's studentized interval, from variances ximra computes.
boot::boot.ci(with_variances(b), type = "stud")
}
\keyword{htest}
\keyword{ts}
