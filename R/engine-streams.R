# Chunks and streams: how R replicates are laid out in chunks, the
# L'Ecuyer-CMRG stream each chunk draws from, and the saving and restoring of
# the user's generator around a run. Every run of resamples (the drivers, the
# intervals, the block-length rules) takes its layout and streams from here.


# Replicates are drawn in chunks of a fixed size, each from its own
# L'Ecuyer-CMRG stream, so the replicates do not depend on how many workers
# share the chunks, nor on whether a chunk is drawn one resample at a time or
# as a batch.
chunk_size <- 50L

# A batch hands the statistic at most this many values at once (32 MB of
# doubles); a chunk of long resamples goes to it in several batches, which
# draw the same streams as one batch would.
batch_values <- 2^22

# The streams derive from the user's generator through one draw, which
# advances it as any other random function would; the user's generator kind
# and state are left as that draw left them.
chunk_seeds <- function(n_chunks) {
    start <- sample.int(.Machine$integer.max, 1L)
    user_seed <- get(".Random.seed", envir = globalenv(), inherits = FALSE)
    on.exit(assign(".Random.seed", user_seed, envir = globalenv()))
    set.seed(start, kind = "L'Ecuyer-CMRG")
    seeds <- vector("list", n_chunks)
    s <- get(".Random.seed", envir = globalenv(), inherits = FALSE)
    for (i in seq_len(n_chunks)) {
        seeds[[i]] <- s
        s <- parallel::nextRNGStream(s)
    }
    seeds
}

chunk_sizes <- function(R) {
    n_chunks <- ceiling(R / chunk_size)
    sizes <- rep(chunk_size, n_chunks)
    sizes[n_chunks] <- R - chunk_size * (n_chunks - 1L)
    sizes
}

# The layout of R replicates and the stream of each chunk. The streams derive
# from the user's generator through one draw (chunk_seeds), or, given `from`
# (the seed a result stored), from that state, which replays the driver's
# streams and leaves the user's generator alone.
# With rng = "xoshiro" the block schemes draw their resamples from
# xoshiro256++ streams of their own, one per replicate, keyed by the first
# chunk's seed (stream_draws(), R/scheme-blocks.R); the chunk seeds stay what a
# statistic that draws random numbers draws from, and what the schemes
# without such streams draw their resamples from.
chunk_streams <- function(R, from = NULL, draws = TRUE, rng = "r") {
    sizes <- chunk_sizes(R)
    n_chunks <- length(sizes)
    first <- cumsum(c(0L, sizes[-n_chunks]))
    # A run that draws nothing (fixed subsamples) needs the layout only.
    if (!draws) return(list(seeds = NULL, sizes = sizes, n_chunks = n_chunks, first = first, rng = rng))
    if (!is.null(from)) {
        user <- save_seed()
        on.exit(restore_seed(user))
        assign(".Random.seed", from, envir = globalenv())
    }
    list(seeds = chunk_seeds(n_chunks), sizes = sizes, n_chunks = n_chunks, first = first, rng = rng)
}

# Whether a plan draws its resamples from the fast streams when asked: a
# block scheme whose draw() is its own, not wrapped by a ran.gen or a panel.
has_streams <- function(plan) !is.null(plan$stream) && identical(plan$stream$plain, plan$draw)

# The plan's draws from the streams of a run, as functions of the replicate
# number (from 0): list(draw(r), batch(r, k), blocks(r)), or NULL when the
# run draws from R's generator or the plan has no streams (another scheme,
# or a draw() wrapped by a ran.gen or a panel).
stream_of <- function(plan, streams) {
    if (!identical(streams$rng, "xoshiro") || !has_streams(plan)) return(NULL)
    seed <- streams$seeds[[1L]]
    st <- plan$stream
    list(draw = function(r) st$draw(seed, r), batch = function(r, k) st$batch(seed, r, k),
         blocks = function(r) st$blocks(seed, r))
}

# A chunk starts its stream here. Box-Muller keeps the second normal of a
# pair outside .Random.seed, so a chunk that drew an odd number of normals
# would hand one to the next chunk (and a worker would not): naming the
# kind again drops it, leaving the state as it is.
enter_stream <- function(seed) {
    assign(".Random.seed", seed, envir = globalenv())
    if (identical(RNGkind()[2L], "Box-Muller")) RNGkind(normal.kind = "Box-Muller")
    invisible(NULL)
}

# The user's generator state, or NULL when the session has drawn nothing yet.
save_seed <- function() {
    if (exists(".Random.seed", envir = globalenv(), inherits = FALSE)) {
        get(".Random.seed", envir = globalenv(), inherits = FALSE)
    }
}

restore_seed <- function(seed) {
    if (is.null(seed)) {
        if (exists(".Random.seed", envir = globalenv(), inherits = FALSE)) {
            rm(".Random.seed", envir = globalenv())
        }
    } else {
        assign(".Random.seed", seed, envir = globalenv())
    }
}

# Chunk i's resamples, each with the blocks it is made of (start and length
# within the resample). A plan without blocks() has its resample cut into
# blocks of the rounded block length.
chunk_resamples <- function(ctx, i) {
    enter_stream(ctx$streams$seeds[[i]])
    blocks <- ctx$plan$blocks
    stream <- stream_of(ctx$plan, ctx$streams)
    first <- ctx$streams$first[[i]]
    lapply(seq_len(ctx$streams$sizes[i]), function(r) {
        if (!is.null(stream)) stream$blocks(first + r - 1L) else
            if (!is.null(blocks)) blocks() else c(list(y = ctx$plan$draw()), ctx$cuts)
    })
}

# Consecutive cuts of 1..n into pieces of length l (the last may be shorter).
even_cuts <- function(n, l) {
    starts <- seq.int(1L, n, by = l)
    list(starts = as.integer(starts), lens = as.integer(pmin(l, n - starts + 1L)))
}
