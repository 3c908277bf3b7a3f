\name{ximra-package}
\alias{ximra-package}
\alias{ximra}
\docType{package}
\title{Bootstrap Resampling of Dependent Data}
\description{
  Resampling of time series, random fields and Markov chains, computed by a
  native library: fixed-length (moving, circular, non-overlapping),
  stationary and seasonal block bootstraps of series; block and tile
  bootstraps of 2-D and 3-D fields; the regenerative bootstrap with block
  submaxima and small-set statistics; the smoothed Markov bootstrap with its
  kernel transition density; the autoregressive sieve bootstrap; M/M/1 and
  EXPAR-ARCH paths and seasonal autocovariances.
}
\details{
  Each scheme has a function that draws one resample
  (\code{\link{block_resample}}, \code{\link{stationary_resample}},
  \code{\link{seasonal_resample}}, \code{\link{field_resample}},
  \code{\link{tile_resample}}, \code{\link{regen_resample}},
  \code{\link{markov_resample}}, \code{\link{sieve_resample}}), and the
  drivers \code{\link{ts_boot}} and \code{\link{field_boot}} repeat a
  statistic over many resamples.  The drivers return objects of class
  \code{"boot"} laid out as those of \code{\link[boot]{tsboot}}, so that
  \code{\link[boot]{boot.ci}} and \code{plot} work on them unchanged,
  and \code{\link{ts_boot}} runs \code{\link[boot]{tsboot}}'s calls as they
  are; their replicates can run on several cores or on a cluster and
  do not depend on the number of workers.

  Every random number comes from R's generator: \code{set.seed} reproduces
  every result.

  Before a run allocates its replicates (the drivers' \code{R}, the
  calibrated interval's \code{R2}, the comparison tests' \code{R}), it
  estimates the memory they need and stops, naming the argument to lower,
  when they would not fit: the budget is \code{getOption("ximra.memory")}
  (bytes) when set, otherwise four fifths of the memory the system reports
  as available (on Linux), and none elsewhere.  \code{demo("tour", package = "ximra")} runs the schemes on
  R's built-in data sets.
}
\references{
  Lahiri, S. N. (2003).  \emph{Resampling Methods for Dependent Data}.
  Springer, New York.

  Davison, A. C. and Hinkley, D. V. (1997).  \emph{Bootstrap Methods and
  Their Application}, ch. 8.  Cambridge University Press.

  The help page of each function cites the paper of its method.
}
\seealso{
  \code{vignette("ximra")} for a walk through a study;
  \code{\link{block_length}} for the automatic block length.
}
\keyword{package}
\keyword{ts}
