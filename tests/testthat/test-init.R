routine_table <- data.frame(
  name = c("ximra_native_version", "ximra_fill_tiles_3d", "ximra_fill_tiles_3d_random",
           "ximra_regen_atom_fill", "ximra_regen_atom_draw_fill", "ximra_genmm1_path",
           "ximra_genetarch_path", "ximra_theta_rb_submax", "ximra_naradamar_direct",
           "ximra_epsilon_stats", "ximra_theta_submax", "ximra_sieve_reconstruct",
           "ximra_seasonal_acf_default", "ximra_mark_boot_path",
           "ximra_blockboot_fixed_draw_fill", "ximra_fieldbootP_random_fill",
           "ximra_seasonal_block_draw_fill", "ximra_blockboot_stationary_draw_fill",
           "ximra_local_block_draw_fill", "ximra_tapered_block_draw_fill"),
  nargs = c(0L, 9L, 9L, 5L, 5L, 4L, 4L, 2L, 4L, 6L, 4L, 5L, 5L, 3L, 6L, 5L, 7L, 5L, 4L, 4L),
  stringsAsFactors = FALSE
)

test_that("the version routine answers the interface version", {
  v1 <- .Call("ximra_native_version", PACKAGE = "ximra")
  v2 <- .Call("ximra_native_version", PACKAGE = "ximra")
  expect_identical(v1, "ximra native interface 0.1")
  expect_identical(v1, v2)
})

test_that("the registered .Call table holds every routine in order with its count of arguments", {
  calls <- getDLLRegisteredRoutines("ximra")$.Call
  expect_identical(names(calls), routine_table$name)
  expect_identical(vapply(calls, function(r) r$numParameters, 0L, USE.NAMES = FALSE),
                   routine_table$nargs)
  regs <- getDLLRegisteredRoutines("ximra")
  expect_length(regs$.C, 0L)
  expect_length(regs$.Fortran, 0L)
  expect_length(regs$.External, 0L)
})

test_that("every registered name resolves and nothing else does", {
  for (name in routine_table$name)
    expect_true(is.loaded(name, PACKAGE = "ximra", type = "Call"), info = name)
  # exported from the library, but dynamic lookup is off
  expect_false(is.loaded("R_init_ximra", PACKAGE = "ximra"))
  expect_error(.Call("R_init_ximra", PACKAGE = "ximra"), "not available", fixed = TRUE)
  expect_error(.Call("ximra_no_such_routine", PACKAGE = "ximra"), "not available", fixed = TRUE)
})

test_that("a call with the wrong number of arguments is refused before the routine runs", {
  set.seed(1)
  seed <- .Random.seed
  for (i in seq_len(nrow(routine_table))) {
    args <- rep(list(NULL), routine_table$nargs[i] + 1L)
    expect_error(do.call(.Call, c(list(routine_table$name[i]), args, PACKAGE = "ximra")),
                 "Incorrect number of arguments", fixed = TRUE, info = routine_table$name[i])
  }
  expect_identical(.Random.seed, seed)
})

test_that("the shared library exports R_init_ximra and the routines only", {
  nm <- Sys.which("nm")
  skip_if(!nzchar(nm), "nm is not available")
  so <- getLoadedDLLs()[["ximra"]][["path"]]
  out <- system2(nm, c("-D", "--defined-only", shQuote(so)), stdout = TRUE)
  symbols <- sort(sub("^\\S+\\s+\\S+\\s+", "", out))
  expect_identical(symbols, sort(c("R_init_ximra", routine_table$name)))
})
