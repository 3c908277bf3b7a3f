\name{block_length}
\alias{block_length}
\alias{print.ximra_block_length}
\alias{as.double.ximra_block_length}
\title{Automatic Block Lengths for the Block Bootstraps}
\description{
  Data-driven block lengths.  The default, \code{method = "pw"}, is the
  plug-in of Politis and White (2004) with the correction of Patton, Politis
  and White (2009) for the variance of the mean, for the stationary and the
  circular (and moving) block bootstraps; \code{scheme = "seasonal"} turns it
  into a number of whole periods for the seasonal scheme.
  \code{method = "tapered"} is the same plug-in with the constants of the
  tapered block bootstrap (Paparoditis and Politis 2001).  \code{"hhj"} (Hall,
  Horowitz and Jing 1995) and \code{"nppi"} (Lahiri, Furukawa and Lee 2007)
  choose the length for any statistic and for the quantity the bootstrap is
  to estimate: its bias, its variance or its distribution function.
}
\usage{
block_length(x, method = c("pw", "hhj", "nppi", "tapered"), statistic = mean, ...,
             scheme = NULL, target = c("variance", "bias", "one-sided", "two-sided"),
             max_len = NULL, round = FALSE, pilot = NULL, sub_len = NULL,
             del_len = NULL, R = NULL, taper = 0.43, period = NULL,
             batch = FALSE)

\method{print}{ximra_block_length}(x, \dots)
\method{as.double}{ximra_block_length}(x, \dots)
}
\arguments{
  \item{x}{a numeric vector, a univariate or multivariate time series, or a
    numeric matrix whose rows are the time points (the plug-in rules read a
    data frame of numeric columns as that matrix, as \code{ts_boot()}
    does).  At least 8 values per
    series, no infinite values, and no constant series.  \code{"pw"} (without
    \code{scheme = "seasonal"}) and \code{"tapered"} take missing values: the
    autocovariances are those of the available pairs, as
    \code{acf(x, na.action = na.pass)} gives them, and \eqn{n} is the number
    of observed values, and a message (of class
    \code{"ximra_block_len_missing"}) says so; the other rules need a
    complete series.  For
    \code{"pw"} and \code{"tapered"} each column is a series of its own; for
    \code{"hhj"} and \code{"nppi"} the statistic receives the resampled rows.
    For the methods, a result of \code{block_length()}.}
  \item{method}{the rule: \code{"pw"}, \code{"hhj"}, \code{"nppi"} or
    \code{"tapered"}.}
  \item{statistic}{for \code{"hhj"} and \code{"nppi"}: a function of the
    series (or, with \code{batch = TRUE}, of a matrix whose columns are
    series) returning a single number.  The other methods choose the length
    for the mean: giving them another statistic, or arguments in \code{\dots},
    is an error.}
  \item{\dots}{further arguments of \code{statistic}.}
  \item{scheme}{for \code{"hhj"}: \code{"moving"} (the default),
    \code{"circular"} or \code{"stationary"}; for \code{"nppi"}:
    \code{"moving"} or \code{"circular"}; for \code{"pw"}: \code{NULL} or
    \code{"seasonal"}.}
  \item{target}{for \code{"hhj"} and \code{"nppi"}: what the bootstrap is to
    estimate, \code{"variance"} or \code{"bias"} of the statistic, or the
    \code{"one-sided"} or \code{"two-sided"} distribution function of
    \eqn{\sqrt{n}(T - \theta)}{sqrt(n) (T - theta)}.}
  \item{max_len}{\code{NULL} or a single number of at least 1: the upper
    bound on the block length.  \code{NULL} uses the bound
    \eqn{\lceil \min(3\sqrt{n}, n/3) \rceil}{ceiling(min(3 sqrt(n), n/3))}.}
  \item{round}{\code{TRUE} to round the lengths up to whole numbers.}
  \item{pilot}{the pilot length of \code{"hhj"} (default
    \eqn{n^{1/5}}{n^(1/5)} rounded) or the initial length of \code{"nppi"}
    (default \eqn{\max(2, n^{1/(r+4)})}{max(2, n^(1/(r+4)))} rounded).}
  \item{sub_len}{the subsample length \eqn{m} of \code{"hhj"}, between 3 and
    \eqn{n - 1} (default \eqn{n^{1/5} n^{1/k}}{n^(1/5) n^(1/k)} rounded).}
  \item{del_len}{the number of blocks the jackknife-after-bootstrap of
    \code{"nppi"} deletes at a time (default
    \eqn{C n^{1/3} l^{2/3}}{C n^(1/3) l^(2/3)} rounded down, \eqn{C = 1} for
    bias and variance, 0.1 for distribution functions).}
  \item{R}{the number of inner resamples: for \code{"hhj"} per subsample and
    candidate length (default 100; the whole series gets at least 1000), for
    \code{"nppi"} the first-level resamples at \eqn{l} and again at \eqn{2l}
    (default 5000).  Not used when the rule is exact (see Details).}
  \item{taper}{the parameter \eqn{c} of the trapezoid taper, in
    \eqn{(0, 1/2]}{(0, 1/2]}; 0.43 as recommended by Paparoditis and Politis.}
  \item{period}{for \code{scheme = "seasonal"}: the period, by default
    \code{frequency(x)}.}
  \item{batch}{\code{TRUE} if \code{statistic} takes a matrix whose columns are
    resamples and returns one value per column (\code{colMeans}, say): much
    faster for the resampling rules.  Univariate series only.}
}
\details{
  \emph{Politis-White.}  For a series \eqn{x_1, \ldots, x_n}{x[1], ..., x[n]}
  with mean \eqn{\bar x}{xbar}, the sample autocovariances are
  \deqn{\hat R(k) = \frac{1}{n} \sum_{t=1}^{n-k} (x_t - \bar x)(x_{t+k} - \bar x)}{R(k) = (1/n) sum_{t=1}^{n-k} (x[t] - xbar) (x[t+k] - xbar)}
  and \eqn{\hat\rho(k) = \hat R(k) / \hat R(0)}{rho(k) = R(k) / R(0)}.
  With \eqn{K_n = \max(5, \lceil \sqrt{\log_{10} n} \rceil)}{K = max(5, ceiling(sqrt(log10(n))))},
  the lags examined are \eqn{1, \ldots, L}{1, ..., L} with
  \eqn{L = \min(n - 1, \lceil \sqrt{n} \rceil + K_n)}{L = min(n - 1, ceiling(sqrt(n)) + K)}.
  \eqn{\hat m}{m} is the smallest positive integer such that
  \eqn{|\hat\rho(\hat m + j)| < 2 \sqrt{\log_{10} n / n}}{|rho(m + j)| < 2 sqrt(log10(n) / n)}
  for \eqn{j = 1, \ldots, K_n}{j = 1, ..., K}, searched among
  \eqn{\hat m \le L - K_n}{m <= L - K}.  The bandwidth is
  \eqn{M = \min(2 \hat m, L)}{M = min(2 m, L)}, or \eqn{M = L} when no such
  \eqn{\hat m}{m} exists.  With the flat-top trapezoid window
  \eqn{\lambda(t) = 1}{lambda(t) = 1} for \eqn{|t| \le 1/2}{|t| <= 1/2},
  \eqn{2(1 - |t|)}{2 (1 - |t|)} for \eqn{1/2 \le |t| \le 1}{1/2 <= |t| <= 1}
  and 0 otherwise,
  \deqn{\hat G = \sum_{|k| \le M} \lambda(k/M)\, |k|\, \hat R(k), \qquad
        \hat g(0) = \sum_{|k| \le M} \lambda(k/M)\, \hat R(k),}{G = sum_{|k| <= M} lambda(k/M) |k| R(k),   g(0) = sum_{|k| <= M} lambda(k/M) R(k),}
  \eqn{\hat D_{SB} = 2 \hat g(0)^2}{D_SB = 2 g(0)^2},
  \eqn{\hat D_{CB} = \frac{4}{3} \hat g(0)^2}{D_CB = (4/3) g(0)^2} and
  \deqn{\hat b_{opt} = \left( \frac{2 \hat G^2}{\hat D} \right)^{1/3} n^{1/3}.}{b = (2 G^2 / D)^(1/3) n^(1/3).}
  The moving block bootstrap has the circular one's optimal length.  Each
  estimate is bounded by 1 and \code{max_len}; one that is not finite
  (\eqn{\hat g(0) = 0}{g(0) = 0}) is set to \code{max_len}.  For an AR(1)
  series with coefficient \eqn{\phi}{phi},
  \eqn{G / g(0) = 2\phi / (1 - \phi^2)}{G / g(0) = 2 phi / (1 - phi^2)}, hence
  \eqn{b_{SB} = (2\phi / (1 - \phi^2))^{2/3} n^{1/3}}{b_SB = (2 phi / (1 - phi^2))^(2/3) n^(1/3)}
  and \eqn{b_{CB} = (3/2)^{1/3} b_{SB}}{b_CB = (3/2)^(1/3) b_SB}.

  \emph{Seasonal} (\code{scheme = "seasonal"}): blocks of whole periods.  A
  block that spans whole periods keeps every within-period pattern and
  starts at the season the scheme requires, and for a periodically stationary
  series the sums over the \eqn{\lfloor n/d \rfloor}{floor(n/d)} whole
  periods form a stationary series whose mean is, up to the factor
  \eqn{d}, the overall mean.  The rule is therefore the Politis-White
  circular length of the series of period sums (at least 8 of them),
  rounded up, in periods: the length is \eqn{d} times that number (at least
  one period, at most the largest multiple of \eqn{d} within
  \code{max_len}).  With \code{period = 1} it is the Politis-White rule.

  \emph{Tapered} (\code{"tapered"}): the tapered block bootstrap's variance
  estimate of the mean is a lag-window estimate whose window \eqn{v} is the
  self-convolution of the taper \eqn{w}, normalised to \eqn{v(0) = 1}.  Its
  bias is \eqn{B / l^2}{B / l^2} with
  \eqn{B = \frac{v''(0)}{2} \sum_k k^2 R(k)}{B = (v''(0)/2) sum_k k^2 R(k)}
  and its variance \eqn{D l / n}{D l / n} with
  \eqn{D = 2 g(0)^2 \int v^2}{D = 2 g(0)^2 int v^2}, so the MSE is smallest at
  \deqn{l_{opt} = (4 B^2 / D)^{1/5} n^{1/5}.}{l = (4 B^2 / D)^(1/5) n^(1/5).}
  For the trapezoid taper with parameter \eqn{c},
  \eqn{|v''(0)| = (2/c) / (1 - 4c/3)}{|v''(0)| = (2/c) / (1 - 4c/3)} exactly
  and \eqn{\int v^2}{int v^2} is computed numerically (0.5496 at
  \eqn{c = 0.43}{c = 0.43}); \eqn{\sum_k k^2 R(k)}{sum_k k^2 R(k)} and
  \eqn{g(0)} are the flat-top estimates above with the same bandwidth.  For
  an AR(1), \eqn{\sum_k k^2 R(k) / g(0) = 2\phi / (1 - \phi)^2}{sum k^2 R(k) / g(0) = 2 phi / (1 - phi)^2}.

  In what follows \eqn{\varphi(l)}{phi(l)} is the block bootstrap estimate,
  with blocks of length \eqn{l}, of the target: \eqn{n} times the bootstrap
  variance of the statistic \eqn{T}, \eqn{n} times its bootstrap bias, the
  bootstrap probabilities that \eqn{\sqrt{n}(T^* - T)}{sqrt(n) (T* - T)} is
  at most its 5\% and its 95\% points (one-sided), or that its absolute value
  is at most its 90\% point (two-sided); the points are those of a first
  bootstrap of the whole series (the pilot's for \code{"hhj"}, the first
  level's for \code{"nppi"}) and stay fixed.  For a subsample of length
  \eqn{m} the same quantities are taken with \eqn{m} in place of \eqn{n}.
  Resamples have the length of the series they resample, the last block cut
  short.  For the sample mean (\code{statistic = mean}, or
  \code{colMeans} with \code{batch = TRUE}) under the variance target every
  estimate has a closed form, the limit of infinitely many resamples, and the
  rules use it (for a matrix \code{x}, on \code{rowMeans(x)}, whose mean is
  \code{mean(x)}): with \eqn{S_i}{S[i]} the sums of the \eqn{N} blocks,
  \eqn{\varphi(l) = N^{-1} \sum_i (S_i - \bar S)^2 / l}{phi(l) = mean((S - mean(S))^2) / l}
  for the moving and circular schemes, and the formula of Politis and Romano
  (1994, Lemma 1) for the stationary scheme.  Other statistics and targets
  are resampled, with the blocks' starts drawn by \code{sample.int} (and the
  stationary scheme's lengths by \code{rgeom}), so \code{set.seed} makes
  every choice reproducible.

  \emph{Hall-Horowitz-Jing} (\code{"hhj"}), as published: (1) with the
  pilot \eqn{l^*}{l*}, \eqn{\varphi_n = \varphi(l^*)}{phi_n = phi(l*)} on the
  whole series; (2) for every overlapping subsample
  \eqn{i = 1, \ldots, n - m + 1}{i = 1, ..., n - m + 1} and every candidate
  \eqn{l = 1, \ldots, m - 1}{l = 1, ..., m - 1}, the estimate
  \eqn{\varphi_{i,m}(l)}{phi_im(l)} on subsample \eqn{i}; (3) \eqn{l_m}
  minimises \eqn{\sum_i (\varphi_{i,m}(l) - \varphi_n)^2}{sum_i (phi_im(l) - phi_n)^2};
  (4) \eqn{l_n = \mathrm{round}((n/m)^{1/k} l_m)}{l_n = round((n/m)^(1/k) l_m)}
  with \eqn{k = 3} for bias and variance, 4 for the one-sided and 5 for the
  two-sided distribution function, bounded by \code{max_len}; (5)
  \eqn{l^* = l_n}{l* = l_n} and again from (1) until \eqn{l_n} no longer
  changes (at most 20 times; a cycle stops at its last value, and the result
  says so).  The subsample estimates do not depend on the pilot and are
  computed once.  HHJ require \eqn{m \to \infty}{m -> infinity} with
  \eqn{m = o(n)}; the default subsample length
  \eqn{n^{1/5} n^{1/k}}{n^(1/5) n^(1/k)} and pilot \eqn{n^{1/5}}{n^(1/5)}
  are those the \pkg{blocklength} package uses (40 and 4 at
  \eqn{n = 1000}{n = 1000}).  The stationary scheme's candidates are whole
  mean block lengths.

  \emph{Nonparametric plug-in} (\code{"nppi"}), for a target whose
  estimator has bias about \eqn{C_2 / l}{C2 / l} and variance about
  \eqn{C_1 l^r / n}{C1 l^r / n} (\eqn{r = 1} for bias and variance, 2 for
  the one-sided distribution function, 3 for the two-sided one, whose
  estimator's variance is of order \eqn{l^3/n}{l^3 / n}, so that both rules
  choose lengths of order \eqn{n^{1/5}}{n^(1/5)} for it, the order of HHJ's
  \eqn{k = 5}): (1) the initial \eqn{l} and the estimates
  \eqn{\varphi(l)}{phi(l)} and \eqn{\varphi(2l)}{phi(2l)}; (2)
  \eqn{\hat B = 2(\varphi(l) - \varphi(2l))}{B = 2 (phi(l) - phi(2l))}; (3)
  the jackknife-after-bootstrap variance (Lahiri 2002): of the \eqn{N}
  blocks of length \eqn{l} (\eqn{n - l + 1} moving, \eqn{n} circular),
  each run of \eqn{m} consecutive blocks
  (\eqn{j = 1, \ldots, N - m + 1}{j = 1, ..., N - m + 1}) is deleted in
  turn, \eqn{\varphi_{(j)}}{phi_(j)} is the estimate from the first-level
  resamples that use none of the deleted blocks (no new resampling),
  \eqn{\tilde\varphi_j = (N \varphi(l) - (N - m)\varphi_{(j)}) / m}{phi~_j = (N phi(l) - (N - m) phi_(j)) / m}
  and \eqn{\hat V = \frac{m}{N - m}\,\mathrm{mean}_j (\tilde\varphi_j - \varphi(l))^2}{V = m / (N - m) mean_j (phi~_j - phi(l))^2};
  (4) \eqn{C_1 = n \hat V / l^r}{C1 = n V / l^r},
  \eqn{C_2 = l \hat B}{C2 = l B} and
  \deqn{l_{opt} = \left(\frac{2 C_2^2}{r C_1}\right)^{1/(r+2)} n^{1/(r+2)},}{l = (2 C2^2 / (r C1))^(1/(r+2)) n^(1/(r+2)),}
  bounded by 1 and \code{max_len} and rounded up.  The one-sided target has
  two points; their \eqn{C_2^2}{C2^2} and \eqn{C_1} are added, which
  minimises the sum of the two MSEs.  For the mean under the variance target
  \eqn{\varphi_{(j)}}{phi_(j)} is exact too (the variance of the sums of the
  blocks kept), so the rule has no Monte Carlo error.  Otherwise it uses
  first-level resamples and their blocks; a run that fewer than two of
  them avoid (one, for the bias and distribution targets) is left out.  The
  Monte Carlo error of each \eqn{\varphi_{(j)}}{phi_(j)} enters
  \eqn{\hat V}{V} multiplied by \eqn{(N - m)/m}, and few resamples avoid a
  run (a resample of \eqn{b = \lceil n/l \rceil} blocks avoids it with
  probability \eqn{(1 - m/N)^b}{(1 - m/N)^b}, about
  \eqn{e^{-m/l}}{exp(-m/l)}), so three things are done against it
  (Lahiri 2002; Lahiri, Furukawa and Lee 2007 leave the Monte Carlo size to
  the user).  The number of resamples is \code{R} (5000 by default) or
  the number that lets every run be avoided by about 100 of them, if
  larger.  Under the variance target, for a statistic whose influence
  values can be estimated (see below), the same resamples' means of the
  influence values serve as a control variate (Davison and Hinkley 1997,
  sect. 9.3): their estimates \eqn{\varphi(l)}{phi(l)},
  \eqn{\varphi(2l)}{phi(2l)} and \eqn{\varphi_{(j)}}{phi_(j)} are known in
  closed form, and the difference between the closed form and the
  resampled value is added to the statistic's, which removes the Monte
  Carlo error the statistic shares with its linear part (all of it for the
  mean).  Finally the Monte Carlo variance left,
  \eqn{(N - m)/m} times the spread of a replicate's contribution times the
  mean of \eqn{1/c_j - 1/R} over the runs' counts \eqn{c_j}, is
  subtracted from \eqn{\hat V}{V} (floored at a twentieth of it), and a
  warning says when it was more than nine tenths.  On an AR(1) with
  \eqn{\phi = 0.6}{phi = 0.6}, \eqn{n = 400}, the rule by resampling
  returns the exact rule's length for the mean (\code{bench/nppi-resampled.R});
  for the median the control variate removes less, and the choice varies
  from run to run.  The stationary scheme is not offered: the published
  jackknife-after-bootstrap deletes blocks of fixed length.

  \emph{Influence values} of a statistic, used above and by
  \code{\link{ts_boot}}'s \code{"auto"} length for a statistic other than
  the mean: the centred data for the mean, the centred squares for
  \code{stats::var}, and otherwise, for a statistic that ignores the order
  of the observations (rows; checked by a reversal and a shuffle), the
  delete-one jackknife values \eqn{(n - 1)(\bar t_{(\cdot)} - t_{(i)})}.  A
  statistic of the order of the values (an autocorrelation of the series
  itself; give it as a statistic of rows with \code{m > 1}) has none.

  \emph{The \pkg{blocklength} package} implements the same two rules in
  plain R; as its code reads, its \code{hhj} compares, between the
  subsamples and the whole series, the bootstrap mean of the resamples'
  sample variance (\code{stats::var}) whatever the statistic of interest,
  a quantity that is not rescaled from \eqn{m} to \eqn{n}, and its
  \code{nppi} draws resamples of about \eqn{n l} values instead of \eqn{n}
  and puts the parentheses of the final formula elsewhere.  Its choices
  therefore differ from the papers' and from these (at \eqn{n = 1000} on an
  AR(1) with \eqn{\phi = 0.6}{phi = 0.6}, whose optimum is about 17: its
  \code{hhj} 3, its \code{nppi} 0.9; here 12 and 16).
}
\value{
  For \code{"pw"} and \code{"tapered"}: a numeric matrix with one row per
  series (named after the columns of \code{x}, if they have names) and the
  columns \code{"stationary"} (the mean block length of the stationary
  bootstrap) and \code{"circular"} (the block length of the circular and
  moving block bootstraps), or \code{"seasonal"} (\code{scheme =
  "seasonal"}, whole periods), or \code{"tapered"}.  With
  \code{round = TRUE} the values are whole numbers of at least 1.

  For \code{"hhj"} and \code{"nppi"}: an object of class
  \code{"ximra_block_length"}, a list with \code{len} (the chosen length,
  whole except for the stationary scheme without \code{round}),
  \code{method}, \code{scheme}, \code{target}, \code{n}, \code{exact}
  (\code{TRUE} when no inner resampling was needed) and \code{details}: for
  \code{"hhj"} the pilot, \code{sub_len}, \code{k}, the iterations and
  their \code{path}, \code{converged}, the candidate \code{grid} and the
  last \code{mse}; for \code{"nppi"} \code{l}, \code{del_len}, \code{r},
  \code{phi_l}, \code{phi_2l}, \code{bias}, \code{variance}, \code{c1},
  \code{c2}, the unrounded choice \code{raw}, the number of runs and of
  runs used, and \code{noise_share}, the estimated Monte Carlo share of the
  variance.  \code{as.numeric()} gives \code{len}; the object can be passed
  as \code{block_len} to \code{\link{ts_boot}}, \code{\link{block_resample}}
  and \code{\link{stationary_resample}}, which also accept
  \code{block_len = "hhj"} or \code{"nppi"} (the rule for the mean's
  variance).
}
\references{
  Hall, P., Horowitz, J. L. and Jing, B.-Y. (1995).  On blocking rules for the
  bootstrap with dependent data.  \emph{Biometrika}, \bold{82}, 561--574.

  Davison, A. C. and Hinkley, D. V. (1997).  \emph{Bootstrap Methods and
  their Application}.  Cambridge University Press.

  Lahiri, S. N. (2002).  On the jackknife-after-bootstrap method for
  dependent data and its consistency properties.  \emph{Econometric Theory},
  \bold{18}, 79--98.

  Lahiri, S. N. (2003).  \emph{Resampling Methods for Dependent Data}.
  Springer, chapter 7.

  Lahiri, S. N., Furukawa, K. and Lee, Y.-D. (2007).  A nonparametric plug-in
  rule for selecting optimal block lengths for block bootstrap methods.
  \emph{Statistical Methodology}, \bold{4}, 292--321.

  Paparoditis, E. and Politis, D. N. (2001).  Tapered block bootstrap.
  \emph{Biometrika}, \bold{88}, 1105--1119.

  Politis, D. N. (2003).  Adaptive bandwidth choice.
  \emph{Journal of Nonparametric Statistics}, \bold{15}, 517--533.

  Politis, D. N. and Romano, J. P. (1994).  The stationary bootstrap.
  \emph{Journal of the American Statistical Association}, \bold{89},
  1303--1313.

  Politis, D. N. and White, H. (2004).  Automatic block-length selection for
  the dependent bootstrap.  \emph{Econometric Reviews}, \bold{23}, 53--70.

  Patton, A., Politis, D. N. and White, H. (2009).  Correction to
  \dQuote{Automatic block-length selection for the dependent bootstrap} by
  D. Politis and H. White.  \emph{Econometric Reviews}, \bold{28}, 372--375.
}
\seealso{
  \code{\link{field_block_dim}} for random fields.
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

# statistic-aware rules; for the mean's variance they are exact and fast
block_length(ar1, "hhj")
block_length(ar1, "nppi", scheme = "circular")
# a statistic that is resampled, vectorised over resample columns
x <- ar1[1:120]
set.seed(2)
block_length(x, "hhj", statistic = function(m) apply(m, 2, median),
             batch = TRUE, R = 20)

# tapered blocks: the length grows as n^(1/5)
block_length(ar1, "tapered")
# whole years for a monthly series
block_length(log(AirPassengers), scheme = "seasonal")
}
\keyword{ts}
