# Counts and extents are 32-bit, but their products and sums are positions and
# lengths: each case below wraps to a small or negative number in 32-bit
# arithmetic, so a routine that computed it so would pass its buffer test and
# write or read far outside the vectors. All of them must be refused, with
# nothing drawn where the refusal comes before the draws.

int_max <- .Machine$integer.max # 2^31 - 1
two30 <- 1073741824L            # 2^30

size_cases <- list(
  # (2^31 - 1)^2 is 1 modulo 2^32, 4 * 2^30 is 0.
  list(routine = "ximra_blockboot_fixed_draw_fill",
       args = list(numeric(1), numeric(10), 1L, int_max, int_max, FALSE),
       msg = "output buffer is too small"),
  list(routine = "ximra_blockboot_fixed_draw_fill",
       args = list(numeric(1), numeric(10), 1L, two30, 4L, TRUE),
       msg = "output buffer is too small"),
  list(routine = "ximra_seasonal_block_draw_fill",
       args = list(numeric(1), numeric(10), rep(1L, 4), 1L, 1L, two30, TRUE),
       msg = "output buffer is too small"),
  # 2 * n is 2^31 and 2^32 - 2.
  list(routine = "ximra_blockboot_stationary_draw_fill",
       args = list(numeric(5), numeric(10), two30, 5L, 0.5),
       msg = "invalid stationary bootstrap buffer sizes"),
  list(routine = "ximra_blockboot_stationary_draw_fill",
       args = list(numeric(5), numeric(10), int_max, 5L, 0.5),
       msg = "invalid stationary bootstrap buffer sizes"),
  # start - 1 + length is 2^32 - 3.
  list(routine = "ximra_regen_atom_fill",
       args = list(raw(10), raw(10), int_max, int_max, 1L),
       msg = "invalid regenerative block bounds"),
  list(routine = "ximra_regen_atom_draw_fill",
       args = list(raw(10), raw(10), int_max, int_max, 5),
       msg = "invalid regenerative block bounds"),
  # origin + extent - 1 passes 2^31.
  list(routine = "ximra_fill_tiles_3d",
       args = list(array(0, c(2, 2, 2)), array(0, c(2, 2, 2)), int_max, 1L, 1L,
                   1L, 1L, 1L, c(2L, 1L, 1L)),
       msg = "tiles must lie inside the target array"),
  list(routine = "ximra_fill_tiles_3d",
       args = list(array(0, c(2, 2, 2)), array(0, c(2, 2, 2)), 1L, 1L, 1L,
                   1L, 1L, int_max, c(1L, 1L, 2L)),
       msg = "tiles must lie inside the source array"),
  list(routine = "ximra_fill_tiles_3d_random",
       args = list(array(0, c(2, 2, 2)), array(0, c(2, 2, 2)), 1L, 1L, 1L,
                   c(1L, int_max), 1L, 1L, c(2L, 1L, 1L)),
       msg = "candidate origins must keep tiles inside the source array"),
  # n_cycles * period is 2^32; n_cycles * period + lag is 2^31.
  list(routine = "ximra_seasonal_acf_default",
       args = list(numeric(10), 0L, 65536L, numeric(65536), 65536L),
       msg = "x is too short for n_cycles and tau"),
  list(routine = "ximra_seasonal_acf_default",
       args = list(numeric(10), int_max, 1L, 0, 1L),
       msg = "x is too short for n_cycles and tau")
)

test_that("products and sums beyond 32 bits are refused, not wrapped", {
  for (case in size_cases) {
    set.seed(42)
    seed_before <- .Random.seed
    target_before <- case$args[[1]]
    expect_error(do.call(.Call, c(list(case$routine), case$args, PACKAGE = "ximra")),
                 case$msg, fixed = TRUE, info = case$routine)
    # The shared target must not have been written before the refusal.
    expect_identical(case$args[[1]], target_before, info = case$routine)
    if (case$routine != "ximra_regen_atom_draw_fill") {
      expect_identical(.Random.seed, seed_before, info = case$routine)
    }
  }
})
