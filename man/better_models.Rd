\name{better_models}
\alias{better_models}
\alias{better_models.ximra_spa}
\alias{better_models.ximra_stepm}
\alias{critical_values}
\alias{critical_values.ximra_spa}
\alias{critical_values.ximra_stepm}
\alias{excluded_models}
\alias{excluded_models.ximra_mcs}
\alias{included_models}
\alias{better_models.default}
\alias{critical_values.default}
\alias{excluded_models.default}
\alias{included_models.default}
\alias{included_models.ximra_mcs}
\title{What a Forecast Comparison Found}
\description{
  Accessors for the results of \code{\link{spa_test}},
  \code{\link{stepm_test}} and \code{\link{mcs}}: the models found better
  than the benchmark, the critical values of the tests, and the models a
  model confidence set excluded or kept.
}
\usage{
better_models(x, ...)
\method{better_models}{ximra_spa}(x, alpha = 0.05, type = c("consistent", "lower", "upper"), ...)
\method{better_models}{ximra_stepm}(x, ...)
\method{better_models}{default}(x, ...)

critical_values(x, ...)
\method{critical_values}{ximra_spa}(x, alpha = 0.05, ...)
\method{critical_values}{ximra_stepm}(x, ...)
\method{critical_values}{default}(x, ...)

excluded_models(x, ...)
\method{excluded_models}{ximra_mcs}(x, ...)
\method{excluded_models}{default}(x, ...)
included_models(x, ...)
\method{included_models}{ximra_mcs}(x, ...)
\method{included_models}{default}(x, ...)
}
\arguments{
  \item{x}{a result of \code{spa_test}, \code{stepm_test} or \code{mcs}.}
  \item{alpha}{the level: the critical values are the \eqn{1 - \alpha}
    quantiles of the resampled statistics.}
  \item{type}{which SPA p-value's null distribution gives the critical
    value: the consistent one (Hansen's recommendation), the lower or the
    upper.}
  \item{\dots}{unused.}
}
\details{
  For an SPA result, \code{critical_values} gives, for the Reality Check
  and the three SPA p-values, the \eqn{\lceil (1-\alpha) R\rceil}-th
  smallest of the \code{R} resampled statistics (the rule StepM uses), and
  \code{better_models} the models whose own statistic, on the scale of the
  SPA statistic (\eqn{\bar d_k / \hat\omega_k}, or \eqn{\sqrt n \bar d_k}
  unstudentized), exceeds the critical value of \code{type}: the
  single-step version of the test, which controls the family-wise error
  rate of these calls at \code{alpha}.  \code{\link{stepm_test}} rejects at
  least as many models at the same level, by steps.

  For a StepM result, \code{better_models} gives the models found superior
  and \code{critical_values} the critical value of every step, at the
  \code{alpha} of the run.

  For a model confidence set, \code{excluded_models} gives the models
  eliminated with an MCS p-value below its \code{alpha}, in the order of
  elimination, and \code{included_models} the models of the set.
}
\value{A character vector of model names, or a numeric vector of
  critical values (named by test for an SPA result).}
\seealso{\code{\link{spa_test}}, \code{\link{stepm_test}},
  \code{\link{mcs}}.}
\examples{
set.seed(1)
n <- 300
benchmark <- rnorm(n)^2
models <- matrix(rnorm(n * 5)^2, n, dimnames = list(NULL, paste0("m", 1:5)))
models[, 2] <- models[, 2] * 0.7
s <- spa_test(benchmark, models, R = 499)
critical_values(s)
better_models(s)
m <- mcs(cbind(benchmark = benchmark, models), R = 499)
excluded_models(m)
included_models(m)
}
\keyword{htest}
