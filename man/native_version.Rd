\name{native_version}
\alias{native_version}
\title{Version of the Native Interface}
\description{The version of the interface between ximra's R code and its
  native library.}
\usage{
native_version()
}
\value{A character string.}
\examples{
native_version()
}
\keyword{utilities}
