# The local block fill, called directly: its window, its draws and its checks.

# Block i fills positions p + 1 ... p + len (p = (i - 1) b, len = b but for a
# cut last block) from a start drawn among those within half of
# min(p, n - len) from which the block lies in the series.
ref_local <- function(x, b, half, n_out) {
    n <- length(x)
    out <- numeric(0)
    for (p in seq(0, n_out - 1, by = b)) {
        len <- min(b, n_out - p)
        centre <- min(p, n - len)
        lo <- max(centre - half, 0)
        hi <- min(centre + half, n - len)
        start <- lo + sample.int(hi - lo + 1, 1L, replace = TRUE) - 1L
        out <- c(out, x[start + seq_len(len)])
    }
    out
}

test_that("local blocks start within the window of their place", {
    x <- c(2.5, 7, 1, 9, 4, 6, 3, 8, 0.5, 5, 11)
    cases <- list(c(b = 3, half = 2, n = 11), c(b = 1, half = 0, n = 11), c(b = 4, half = 20, n = 11),
                  c(b = 11, half = 3, n = 11), c(b = 2, half = 1, n = 15), c(b = 5, half = 1, n = 3))
    for (cs in cases) {
        for (seed in 1:10) {
            set.seed(seed)
            y <- .Call("ximra_local_block_draw_fill", numeric(cs[["n"]]), x, cs[["b"]], cs[["half"]],
                       PACKAGE = "ximra")
            after <- .Random.seed
            set.seed(seed)
            expect_identical(y, ref_local(x, cs[["b"]], cs[["half"]], cs[["n"]]), info = paste(cs, collapse = " "))
            expect_identical(after, .Random.seed)
        }
    }
    # A window of width 0 returns the series itself.
    expect_identical(.Call("ximra_local_block_draw_fill", numeric(11), x, 3L, 0L, PACKAGE = "ximra"), x)
})

test_that("the local fill checks its inputs before it writes or draws", {
    set.seed(1)
    seed <- .Random.seed
    target <- c(1, 2, 3)
    cases <- list(
        list(list(1:3, c(1, 2, 3), 1L, 0L), "ximra_local_block_draw_fill expects numeric inputs"),
        list(list(target, 1:3, 1L, 0L), "ximra_local_block_draw_fill expects numeric inputs"),
        list(list(target, c(1, 2, 3), 0L, 0L), "invalid local block parameters"),
        list(list(target, c(1, 2, 3), NA_integer_, 0L), "invalid local block parameters"),
        list(list(target, c(1, 2, 3), 1L, -1L), "invalid local block parameters"),
        list(list(target, c(1, 2, 3), 4L, 0L), "block length exceeds the series")
    )
    for (cs in cases) {
        expect_error(do.call(.Call, c(list("ximra_local_block_draw_fill"), cs[[1]], PACKAGE = "ximra")),
                     cs[[2]], fixed = TRUE)
    }
    expect_identical(target, c(1, 2, 3))
    expect_identical(.Random.seed, seed)
})

test_that("a shared target is copied, an unshared one written in place", {
    x <- c(5, 6, 7, 8)
    target <- numeric(4)
    keep <- target
    y <- .Call("ximra_local_block_draw_fill", target, x, 2L, 0L, PACKAGE = "ximra")
    expect_identical(target, numeric(4))
    expect_identical(keep, numeric(4))
    expect_identical(y, x)
    own <- numeric(4)
    .Call("ximra_local_block_draw_fill", own, x, 2L, 0L, PACKAGE = "ximra")
    expect_identical(own, x)
})

test_that("tapered blocks are drawn as moving blocks and weighted about the centre", {
    x <- c(2.5, 7, 1, 9, 4, 6, 3, 8, 0.5, 5, 11)
    for (cs in list(list(w = c(0.5, 1.5, 1), n = 11), list(w = c(0.2, 1, 1, 0.2), n = 6),
                    list(w = 1, n = 4), list(w = rep(1, 11), n = 11), list(w = c(1, 2), n = 13))) {
        b <- length(cs$w)
        for (seed in 1:5) {
            set.seed(seed)
            y <- .Call("ximra_tapered_block_draw_fill", numeric(cs$n), x, cs$w, 4.5, PACKAGE = "ximra")
            after <- .Random.seed
            set.seed(seed)
            starts <- sample.int(length(x) - b + 1, ceiling(cs$n / b), replace = TRUE)
            rows <- (rep(starts, each = b) + seq_len(b) - 1)[seq_len(cs$n)]
            ref <- 4.5 + rep(cs$w, length(starts))[seq_len(cs$n)] * (x[rows] - 4.5)
            expect_identical(y, ref)
            expect_identical(after, .Random.seed)
        }
    }
    # Weights 1 about 0 copy the moving blocks exactly.
    set.seed(9)
    y <- .Call("ximra_tapered_block_draw_fill", numeric(11), x, c(1, 1, 1), 0, PACKAGE = "ximra")
    set.seed(9)
    expect_identical(y, block_resample(x, 3))
})

test_that("the tapered fill checks its inputs first and reads the series as given", {
    set.seed(1)
    seed <- .Random.seed
    cases <- list(
        list(list(1:3, c(1, 2, 3), 1, 0), "ximra_tapered_block_draw_fill expects numeric inputs"),
        list(list(numeric(3), c(1, 2, 3), 1L, 0), "ximra_tapered_block_draw_fill expects numeric inputs"),
        list(list(numeric(3), c(1, 2, 3), numeric(0), 0), "invalid tapered block length"),
        list(list(numeric(3), c(1, 2, 3), c(1, 1, 1, 1), 0), "invalid tapered block length"),
        list(list(numeric(3), c(1, 2, 3), 1, NA_real_), "centre must be finite")
    )
    for (cs in cases) {
        expect_error(do.call(.Call, c(list("ximra_tapered_block_draw_fill"), cs[[1]], PACKAGE = "ximra")),
                     cs[[2]], fixed = TRUE)
    }
    expect_identical(.Random.seed, seed)
    # A shared target is copied; a series passed as its own target is read
    # as it was before the fill.
    x <- c(1, 2, 3, 4, 5, 6)
    target <- numeric(6)
    keep <- target
    y <- .Call("ximra_tapered_block_draw_fill", target, x, c(2, 2), 0, PACKAGE = "ximra")
    expect_identical(target, numeric(6))
    expect_identical(keep, numeric(6))
    v <- c(1, 2, 3, 4, 5, 6)
    expected <- {
        set.seed(3)
        .Call("ximra_tapered_block_draw_fill", numeric(6), c(1, 2, 3, 4, 5, 6), c(2, 2), 0, PACKAGE = "ximra")
    }
    set.seed(3)
    got <- .Call("ximra_tapered_block_draw_fill", v, v, c(2, 2), 0, PACKAGE = "ximra")
    expect_identical(got, expected)
})

test_that("a fixed-length plan gives its resample with the blocks it is made of", {
    x <- as.numeric(1:40)
    for (scheme in c("moving", "circular", "nonoverlapping")) {
        plan <- ximra:::scheme_plan(x, scheme, block_len = 7, n = 45)
        set.seed(31)
        y <- plan$draw()
        set.seed(31)
        b <- plan$blocks()
        expect_identical(b$y, y, info = scheme)
        expect_identical(b$starts, as.integer(seq(1, 45, by = 7)))
        expect_identical(b$lens, c(rep(7L, 6), 3L))
        # Each block is a run of consecutive values of the series (circular
        # blocks may wrap from 40 to 1).
        for (j in seq_along(b$starts)) {
            run <- y[b$starts[j] - 1 + seq_len(b$lens[j])]
            expect_true(all(diff(run) %% 40 == 1), info = paste(scheme, j))
        }
    }
})

test_that("stationary and regenerative plans give draw()'s resample with the blocks the fill drew", {
  x <- ts(round(sin(1:30) * 100, 2), start = 2000, frequency = 4)
  atoms <- factor(c(0, 1, 2, 0, 3, 0, 1, 0, 2, 2, 1, 0, 4, 0))
  plans <- list(stationary = ximra:::scheme_plan(x, "stationary", block_len = 5, n = 30),
                regen = ximra:::regen_plan(atoms, "0", NULL, 20))
  for (name in names(plans)) {
    plan <- plans[[name]]
    for (seed in 1:3) {
      info <- paste(name, seed)
      set.seed(seed)
      y <- plan$draw()
      after <- .Random.seed
      set.seed(seed)
      b <- plan$blocks()
      expect_identical(.Random.seed, after, info = info)
      expect_identical(b$y, y, info = info)
      expect_identical(sum(b$lens), plan$n, info = info)
      expect_identical(b$starts, cumsum(c(1L, b$lens[-length(b$lens)])), info = info)
    }
  }
  # Only the last regeneration block may pass n.
  expect_true(b$whole %in% (length(b$lens) - 1:0))
})

test_that("the block schemes' geometry is the table's", {
    expect_identical(block_schemes, c("moving", "circular", "nonoverlapping", "stationary"))
    starts <- lapply(setNames(nm = block_schemes), block_starts, n = 10L, l = 3L)
    expect_identical(lapply(starts, as.integer),
                     list(moving = 1:8, circular = 1:10, nonoverlapping = c(1L, 4L, 7L), stationary = 1:10))
    expect_identical(vapply(block_schemes, wraps, NA), c(moving = FALSE, circular = TRUE,
                                                         nonoverlapping = FALSE, stationary = TRUE))
    expect_identical(block_schemes[vapply(block_schemes, random_lengths, NA)], "stationary")
    expect_false(has_blocks("regen") || wraps("field") || random_lengths("sieve"))
    expect_identical(vapply(c("moving", "regen", "sieve", "field"), recommended_type, ""),
                     c(moving = "fixed_b_perc", regen = "stud", sieve = "perc", field = "perc"))
})
