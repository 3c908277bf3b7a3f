regen_fill <- function(nx, x, starts, lens, draws) {
  .Call("ximra_regen_atom_fill", nx, x, starts, lens, draws, PACKAGE = "ximra")
}
regen_draw_fill <- function(nx, x, starts, lens, total_len) {
  .Call("ximra_regen_atom_draw_fill", nx, x, starts, lens, total_len, PACKAGE = "ximra")
}
rb_submax <- function(x, atom) {
  .Call("ximra_theta_rb_submax", x, atom, PACKAGE = "ximra")
}
theta_submax <- function(x, regen, lower, upper) {
  .Call("ximra_theta_submax", x, regen, lower, upper, PACKAGE = "ximra")
}

# Blocks copied end to end from the first element, as R's own subassignment does it.
ref_fill <- function(nx, x, starts, lens, draws) {
  pos <- 0
  for (k in draws) {
    nx[pos + seq_len(lens[k])] <- x[starts[k] - 1 + seq_len(lens[k])]
    pos <- pos + lens[k]
  }
  nx
}

# Uniform block draws, one per block, until the total is reached; the last
# block is copied whole.
ref_draw_fill <- function(nx, x, starts, lens, total) {
  draws <- integer(0)
  pos <- 0
  repeat {
    k <- sample.int(length(lens), 1L, replace = TRUE)
    draws <- c(draws, k)
    pos <- pos + lens[k]
    if (pos >= total) break
  }
  ref_fill(nx, x, starts, lens, draws)
}

ref_rb_submax <- function(x, atom) {
  p <- which(x == atom)
  vapply(seq_len(length(p) - 1L), function(j) max(x[(p[j] + 1):p[j + 1]], na.rm = TRUE), 0)
}

ref_theta_submax <- function(x, is_set, lower, upper) {
  p <- which(is_set)
  vapply(seq_len(length(p) - 1L), function(j) {
    v <- x[(p[j] + 1):p[j + 1]]
    max(-Inf, v[which(v >= lower & v <= upper)])
  }, 0)
}

test_that("given blocks are copied end to end, repeats included, for all six types", {
  starts <- c(4L, 2L, 7L, 8L)
  lens <- c(3L, 2L, 0L, 1L)
  draws <- c(2L, 1L, 3L, 2L, 4L, 1L)
  fixtures <- list(
    logical = c(TRUE, FALSE, NA, TRUE, TRUE, FALSE, NA, FALSE),
    integer = c(1L, NA, -3L, 4L, .Machine$integer.max, 6L, 7L, -8L),
    double = c(1.5, NA, NaN, -0, Inf, 6.25, -7, 8e300),
    complex = complex(real = 1:8, imaginary = c(-1, 0.5, NA, 4, -0, 6, 7, 8)),
    character = c("a", NA, "cc", "d", "", "ff", "g", "h"),
    raw = as.raw(c(0, 1, 127, 128, 200, 254, 255, 9))
  )
  for (type in names(fixtures)) {
    x <- fixtures[[type]]
    nx <- rev(x)[c(1:8, 1:4)]
    out <- regen_fill(nx, x, starts, lens, draws)
    expect_identical(out, ref_fill(nx, x, starts, lens, draws), info = type)
    # The NaN payload of NA and the sign of zero survive only a bitwise copy.
    if (type == "double") {
      expect_identical(1 / out, 1 / ref_fill(nx, x, starts, lens, draws))
      expect_true(is.na(out[1]) && !is.nan(out[1]) && is.nan(out[2]))
    }
  }
})

test_that("the target keeps its own attributes, a factor target included", {
  x <- c(3L, 1L, 2L, 2L)
  nx <- factor(c("a", "b", "c", "a", "b"))
  out <- regen_fill(nx, x, c(1L, 3L), c(2L, 2L), c(2L, 1L))
  expect_identical(out, structure(c(2L, 2L, 3L, 1L, 2L), levels = c("a", "b", "c"), class = "factor"))

  m <- matrix(0, 2, 3, dimnames = list(c("r", "s"), NULL))
  out <- regen_fill(m, structure(c(5, 6, 7), names = c("p", "q", "r")), 1L, 3L, 1L)
  expect_identical(out, matrix(c(5, 6, 7, 0, 0, 0), 2, 3, dimnames = list(c("r", "s"), NULL)))
})

test_that("a character target receives the series' own strings, encodings kept", {
  latin <- "caf\xe9"
  Encoding(latin) <- "latin1"
  bytes <- "\xff\xfe"
  Encoding(bytes) <- "bytes"
  x <- c(latin, "\u00e9t\u00e9", bytes, NA)
  out <- regen_fill(character(4), x, c(1L, 3L), c(2L, 2L), c(2L, 1L))
  expect_identical(Encoding(out), Encoding(x[c(3, 4, 1, 2)]))
  expect_identical(out, x[c(3, 4, 1, 2)])
})

test_that("bounds are tested against the series and the target", {
  x <- c(1, 2, 3, 4)
  bounds <- "invalid regenerative block bounds"
  expect_identical(regen_fill(numeric(4), x, 1L, 4L, 1L), x)
  expect_error(regen_fill(numeric(5), x, 1L, 5L, 1L), bounds, fixed = TRUE)
  # Zero length at one past the end passes every test and copies nothing.
  expect_identical(regen_fill(c(9, 9), x, c(5L, 2L), c(0L, 1L), c(1L, 2L)), c(2, 9))
  # Ending exactly at the target's last element fits; one more does not.
  expect_identical(regen_fill(numeric(3), x, c(1L, 3L), c(2L, 1L), c(1L, 2L)), c(1, 2, 3))
  expect_error(regen_fill(numeric(3), x, c(1L, 3L), c(2L, 2L), c(1L, 2L)), bounds, fixed = TRUE)
})

test_that("the type is tested once per block, after its bounds", {
  # Empty draws: nothing to copy, so an unsupported type is not reported.
  expect_identical(regen_fill(list(1, 2), list(3), 1L, 1L, integer(0)), list(1, 2))
  expect_error(regen_fill(list(1, 2), list(3), 2L, 0L, 1L), "unsupported vector type", fixed = TRUE)
  expect_error(regen_fill(list(1, 2), list(3), 2L, 1L, 1L), "invalid regenerative block bounds",
               fixed = TRUE)
})

test_that("fill routine errors come in their order with their messages", {
  x <- c(1, 2, 3)
  cases <- list(
    list(quote(regen_fill(numeric(3), x, 1, 1L, 1L)), "starts, lens, and draws must be integer vectors"),
    list(quote(regen_fill(numeric(3), x, 1L, 1, 1L)), "starts, lens, and draws must be integer vectors"),
    list(quote(regen_fill(numeric(3), x, 1L, 1L, 1)), "starts, lens, and draws must be integer vectors"),
    list(quote(regen_fill(numeric(3), x, factor("a"), 1L, 1L)),
         "starts, lens, and draws must be integer vectors"),
    list(quote(regen_fill(integer(3), x, 1L, 1L, 1)), "starts, lens, and draws must be integer vectors"),
    list(quote(regen_fill(integer(3), x, 1L, 1L, 1L)), "nx and x must have the same type"),
    list(quote(regen_fill(integer(3), x, 1L, 1L, integer(0))), "nx and x must have the same type"),
    list(quote(regen_fill(numeric(3), x, c(1L, 2L), 1L, 1L)), "starts and lens must have the same length"),
    list(quote(regen_fill(numeric(3), x, 1L, c(1L, 2L), integer(0))),
         "starts and lens must have the same length"),
    list(quote(regen_fill(numeric(3), x, c(1L, 2L), c(1L, 1L), 3L)),
         "block numbers in draws must lie in 1 ... length(starts)"),
    list(quote(regen_fill(numeric(3), x, c(1L, 2L), c(1L, 1L), 0L)),
         "block numbers in draws must lie in 1 ... length(starts)"),
    list(quote(regen_fill(numeric(3), x, c(1L, 2L), c(1L, 1L), -1L)),
         "block numbers in draws must lie in 1 ... length(starts)"),
    list(quote(regen_fill(numeric(3), x, c(1L, 2L), c(1L, 1L), c(1L, NA))),
         "block numbers in draws must lie in 1 ... length(starts)"),
    list(quote(regen_fill(numeric(3), x, integer(0), integer(0), 1L)),
         "block numbers in draws must lie in 1 ... length(starts)"),
    list(quote(regen_fill(numeric(3), x, 0L, 1L, 1L)), "invalid regenerative block bounds"),
    list(quote(regen_fill(numeric(3), x, NA_integer_, 1L, 1L)), "invalid regenerative block bounds"),
    list(quote(regen_fill(numeric(3), x, 3L, 2L, 1L)), "invalid regenerative block bounds"),
    list(quote(regen_fill(numeric(3), x, 2L, -1L, 1L)), "invalid regenerative block bounds"),
    list(quote(regen_fill(numeric(3), x, 2L, NA_integer_, 1L)), "invalid regenerative block bounds"),
    list(quote(regen_fill(numeric(3), x, .Machine$integer.max, .Machine$integer.max, 1L)),
         "invalid regenerative block bounds"),
    list(quote(regen_fill(list(1), list(1), 1L, 1L, 1L)), "unsupported vector type")
  )
  for (case in cases) expect_error(eval(case[[1]]), case[[2]], fixed = TRUE)
})

test_that("a bad block number leaves the target untouched; a bad later block keeps the earlier ones", {
  x <- c(1, 2, 3, 4)
  y <- rep(9, 4)
  expect_error(.Call("ximra_regen_atom_fill", y, x, c(1L, 2L), c(1L, 1L), c(1L, 2L, 3L),
                     PACKAGE = "ximra"),
               "block numbers in draws must lie in 1 ... length(starts)", fixed = TRUE)
  expect_identical(y, rep(9, 4))
  # A negative length would step back over written elements: refused at its block.
  y <- rep(9, 4)
  expect_error(.Call("ximra_regen_atom_fill", y, x, c(3L, 1L, 2L), c(2L, -2L, 1L), c(1L, 2L, 3L),
                     PACKAGE = "ximra"),
               "invalid regenerative block bounds", fixed = TRUE)
  expect_identical(y, c(3, 4, 9, 9))
})

# In-place writes are called without a wrapper: passing the target through a
# closure's argument makes it shared.
test_that("the fill routines write an unshared target in place and leave a shared one alone", {
  x <- c(5, 6, 7)
  y <- numeric(3)
  r <- .Call("ximra_regen_atom_fill", y, x, 1L, 3L, 1L, PACKAGE = "ximra")
  expect_identical(y, x)
  y <- numeric(3)
  z <- y
  r <- .Call("ximra_regen_atom_fill", y, x, 1L, 3L, 1L, PACKAGE = "ximra")
  expect_identical(r, x)
  expect_identical(y, numeric(3))
  expect_identical(z, numeric(3))

  set.seed(1)
  y <- numeric(3)
  r <- .Call("ximra_regen_atom_draw_fill", y, x, 1L, 3L, 3, PACKAGE = "ximra")
  expect_identical(y, x)
  y <- numeric(3)
  z <- y
  r <- .Call("ximra_regen_atom_draw_fill", y, x, 1L, 3L, 3, PACKAGE = "ximra")
  expect_identical(r, x)
  expect_identical(y, numeric(3))
  expect_identical(z, numeric(3))
})

test_that("the series may be its own target", {
  # Each block is copied as it stands when its turn comes, overlap or not.
  fresh <- list(function() c(1, 2, 3, 4, 5), function() c("a", "b", "c", "d", "e"))
  for (make in fresh) {
    x <- make()
    y <- make()
    r <- .Call("ximra_regen_atom_fill", y, y, c(5L, 1L), c(1L, 3L), c(1L, 2L), PACKAGE = "ximra")
    expect_identical(y, x[c(5, 5, 2, 3, 5)])
    y <- make()
    r <- .Call("ximra_regen_atom_fill", y, y, 2L, 4L, 1L, PACKAGE = "ximra")
    expect_identical(y, x[c(2, 3, 4, 5, 5)])
  }
})

test_that("drawn blocks replay R's uniform draws and the state is saved", {
  set.seed(20)
  fixtures <- list(
    double = list(x = round(rnorm(30), 2), nx = numeric(40)),
    character = list(x = sample(letters, 30, TRUE), nx = character(40)),
    integer = list(x = sample.int(100L, 30L), nx = integer(40))
  )
  starts <- c(1L, 5L, 6L, 12L, 20L, 30L)
  lens <- c(4L, 1L, 6L, 0L, 10L, 1L)
  for (type in names(fixtures)) {
    for (seed in 1:5) {
      for (total in c(1, 7, 25)) {
        f <- fixtures[[type]]
        set.seed(seed)
        expected <- ref_draw_fill(f$nx, f$x, starts, lens, total)
        seed_after <- .Random.seed
        set.seed(seed)
        expect_identical(regen_draw_fill(f$nx, f$x, starts, lens, total), expected)
        expect_identical(.Random.seed, seed_after)
      }
    }
  }
})

test_that("the blocks fill draws and fills as the draw fill and its blocks rebuild it", {
  blocks_fill <- function(nx, x, starts, lens, total_len) {
    .Call("ximra_regen_blocks_draw_fill", nx, x, starts, lens, total_len, PACKAGE = "ximra")
  }
  set.seed(21)
  x <- sample(letters, 30, TRUE)
  starts <- c(1L, 5L, 6L, 12L, 20L, 30L)
  lens <- c(4L, 1L, 6L, 0L, 10L, 1L)
  for (seed in 1:5) {
    for (total in c(0, 1, 7.9, 25)) {
      info <- paste(seed, total)
      set.seed(seed)
      want <- regen_draw_fill(character(40), x, starts, lens, total)
      after <- .Random.seed
      set.seed(seed)
      b <- blocks_fill(character(40), x, starts, lens, total)
      expect_identical(.Random.seed, after, info = info)
      expect_identical(names(b), c("y", "starts", "lens"), info = info)
      expect_identical(b$y, want, info = info)
      expect_true(is.integer(b$starts) && is.integer(b$lens), info = info)
      # Every block drawn, empty ones included, in draw order and whole.
      k <- match(paste(b$starts, b$lens), paste(starts, lens))
      expect_false(anyNA(k), info = info)
      expect_identical(b$y, ref_fill(character(40), x, starts, lens, k), info = info)
      expect_identical(length(k) == 0, total < 1, info = info)
    }
  }
  # A failing block fails both alike, after the same draws.
  set.seed(3)
  expect_error(regen_draw_fill(character(5), x, starts, lens, 25), "invalid regenerative block bounds",
               fixed = TRUE)
  after <- .Random.seed
  set.seed(3)
  expect_error(blocks_fill(character(5), x, starts, lens, 25), "invalid regenerative block bounds",
               fixed = TRUE)
  expect_identical(.Random.seed, after)
})

test_that("total_len is truncated toward zero", {
  x <- as.numeric(1:10)
  # Unit lengths: the number of draws is the truncated total itself.
  starts <- c(1L, 3L, 6L)
  lens <- c(1L, 1L, 1L)
  set.seed(3)
  expected <- ref_draw_fill(numeric(10), x, starts, lens, 2)
  seed_after <- .Random.seed
  for (total in list(2.9, 2, 2L, "2.9", c(2.5, 100))) {
    set.seed(3)
    expect_identical(regen_draw_fill(numeric(10), x, starts, lens, total), expected)
    expect_identical(.Random.seed, seed_after)
  }
})

test_that("a first block at least total_len long is copied alone after one draw", {
  set.seed(11)
  out <- regen_draw_fill(rep(0, 8), c(1, 2, 3, 4, 5, 6), c(1L, 2L), c(5L, 3L), 3)
  seed_after <- .Random.seed
  set.seed(11)
  k <- sample.int(2L, 1L, replace = TRUE)
  expect_identical(.Random.seed, seed_after)
  expect_identical(out, if (k == 1L) c(1, 2, 3, 4, 5, 0, 0, 0) else c(2, 3, 4, 0, 0, 0, 0, 0))
})

test_that("a target of total_len - 1 + max(lens) elements is always long enough", {
  x <- as.numeric(1:20)
  starts <- c(1L, 4L, 10L, 15L)
  lens <- c(3L, 5L, 1L, 6L)
  for (seed in 1:30) {
    set.seed(seed)
    out <- regen_draw_fill(numeric(12 - 1 + 6), x, starts, lens, 12)
    expect_length(out, 17)
  }
})

test_that("a total_len that is not positive makes no draw but loads and saves the state", {
  x <- c(1, 2, 3)
  for (total in list(0, -1, 0.9, NA, NaN, Inf, -Inf, NA_integer_)) {
    set.seed(5)
    seed_before <- .Random.seed
    expect_identical(regen_draw_fill(c(7, 7), x, 1L, 1L, total), c(7, 7))
    expect_identical(.Random.seed, seed_before)
  }
  # Not positive: allowed even with an empty table or an unsupported type.
  expect_identical(regen_draw_fill(c(7, 7), x, integer(0), integer(0), 0), c(7, 7))
  expect_identical(regen_draw_fill(list(1), list(2), 1L, 1L, 0), list(1))

  # Loading and saving creates the state when there was none.
  old_seed <- .Random.seed
  rm(".Random.seed", envir = globalenv())
  regen_draw_fill(c(7, 7), x, 1L, 1L, 0)
  expect_true(exists(".Random.seed", envir = globalenv(), inherits = FALSE))
  assign(".Random.seed", old_seed, envir = globalenv())
})

test_that("draw routine errors before the first draw leave the generator state untouched", {
  x <- c(1, 2, 3)
  cases <- list(
    list(quote(regen_draw_fill(numeric(3), x, 1, 1L, 3)), "starts and lens must be integer vectors"),
    list(quote(regen_draw_fill(numeric(3), x, 1L, 1, 3)), "starts and lens must be integer vectors"),
    list(quote(regen_draw_fill(integer(3), x, 1L, 1L, 3)), "nx and x must have the same type"),
    list(quote(regen_draw_fill(numeric(3), x, c(1L, 2L), 1L, 3)),
         "starts and lens must have the same length"),
    list(quote(regen_draw_fill(numeric(3), x, 1L, c(1L, 1L), 0)),
         "starts and lens must have the same length"),
    list(quote(regen_draw_fill(numeric(3), x, integer(0), integer(0), 3)),
         "lens must hold a positive block length"),
    list(quote(regen_draw_fill(numeric(3), x, c(1L, 2L), c(0L, 0L), 3)),
         "lens must hold a positive block length"),
    list(quote(regen_draw_fill(numeric(3), x, c(1L, 2L), c(0L, NA), 1)),
         "lens must hold a positive block length")
  )
  for (case in cases) {
    set.seed(2)
    seed_before <- .Random.seed
    expect_error(eval(case[[1]]), case[[2]], fixed = TRUE)
    expect_identical(.Random.seed, seed_before)
  }
  old_seed <- .Random.seed
  rm(".Random.seed", envir = globalenv())
  expect_error(regen_draw_fill(numeric(3), x, 1L, 0L, 3), "lens must hold a positive block length",
               fixed = TRUE)
  expect_false(exists(".Random.seed", envir = globalenv(), inherits = FALSE))
  assign(".Random.seed", old_seed, envir = globalenv())
})

test_that("a block failing during the draws saves the state of the draws made", {
  x <- as.numeric(1:6)
  # Block 3 starts past the end of the series, block 4 runs back.
  starts <- c(1L, 3L, 9L, 2L)
  lens <- c(1L, 2L, 1L, -1L)
  for (seed in 1:6) {
    set.seed(seed)
    draws <- integer(0)
    repeat {
      k <- sample.int(4L, 1L, replace = TRUE)
      if (k >= 3L) break
      draws <- c(draws, k)
    }
    seed_after <- .Random.seed
    set.seed(seed)
    y <- rep(0, 1000)
    expect_error(.Call("ximra_regen_atom_draw_fill", y, x, starts, lens, 1e300, PACKAGE = "ximra"),
                 "invalid regenerative block bounds", fixed = TRUE)
    expect_identical(.Random.seed, seed_after)
    # The blocks before the failing one stay in the unshared target.
    expect_identical(y, ref_fill(rep(0, 1000), x, starts, lens, draws))
  }

  # Overshooting the target fails at the block that no longer fits.
  set.seed(8)
  n_drawn <- 0L
  pos <- 0L
  repeat {
    n_drawn <- n_drawn + 1L
    pos <- pos + c(2L, 3L)[sample.int(2L, 1L, replace = TRUE)]
    if (pos > 10L) break
  }
  seed_after <- .Random.seed
  set.seed(8)
  expect_error(regen_draw_fill(numeric(10), x, c(1L, 2L), c(2L, 3L), 1e18),
               "invalid regenerative block bounds", fixed = TRUE)
  expect_identical(.Random.seed, seed_after)

  set.seed(9)
  expect_error(regen_draw_fill(list(1, 2), list(3), 1L, 1L, 2), "unsupported vector type", fixed = TRUE)
  seed_after <- .Random.seed
  set.seed(9)
  sample.int(1L, 1L, replace = TRUE)
  expect_identical(.Random.seed, seed_after)
})

test_that("atom submaxima: the worked examples and a plain R evaluation", {
  a <- 1
  expect_identical(rb_submax(c(a, 5, 3, a, 7, a, 9), a), c(5, 7))
  expect_identical(rb_submax(c(a, a), a), a)
  expect_identical(rb_submax(c(a, 5, 3, a, 7, a, 9), c(a, 9)), c(5, 7))
  expect_identical(rb_submax(c(0, NaN, NA, 0, -1, NaN, 0), 0), c(0, 0))
  expect_identical(rb_submax(c(-Inf, NaN, -Inf, -Inf), -Inf), c(-Inf, -Inf))
  expect_null(attributes(rb_submax(structure(c(1, 4, 1), names = c("a", "b", "c")), 1)))

  set.seed(21)
  for (i in 1:20) {
    x <- sample(c(-2, -1, 0, 1, 2.5, NaN, NA), 60, replace = TRUE)
    expect_identical(rb_submax(x, 0), ref_rb_submax(x, 0))
  }
})

test_that("indicator submaxima: the worked examples and a plain R evaluation", {
  x <- c(1, 9, 4, 2, 8)
  regen <- c(TRUE, FALSE, TRUE, TRUE)
  expect_identical(theta_submax(x, regen, 0, 5), c(4, 2))
  expect_identical(theta_submax(x, regen, 0, 1), c(-Inf, -Inf))
  expect_identical(theta_submax(x, regen, c(0, 100), c(5, -100)), c(4, 2))
  expect_identical(theta_submax(c(x[1:4], NaN), regen, 0, 5), c(4, 2))
  expect_identical(theta_submax(c(1, 2, 3, 4, 5), c(1, 0, 1, 0), 2, 2), 2)
  expect_identical(theta_submax(x, regen, NaN, 5), c(-Inf, -Inf))
  expect_identical(theta_submax(x, regen, 0, NaN), c(-Inf, -Inf))
  expect_identical(theta_submax(c(0, NaN, NA, 3, 0), regen, -Inf, Inf), c(-Inf, 3))
  expect_null(attributes(theta_submax(matrix(as.numeric(1:4), 2), c(TRUE, TRUE, TRUE), 0, 9)))

  # Which indicator values are set shows through the blocks they cut.
  s <- c(10, 20, 30, 40, 50)
  expect_identical(theta_submax(s, c(1L, NA, 0L, 2L), -Inf, Inf), c(20, 40))
  expect_identical(theta_submax(s, c(TRUE, NA, FALSE, TRUE), -Inf, Inf), 40)
  expect_identical(theta_submax(s, c(1, NaN, 0, -0), -Inf, Inf), 20)

  set.seed(22)
  for (i in 1:20) {
    n <- 60
    x <- sample(c(-2, -1, 0, 1, 2.5, 4, NaN, NA), n, replace = TRUE)
    lower <- sample(c(-1, 0, -Inf), 1)
    upper <- sample(c(1, 2.5, Inf), 1)
    lgl <- sample(c(TRUE, FALSE, FALSE, NA), n - 1, replace = TRUE)
    int <- sample(c(0L, 0L, 1L, -3L, NA), n - 1, replace = TRUE)
    dbl <- sample(c(0, -0, 0, 0.5, NaN, NA), n - 1, replace = TRUE)
    expect_identical(theta_submax(x, lgl, lower, upper),
                     ref_theta_submax(x, lgl %in% TRUE, lower, upper))
    expect_identical(theta_submax(x, int, lower, upper),
                     ref_theta_submax(x, is.na(int) | int != 0L, lower, upper))
    expect_identical(theta_submax(x, dbl, lower, upper),
                     ref_theta_submax(x, is.na(dbl) | dbl != 0, lower, upper))
  }
})

test_that("submaxima errors come in their order with their messages", {
  atom_msg <- " Not enough regeneration blocks : check the atom"
  set_msg <- " Not enough regeneration blocks : check stationarity or the choice of the small-set"
  cases <- list(
    list(quote(rb_submax(1:3, 1)), "ximra_theta_rb_submax expects numeric inputs"),
    list(quote(rb_submax(c(1, 1), 1L)), "ximra_theta_rb_submax expects numeric inputs"),
    list(quote(rb_submax(c(1, 1), numeric(0))), "ximra_theta_rb_submax expects numeric inputs"),
    list(quote(rb_submax(numeric(0), numeric(0))), "ximra_theta_rb_submax expects numeric inputs"),
    list(quote(rb_submax(numeric(0), 1)), atom_msg),
    list(quote(rb_submax(1, 1)), atom_msg),
    list(quote(rb_submax(c(2, 1, 2), 1)), atom_msg),
    list(quote(rb_submax(c(1, 1, 1), NaN)), atom_msg),
    list(quote(theta_submax(1:3, c(TRUE, TRUE), 0, 1)), "ximra_theta_submax expects numeric x and thresholds"),
    list(quote(theta_submax(c(1, 2, 3), "a", 0L, 1)), "ximra_theta_submax expects numeric x and thresholds"),
    list(quote(theta_submax(c(1, 2, 3), c(TRUE, TRUE), 0, 1L)),
         "ximra_theta_submax expects numeric x and thresholds"),
    list(quote(theta_submax(c(1, 2, 3), c(TRUE, TRUE), numeric(0), 1)),
         "ximra_theta_submax expects numeric x and thresholds"),
    list(quote(theta_submax(c(1, 2, 3), c(TRUE, TRUE), 0, numeric(0))),
         "ximra_theta_submax expects numeric x and thresholds"),
    list(quote(theta_submax(c(1, 2, 3), c("a", "b"), 0, 1)), "regen must be logical, integer, or numeric"),
    list(quote(theta_submax(c(1, 2, 3), factor(c("a", "b")), 0, 1)),
         "regen must be logical, integer, or numeric"),
    list(quote(theta_submax(c(1, 2, 3), list(1, 1), 0, 1)), "regen must be logical, integer, or numeric"),
    list(quote(theta_submax(c(1, 2, 3), c(TRUE, TRUE, TRUE), 0, 1)), "x length must be length(regen) + 1"),
    list(quote(theta_submax(c(1, 2, 3), logical(0), 0, 1)), "x length must be length(regen) + 1"),
    list(quote(theta_submax(numeric(0), logical(0), 0, 1)), "x length must be length(regen) + 1"),
    list(quote(theta_submax(1, logical(0), 0, 1)), set_msg),
    list(quote(theta_submax(c(1, 2, 3), c(TRUE, NA), 0, 1)), set_msg),
    list(quote(theta_submax(c(1, 2, 3), c(0L, 5L), 0, 1)), set_msg),
    list(quote(theta_submax(c(1, 2, 3, 4), c(0, -0, 0), 0, 1)), set_msg)
  )
  for (case in cases) expect_error(eval(case[[1]]), case[[2]], fixed = TRUE)
})

# The message of a call stopped by an elapsed-time limit, or its value when it
# runs to its end. Only the routine runs under the limit.
under_time_limit <- function(expr, seconds = 0.3) {
  setTimeLimit(elapsed = seconds, transient = TRUE)
  on.exit(setTimeLimit(elapsed = Inf))
  tryCatch(expr, error = conditionMessage)
}

test_that("a long run of draws of empty blocks can be interrupted, its draws saved", {
  # about 2^22 draws of length-0 blocks before the one block that counts:
  # tens of seconds without the interrupt checks
  nb <- 2^22
  lens <- c(rep(0L, nb - 1L), 1L)
  starts <- rep(1L, nb)
  x <- rnorm(10)
  set.seed(5)
  before <- .Random.seed
  r <- under_time_limit(regen_draw_fill(numeric(40), x, starts, lens, 40))
  expect_identical(r, "reached elapsed time limit")
  expect_false(identical(.Random.seed, before))
})
