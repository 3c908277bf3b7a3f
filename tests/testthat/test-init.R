# The routines as ximra_routines.h lists them, one ROUTINE(name, n_args) line
# each: the same list the library's table and exports are built from.
routine_table <- local({
    header <- system.file("include", "ximra_routines.h", package = "ximra")
    lines <- grep("^ROUTINE\\(", readLines(header), value = TRUE)
    parts <- regmatches(lines, regexec("^ROUTINE\\(([A-Za-z0-9_]+), *([0-9]+)\\)", lines))
    data.frame(name = vapply(parts, `[`, "", 2L),
               nargs = as.integer(vapply(parts, `[`, "", 3L)), stringsAsFactors = FALSE)
})

test_that("the list of routines starts with the original routines, in order, with their counts", {
  original <- c(ximra_native_version = 0L, ximra_fill_tiles_3d = 9L, ximra_fill_tiles_3d_random = 9L,
                ximra_regen_atom_fill = 5L, ximra_regen_atom_draw_fill = 5L, ximra_genmm1_path = 4L,
                ximra_genetarch_path = 4L, ximra_theta_rb_submax = 2L, ximra_naradamar_direct = 4L,
                ximra_epsilon_stats = 6L, ximra_theta_submax = 4L, ximra_sieve_reconstruct = 5L,
                ximra_seasonal_acf_default = 5L, ximra_mark_boot_path = 3L,
                ximra_blockboot_fixed_draw_fill = 6L, ximra_fieldbootP_random_fill = 5L,
                ximra_seasonal_block_draw_fill = 7L, ximra_blockboot_stationary_draw_fill = 5L)
  expect_identical(head(routine_table$name, 18L), names(original))
  expect_identical(head(routine_table$nargs, 18L), unname(original))
  expect_false(anyDuplicated(routine_table$name) > 0L)
})

test_that("the version routine answers the interface version", {
  v1 <- .Call("ximra_native_version", PACKAGE = "ximra")
  v2 <- .Call("ximra_native_version", PACKAGE = "ximra")
  expect_identical(v1, "ximra native interface 0.1")
  expect_identical(v1, v2)
})

test_that("the registered .Call table is the list of routines, in order, with their counts", {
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
