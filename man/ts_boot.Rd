\name{ts_boot}
\alias{ts_boot}
\title{Bootstrap of a Statistic of a Time Series}
\description{
  Applies a statistic to \code{R} bootstrap resamples of a time series and
  returns the replicates as an object of class \code{"boot"}.  The first
  eleven arguments are those of \code{\link[boot]{tsboot}}, by name, position
  and meaning, so a \code{tsboot} call runs unchanged with \code{ts_boot} in
  its place; ximra's own schemes and options come as named arguments after
  \code{\dots}.
}
\usage{
ts_boot(tseries, statistic, R, l = NULL,
        sim = c("moving", "circular", "nonoverlapping", "stationary", "seasonal",
                "regen", "markov", "sieve", "fixed", "geom", "model", "scramble",
                "tapered", "wild", "local"),
        endcorr = TRUE, n.sim = NROW(tseries), orig.t = TRUE,
        ran.gen = NULL, ran.args = NULL, norm = TRUE, ...,
        parallel = c("no", "multicore", "snow", "future"),
        ncpus = getOption("boot.ncpus", 1L), cl = NULL,
        block_len = NULL, period = NULL, atom = NULL, regen = NULL,
        h = NULL, order = NULL, keep_indices = FALSE, m = 1L, var_t = FALSE,
        taper = NULL, extended = NULL, kernel = NULL, times = NULL, B = NULL,
        panel = NULL, progress = interactive(), batch = FALSE, threads = NULL,
        rng = c("xoshiro", "r"))
}
\arguments{
  \item{tseries}{the series: a numeric vector, a \code{ts} or \code{mts}
    series, a numeric matrix or a data frame of numeric columns whose rows
    are the time points; integer values stay integer.  No infinite value;
    missing values pass through to the statistic under the schemes that
    copy values (see Missing values in Details).  For \code{sim = "model"}, anything
    \code{ran.gen} accepts.}
  \item{statistic}{a function whose first argument is a resample (see
    \sQuote{What the statistic receives}) and which returns a numeric
    vector of the same length for every resample, or the name of one.  The
    base functions \code{mean}, \code{colMeans}, \code{var}, \code{sd},
    \code{median} and \code{quantile}, and the names \code{"acf"},
    \code{"acvf"} and \code{"cv"}, are built in: the native engine computes
    them without handing the resample to R (see
    \code{\link{builtin_statistics}}).}
  \item{R}{the number of bootstrap replicates.}
  \item{l}{the block length (the mean block length for the stationary
    scheme), as in \code{tsboot}; \code{block_len} is the same argument
    under ximra's name.  A whole number between 1 and the number of
    observations, or \code{"auto"} (the Politis-White rule; whole cycles
    for the seasonal scheme), or \code{"hhj"} or \code{"nppi"}, the
    statistic-aware rules of \code{\link{block_length}} applied to
    \code{statistic} (with the arguments in \code{\dots}), or a result of
    \code{block_length()} (the plug-in rules' matrix gives the length of its
    column for the scheme: \code{"stationary"} for the stationary scheme,
    \code{"circular"} for the fixed-length ones, the longest over the
    series); \code{NULL} means \code{"auto"} for the
    fixed-length and stationary schemes and one cycle for the seasonal
    one.  For \code{sim = "fixed"} a fractional \code{l} is taken as
    \code{tsboot} takes it: each block holds \code{ceiling(l)} values, at
    the positions \code{seq(a, a + l - 1, length.out = ceiling(l))}
    truncated to whole numbers, so that its first value comes twice; the
    start \code{a} is uniform over the \eqn{n} positions (over
    \code{floor(n - l + 1)} with \code{endcorr = FALSE}).}
  \item{sim}{the scheme: ximra's names first, then tsboot's (see
    \sQuote{Schemes}).  When \code{sim} is not given it is \code{"model"}
    if \code{ran.gen} is given, as in \code{tsboot}, and \code{"moving"}
    otherwise.}
  \item{endcorr}{for \code{sim = "fixed"}: \code{TRUE} (tsboot's default)
    for blocks that wrap around the end of the series (the circular
    scheme), \code{FALSE} for blocks inside the series (the moving scheme).
    For \code{sim = "seasonal"}: \code{FALSE} keeps every block inside the
    series.}
  \item{n.sim}{the length of each resample (for \code{"model"}, the value
    passed to \code{ran.gen}).}
  \item{orig.t}{\code{FALSE} not to apply \code{statistic} to
    \code{tseries}; \code{t0} is then \code{NULL}, as in \code{tsboot}.}
  \item{ran.gen}{a function \code{(tseries, n.sim, ran.args)}.  With
    \code{sim = "model"} it makes each resample from \code{tseries}; with a
    block scheme it is applied to every block resample
    (post-blackening).}
  \item{ran.args}{passed to \code{ran.gen} as its third argument.}
  \item{norm}{for \code{sim = "scramble"}: \code{TRUE} for normal margins,
    \code{FALSE} for the series' own values (see
    \code{\link{scramble_resample}}).}
  \item{\dots}{further arguments passed to \code{statistic}, and to nothing
    else, under any name, as \code{tsboot} passes them: a statistic whose
    own \code{\dots} is open receives every name.  A name the statistic
    cannot take (it declares no such argument and has no \code{\dots}, or
    it is a base R function such as \code{mean} or \code{sum}, whose
    \code{\dots} feeds only its methods or holds data) is an error, which
    suggests the argument a name looks meant for (\code{x}, \code{n},
    \code{type}, the start of one of the arguments below, which R matches
    only in full, or a near miss of an argument of \code{ts_boot} or
    \code{tsboot}, such as \code{block_length} for \code{block_len}).}
  \item{parallel, ncpus, cl}{as in \code{tsboot}: \code{"no"},
    \code{"multicore"} (forked workers, not on Windows) or \code{"snow"}
    (a cluster of R processes, \code{cl} or \code{ncpus} local ones); and
    \code{"future"}: the workers of the plan set with \code{future::plan()}
    (multisession, cluster, or a scheduler through future.batchtools), which
    decides their number; it needs the future package.  When
    \code{parallel} is not given, \code{getOption("boot.parallel", "no")}.
    The replicates do not depend on these settings (see
    \sQuote{Replicates}).}
  \item{block_len}{the block length under ximra's name: give \code{l} or
    \code{block_len}, not both.}
  \item{period}{for \code{"seasonal"}: the number of seasons in a cycle, at
    least 2; \code{NULL} takes \code{frequency(tseries)}, and a series of
    frequency 1 then needs \code{period}.}
  \item{atom, regen}{for \code{"regen"}: the atom or the regeneration
    indicator (see \code{\link{regen_blocks}}).}
  \item{h}{for \code{"markov"}: the bandwidth; \code{NULL} takes
    \code{bw.nrd0(tseries)}.}
  \item{order}{for \code{"sieve"}: the autoregressive order; \code{NULL}
    chooses it by AIC.}
  \item{keep_indices}{\code{TRUE} to keep the time indices of every
    resample, for \code{\link{boot.array}}; block schemes only.  The
    replicates are the same either way.}
  \item{m}{for the block schemes: with \code{m > 1} the blocks are blocks
    of the rows \eqn{(x_t, \ldots, x_{t+m-1})}, and the statistic receives
    that matrix (see \code{\link{boot_ci}}, Blocks of blocks).}
  \item{var_t}{\code{TRUE} to append the studentizing variances of
    \code{\link{with_variances}}, for \code{boot.ci(type = "stud")}.}
  \item{taper, extended}{for \code{"tapered"}: the trapezoid's parameter c
    (\code{NULL}: 0.43) and whether to use the extended scheme for general
    statistics (\code{NULL}: \code{FALSE}); \code{taper} also shapes the
    \code{"trapezoid"} kernel of \code{"wild"}.}
  \item{kernel, times}{for \code{"wild"}: the multipliers' covariance
    kernel (\code{NULL}: \code{"bartlett"}) and the time stamps of an
    irregularly observed series.}
  \item{B}{for \code{"local"}: the relative half-width of the window of
    block starts (\code{NULL}: 0.1).}
  \item{panel}{for a list of series: \code{"aligned"} (\code{NULL}) or
    \code{"independent"} (see \code{\link{panels}}).}
  \item{progress}{\code{TRUE} to show a progress bar over the replicates.}
  \item{batch}{\code{TRUE} to hand \code{statistic} the resamples of a
    chunk at once, for a vectorised statistic such as \code{colMeans} (see
    \sQuote{Batches of resamples}).}
  \item{threads}{the number of threads of the native engine for a built-in
    statistic; \code{NULL} takes \code{getOption("ximra.threads")}, and
    without it half the cores (at most 8; at most 2 under
    \command{R CMD check}).  The replicates do not depend on it.  The
    engine uses fewer threads when their space for one resample each would
    not fit in the memory the system reports available (or in
    \code{getOption("ximra.memory")} bytes, when set); a run whose
    replicates cannot fit at all is refused before it starts.}
  \item{rng}{the generator of the resampling streams of the moving,
    circular, nonoverlapping and stationary schemes (see \sQuote{Random
    streams}): \code{"xoshiro"}, one xoshiro256++ stream per replicate, or
    \code{"r"}, R's own generator in chunks of L'Ecuyer-CMRG streams, as
    in earlier versions.  An aligned panel draws its rows as the matrix of
    its series does; the other schemes, an independent panel and a
    \code{ran.gen} always draw from R's generator.}
}
\details{
  \subsection{Schemes}{
    \tabular{lll}{
      \code{sim} \tab scheme \tab arguments it uses \cr
      \code{"moving"} \tab moving blocks (\code{\link{block_resample}}) \tab \code{l}, \code{n.sim}, \code{ran.gen}, \code{keep_indices} \cr
      \code{"circular"} \tab circular blocks \tab as \code{"moving"} \cr
      \code{"nonoverlapping"} \tab non-overlapping blocks \tab as \code{"moving"} \cr
      \code{"stationary"} \tab stationary bootstrap (\code{\link{stationary_resample}}) \tab as \code{"moving"} (\code{l} is the mean) \cr
      \code{"seasonal"} \tab seasonal blocks (\code{\link{seasonal_resample}}) \tab as \code{"moving"}, \code{period}, \code{endcorr} \cr
      \code{"regen"} \tab regenerative bootstrap (\code{\link{regen_resample}}) \tab \code{atom} or \code{regen}, \code{n.sim} \cr
      \code{"markov"} \tab smoothed Markov bootstrap (\code{\link{markov_resample}}) \tab \code{h} \cr
      \code{"sieve"} \tab autoregressive sieve (\code{\link{sieve_resample}}) \tab \code{order}, \code{n.sim} \cr
      \code{"fixed"} \tab tsboot's fixed blocks: \code{"circular"}, or \code{"moving"} with \code{endcorr = FALSE} \tab as \code{"moving"}, \code{endcorr} \cr
      \code{"geom"} \tab tsboot's geometric blocks: \code{"stationary"} \tab as \code{"moving"} \cr
      \code{"model"} \tab \code{ran.gen(tseries, n.sim, ran.args)} \tab \code{ran.gen}, \code{ran.args}, \code{n.sim} \cr
      \code{"scramble"} \tab phase scrambling (\code{\link{scramble_resample}}) \tab \code{norm} \cr
      \code{"tapered"} \tab tapered blocks (\code{\link{tapered_resample}}) \tab \code{l}, \code{n.sim}, \code{taper}, \code{extended} \cr
      \code{"wild"} \tab dependent wild bootstrap (\code{\link{wild_resample}}; \code{l} is the bandwidth) \tab \code{l}, \code{kernel}, \code{times}, \code{taper} \cr
      \code{"local"} \tab local block bootstrap (\code{\link{local_resample}}) \tab \code{l}, \code{n.sim}, \code{B}
    }
    The block schemes also take \code{m} (blocks of blocks) and
    \code{var_t}; \code{"regen"} takes \code{var_t}.  A list of series
    (a panel, see \code{\link{panels}}) goes to the block, tapered, wild
    and local schemes with \code{panel}.
    Every scheme also takes \code{orig.t}, the parallel options and
    \code{progress}.  An argument given (with a value other than
    \code{NULL}) to a scheme that does not use it is an error that names
    the schemes that do: nothing is silently ignored.  A value that states
    what the scheme does anyway is accepted: \code{endcorr = TRUE} for the
    schemes that wrap around the end, \code{n.sim} equal to the series'
    length for \code{"markov"} and \code{"scramble"}.  \code{"regen"} and
    \code{"markov"} need a univariate series; \code{"sieve"} fits a vector
    autoregression (Yule-Walker, \code{\link[stats]{ar}}) to a matrix
    series and resamples rows of its residuals; \code{"scramble"} scrambles
    the columns of a matrix series with one set of phases.
  }
  \subsection{From tsboot to ts_boot}{
    \tabular{lll}{
      \code{tsboot} \tab \code{ts_boot} \tab note \cr
      \code{tsboot(x, f, R, l, sim = "fixed")} \tab the same call \tab circular blocks, as \code{sim = "circular"} \cr
      \code{..., sim = "fixed", endcorr = FALSE} \tab the same call \tab moving blocks, as \code{sim = "moving"} \cr
      \code{..., sim = "geom"} \tab the same call \tab the stationary bootstrap, as \code{sim = "stationary"} \cr
      \code{sim = "model", ran.gen, ran.args} \tab the same call \tab model-based resampling \cr
      \code{sim = "fixed"} or \code{"geom"} with \code{ran.gen} \tab the same call \tab post-blackening \cr
      \code{sim = "scramble", norm} \tab the same call \tab phase scrambling as tsboot's: the same distribution; with the same seed the draws differ (the replicates come from L'Ecuyer-CMRG chunk streams) \cr
      \code{orig.t = FALSE}, \code{n.sim} \tab the same \tab \cr
      \code{parallel}, \code{ncpus}, \code{cl} \tab the same \tab same replicates for any workers \cr
      \code{sim} not given \tab \code{"model"} with \code{ran.gen}, else \code{"moving"} \tab tsboot runs \code{"model"} \cr
      \code{l} not given with blocks \tab the automatic length \tab tsboot stops \cr
      \code{endcorr} with \code{"geom"} \tab an error \tab tsboot ignores it \cr
      \code{l} with \code{"model"} or \code{"scramble"} \tab an error \tab tsboot ignores it \cr
      \code{b$sim} \tab \code{"model"}; \code{b$scheme}, \code{b$sim_called} \tab see Value \cr
      \code{boot.array(b)} \tab with \code{keep_indices = TRUE} \tab see \code{\link{boot.array}} \cr
      \code{boot.ci(b)} \tab the same \tab BCa refused by both; \code{\link{boot_ci}} has it
    }
  }
  \subsection{What the statistic receives}{
    With tsboot's names \code{"fixed"} and \code{"geom"} the statistic (or
    \code{ran.gen}) receives what \code{tsboot} gives it: the resampled
    values without the time base of a \code{ts} (a numeric vector, or a
    matrix with the column names), a data frame's resampled rows, integer
    values as integers.  With ximra's block names it receives an object of
    the kind of \code{tseries}: a \code{ts} keeps its start and frequency
    (its end follows from \code{n.sim}), so \code{cycle()} and
    \code{time()} work, which the seasonal scheme relies on.  A data frame
    keeps its columns with row names \code{1:n.sim}.  \code{"scramble"}
    gives a \code{ts} on the series' time base, as \code{tsboot} does (a
    matrix series keeps its kind).  \code{"sieve"} and \code{"markov"} give
    double values in the kind of \code{tseries}; \code{"model"} gives what
    \code{ran.gen} returns.
  }
  \subsection{Block lengths}{
    \code{"auto"} takes the Politis-White choice of
    \code{\link{block_length}} (for a matrix, the largest over the columns),
    and the result records it: \code{print} shows the length and the rule.
    For a block scheme and a statistic other than \code{mean} whose
    influence values can be estimated (see \code{\link{block_length}}; the
    rows' statistic with blocks of blocks), \code{"auto"} chooses for the
    statistic instead: the MSE-optimal length of the variance estimate,
    \eqn{(2G^2/D)^{1/3} n^{1/3}} with \eqn{G = \sum |k| R(k)} and
    \eqn{D = (4/3) g(0)^2} (circular and moving; \eqn{2 g(0)^2} for the
    stationary scheme; Politis and White 2004; Lahiri 2003, ch. 7), applied
    to the influence values, the series whose spectral quantities decide the
    variance of the statistic to first order (Kunsch 1989; Buhlmann and
    Kunsch 1999 choose block lengths for general statistics through it).
    \eqn{G} and \eqn{g(0)} come from an autoregression fitted to the
    influence values by AIC (order at most \eqn{10 \log_{10} n}), not from
    flat-top windows: the centred squares of a GARCH series, the variance's
    influence values, correlate weakly at every lag but over many lags,
    which a window that stops at the first insignificant correlations
    misses.  \code{print} names this rule "plug-in rule on the
    statistic's influence values".  \code{l = "hhj"} and \code{"nppi"}
    with \code{m > 1} choose for the statistic of the rows.
    For \code{"local"} the Politis-White rule reads the series less its
    local mean, over a window long enough to leave the rule's \eqn{g(0)}
    standing (see \code{\link{local_resample}}).
    When the automatic length is 1 the block scheme is the i.i.d.
    bootstrap; a message of class \code{"ximra_block_len_one"} says so, and
    why: the series looks uncorrelated (none of the first autocorrelations
    the rule tests is significant), or it is correlated but the rule's
    weighted autocorrelations cancel, as a cycle makes them (\code{log(lynx)});
    it suggests giving \code{l}, or \code{l = "hhj"} for the schemes that
    rule serves.
    \code{suppressMessages(..., classes = "ximra_block_len_one")} silences
    it alone.
  }
  \subsection{Missing values}{
    The schemes that copy values (\code{"moving"}, \code{"circular"},
    \code{"nonoverlapping"}, \code{"stationary"}, \code{"seasonal"},
    \code{"local"} and tsboot's \code{"fixed"} and \code{"geom"}) pass
    missing values through to the statistic, as \code{tsboot} does: a
    resample holds \code{NA} wherever its blocks cover one, and the
    statistic must handle them (\code{mean(x, na.rm = TRUE)}, say).  The
    automatic length then uses the autocovariances of the available pairs,
    as \code{acf(x, na.action = na.pass)} computes them, with \eqn{n} the
    number of observed values; \code{print} says how many values were
    missing and, when the statistic gave \code{NA} on the data or on some
    replicates, that the standard error is over the finite replicates.
    The statistic-aware rules (\code{"hhj"}, \code{"nppi"}) and the
    seasonal rule need a complete series.  The schemes that make their
    resamples from all the values (\code{"sieve"}, \code{"markov"},
    \code{"regen"}, \code{"scramble"}, \code{"tapered"}) refuse missing
    values with a message; the dependent wild bootstrap (\code{sim =
    "wild"}) keeps them as missing time points (see
    \code{\link{wild_resample}}).  Infinite values are refused by every
    scheme.
  }
  \subsection{Replicates}{
    The scheme's inputs (block tables, extended series, a fit) are built
    once; each replicate costs one resample and one call of
    \code{statistic}.  The replicates are drawn in chunks of 50, each from
    its own L'Ecuyer-CMRG stream (\code{\link[parallel]{nextRNGStream}});
    the first stream is seeded by one draw from the current generator.  The
    replicates therefore follow from \code{set.seed} and do not depend on
    \code{parallel}, \code{ncpus}, \code{cl}, the future plan or
    \code{batch}: every way of running the chunks gives \code{identical()}
    replicates.  The generator kind in use is left unchanged, and its state
    is advanced by that one draw.  With \code{orig.t = FALSE} the length of
    the statistic's value comes from one trial resample, drawn with the
    generator's state restored after it.

    A worker that stops before returning its replicates (a crash or lack of
    memory in the statistic, a lost node, a failed future) is an error that
    says which chunks were lost, never a shorter \code{t}; an error in the
    statistic names the resample it met.  Socket workers and futures load
    ximra from the library this session loaded it from, then from their own
    library paths.  They also receive what the statistic and \code{ran.gen}
    use from the session, found as \pkg{future} finds a future's globals
    (with the \pkg{globals} package): the variables they take from the
    global environment, put in the worker's global environment for the run
    and removed after it, and the packages whose functions they call by
    name, attached on the worker.  The progress bar redraws at most once
    per percent and every 0.1 s; forked workers and futures report their
    counts as they go, and socket workers receive their chunks in shares of
    about a second.

    An interrupt or a time limit (\code{setTimeLimit}) stops a run within
    about a second under every back end and is reported as itself, not as
    a failure of the statistic or a lost worker.  Workers on this machine
    are told to stop and their unfinished chunks are dropped, so the
    cluster or the future plan is ready for the next call; remote workers
    finish their share first.
  }
  \subsection{Built-in statistics}{
    A built-in statistic (see \code{\link{builtin_statistics}}) with the
    moving, circular, nonoverlapping or stationary scheme (also as
    \code{"fixed"} or \code{"geom"}, and with blocks of blocks) of a double
    series without missing values runs in the native engine, on
    \code{threads} threads, when \code{parallel = "no"}, no \code{ran.gen}
    post-blackens, the block length is whole (tsboot's fractional lengths
    run in R) and the generator's \code{normal.kind} and
    \code{sample.kind} are R's defaults, \code{"Inversion"} and
    \code{"Rejection"} (under other kinds the R path draws).  With
    \code{keep_indices = TRUE} the engine writes the indices too.  It draws the chunk streams the R path
    draws and computes each value as the R function does, so the
    replicates and \code{.Random.seed} are \code{identical()} to those of
    the same statistic written as \code{function(x) mean(x)}, which runs in
    R.  Any other case runs in R as described above.
  }
  \subsection{Random streams}{
    Either way, \code{set.seed()} reproduces every result: the streams
    derive from one draw of the user's generator (which advances it as any
    other random function would), and each chunk of 50 replicates has an
    L'Ecuyer-CMRG stream of its own, from which a statistic that draws
    random numbers draws, and from which the schemes other than the four
    below draw their resamples.

    With \code{rng = "xoshiro"} (the default) the moving, circular,
    nonoverlapping and stationary schemes draw the blocks of replicate
    \eqn{r} from an xoshiro256++ stream of its own (Blackman and Vigna
    2021), seeded by splitmix64 from the first chunk's state and \eqn{r}:
    block starts are uniform integers by Lemire's (2019) multiply-and-reject
    method, and the stationary scheme's lengths are geometric by inversion,
    \eqn{1 + \lfloor \log U / \log(1 - p) \rfloor}{1 + floor(log(U) / log(1 - p))}
    for \eqn{U} uniform on (0, 1] in 53 bits, so no length is drawn again.
    xoshiro256++ passes TestU01's BigCrush battery and the PractRand tests
    (Blackman and Vigna 2021).  Because each replicate has its
    own stream, the replicates do not depend on \code{threads}, on the
    back end or on how the replicates are shared out, and the resample a
    statistic of the user's own receives is the one the native engine
    reduces: \code{mean} and \code{function(x) mean(x)} agree within
    \eqn{10^{-12}}{1e-12} relative (the engine adds the blocks' sums from
    prefix sums of the centred series in long double instead of the
    resample's values), other built-in statistics exactly.

    With \code{rng = "r"} every resample is drawn from R's generator as in
    earlier versions, and the engine reproduces R's draws and R's
    arithmetic step for step: the replicates are \code{identical()} to the
    R path's, under R's default \code{normal.kind} and \code{sample.kind}.
    The one-resample functions (\code{\link{block_resample}},
    \code{\link{stationary_resample}}, ...) always draw from R's generator.
  }
  \subsection{Batches of resamples}{
    With \code{batch = TRUE} the statistic receives the resamples of a
    chunk at once, the resample index last: for a univariate series an
    \code{n.sim} by \code{k} matrix of the series' type (a time series
    arrives as a plain matrix, without its time attributes), for a matrix
    series an \code{n.sim} by \code{ncol(tseries)} by \code{k} array.  It
    returns \code{k} values, or a matrix of \code{k} rows, one row per
    resample; the statistic of the data is its value on the data as a batch
    of one column (one value or a one-row matrix).  \code{k} is at most 50,
    and smaller for long series, so that a batch holds at most about 4
    million values (32 MB): memory stays bounded by the chunk, and the
    result keeps only the replicates \code{t}.

    Every scheme gives the same replicates with and without \code{batch}.
    The fixed-length and seasonal schemes draw a whole batch in one native
    call: their draws per resample are a fixed count, one per block, so the
    concatenated stream is the resamples' own.  The stationary, regenerative
    and Markov schemes draw a random number of values per resample (or a
    chain whose every state depends on the last) and make one call per
    resample; the sieve draws its start and innovations path by path, and
    without a model (order 0) all innovations in one draw.  Post-blackening
    (\code{ran.gen} with a block scheme), \code{"model"},
    \code{"scramble"} and the sieve of a matrix series draw their resamples
    one at a time and stack them into the batch.  The extended tapered
    scheme (\code{extended = TRUE}) is not offered with batches: its
    resamples are the data with weights, which a matrix cannot carry.
  }
  \code{\link[boot]{boot.ci}} (normal, basic and percentile intervals;
  re-exported by ximra) and \code{plot} use only the replicates.
}
\value{
  An object of class \code{c("ximra_boot", "boot")}, treated by the boot
  package as a time-series bootstrap, with the components
  \item{t0}{the statistic of \code{tseries}, or \code{NULL} when
    \code{orig.t = FALSE}.}
  \item{t}{the \code{R} by \code{length(t0)} matrix of replicates.}
  \item{R, data, statistic, call}{the arguments, \code{data} being
    \code{tseries}.}
  \item{seed}{the value of \code{.Random.seed} when the call started.}
  \item{sim}{always \code{"model"}: the boot package's
    \code{boot.array}, \code{jack.after.boot} and \code{empinf} would
    otherwise redraw \code{tsboot}'s own indices from \code{seed}, which
    are not those of \code{t}; with \code{"model"} they refuse.}
  \item{scheme, sim_called}{the scheme that ran (ximra's name) and
    \code{sim} as given.}
  \item{l, block_len, block_len_auto, block_len_method}{the block length
    used (\code{l} rounded to 4 significant digits), whether it was chosen
    automatically and by which rule (\code{"pw"}: Politis-White).}
  \item{n.sim, endcorr}{the length of each resample, and whether the
    scheme wraps around the end of the series.}
  \item{period, h, order}{the period, bandwidth or autoregressive order
    used by the schemes that have one.}
  \item{ran.gen, ran.args, norm}{as given.}
  \item{indices}{with \code{keep_indices = TRUE}, the \code{R} by
    \code{n.sim} matrix of time indices of the resamples.}
  \item{plan_args}{the arguments that rebuild the scheme.}
  \item{rng}{the generator the resamples came from: \code{"xoshiro"}, or
    \code{"r"} for \code{rng = "r"} and for the resamples that always come
    from R's generator (the other schemes, an independent panel, a
    \code{ran.gen}).}
}
\references{
  Blackman, D. and Vigna, S. (2021).  Scrambled linear pseudorandom number
  generators.  \emph{ACM Transactions on Mathematical Software}
  \bold{47}(4), 36.

  Davison, A. C. and Hinkley, D. V. (1997).  \emph{Bootstrap Methods and
  Their Application}, ch. 8.  Cambridge University Press.

  Kunsch, H. R. (1989).  The jackknife and the bootstrap for general
  stationary observations.  \emph{The Annals of Statistics} \bold{17},
  1217--1241.

  Lemire, D. (2019).  Fast random integer generation in an interval.
  \emph{ACM Transactions on Modeling and Computer Simulation} \bold{29}(1),
  3.

  Politis, D. N. and Romano, J. P. (1994).  The stationary bootstrap.
  \emph{Journal of the American Statistical Association} \bold{89},
  1303--1313.

  Politis, D. N. and White, H. (2004).  Automatic block-length selection
  for the dependent bootstrap.  \emph{Econometric Reviews} \bold{23},
  53--70; correction by Patton, A., Politis, D. N. and White, H. (2009),
  \emph{Econometric Reviews} \bold{28}, 372--375.

  Theiler, J., Eubank, S., Longtin, A., Galdrikian, B. and Farmer, J. D.
  (1992).  Testing for nonlinearity in time series: the method of
  surrogate data.  \emph{Physica D} \bold{58}, 77--94.

  Buhlmann, P. and Kunsch, H. R. (1999).  Block length selection in the
  bootstrap for time series.  \emph{Computational Statistics and Data
  Analysis} \bold{31}, 295--310.

  Lahiri, S. N. (2003).  \emph{Resampling Methods for Dependent Data}.
  Springer.

  Buhlmann, P. (1997).  Sieve bootstrap for time series.
  \emph{Bernoulli} \bold{3}, 123--148.

  Dudek, A. E., Leskow, J., Paparoditis, E. and Politis, D. N. (2014).  A
  generalized block bootstrap for seasonal time series.  \emph{Journal of
  Time Series Analysis} \bold{35}, 89--114.

  Bertail, P. and Clemencon, S. (2006).  Regenerative block bootstrap for
  Markov chains.  \emph{Bernoulli} \bold{12}, 689--712.
}
\seealso{\code{\link{field_boot}}, \code{\link[boot]{boot.ci}},
  \code{\link{block_length}}, \code{\link{print.ximra_boot}},
  \code{\link{boot.array}}; \code{vignette("ximra")} walks through a
  study.}
\examples{
set.seed(1)
b <- ts_boot(Nile, mean, 199, sim = "stationary")
b
boot.ci(b, type = c("norm", "basic", "perc"))
plot(b)

# tsboot's own calls: fixed blocks of 20 that wrap around (circular), and
# the same without the wrap.
ts_boot(log(lynx), mean, 99, l = 20, sim = "fixed")
ts_boot(log(lynx), mean, 99, 20, "fixed", FALSE)

# Post-blackening: blocks of AR residuals, passed through the fitted model.
fit <- ar(log(lynx), order.max = 2, aic = FALSE)
res <- fit$resid[!is.na(fit$resid)]
black <- function(res, n.sim, ran.args) {
    ran.args$mean + arima.sim(list(ar = ran.args$ar), n = n.sim, innov = res)
}
ts_boot(res - mean(res), mean, 99, l = 10, sim = "fixed", n.sim = 114,
        ran.gen = black, ran.args = list(ar = fit$ar, mean = mean(log(lynx))))

# Lag-1 autocorrelation by the sieve bootstrap, and a seasonal contrast.
r1 <- function(x) acf(x, lag.max = 1, plot = FALSE)$acf[2]
ts_boot(LakeHuron, r1, 99, sim = "sieve")
summer <- function(x) mean(x[cycle(x) == 7]) - mean(x[cycle(x) == 1])
summary(ts_boot(nottem, summer, 99, sim = "seasonal"))
}
\keyword{ts}
\keyword{nonparametric}
