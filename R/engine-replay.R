# Rebuilding a result's resamples, chunk by chunk, exactly as the driver drew
# them: the chunk streams derive from the stored seed by the driver's own
# rule, so nothing but the seed needs keeping. Each resample comes with the
# blocks it is made of, which the scheme's plan says (plan$blocks; plan$cuts
# when every resample has the same ones) or which are the cuts of the
# rounded block length; chunk_resamples() (R/engine-streams.R) draws them from the
# context built here.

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

# An automatic length of 1 was told when the result was made: not again.
rebuild_plan <- function(b) {
    suppressMessages(do.call(scheme_plan, c(list(b$data), b$plan_args)),
                     classes = "ximra_block_len_one")
}

resample_context <- function(b) {
    plan <- rebuild_plan(b)
    rng <- if (is.null(b$rng)) "r" else b$rng
    ctx <- list(plan = plan, scheme = b$scheme, n = plan$n, streams = chunk_streams(b$R, b$seed, rng = rng))
    if (!is.null(plan$blocks)) {
        ctx$cuts <- if (!is.null(plan$cuts)) plan$cuts()
    } else if (!is.null(plan$block_len)) {
        ctx$block <- max(1L, as.integer(round(plan$block_len$len)))
        ctx$cuts <- even_cuts(plan$n, ctx$block)
    }
    ctx
}

