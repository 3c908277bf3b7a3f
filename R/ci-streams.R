# The streams of the resamples boot_ci() draws itself (the recommended
# interval's fresh resamples, the calibrated interval's inner ones): the
# driver's chunk streams, replayed from the seed the result stored, each
# moved on by `substream` substreams of its L'Ecuyer-CMRG stream. They are a
# function of the result alone, apart from the driver's draws, the same on
# every back end, and the user's generator is not touched.
interval_streams <- function(b, R, substream) {
    if (is.null(b$seed)) {
        stop_arg("boot.out has no seed: the interval draws resamples from the result's own streams")
    }
    streams <- keep_generator_kind(chunk_streams(R, from = b$seed))
    streams$seeds <- lapply(streams$seeds, function(s) {
        for (j in seq_len(substream)) s <- parallel::nextRNGSubStream(s)
        s
    })
    streams
}

# expr, after which a session that had drawn no random number has still none
# and its generator's kinds are those it had: setting a stream's seed changes
# the kind the next draw would start from, which a restored .Random.seed puts
# back only when there is one.
keep_generator_kind <- function(expr) {
    if (exists(".Random.seed", envir = globalenv(), inherits = FALSE)) return(expr)
    kinds <- RNGkind()
    on.exit({
        suppressWarnings(RNGkind(kinds[1L], kinds[2L], kinds[3L]))
        if (exists(".Random.seed", envir = globalenv(), inherits = FALSE)) {
            rm(".Random.seed", envir = globalenv())
        }
    })
    # RNGkind() may seed a session that had no seed: that seed goes too.
    if (exists(".Random.seed", envir = globalenv(), inherits = FALSE)) rm(".Random.seed", envir = globalenv())
    expr
}
