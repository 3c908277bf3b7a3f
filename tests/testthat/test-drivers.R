# The statistic's `...` reach the statistic and nothing else, in every driver.

# A statistic that takes an argument `name` and adds it to the mean.
with_arg <- function(name) {
    f <- function(series_in, v) mean(as.double(unlist(series_in))) + v
    names(formals(f))[2L] <- name
    body(f)[[3L]] <- as.name(name)
    f
}

# The names a driver keeps for itself: its own arguments, and those before
# `...` that the name would match partially (as in tsboot).
driver_owns <- function(fun, name) {
    own <- names(formals(fun))
    before <- own[seq_len(match("...", own) - 1L)]
    name %in% own || any(startsWith(before, name))
}

test_that("every single-letter name and the names internal functions use reach the statistic", {
    names_tried <- c(letters, LETTERS, "size", "seed", "plan", "par", "draw", "opts", "extra", "cl",
                     "dots", "stat", "batch_cols", "every", "streams", "index", "call", "fun")
    runs <- list(
        ts_boot = function(args) do.call(ts_boot, c(list(Nile, args$stat, 9, 10, "fixed",
                                                         progress = FALSE), args$dots)),
        field_boot = function(args) do.call(field_boot, c(list(volcano, args$stat, 9, "moving", c(5, 5),
                                                               progress = FALSE), args$dots)),
        subsample = function(args) do.call(subsample, c(list(Nile, args$stat, 20), args$dots)),
        mn_boot = function(args) do.call(mn_boot, c(list(Nile, args$stat, 9, 50, block_len = 5),
                                                    args$dots))
    )
    for (driver in names(runs)) {
        for (nm in names_tried) {
            if (driver_owns(get(driver), nm)) next
            set.seed(1)
            out <- tryCatch(runs[[driver]](list(stat = with_arg(nm), dots = stats::setNames(list(1000), nm))),
                            error = function(e) e)
            info <- paste(driver, nm, if (inherits(out, "error")) conditionMessage(out))
            expect_false(inherits(out, "error"), info = info)
            if (!inherits(out, "error")) {
                data <- if (driver == "field_boot") volcano else Nile
                expect_equal(out$t0, mean(data) + 1000, info = info)
                expect_true(all(out$t > 999), info = info)
            }
        }
    }
    # var_t = TRUE and the statistic-aware block lengths take the arguments too.
    set.seed(2)
    b <- ts_boot(Nile, with_arg("b"), 20, "hhj", var_t = TRUE, b = 1, progress = FALSE)
    expect_equal(b$t0[1], mean(Nile) + 1)
    expect_length(b$t0, 2L)
})

test_that("a misspelt argument in ... is an error that suggests the argument", {
    cases <- list(
        list(quote(ts_boot(Nile, mean, 99, sim = "fixed", block_length = 5)),
             "block_length is not an argument of ts_boot or of the statistic: did you mean block_len?"),
        list(quote(ts_boot(Nile, mean, 99, 5, keep_index = TRUE)),
             "keep_index is not an argument of ts_boot or of the statistic: did you mean keep_indices?"),
        list(quote(ts_boot(Nile, mean, 99, 5, progres = FALSE)),
             "progres is not an argument of ts_boot or of the statistic: did you mean progress? Arguments after ... must be named in full"),
        list(quote(ts_boot(Nile, mean, 99, 5, orig_t = FALSE)),
             "orig_t is not an argument of ts_boot or of the statistic: did you mean orig.t?"),
        list(quote(field_boot(volcano, mean, 9, "moving", 5, dimout = c(10, 10))),
             "dimout is not an argument of field_boot or of the statistic: did you mean dim_out?"),
        list(quote(subsample(Nile, mean, 20, bgrid = 2:8)),
             "bgrid is not an argument of subsample or of the statistic: did you mean b_grid?"),
        list(quote(mn_boot(Nile, mean, 9, 50, block_length = 5)),
             "block_length is not an argument of mn_boot or of the statistic: did you mean block_len?")
    )
    for (cs in cases) {
        err <- tryCatch(eval(cs[[1]]), error = identity)
        expect_identical(conditionMessage(err), cs[[2]], info = deparse(cs[[1]]))
        expect_identical(conditionCall(err)[[1]], cs[[1]][[1]])
    }
    # Arguments of the statistic's own (mean's na.rm and trim) go through, as
    # does a name the statistic declares.
    expect_equal(ts_boot(Nile, mean, 9, 5, na.rm = TRUE, trim = 0.1, progress = FALSE)$t0,
                 mean(Nile, trim = 0.1))
    f <- function(y, block_length) mean(y) + block_length
    expect_equal(ts_boot(Nile, f, 9, 5, block_length = 1, progress = FALSE)$t0, mean(Nile) + 1)
})

test_that("an argument left empty in ... is passed as missing, in every driver", {
    f <- function(y, zz = 2, ...) mean(unlist(y)) + zz
    wrap <- function(...) ts_boot(Nile, f, 9, 5, progress = FALSE, ...)
    expect_equal(wrap(zz = )$t0, mean(Nile) + 2)
    expect_equal(wrap(zz = 3)$t0, mean(Nile) + 3)
    expect_equal(field_boot(volcano, f, 9, "moving", c(5, 5), zz = , progress = FALSE)$t0, mean(volcano) + 2)
    expect_equal(subsample(Nile, f, 20, zz = )$t0, mean(Nile) + 2)
    expect_equal(mn_boot(Nile, f, 9, 50, block_len = 5, zz = )$t0, mean(Nile) + 2)
})

test_that("the scheme table covers ts_boot's schemes, and its batch column says which plans draw batches", {
    expect_identical(ximra:::all_sims(), eval(formals(ts_boot)$sim))
    queue <- c(0, 1, 0, 2, 3, 0, 1, 0, 0, 2, 1, 0)
    args <- list(moving = list(Nile, block_len = 5), circular = list(Nile, block_len = 5),
                 nonoverlapping = list(Nile, block_len = 5), stationary = list(Nile, block_len = 5),
                 seasonal = list(nottem), regen = list(queue, atom = 0), markov = list(Nile, h = 50),
                 sieve = list(Nile, order = 1), model = list(Nile, ran.gen = function(x, n, a) x),
                 scramble = list(Nile), tapered = list(Nile, block_len = 5),
                 wild = list(Nile, block_len = 5), local = list(Nile, block_len = 5, B = 0.2))
    expect_setequal(names(args), names(ximra:::schemes))
    for (scheme in names(args)) {
        plan <- do.call(ximra:::scheme_plan, c(args[[scheme]][1L], scheme = scheme, args[[scheme]][-1L]))
        expect_s3_class(plan, "ximra_plan")
        expect_identical(plan$settings$scheme, scheme)
        expect_identical(!is.null(plan$block_len), !is.na(ximra:::schemes[[scheme]]$block_rule) ||
                             scheme == "seasonal", info = scheme)
    }
    set.seed(3)
    b <- ts_boot(Nile, mean, 9, 5, "stationary", progress = FALSE)
    expect_identical(b$settings$block_len$len, 5)
    expect_identical(b$settings$scheme, "stationary")
})
