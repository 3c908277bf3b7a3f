# Random-field fills: tile copies between 3-D arrays and the field block
# bootstrap. The drawing routines are replayed draw by draw in R.

tiles <- function(target, source, ti, tj, tk, si, sj, sk, tlens) {
  .Call("ximra_fill_tiles_3d", target, source, ti, tj, tk, si, sj, sk, tlens,
        PACKAGE = "ximra")
}
tiles_random <- function(target, source, ti, tj, tk, ci, cj, ck, tlens) {
  .Call("ximra_fill_tiles_3d_random", target, source, ti, tj, tk, ci, cj, ck, tlens,
        PACKAGE = "ximra")
}
field_fill <- function(target, source, dlens, blens, method) {
  .Call("ximra_fieldbootP_random_fill", target, source, dlens, blens, method,
        PACKAGE = "ximra")
}

# The replays match R_unif_index only under the default kinds.
seed_default <- function(seed) {
  set.seed(seed, kind = "Mersenne-Twister", normal.kind = "Inversion",
           sample.kind = "Rejection")
}
rng_state <- function() get(".Random.seed", envir = globalenv())
unif_index <- function(n) sample.int(n, 1L, replace = TRUE) - 1L

# Distinct values everywhere, so a value in the wrong place shows.
numbered <- function(dims) array(as.numeric(seq_len(prod(dims))), dims)
# A fresh, unshared array: the routines write it in place.
fresh <- function(dims, value = 0) {
  y <- rep(value, prod(dims))
  dim(y) <- dims
  y
}

# Whether a failing call saves the generator state: with no .Random.seed
# beforehand, only PutRNGstate creates one.
saves_state <- function(f) {
  old <- rng_state()
  on.exit(assign(".Random.seed", old, envir = globalenv()))
  rm(".Random.seed", envir = globalenv())
  try(f(), silent = TRUE)
  exists(".Random.seed", envir = globalenv(), inherits = FALSE)
}

ref_tiles <- function(target, source, ti, tj, tk, si, sj, sk, tlens) {
  e <- tlens[1:3]
  if (any(e <= 0)) return(target)
  for (t in seq_along(ti)) {
    target[ti[t] - 1L + seq_len(e[1]), tj[t] - 1L + seq_len(e[2]), tk[t] - 1L + seq_len(e[3])] <-
      source[si[t] - 1L + seq_len(e[1]), sj[t] - 1L + seq_len(e[2]), sk[t] - 1L + seq_len(e[3])]
  }
  target
}

ref_tiles_random <- function(target, source, ti, tj, tk, ci, cj, ck, tlens) {
  for (t in seq_along(ti)) {
    o1 <- ci[unif_index(length(ci)) + 1L]
    o2 <- cj[unif_index(length(cj)) + 1L]
    o3 <- ck[unif_index(length(ck)) + 1L]
    target <- ref_tiles(target, source, ti[t], tj[t], tk[t], o1, o2, o3, tlens)
  }
  target
}

ref_start <- function(method, d, b) {
  switch(method,
         unif_index(d - b + 1L),
         b * unif_index(d %/% b),
         unif_index(d))
}

ref_field <- function(target, source, dlens, blens, method) {
  n_blocks <- dim(target) %/% blens
  if (length(n_blocks) == 2) n_blocks <- c(n_blocks, 1L)
  b <- blens
  for (k in seq_len(n_blocks[3]) - 1L) for (j in seq_len(n_blocks[2]) - 1L)
    for (i in seq_len(n_blocks[1]) - 1L) {
      s1 <- ref_start(method, dlens[1], b[1])
      s2 <- ref_start(method, dlens[2], b[2])
      if (length(dim(target)) == 2) {
        target[i * b[1] + seq_len(b[1]), j * b[2] + seq_len(b[2])] <-
          source[s1 + seq_len(b[1]), s2 + seq_len(b[2])]
      } else {
        s3 <- ref_start(method, dlens[3], b[3])
        target[i * b[1] + seq_len(b[1]), j * b[2] + seq_len(b[2]), k * b[3] + seq_len(b[3])] <-
          source[s1 + seq_len(b[1]), s2 + seq_len(b[2]), s3 + seq_len(b[3])]
      }
    }
  target
}

# ---- ximra_fill_tiles_3d ------------------------------------------------

test_that("tiles land at their origins with the strides of each array", {
  # Source and target of different shapes: a swapped stride puts values astray.
  source <- numbered(c(4, 6, 3))
  source[2, 3, 2] <- NA
  source[3, 3, 2] <- NaN
  cases <- list(
    list(ti = 1L, tj = 1L, tk = 1L, si = 1L, sj = 1L, sk = 1L, tlens = c(4L, 6L, 3L)),
    list(ti = 2L, tj = 3L, tk = 2L, si = 3L, sj = 2L, sk = 1L, tlens = c(2L, 3L, 1L)),
    list(ti = c(1L, 3L, 4L), tj = c(1L, 2L, 6L), tk = c(3L, 1L, 2L),
         si = c(2L, 1L, 4L), sj = c(2L, 4L, 1L), sk = c(2L, 2L, 3L),
         tlens = c(1L, 1L, 1L, 99L)),
    list(ti = c(1L, 2L), tj = c(2L, 3L), tk = c(1L, 1L),
         si = c(1L, 2L), sj = c(1L, 2L), sk = c(2L, 1L), tlens = c(3L, 2L, 2L))
  )
  for (case in cases) {
    target <- fresh(c(5, 7, 4), -1)
    expected <- ref_tiles(target, source, case$ti, case$tj, case$tk, case$si, case$sj,
                          case$sk, case$tlens)
    got <- tiles(target, source, case$ti, case$tj, case$tk, case$si, case$sj, case$sk,
                 case$tlens)
    expect_identical(got, expected)
  }
  expect_identical(source[2, 3, 2], NA_real_)
})

test_that("a later tile overwrites an earlier one where they overlap", {
  source <- numbered(c(4, 4, 2))
  got <- tiles(fresh(c(4, 4, 1)), source, c(1L, 2L), c(1L, 2L), c(1L, 1L),
               c(1L, 3L), c(1L, 3L), c(1L, 2L), c(2L, 2L, 1L))
  expected <- fresh(c(4, 4, 1))
  expected[1:2, 1:2, 1] <- source[1:2, 1:2, 1]
  expected[2:3, 2:3, 1] <- source[3:4, 3:4, 2]
  expect_identical(got, expected)
})

test_that("empty extents and an empty tile list copy nothing", {
  source <- numbered(c(3, 3, 3))
  target <- numbered(c(3, 3, 3)) + 100
  # Origins far outside both arrays are never used when nothing is copied.
  for (tlens in list(c(0L, 2L, 2L), c(2L, -1L, 2L), c(2L, 2L, 0L), c(NA, 1L, 1L))) {
    expect_identical(tiles(target, source, 9L, NA_integer_, -5L, 0L, 99L, NA_integer_, tlens), target)
  }
  expect_identical(tiles(target, source, integer(0), integer(0), integer(0), integer(0),
                         integer(0), integer(0), c(1L, 1L, 1L)), target)
})

test_that("a third extent of 1 is a 3-D array; a matrix is not", {
  source <- numbered(c(3, 2, 1))
  got <- tiles(fresh(c(3, 2, 1)), source, 2L, 1L, 1L, 1L, 1L, 1L, c(2L, 2L, 1L))
  expect_identical(got[2:3, , 1], source[1:2, , 1])
  expect_error(tiles(matrix(0, 3, 2), source, 1L, 1L, 1L, 1L, 1L, 1L, c(1L, 1L, 1L)),
               "ximra_fill_tiles_3d expects 3D arrays", fixed = TRUE)
})

test_that("the target is filled in place unless another binding holds it", {
  source <- numbered(c(2, 2, 2))
  # Called directly: a wrapper's argument would be a second binding.
  y <- fresh(c(2, 2, 2))
  r <- .Call("ximra_fill_tiles_3d", y, source, 1L, 1L, 2L, 1L, 1L, 1L, c(2L, 2L, 1L),
             PACKAGE = "ximra")
  expect_identical(y[, , 2], source[, , 1])
  expect_identical(r, y)

  y <- fresh(c(2, 2, 2))
  z <- y
  r <- .Call("ximra_fill_tiles_3d", y, source, 1L, 1L, 2L, 1L, 1L, 1L, c(2L, 2L, 1L),
             PACKAGE = "ximra")
  expect_identical(y, fresh(c(2, 2, 2)))
  expect_identical(z, fresh(c(2, 2, 2)))
  expect_identical(r[, , 2], source[, , 1])

  # Even with no tiles the shared target comes back as a copy, unchanged.
  z <- y
  expect_identical(tiles(y, source, integer(0), integer(0), integer(0), integer(0),
                         integer(0), integer(0), c(1L, 1L, 1L)), z)
})

test_that("ximra_fill_tiles_3d refuses bad arguments with exact messages", {
  s <- numbered(c(3, 4, 2))
  t0 <- fresh(c(4, 3, 2))
  one <- c(1L, 1L, 1L)
  big <- .Machine$integer.max
  cases <- list(
    list(quote(tiles(1:24, s, 1L, 1L, 1L, 1L, 1L, 1L, one)),
         "ximra_fill_tiles_3d expects numeric arrays"),
    list(quote(tiles(t0, array(1:24, c(3, 4, 2)), 1L, 1L, 1L, 1L, 1L, 1L, one)),
         "ximra_fill_tiles_3d expects numeric arrays"),
    list(quote(tiles(t0, matrix(0, 3, 4), 1L, 1L, 1L, 1L, 1L, 1L, one)),
         "ximra_fill_tiles_3d expects 3D arrays"),
    list(quote(tiles(numeric(24), s, 1L, 1L, 1L, 1L, 1L, 1L, one)),
         "ximra_fill_tiles_3d expects 3D arrays"),
    list(quote(tiles(array(0, c(1, 2, 3, 4)), s, 1L, 1L, 1L, 1L, 1L, 1L, one)),
         "ximra_fill_tiles_3d expects 3D arrays"),
    # The array tests keep their place ahead of the integer test.
    list(quote(tiles(matrix(0, 3, 4), s, 1, 1, 1, 1, 1, 1, c(1, 1, 1))),
         "ximra_fill_tiles_3d expects 3D arrays"),
    list(quote(tiles(t0, s, 1, 1L, 1L, 1L, 1L, 1L, one)),
         "ximra_fill_tiles_3d expects integer origins and tlens"),
    list(quote(tiles(t0, s, 1L, 1L, 1L, 1L, TRUE, 1L, one)),
         "ximra_fill_tiles_3d expects integer origins and tlens"),
    list(quote(tiles(t0, s, 1L, 1L, 1L, 1L, 1L, factor("a"), one)),
         "ximra_fill_tiles_3d expects integer origins and tlens"),
    list(quote(tiles(t0, s, 1L, 1L, 1L, 1L, 1L, 1L, c(1, 1, 1))),
         "ximra_fill_tiles_3d expects integer origins and tlens"),
    list(quote(tiles(t0, s, 1L, 1L, 1L, 1L, 1L, 1L, c(1L, 1L))),
         "tlens must hold three tile extents"),
    list(quote(tiles(t0, s, 1:2, 1:2, 1L, 1:2, 1:2, 1:2, one)),
         "origin vectors are shorter than ti"),
    list(quote(tiles(t0, s, 1:2, 1:2, 1:2, 1:2, 1:2, 1L, one)),
         "origin vectors are shorter than ti"),
    list(quote(tiles(t0, s, 0L, 1L, 1L, 1L, 1L, 1L, one)),
         "tiles must lie inside the target array"),
    list(quote(tiles(t0, s, 4L, 1L, 1L, 1L, 1L, 1L, c(2L, 1L, 1L))),
         "tiles must lie inside the target array"),
    list(quote(tiles(t0, s, 1L, 3L, 1L, 1L, 1L, 1L, c(1L, 2L, 1L))),
         "tiles must lie inside the target array"),
    list(quote(tiles(t0, s, 1L, 1L, 2L, 1L, 1L, 1L, c(1L, 1L, 2L))),
         "tiles must lie inside the target array"),
    list(quote(tiles(t0, s, 1L, NA_integer_, 1L, 1L, 1L, 1L, one)),
         "tiles must lie inside the target array"),
    # 32-bit arithmetic would wrap this origin back inside the array.
    list(quote(tiles(t0, s, big, 1L, 1L, 1L, 1L, 1L, c(2L, 1L, 1L))),
         "tiles must lie inside the target array"),
    list(quote(tiles(t0, s, 1L, 1L, 1L, 3L, 1L, 1L, c(2L, 1L, 1L))),
         "tiles must lie inside the source array"),
    list(quote(tiles(t0, s, 1L, 1L, 1L, 1L, 4L, 1L, c(1L, 2L, 1L))),
         "tiles must lie inside the source array"),
    list(quote(tiles(t0, s, 1L, 1L, 1L, 1L, 1L, 3L, one)),
         "tiles must lie inside the source array"),
    list(quote(tiles(t0, s, 1L, 1L, 1L, 1L, 1L, NA_integer_, one)),
         "tiles must lie inside the source array"),
    list(quote(tiles(t0, s, 1L, 1L, 1L, 1L, big, 1L, c(1L, 3L, 1L))),
         "tiles must lie inside the source array")
  )
  for (case in cases) {
    expect_error(eval(case[[1]]), case[[2]], fixed = TRUE)
  }
})

test_that("a call with one bad tile writes no tile at all", {
  source <- numbered(c(3, 3, 3))
  y <- fresh(c(3, 3, 3))
  expect_error(.Call("ximra_fill_tiles_3d", y, source, c(1L, 1L), c(1L, 1L), c(1L, 3L),
                     c(1L, 1L), c(1L, 1L), c(1L, 1L), c(3L, 3L, 2L), PACKAGE = "ximra"),
               "tiles must lie inside the target array", fixed = TRUE)
  expect_identical(y, fresh(c(3, 3, 3)))
})

test_that("zero-length arrays with first extents past 2^32 are addressed in 64 bits", {
  wide <- array(numeric(0), c(65536, 65537, 0))
  s <- numbered(c(2, 2, 2))
  expect_error(tiles(wide, s, 1L, 1L, 1L, 1L, 1L, 1L, c(1L, 1L, 1L)),
               "tiles must lie inside the target array", fixed = TRUE)
  expect_error(tiles(fresh(c(2, 2, 2)), wide, 1L, 1L, 1L, 1L, 1L, 1L, c(1L, 1L, 1L)),
               "tiles must lie inside the source array", fixed = TRUE)
  expect_identical(tiles(wide, s, 1L, 1L, 1L, 1L, 1L, 1L, c(1L, 1L, 0L)), wide)
})

# ---- ximra_fill_tiles_3d_random -----------------------------------------

test_that("drawn tiles replay three index draws per tile in R", {
  source <- numbered(c(5, 4, 3))
  source[1, 2, 1] <- NaN
  four <- list(ti = c(1L, 2L, 1L, 1L), tj = c(1L, 2L, 1L, 1L), tk = c(1L, 2L, 2L, 1L))
  cases <- list(
    c(four, list(ci = c(1L, 3L, 4L), cj = 2L, ck = c(1L, 2L), tlens = c(2L, 3L, 2L))),
    # A repeated candidate weighs double; lists of length 1 still draw.
    c(four, list(ci = c(1L, 1L, 2L, 5L, 3L), cj = 1:4, ck = 3L, tlens = c(1L, 1L, 1L))),
    list(ti = c(2L, 1L), tj = c(3L, 1L), tk = c(1L, 2L), ci = 1L, cj = 1L, ck = 1L,
         tlens = c(5L, 4L, 3L)),
    # No copy at all, but the three draws per tile still happen.
    c(four, list(ci = 1:3, cj = 1:4, ck = 1:2, tlens = c(2L, 0L, 1L)))
  )
  for (case in cases) {
    target <- fresh(c(6, 6, 4), -1)
    seed_default(42)
    expected <- ref_tiles_random(target, source, case$ti, case$tj, case$tk, case$ci,
                                 case$cj, case$ck, case$tlens)
    after <- rng_state()
    seed_default(42)
    got <- tiles_random(target, source, case$ti, case$tj, case$tk, case$ci, case$cj,
                        case$ck, case$tlens)
    expect_identical(got, expected)
    expect_identical(rng_state(), after)
  }
})

test_that("many tiles follow the replay and the same seed gives the same target", {
  source <- numbered(c(6, 5, 4))
  n <- 40L
  ti <- rep_len(1:4, n)
  tj <- rep_len(1:3, n)
  tk <- rep_len(1:2, n)
  ci <- c(1L, 2L, 4L)
  cj <- 1:3
  ck <- c(2L, 1L)
  seed_default(7)
  expected <- ref_tiles_random(fresh(c(5, 5, 4)), source, ti, tj, tk, ci, cj, ck,
                               c(2L, 3L, 3L))
  seed_default(7)
  first <- tiles_random(fresh(c(5, 5, 4)), source, ti, tj, tk, ci, cj, ck, c(2L, 3L, 3L))
  seed_default(7)
  second <- tiles_random(fresh(c(5, 5, 4)), source, ti, tj, tk, ci, cj, ck, c(2L, 3L, 3L))
  expect_identical(first, expected)
  expect_identical(second, first)
})

test_that("no tiles: the state is loaded and saved, and nothing is drawn", {
  source <- numbered(c(2, 2, 2))
  target <- numbered(c(2, 2, 2))
  none <- integer(0)
  seed_default(3)
  before <- rng_state()
  expect_identical(tiles_random(target, source, none, none, none, none, none, none,
                                c(1L, 1L, 1L)), target)
  expect_identical(rng_state(), before)
  expect_true(saves_state(function() {
    tiles_random(target, source, none, none, none, none, none, none, c(1L, 1L, 1L))
  }))
})

test_that("the drawing routine writes in place unless the target is shared", {
  source <- numbered(c(2, 2, 2))
  y <- fresh(c(2, 2, 1))
  seed_default(1)
  r <- .Call("ximra_fill_tiles_3d_random", y, source, 1L, 1L, 1L, 1L, 1L, 2L, c(2L, 2L, 1L),
             PACKAGE = "ximra")
  expect_identical(y[, , 1], source[, , 2])

  y <- fresh(c(2, 2, 1))
  z <- y
  r <- .Call("ximra_fill_tiles_3d_random", y, source, 1L, 1L, 1L, 1L, 1L, 2L, c(2L, 2L, 1L),
             PACKAGE = "ximra")
  expect_identical(y, fresh(c(2, 2, 1)))
  expect_identical(z, fresh(c(2, 2, 1)))
  expect_identical(r[, , 1], source[, , 2])
})

test_that("ximra_fill_tiles_3d_random refuses bad arguments before drawing", {
  s <- numbered(c(3, 4, 2))
  t0 <- fresh(c(4, 3, 2))
  one <- c(1L, 1L, 1L)
  big <- .Machine$integer.max
  cases <- list(
    list(quote(tiles_random(1:24, s, 1L, 1L, 1L, 1L, 1L, 1L, one)),
         "ximra_fill_tiles_3d_random expects numeric arrays"),
    list(quote(tiles_random(t0, c(1L, 2L), 1L, 1L, 1L, 1L, 1L, 1L, one)),
         "ximra_fill_tiles_3d_random expects numeric arrays"),
    list(quote(tiles_random(t0, s, 1L, 1L, 1L, 1, 1L, 1L, one)),
         "origin starts must be integer vectors"),
    list(quote(tiles_random(t0, s, 1L, 1L, 1L, 1L, 1L, c(1, 2), one)),
         "origin starts must be integer vectors"),
    # The candidate test comes before the array test.
    list(quote(tiles_random(matrix(0, 4, 3), s, 1L, 1L, 1L, 1L, 1.5, 1L, one)),
         "origin starts must be integer vectors"),
    list(quote(tiles_random(matrix(0, 4, 3), s, 1L, 1L, 1L, 1L, 1L, 1L, one)),
         "ximra_fill_tiles_3d_random expects 3D arrays"),
    list(quote(tiles_random(t0, matrix(0, 3, 4), 1, 1, 1, 1L, 1L, 1L, one)),
         "ximra_fill_tiles_3d_random expects 3D arrays"),
    list(quote(tiles_random(t0, s, 1L, 1L, 1, 1L, 1L, 1L, one)),
         "ximra_fill_tiles_3d_random expects integer origins and tlens"),
    list(quote(tiles_random(t0, s, 1L, 1L, 1L, 1L, 1L, 1L, c(1, 1, 1))),
         "ximra_fill_tiles_3d_random expects integer origins and tlens"),
    list(quote(tiles_random(t0, s, 1L, 1L, 1L, 1L, 1L, 1L, 1:2)),
         "tlens must hold three tile extents"),
    list(quote(tiles_random(t0, s, 1:2, 1L, 1:2, 1L, 1L, 1L, one)),
         "origin vectors are shorter than ti"),
    list(quote(tiles_random(t0, s, 1L, 1L, 1L, 1L, integer(0), 1L, one)),
         "candidate origin lists must hold 1 to 2147483647 origins"),
    # Even a tile that copies nothing draws into every list.
    list(quote(tiles_random(t0, s, 1L, 1L, 1L, 1L, 1L, integer(0), c(0L, 1L, 1L))),
         "candidate origin lists must hold 1 to 2147483647 origins"),
    list(quote(tiles_random(t0, s, 4L, 1L, 1L, 1L, 1L, 1L, c(2L, 1L, 1L))),
         "tiles must lie inside the target array"),
    list(quote(tiles_random(t0, s, 1L, 1L, NA_integer_, 1L, 1L, 1L, one)),
         "tiles must lie inside the target array"),
    list(quote(tiles_random(t0, s, 1L, 1L, 1L, c(1L, 3L), 1L, 1L, c(2L, 1L, 1L))),
         "candidate origins must keep tiles inside the source array"),
    list(quote(tiles_random(t0, s, 1L, 1L, 1L, 1L, c(2L, NA), 1L, one)),
         "candidate origins must keep tiles inside the source array"),
    list(quote(tiles_random(t0, s, 1L, 1L, 1L, 1L, 1L, c(1L, 0L), one)),
         "candidate origins must keep tiles inside the source array"),
    list(quote(tiles_random(t0, s, 1L, 1L, 1L, 1L, 1L, 2L, c(1L, 1L, 2L))),
         "candidate origins must keep tiles inside the source array"),
    list(quote(tiles_random(t0, s, 1L, 1L, 1L, big, 1L, 1L, c(2L, 1L, 1L))),
         "candidate origins must keep tiles inside the source array")
  )
  for (case in cases) {
    seed_default(5)
    before <- rng_state()
    expect_error(eval(case[[1]]), case[[2]], fixed = TRUE)
    expect_identical(rng_state(), before)
    expect_false(saves_state(function() eval(case[[1]])))
  }
})

test_that("a drawing call with a bad candidate writes nothing", {
  source <- numbered(c(3, 3, 3))
  y <- fresh(c(3, 3, 3))
  # The bad candidate may never be drawn; it is refused all the same.
  expect_error(.Call("ximra_fill_tiles_3d_random", y, source, c(1L, 2L, 1L), 1:3, 1:3,
                     c(1L, 1L, 1L, 3L), 1L, 1L, c(2L, 1L, 1L), PACKAGE = "ximra"),
               "candidate origins must keep tiles inside the source array", fixed = TRUE)
  expect_identical(y, fresh(c(3, 3, 3)))
  # Empty candidate lists are fine when no tile is drawn.
  none <- integer(0)
  expect_identical(.Call("ximra_fill_tiles_3d_random", y, source, none, none, none, none,
                         none, none, c(1L, 1L, 1L), PACKAGE = "ximra"),
                   fresh(c(3, 3, 3)))
})

# ---- ximra_fieldbootP_random_fill ---------------------------------------

test_that("field blocks replay per block one draw per dimension, i fastest", {
  src2 <- numbered(c(9, 8))
  src2[2, 3] <- NA
  src2[5, 5] <- NaN
  src3 <- numbered(c(7, 6, 5))
  cases <- list(
    # Remainders along both dimensions keep their former values.
    list(dims = c(7, 5), src = src2, dlens = c(7L, 6L), blens = c(3L, 2L)),
    list(dims = c(6, 6), src = src2, dlens = c(9L, 8L), blens = c(2L, 3L)),
    # Bound-1 draws: b = d along the first dimension, d = 1 for the circular scheme.
    list(dims = c(8, 4), src = src2, dlens = c(4L, 6L), blens = c(4L, 2L)),
    list(dims = c(5, 5, 5), src = src3, dlens = c(5L, 4L, 3L), blens = c(2L, 2L, 2L)),
    list(dims = c(4, 7, 3), src = src3, dlens = c(3L, 4L, 2L), blens = c(3L, 3L, 1L))
  )
  for (case in cases) for (method in 1:3) {
    src <- case$src
    # The circular scheme reads up to d + b - 2; keep inside the fixture.
    if (method == 3) case$dlens <- pmin(case$dlens, dim(src) - case$blens + 1L)
    target <- fresh(case$dims, -1)
    seed_default(100 + method)
    expected <- ref_field(target, src, case$dlens, case$blens, method)
    after <- rng_state()
    seed_default(100 + method)
    got <- field_fill(target, src, case$dlens, case$blens, method)
    expect_identical(got, expected)
    expect_identical(rng_state(), after)
  }
  # A 1 x 1 circular field still draws once per dimension for every block.
  seed_default(9)
  got <- field_fill(fresh(c(3, 2)), matrix(5, 1, 1), c(1L, 1L), c(1L, 1L), 3L)
  after <- rng_state()
  expect_identical(got, matrix(5, 3, 2))
  seed_default(9)
  for (m in 1:12) unif_index(1L)
  expect_identical(rng_state(), after)
})

test_that("a 6 x 4 target is tiled whole or by one block with its remainder kept", {
  src <- numbered(c(5, 5))
  seed_default(11)
  whole <- field_fill(fresh(c(6, 4), NA_real_), src, c(5L, 5L), c(3L, 2L), 1L)
  expect_false(anyNA(whole))

  seed_default(11)
  one <- field_fill(fresh(c(6, 4), NA_real_), src, c(5L, 5L), c(4L, 3L), 1L)
  expect_false(anyNA(one[1:4, 1:3]))
  expect_true(all(is.na(one[5:6, ])))
  expect_true(all(is.na(one[, 4])))
})

test_that("non-overlapping blocks start on multiples of b, circular ones run on", {
  # Values equal to the 0-based row position show where each block starts.
  rows <- matrix(as.numeric(0:9), 10, 1)
  seed_default(21)
  got <- field_fill(fresh(c(300, 1)), rows, c(10L, 1L), c(3L, 1L), 2L)
  starts <- got[seq(1, 300, by = 3), 1]
  expect_setequal(starts, c(0, 3, 6))
  expect_false(any(got == 9))

  # The circular scheme does not wrap: a block starting at 4 of a 5-row field
  # reads rows 4, 5 and 6 of the source, where the caller put the extension.
  circ <- matrix(as.numeric(0:6), 7, 1)
  seed_default(22)
  got <- field_fill(fresh(c(150, 1)), circ, c(5L, 1L), c(3L, 1L), 3L)
  blocks <- matrix(got[, 1], nrow = 3)
  expect_setequal(blocks[1, ], 0:4)
  expect_identical(blocks[2:3, ], rbind(blocks[1, ] + 1, blocks[1, ] + 2))

  # The moving scheme with b = d always starts at 0.
  seed_default(23)
  got <- field_fill(fresh(c(4, 6)), numbered(c(4, 3)), c(4L, 3L), c(4L, 3L), 1L)
  expect_identical(got, cbind(numbered(c(4, 3)), numbered(c(4, 3))))
})

test_that("a target smaller than one block comes back untouched, with no draw", {
  src <- numbered(c(5, 5, 5))
  target <- numbered(c(2, 9, 9))
  for (method in list(1L, 7L, NA_integer_)) {
    seed_default(31)
    before <- rng_state()
    expect_identical(field_fill(target, src, c(5L, 5L, 5L), c(3L, 2L, 2L), method), target)
    expect_identical(rng_state(), before)
  }
  # Even a shared target is returned as an equal copy, the original unchanged.
  t2 <- fresh(c(1, 4))
  t3 <- t2
  expect_identical(field_fill(t2, numbered(c(5, 5)), c(5L, 5L), c(2L, 2L), 1L), t3)
})

test_that("method is coerced: 2.0 acts as 2", {
  src <- numbered(c(6, 6))
  seed_default(41)
  as_int <- field_fill(fresh(c(6, 6)), src, c(6L, 6L), c(2L, 3L), 2L)
  seed_default(41)
  as_double <- field_fill(fresh(c(6, 6)), src, c(6L, 6L), c(2L, 3L), 2.0)
  expect_identical(as_double, as_int)
})

test_that("the field fill writes in place unless the target is shared", {
  src <- numbered(c(3, 3))
  y <- fresh(c(3, 3))
  seed_default(51)
  r <- .Call("ximra_fieldbootP_random_fill", y, src, c(3L, 3L), c(3L, 3L), 1L,
             PACKAGE = "ximra")
  expect_identical(y, src)

  y <- fresh(c(3, 3))
  z <- y
  r <- .Call("ximra_fieldbootP_random_fill", y, src, c(3L, 3L), c(3L, 3L), 1L,
             PACKAGE = "ximra")
  expect_identical(y, fresh(c(3, 3)))
  expect_identical(z, fresh(c(3, 3)))
  expect_identical(r, src)
})

test_that("field fill failures: messages, and whether the state is saved", {
  s2 <- numbered(c(5, 5))
  s3 <- numbered(c(5, 5, 5))
  t2 <- fresh(c(4, 4))
  t3 <- fresh(c(4, 4, 4))
  d2 <- c(5L, 5L)
  d3 <- c(5L, 5L, 5L)
  big <- .Machine$integer.max
  cases <- list(
    list(quote(field_fill(1:16, s2, d2, d2, 1L)),
         "ximra_fieldbootP_random_fill expects numeric arrays", FALSE),
    list(quote(field_fill(t2, array(1:25, c(5, 5)), d2, d2, 1L)),
         "ximra_fieldbootP_random_fill expects numeric arrays", FALSE),
    list(quote(field_fill(t2, s2, c(5, 5), d2, 1L)),
         "dlens and blens must be integer vectors", FALSE),
    list(quote(field_fill(t2, s2, d2, c(2, 2), 1L)),
         "dlens and blens must be integer vectors", FALSE),
    list(quote(field_fill(t3, s2, d2, d2, 1L)),
         "inconsistent fieldbootP dimensions", FALSE),
    list(quote(field_fill(t2, s2, d3, d3, 1L)),
         "inconsistent fieldbootP dimensions", FALSE),
    list(quote(field_fill(t2, s2, d2, c(2L, 2L, 2L), 1L)),
         "inconsistent fieldbootP dimensions", FALSE),
    list(quote(field_fill(numeric(4), numeric(4), integer(0), integer(0), 1L)),
         "ximra_fieldbootP_random_fill expects 2D or 3D arrays", FALSE),
    list(quote(field_fill(array(0, c(2, 2, 2, 2)), array(0, c(2, 2, 2, 2)), rep(1L, 4),
                          rep(1L, 4), 1L)),
         "ximra_fieldbootP_random_fill expects 2D or 3D arrays", FALSE),
    list(quote(field_fill(t3, s3, d3, c(0L, 2L, 2L), 1L)), "invalid 2D block dimensions", FALSE),
    list(quote(field_fill(t2, s2, d2, c(2L, 6L), 1L)), "invalid 2D block dimensions", FALSE),
    list(quote(field_fill(t2, s2, c(NA, 5L), d2, 1L)), "invalid 2D block dimensions", FALSE),
    list(quote(field_fill(t3, s3, d3, c(2L, 2L, 6L), 1L)), "invalid 3D block dimensions", TRUE),
    list(quote(field_fill(t3, s3, d3, c(2L, 2L, 0L), 9L)), "invalid 3D block dimensions", TRUE),
    # A bad code is only found at the first draw, which it never makes.
    list(quote(field_fill(t2, s2, d2, c(2L, 2L), 0L)), "invalid fieldbootP method code", FALSE),
    list(quote(field_fill(t2, s2, d2, c(2L, 2L), 4L)), "invalid fieldbootP method code", FALSE),
    list(quote(field_fill(t3, s3, d3, c(2L, 2L, 2L), NA)), "invalid fieldbootP method code",
         FALSE),
    list(quote(field_fill(t2, s2, d2, c(2L, 2L), "x")), "invalid fieldbootP method code", FALSE),
    # A bad code outranks a short source: the source is judged per scheme.
    list(quote(field_fill(t2, matrix(0, 1, 1), d2, c(2L, 2L), 5L)),
         "invalid fieldbootP method code", FALSE),
    list(quote(field_fill(t2, numbered(c(4, 5)), d2, c(2L, 2L), 1L)),
         "source array is too small for dlens and blens", TRUE),
    list(quote(field_fill(t2, numbered(c(5, 4)), d2, c(2L, 2L), 2L)),
         "source array is too small for dlens and blens", TRUE),
    # The circular scheme needs b - 1 positions beyond d.
    list(quote(field_fill(t2, s2, d2, c(2L, 1L), 3L)),
         "source array is too small for dlens and blens", TRUE),
    list(quote(field_fill(t2, numbered(c(6, 5)), d2, c(2L, 2L), 3L)),
         "source array is too small for dlens and blens", TRUE),
    list(quote(field_fill(t3, numbered(c(5, 5, 4)), d3, c(2L, 2L, 2L), 1L)),
         "source array is too small for dlens and blens", TRUE),
    list(quote(field_fill(t3, numbered(c(5, 5, 5)), d3, c(1L, 1L, 2L), 3L)),
         "source array is too small for dlens and blens", TRUE),
    # d + b - 1 past INT_MAX would wrap to a negative reach in 32 bits.
    list(quote(field_fill(t2, numbered(c(3, 2)), c(big, 2L), c(2L, 1L), 3L)),
         "source array is too small for dlens and blens", TRUE),
    list(quote(field_fill(t3, array(numeric(0), c(65536, 65537, 0)), d3, c(1L, 1L, 1L), 1L)),
         "source array is too small for dlens and blens", TRUE)
  )
  for (case in cases) {
    seed_default(61)
    before <- rng_state()
    suppressWarnings(expect_error(eval(case[[1]]), case[[2]], fixed = TRUE))
    expect_identical(rng_state(), before)
    expect_identical(suppressWarnings(saves_state(function() eval(case[[1]]))), case[[3]])
  }
})

test_that("a field fill refused for its source writes nothing", {
  y <- fresh(c(4, 4))
  expect_error(.Call("ximra_fieldbootP_random_fill", y, numbered(c(4, 5)), c(5L, 5L),
                     c(2L, 2L), 1L, PACKAGE = "ximra"),
               "source array is too small for dlens and blens", fixed = TRUE)
  expect_identical(y, fresh(c(4, 4)))
  # A zero-length target with first extents past 2^32 holds no block.
  wide <- array(numeric(0), c(65536, 65537, 0))
  seed_default(71)
  before <- rng_state()
  expect_identical(field_fill(wide, numbered(c(2, 2, 2)), c(2L, 2L, 2L), c(1L, 1L, 1L), 1L),
                   wide)
  expect_identical(rng_state(), before)
})

test_that("one unshared array as both target and source is read run by run", {
  a <- array(as.numeric(1:24), c(4, 3, 2))
  r <- .Call("ximra_fill_tiles_3d", a, a, 1L, 1L, 1L, 2L, 1L, 1L, c(3L, 1L, 1L), PACKAGE = "ximra")
  # the run 2, 3, 4 is moved one place down within the first column
  expect_identical(as.vector(r)[1:4], c(2, 3, 4, 4))
  expect_identical(as.vector(r)[5:24], as.numeric(5:24))
})

test_that("a target with no whole block returns at once, even with 2^31 - 1 empty rows", {
  # found by the fuzzer: the row loop once ran, empty, for every row
  target <- structure(numeric(0), dim = c(0L, .Machine$integer.max))
  source <- matrix(as.numeric(1:36), 6, 6)
  set.seed(3)
  seed <- .Random.seed
  setTimeLimit(elapsed = 20, transient = TRUE)
  on.exit(setTimeLimit(elapsed = Inf))
  r <- .Call("ximra_fieldbootP_random_fill", target, source, c(6L, 6L), c(3L, 3L), 1L,
             PACKAGE = "ximra")
  expect_identical(r, target)
  expect_identical(.Random.seed, seed)
})

# The message of a call stopped by an elapsed-time limit, or its value when it
# runs to its end. Only the routine runs under the limit.
under_time_limit <- function(expr, seconds = 0.3) {
  setTimeLimit(elapsed = seconds, transient = TRUE)
  on.exit(setTimeLimit(elapsed = Inf))
  tryCatch(expr, error = conditionMessage)
}

test_that("long tile copies can be interrupted; the drawing one saves its draws", {
  # 20000 copies of a whole 100^3 array: seconds of work without the checks
  target <- array(0, c(100, 100, 100))
  source <- array(1, c(100, 100, 100))
  ones <- rep(1L, 20000)
  ext <- c(100L, 100L, 100L)
  r <- under_time_limit(tiles(target, source, ones, ones, ones, ones, ones, ones, ext))
  expect_identical(r, "reached elapsed time limit")
  set.seed(6)
  before <- .Random.seed
  r <- under_time_limit(tiles_random(target, source, ones, ones, ones, 1L, 1L, 1L, ext))
  expect_identical(r, "reached elapsed time limit")
  expect_false(identical(.Random.seed, before))
})
