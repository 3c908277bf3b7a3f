\name{tidiers}
\alias{tidiers}
\alias{tidy.ximra_boot}
\alias{glance.ximra_boot}
\alias{tidy.ximra_ci}
\alias{glance.ximra_ci}
\alias{tidy.ximra_block_length}
\alias{glance.ximra_block_length}
\alias{tidy.ximra_block_length_acf}
\alias{glance.ximra_block_length_acf}
\alias{tidy.ximra_subsample}
\alias{glance.ximra_subsample}
\alias{tidy.ximra_spa}
\alias{glance.ximra_spa}
\alias{tidy.ximra_stepm}
\alias{glance.ximra_stepm}
\alias{tidy.ximra_mcs}
\alias{glance.ximra_mcs}
\title{Tidy Summaries of ximra's Results}
\description{
  \code{tidy()} and \code{glance()} methods in the conventions of the
  \pkg{broom} package, for the results of \code{\link{ts_boot}} and
  \code{\link{field_boot}}, \code{\link{boot_ci}}, the statistic-aware rules
  of \code{\link{block_length}}, \code{\link{block_length_acf}},
  \code{\link{subsample}} and \code{\link{mn_boot}}, and the forecast
  comparisons \code{\link{spa_test}}, \code{\link{stepm_test}} and
  \code{\link{mcs}}.  They are registered
  for the generics of the \pkg{generics} package, which \pkg{broom}
  re-exports, when that package is installed; ximra does not import it.
}
\usage{
\method{tidy}{ximra_boot}(x, conf.int = FALSE, conf.level = 0.95,
     conf.method = "recommended", ...)
\method{glance}{ximra_boot}(x, ...)
\method{tidy}{ximra_ci}(x, ...)
\method{glance}{ximra_ci}(x, ...)
\method{tidy}{ximra_block_length}(x, ...)
\method{glance}{ximra_block_length}(x, ...)
\method{tidy}{ximra_block_length_acf}(x, ...)
\method{glance}{ximra_block_length_acf}(x, ...)
\method{tidy}{ximra_subsample}(x, conf.int = FALSE, conf.level = 0.95,
     conf.method = "basic", ...)
\method{glance}{ximra_subsample}(x, ...)
\method{tidy}{ximra_spa}(x, ...)
\method{glance}{ximra_spa}(x, ...)
\method{tidy}{ximra_stepm}(x, ...)
\method{glance}{ximra_stepm}(x, ...)
\method{tidy}{ximra_mcs}(x, ...)
\method{glance}{ximra_mcs}(x, ...)
}
\arguments{
  \item{x}{the result.}
  \item{conf.int}{whether to add the columns \code{conf.low},
    \code{conf.high}, \code{conf.level} and \code{conf.method}.}
  \item{conf.level}{the confidence level of that interval.}
  \item{conf.method}{its type, one that \code{\link{boot_ci}} accepts for
    the result: by default \code{"recommended"}, the interval
    \code{boot_ci} gives with no type; or \code{"norm"}, \code{"basic"},
    \code{"perc"}, \code{"stud"}, \dots; for subsampling \code{"basic"},
    \code{"symmetric"} or \code{"norm"}.}
  \item{\dots}{unused: in \code{tidy} of a bootstrap or subsampling result,
    a near miss of an argument (\code{conf.lvel}) is an error and any other
    name a warning.}
}
\value{
  A data frame.  \code{tidy()}: for a bootstrap result one row per
  statistic with \code{term} (the statistic's name, else \code{"t1"},
  \code{"t2"}, \dots), \code{estimate} (its value on the data),
  \code{bias} and \code{std.error} (of the finite replicates); for intervals
  one row per interval with \code{term}, \code{estimate}, \code{conf.low},
  \code{conf.high}, \code{conf.level}, \code{conf.method} (the type) and
  \code{note}; for a block-length rule the curve it minimised
  (\code{block_len}, \code{mse}, and \code{chosen} marking the minimum, see
  \code{\link{plot.ximra_block_length}}); for a correlogram \code{lag},
  \code{acf}, \code{significant} and the flat-top \code{window}; for
  subsampling one row per statistic with \code{term}, \code{estimate} and
  \code{std.error} (the subsampling standard error of the estimate); for a
  forecast comparison its table as a plain data frame (its columns are
  broom's already).

  \code{glance()}: one row.  Bootstrap: \code{scheme}, \code{R},
  \code{nobs}, \code{statistics}, \code{finite} (replicates with every
  statistic finite), \code{block_len} and \code{block_len_method}
  (\code{"given"} or the automatic rule).  Intervals: \code{scheme},
  \code{R}, \code{intervals} and \code{types}.  Block length:
  \code{block_len}, \code{method}, \code{scheme}, \code{target},
  \code{nobs}, \code{exact}, \code{pilot} and for \code{"hhj"}
  \code{sub_len}, \code{iterations} and \code{converged}, for
  \code{"nppi"} \code{del_len}, \code{raw} and \code{noise_share}.
  Correlogram: \code{nobs}, \code{lags}, \code{threshold},
  \code{bandwidth}, \code{circular} and \code{stationary}.  Subsampling:
  \code{method}, \code{size} (b or m; for a field \code{"b1 x b2"}),
  \code{nobs}, \code{tau_n}, \code{tau_b}, \code{replicates} and
  \code{chosen} (whether the size was chosen from the data).  Forecast
  comparisons: \code{nobs}, \code{scheme}, \code{block_len},
  \code{block_len_rule} and \code{R}, with \code{n_superior} for
  \code{stepm_test()} and \code{alpha} and \code{n_included} for
  \code{mcs()}.
}
\examples{
if (requireNamespace("generics", quietly = TRUE)) {
    set.seed(1)
    b <- ts_boot(Nile, mean, R = 199, sim = "stationary")
    generics::tidy(b, conf.int = TRUE)
    generics::glance(b)
    generics::tidy(boot_ci(b, type = c("norm", "perc")))
    generics::glance(block_length(Nile, "hhj"))
}
}
\keyword{methods}
