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

epsilon_stats <- function(grid, f, x, center, radii, pair_dens) {
  .Call("ximra_epsilon_stats", grid, f, x, center, radii, pair_dens, PACKAGE = "ximra")
}
naradamar <- function(u, v, x, h) {
  .Call("ximra_naradamar_direct", u, v, x, h, PACKAGE = "ximra")
}
mark_boot <- function(target, x, h) {
  .Call("ximra_mark_boot_path", target, x, h, PACKAGE = "ximra")
}

# Small-set statistics in plain R, in the routine's order: the minimum over
# columns then rows, the pair sum from 0 in series order.
ref_epsilon_stats <- function(grid, f, x, center, radii, pair_dens) {
  g <- grid[seq_len(nrow(f))]
  n <- length(x)
  delta <- n_eps <- numeric(length(radii))
  for (k in seq_along(radii)) {
    lo <- center[1] - radii[k]
    hi <- center[1] + radii[k]
    a <- max(sum(g <= lo, na.rm = TRUE), 1)
    b <- min(sum(g <= hi, na.rm = TRUE), ncol(f))
    m <- Inf
    if (b >= a) for (j in a:b) for (i in a:b) if (isTRUE(f[i, j] < m)) m <- f[i, j]
    s <- 0
    for (i in seq_len(n - 1)) {
      if (isTRUE(lo <= x[i] && x[i] <= hi && lo <= x[i + 1] && x[i + 1] <= hi))
        s <- s + 1 / pair_dens[i]
    }
    delta[k] <- m
    n_eps[k] <- m * s
  }
  list(delta = delta, N_eps = n_eps)
}

ref_naradamar <- function(u, v, x, h) {
  n <- length(x)
  w <- outer(u, x[-n], function(a, b) dnorm((a - b) / h))
  g <- outer(x[-1], v, function(a, b) dnorm((b - a) / h))
  (w %*% g) / rowSums(w) / h
}

# One path of the smoothed Markov bootstrap, drawing as the routine does.
# Reduce keeps the running sum in double precision and in series order.
ref_mark_boot <- function(x, h) {
  n <- length(x)
  j <- sample.int(n, 1L, replace = TRUE) - 1L
  s <- x[j + 1] + h * rnorm(1)
  path <- numeric(n)
  for (i in seq_len(n)) {
    z <- (s - x) / h
    running <- Reduce(`+`, exp((z * -0.5) * z), accumulate = TRUE)
    threshold <- running[n] * runif(1)
    k <- which(running >= threshold)[1]
    s <- if (!is.na(k) && k < n) x[k + 1] + h * rnorm(1) else x[n]
    path[i] <- s
  }
  path
}

# Distinct values, with the smallest ones placed so that each range has its own.
eps_f <- matrix(100 + seq_len(25), 5, 5)
eps_f[1, 1] <- -5
eps_f[5, 5] <- -4
eps_f[4, 2] <- 1
eps_f[3, 2] <- 3

test_that("epsilon_stats forms the grid ranges of the worked examples", {
  grid <- c(1, 2, 3, 4, 5)
  x <- c(2.5, 3, 10, 3.2)
  pd <- c(0.25, 0.5, 2)
  r <- epsilon_stats(grid, eps_f, x, 3, c(1, 0.5), pd)
  expect_identical(names(r), c("delta", "N_eps"))
  expect_identical(r$delta, c(min(eps_f[2:4, 2:4]), min(eps_f[2:3, 2:3])))
  expect_identical(r$delta, c(1, 3))
  # ε = 1: only the pair (2.5, 3) lies inside; ε = 0.5 keeps it too
  expect_identical(r$N_eps, c(1, 3) * (1 / 0.25))
  # both ends of the small set are inside, at either end of a pair
  r <- epsilon_stats(grid, eps_f, c(3, 2, 4, 3), 3, 1, c(0.5, 0.25, 2))
  expect_identical(r$N_eps, 1 * (2 + 4 + 0.5))
})

test_that("epsilon_stats gives +Inf, NaN and 0 where the range or the pairs are empty", {
  grid <- c(1, 2, 3, 4, 5)
  pd <- c(0.5, 0.5)
  cases <- list(
    # hi below every grid point, no pair inside / a pair inside
    list(x = c(0, 0, 0), center = -10, eps = 1, delta = Inf, n_eps = NaN),
    list(x = c(-10, -10.5, 0), center = -10, eps = 1, delta = Inf, n_eps = Inf),
    # negative radius: lo > hi, so nothing is inside
    list(x = c(3, 3, 3), center = 3, eps = -0.5, delta = Inf, n_eps = NaN),
    list(x = c(3.5, 3.5, 3.5), center = 3.5, eps = -0.2, delta = eps_f[3, 3], n_eps = 0),
    # NaN centre or radius counts nothing
    list(x = c(3, 3, 3), center = NaN, eps = 1, delta = Inf, n_eps = NaN),
    list(x = c(3, 3, 3), center = 3, eps = NA_real_, delta = Inf, n_eps = NaN)
  )
  for (cs in cases) {
    r <- epsilon_stats(grid, eps_f, cs$x, cs$center, cs$eps, pd)
    expect_identical(r, list(delta = cs$delta, N_eps = cs$n_eps))
  }
})

test_that("epsilon_stats skips NaN in f, grid and x", {
  grid <- c(1, 2, 3, 4, 5)
  f <- eps_f
  f[2:3, 2:3] <- NaN
  r <- epsilon_stats(grid, f, c(3, 3), 3, c(0.5, 1), 2)
  expect_identical(r$delta, c(Inf, min(eps_f[4, 2:4], eps_f[2:3, 4])))
  expect_identical(r$N_eps, c(Inf, r$delta[2] * 0.5))

  # a NaN grid point counts in neither c_lo nor c_hi
  r <- epsilon_stats(c(NaN, 2, 3, 4, 5), eps_f, c(3, 3), 3, 0.5, 2)
  expect_identical(r$delta, min(eps_f[1:2, 1:2]))

  # a NaN observation is never inside
  r <- epsilon_stats(grid, eps_f, c(3, NaN, 3, 3), 3, 1, c(1, 2, 4))
  expect_identical(r$N_eps, r$delta * (1 / 4))
})

test_that("epsilon_stats keeps the range inside a non-square or empty f", {
  grid <- c(1, 2, 3, 4, 5)
  tall <- matrix(seq(50, 36, by = -1), 5, 3)
  # c_lo = 3, c_hi = 5, but b stops at ncol = 3
  r <- epsilon_stats(grid, tall, c(3, 3), 4, 1, 1)
  expect_identical(r$delta, tall[3, 3])
  wide <- matrix(seq(50, 36, by = -1), 3, 5)
  r <- epsilon_stats(grid, wide, c(3, 3), 4, 1, 1)
  expect_identical(r$delta, wide[3, 3])
  r <- epsilon_stats(numeric(0), matrix(numeric(0), 0, 0), c(1, 1), 1, 1, 1)
  expect_identical(r, list(delta = Inf, N_eps = Inf))
  r <- epsilon_stats(grid, eps_f, c(1, 2), 3, numeric(0), 1)
  expect_identical(r, list(delta = numeric(0), N_eps = numeric(0)))
})

test_that("epsilon_stats matches the plain R evaluation bit for bit", {
  set.seed(11)
  for (rep in 1:20) {
    nr <- sample(0:12, 1)
    grid <- c(sort(runif(nr, -3, 3)), rnorm(2))  # longer than nrow: the rest is ignored
    if (nr > 2) grid[sample(nr, 1)] <- NaN
    f <- matrix(rexp(nr * nr), nr, nr)
    f[sample(length(f), length(f) %/% 5)] <- NaN
    x <- rnorm(sample(2:30, 1))
    x[sample(length(x), 1)] <- NA
    radii <- c(runif(5, 0, 2), -0.3, 0, NaN)
    pd <- c(rexp(length(x) - 1), 7)
    center <- c(rnorm(1), 99)
    expect_identical(epsilon_stats(grid, f, x, center, radii, pd),
                     ref_epsilon_stats(grid, f, x, center, radii, pd))
  }
})

test_that("epsilon_stats refuses bad arguments with its messages, in order", {
  ok <- list(c(1, 2, 3), matrix(1, 3, 3), c(1, 2), 2, 1, 0.5)
  with_arg <- function(pos, value) {
    args <- ok
    args[pos] <- list(value)
    args
  }
  msg_type <- "ximra_epsilon_stats expects numeric inputs"
  cases <- list(
    list(with_arg(1, 1:3), msg_type),
    list(with_arg(2, matrix(1L, 3, 3)), msg_type),
    list(with_arg(3, 1:2), msg_type),
    list(with_arg(4, 2L), msg_type),
    list(with_arg(5, 1L), msg_type),
    list(with_arg(6, TRUE), msg_type),
    list(with_arg(2, 1), "f must be a matrix"),
    list(with_arg(2, array(1, c(3, 3, 1))), "f must be a matrix"),
    list(with_arg(3, 1), "x must contain at least two observations"),
    list(with_arg(3, numeric(0)), "x must contain at least two observations"),
    list(with_arg(1, c(1, 2)), "grid is shorter than the rows of f"),
    list(with_arg(4, numeric(0)), "center is empty"),
    list(with_arg(6, numeric(0)), "pair_dens is shorter than the pairs of x"),
    list(list(c(1, 2, 3), matrix(1, 3, 3), c(1, 2, 3), 2, 1, 0.5),
         "pair_dens is shorter than the pairs of x"),
    # the earlier test wins
    list(list(1:3, 1, 1, 2, 1, 0.5), msg_type),
    list(list(c(1, 2, 3), 1, 1, 2, 1, 0.5), "f must be a matrix"),
    list(list(numeric(0), matrix(1, 3, 3), 1, numeric(0), 1, numeric(0)),
         "x must contain at least two observations"),
    list(list(numeric(0), matrix(1, 3, 3), c(1, 2), numeric(0), 1, numeric(0)),
         "grid is shorter than the rows of f")
  )
  for (cs in cases)
    expect_error(do.call(epsilon_stats, cs[[1]]), cs[[2]], fixed = TRUE)
})

test_that("naradamar_direct agrees with the plain formula across row blocks", {
  set.seed(3)
  x <- cumsum(rnorm(50))
  shapes <- list(
    list(u = seq(-5, 5, length.out = 600), v = seq(-6, 6, length.out = 7), x = x, h = 0.7),
    list(u = 0.3, v = c(-1, 0, 2), x = x, h = 2),
    list(u = rnorm(9), v = 1.5, x = x[1:3], h = 0.4),
    # a NaN next state spoils its column only, a NaN or infinite current state its row
    list(u = c(seq(-5, 5, length.out = 597), NaN, Inf, -Inf), v = c(-1, NaN, 0.5, Inf),
         x = x, h = 0.7),
    # long series and many columns: blocks limited by the work per block
    list(u = rnorm(120), v = rnorm(300), x = rnorm(2000), h = 0.3)
  )
  for (s in shapes) {
    r <- naradamar(s$u, s$v, s$x, s$h)
    expect_identical(dim(r), c(length(s$u), length(s$v)))
    expect_null(dimnames(r))
    expect_equal(r, ref_naradamar(s$u, s$v, s$x, s$h), tolerance = 1e-12)
  }
})

test_that("naradamar_direct handles its edge cases", {
  x <- c(0.5, -1, 2, 0.25, 1)
  v <- c(-2, 0, 1.5)
  expect_identical(naradamar(numeric(0), v, x, 1), matrix(numeric(0), 0, 3))
  expect_identical(naradamar(c(1, 2), numeric(0), x, 1), matrix(numeric(0), 2, 0))

  # one transition: every row is the kernel at x_2
  r <- naradamar(c(-1, 0, 3), v, c(0.4, 1.1), 0.8)
  expect_equal(r, matrix(dnorm((v - 1.1) / 0.8) / 0.8, 3, 3, byrow = TRUE), tolerance = 1e-12)

  # every weight of the first row underflows: that row alone is NaN
  r <- naradamar(c(1e4, 0), v, x, 0.5)
  expect_true(all(is.nan(r[1, ])))
  expect_false(anyNA(r[2, ]))

  # only the first element of h is read; h < 0 negates; h = 0 or NaN gives NaN
  expect_identical(naradamar(c(0, 1), v, x, c(0.5, 9)), naradamar(c(0, 1), v, x, 0.5))
  expect_identical(naradamar(c(0, 1), v, x, -0.5), -naradamar(c(0, 1), v, x, 0.5))
  expect_true(all(is.nan(naradamar(c(0, 0.5), v, x, 0))))
  expect_true(all(is.nan(naradamar(c(0, 0.5), v, x, NaN))))

  # a row whose weights integrate the successors' kernels to 1
  dens <- function(y) naradamar(0.2, y, x, 0.6)[1, ]
  expect_equal(integrate(dens, -Inf, Inf)$value, 1, tolerance = 1e-6)
})

test_that("naradamar_direct makes every entry NaN when x holds a NaN", {
  v <- c(-1, 0, 1, 40)
  cases <- list(c(NaN, 1, 2, 3), c(0, 1, NA, 3), c(0, 1, 2, NaN), c(0, 1, 2, NA))
  for (x in cases) expect_true(all(is.na(naradamar(c(-1, 0.5, 2), v, x, 0.5))))
  # the pair holding the NaN successor has weight exactly 0 for these rows,
  # so the NaN survives only if 0 * NaN is really formed
  x <- c(0, 0.1, 50, NaN)
  u <- c(0, 0.05, 0.1)
  expect_identical(dnorm((u - 50) / 0.1), c(0, 0, 0))
  expect_true(all(is.nan(naradamar(u, v, x, 0.1))))
  u <- rep(c(0, 0.05), 200)
  expect_true(all(is.nan(naradamar(u, v, x, 0.1))))
})

test_that("naradamar_direct refuses bad arguments with its messages, in order", {
  msg_type <- "ximra_naradamar_direct expects numeric inputs"
  msg_x <- "x must contain at least two observations"
  cases <- list(
    list(list(1L, 1, c(1, 2), 1), msg_type),
    list(list(1, 1L, c(1, 2), 1), msg_type),
    list(list(1, 1, 1:2, 1), msg_type),
    list(list(1, 1, c(1, 2), 1L), msg_type),
    list(list(1, 1, c(1, 2), "1"), msg_type),
    list(list(1, 1, 1, 1), msg_x),
    list(list(1, 1, numeric(0), 1), msg_x),
    list(list(1, 1, c(1, 2), numeric(0)), "h is empty"),
    # the earlier test wins
    list(list(1, 1, 1L, numeric(0)), msg_type),
    list(list(1, 1, 1, numeric(0)), msg_x)
  )
  for (cs in cases)
    expect_error(do.call(naradamar, cs[[1]]), cs[[2]], fixed = TRUE)
})

test_that("mark_boot_path replays the draws of the plain R chain", {
  set.seed(2)
  cases <- list(
    list(x = c(0.3, -1.2, 2.2, 0.1, 0.9), h = 0.6),
    list(x = c(1, 1, 1, 2, 2, 2), h = 0.05),          # ties and runs of x_n
    list(x = c(0, 10), h = 0.4),
    list(x = cumsum(c(0.5, rnorm(39))), h = 1.3),
    list(x = c(-3, 0, 3, 100), h = 2)
  )
  seed <- 20
  for (cs in cases) {
    seed <- seed + 1
    set.seed(seed)
    path <- mark_boot(numeric(length(cs$x)), cs$x, cs$h)
    after <- .Random.seed
    set.seed(seed)
    expect_identical(path, ref_mark_boot(cs$x, cs$h))
    expect_identical(after, .Random.seed)
  }
  # whenever x_n is chosen the next state is exactly x_n
  set.seed(6)
  path <- mark_boot(numeric(6), c(1, 1, 1, 2, 2, 2), 0.05)
  expect_identical(sum(path == 2), 3L)
})

test_that("mark_boot_path follows the draw counts of its edge cases", {
  # n = 1: no noise on the path; index draw, start normal, one uniform
  set.seed(8)
  expect_identical(mark_boot(c(0, 0), 4.5, 2), c(4.5, 0))
  after <- .Random.seed
  set.seed(8)
  invisible(c(sample.int(1L, 1L, replace = TRUE), rnorm(1), runif(1)))
  expect_identical(after, .Random.seed)

  # NaN in x: no index is ever chosen, only the start's normal draw
  for (x in list(c(1, NaN, 3), c(NaN, 2, 3), c(NA, 2, -3))) {
    set.seed(9)
    expect_identical(mark_boot(numeric(3), x, 1), rep(x[3], 3))
    after <- .Random.seed
    set.seed(9)
    invisible(c(sample.int(3L, 1L, replace = TRUE), rnorm(1), runif(3)))
    expect_identical(after, .Random.seed)
  }

  # a start state overflowing to Inf: every weight is 0, so S = T = 0 and the
  # first observation is chosen, moving to x_2 plus noise
  x <- c(1e308, 1e308, 1e308)
  seed <- 1
  repeat {
    set.seed(seed)
    sample.int(3L, 1L, replace = TRUE)
    if (rnorm(1) > 0.8) break
    seed <- seed + 1
  }
  set.seed(seed)
  path <- mark_boot(numeric(3), x, 1e308)
  set.seed(seed)
  invisible(c(sample.int(3L, 1L, replace = TRUE), rnorm(1), runif(1)))
  expect_identical(path[1], x[2] + 1e308 * rnorm(1))
  set.seed(seed)
  expect_identical(path, ref_mark_boot(x, 1e308))
})

test_that("mark_boot_path keeps its stream across interrupt checkpoints", {
  # long enough for the routine to save and reload the generator state
  # mid-path; cumsum's extended precision only matters if a threshold falls
  # within an ulp of a partial sum, which it does not for this seed
  set.seed(31)
  x <- cumsum(rnorm(1600))
  h <- 0.8
  ref <- function(x, h) {
    n <- length(x)
    s <- x[sample.int(n, 1L, replace = TRUE)] + h * rnorm(1)
    path <- numeric(n)
    for (i in seq_len(n)) {
      z <- (s - x) / h
      running <- cumsum(exp((z * -0.5) * z))
      k <- which(running >= running[n] * runif(1))[1]
      s <- if (!is.na(k) && k < n) x[k + 1] + h * rnorm(1) else x[n]
      path[i] <- s
    }
    path
  }
  set.seed(32)
  path <- mark_boot(numeric(1600), x, h)
  after <- .Random.seed
  set.seed(32)
  expect_identical(path, ref(x, h))
  expect_identical(after, .Random.seed)
})

test_that("mark_boot_path writes an unshared target in place and copies a shared one", {
  # .Call directly: a wrapper's argument would be a second reference
  x <- c(0.5, 1.5, -0.5)
  y <- c(a = 9, b = 9, c = 9, d = 9, e = 9)
  set.seed(4)
  r <- .Call("ximra_mark_boot_path", y, x, 0.5, PACKAGE = "ximra")
  expect_identical(y, r)
  expect_identical(names(r), letters[1:5])
  expect_identical(unname(r[4:5]), c(9, 9))
  set.seed(4)
  expect_identical(unname(r[1:3]), ref_mark_boot(x, 0.5))

  y <- c(9, 9, 9, 9)
  z <- y
  set.seed(4)
  r <- .Call("ximra_mark_boot_path", y, x, 0.5, PACKAGE = "ximra")
  expect_identical(y, c(9, 9, 9, 9))
  expect_identical(z, c(9, 9, 9, 9))
  set.seed(4)
  expect_identical(r, c(ref_mark_boot(x, 0.5), 9))

  # the bandwidth is coerced from its first element
  set.seed(4)
  a <- mark_boot(numeric(3), x, 1L)
  set.seed(4)
  expect_identical(mark_boot(numeric(3), x, c(1, 5)), a)
})

test_that("mark_boot_path refuses bad arguments without touching the generator", {
  msg_type <- "ximra_mark_boot_path expects numeric inputs"
  msg_dim <- "invalid mark_boot dimensions"
  msg_h <- "invalid bandwidth"
  x <- c(1, 2, 3)
  cases <- list(
    list(list(integer(3), x, 1), msg_type),
    list(list(numeric(3), 1:3, 1), msg_type),
    list(list(numeric(3), numeric(0), 1), msg_dim),
    list(list(numeric(2), x, 1), msg_dim),
    list(list(numeric(3), x, 0), msg_h),
    list(list(numeric(3), x, -1), msg_h),
    list(list(numeric(3), x, NA), msg_h),
    list(list(numeric(3), x, NaN), msg_h),
    list(list(numeric(3), x, Inf), msg_h),
    list(list(numeric(3), x, -Inf), msg_h),
    list(list(numeric(3), x, numeric(0)), msg_h),
    list(list(numeric(3), x, NULL), msg_h),
    list(list(numeric(3), x, list(1)), msg_h),
    # the earlier test wins
    list(list(1L, 1:3, 0), msg_type),
    list(list(numeric(2), x, 0), msg_dim)
  )
  for (cs in cases) {
    set.seed(77)
    before <- .Random.seed
    expect_error(do.call(mark_boot, cs[[1]]), cs[[2]], fixed = TRUE)
    expect_identical(.Random.seed, before)
  }
  # a refused bandwidth leaves a shared target as it was
  y <- c(5, 5, 5)
  z <- y
  expect_error(.Call("ximra_mark_boot_path", y, x, 0, PACKAGE = "ximra"), msg_h, fixed = TRUE)
  expect_identical(y, c(5, 5, 5))
  expect_identical(z, c(5, 5, 5))
})
