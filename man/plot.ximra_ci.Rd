\name{plot.ximra_ci}
\alias{plot.ximra_ci}
\alias{plot.ximra_block_length}
\alias{plot.ximra_subsample}
\alias{autoplot.ximra_boot}
\alias{autoplot.ximra_ci}
\alias{autoplot.ximra_block_length}
\alias{autoplot.ximra_subsample}
\alias{autoplot.ximra_mcs}
\title{Pictures of Intervals, Block-Length Choices and Subsampling}
\description{
  \code{plot()} draws a result of \code{\link{boot_ci}}, of the
  statistic-aware rules of \code{\link{block_length}} (\code{method = "hhj"}
  or \code{"nppi"}) or of \code{\link{subsample}} and \code{\link{mn_boot}}
  in base graphics.  With \pkg{ggplot2} installed, \code{autoplot()} draws the
  same picture as a \code{"ggplot"} object, which can be themed and combined
  as usual.  (The correlogram that the Politis-White rule reads is drawn by
  \code{plot(block_length_acf(x))}, see \code{\link{block_length_acf}}; the
  MCS p-values by \code{plot()} of an \code{\link{mcs}} result, whose
  \code{autoplot()} is documented here.)  \code{autoplot()} of a result of
  \code{\link{ts_boot}} or \code{\link{field_boot}} draws the histogram of the
  finite replicates of one statistic with its value on the data, the left
  panel of \code{plot()} of the boot package (which draws these results as
  they are).
}
\usage{
\method{plot}{ximra_ci}(x, ...)
\method{plot}{ximra_block_length}(x, ...)
\method{plot}{ximra_subsample}(x, index = 1L, choice = TRUE, ...)

\method{autoplot}{ximra_boot}(object, index = 1L, ...)
\method{autoplot}{ximra_ci}(object, ...)
\method{autoplot}{ximra_block_length}(object, ...)
\method{autoplot}{ximra_subsample}(object, index = 1L, ...)
\method{autoplot}{ximra_mcs}(object, ...)
}
\arguments{
  \item{x, object}{the result to draw.}
  \item{index}{which statistic of a result with several to draw.}
  \item{choice}{\code{FALSE} to leave out the panel that shows how
    \code{b} or \code{m} was chosen (so that the picture takes one panel of
    a layout the caller set up).}
  \item{\dots}{for \code{plot()}, graphical parameters passed to the first
    \code{plot()} or \code{hist()} call; unused by \code{autoplot()}.}
}
\details{
  \emph{Intervals.}  One vertical bar per interval type, side by side in the
  order of the rows, the confidence levels of a type next to each other in
  their own colours; the dashed line and the dots are the estimate.  An
  interval with an endpoint that is not finite is left out.

  \emph{Block lengths.}  For \code{"hhj"} the curve is the subsample
  estimate of the mean squared error over the candidate block lengths on
  subsamples of length \code{sub_len}, from the last iteration of the rule;
  the red point is its minimum, which the rule scales by
  \eqn{(n / m)^{1/k}}{(n / m)^(1/k)} to the chosen length (the title).  For
  \code{"nppi"} it is the estimated mean squared error of the plug-in,
  \eqn{c_2^2 / l^2 + c_1 l^r / n}{c2^2 / l^2 + c1 l^r / n}, whose minimum is
  the unrounded choice.

  \emph{Subsampling.}  The histogram is the law of the estimate that
  subsampling (or the m out of n bootstrap) estimates,
  \eqn{T_n + (\tau_b / \tau_n)(T_b - T_n)}{T[n] + (tau[b] / tau[n]) (T[b] - T[n])},
  with the estimate in red.  When \code{b} (or \code{m}) was chosen from the
  data (and \code{choice} is \code{TRUE}) a second panel shows the
  criterion over the candidates: the
  volatility of the interval endpoints (Politis, Romano and Wolf 1999) or
  the Kolmogorov distance between successive m (Bickel and Sakov 2008).
}
\value{
  \code{plot()} returns \code{x} invisibly; \code{autoplot()} a
  \code{"ggplot"} object.
}
\seealso{\code{\link{block_length_acf}}, \code{\link{tidiers}}; the
  replicates of a \code{\link{ts_boot}} result are drawn by \pkg{boot}'s
  \code{plot()}.}
\examples{
set.seed(1)
b <- ts_boot(Nile, mean, R = 199, sim = "circular")
ci <- boot_ci(b, conf = c(0.9, 0.95), type = c("norm", "basic", "perc", "stud"))
plot(ci)
plot(block_length(Nile, "hhj"))
plot(block_length(Nile, "nppi"))
plot(subsample(Nile, mean))
if (requireNamespace("ggplot2", quietly = TRUE)) {
    print(ggplot2::autoplot(ci))
    print(ggplot2::autoplot(b))
}
}
\keyword{hplot}
