\name{print.ximra_boot}
\alias{print.ximra_boot}
\alias{summary.ximra_boot}
\alias{print.summary.ximra_boot}
\title{Print and Summarise a Bootstrap of Dependent Data}
\description{
  \code{print} and \code{summary} methods for the results of
  \code{\link{ts_boot}} and \code{\link{field_boot}}: they name the scheme
  that ran and how it was set up, and give the original value, bias and
  standard error of each statistic.
}
\usage{
\method{print}{ximra_boot}(x, digits = getOption("digits"),
      index = seq_len(ncol(x$t)), ...)
\method{summary}{ximra_boot}(object, index = seq_len(ncol(object$t)), ...)
\method{print}{summary.ximra_boot}(x, digits = max(3L, getOption("digits") - 3L), ...)
}
\arguments{
  \item{x, object}{a result of \code{ts_boot} or \code{field_boot} (or its
    summary).}
  \item{digits}{the number of significant digits.}
  \item{index}{the statistics (columns of \code{t}) to show.}
  \item{\dots}{unused.}
}
\details{
  The lines under the title say: for tsboot's names, which of ximra's
  schemes ran (\code{sim = "fixed"} with \code{endcorr = TRUE} is the
  circular scheme); the block length or mean block length and whether it
  was given, chosen automatically (and by which rule, as recorded in
  \code{block_len_method}) or the seasonal default of one cycle; the
  period; the block and resample dimensions of a field; the bandwidth, the
  autoregressive order or the margins of the schemes that have them; the
  resample length when it differs from the data's.  The table is boot's:
  original value, bias (mean of the replicates minus the original) and
  standard error of the replicates, or their mean and standard error when
  the result has no \code{t0} (\code{orig.t = FALSE}).
}
\value{
  \code{print} returns \code{x} invisibly.  \code{summary} returns an object
  of class \code{"summary.ximra_boot"}: a list with \code{title},
  \code{lines}, \code{R}, \code{table} (a data frame with columns
  \code{original}, \code{bias} and \code{std.error}, one row per
  statistic), \code{scheme}, \code{block_len}, \code{block_len_auto},
  \code{block_len_method}, \code{block_dim} and \code{period}.
}
\references{
  Davison, A. C. and Hinkley, D. V. (1997).  \emph{Bootstrap Methods and
  Their Application}, ch. 2 and 8.  Cambridge University Press.
}
\seealso{\code{\link{ts_boot}}, \code{\link{field_boot}}.}
\examples{
set.seed(1)
b <- ts_boot(Nile, function(x) c(mean(x), sd(x)), 99, sim = "stationary")
b
summary(b)$table
}
\keyword{print}
