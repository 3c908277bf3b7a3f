# Rebuilding a result's resamples, chunk by chunk, exactly as the driver drew
# them: the chunk streams derive from the stored seed by the driver's own
# rule, so nothing but the seed needs keeping. Each resample comes with the
# blocks it is made of, which the scheme's plan says (plan$blocks; plan$cuts
# when every resample has the same ones) or which are the cuts of the
# rounded block length.

# The statistic of one series. A result drawn with batch = TRUE keeps a
# statistic of a batch: it gets the series as a batch of one.
statistic_of <- function(b) {
    if (!isTRUE(b$batch)) return(b$statistic)
    stat <- b$statistic
    function(y, ...) {
        one <- if (is.matrix(y)) array(y, c(dim(y), 1L)) else matrix(as.double(y), ncol = 1L)
        as.vector(stat(one, ...))
    }
}

rebuild_plan <- function(b) do.call(scheme_plan, c(list(b$data), b$plan_args))

# Chunk i's resamples, each with the blocks it is made of (start and length
# within the resample). A plan without blocks() has its resample cut into
# blocks of the rounded block length.
chunk_resamples <- function(ctx, i) {
    assign(".Random.seed", ctx$streams$seeds[[i]], envir = globalenv())
    blocks <- ctx$plan$blocks
    lapply(seq_len(ctx$streams$sizes[i]), function(r) {
        if (!is.null(blocks)) blocks() else c(list(y = ctx$plan$draw()), ctx$cuts)
    })
}

# Consecutive cuts of 1..n into pieces of length l (the last may be shorter).
even_cuts <- function(n, l) {
    starts <- seq.int(1L, n, by = l)
    list(starts = as.integer(starts), lens = as.integer(pmin(l, n - starts + 1L)))
}

resample_context <- function(b) {
    plan <- rebuild_plan(b)
    ctx <- list(plan = plan, scheme = b$scheme, n = plan$n, streams = chunk_streams(b$R, b$seed))
    if (!is.null(plan$blocks)) {
        ctx$cuts <- plan$cuts
    } else if (!is.null(plan$block_len)) {
        ctx$block <- max(1L, as.integer(round(plan$block_len$len)))
        ctx$cuts <- even_cuts(plan$n, ctx$block)
    }
    ctx
}

# The statistic of a resample must match the stored replicate; otherwise the
# resamples were not the driver's (a statistic that draws random numbers).
check_replay <- function(value, stored) {
    if (!isTRUE(all.equal(value, stored, tolerance = 1e-10)) && !(is.na(value) && is.na(stored))) {
        stop_arg("the resamples cannot be rebuilt from boot.out$seed ",
                 "(does the statistic draw random numbers?)")
    }
}

drop_rows <- function(y, idx) if (is.matrix(y)) y[-idx, , drop = FALSE] else y[-idx]

