\name{boot.array}
\alias{boot.array}
\alias{jack.after.boot}
\alias{empinf}
\alias{boot.ci}
\title{Resample Indices, Jackknife-after-Bootstrap, Influence Values and
  Intervals of boot}
\description{
  Versions of the boot package's \code{\link[boot]{boot.array}},
  \code{\link[boot]{jack.after.boot}}, \code{\link[boot]{empinf}} and
  \code{\link[boot]{boot.ci}} that also handle the results of
  \code{\link{ts_boot}}, \code{\link{field_boot}} and
  \code{\link{subsample}}; any other object goes on to boot's own function
  unchanged.
}
\usage{
boot.array(boot.out, indices)
jack.after.boot(boot.out, ...)
empinf(boot.out = NULL, ...)
boot.ci(boot.out, ...)
}
\arguments{
  \item{boot.out}{a \code{"boot"} object.}
  \item{indices}{\code{TRUE} for the matrix of resample indices,
    \code{FALSE} for the matrix of frequencies; for a time-series result
    the default is \code{TRUE}, as in boot.}
  \item{\dots}{passed to boot's function (for \code{boot.ci}: \code{conf},
    \code{type}, \code{index} and the rest of boot's arguments).}
}
\details{
  boot's \code{boot.array} rebuilds \code{tsboot}'s indices by redrawing
  them from the seed; ximra's resamples are drawn otherwise, so a result of
  \code{ts_boot} keeps its own indices when asked: run it with
  \code{keep_indices = TRUE} (the block schemes).  \code{boot.array} then
  returns the \code{R} by \code{n.sim} matrix of the time indices of each
  resample, or with \code{indices = FALSE} the \code{R} by \code{n} matrix
  of how often each observation appears, the layouts of boot.  Without kept
  indices, or for a scheme that draws new values (Markov, sieve, model,
  scramble, fields), it stops and says why.

  \code{jack.after.boot} and \code{empinf} remove or weight one observation
  at a time, which presumes observations resampled one by one; a block
  resample keeps runs of dependent observations together, so for these
  results both stop with a message that says so.

  \code{boot.ci} is boot's, which the results of \code{ts_boot} and
  \code{field_boot} are laid out for (normal, basic and percentile
  intervals); a result of \code{\link{subsample}} or \code{\link{mn_boot}}
  holds the statistic on subsamples, whose intervals \code{boot.ci} cannot
  rescale, and is refused with a pointer to \code{\link{boot_ci}}.

  These functions mask boot's when ximra is attached after boot.  Called
  through \code{boot::}, boot's own versions refuse the results of ximra's
  drivers (\dQuote{index array not defined for model-based resampling})
  rather than return indices that do not belong to them.
}
\value{
  For \code{boot.array}, an integer matrix with one row per replicate.  The
  others return what boot's functions return, for objects they accept.
}
\references{
  Davison, A. C. and Hinkley, D. V. (1997).  \emph{Bootstrap Methods and
  Their Application}, sec. 3.10 and 8.2.  Cambridge University Press.

  Lahiri, S. N. (2002).  On the jackknife-after-bootstrap method for
  dependent data and its consistency properties.  \emph{Econometric
  Theory} \bold{18}, 79--98.
}
\seealso{\code{\link{ts_boot}}.}
\examples{
set.seed(1)
b <- ts_boot(Nile, mean, 20, l = 10, keep_indices = TRUE)
i <- boot.array(b)
all.equal(apply(i, 1, function(r) mean(Nile[r])), b$t[, 1])
dim(boot.array(b, indices = FALSE))
}
\keyword{nonparametric}
