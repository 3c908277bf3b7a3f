\name{ts_boot}
\alias{ts_boot}
\title{Bootstrap of a Statistic of a Time Series}
\description{
  Applies a statistic to \code{R} bootstrap resamples of a time series,
  drawn by one of the schemes of ximra, and returns the replicates as an
  object of class \code{"boot"} that \code{\link[boot]{boot.ci}},
  \code{print} and \code{plot} accept as they accept the result of
  \code{\link[boot]{tsboot}}.
}
\usage{
ts_boot(x, statistic, R,
        sim = c("moving", "circular", "nonoverlapping", "stationary",
                "seasonal", "regen", "markov", "sieve"),
        block_len = NULL, ..., period = NULL, atom = NULL, regen = NULL,
        h = NULL, order = NULL, n = NROW(x),
        parallel = c("no", "multicore", "snow", "future"),
        ncpus = getOption("boot.ncpus", 1L), cl = NULL,
        progress = interactive(), batch = FALSE)
}
\arguments{
  \item{x}{the series: as in the resampling function of the scheme.}
  \item{statistic}{a function that takes a resample (an object of the kind
    of \code{x}) as its first argument and returns a numeric vector of fixed
    length.}
  \item{R}{the number of bootstrap replicates.}
  \item{sim}{the scheme: \code{"moving"}, \code{"circular"} and
    \code{"nonoverlapping"} as in \code{\link{block_resample}},
    \code{"stationary"} as in \code{\link{stationary_resample}},
    \code{"seasonal"} as in \code{\link{seasonal_resample}} (circular),
    \code{"regen"} as in \code{\link{regen_resample}}, \code{"markov"} as in
    \code{\link{markov_resample}}, \code{"sieve"} as in
    \code{\link{sieve_resample}}.}
  \item{block_len}{the block length (the mean block length for
    \code{"stationary"}).  \code{NULL} means \code{"auto"} for the
    fixed-length and stationary schemes, and one cycle for
    \code{"seasonal"}.}
  \item{\dots}{further arguments passed to \code{statistic}.}
  \item{period}{for \code{"seasonal"}: the number of seasons in a cycle;
    \code{NULL} takes \code{frequency(x)}.}
  \item{atom, regen}{for \code{"regen"}: the atom or the regeneration
    indicator (see \code{\link{regen_blocks}}).}
  \item{h}{for \code{"markov"}: the bandwidth; \code{NULL} takes
    \code{bw.nrd0(x)}.}
  \item{order}{for \code{"sieve"}: the autoregressive order; \code{NULL}
    chooses it by AIC.}
  \item{n}{the length of each resample (not used by \code{"markov"}, whose
    paths have the length of \code{x}).}
  \item{parallel}{\code{"no"}, \code{"multicore"} (forked workers, not on
    Windows), \code{"snow"} (a cluster of R processes) or \code{"future"}
    (the workers of the plan set with \code{future::plan()}: multisession,
    cluster, or a scheduler through future.batchtools; needs the future
    package).}
  \item{ncpus}{the number of workers for \code{"multicore"} and for
    \code{"snow"} without \code{cl}; with \code{"future"} the plan decides.}
  \item{cl}{a cluster made by \code{\link[parallel]{makeCluster}}, for
    \code{parallel = "snow"}: the workers may run on other machines, which
    need ximra installed.  \code{NULL} starts \code{ncpus} local workers and
    stops them afterwards.}
  \item{progress}{\code{TRUE} to show a progress bar over the replicates.}
  \item{batch}{\code{TRUE} to hand \code{statistic} many resamples at once
    (see Details), for a vectorised statistic such as \code{colMeans}.}
}
\details{
  The scheme's inputs (block tables, extended series, a sieve fit) are built
  once; each replicate then costs one resample and one call of
  \code{statistic}.  The sieve resamples use the default burn-in of
  \code{\link{sieve_resample}}.

  The replicates are drawn in chunks of 50, each from its own L'Ecuyer-CMRG
  stream (\code{\link[parallel]{nextRNGStream}}); the first stream is seeded
  by one draw from the current generator.  The replicates therefore follow
  from \code{set.seed} and do not depend on \code{parallel}, \code{ncpus},
  \code{cl}, the future plan or \code{batch}: every way of running the
  chunks gives \code{identical()} replicates.  The generator kind in use is
  left unchanged, and its state is advanced by that one draw.

  With \code{batch = TRUE} the statistic receives the resamples of a chunk
  at once, the resample index last: for a univariate series an
  \code{n} by \code{k} matrix of the series' type (a time series arrives as a
  plain matrix, without its time attributes), for a matrix series an
  \code{n} by \code{ncol(x)} by \code{k} array.  It must return \code{k}
  values, or a matrix of \code{k} rows, one row per resample; the statistic
  of the data is its value on the data as a batch of one column (one value or
  a one-row matrix).  \code{k} is at most 50, and smaller for long series, so
  that a batch holds at most about 4 million values (32 MB): memory stays
  bounded by the chunk, and the result keeps only the replicates \code{t}.
  Every scheme gives the same replicates with and without \code{batch}.  The
  fixed-length and seasonal schemes draw a whole batch in one native call
  (their draws per resample are a fixed count, one per block, so the
  concatenated stream is the resamples' own); the stationary, regenerative
  and Markov schemes draw a random number of values per resample (or a chain
  whose every state depends on the last) and make one call per resample;
  the sieve draws its start and innovations per path, and without a model
  (order 0) one draw of all innovations.

  A worker that stops before returning its replicates (a crash or lack of
  memory in the statistic, a lost node or a failed future) is an error that
  says which chunks were lost; an error in the statistic names the
  resample it met.  Socket workers and futures load ximra from the library
  this session loaded it from, then from their own library paths.  The
  progress bar redraws at most once per percent and every 0.1 s; forked
  workers and futures report their counts as they go, socket workers receive
  their chunks in waves of about a second each.

  \code{\link[boot]{boot.ci}} (normal, basic and percentile intervals),
  \code{print} and \code{plot} use only the replicates.  Functions of the
  boot package that redraw \code{tsboot}'s own block indices from
  \code{seed}, such as \code{boot.array} and \code{jack.after.boot}, do not
  apply to these objects.
}
\value{
  An object of class \code{"boot"} (treated by the boot package as a
  time-series bootstrap) with the components
  \item{t0}{the statistic of \code{x}.}
  \item{t}{the \code{R} by \code{length(t0)} matrix of replicates.}
  \item{R, data, statistic, call}{the arguments, \code{data} being \code{x}.}
  \item{seed}{the value of \code{.Random.seed} when the call started.}
  \item{sim}{the scheme in the terms of \code{\link[boot]{tsboot}}:
    \code{"fixed"}, \code{"geom"} or \code{"model"}; \code{scheme} holds
    \code{sim} as given.}
  \item{l, block_len}{the block length used, chosen or given; \code{l} is
    rounded to 4 significant digits for \code{print}.}
  \item{n.sim, endcorr}{the length of each resample, and whether the scheme
    wraps around the end of the series.}
  \item{period, h, order}{the period, bandwidth or autoregressive order used
    by the schemes that have one.}
}
\seealso{\code{\link{field_boot}}, \code{\link[boot]{boot.ci}},
  \code{\link{block_length}}.}
\examples{
set.seed(1)
b <- ts_boot(Nile, mean, 199, "stationary")
b
b$block_len
boot::boot.ci(b, type = c("norm", "basic", "perc"))
plot(b)

# Lag-1 autocorrelation by the sieve bootstrap.
r1 <- function(x) acf(x, lag.max = 1, plot = FALSE)$acf[2]
ts_boot(LakeHuron, r1, 99, "sieve")

# The same replicates on two workers, and in batches of resamples.
b2 <- ts_boot(nottem, mean, 99, "seasonal", parallel = "snow", ncpus = 2)
b3 <- ts_boot(nottem, colMeans, 99, "seasonal", batch = TRUE)
}
\keyword{ts}
\keyword{nonparametric}
