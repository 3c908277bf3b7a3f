# Fuzz run over every exported function of ximra: each call must return a
# valid result or raise an R error with a clear message. A crash, a hang, a
# warning with a short result, an error that leaks an internal name or comes
# from deep inside R without an argument check, a "boot" object whose t does
# not hold its R replicates, or a call that leaves the session changed (the
# generator kind, worker processes, open connections) is a fault.
#
#   Rscript tools/fuzz-layer.R [--seed=N] [--calls=N] [--long] [--functions=a,b,...]
#                              [--call-timeout=SECONDS] [--lost-worker]
#   Rscript tools/fuzz-layer.R --seed=N --show=FUNCTION:INDEX   print a reproducer
#   Rscript tools/fuzz-layer.R --list                           the functions and their generators
#
# The functions are the package's exports, read when the run starts, so a
# function added later is fuzzed too: through its entry in the table of
# generators below, or else through a generic one built from its formals.
# Call INDEX of FUNCTION is a function of the seed alone, so any fault can be
# replayed with --show. Each function runs in a forked child, so a crash is
# reported and the run goes on from the call after it.
#
# --lost-worker (or XIMRA_FUZZ_LOST_WORKER=1, or LOST_WORKER_CASES below) adds
# the calls in which a worker is killed mid-run; they must end in an error
# that says so. They are drawn in every run, so that turning them on does not
# move any other call, but skipped while the switch is off.
#
# Faults that match the table of known findings (near the end) are listed but
# do not fail the run. Exit status: 0 when no other fault, 1 otherwise.

suppressPackageStartupMessages(library(ximra))

# ---------------------------------------------------------------- pools ----

int_pool <- c(NA, 0L, 1L, -1L, 2L, 3L, 7L, 10L, 100L, 46341L, .Machine$integer.max,
              -.Machine$integer.max)
dbl_pool <- c(NA, NaN, Inf, -Inf, 0, -0, 1, -1, 0.5, 2.9, -0.5, 1e-300, 4.9e-324,
              1e308, 2^31 - 1, 2^31, -2^31, 2^53, 1e10, .Machine$double.eps, 3,
              1 - 1e-9, 1 + 1e-7)

ri <- function(lo, hi) if (hi <= lo) as.integer(lo) else sample.int(hi - lo + 1L, 1L) + as.integer(lo) - 1L
pick <- function(v) v[[sample.int(length(v), 1L)]]
coin <- function(p = 0.5) runif(1) < p
`%||%` <- function(a, b) if (is.null(a)) b else a

# The helpers this script shares with the other fuzzer, beside it in tools/.
local({
    f <- grep("^--file=", commandArgs(FALSE), value = TRUE)
    dir <- if (length(f)) dirname(normalizePath(sub("^--file=", "", f[1L]))) else "tools"
    sys.source(file.path(dir, "fuzz-shared.R"), envir = globalenv())
})

rlen <- function(cap) {
    u <- runif(1)
    n <- if (u < 0.06) 0L else if (u < 0.16) 1L else if (u < 0.5) ri(2, 6)
         else if (u < 0.85) ri(7, 40) else ri(41, cap)
    min(n, cap)
}

rdbl <- function(n, special = 0.3) {
    v <- round(rnorm(n) * 10, sample(0:3, 1))
    if (n > 0 && coin(special)) v[sample.int(n, 1)] <- pick(dbl_pool)
    v
}
rint <- function(n) {
    v <- sample(-3:50, n, replace = TRUE)
    if (n > 0 && coin(0.3)) v[sample.int(n, 1)] <- pick(int_pool)
    as.integer(v)
}

# Objects of every kind a user might pass by mistake.
robj <- function(cap = 60, depth = 0) {
    n <- rlen(cap)
    kind <- pick(c("NULL", "logical", "integer", "double", "double", "complex",
                   "character", "list", "factor", "matrix", "array", "data.frame",
                   "ts", "int_scalar", "dbl_scalar", "dbl_scalar", "string", "function",
                   "empty"))
    switch(kind,
        "NULL" = NULL,
        logical = sample(c(TRUE, FALSE, NA), n, replace = TRUE),
        integer = rint(n),
        double = rdbl(n),
        complex = complex(real = rdbl(n), imaginary = rdbl(n)),
        character = sample(c("a", "bb", "", NA, "auto", "moving"), n, replace = TRUE),
        list = if (depth > 0) list() else lapply(seq_len(min(n, 3)), function(i) robj(cap, depth + 1)),
        factor = factor(sample(c("u", "v", NA), n, replace = TRUE)),
        matrix = { m <- max(n, 1L); matrix(rdbl(m * 2), m, 2) },
        array = array(rdbl(8 * max(1, n %/% 8)), c(2, 2, 2 * max(1, n %/% 8))),
        data.frame = data.frame(a = rdbl(max(n, 1)), b = rint(max(n, 1))),
        ts = stats::ts(rdbl(max(n, 1)), frequency = pick(c(1, 4, 12))),
        int_scalar = pick(int_pool),
        dbl_scalar = pick(dbl_pool),
        string = pick(c("", "auto", "no", "moving", NA_character_, "1")),
        "function" = pick(list(sum, identity, function(...) NULL)),
        empty = pick(list(numeric(0), integer(0), character(0), list(), logical(0))))
}

# A series that most functions accept: doubles, integers, a time series, a
# two-column matrix, and now and then a missing or infinite value.
rseries <- function(min_n = 2L) {
    n <- pick(c(ri(min_n, 8), ri(max(min_n, 9), 40), ri(41, 150)))
    v <- round(as.numeric(stats::filter(rnorm(n + 10), 0.5, "recursive"))[-(1:10)] * 3, 2)
    kind <- pick(c("double", "double", "double", "integer", "ts", "ts", "matrix", "named"))
    x <- switch(kind,
        double = v,
        integer = as.integer(round(v)),
        ts = stats::ts(v, start = c(2000, 1), frequency = pick(c(1, 4, 12))),
        matrix = cbind(a = v, b = rev(v)),
        named = stats::setNames(v, paste0("t", seq_len(n))))
    if (coin(0.06)) x[sample.int(length(x), 1)] <- pick(c(NA, NaN, Inf, -Inf))
    x
}

rfield <- function() {
    k <- pick(c(2L, 2L, 3L))
    d <- vapply(seq_len(k), function(i) ri(if (k == 3) 2 else 3, if (k == 3) 6 else 14), 0L)
    x <- array(round(rnorm(prod(d)), 2), d)
    if (coin(0.1)) storage.mode(x) <- "integer"
    if (coin(0.05)) x[sample.int(length(x), 1)] <- NA
    x
}

# ------------------------------------------------------ tokens ------------
# An argument that is code rather than data (a statistic, a boot object, a
# missing argument): evaluated when the call is made, and printed as it is
# in a reproducer.

tok <- function(code) structure(list(code = code), class = "fuzz_token")
MISSING <- structure(list(), class = "fuzz_missing")
is_tok <- function(a) inherits(a, "fuzz_token")

# The statistics of the driver calls. kind: mean, two (length 2), int
# (integer), rng (draws), named; error_at (errors on call k), na_at (NA on
# every k-th call), vary_at (length 2 on call k), wrong (length 0 or 3 after
# the first call), char (a string), null (NULL), slow (10 ms a call); die
# (kills the process on call k when it is a worker, not the caller, leaving a
# mark first; with once, only the first worker to get there).
fuzz_stat <- function(kind, k = 1L, once = FALSE) {
    calls <- 0L
    parent <- Sys.getpid()
    mark <- file.path(dirname(tempdir()), sprintf("ximra-fuzz-died-%d", parent))
    function(x, ...) {
        calls <<- calls + 1L
        v <- suppressWarnings(mean(as.double(unlist(x))))
        switch(kind,
            mean = v,
            two = c(v, suppressWarnings(stats::sd(as.double(unlist(x))))),
            int = length(x),
            rng = v + stats::runif(1),
            named = c(m = v),
            error_at = if (calls == k) stop("fuzz: the statistic failed on purpose") else v,
            na_at = if (calls %% k == 0L) NA_real_ else v,
            vary_at = if (calls == k) c(v, v) else v,
            wrong = rep(v, if (calls == 1L) 1L else if (k %% 2L == 0L) 0L else 3L),
            char = "a",
            null = NULL,
            slow = { t <- proc.time()[[3L]]; while (proc.time()[[3L]] - t < 0.01) NULL; v },
            die = {
                if (Sys.getpid() != parent && calls == k && (!once || dir.create(mark))) {
                    if (!once) file.create(mark)
                    tools::pskill(Sys.getpid(), tools::SIGKILL)
                }
                v
            })
    }
}
die_mark <- function() file.path(dirname(tempdir()), sprintf("ximra-fuzz-died-%d", Sys.getpid()))

# The statistic kinds whose replicates do not depend on who runs them.
stateless_stats <- c("mean", "two", "int", "rng", "named")

rstat <- function(weights = NULL) {
    kinds <- c("mean", "mean", "mean", "two", "int", "rng", "named", "error_at", "na_at",
               "vary_at", "wrong", "char", "null")
    kind <- pick(kinds)
    k <- ri(1, 40)
    switch(pick(c("tok", "tok", "tok", "tok", "base", "name", "bad")),
        tok = tok(sprintf('fuzz_stat("%s", %dL)', kind, k)),
        base = tok(pick(c("mean", "median", "function(x, ...) c(mean(x), var(x))", "function(x, ...) range(x)"))),
        name = pick(c("mean", "median", "sd", "no_such_function")),
        bad = robj())
}

# A small boot object, for the functions that take one.
boot_token <- function() tok(pick(c(
    'local({ set.seed(1); ts_boot(Nile, mean, R = 20, sim = "moving", block_len = 5) })',
    'local({ set.seed(2); ts_boot(lynx, function(x) c(mean(x), sd(x)), R = 15, sim = "stationary", block_len = 4) })',
    'local({ set.seed(3); field_boot(volcano[1:20, 1:20], mean, R = 12, sim = "circular", block_dim = c(4, 4)) })',
    'local({ set.seed(4); boot::boot(as.numeric(Nile), function(x, i) mean(x[i]), R = 20) })')))

# ------------------------------------------------- the generators ---------
# gen(): the arguments of a call that is valid or nearly so, as a named list
# (tokens for code). check(a, res): NULL or a complaint about a returned
# value, given the arguments as evaluated (a$name, NULL when not passed).
# skip(a): calls that legitimately run long or use too many processes.

n_of <- function(a, default) {
    v <- a$n %||% default
    if (is.numeric(v) && length(v) == 1L) v else NA
}
len_n <- function(x) NROW(x)
flat <- function(v) if (is.list(v)) unlist(lapply(v, function(e) as.vector(unclass(e)))) else as.vector(unclass(v))
sub_values <- function(res, x) all(flat(res) %in% flat(x))

series_result <- function(a, res) {
    n <- n_of(a, NROW(a$x))
    if (!identical(is.matrix(res), is.matrix(a$x)) || !identical(is.data.frame(res), is.data.frame(a$x)))
        return("a matrix or data frame series gave a result of another shape, or the reverse")
    if (len_n(res) != n) return(sprintf("resample has %d time points, n = %s", len_n(res), format(n)))
    if (typeof(res) != typeof(a$x)) return("resample changed the type of x")
    if (stats::is.ts(a$x) != stats::is.ts(res)) return("resample lost or gained the time-series class")
    if (!sub_values(res, a$x)) return("resample holds values that are not in x")
    NULL
}

fixed_args <- function(x, block_len_max) {
    n <- NROW(x)
    list(x = x, block_len = pick(list("auto", ri(1, min(n, block_len_max)), ri(1, n), MISSING)))
}

# The other formals of a driver (its options, and any added since): now and
# then a value like its default (the other flag, another count), or a
# random object.
driver_extras <- function(fname, known) {
    fm <- formals(get(fname, envir = asNamespace("ximra")))
    out <- list()
    for (nm in setdiff(names(fm), c(known, "..."))) {
        if (!coin(0.1)) next
        d <- fm[[nm]]
        out[nm] <- list(if (is.logical(d) && length(d) == 1L && coin(0.85)) !d
                        else if (is.numeric(d) && length(d) == 1L && coin(0.7)) pick(list(d, ri(1, 3)))
                        else robj())
    }
    out
}
driver_known <- c("x", "tseries", "statistic", "R", "sim", "l", "block_len", "period", "atom", "regen",
                  "h", "order", "n", "n.sim", "block_dim", "dim_out", "parallel", "ncpus", "cl", "progress")

driver_common <- function() {
    par_choices <- eval(formals(ts_boot)$parallel)
    par <- pick(c("no", "no", "no", "multicore", "multicore", if ("snow" %in% par_choices && coin(0.1)) "snow",
                  setdiff(par_choices, c("no", "multicore", "snow"))))
    list(parallel = par, ncpus = pick(list(1L, 2L, 2, 2L, 3L)), progress = pick(list(FALSE, FALSE, TRUE)))
}

# The kinds of driver call: plain, the interrupt (a slow statistic under a
# short time limit) and the lost worker.
driver_special <- function(args) {
    u <- runif(1)
    if (u < 0.05) {
        args$statistic <- tok('fuzz_stat("slow")')
        args$R <- ri(200, 1500)
        # Starting socket workers is not interruptible, and takes longer
        # than the limits here.
        if (identical(args$parallel, "snow")) args$parallel <- "multicore"
        attr(args, "time_limit") <- pick(c(0.2, 0.5, 1))
    } else if (u < 0.11) {
        args$statistic <- tok(sprintf('fuzz_stat("die", %dL, %s)', ri(1, 30), pick(c("TRUE", "FALSE"))))
        args$R <- ri(60, 200)
        args$parallel <- "multicore"
        args$ncpus <- 2L
    }
    args
}

too_many_processes <- function(a) {
    par <- a$parallel %||% "no"
    nc <- suppressWarnings(as.double(a$ncpus %||% 1)[1]) %|% 1
    R <- suppressWarnings(as.double(a$R)[1]) %|% 1
    if (!is.character(par) || length(par) != 1L || is.na(par)) return(FALSE)
    if (identical(par, "snow")) return(nc > 2 || !is.null(a$cl))
    if (identical(par, "multicore")) return(min(nc, ceiling(R / 50)) > 4)
    FALSE
}

boot_result <- function(a, res) {
    if (!inherits(res, "boot")) return("driver did not return a boot object")
    R <- a$R
    if (!is.matrix(res$t)) return("t is not a matrix")
    if (is.numeric(R) && length(R) == 1L && nrow(res$t) != R)
        return(sprintf("t has %d rows for R = %s", nrow(res$t), format(R)))
    if (!identical(res$R, as.integer(R)) && !isTRUE(res$R == R)) return("R of the result differs from R")
    # With orig.t = FALSE, as in tsboot, t0 is NULL.
    if (!is.null(res$t0) && ncol(res$t) != length(res$t0))
        return(sprintf("t has %d columns, t0 has %d values", ncol(res$t), length(res$t0)))
    NULL
}

generators <- list(
native_version = list(
    gen = function() list(),
    check = function(a, res) if (!is.character(res) || length(res) != 1L) "expected one string"),

block_resample = list(
    gen = function() {
        x <- rseries(2L)
        c(fixed_args(x, 12), list(type = pick(list("moving", "circular", "nonoverlapping", MISSING)),
                                  n = pick(list(MISSING, ri(1, 2 * NROW(x))))))
    },
    check = series_result),

stationary_resample = list(
    gen = function() {
        x <- rseries(2L)
        list(x = x, block_len = pick(list("auto", 1, runif(1, 1, min(NROW(x), 10)), ri(1, NROW(x)),
                                          1 + 1e-7, MISSING)),
             n = pick(list(MISSING, ri(1, 2 * NROW(x)))))
    },
    check = series_result),

seasonal_resample = list(
    gen = function() {
        f <- pick(c(4, 12))
        x <- stats::ts(round(rnorm(ri(f, 6 * f)), 2), frequency = f)
        if (coin(0.2)) x <- as.numeric(x)
        list(x = x, period = pick(list(MISSING, f, ri(1, 6))), block_len = pick(list(NULL, ri(1, f), MISSING)),
             circular = pick(list(TRUE, FALSE, MISSING)), n = pick(list(MISSING, ri(1, 80))))
    },
    check = series_result),

field_resample = list(
    gen = function() {
        x <- rfield()
        d <- dim(x)
        list(x = x, block_dim = pick(list(ri(1, min(d)), vapply(d, function(e) ri(1, e), 0L))),
             type = pick(list("moving", "nonoverlapping", "circular", MISSING)),
             dim_out = pick(list(MISSING, MISSING, vapply(d, function(e) ri(1, 2 * e), 0L))))
    },
    check = function(a, res) {
        dim_out <- a$dim_out %||% dim(a$x)
        if (!identical(dim(res), as.integer(dim_out))) return("resample does not have the extents dim_out")
        if (!sub_values(res, a$x)) return("resample holds values that are not in x")
    }),

tile_resample = list(
    gen = function() {
        x <- rfield()
        d <- dim(x)
        e <- vapply(d, function(v) ri(1, v), 0L)
        list(x = x, tile_dim = e,
             origins = pick(list(NULL, MISSING, lapply(seq_along(d), function(i) ri(1, d[i] - e[i] + 1L)))),
             dim_out = pick(list(MISSING, vapply(d, function(v) ri(1, 2 * v), 0L))))
    },
    check = function(a, res) {
        dim_out <- a$dim_out %||% dim(a$x)
        if (!identical(dim(res), as.integer(dim_out))) return("resample does not have the extents dim_out")
        if (!sub_values(res, a$x)) return("resample holds values that are not in x")
    }),

tile_copy = list(
    gen = function() {
        tgt <- rfield(); d <- dim(tgt)
        src <- array(round(rnorm(prod(d)), 2), d)
        e <- vapply(d, function(v) ri(1, v), 0L)
        m <- ri(1, 4)
        org <- function() matrix(vapply(rep(seq_along(d), each = m), function(i) ri(1, d[i] - e[i] + 1L), 0L), m)
        list(target = tgt, source = src, target_origins = org(), source_origins = org(), tile_dim = e)
    },
    check = function(a, res) {
        if (!identical(dim(res), dim(a$target))) return("result does not have the extents of target")
        if (!all(as.vector(res) %in% c(as.vector(a$target), as.vector(a$source)))) return("result holds values of neither array")
    }),

regen_blocks = list(
    gen = function() {
        x <- sample(0:3, ri(2, 60), replace = TRUE)
        if (coin()) list(x = x, atom = pick(list(0L, 0, 1L, 7L, NA)))
        else list(x = x, regen = sample(c(TRUE, FALSE), length(x) - 1L, replace = TRUE))
    },
    check = function(a, res) {
        if (!is.data.frame(res) || !identical(names(res), c("start", "length"))) return("expected a data frame of start and length")
        if (any(res$start < 1 | res$start + res$length - 1 > length(a$x))) return("a block reaches outside x")
    }),

regen_resample = list(
    gen = function() {
        x <- sample(0:3, ri(2, 60), replace = TRUE)
        x <- switch(pick(c("int", "dbl", "chr", "fac", "lgl", "ts")), int = x, dbl = as.double(x),
                    chr = letters[x + 1L], fac = factor(letters[x + 1L]), lgl = x > 1L,
                    ts = stats::ts(as.double(x), frequency = 4))
        atom <- x[[ri(1, length(x))]]
        a <- if (coin(0.7)) list(x = x, atom = if (is.factor(x)) as.character(atom) else atom)
             else list(x = x, regen = sample(c(TRUE, FALSE), length(x) - 1L, replace = TRUE))
        a$n <- pick(list(MISSING, ri(1, 100)))
        if (coin(0.2)) a$draws <- ri(1, 3)
        a
    },
    check = function(a, res) {
        if (is.null(a$draws) && length(res) != n_of(a, length(a$x))) return("resample does not have length n")
        if (is.factor(a$x) != is.factor(res)) return("a factor lost its class, or the reverse")
        if (typeof(res) != typeof(a$x)) return("resample changed the type of x")
        if (!sub_values(res, a$x)) return("resample holds values that are not in x")
    }),

submax_atom = list(
    gen = function() {
        x <- round(rnorm(ri(2, 60)), 1)
        atom <- x[ri(1, length(x))]
        x[sample.int(length(x), ri(1, length(x)))] <- atom
        list(x = x, atom = atom)
    },
    check = function(a, res) if (!is.double(res)) "expected a double vector"),

submax_regen = list(
    gen = function() {
        x <- round(rnorm(ri(2, 60)), 1)
        list(x = x, regen = sample(c(TRUE, FALSE), length(x) - 1L, replace = TRUE),
             lower = pick(list(MISSING, -1, -Inf)), upper = pick(list(MISSING, 1, Inf)))
    },
    check = function(a, res) if (!is.double(res)) "expected a double vector"),

transition_density = list(
    gen = function() {
        x <- rseries(2L)
        if (is.matrix(x)) x <- x[, 1]
        list(x = x, h = pick(list(MISSING, abs(rnorm(1)) + 0.05)), u = pick(list(MISSING, rnorm(ri(1, 10)))),
             v = pick(list(MISSING, rnorm(ri(1, 10)))))
    },
    check = function(a, res) if (!is.double(res) || !is.matrix(res)) "expected a double matrix"),

smallset_stats = list(
    gen = function() {
        x <- as.numeric(rseries(2L))[1:ri(2, 60)]
        x <- x[!is.na(x)]
        list(x = x, center = pick(list(MISSING, 0)), radii = pick(list(MISSING, abs(rnorm(ri(1, 5))))),
             h = pick(list(MISSING, 0.3)), grid = pick(list(MISSING, sort(rnorm(ri(1, 20))))))
    },
    check = function(a, res) if (!is.data.frame(res)) "expected a data frame"),

markov_resample = list(
    gen = function() {
        x <- rseries(2L)
        if (is.matrix(x)) x <- x[, 1]
        list(x = x, h = pick(list(MISSING, abs(rnorm(1)) + 0.05, NULL)))
    },
    check = function(a, res) if (NROW(res) != NROW(a$x)) "path does not have the length of x"),

mm1_path = list(
    gen = function() {
        n <- ri(1, 200)
        a <- list(n = n, lambda = runif(1, 0.1, 2), mu = runif(1, 0.1, 2))
        if (coin(0.3)) { a$pos <- ri(1, n); a$out <- rnorm(1) }
        a
    },
    check = function(a, res) if (!is.double(res) || length(res) != a$n) "path does not have length n"),

expar_arch_path = list(
    gen = function() list(n = ri(1, 200), a = rnorm(1) / 2, b = rnorm(1) / 2, c = abs(rnorm(1)) / 4),
    check = function(a, res) if (!is.double(res) || length(res) != a$n) "path does not have length n"),

sieve_resample = list(
    gen = function() {
        x <- rseries(3L)
        if (is.matrix(x)) x <- x[, 1]
        list(x = x, order = pick(list(MISSING, NULL, 0L, ri(1, 3))), n = pick(list(MISSING, ri(1, 100))),
             burn = pick(list(MISSING, 0L, ri(1, 50))))
    },
    check = function(a, res) {
        if (NROW(res) != n_of(a, NROW(a$x))) "resample does not have length n"
    }),

seasonal_acf = list(
    gen = function() {
        f <- pick(c(4, 12))
        x <- stats::ts(round(rnorm(ri(f, 8 * f)), 2), frequency = f)
        list(x = x, period = pick(list(MISSING, f, ri(1, 5))), lags = pick(list(MISSING, 0:ri(0, 6), ri(0, 3))))
    },
    check = function(a, res) if (!is.double(res) || !is.matrix(res)) "expected a double matrix"),

block_length = list(
    gen = function() {
        x <- rseries(8L)
        list(x = x, max_len = pick(list(MISSING, NULL, ri(1, 20))), round = pick(list(MISSING, TRUE, FALSE)))
    },
    check = function(a, res) {
        v <- suppressWarnings(as.double(unclass(res)))
        if (!length(v) || anyNA(v) || any(v < 1)) "expected block lengths of at least 1"
    }),

ts_boot = list(
    gen = function() {
        fm <- formals(ts_boot)
        # The series is the first formal (tseries, as in tsboot); the block
        # length is l or block_len, the resample length n.sim or n.
        series_arg <- names(fm)[1L]
        len_arg <- pick(intersect(c("l", "block_len"), names(fm)))
        n_arg <- intersect(c("n.sim", "n"), names(fm))[1L]
        x <- rseries(8L)
        n <- NROW(x)
        sim <- pick(eval(fm$sim))
        a <- list(x, rstat(), ri(1, 120))
        names(a) <- c(series_arg, "statistic", "R")
        a$sim <- sim
        bl <- switch(sim,
            moving = , circular = , nonoverlapping = , fixed = , tapered = , local = , wild =
                pick(list(NULL, "auto", ri(1, min(n, 10)))),
            stationary = , geom = pick(list(NULL, "auto", runif(1, 1, min(n, 10)), 1)),
            NULL)
        if (!is.null(bl)) a[[len_arg]] <- bl
        switch(sim,
            seasonal = {
                a[[series_arg]] <- stats::ts(round(rnorm(ri(8, 60)), 2), frequency = pick(c(4, 12)))
                a$period <- pick(list(NULL, 4L))
            },
            regen = {
                a[[series_arg]] <- sample(0:3, ri(8, 60), replace = TRUE)
                if (coin()) a$atom <- 0L else a$regen <- sample(c(TRUE, FALSE), length(a[[series_arg]]) - 1L, TRUE)
            },
            markov = { if (is.matrix(x)) a[[series_arg]] <- x[, 1]; a$h <- pick(list(NULL, 0.5)) },
            sieve = { if (is.matrix(x)) a[[series_arg]] <- x[, 1]; a$order <- pick(list(NULL, 1L)) },
            model = if (coin(0.8)) a$ran.gen <- tok("function(tseries, n.sim, ran.args) sample(tseries, n.sim, replace = TRUE)"))
        if (coin(0.2) && !is.na(n_arg)) a[[n_arg]] <- ri(1, 2 * NROW(a[[series_arg]]))
        driver_special(c(a, driver_common(), driver_extras("ts_boot", c(names(a), driver_known))))
    },
    check = boot_result,
    skip = too_many_processes),

field_boot = list(
    gen = function() {
        x <- rfield()
        d <- dim(x)
        a <- list(x = x, statistic = rstat(), R = ri(1, 120),
                  sim = pick(list("moving", "nonoverlapping", "circular", MISSING)),
                  block_dim = pick(list(ri(1, min(d)), vapply(d, function(e) ri(1, e), 0L))))
        if (coin(0.2)) a$dim_out <- vapply(d, function(e) ri(1, 2 * e), 0L)
        driver_special(c(a, driver_common(), driver_extras("field_boot", c(names(a), driver_known))))
    },
    check = boot_result,
    skip = too_many_processes)
)
driver_names <- c("ts_boot", "field_boot")

# ------------------------------------------------ the generic generator ---
# For an export the table does not know: each formal is left out (its
# default, or missing), or given a series, a field, a boot object, a
# statistic, a count or a random object.

generic_gen <- function(fname) {
    fm <- formals(get(fname, envir = asNamespace("ximra")))
    args <- list()
    for (nm in setdiff(names(fm), "...")) {
        has_default <- !identical(fm[[nm]], quote(expr = ))
        if (has_default && coin(0.5)) next
        args[[nm]] <- if (nm %in% c("x", "data")) pick(list(rseries(), rseries(), rfield(), robj()))
            else if (nm %in% c("statistic", "fun", "FUN")) rstat()
            else if (grepl("^boot[._]?out$|^object$|^boot$", nm)) pick(list(boot_token(), boot_token(), robj()))
            else if (nm %in% c("R", "n", "b", "k", "m", "order", "period", "ncpus", "n.sim"))
                pick(list(ri(1, 30), ri(1, 30), pick(int_pool), pick(dbl_pool)))
            else switch(pick(c("obj", "obj", "dbl", "int", "str", "missing")),
                obj = robj(), dbl = pick(dbl_pool), int = pick(int_pool),
                str = pick(c("", "auto", "moving", NA)), missing = MISSING)
    }
    if ("..." %in% names(fm) && coin(0.1)) args$zz <- 1
    args
}

# --------------------------------------------------------- mutations ------

perturb_one <- function(a) {
    switch(pick(c("replace", "replace", "special", "type", "length", "missing", "null", "na")),
        replace = robj(),
        special = pick(c(as.list(dbl_pool), as.list(int_pool))),
        type = if (is.atomic(a) && !is.null(a)) {
            suppressWarnings(switch(pick(c("chr", "int", "lgl", "list", "factor", "df")),
                chr = as.character(a), int = as.integer(unclass(a)), lgl = as.logical(unclass(a)),
                list = as.list(a), factor = factor(unclass(a)),
                df = tryCatch(as.data.frame(a), error = function(e) list(a))))
        } else robj(),
        length = if (is.atomic(a) && !is.null(a)) {
            b <- unclass(a); attributes(b) <- NULL
            length(b) <- pick(c(0L, 1L, max(length(b) - 1L, 0L), length(b) + 1L, length(b) * 2L))
            b
        } else robj(),
        missing = MISSING,
        null = NULL,
        na = if (is.atomic(a) && length(a) && !is.character(a)) { a[sample.int(length(a), 1)] <- NA; a } else NA)
}

mutate <- function(args) {
    u <- runif(1)
    if (u < 0.2 || !length(args)) return(args)                      # as generated
    keep <- attributes(args)["time_limit"]
    if (u < 0.85) {
        for (t in seq_len(if (coin(0.8)) 1 else ri(2, 3))) {
            j <- sample.int(length(args), 1)
            args[j] <- list(perturb_one(args[[j]]))
        }
    } else if (u < 0.92) {
        args <- args[-sample.int(length(args), 1)]                  # left out
    } else if (u < 0.96) {
        names(args)[1] <- ""                                         # positional
        if (length(args) > 1 && coin()) names(args)[2] <- ""
    } else {
        args[[pick(c("zz", "x", "n"))]] <- robj()                    # unknown or doubled name
    }
    if (!is.null(keep$time_limit)) attr(args, "time_limit") <- keep$time_limit
    args
}

# Calls that would run legitimately long or take much memory: a count in
# the tens of thousands or more (the native code refuses counts beyond
# 32 bits cheaply, so those are made), or extents whose product is large.
not_sizes <- c("x", "tseries", "data", "target", "source", "conf", "q", "taper", "h", "lambda", "mu", "a", "b", "c", "atom",
               "center", "lower", "upper", "out", "u", "v", "grid", "radii", "regen", "statistic")
too_big <- function(args) {
    for (j in seq_along(args)) {
        nm <- names(args)[j] %||% ""
        a <- args[[j]]
        if (nm %in% not_sizes || !is.numeric(a) || length(a) > 8L || !length(a)) next
        v <- abs(as.double(unclass(a)))
        v <- v[is.finite(v) & v < 2^31]
        if (any(v > 2e4)) return(TRUE)
        if (length(v) >= 2L && prod(pmax(v, 1)) > 4e6) return(TRUE)
    }
    FALSE
}

# --------------------------------------------------------- one call -------

call_seeds <- function(seed, fname, i) {
    h <- sum(utf8ToInt(fname) * seq_along(utf8ToInt(fname)))
    base <- (as.double(seed) * 1009 + h * 100003 + i * 7919) %% 2147483647
    c(as.integer(base), as.integer((base + 1) %% 2147483647))
}

reset_rng <- function(s) set.seed(s, kind = "Mersenne-Twister", normal.kind = "Inversion", sample.kind = "Rejection")

make_call <- function(seed, fname, i) {
    s <- call_seeds(seed, fname, i)
    reset_rng(s[1])
    generator <- generators[[fname]]
    args <- if (is.null(generator)) generic_gen(fname) else generator$gen()
    args <- mutate(args)
    time_limit <- attr(args, "time_limit")
    # A statistic that may kill a worker, in a call that may have workers.
    par <- matched_arg(fname, args, "parallel")
    lost <- any(vapply(args, function(a) is_tok(a) && grepl('"die"', a$code), NA)) &&
        !is.null(par) && !identical(par, "no") && !inherits(par, "fuzz_missing")
    attributes(args) <- list(names = names(args) %||% character(length(args)))
    # Arguments that reach the statistic through ... go only to the
    # statistics of this script, which take and ignore them: an error a base
    # function raises over them is not the package's.
    if (fname %in% driver_names) {
        sl <- matched_slots(fname, args)
        j <- sl$statistic
        if (length(sl[["..."]]) && length(j) == 1L && !(is_tok(args[[j]]) && grepl("^fuzz_stat", args[[j]]$code)))
            args[[j]] <- tok('fuzz_stat("mean")')
    }
    data <- args[!vapply(args, function(a) is_tok(a) || inherits(a, "fuzz_missing"), NA)]
    skip <- if (lost && !lost_worker_on) "lost worker (switch off)"
            else if (too_big(data)) "large size"
            else if (!is.null(generator$skip) && isTRUE(tryCatch(generator$skip(args), error = function(e) FALSE))) "processes"
    list(fname = fname, args = args, rng_seed = s[2], time_limit = time_limit, lost = lost, skip = skip)
}

# The positions of the arguments that match each formal of the function,
# however they were passed (by position, by a partial name); NULL when R
# cannot match them.
matched_slots <- function(fname, args) {
    fn <- get(fname, envir = asNamespace("ximra"))
    slots <- lapply(seq_along(args), function(j) as.name(sprintf(".a%d", j)))
    names(slots) <- names(args)
    mc <- tryCatch(match.call(fn, as.call(c(list(as.name(fname)), slots)), expand.dots = FALSE),
                   error = function(e) NULL)
    if (is.null(mc)) return(NULL)
    pos <- function(e) as.integer(sub(".a", "", as.character(e), fixed = TRUE))
    out <- lapply(as.list(mc)[-1L], function(e) if (is.name(e)) pos(e) else vapply(e, pos, 0L))
    out
}
matched_arg <- function(fname, args, formal) {
    j <- matched_slots(fname, args)[[formal]]
    if (length(j) == 1L) args[[j]]
}

# The call as an expression over variables a1, a2, ... bound in env; a
# token's variable holds the value of its code, and env$.codes the code.
build_call <- function(call, env) {
    args <- call$args
    parts <- vector("list", length(args))
    env$fuzz_stat <- fuzz_stat
    env$.codes <- list()
    for (j in seq_along(args)) {
        a <- args[[j]]
        v <- sprintf("a%d", j)
        if (is_tok(a)) {
            assign(v, suppressMessages(suppressWarnings(eval(str2lang(a$code), env))), envir = env)
            env$.codes[[v]] <- a$code
        } else if (!inherits(a, "fuzz_missing")) {
            assign(v, a, envir = env)
        }
        parts[j] <- list(if (inherits(a, "fuzz_missing")) quote(expr = ) else as.name(v))
    }
    names(parts) <- names(args)
    as.call(c(list(as.name(call$fname)), parts))
}

# An error raised by the boot package itself, to which some exports hand
# objects that are not theirs (boot.array() of a boot::boot() result): the
# innermost function on the stack that is not base R's is boot's.
in_boot_package <- function() {
    boot_ns <- tryCatch(asNamespace("boot"), error = function(e) NULL)
    if (is.null(boot_ns)) return(FALSE)
    for (i in rev(seq_len(sys.nframe()))) {
        env <- topenv(environment(sys.function(i)))
        if (identical(env, baseenv()) || identical(env, .BaseNamespaceEnv)) next
        if (identical(env, globalenv())) next
        return(identical(env, boot_ns))
    }
    FALSE
}

# The functions the call hands over (statistics): an error raised inside one
# of them is the user's, not the package's.
user_functions <- function(call, env) {
    vals <- mget(setdiff(ls(env), "fuzz_stat"), envir = env)
    st <- matched_arg(call$fname, call$args, "statistic")
    if (is.character(st) && length(st) == 1L && !is.na(st) && nzchar(st))
        vals <- c(vals, list(get0(st, envir = env, mode = "function")))
    Filter(is.function, vals)
}
in_functions <- function(funs) {
    if (!length(funs)) return(FALSE)
    for (i in seq_len(sys.nframe())) {
        f <- sys.function(i)
        for (g in funs) if (identical(f, g)) return(TRUE)
    }
    FALSE
}

# Messages R gives when a value reaches code that never checked it.
unchecked_patterns <- c(
    "missing value where TRUE/FALSE needed", "argument is of length zero",
    "argument is not interpretable as logical", "the condition has length > 1",
    "subscript out of bounds", "non-numeric argument to", "invalid argument to unary operator",
    "invalid 'type' \\(", "is not subsettable", "\\$ operator is invalid for atomic vectors",
    "non-conformable", "arguments imply differing number of rows", "replacement has [0-9]+ row",
    "number of items to replace", "NAs are not allowed in subscripted assignments",
    "invalid '(times|length.out|each|to|from|by|size)' argument", "'(from|to|by)' must be",
    "cannot coerce type", "could not find function", "object '.*' not found",
    "incorrect number of (dimensions|subscripts)", "of mode 'function' was not found", "dims \\[product", "undefined columns selected",
    "negative length vectors", "vector size cannot be", "NA/NaN/Inf in foreign function call",
    "invalid (first|second) argument", "argument of length 0", "non-finite value supplied",
    "attempt to apply non-function", "cannot allocate vector", "invalid subscript type",
    "result would be too long a vector", "'x' must be (numeric|an array)", "need at least 2",
    "promise already under evaluation", "evaluation nested too deeply", "object of type 'closure'",
    "no applicable method", "invalid 'dimnames'", "length of 'dimnames'", "only 0's may be mixed",
    "missing values are not allowed in subscripted", "'dim' cannot be of length 0",
    "dims do not match the length", "arguments must have same length", "\\[\\[ \\]\\] ",
    "^'arg' must be")

internal_names <- setdiff(ls(asNamespace("ximra"), all.names = TRUE), getNamespaceExports("ximra"))

# NULL, or what is wrong with an error.
error_fault <- function(e, fname) {
    msg <- conditionMessage(e)
    cl <- conditionCall(e)
    if (!nzchar(msg)) return("error without a message")
    if (startsWith(msg, "fuzz:")) return(NULL)
    # The package's own report of an error inside the user's statistic.
    if (grepl("^statistic failed on ", msg)) return(NULL)
    if (grepl("ximra_[a-z]", msg)) return(sprintf("error names a native routine: %s", msg))
    head_name <- if (is.call(cl) && is.name(cl[[1L]])) as.character(cl[[1L]]) else ""
    if (head_name == ".Call") return(sprintf("a native routine's error reached the user: %s", msg))
    # R's own message for a missing argument names the argument, whatever
    # the call it gives.
    if (grepl("^argument \"[^\"]+\" is missing, with no default$", msg)) return(NULL)
    if (head_name %in% internal_names) return(sprintf("error names an internal function (%s): %s", head_name, msg))
    if (any(vapply(unchecked_patterns, grepl, NA, x = msg))) {
        return(sprintf("error from deep inside R, no argument check (in %s): %s",
                       paste(deparse(cl, nlines = 1L, width.cutoff = 60L), collapse = ""), msg))
    }
    NULL
}

children_now <- function() tryCatch(parallel:::children(), error = function(e) list())
kill_children <- function(kids) {
    for (k in kids) try(tools::pskill(k$pid, tools::SIGKILL), silent = TRUE)
    suppressWarnings(try(parallel::mccollect(kids, wait = TRUE, timeout = 5), silent = TRUE))
}

run_call <- function(call, tlim) {
    env <- new.env(parent = globalenv())
    expr <- build_call(call, env)
    funs <- user_functions(call, env)
    in_user <- FALSE
    unlink(die_mark(), recursive = TRUE)
    limit <- call$time_limit %||% tlim
    conns <- getAllConnections()
    warnings <- character()
    reset_rng(call$rng_seed)
    kind_before <- RNGkind()
    t0 <- proc.time()[["elapsed"]]
    setTimeLimit(elapsed = limit, transient = TRUE)
    res <- tryCatch(withCallingHandlers(eval(expr, env),
        error = function(e) in_user <<- in_functions(funs) || in_boot_package(),
        warning = function(w) { warnings <<- c(warnings, conditionMessage(w)); invokeRestart("muffleWarning") },
        message = function(m) invokeRestart("muffleMessage")),
        error = function(e) e,
        interrupt = function(c) structure(list(cond = c), class = "fuzz_other"))
    setTimeLimit(elapsed = Inf)
    elapsed <- proc.time()[["elapsed"]] - t0
    died <- file.exists(die_mark())
    unlink(die_mark(), recursive = TRUE)
    fault <- NULL
    msg <- NULL
    if (inherits(res, "fuzz_other")) {
        fault <- "an interrupt, not an error, ended the call"
    } else if (inherits(res, "error")) {
        msg <- conditionMessage(res)
        timed_out <- grepl("time limit", msg, fixed = TRUE)
        if (timed_out && is.null(call$time_limit)) fault <- sprintf("hang: no result within %gs", limit)
        else if (timed_out && elapsed > limit + 2)
            fault <- sprintf("interrupt honoured only after %.1fs (limit %gs, parallel = %s)", elapsed, limit,
                             format(matched_arg(call$fname, call$args, "parallel") %||% "no"))
        else if (died && !grepl("worker|process", msg, ignore.case = TRUE))
            fault <- sprintf("a lost worker gave an error that does not say so: %s", msg)
        else if (!timed_out && !died && !in_user) fault <- error_fault(res, call$fname)
        else if (in_user && !nzchar(msg)) fault <- "error without a message"
    } else {
        if (!is.null(call$time_limit) && elapsed > call$time_limit + 2)
            fault <- sprintf("interrupt ignored: returned after %.1fs (limit %gs, parallel = %s)", elapsed,
                             call$time_limit, format(matched_arg(call$fname, call$args, "parallel") %||% "no"))
        if (is.null(fault) && died) fault <- "a worker was killed, yet the call returned"
        if (is.null(fault)) fault <- result_fault(call, res, env)
        if (!is.null(fault) && length(warnings)) fault <- paste0(fault, " (with the warning: ", warnings[1], ")")
    }
    # The session as the call found it.
    if (is.null(fault) && !identical(RNGkind(), kind_before))
        fault <- sprintf("the generator kind changed to %s", RNGkind()[1])
    kids <- children_now()
    if (length(kids)) {
        if (is.null(fault)) fault <- sprintf("%d worker processes left running", length(kids))
        kill_children(kids)
    }
    # Connections of an earlier call may be collected now; a new one left
    # open is this call's.
    if (is.null(fault) && length(setdiff(getAllConnections(), conns))) fault <- "connections left open"
    if (!identical(RNGkind()[1], "Mersenne-Twister")) reset_rng(1L)
    invisible(tempdir(check = TRUE))
    list(code = if (!is.null(fault)) "F" else if (!is.null(msg)) "E" else "R", msg = msg, fault = fault)
}

# Checks of a returned value; for the drivers also that the replicates are
# those a serial run gives from the same seed.
result_fault <- function(call, res, env) {
    generator <- generators[[call$fname]]
    vals <- matched_values(call, env)
    f <- if (!is.null(generator$check)) tryCatch(generator$check(vals, res), error = function(e) paste("the check failed:", conditionMessage(e)))
    if (is.null(f) && inherits(res, "boot")) f <- boot_shape(res)
    if (!is.null(f) || !(call$fname %in% driver_names)) return(f)
    st <- call$args$statistic
    stateless <- is_tok(st) && (grepl(sprintf('^fuzz_stat\\("(%s)"', paste(stateless_stats, collapse = "|")), st$code) ||
                                !grepl("fuzz_stat", st$code))
    serial <- identical(call$args$parallel %||% "no", "no")
    if (!stateless || (serial && !coin(0.2))) return(NULL)
    again <- call
    again$args$parallel <- "no"
    again$args$progress <- FALSE
    env2 <- new.env(parent = globalenv())
    expr2 <- build_call(again, env2)
    reset_rng(call$rng_seed)
    ref <- tryCatch(suppressMessages(suppressWarnings(eval(expr2, env2))), error = function(e) e)
    if (inherits(ref, "error")) return(sprintf("a serial run of the same call failed: %s", conditionMessage(ref)))
    if (!identical(ref$t, res$t)) return("t differs from the replicates of a serial run from the same seed")
    NULL
}

# The arguments, as values, by the names of the formals they matched.
matched_values <- function(call, env) {
    sl <- matched_slots(call$fname, call$args)
    vals <- list()
    for (nm in setdiff(names(sl), c("", "..."))) {
        v <- sprintf("a%d", sl[[nm]])
        if (length(v) == 1L && exists(v, envir = env, inherits = FALSE)) vals[nm] <- list(get(v, envir = env))
    }
    vals
}

boot_shape <- function(res) {
    if (!is.matrix(res$t) || nrow(res$t) != res$R) return("a boot object whose t does not have R rows")
    if (!is.null(res$t0) && ncol(res$t) != length(res$t0)) "a boot object whose t does not have length(t0) columns"
}

# --------------------------------------------------------- reproducer -----

reproducer <- function(seed, fname, i) {
    call <- make_call(seed, fname, i)
    env <- new.env()
    expr <- build_call(call, env)
    dep <- function(v) paste(deparse(v, control = "exact", width.cutoff = 100L), collapse = "\n")
    vars <- setdiff(ls(env), "fuzz_stat")
    vars <- vars[order(as.integer(sub("a", "", vars)))]
    uses_stat <- any(vapply(call$args, function(a) is_tok(a) && grepl("fuzz_stat", a$code), NA))
    value_code <- function(v) env$.codes[[v]] %||% dep(get(v, envir = env))
    lines <- c("library(ximra)",
        if (uses_stat) paste("fuzz_stat <-", dep(fuzz_stat)),
        paste0(vars, " <- ", vapply(vars, value_code, "")),
        sprintf("set.seed(%d)", call$rng_seed),
        if (!is.null(call$time_limit)) sprintf("setTimeLimit(elapsed = %g, transient = TRUE)", call$time_limit),
        paste(deparse(expr, width.cutoff = 100L), collapse = "\n"))
    paste(lines, collapse = "\n")
}

# ------------------------------------------------------------- worker -----
# As in tools/fuzz.R: a forked child runs calls from..to of one function and
# writes "i " before call i and its outcome code after it, so the parent can
# name the call that crashed or hung.

worker <- function(seed, fname, from, to, progress, tlim) {
    con <- file(progress, "a")
    msgs <- list(); faults <- list(); skips <- list()
    for (i in seq.int(from, to)) {
        call <- make_call(seed, fname, i)
        cat(i, "", file = con); flush(con)
        if (!is.null(call$skip)) {
            skips[[call$skip]] <- (skips[[call$skip]] %||% 0) + 1
            cat("S\n", file = con); flush(con); next
        }
        out <- run_call(call, tlim)
        if (!is.null(out$msg)) {
            m <- substr(out$msg, 1, 90)
            msgs[[m]] <- (msgs[[m]] %||% 0) + 1
        }
        if (!is.null(out$fault)) faults[[length(faults) + 1]] <- list(index = i, what = out$fault)
        cat(out$code, "\n", file = con); flush(con)
    }
    close(con)
    list(msgs = msgs, faults = faults, skips = skips)
}

run_child <- function(seed, fname, from, to, call_timeout, run_dir) {
    progress <- tempfile("progress-", tmpdir = run_dir)
    job <- parallel::mcparallel(worker(seed, fname, from, to, progress, call_timeout / 2), silent = TRUE)
    await_child(job, progress, call_timeout, from)
}

# ------------------------------------------------- known findings ---------
# KNOWN FINDINGS: faults found by this fuzz and not fixed yet. A fault whose
# function and description match an entry is listed as known and does not
# fail the run. Remove an entry when its fix lands; a run that no longer
# meets an entry says so.
known_findings <- list(
    # list(fun = c("NAME", ...), what = "regular expression over the fault", where = "where it is tracked")
    list(fun = c("ts_boot", "field_boot"), what = "^interrupt .*parallel = future\\)",
         where = paste('parallel = "future" awaits its futures, which cannot be cancelled:',
                       "setTimeLimit() and interrupts act when they have returned"))
)

is_known <- function(fun, what) {
    for (k in known_findings) if (fun %in% k$fun && grepl(k$what, what)) return(TRUE)
    FALSE
}

# --------------------------------------------------------------- main -----

# LOST-WORKER SWITCH. On since the drivers stop with an error when a worker
# dies (a dead worker used to give a short result with a warning). Set FALSE to leave those calls out; --lost-worker or
# XIMRA_FUZZ_LOST_WORKER=1 turn them on for one run when it is off.
LOST_WORKER_CASES <- TRUE
lost_worker_on <- LOST_WORKER_CASES ||
    (nzchar(Sys.getenv("XIMRA_FUZZ_LOST_WORKER")) && Sys.getenv("XIMRA_FUZZ_LOST_WORKER") != "0")

fuzz_functions <- function() {
    ns <- asNamespace("ximra")
    ex <- sort(getNamespaceExports(ns))
    # Re-exports (say, of boot's functions) belong to their own packages.
    ex[vapply(ex, function(f) { g <- get(f, envir = ns); is.function(g) && identical(environment(g), ns) }, NA)]
}

parse_opts <- function(argv) {
    o <- list(seed = 1L, calls = 300L, functions = NULL, call_timeout = 30, show = NULL, list = FALSE)
    for (opt in read_options(argv)) {
        key <- opt$key; val <- opt$val
        switch(key,
            seed = o$seed <- as.integer(val),
            calls = o$calls <- as.integer(val),
            long = o$calls <- 5000L,
            functions = o$functions <- strsplit(val, ",")[[1]],
            "call-timeout" = o$call_timeout <- as.numeric(val),
            "lost-worker" = lost_worker_on <<- TRUE,
            show = o$show <- val,
            list = o$list <- TRUE,
            stop("unknown option --", key))
    }
    all_fun <- fuzz_functions()
    o$functions <- o$functions %||% all_fun
    bad <- setdiff(o$functions, all_fun)
    if (length(bad)) stop("not an exported function of ximra: ", paste(bad, collapse = ", "))
    o
}

fuzz_main <- function(argv) {
    o <- parse_opts(argv)
    if (o$list) {
        for (f in o$functions) cat(sprintf("%-22s %s\n", f, if (f %in% names(generators)) "table" else "generic (from its formals)"))
        return(invisible(0L))
    }
    if (!is.null(o$show)) {
        sp <- strsplit(o$show, ":", fixed = TRUE)[[1]]
        cat(reproducer(o$seed, sp[1], as.integer(sp[2])), "\n")
        return(invisible(0L))
    }
    cat(sprintf("fuzz-layer: seed %d, %d calls per function, %d functions, call timeout %gs, lost workers %s\n",
                o$seed, o$calls, length(o$functions), o$call_timeout, if (lost_worker_on) "on" else "off (switch)"))
    generic <- setdiff(o$functions, names(generators))
    if (length(generic)) cat("fuzz-layer: generic generator for", paste(generic, collapse = ", "), "\n")
    max_faults <- 5
    run_dir <- file.path(dirname(tempdir()), sprintf("ximra-fuzz-layer-%d", Sys.getpid()))
    dir.create(run_dir, showWarnings = FALSE)
    on.exit(unlink(run_dir, recursive = TRUE), add = TRUE)
    all_faults <- list(); totals <- c(calls = 0, returned = 0, errors = 0, skipped = 0)
    t0 <- proc.time()[["elapsed"]]
    for (fname in o$functions) {
        from <- 1L; codes <- character(); faults <- list(); msgs <- list(); skips <- list()
        t_fun <- proc.time()[["elapsed"]]
        while (from <= o$calls && length(faults) < max_faults) {
            ch <- run_child(o$seed, fname, from, o$calls, o$call_timeout, run_dir)
            codes <- c(codes, ch$codes)
            if (!is.null(ch$out)) {
                for (m in names(ch$out$msgs)) msgs[[m]] <- (msgs[[m]] %||% 0) + ch$out$msgs[[m]]
                for (s in names(ch$out$skips)) skips[[s]] <- (skips[[s]] %||% 0) + ch$out$skips[[s]]
                faults <- c(faults, ch$out$faults)
                break
            }
            fault <- if (ch$hung) list(index = if (is.na(ch$open)) ch$last_done + 1L else ch$open,
                                       what = sprintf("hang: no progress for %gs", o$call_timeout))
                     else list(index = if (is.na(ch$open)) ch$last_done else ch$open,
                               what = "crash: the R process died in this call")
            faults[[length(faults) + 1]] <- fault
            from <- max(fault$index, ch$last_done) + 1L
        }
        n_ret <- sum(codes == "R"); n_err <- sum(codes == "E"); n_skip <- sum(codes == "S")
        totals <- totals + c(length(codes) - n_skip, n_ret, n_err, n_skip)
        for (f in faults) all_faults[[length(all_faults) + 1]] <- c(f, fun = fname, known = is_known(fname, f$what))
        top <- head(sort(unlist(msgs), decreasing = TRUE), 3)
        cat(sprintf("%-22s %5d calls %5d returned %5d errors %4d skipped %d faults %4.0fs%s%s\n", fname,
                    length(codes) - n_skip, n_ret, n_err, n_skip, length(faults), proc.time()[["elapsed"]] - t_fun,
                    if (length(skips)) paste0(" (skipped: ", paste(sprintf("%s %d", names(skips), unlist(skips)), collapse = ", "), ")") else "",
                    if (length(top)) paste0("\n      top errors: ", paste(sprintf("%s (%d)", names(top), top), collapse = "; ")) else ""))
    }
    new_faults <- Filter(function(f) !f$known, all_faults)
    cat(sprintf("fuzz-layer: %d calls, %d returned, %d errors, %d skipped, %d faults (%d known), %.0fs\n",
                totals[["calls"]], totals[["returned"]], totals[["errors"]], totals[["skipped"]],
                length(all_faults), length(all_faults) - length(new_faults), proc.time()[["elapsed"]] - t0))
    # Faults of one kind (the same description up to its numbers) are listed
    # once, with the first reproducers and a count.
    sig <- vapply(all_faults, function(f) paste(f$fun, gsub("[0-9.]+", "#", f$what)), "")
    for (g in unique(sig)) {
        fs <- all_faults[sig == g]
        f <- fs[[1]]
        cat(sprintf("\n%s %s call %s%s: %s\n", if (f$known) "KNOWN" else "FAULT", f$fun,
                    paste(head(vapply(fs, function(x) x$index, 0), 5), collapse = ", "),
                    if (length(fs) > 5) sprintf(" and %d more", length(fs) - 5) else "", f$what))
        cat(sprintf("  replay: Rscript tools/fuzz-layer.R --seed=%d --show=%s:%d\n", o$seed, f$fun, f$index))
        rep <- reproducer(o$seed, f$fun, f$index)
        if (nchar(rep) < 6000 && !f$known) cat(gsub("(^|\n)", "\\1    ", rep), "\n")
    }
    met <- vapply(known_findings, function(k) any(vapply(all_faults, function(f) f$fun %in% k$fun && grepl(k$what, f$what), NA)), NA)
    for (k in known_findings[met]) cat(sprintf("fuzz-layer: known finding met: %s\n", k$where))
    invisible(if (length(new_faults)) 1L else 0L)
}

if (!interactive() && sys.nframe() == 0L) quit(status = fuzz_main(commandArgs(trailingOnly = TRUE)), save = "no")
