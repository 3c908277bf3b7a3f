\name{mm1_path}
\alias{mm1_path}
\alias{expar_arch_path}
\title{Paths of an M/M/1 Queue and of an EXPAR-ARCH Model}
\description{
  \code{mm1_path} simulates the waiting times of an M/M/1 queue;
  \code{expar_arch_path} simulates the EXPAR(1)-ARCH(1) model.  Both draw
  their random inputs with R's generator.
}
\usage{
mm1_path(n, lambda, mu, pos = NULL, out = NULL)
expar_arch_path(n, a, b, c)
}
\arguments{
  \item{n}{the number of steps.}
  \item{lambda}{the arrival rate.}
  \item{mu}{the service rate; the queue is stable when \code{lambda < mu}.}
  \item{pos, out}{an optional outlier: the waiting time at step \code{pos}
    is replaced by \code{out}, and the queue goes on from that value.  Give
    both or neither.}
  \item{a, b}{the constant and the exponential part of the autoregressive
    coefficient.}
  \item{c}{the coefficient of the conditional variance.}
}
\details{
  \code{mm1_path} draws the \code{n} service times \code{rexp(n, mu)}, then
  the \code{n} inter-arrival times \code{rexp(n, lambda)}, and applies
  Lindley's recursion
  \eqn{W_t = \max(W_{t-1} + U_t - T_t, 0)}{W[t] = max(W[t-1] + U[t] - T[t], 0)}
  from an empty queue, \eqn{W_0 = 0}{W[0] = 0}.  The empty queue is an atom
  of the chain: its visits are regeneration times
  (\code{\link{regen_blocks}}).

  \code{expar_arch_path} draws \code{n} standard normal innovations
  \eqn{\epsilon_t}{e[t]} and builds, from \eqn{X_0 = 0}{X[0] = 0},
  \deqn{X_t = (a + b e^{-X_{t-1}^2}) X_{t-1} + \sqrt{c X_{t-1}^2 + 1}\,\epsilon_t.}{X[t] = (a + b exp(-X[t-1]^2)) X[t-1] + sqrt(c X[t-1]^2 + 1) e[t].}
}
\value{A double vector of the \code{n} values
  \eqn{W_1, \ldots, W_n}{W[1], ..., W[n]} or
  \eqn{X_1, \ldots, X_n}{X[1], ..., X[n]}; the start at 0 is not included.}
\references{
  Lindley, D. V. (1952).  The theory of queues with a single server.
  \emph{Mathematical Proceedings of the Cambridge Philosophical Society}
  \bold{48}, 277--289.  (The waiting-time recursion of the M/M/1 path.)

  Haggan, V. and Ozaki, T. (1981).  Modelling nonlinear random vibrations
  using an amplitude-dependent autoregressive time series model.
  \emph{Biometrika} \bold{68}, 189--196.  (The exponential autoregression.)

  Engle, R. F. (1982).  Autoregressive conditional heteroscedasticity with
  estimates of the variance of United Kingdom inflation.
  \emph{Econometrica} \bold{50}, 987--1007.  (The ARCH errors.)
}
\seealso{\code{\link{regen_resample}}, \code{\link{submax_atom}}.}
\examples{
set.seed(1)
w <- mm1_path(500, 0.7, 1)
mean(w == 0)
w_out <- mm1_path(500, 0.7, 1, pos = 250, out = 30)
x <- expar_arch_path(500, 0.6, -0.4, 0.2)
plot.ts(cbind(w_out, x))
}
\keyword{datagen}
\keyword{ts}
