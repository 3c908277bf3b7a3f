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
                "seasonal", "regen", "markov", "sieve", "tapered", "wild",
                "local"),
        block_len = NULL, ..., period = NULL, atom = NULL, regen = NULL,
        h = NULL, order = NULL, n = NROW(x), taper = NULL, extended = NULL,
        kernel = NULL, times = NULL, B = NULL, panel = NULL,
        parallel = c("no", "multicore", "snow"),
        ncpus = getOption("boot.ncpus", 1L), cl = NULL,
        progress = interactive())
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
    \code{\link{sieve_resample}}, \code{"tapered"} as in
    \code{\link{tapered_resample}}, \code{"wild"} as in
    \code{\link{wild_resample}} (\code{block_len} is its bandwidth l),
    \code{"local"} as in \code{\link{local_resample}}.  A list of series
    is a panel (see \code{\link{panels}}).}
  \item{block_len}{the block length (the mean block length for
    \code{"stationary"}).  \code{NULL} means \code{"auto"} for the
    fixed-length, stationary, tapered, wild and local schemes, and one cycle for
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
  \item{n}{the length of each resample (not used by \code{"markov"}, whose
    paths have the length of \code{x}).}
  \item{parallel}{\code{"no"}, \code{"multicore"} (forked workers, not on
    Windows) or \code{"snow"} (a cluster of R processes).}
  \item{ncpus}{the number of workers.}
  \item{cl}{a cluster made by \code{\link[parallel]{makeCluster}}, for
    \code{parallel = "snow"}: the workers may run on other machines, which
    need ximra installed.  \code{NULL} starts \code{ncpus} local workers and
    stops them afterwards.}
  \item{progress}{\code{TRUE} to show a progress bar over the replicates.}
}
\details{
  The scheme's inputs (block tables, extended series, a sieve fit) are built
  once; each replicate then costs one resample and one call of
  \code{statistic}.  The sieve resamples use the default burn-in of
  \code{\link{sieve_resample}}.

  The replicates are drawn in chunks of 50, each from its own L'Ecuyer-CMRG
  stream (\code{\link[parallel]{nextRNGStream}}); the first stream is seeded
  by one draw from the current generator.  The replicates therefore follow
  from \code{set.seed} and do not depend on \code{parallel}, \code{ncpus}
  or \code{cl}.  The generator kind in use is left unchanged, and its state
  is advanced by that one draw.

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

# The same replicates on two workers.
b2 <- ts_boot(nottem, mean, 99, "seasonal", parallel = "snow", ncpus = 2)
}
\keyword{ts}
\keyword{nonparametric}
