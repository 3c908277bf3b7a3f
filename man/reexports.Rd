\docType{import}
\name{reexports}
\alias{reexports}
\alias{boot.ci}
\title{Objects exported from other packages}
\description{
  These objects are imported from other packages and re-exported, so that
  \code{library(ximra)} is enough to use them on ximra's results.
  \describe{
    \item{boot}{\code{\link[boot]{boot.ci}}}
  }
}
\keyword{internal}
