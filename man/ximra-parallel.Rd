\name{ximra-parallel}
\alias{ximra-parallel}
\title{Parallel Runs and Reproducible Replicates}
\description{
  Every driver of ximra (\code{\link{ts_boot}}, \code{\link{field_boot}}, the
  calibrated intervals of \code{\link{boot_ci}}) draws its replicates in
  chunks of 50, each chunk from its own L'Ecuyer-CMRG stream
  (\code{\link[parallel]{nextRNGStream}}) seeded by one draw from the
  current generator.  The chunks can run in this session, on R's
  \pkg{parallel} workers or as futures, and the replicates are
  \code{identical()} whichever way they ran: they follow from
  \code{set.seed} alone.
}
\details{
  \describe{
    \item{\code{parallel = "no"}}{the chunks run in this session, one after
      the other.}
    \item{\code{parallel = "multicore"}, \code{"snow"}}{forked or socket
      workers of the \pkg{parallel} package, \code{ncpus} of them, or the
      cluster \code{cl}; as in \code{boot::tsboot}.}
    \item{\code{parallel = "future"}}{one future per group of chunks under
      the plan set with \code{future::plan()}: \code{multisession},
      \code{cluster}, or a scheduler through \pkg{future.batchtools}.  The
      plan decides the number of workers; this is the path for runs that
      outgrow one machine.}
  }
  \code{getOption("boot.parallel")} is the default when \code{parallel} is
  not given, as in \pkg{boot}.  \code{batch = TRUE} hands a vectorised
  statistic the resamples of a chunk at once, with the same replicates.

  A worker that stops before returning its replicates (a crash, a lost
  node, a failed future) is an error that says which chunks were lost,
  never a shorter result; an interrupt or a time limit stops the workers
  while they compute.  The generator kind in use is left unchanged, and its
  state advances by the one draw that seeds the streams, so the next random
  numbers of the session do not depend on the backend either.

  \code{\link{native_version}} gives the version of the native interface
  the package was built with, to record beside results.
}
\seealso{\code{\link{ts_boot}}, \code{vignette("ximra")}, and the article
  \dQuote{Scaling out with future} of the package's site.}
\examples{
set.seed(7)
serial <- ts_boot(Nile, mean, R = 200, l = 10)
set.seed(7)
two <- ts_boot(Nile, mean, R = 200, l = 10, parallel = "snow", ncpus = 2)
identical(serial$t, two$t)
}
\keyword{utilities}
