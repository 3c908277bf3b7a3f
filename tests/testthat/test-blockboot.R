# Block fills of time series: fixed-length, stationary and seasonal blocks.
# Every routine is replayed draw by draw in R with the default generator.

fixed_fill <- function(target, x, n_starts, block_len, n_blocks, nonoverlap) {
  .Call("ximra_blockboot_fixed_draw_fill", target, x, n_starts, block_len,
        n_blocks, nonoverlap, PACKAGE = "ximra")
}
stationary_fill <- function(target, x, n, out_len, p) {
  .Call("ximra_blockboot_stationary_draw_fill", target, x, n, out_len, p,
        PACKAGE = "ximra")
}
seasonal_fill <- function(target, x, seasons, base_counts, period, block_len, circular) {
  .Call("ximra_seasonal_block_draw_fill", target, x, seasons, base_counts,
        period, block_len, circular, PACKAGE = "ximra")
}

# The draws below match R_unif_index, Rf_rgeom only under the default kinds.
seed_default <- function(seed) {
  set.seed(seed, kind = "Mersenne-Twister", normal.kind = "Inversion",
           sample.kind = "Rejection")
}
rng_state <- function() get(".Random.seed", envir = globalenv())
unif_index <- function(n) sample.int(n, 1L, replace = TRUE) - 1L

# Reference fills: list(target, error), the target as far as it was written.
ref_fixed <- function(target, x, n_starts, block_len, n_blocks, nonoverlap) {
  starts <- numeric(0)
  for (b in seq_len(n_blocks)) {
    k <- unif_index(n_starts)
    start <- if (isFALSE(nonoverlap)) k else as.numeric(k) * block_len
    starts <- c(starts, start)
    if (start + block_len > length(x)) {
      return(list(target = target, error = "drawn block is out of range", starts = starts))
    }
    target[(b - 1) * block_len + seq_len(block_len)] <- x[start + seq_len(block_len)]
  }
  list(target = target, error = NULL, starts = starts)
}

ref_stationary <- function(target, x, n, out_len, p) {
  pos <- 0
  lens <- numeric(0)
  discarded <- c(zero = 0, nonfinite = 0)
  while (pos < out_len) {
    repeat {
      g <- suppressWarnings(rgeom(1, p))
      if (is.finite(g) && g > 0) break
      if (is.finite(g)) discarded["zero"] <- discarded["zero"] + 1
      else discarded["nonfinite"] <- discarded["nonfinite"] + 1
    }
    start <- unif_index(n)
    len <- min(g, out_len - pos)
    lens <- c(lens, len)
    if (start + len > length(x)) {
      return(list(target = target, error = "stationary block exceeds circular input buffer",
                  lens = lens, discarded = discarded))
    }
    target[pos + seq_len(len)] <- x[start + seq_len(len)]
    pos <- pos + len
  }
  list(target = target, error = NULL, lens = lens, discarded = discarded)
}

ref_seasonal <- function(target, x, seasons, base_counts, period, block_len, circular) {
  fail <- function(msg) list(target = target, error = msg)
  for (i in seq_along(seasons)) {
    s <- seasons[i]
    if (is.na(s) || s < 1 || s > period) return(fail("invalid season index"))
    count <- base_counts[s]
    if (is.na(count) || count < 1) return(fail("invalid seasonal base count"))
    start <- unif_index(count) * period + s - 1
    if (start + block_len > length(x)) {
      return(fail(if (isFALSE(circular)) "drawn seasonal block is out of range"
                  else "circular input was not extended enough"))
    }
    target[(i - 1) * block_len + seq_len(block_len)] <- x[start + seq_len(block_len)]
  }
  list(target = target, error = NULL)
}

# Runs the routine and its reference from the same seed; the result (or the
# message) and the generator state afterwards must agree.
expect_replay <- function(seed, native, reference) {
  seed_default(seed)
  got <- tryCatch(list(target = native(), error = NULL),
                  error = function(e) list(target = NULL, error = conditionMessage(e)))
  got_state <- rng_state()
  seed_default(seed)
  want <- reference()
  expect_identical(got$error, want$error)
  if (is.null(want$error)) expect_identical(got$target, want$target)
  expect_identical(got_state, rng_state())
  invisible(want)
}

# Each case fails before any draw: same message, generator state unchanged.
expect_errors_untouched <- function(cases) {
  for (case in cases) {
    seed_default(1)
    before <- rng_state()
    expect_error(case$call(), case$msg, fixed = TRUE)
    expect_identical(rng_state(), before, info = case$msg)
  }
}

series <- function(n) round(sin(seq_len(n)) * 100, 2)
sentinel_target <- function(written, tail = 4) c(rep(-1, written), NaN, -(seq_len(tail - 1)))

# ---- fixed-length blocks ---------------------------------------------------

test_that("moving blocks replay the draws, up to the last candidate", {
  x <- series(20)
  n_starts <- 20L - 4L + 1L
  for (seed in 1:3) {
    want <- expect_replay(seed,
      function() fixed_fill(sentinel_target(60), x, n_starts, 4L, 15L, FALSE),
      function() ref_fixed(sentinel_target(60), x, n_starts, 4L, 15L, FALSE))
    expect_null(want$error)
  }
  # Enough blocks that the candidate ending exactly at the end of x is drawn.
  want <- expect_replay(9,
    function() fixed_fill(numeric(400), x, n_starts, 4L, 100L, FALSE),
    function() ref_fixed(numeric(400), x, n_starts, 4L, 100L, FALSE))
  expect_true((n_starts - 1) %in% want$starts)
})

test_that("non-overlapping blocks start at multiples of block_len; NA means TRUE", {
  x <- series(23)
  run <- function(nonoverlap) {
    seed_default(5)
    r <- fixed_fill(sentinel_target(150), x, 4L, 5L, 30L, nonoverlap)
    list(r, rng_state())
  }
  want <- expect_replay(5,
    function() fixed_fill(sentinel_target(150), x, 4L, 5L, 30L, TRUE),
    function() ref_fixed(sentinel_target(150), x, 4L, 5L, 30L, TRUE))
  expect_true(all(want$starts %% 5 == 0))
  expect_setequal(unique(want$starts), c(0, 5, 10, 15))
  expect_identical(run(NA), run(TRUE))
  expect_false(identical(run(FALSE)[[1]], run(TRUE)[[1]]))
})

test_that("one block of the whole series copies x after one draw", {
  x <- series(7)
  seed_default(2)
  r <- fixed_fill(c(numeric(7), 99, 98), x, 1L, 7L, 1L, FALSE)
  state <- rng_state()
  seed_default(2)
  unif_index(1L)
  expect_identical(r, c(x, 99, 98))
  expect_identical(state, rng_state())
})

test_that("too many candidates: success or a range error after the draws made", {
  x <- series(10)
  outcomes <- character(0)
  for (seed in 1:30) {
    for (nonoverlap in c(FALSE, TRUE)) {
      n_starts <- if (nonoverlap) 4L else 10L
      want <- expect_replay(seed,
        function() fixed_fill(sentinel_target(9), x, n_starts, 3L, 3L, nonoverlap),
        function() ref_fixed(sentinel_target(9), x, n_starts, 3L, 3L, nonoverlap))
      outcomes <- c(outcomes, if (is.null(want$error)) "ok" else want$error)
    }
  }
  expect_setequal(unique(outcomes), c("ok", "drawn block is out of range"))
})

test_that("non-overlapping starts are 64-bit: a wrapped 32-bit start would be in range", {
  # With seed 7 the first draw from 2^31 - 1 candidates is k = 2099865042;
  # k * 1849 wraps in 32 bits to 27074, inside an x of 2^16 values.
  x <- numeric(2^16)
  seed_default(7)
  k <- as.numeric(unif_index(.Machine$integer.max))
  wrapped <- (k * 1849) %% 2^32
  expect_identical(wrapped, 27074)
  expect_gt(k * 1849, length(x))
  want <- expect_replay(7,
    function() fixed_fill(numeric(1849), x, .Machine$integer.max, 1849L, 1L, TRUE),
    function() ref_fixed(numeric(1849), x, .Machine$integer.max, 1849L, 1L, TRUE))
  expect_identical(want$error, "drawn block is out of range")
})

test_that("fixed fill errors before any draw", {
  x <- series(10)
  t10 <- numeric(10)
  expect_errors_untouched(list(
    list(call = function() fixed_fill(1:10, x, 2L, 2L, 2L, FALSE),
         msg = "ximra_blockboot_fixed_draw_fill expects numeric inputs"),
    list(call = function() fixed_fill(t10, 1:10, 2L, 2L, 2L, FALSE),
         msg = "ximra_blockboot_fixed_draw_fill expects numeric inputs"),
    list(call = function() fixed_fill(list(1), x, 2L, 2L, 2L, FALSE),
         msg = "ximra_blockboot_fixed_draw_fill expects numeric inputs"),
    list(call = function() fixed_fill(t10, x, NA_integer_, 2L, 2L, FALSE),
         msg = "invalid blockboot dimensions"),
    list(call = function() fixed_fill(t10, x, 0L, 2L, 2L, FALSE),
         msg = "invalid blockboot dimensions"),
    list(call = function() fixed_fill(t10, x, 2L, -3L, 2L, FALSE),
         msg = "invalid blockboot dimensions"),
    list(call = function() fixed_fill(t10, x, 2L, NA, 2L, FALSE),
         msg = "invalid blockboot dimensions"),
    list(call = function() fixed_fill(t10, x, 2L, 2L, 0L, FALSE),
         msg = "invalid blockboot dimensions"),
    list(call = function() fixed_fill(t10, x, 2L, 2L, NA_real_, FALSE),
         msg = "invalid blockboot dimensions"),
    list(call = function() fixed_fill(t10, x, 2L, 4L, 3L, FALSE),
         msg = "output buffer is too small"),
    # 2^16 * 2^16 is 0 in 32 bits.
    list(call = function() fixed_fill(t10, x, 2L, 65536L, 65536L, FALSE),
         msg = "output buffer is too small")
  ))
  # All scalars are coerced before any is tested: the bad n_blocks still warns.
  expect_warning(
    expect_error(fixed_fill(t10, x, 0L, 2L, "many", FALSE),
                 "invalid blockboot dimensions", fixed = TRUE),
    "NAs introduced by coercion", fixed = TRUE)
  # Scalars are coerced, not type-tested.
  expect_identical(fixed_fill(t10, x, 1, "2", TRUE, "no")[1:2], x[1:2])
})

# ---- stationary blocks -----------------------------------------------------

test_that("stationary fill replays lengths and starts, zero draws discarded", {
  n <- 10L
  x <- rep(series(n), 2)
  for (seed in 1:4) {
    want <- expect_replay(seed,
      function() stationary_fill(sentinel_target(25), x, n, 25L, 0.4),
      function() ref_stationary(sentinel_target(25), x, n, 25L, 0.4))
    expect_null(want$error)
    expect_gt(want$discarded[["zero"]], 0)
  }
})

test_that("the last block is cut to the room left, however long its draw", {
  n <- 6L
  x <- rep(series(n), 3)
  for (p in c(0.05, 1e-300, 6e-309)) {
    # 6e-309 also gives infinite draws, discarded like zeros.
    want <- expect_replay(3,
      function() stationary_fill(sentinel_target(9), x, n, 9L, p),
      function() ref_stationary(sentinel_target(9), x, n, 9L, p))
    expect_null(want$error)
    expect_equal(sum(want$lens), 9)
    if (p == 6e-309) expect_gt(want$discarded[["nonfinite"]], 0)
  }
  want <- expect_replay(11,
    function() stationary_fill(sentinel_target(9), x, n, 9L, 1e-300),
    function() ref_stationary(sentinel_target(9), x, n, 9L, 1e-300))
  expect_identical(want$lens, 9)
})

test_that("out_len 1 gives x[start] for the one start drawn", {
  x <- rep(series(5), 2)
  for (p in c(0.001, 0.5, 0.999)) {
    seed_default(8)
    r <- stationary_fill(c(0, 7), x, 5L, 1L, p)
    state <- rng_state()
    seed_default(8)
    repeat if (rgeom(1, p) > 0) break
    start <- unif_index(5L)
    expect_identical(r, c(x[start + 1], 7))
    expect_identical(state, rng_state())
  }
})

test_that("p next to 1: long runs of zero draws do not fail the call", {
  # With seed 3 the first positive draw comes after more than 2^20 zeros.
  p <- 1 - 2^-20
  seed_default(3)
  zeros <- which(rgeom(4e6, p) > 0)[1] - 1
  expect_gt(zeros, 2^20)
  seed_default(3)
  r <- stationary_fill(c(0, 5), c(1, 2, 1, 2), 2L, 1L, p)
  state <- rng_state()
  seed_default(3)
  rgeom(zeros + 1, p)
  start <- unif_index(2L)
  expect_identical(r, c(c(1, 2)[start + 1], 5))
  expect_identical(state, rng_state())
})

# A state of the default generator whose next outputs are those of `seed`
# up to output k and then 2^32 - 1 throughout: R's generator then turns out
# the largest uniform it can, which makes a geometric draw with p near 1
# positive, where a random state would take about 1/(1 - p) draws.
state_ending_high <- function(seed, k) {
  seed_default(seed)
  s <- rng_state()
  s[2] <- 1L                        # the next output is the state's word 1
  s[3 + (k:623)] <- 316513203L      # a word that tempers to 2^32 - 1
  s
}

test_that("p next to 1 is legal: every zero draw is drawn again", {
  p <- 1 - 1e-9
  s <- state_ending_high(3, 200)
  assign(".Random.seed", s, envir = globalenv())
  u <- runif(623)
  expect_true(all(u[1:199] < 1 - 2^-31) && all(u[200:623] > 1 - 2^-31))
  assign(".Random.seed", s, envir = globalenv())
  target <- c(0, 7)
  r <- stationary_fill(target, c(1, 2, 1, 2), 2L, 1L, p)
  state <- rng_state()
  assign(".Random.seed", s, envir = globalenv())
  zeros <- 0
  while (rgeom(1, p) == 0) zeros <- zeros + 1
  start <- unif_index(2L)
  expect_gt(zeros, 50)
  expect_identical(r, c(c(1, 2)[start + 1], 7))
  expect_identical(state, rng_state())
  # the argument checks still come first
  expect_error(stationary_fill(numeric(2), rep(1, 8), 4L, 4L, 1 - 2^-30),
               "invalid stationary bootstrap buffer sizes", fixed = TRUE)
})

test_that("a mean block length within 1e-6 of 1 is the i.i.d. bootstrap", {
  set.seed(3)
  x <- rnorm(20)
  for (len in c(1 + 1e-7, 1 + 1e-6)) {
    set.seed(12)
    r <- stationary_resample(x, block_len = len)
    set.seed(12)
    expect_identical(r, stationary_resample(x, block_len = 1))
    set.seed(12)
    expect_identical(r, x[sample.int(20L, 20L, replace = TRUE)])
  }
})

test_that("p too small for any finite draw: error after 1000 draws, state saved", {
  # On this R, rgeom(1, p) is NA for every p below 1/.Machine$double.xmax.
  for (p in c(1e-320, 5e-324, 5.56e-309)) {
    seed_default(6)
    expect_true(all(is.na(suppressWarnings(rgeom(2000, p)))))
    seed_default(6)
    target <- rep(3, 4)
    expect_error(stationary_fill(target, rep(1, 8), 4L, 4L, p),
                 "p is too small for a finite block length", fixed = TRUE)
    state <- rng_state()
    seed_default(6)
    suppressWarnings(rgeom(1000, p))
    expect_identical(state, rng_state())
    expect_identical(target, rep(3, 4))
  }
})

test_that("a block past the end of x: success or an error after its draws", {
  n <- 5L
  x <- rep(series(n), 2)
  outcomes <- character(0)
  for (seed in 1:30) {
    want <- expect_replay(seed,
      function() stationary_fill(sentinel_target(20), x, n, 20L, 0.15),
      function() ref_stationary(sentinel_target(20), x, n, 20L, 0.15))
    outcomes <- c(outcomes, if (is.null(want$error)) "ok" else want$error)
  }
  expect_setequal(unique(outcomes), c("ok", "stationary block exceeds circular input buffer"))
  # n - 1 + out_len values never overflow, even for blocks longer than n.
  long_x <- rep(series(n), 5)
  for (seed in 1:20) {
    want <- expect_replay(seed,
      function() stationary_fill(numeric(20), long_x[1:24], n, 20L, 0.05),
      function() ref_stationary(numeric(20), long_x[1:24], n, 20L, 0.05))
    expect_null(want$error)
  }
})

test_that("stationary fill errors before any draw", {
  x <- rep(series(5), 2)
  t5 <- numeric(5)
  expect_errors_untouched(list(
    list(call = function() stationary_fill(1:5, x, 5L, 5L, 0.5),
         msg = "ximra_blockboot_stationary_draw_fill expects numeric inputs"),
    list(call = function() stationary_fill(t5, 1:10, 5L, 5L, 0.5),
         msg = "ximra_blockboot_stationary_draw_fill expects numeric inputs"),
    list(call = function() stationary_fill(t5, x, 0L, 5L, 0.5),
         msg = "invalid stationary bootstrap parameters"),
    list(call = function() stationary_fill(t5, x, NA, 5L, 0.5),
         msg = "invalid stationary bootstrap parameters"),
    list(call = function() stationary_fill(t5, x, 5L, 0L, 0.5),
         msg = "invalid stationary bootstrap parameters"),
    list(call = function() stationary_fill(t5, x, 5L, NA_integer_, 0.5),
         msg = "invalid stationary bootstrap parameters"),
    list(call = function() stationary_fill(t5, x, 5L, 5L, 0),
         msg = "invalid stationary bootstrap parameters"),
    list(call = function() stationary_fill(t5, x, 5L, 5L, 1),
         msg = "invalid stationary bootstrap parameters"),
    list(call = function() stationary_fill(t5, x, 5L, 5L, -0.5),
         msg = "invalid stationary bootstrap parameters"),
    list(call = function() stationary_fill(t5, x, 5L, 5L, NaN),
         msg = "invalid stationary bootstrap parameters"),
    list(call = function() stationary_fill(t5, x, 5L, 5L, NA),
         msg = "invalid stationary bootstrap parameters"),
    list(call = function() stationary_fill(t5, x, 5L, 6L, 0.5),
         msg = "invalid stationary bootstrap buffer sizes"),
    list(call = function() stationary_fill(t5, x[1:9], 5L, 5L, 0.5),
         msg = "invalid stationary bootstrap buffer sizes"),
    # 2 * n is taken in 64 bits.
    list(call = function() stationary_fill(t5, x, .Machine$integer.max, 5L, 0.5),
         msg = "invalid stationary bootstrap buffer sizes")
  ))
  expect_warning(
    expect_error(stationary_fill(t5, x, 0L, 5L, "half"),
                 "invalid stationary bootstrap parameters", fixed = TRUE),
    "NAs introduced by coercion", fixed = TRUE)
})

# The fill that also reports its blocks, and a call's outcome as the error
# message or the list itself, with the state after it.
stationary_blocks_fill <- function(target, x, n, out_len, p) {
  .Call("ximra_stationary_blocks_draw_fill", target, x, n, out_len, p, PACKAGE = "ximra")
}
outcome <- function(seed, call) {
  seed_default(seed)
  res <- tryCatch(call(), error = conditionMessage)
  list(res = res, state = rng_state())
}

test_that("the blocks fill draws and fills as the stationary fill and its blocks rebuild it", {
  x <- rep(series(12), 5)
  cases <- list(list(n = 12L, out_len = 40L, p = 0.2), list(n = 12L, out_len = 1L, p = 0.5),
                list(n = 12L, out_len = 30L, p = 0.02), list(n = 12L, out_len = 25L, p = 0.9))
  for (cs in cases) {
    for (seed in 1:4) {
      info <- paste(cs$out_len, cs$p, seed)
      want <- outcome(seed, function() stationary_fill(numeric(cs$out_len), x, cs$n, cs$out_len, cs$p))
      got <- outcome(seed, function() stationary_blocks_fill(numeric(cs$out_len), x, cs$n, cs$out_len, cs$p))
      expect_identical(got$state, want$state, info = info)
      b <- got$res
      expect_identical(names(b), c("y", "starts", "lens"), info = info)
      expect_identical(b$y, want$res, info = info)
      expect_true(is.integer(b$starts) && is.integer(b$lens), info = info)
      expect_true(all(b$starts >= 1 & b$starts <= cs$n & b$lens >= 1), info = info)
      expect_identical(sum(b$lens), cs$out_len, info = info)
      expect_identical(x[rep(b$starts, b$lens) + sequence(b$lens) - 1L], b$y, info = info)
    }
  }
  # A block past the end of x fails both alike, after the same draws.
  short <- rep(series(5), 2)
  for (seed in 1:10) {
    want <- outcome(seed, function() stationary_fill(numeric(20), short, 5L, 20L, 0.15))
    got <- outcome(seed, function() stationary_blocks_fill(numeric(20), short, 5L, 20L, 0.15))
    expect_identical(got$state, want$state)
    expect_identical(if (is.list(got$res)) got$res$y else got$res, want$res)
  }
  t5 <- numeric(5)
  expect_errors_untouched(list(
    list(call = function() stationary_blocks_fill(1:5, rep(series(5), 2), 5L, 5L, 0.5),
         msg = "ximra_stationary_blocks_draw_fill expects numeric inputs"),
    list(call = function() stationary_blocks_fill(t5, rep(series(5), 2), 5L, 5L, 1),
         msg = "invalid stationary bootstrap parameters"),
    list(call = function() stationary_blocks_fill(t5, series(9), 5L, 5L, 0.5),
         msg = "invalid stationary bootstrap buffer sizes")
  ))
})

# ---- seasonal blocks -------------------------------------------------------

test_that("seasonal fill replays one draw per block, repeated seasons included", {
  period <- 4L
  x <- series(30)
  seasons <- c(2L, 2L, 4L, 1L, 2L, 3L)
  # The unused entries beyond period are never read.
  base_counts <- c(5L, 4L, 3L, 5L, 0L, NA)
  for (seed in 1:4) {
    want <- expect_replay(seed,
      function() seasonal_fill(sentinel_target(36), x, seasons, base_counts, period, 6L, TRUE),
      function() ref_seasonal(sentinel_target(36), x, seasons, base_counts, period, 6L, TRUE))
    expect_null(want$error)
  }
  # period 1: plain moving blocks over the first base_counts[1] starts.
  want <- expect_replay(2,
    function() seasonal_fill(sentinel_target(12), x, rep(1L, 4), 8L, 1L, 3L, FALSE),
    function() ref_fixed(sentinel_target(12), x, 8L, 3L, 4L, FALSE))
  expect_null(want$error)
})

test_that("a zero count is harmless unless its season is used", {
  x <- series(24)
  want <- expect_replay(1,
    function() seasonal_fill(numeric(9), x, c(1L, 3L, 1L), c(3L, 0L, 3L), 3L, 3L, TRUE),
    function() ref_seasonal(numeric(9), x, c(1L, 3L, 1L), c(3L, 0L, 3L), 3L, 3L, TRUE))
  expect_null(want$error)
})

test_that("seasonal failures after GetRNGstate save the draws already made", {
  x <- series(12)
  cases <- list(
    list(seasons = c(1L, 2L, 0L), counts = c(3L, 3L, 3L), circular = TRUE,
         msg = "invalid season index"),
    list(seasons = c(1L, 4L), counts = c(3L, 3L, 3L), circular = TRUE,
         msg = "invalid season index"),
    list(seasons = c(2L, NA, 1L), counts = c(3L, 3L, 3L), circular = TRUE,
         msg = "invalid season index"),
    list(seasons = c(1L, 3L, 2L), counts = c(3L, 3L, 0L), circular = TRUE,
         msg = "invalid seasonal base count"),
    list(seasons = c(1L, 1L, 2L), counts = c(3L, NA, 3L), circular = TRUE,
         msg = "invalid seasonal base count"),
    list(seasons = c(1L, 2L), counts = c(3L, 9L, 3L), circular = TRUE,
         msg = "circular input was not extended enough"),
    list(seasons = c(1L, 2L), counts = c(3L, 9L, 3L), circular = NA,
         msg = "circular input was not extended enough"),
    list(seasons = c(1L, 2L), counts = c(3L, 9L, 3L), circular = FALSE,
         msg = "drawn seasonal block is out of range")
  )
  for (case in cases) {
    # Seed 2 draws cycle 5 of 0 ... 8 for the second block: past the end of x.
    want <- expect_replay(2,
      function() seasonal_fill(numeric(9), x, case$seasons, case$counts, 3L, 3L, case$circular),
      function() ref_seasonal(numeric(9), x, case$seasons, case$counts, 3L, 3L, case$circular))
    expect_identical(want$error, case$msg)
  }
})

test_that("seasonal fill errors before any draw", {
  x <- series(12)
  t6 <- numeric(6)
  s2 <- c(1L, 2L)
  b3 <- c(2L, 2L, 2L)
  expect_errors_untouched(list(
    list(call = function() seasonal_fill(1:6, x, s2, b3, 3L, 3L, TRUE),
         msg = "ximra_seasonal_block_draw_fill expects numeric inputs"),
    list(call = function() seasonal_fill(t6, 1:12, s2, b3, 3L, 3L, TRUE),
         msg = "ximra_seasonal_block_draw_fill expects numeric inputs"),
    list(call = function() seasonal_fill(t6, x, c(1, 2), b3, 3L, 3L, TRUE),
         msg = "seasons and base_counts must be integer vectors"),
    list(call = function() seasonal_fill(t6, x, factor(c("a", "b")), b3, 3L, 3L, TRUE),
         msg = "seasons and base_counts must be integer vectors"),
    list(call = function() seasonal_fill(t6, x, s2, c(2, 2, 2), 3L, 3L, TRUE),
         msg = "seasons and base_counts must be integer vectors"),
    list(call = function() seasonal_fill(t6, x, s2, b3, 0L, 3L, TRUE),
         msg = "invalid seasonal block dimensions"),
    list(call = function() seasonal_fill(t6, x, s2, b3, NA, 3L, TRUE),
         msg = "invalid seasonal block dimensions"),
    list(call = function() seasonal_fill(t6, x, s2, b3, 3L, -1L, TRUE),
         msg = "invalid seasonal block dimensions"),
    list(call = function() seasonal_fill(t6, x, s2, b3, 3L, NA_integer_, TRUE),
         msg = "invalid seasonal block dimensions"),
    list(call = function() seasonal_fill(t6, x, integer(0), b3, 3L, 3L, TRUE),
         msg = "invalid seasonal block dimensions"),
    list(call = function() seasonal_fill(t6, x, s2, c(2L, 2L), 3L, 3L, TRUE),
         msg = "base_counts is too short"),
    list(call = function() seasonal_fill(t6, x, c(s2, 1L), b3, 3L, 3L, TRUE),
         msg = "output buffer is too small"),
    # 2^16 blocks of 2^16 values is 0 in 32 bits.
    list(call = function() seasonal_fill(t6, x, rep(1L, 65536), b3, 3L, 65536L, TRUE),
         msg = "output buffer is too small")
  ))
  expect_warning(
    expect_error(seasonal_fill(t6, x, s2, b3, 0L, "long", TRUE),
                 "invalid seasonal block dimensions", fixed = TRUE),
    "NAs introduced by coercion", fixed = TRUE)
})

# ---- copy-on-write, shared by the three fills ------------------------------

test_that("an unshared target is filled in place, a shared one is duplicated", {
  x <- series(12)
  xx <- rep(series(6), 2)

  seed_default(1)
  y <- rep(-1, 8)
  r <- .Call("ximra_blockboot_fixed_draw_fill", y, x, 5L, 3L, 2L, FALSE, PACKAGE = "ximra")
  expect_identical(y, r)
  expect_false(identical(y[1:6], rep(-1, 6)))
  expect_identical(y[7:8], c(-1, -1))
  seed_default(1)
  y <- rep(-1, 8)
  z <- y
  r <- .Call("ximra_blockboot_fixed_draw_fill", y, x, 5L, 3L, 2L, FALSE, PACKAGE = "ximra")
  expect_identical(y, rep(-1, 8))
  expect_identical(z, rep(-1, 8))
  seed_default(1)
  expect_identical(r, ref_fixed(rep(-1, 8), x, 5L, 3L, 2L, FALSE)$target)

  seed_default(2)
  y <- rep(-1, 8)
  r <- .Call("ximra_blockboot_stationary_draw_fill", y, xx, 6L, 7L, 0.3, PACKAGE = "ximra")
  expect_identical(y, r)
  expect_identical(y[8], -1)
  seed_default(2)
  y <- rep(-1, 8)
  z <- y
  r <- .Call("ximra_blockboot_stationary_draw_fill", y, xx, 6L, 7L, 0.3, PACKAGE = "ximra")
  expect_identical(y, rep(-1, 8))
  expect_identical(z, rep(-1, 8))
  seed_default(2)
  expect_identical(r, ref_stationary(rep(-1, 8), xx, 6L, 7L, 0.3)$target)

  seed_default(3)
  y <- rep(-1, 8)
  r <- .Call("ximra_seasonal_block_draw_fill", y, x, c(2L, 1L), c(3L, 3L), 2L, 3L, TRUE,
             PACKAGE = "ximra")
  expect_identical(y, r)
  expect_identical(y[7:8], c(-1, -1))
  seed_default(3)
  y <- rep(-1, 8)
  z <- y
  r <- .Call("ximra_seasonal_block_draw_fill", y, x, c(2L, 1L), c(3L, 3L), 2L, 3L, TRUE,
             PACKAGE = "ximra")
  expect_identical(y, rep(-1, 8))
  expect_identical(z, rep(-1, 8))
  seed_default(3)
  expect_identical(r, ref_seasonal(rep(-1, 8), x, c(2L, 1L), c(3L, 3L), 2L, 3L, TRUE)$target)
})

test_that("a failing call keeps the blocks already copied into an unshared target", {
  x <- series(10)
  # Fixed: a seed whose third block is the first out of range.
  seed <- Find(function(s) {
    seed_default(s)
    w <- ref_fixed(numeric(12), x, 10L, 3L, 4L, FALSE)
    identical(w$error, "drawn block is out of range") && length(w$starts) == 3
  }, 1:200)
  seed_default(seed)
  want <- ref_fixed(rep(-1, 12), x, 10L, 3L, 4L, FALSE)
  seed_default(seed)
  y <- rep(-1, 12)
  expect_error(.Call("ximra_blockboot_fixed_draw_fill", y, x, 10L, 3L, 4L, FALSE,
                     PACKAGE = "ximra"), "drawn block is out of range", fixed = TRUE)
  expect_identical(y, want$target)
  expect_false(identical(y[1:6], rep(-1, 6)))

  # Stationary: a seed that fails after at least two copied blocks.
  xx <- rep(series(5), 2)
  seed <- Find(function(s) {
    seed_default(s)
    w <- ref_stationary(numeric(20), xx, 5L, 20L, 0.15)
    !is.null(w$error) && length(w$lens) >= 3
  }, 1:200)
  seed_default(seed)
  want <- ref_stationary(rep(-1, 20), xx, 5L, 20L, 0.15)
  seed_default(seed)
  y <- rep(-1, 20)
  expect_error(.Call("ximra_blockboot_stationary_draw_fill", y, xx, 5L, 20L, 0.15,
                     PACKAGE = "ximra"),
               "stationary block exceeds circular input buffer", fixed = TRUE)
  expect_identical(y, want$target)

  # Seasonal: the third season is invalid, after two copied blocks.
  seed_default(1)
  want <- ref_seasonal(rep(-1, 9), x, c(2L, 1L, 5L), c(3L, 3L), 2L, 3L, TRUE)
  seed_default(1)
  y <- rep(-1, 9)
  expect_error(.Call("ximra_seasonal_block_draw_fill", y, x, c(2L, 1L, 5L), c(3L, 3L), 2L, 3L,
                     TRUE, PACKAGE = "ximra"), "invalid season index", fixed = TRUE)
  expect_identical(y, want$target)
  expect_identical(y[7:9], c(-1, -1, -1))
})

test_that("one vector as both target and x is read as it stands before each block", {
  y <- as.numeric(1:12)
  r <- .Call("ximra_seasonal_block_draw_fill", y, y, c(3L, 3L), c(1L, 1L, 1L), 3L, 4L, FALSE,
             PACKAGE = "ximra")
  # Both blocks start at position 2. Written in place, the second block reads
  # what the first wrote there; written to a duplicate, it reads the original.
  if (identical(y, r)) {
    expect_identical(r, c(3, 4, 5, 6, 5, 6, 5, 6, 9, 10, 11, 12))
  } else {
    expect_identical(y, as.numeric(1:12))
    expect_identical(r, c(3, 4, 5, 6, 3, 4, 5, 6, 9, 10, 11, 12))
  }
})
