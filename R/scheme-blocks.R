# Block resamples of a time series: fixed-length, stationary and seasonal
# blocks. Each *_plan() does all the work that does not depend on the draws
# (checks, sources, block counts) once, and returns the function that draws
# one resample; the bootstrap drivers call that function R times.

# Each plan reads its series (as_series(); `complete` says what a check of
# the driver found), then the block length and the resample length, then
# makes what restores a resample and the engine's settings.
fixed_plan <- function(x, block_len, scheme, n, keep_ts = TRUE, labels = NULL, complete = NULL) {
    s <- as_series(x, keep_ts, missing_ok = TRUE, labels = labels, complete = complete)
    bl <- resolve_block_len(block_len, s, scheme = scheme)
    n_out <- resolve_n(n, labels)
    if (isTRUE(bl$fractional)) {
        src <- tsboot_fraction_blocks(s$values, bl$len, wraps(scheme))
        l <- as.integer(ceiling(bl$len))
        n_starts <- length(src) %/% l
        nonoverlap <- TRUE
    } else {
        l <- bl$len
        # The circular scheme lets a block that starts near the end run on
        # into the start of the series, so the source carries l - 1 extra
        # values. Made when a draw first needs it: the engine reads the series.
        delayedAssign("src", if (wraps(scheme)) c(s$values, s$values[seq_len(l - 1L)]) else s$values)
        n_starts <- length(block_starts(scheme, s$n, l))
        nonoverlap <- disjoint_blocks(scheme)
    }
    n_blocks <- ceiling(n_out / l)
    fill_len <- n_blocks * l
    restore <- series_restorer(s, n_out)
    restore_batch <- batch_restorer(s, n_out, fill_len)
    settings <- fixed_engine_plan(n_starts, l, n_blocks, n_out, nonoverlap)
    # tsboot's fractional blocks come from a source of their own.
    native <- if (!isTRUE(bl$fractional)) native_blocks(s, settings)
    last <- reusable_resample(s, fill_len == n_out)
    draw <- function() {
        y <- last$take()
        if (!is.null(y)) {
            return(last$keep(.Call(ximra_blockboot_fixed_draw_fill, y, src, n_starts, l, n_blocks,
                                   nonoverlap)))
        }
        y <- .Call(ximra_blockboot_fixed_draw_fill, numeric(fill_len), src,
                   n_starts, l, n_blocks, nonoverlap)
        if (fill_len != n_out) length(y) <- n_out
        last$keep(restore(y))
    }
    # The draws of a resample are a fixed count, one per block, so the
    # blocks of k resamples drawn in one call are the k resamples' own.
    fill <- function(k) {
        .Call(ximra_blockboot_fixed_draw_fill, numeric(fill_len * k), src, n_starts, l,
              n_blocks * k, nonoverlap)
    }
    draw_batch <- function(k) {
        y <- batch_fill(k, n_blocks, fill)
        dim(y) <- c(fill_len, k)
        if (is.null(restore_batch)) y else restore_batch(y)
    }
    # Every resample is its n_blocks blocks end to end from position 1, the
    # last cut at n_out; made when the interval code first asks.
    cuts <- function() even_cuts(n_out, l)
    list(draw = draw, block_len = bl, n = n_out, draw_batch = draw_batch,
         batch_data = function() batch_data(s), n_values = n_out * s$width,
         blocks = function() c(list(y = draw()), cuts()), cuts = cuts,
         stream = stream_draws(draw, src, settings, fill_len, n_out, restore, restore_batch, cuts),
         native = native)
}

# A plan's resamples under rng = "xoshiro" (R/engine-native.R): replicate r
# of a run (numbered from 0) comes from its own stream, keyed by the run's
# first chunk seed, whoever draws it. draw(seed, r) and batch(seed, r, k)
# give what draw() and draw_batch(k) give; blocks(seed, r) the resample with
# its blocks, as plan$blocks() does (`cuts()` gives them when every resample
# has the same ones). `src` and `settings` are the source and the engine settings of the
# plan, `rows` the values a fill writes per resample; `draw` is the plan's
# own, kept so that a plan whose draw() another layer wraps (a ran.gen, a
# panel) is seen to draw something else.
stream_draws <- function(draw, src, settings, rows, n_out, restore, restore_batch, cuts = NULL) {
    fill <- function(seed, r, k, with_blocks = FALSE) {
        .Call(ximra_stream_block_fill, numeric(rows * k), src, settings, seed, r, k, with_blocks)
    }
    one <- function(y) {
        if (rows != n_out) length(y) <- n_out
        restore(y)
    }
    list(plain = draw, draw = function(seed, r) one(fill(seed, r, 1L)),
         batch = function(seed, r, k) {
             y <- fill(seed, r, k)
             dim(y) <- c(rows, k)
             if (is.null(restore_batch)) y else restore_batch(y)
         },
         blocks = function(seed, r) {
             if (!is.null(cuts)) return(c(list(y = one(fill(seed, r, 1L))), cuts()))
             b <- fill(seed, r, 1L, TRUE)
             list(y = one(b$y), starts = cumsum(c(1L, b$lens[-length(b$lens)])), lens = b$lens)
         })
}

# tsboot's blocks for a fractional length l: a block of ceiling(l) values
# at the positions seq(a, a + l - 1, length.out = ceiling(l)) truncated (so
# its first value comes twice), wrapped past the end with endcorr, from a
# start a uniform over the n starts (floor(n - l + 1) without). The blocks of
# all the starts are laid end to end, so that drawing one is drawing a
# non-overlapping block of that source.
tsboot_fraction_blocks <- function(values, l, wrap) {
    n <- length(values)
    len <- ceiling(l)
    step <- if (len > 1) (l - 1) / (len - 1) else 0
    starts <- seq_len(if (wrap) n else floor(n - l + 1))
    at <- outer((0:(len - 1)) * step, starts, function(o, a) a + o)
    values[trunc(1 + (at - 1) %% n)]
}

stationary_plan <- function(x, block_len, n, keep_ts = TRUE, labels = NULL, complete = NULL) {
    s <- as_series(x, keep_ts, missing_ok = TRUE, labels = labels, complete = complete)
    bl <- resolve_block_len(block_len, s, stationary = TRUE)
    n_out <- resolve_n(n, labels)
    restore <- series_restorer(s, n_out)
    restore_batch <- batch_restorer(s, n_out)
    if (abs(bl$len - 1) <= 1e-6) {
        # A mean block length of 1 means blocks of length 1 only: the
        # geometric law degenerates (p = 1), and the resample is the i.i.d.
        # bootstrap, drawn as moving blocks of length 1.
        src <- s$values
        draw <- function() {
            restore(.Call(ximra_blockboot_fixed_draw_fill, numeric(n_out), src,
                          s$n, 1L, n_out, FALSE))
        }
        fill <- function(k) {
            .Call(ximra_blockboot_fixed_draw_fill, numeric(n_out * k), src, s$n, 1L,
                  n_out * k, FALSE)
        }
        draw_batch <- function(k) {
            y <- batch_fill(k, n_out, fill)
            dim(y) <- c(n_out, k)
            if (is.null(restore_batch)) y else restore_batch(y)
        }
        settings <- fixed_engine_plan(s$n, 1L, n_out, n_out, FALSE)
        native <- native_blocks(s, settings)
        return(list(draw = draw, block_len = bl, n = n_out, draw_batch = draw_batch,
                    batch_data = function() batch_data(s), n_values = n_out * s$width,
                    stream = stream_draws(draw, src, settings, n_out, n_out, restore, restore_batch),
                    native = native))
    }
    # A block starts before position n and is at most n_out long, so copies of
    # the series reaching n - 1 + n_out values (and at least two) can never be
    # run past.
    copies <- max(2, ceiling((s$n - 1 + n_out) / s$n))
    # Made when a draw first needs it: the engine reads the series.
    delayedAssign("src", rep.int(s$values, copies))
    p <- 1 / bl$len
    settings <- stationary_engine_plan(s$n, n_out, p)
    native <- native_blocks(s, settings)
    last <- reusable_resample(s, TRUE)
    draw <- function() {
        y <- last$take()
        if (!is.null(y)) {
            return(last$keep(.Call(ximra_blockboot_stationary_draw_fill, y, src, s$n, n_out, p)))
        }
        last$keep(restore(.Call(ximra_blockboot_stationary_draw_fill, numeric(n_out), src,
                                s$n, n_out, p)))
    }
    # The number of draws of a resample depends on its block lengths, and
    # its last block is cut: one call per resample keeps each resample's
    # draws its own.
    draw_batch <- function(k) {
        y <- vapply(seq_len(k), function(i) {
            .Call(ximra_blockboot_stationary_draw_fill, numeric(n_out), src, s$n, n_out, p)
        }, numeric(n_out))
        if (is.null(restore_batch)) y else restore_batch(y)
    }
    # One resample with its own blocks, for the interval code, as the fill
    # reports them; starts are positions within the resample.
    blocks <- function() {
        b <- .Call(ximra_stationary_blocks_draw_fill, numeric(n_out), src, s$n, n_out, p)
        list(y = restore(b$y), starts = cumsum(c(1L, b$lens[-length(b$lens)])), lens = b$lens)
    }
    list(draw = draw, block_len = bl, n = n_out, draw_batch = draw_batch,
         batch_data = function() batch_data(s), n_values = n_out * s$width,
         blocks = blocks, stream = stream_draws(draw, src, settings, n_out, n_out, restore, restore_batch),
         native = native)
}

# The last resample a plan drew, to be filled again in place: a fresh vector
# for every resample touches new pages, which costs more than the fill of a
# short one. The fill routines write a target that another binding may hold
# into a copy, so a resample the statistic kept a reference to is never
# overwritten; only one the statistic let go of is reused. Its attributes
# (a time series' start and frequency) stay as the restorer set them. A
# series resampled through its time index, or a fill longer than the
# resample, makes a new object every time, and nothing is kept.
reusable_resample <- function(s, same_length) {
    if (s$by_index || !same_length) {
        return(list(take = function() NULL, keep = function(y) y))
    }
    env <- environment()
    y <- NULL
    list(take = function() {
        v <- env$y
        # Unbound here, so that the plan holds no second reference while
        # the fill checks its target.
        env$y <- NULL
        v
    }, keep = function(v) {
        env$y <- v
        v
    })
}

# The phase-keeping continuation of a seasonal series: past its end the series
# goes on from the same season of its first whole cycles, so every value in
# the extension sits at the season its position says.
seasonal_extension <- function(n, period, extra) {
    if (extra == 0L) return(integer(0))
    span <- (n %/% period) * period
    pos <- n + seq_len(extra)
    pos - span * ceiling((pos - n) / span)
}

# A period of NULL takes frequency(x). The scheme needs at least two seasons:
# with one, its blocks would start anywhere, and a block length left to its
# default of one cycle would make it the i.i.d. bootstrap.
seasonal_plan <- function(x, period, block_len, circular, n, keep_ts = TRUE, labels = NULL,
                          complete = NULL) {
    s <- as_series(x, keep_ts, missing_ok = TRUE, labels = labels, complete = complete)
    if (is.null(period)) {
        period <- stats::frequency(x)
        if (period == 1) {
            stop_arg(sprintf(paste("%s has frequency 1: the seasonal scheme needs period,",
                                   "the number of seasons in a cycle (at least 2)"), user_arg("x", labels)))
        }
    }
    period <- check_whole(period, "period", 2, s$n, n_label(s))
    # One cycle by default; "auto" takes whole cycles by the seasonal rule of
    # block_length().
    entry <- block_length_entry(block_len, "seasonal", labels)
    bl <- if (identical(block_len, "auto")) {
        resolve_block_len("auto", s, scheme = "seasonal", period = period)
    } else if (!is.null(entry)) {
        list(len = entry$len, auto = TRUE, method = entry$method)
    } else {
        list(len = if (is.null(block_len)) period else block_len, auto = FALSE,
             method = if (!is.null(block_len)) "given")
    }
    l <- check_whole(bl$len, user_arg("block_len", labels), 1, s$n, n_label(s))
    circular <- check_logical_flag(circular, "circular")
    n_out <- resolve_n(n, labels)
    n_blocks <- ceiling(n_out / l)

    src <- s$values
    if (circular) src <- c(src, src[seasonal_extension(s$n, period, l - 1L)])
    # Block i starts at the season that follows the end of block i - 1, so
    # the resample keeps the phase of the series position by position.
    seasons <- as.integer(((seq_len(n_blocks) - 1) * l) %% period + 1)
    # Candidate starts of season j: cycles k with k * period + j - 1 + l
    # inside the source.
    base_counts <- floor((length(src) - l - (seq_len(period) - 1)) / period) + 1
    base_counts <- as.integer(pmax(base_counts, 0))
    if (any(base_counts[unique(seasons)] < 1L)) {
        stop_arg(sprintf("%s is too short for this period and %s without circular = TRUE",
                         user_arg("x", labels), user_arg("block_len", labels)))
    }
    fill_len <- n_blocks * l
    restore <- series_restorer(s, n_out)
    draw <- function() {
        y <- .Call(ximra_seasonal_block_draw_fill, numeric(fill_len), src,
                   seasons, base_counts, period, l, circular)
        if (fill_len != n_out) length(y) <- n_out
        restore(y)
    }
    # One draw per block, as in the fixed-length fill: k resamples' blocks
    # in one call are the k resamples' own.
    restore_batch <- batch_restorer(s, n_out, fill_len)
    fill <- function(k) {
        .Call(ximra_seasonal_block_draw_fill, numeric(fill_len * k), src,
              rep.int(seasons, k), base_counts, period, l, circular)
    }
    draw_batch <- function(k) {
        y <- batch_fill(k, n_blocks, fill)
        dim(y) <- c(fill_len, k)
        if (is.null(restore_batch)) y else restore_batch(y)
    }
    list(draw = draw, block_len = list(len = l, auto = bl$auto, method = bl$method), n = n_out,
         period = period, draw_batch = draw_batch, batch_data = function() batch_data(s),
         n_values = n_out * s$width)
}

block_resample <- function(x, block_len = "auto",
                           type = c("moving", "circular", "nonoverlapping"),
                           n = NROW(x)) {
    type <- choose_arg(type, c("moving", "circular", "nonoverlapping"), "type")
    plan <- fixed_plan(x, block_len, type, n)
    with_block_len(plan$draw(), plan$block_len)
}

stationary_resample <- function(x, block_len = "auto", n = NROW(x)) {
    plan <- stationary_plan(x, block_len, n)
    with_block_len(plan$draw(), plan$block_len)
}

seasonal_resample <- function(x, period = stats::frequency(x), block_len = NULL,
                              circular = TRUE, n = NROW(x)) {
    seasonal_plan(x, if (!missing(period)) period, block_len, circular, n)$draw()
}
