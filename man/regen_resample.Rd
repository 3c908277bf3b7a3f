\name{regen_resample}
\alias{regen_resample}
\alias{regen_blocks}
\title{Regenerative Bootstrap Resample}
\description{
  \code{regen_blocks} cuts a series into regeneration blocks, at the visits
  to an atom or where a regeneration indicator is set; \code{regen_resample}
  draws one resample of the regenerative bootstrap from those blocks, or
  assembles given blocks.
}
\usage{
regen_blocks(x, atom = NULL, regen = NULL)
regen_resample(x, atom = NULL, regen = NULL, n = length(x), draws = NULL)
}
\arguments{
  \item{x}{a logical, integer, double, complex, character or raw vector, a
    factor or a time series.}
  \item{atom}{a single value: the regeneration times are the positions where
    \code{x} equals it.}
  \item{regen}{a logical vector of length \code{length(x) - 1}: element
    \eqn{t} marks the transition from \eqn{x_t}{x[t]} to
    \eqn{x_{t+1}}{x[t+1]} as a regeneration at time \eqn{t}, as the
    splitting of a Markov chain on a small set does.  Give exactly one of
    \code{atom} and \code{regen}.}
  \item{n}{the length of the resample.}
  \item{draws}{\code{NULL} to draw blocks at random, or block numbers
    (rows of \code{regen_blocks(x, ...)}) to copy in that order.}
}
\details{
  A regeneration block runs from just after one regeneration time up to and
  including the next; the values before the first regeneration time and
  after the last one belong to no block.  \code{regen_resample} draws blocks
  uniformly with replacement until at least \code{n} values are copied and
  keeps the first \code{n}.  With \code{draws} it copies the blocks named,
  whole, and \code{n} is not used.  At least two regeneration times are
  needed.
}
\value{
  \code{regen_blocks}: a data frame with one row per block and the columns
  \code{start} (1-based position in \code{x}) and \code{length}.

  \code{regen_resample}: a vector of the type of \code{x}, of length
  \code{n} (or the total length of the blocks in \code{draws}); a factor
  keeps its levels, a time series its start and frequency.
}
\references{
  Bertail, P. and Clemencon, S. (2006).  Regenerative block
  bootstrap for Markov chains.  \emph{Bernoulli} \bold{12}, 689--712.
}
\seealso{\code{\link{submax_atom}}, \code{\link{smallset_stats}},
  \code{\link{mm1_path}}, \code{\link{ts_boot}}.}
\examples{
set.seed(1)
w <- mm1_path(300, 0.7, 1)
head(regen_blocks(w, atom = 0))
y <- regen_resample(w, atom = 0)
regen_resample(c("a", "b", "a", "c", "c", "a"), atom = "a", draws = c(2, 2, 1))
}
\keyword{ts}
