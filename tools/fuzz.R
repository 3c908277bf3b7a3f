# Fuzz run over every registered routine of ximra: each call must return or
# raise an R error with a message; a crash, a hang, an error without a message,
# a changed read-only argument or a result of the wrong shape is a fault.
#
#   Rscript tools/fuzz.R [--seed=N] [--calls=N] [--long] [--routines=a,b,...]
#                        [--call-timeout=SECONDS]
#   Rscript tools/fuzz.R --seed=N --show=ROUTINE:INDEX   print a reproducer
#
# Call INDEX of ROUTINE is a function of the seed alone, so any fault can be
# replayed with --show. Each routine runs in a forked child, so a crash of one
# routine is reported and the run goes on (from the call after the crash).
# Exit status: 0 when no fault, 1 otherwise.

suppressPackageStartupMessages(library(ximra))

# ---------------------------------------------------------------- pools ----

int_pool <- c(NA, 0L, 1L, -1L, 2L, 3L, 7L, 10L, 100L, 46341L, 65536L,
              1073741824L, .Machine$integer.max, -.Machine$integer.max)
dbl_pool <- c(NA, NaN, Inf, -Inf, 0, -0, 1, -1, 0.5, 2.9, -0.5, 1e-300,
              4.9e-324, 1e308, 2^31 - 1, 2^31, -2^31, 2^53, 2^63, 1e10,
              .Machine$double.eps, 3, 1 - 1e-9)

ri <- function(lo, hi) if (hi <= lo) as.integer(lo) else sample.int(hi - lo + 1L, 1L) + as.integer(lo) - 1L
pick <- function(v) v[[sample.int(length(v), 1L)]]
coin <- function(p = 0.5) runif(1) < p

# Lengths 0, 1, small, medium, and now and then up to the routine's cap.
rlen <- function(cap) {
    u <- runif(1)
    n <- if (u < 0.06) 0L else if (u < 0.16) 1L else if (u < 0.5) ri(2, 6)
         else if (u < 0.85) ri(7, 40) else if (u < 0.96) ri(41, 300) else ri(301, cap)
    min(n, cap)
}

rint <- function(n) {
    if (n > 0 && coin(0.1)) return(seq_len(n))  # compact ALTREP sequence
    v <- sample(-3:50, n, replace = TRUE)
    if (n > 0 && coin(0.4)) v[sample.int(n, 1)] <- pick(int_pool)
    as.integer(v)
}
rdbl <- function(n) {
    v <- round(rnorm(n) * 10, sample(0:3, 1))
    if (n > 0 && coin(0.4)) v[sample.int(n, 1)] <- pick(dbl_pool)
    v
}
rvec <- function(type, n) switch(type,
    logical = sample(c(TRUE, FALSE, NA), n, replace = TRUE),
    integer = rint(n),
    double = rdbl(n),
    complex = complex(real = rdbl(n), imaginary = rdbl(n)),
    character = sample(c("a", "bb", "", NA, "\u00e9"), n, replace = TRUE),
    raw = as.raw(sample(0:255, n, replace = TRUE)),
    factor = factor(sample(c("u", "v", NA), n, replace = TRUE)))

# Extents whose product is len, of 1 to 4 dimensions; a zero length may come
# with huge extents, which probes 64-bit products without memory.
rdim <- function(len) {
    k <- ri(1, 4)
    if (len == 0) {
        d <- sample(c(0L, 1L, 3L, 46341L, .Machine$integer.max), k, replace = TRUE)
        d[sample.int(k, 1)] <- 0L
        return(d)
    }
    d <- rep(1L, k)
    rest <- len
    for (i in seq_len(k - 1)) {
        divs <- which(rest %% seq_len(min(rest, 64)) == 0)
        d[i] <- pick(divs)
        rest <- rest %/% d[i]
    }
    d[k] <- rest
    as.integer(d[sample.int(length(d))])
}

# Non-vector objects, made once with environments that serialize the same
# every time, so that the check for modified arguments can compare them.
exotic <- local({
    f <- function(x) x
    fo <- ~ a + b
    environment(f) <- environment(fo) <- globalenv()
    list(quote(sym), f, new.env(parent = emptyenv()), fo, quote(f(x)), sum)
})

robj <- function(cap, depth = 0) {
    n <- rlen(cap)
    kind <- pick(c("NULL", "logical", "integer", "integer", "double", "double",
                   "complex", "character", "list", "raw", "factor", "matrix",
                   "array", "int_scalar", "dbl_scalar", "dbl_scalar", "other"))
    switch(kind,
        "NULL" = NULL,
        list = if (depth > 0) list() else lapply(seq_len(min(n, 4)), function(i) robj(cap, depth + 1)),
        matrix = , array = {
            v <- rvec(pick(c("double", "double", "integer", "logical")), n)
            dim(v) <- if (kind == "matrix" && n > 0) { r <- pick(which(n %% seq_len(n) == 0)); c(r, n %/% r) } else rdim(n)
            v
        },
        int_scalar = pick(int_pool),
        dbl_scalar = pick(dbl_pool),
        other = pick(exotic),
        rvec(kind, n))
}

# ------------------------------------------------------- perturbations -----

keep_attrs <- function(a, b) { attributes(b) <- attributes(a); b }

perturb_elem <- function(a, cap) {
    if (!is.atomic(a) || length(a) == 0) return(robj(cap))
    b <- unclass(a)
    i <- sample.int(length(b), 1)
    v <- b[[i]]
    b[i] <- switch(typeof(b),
        integer = if (!is.na(v) && abs(v) < 1e9 && coin()) v + pick(c(-1L, 1L)) else pick(int_pool),
        double = if (is.finite(v) && coin()) v + pick(c(-1, 1, 0.5)) else pick(dbl_pool),
        logical = pick(c(NA, TRUE, FALSE)),
        character = pick(c(NA, "", "zz")),
        complex = pick(c(NA, complex(real = Inf, imaginary = NaN))),
        raw = as.raw(255),
        b[[i]])
    keep_attrs(a, b)
}

change_type <- function(a) tryCatch(change_type1(a), error = function(e) NULL)
change_type1 <- function(a) {
    to <- pick(c("integer", "double", "logical", "character", "list", "complex", "raw", "factor"))
    suppressWarnings(switch(to,
        integer = as.integer(unclass(a)), double = as.double(unclass(a)),
        logical = as.logical(unclass(a)), character = as.character(unclass(a)),
        list = as.list(a), complex = as.complex(unclass(a)),
        raw = as.raw(pmin(pmax(as.integer(unclass(a)) %|% 0L, 0L), 255L)),
        factor = factor(unclass(a))))
}

# The helpers this script shares with the other fuzzer, beside it in tools/.
local({
    f <- grep("^--file=", commandArgs(FALSE), value = TRUE)
    dir <- if (length(f)) dirname(normalizePath(sub("^--file=", "", f[1L]))) else "tools"
    sys.source(file.path(dir, "fuzz-shared.R"), envir = globalenv())
})

change_length <- function(a, cap) {
    if (is.null(a) || is.function(a) || is.environment(a) || is.name(a) || is.language(a)) return(robj(cap))
    n <- length(a)
    k <- pick(c(0L, 1L, max(n - 1L, 0L), n + 1L, n + ri(2, 10), rlen(cap)))
    b <- unclass(a)
    attributes(b) <- NULL
    length(b) <- k
    # Codes are kept as they are, even those no level matches.
    if (is.factor(a)) b <- structure(b, levels = levels(a), class = "factor")
    b
}

change_dim <- function(a) {
    if (!is.atomic(a) || is.null(a)) return(a)
    if (!is.null(dim(a)) && coin(0.3)) { dim(a) <- NULL; return(a) }
    if (length(a) == 0 && coin()) a <- a[0]
    dim(a) <- rdim(length(a))
    a
}

add_attr <- function(a) {
    if (!is.atomic(a) || is.null(a)) return(a)
    switch(pick(c("names", "class", "tsp")),
        names = { if (length(a)) names(a) <- paste0("n", seq_along(a)) },
        class = { class(a) <- "weird" },
        tsp = { if (length(a)) a <- tryCatch(stats::ts(a), error = function(e) a) })
    a
}

perturb <- function(args, cap) {
    if (length(args) == 0) return(args)
    j <- sample.int(length(args), 1)
    a <- args[[j]]
    # A perturbation R itself refuses (say, time-series attributes that no
    # longer fit) gives way to a random object.
    b <- tryCatch(switch(pick(c("elem", "elem", "elem", "replace", "type", "length", "length",
                       "dim", "int_scalar", "dbl_scalar", "attr")),
        elem = perturb_elem(a, cap),
        replace = robj(cap),
        type = change_type(a),
        length = change_length(a, cap),
        dim = change_dim(a),
        int_scalar = pick(int_pool),
        dbl_scalar = pick(dbl_pool),
        attr = add_attr(a)), error = function(e) robj(cap))
    args[j] <- list(b)
    args
}

# A scalar argument is coerced by the routines, so it comes as integer or as double.
sc <- function(v) if (coin(0.25)) as.double(v) else as.integer(v)

# ------------------------------------------------------- the routines ------
# gen(): arguments of a valid call (sizes small enough that no valid call runs
# long); targets: positions a routine may write; shape(args, res): NULL or a
# complaint about a returned value; skip(args): calls that legitimately run
# long and are not made.

fill_shape <- function(args, res) {
    t <- args[[1]]
    if (typeof(res) != typeof(t) || length(res) != length(t)) "result differs from the target in type or length"
}
matrix_shape <- function(nr, nc) function(args, res) {
    if (!is.double(res) || !identical(dim(res), as.integer(c(nr(args), nc(args)))))
        sprintf("expected a %s x %s double matrix", nr(args), nc(args))
}
plain_double <- function(args, res) if (!is.double(res) || !is.null(attributes(res))) "expected a plain double vector"

routines <- list(
ximra_native_version = list(
    gen = function() list(),
    shape = function(args, res) if (!identical(res, "ximra native interface 0.1")) "wrong version string"),

ximra_fill_tiles_3d = list(cap = 4000, targets = 1, gen = function() {
    A <- sapply(1:3, function(i) ri(1, 6)); S <- sapply(1:3, function(i) ri(1, 6))
    e <- sapply(1:3, function(i) ri(if (coin(0.1)) -1 else 1, min(A[i], S[i])))
    n <- ri(0, 5)
    org <- function(ext, len) as.integer(sapply(seq_len(n), function(t) ri(1, ext - max(len, 1) + 1)))
    list(array(rdbl(prod(A)), A), array(rdbl(prod(S)), S),
         org(A[1], e[1]), org(A[2], e[2]), org(A[3], e[3]),
         org(S[1], e[1]), org(S[2], e[2]), org(S[3], e[3]), as.integer(e))
}, shape = fill_shape),

ximra_fill_tiles_3d_random = list(cap = 4000, targets = 1, gen = function() {
    A <- sapply(1:3, function(i) ri(1, 6)); S <- sapply(1:3, function(i) ri(1, 6))
    e <- sapply(1:3, function(i) ri(if (coin(0.1)) -1 else 1, min(A[i], S[i])))
    n <- ri(0, 5)
    org <- function(ext, len) as.integer(sapply(seq_len(n), function(t) ri(1, ext - max(len, 1) + 1)))
    cand <- function(ext, len) as.integer(sapply(seq_len(ri(1, 4)), function(t) ri(1, ext - max(len, 1) + 1)))
    list(array(rdbl(prod(A)), A), array(rdbl(prod(S)), S),
         org(A[1], e[1]), org(A[2], e[2]), org(A[3], e[3]),
         cand(S[1], e[1]), cand(S[2], e[2]), cand(S[3], e[3]), as.integer(e))
}, shape = fill_shape),

ximra_regen_atom_fill = list(cap = 20000, targets = 1, gen = function() {
    type <- pick(c("logical", "integer", "double", "complex", "character", "raw", "factor"))
    ns <- ri(0, 50)
    nb <- ri(0, 8)
    starts <- as.integer(sapply(seq_len(nb), function(k) ri(1, ns + 1)))
    lens <- as.integer(sapply(seq_len(nb), function(k) ri(0, ns - starts[k] + 1)))
    draws <- if (nb) as.integer(sample.int(nb, ri(0, 10), replace = TRUE)) else integer(0)
    x <- rvec(type, ns)
    list(rvec(type, sum(lens[draws]) + ri(0, 3)), x, starts, lens, draws)
}, shape = fill_shape),

ximra_regen_atom_draw_fill = list(cap = 20000, targets = 1, gen = function() {
    type <- pick(c("logical", "integer", "double", "complex", "character", "raw", "factor"))
    ns <- ri(1, 50)
    nb <- ri(1, 8)
    starts <- as.integer(sapply(seq_len(nb), function(k) ri(1, ns)))
    lens <- as.integer(sapply(seq_len(nb), function(k) ri(if (coin(0.2)) 0 else 1, ns - starts[k] + 1)))
    if (all(lens == 0)) lens[1] <- 1L
    total <- ri(0, 60)
    list(rvec(type, max(total - 1 + max(lens), 0) + ri(0, 3)), rvec(type, ns), starts, lens,
         if (coin(0.2)) total + 0.9 else sc(total))
}, shape = fill_shape),

ximra_genmm1_path = list(cap = 20000, gen = function() {
    n <- ri(0, 100)
    list(rexp(n), rexp(n, 1.2), if (coin()) NULL else rnorm(ri(1, 2)), sc(ri(-1, n + 1)))
}, shape = matrix_shape(function(a) length(a[[1]]) + 1, function(a) 1)),

ximra_genetarch_path = list(cap = 20000, gen = function() {
    list(rnorm(ri(0, 100)), rnorm(ri(1, 2)) / 2, rnorm(ri(1, 2)) / 2, abs(rnorm(ri(1, 2))) / 4)
}, shape = matrix_shape(function(a) length(a[[1]]) + 1, function(a) 1)),

ximra_theta_rb_submax = list(cap = 20000, gen = function() {
    atom <- round(rnorm(1), 1)
    x <- round(rnorm(ri(0, 100)), 1)
    if (length(x)) x[sample.int(length(x), ri(0, length(x)))] <- atom
    list(x, c(atom, if (coin(0.2)) rnorm(1)))
}, shape = plain_double),

ximra_naradamar_direct = list(cap = 200, gen = function() {
    list(rnorm(ri(0, 20)), rnorm(ri(0, 20)), rnorm(ri(2, 40)), abs(rnorm(1)) + 0.1)
}, shape = matrix_shape(function(a) length(a[[1]]), function(a) length(a[[2]]))),

ximra_epsilon_stats = list(cap = 2000, gen = function() {
    nr <- ri(0, 10); nc <- if (coin(0.8)) nr else ri(0, 10)
    n <- ri(2, 50)
    list(sort(rnorm(nr + ri(0, 2))), matrix(abs(rnorm(nr * nc)), nr, nc), rnorm(n),
         rnorm(1), abs(rnorm(ri(0, 5))), abs(rnorm(n - 1 + ri(0, 2))) + 0.01)
}, shape = function(args, res) {
    if (!is.list(res) || !identical(names(res), c("delta", "N_eps")) ||
        !all(vapply(res, function(v) is.double(v) && length(v) == length(args[[5]]), NA)))
        "expected list(delta, N_eps) with one value per radius"
}),

ximra_theta_submax = list(cap = 20000, gen = function() {
    n <- ri(1, 60)
    reg <- switch(pick(c("logical", "integer", "double")),
        logical = sample(c(TRUE, FALSE, NA), n - 1, replace = TRUE, prob = c(3, 6, 1)),
        integer = sample(c(0L, 1L, 2L, NA), n - 1, replace = TRUE, prob = c(6, 3, 1, 1)),
        double = sample(c(0, 1, -0, NaN), n - 1, replace = TRUE, prob = c(6, 3, 1, 1)))
    list(rnorm(n), reg, rnorm(ri(1, 2)) - 1, rnorm(ri(1, 2)) + 1)
}, shape = plain_double),

ximra_sieve_reconstruct = list(cap = 20000, targets = 1, gen = function() {
    n <- ri(2, 100); p <- ri(1, min(n - 1, 10))
    list(numeric(n), rnorm(n + ri(0, 2)), rnorm(p + ri(0, 2)) / p, rnorm(n + ri(0, 2)), sc(p))
}, shape = fill_shape),

ximra_seasonal_acf_default = list(cap = 2000, gen = function() {
    P <- ri(1, 12); N <- ri(0, 10)
    tau <- vapply(seq_len(ri(0, 5)), function(i) ri(0, 2 * P), 0L)
    list(rnorm(N * P + max(c(tau, 0)) + ri(0, 2)), if (coin(0.3)) tau + 0.5 else as.integer(tau),
         sc(P), rnorm(P + ri(0, 2)), sc(N))
}, shape = function(args, res) if (!is.double(res) || length(dim(res)) != 2) "expected a double matrix"),

ximra_mark_boot_path = list(cap = 150, targets = 1, gen = function() {
    n <- ri(1, 60)
    list(numeric(n + ri(0, 3)), rnorm(n), if (coin(0.25)) sc(1) else abs(rnorm(1)) + 0.05)
}, shape = fill_shape),

ximra_blockboot_fixed_draw_fill = list(cap = 20000, targets = 1, gen = function() {
    nx <- ri(1, 60)
    nonoverlap <- pick(list(TRUE, FALSE, NA, 1L, 0))
    block_len <- ri(1, nx)
    n_starts <- if (isFALSE(as.logical(nonoverlap))) nx - block_len + 1L else nx %/% block_len
    if (coin(0.2)) n_starts <- n_starts + ri(1, 3)
    n_blocks <- ri(1, 20)
    list(numeric(n_blocks * block_len + ri(0, 3)), rnorm(nx), sc(n_starts), sc(block_len),
         sc(n_blocks), nonoverlap)
}, shape = fill_shape),

ximra_fieldbootP_random_fill = list(cap = 4000, targets = 1, gen = function() {
    k <- ri(2, 3); method <- ri(1, 3)
    d <- sapply(seq_len(k), function(i) ri(1, 6)); b <- sapply(seq_len(k), function(i) ri(1, d[i]))
    S <- if (method == 3) d + b - 1L else d + sapply(seq_len(k), function(i) ri(0, 1))
    A <- sapply(seq_len(k), function(i) ri(0, 9))
    list(array(rdbl(prod(A)), A), array(rdbl(prod(S)), S), as.integer(d), as.integer(b),
         if (coin(0.2)) as.double(method) else method)
}, shape = fill_shape),

ximra_seasonal_block_draw_fill = list(cap = 20000, targets = 1, gen = function() {
    P <- ri(1, 12); C <- ri(1, 6); L <- ri(1, 2 * P)
    nx <- P * C + L + ri(0, P)
    counts <- as.integer(pmax(floor((nx - L - (seq_len(P) - 1)) / P) + 1, 0))
    if (coin(0.2)) counts <- counts + 1L
    m <- ri(1, 15)
    list(numeric(m * L + ri(0, 3)), rnorm(nx), as.integer(sample.int(P, m, replace = TRUE)),
         c(counts, rint(ri(0, 2))), sc(P), sc(L), pick(list(TRUE, FALSE, NA)))
}, shape = fill_shape),

ximra_blockboot_stationary_draw_fill = list(cap = 20000, targets = 1, gen = function() {
    n <- ri(1, 50); out_len <- ri(1, 200)
    # 1 - 1e-4: about 10^4 zero draws drawn again per block
    p <- pick(list(runif(1), 0.5, 0.05, 0.95, 1e-300, 1e-10, 1 - 1e-4))
    list(numeric(out_len + ri(0, 3)), rnorm(2 * n + if (coin()) out_len else ri(0, 3)),
         sc(n), sc(out_len), p)
},
# p just below 1 redraws zero lengths about 1/(1 - p) times per block: above
# 1 - 1e-6 a call is legal but slow (the R layer sends such block lengths to
# the i.i.d. bootstrap), so such calls are not made.
skip = function(args) {
    a <- args[[5]]
    if (!is.atomic(a) || !length(a)) return(FALSE)
    # As Rf_asReal reads it: the real part of a complex, a string parsed.
    p <- suppressWarnings(as.double(if (is.complex(a)) Re(a[1]) else unclass(a)[1]))
    !is.na(p) && p > 1 - 1e-6 && p < 1
}, shape = fill_shape),

ximra_local_block_draw_fill = list(cap = 20000, targets = 1, gen = function() {
    n <- ri(1, 50)
    list(numeric(ri(0, 200)), rnorm(n), sc(ri(1, n)), sc(pick(list(0L, ri(0, n), ri(n, 3 * n)))))
}, shape = fill_shape),

ximra_tapered_block_draw_fill = list(cap = 20000, targets = 1, gen = function() {
    n <- ri(1, 50); x <- rnorm(n)
    list(numeric(ri(0, 200)), x, runif(ri(1, n)), pick(list(0, mean(x), rnorm(1))))
}, shape = fill_shape),

ximra_check_interrupt = list(
    gen = function() list(),
    shape = function(args, res) if (!is.null(res)) "expected NULL"),

ximra_cmrg_draws = list(cap = 2000, gen = function() {
    kind <- ri(0, 6)
    param <- switch(kind + 1L, 0, pick(list(ri(1, 100), 2^31, 3e9, 1)), 0, 0,
                    pick(list(runif(1) * 20, 0, 1e4, 1e15)), pick(list(runif(1), 1, 1e-300, 0.05)),
                    pick(list(runif(1), 1e-300, 1 - 1e-16)))
    list(lecuyer_seed(), sc(ri(0, 200)), sc(kind), param)
}, shape = function(args, res) {
    if (!is.list(res) || length(res) != 2L || !is.double(res[[1]]) || !is.integer(res[[2]]) ||
        length(res[[2]]) != 7L) "expected list(values, seed)"
}),

ximra_native_replicates = list(cap = 2000, gen = function() {
    n <- ri(2, 40); p <- if (coin(0.3)) ri(2, 3) else 1L
    data <- if (p > 1 || coin(0.2)) matrix(rnorm(n * p), n, p) else rnorm(n)
    n_out <- if (coin(0.8)) n else ri(1, 3 * n)
    settings <- engine_plan_case(n, n_out)
    # Inner resamples: the columns of a matrix are the series.
    n_chunks <- ri(0, 3)
    sizes <- as.integer(sample(0:60, n_chunks, replace = TRUE))
    if (coin(0.3)) {
        settings$inner <- ri(1, 30)
        p <- max(1L, sum(sizes))
        data <- matrix(rnorm(n * p), n, p)
    }
    if (coin(0.3)) settings$keep_indices <- TRUE
    # The xoshiro streams: one per replicate, numbered from stream_first.
    if (coin(0.4)) {
        settings$stream_first <- pick(list(0, ri(0, 1e6), -1, 2^60))
        settings$stream_seed <- pick(list(lecuyer_seed(), 1:3, NULL))
    }
    # A plan with a field missing, or unnamed.
    if (coin(0.05)) settings <- settings[-ri(1, 10)]
    if (coin(0.03)) settings <- unname(settings)
    kind <- if (p > 1 && identical(settings$inner, 0)) pick(list(0L, 1L, 4L, 5L)) else ri(0, 8)
    params <- switch(as.character(kind), `5` = runif(ri(1, 3)),
                     `6` = , `7` = as.double(sample.int(n_out, ri(1, 3), replace = TRUE) - 1L),
                     numeric(0))
    seeds <- matrix(as.integer(unlist(lapply(seq_len(n_chunks), function(i) lecuyer_seed()))),
                    nrow = 7L)
    list(data, settings, seeds, sizes, list(kind, params), sc(ri(1, 4)))
},
# Long resamples or many replicates are legal but cost their time and memory.
skip = function(args) {
    s <- args[[2]]
    sizes <- args[[4]]
    num <- function(v) if (is.numeric(v) && length(v) == 1L && is.finite(v)) max(v, 1) else 1
    n_out <- if (is.list(s)) num(s$n_out) else 1
    inner <- if (is.list(s)) num(s$inner) else 1
    reps <- if (is.integer(sizes) && length(sizes)) sum(pmax(as.double(sizes), 0), na.rm = TRUE) else 0
    n_out > 1e6 || reps * inner * n_out > 1e8
}, shape = function(args, res) {
    if (is.list(res) && length(res) == 2L) res <- res[[1L]]
    if (!is.null(res) && !(is.double(res) && is.matrix(res))) "expected a double matrix or NULL"
}),

ximra_stream_block_fill = list(cap = 5000, targets = 1, gen = function() {
    n <- ri(1, 40)
    x <- rnorm(pick(list(n, 2 * n, n + ri(0, 40), ri(0, 3))))
    n_out <- if (coin(0.8)) n else ri(1, 3 * n)
    plan <- engine_plan_case(n, n_out)
    count <- ri(1, 4)
    rows <- min(200, if (plan$scheme == 0) plan$n_blocks * plan$block_len else n_out, na.rm = TRUE)
    with_blocks <- pick(list(FALSE, TRUE, NA))
    list(numeric(ri(0, count * rows + 3)), x, plan, pick(list(lecuyer_seed(), 1:7, 1:3)),
         pick(list(0, ri(0, 1e6), -1, 2^60, NA)), sc(pick(list(count, 0L, NA))), with_blocks)
}, skip = function(args) {
    count <- suppressWarnings(as.double(args[[6]]))
    length(count) == 1L && !is.na(count) && count > 1e4
}, shape = function(args, res) {
    if (is.list(res)) blocks_shape(args, res) else fill_shape(args, res)
}),

ximra_native_series = list(cap = 2000, gen = function() {
    n <- ri(1, 40)
    values <- pick(list(matrix(rnorm(n * ri(0, 5)), n), rnorm(n), matrix(c(rnorm(n), NA, Inf), n + 2L)))
    # Blocks of one series: starts and lengths, some past the end or empty.
    blocks <- if (coin(0.5)) {
        per <- ri(0, 3); k <- ri(0, 4)
        lens <- matrix(sample(0:(2 * n), per * k, replace = TRUE), per, k)
        if (coin(0.7) && per > 0 && k > 0) lens[] <- rep(lens[, 1L], k)
        list(matrix(sample.int(n + 1L, per * k, replace = TRUE), per, k), lens)
    }
    len <- if (is.null(blocks) || !ncol(blocks[[2]])) NROW(values) else max(1, sum(blocks[[2]][, 1]))
    kind <- ri(0, 8)
    params <- switch(as.character(kind), `5` = pick(list(runif(ri(1, 3)), c(0, 1), -0.5)),
                     `6` = , `7` = as.double(sample.int(len + 1L, ri(1, 3), replace = TRUE) - 1L),
                     numeric(0))
    list(if (!is.null(blocks) && coin(0.8)) as.vector(values) else values, list(kind, params), blocks)
}, shape = function(args, res) {
    if (!is.null(res) && !(is.double(res) && is.matrix(res))) "expected a double matrix or NULL"
})
)

# The fills that also report their blocks take the calls of their plain fill:
# the same checks and draws, with list(y, starts, lens) back.
blocks_shape <- function(args, res) {
    if (!is.list(res) || !identical(names(res), c("y", "starts", "lens")) ||
        !is.integer(res$starts) || !is.integer(res$lens) || length(res$starts) != length(res$lens))
        return("expected list(y, starts, lens) of integer blocks")
    fill_shape(args, res$y)
}
routines$ximra_stationary_blocks_draw_fill <-
    modifyList(routines$ximra_blockboot_stationary_draw_fill, list(shape = blocks_shape))
routines$ximra_regen_blocks_draw_fill <-
    modifyList(routines$ximra_regen_atom_draw_fill, list(shape = blocks_shape))

# The engine's plan of a fixed or stationary scheme on a series of n rows,
# named as the engine reads it; now and then a value out of range.
engine_plan_case <- function(n, n_out) {
    plan <- list(scheme = 0L, n_starts = 0, block_len = 0, n_blocks = 0, n_out = n_out,
                 nonoverlap = FALSE, p = 0, inner = 0, keep_indices = FALSE, stream_first = -1)
    if (coin(0.4)) {
        plan$scheme <- 1L
        plan$n_starts <- n
        plan$p <- pick(list(runif(1), 0.5, 1 / n, 1e-300, 1))
    } else {
        l <- ri(1, n)
        type <- ri(1, 3)
        plan$n_starts <- switch(type, n - l + 1, n, n %/% l)
        plan$block_len <- l
        plan$n_blocks <- ceiling(n_out / l)
        plan$nonoverlap <- type == 3
    }
    if (coin(0.05)) plan[[pick(list("n_starts", "block_len", "n_blocks", "n_out", "p"))]] <-
        pick(list(0, -1, NA, 3e9, 2^31))
    plan
}

# A valid L'Ecuyer-CMRG .Random.seed.
lecuyer_seed <- function() {
    c(10407L, as.integer(sample.int(2147483647L, 6L) - 1L) * sample(c(-1L, 1L), 6L, replace = TRUE))
}

# ---------------------------------------------------------- one call ------

call_seeds <- function(seed, r, i) {
    base <- (as.double(seed) * 1009 + r * 1000003 + i * 7919) %% 2147483647
    c(as.integer(base), as.integer((base + 1) %% 2147483647))
}

# The registered routines, in registration order, as the package's routine
# list gives them: every one must have a generator above, of its arity, and
# no generator may be left without its routine.
routine_list <- function() {
    path <- system.file("include", "ximra_routines.h", package = "ximra")
    if (!nzchar(path)) path <- file.path("inst", "include", "ximra_routines.h")
    lines <- grep("^ROUTINE\\(", readLines(path), value = TRUE)
    setNames(as.integer(sub("^ROUTINE\\([^,]+, *([0-9]+)\\).*", "\\1", lines)),
             sub("^ROUTINE\\(([^,]+),.*", "\\1", lines))
}
local({
    listed <- routine_list()
    missing_gen <- setdiff(names(listed), names(routines))
    if (length(missing_gen)) stop("fuzz: no generator for ", paste(missing_gen, collapse = ", "), call. = FALSE)
    unknown <- setdiff(names(routines), names(listed))
    if (length(unknown)) stop("fuzz: generators for unregistered ", paste(unknown, collapse = ", "), call. = FALSE)
    set.seed(1)
    arity <- vapply(names(listed), function(nm) length(routines[[nm]]$gen()), 1L)
    wrong <- names(listed)[arity != listed]
    if (length(wrong)) stop("fuzz: generators of the wrong arity for ", paste(wrong, collapse = ", "), call. = FALSE)
    routines <<- routines[names(listed)]
})

# The arguments of call i of routine r, and how they are passed: "shared" (the
# list also holds them, so every target must be duplicated) or "unshared"
# (each argument is its own object bound to one variable, so targets are
# written in place; read-only arguments must still come back unchanged).
make_call <- function(seed, r, i) {
    rt <- routines[[r]]
    s <- call_seeds(seed, r, i)
    set.seed(s[1])
    cap <- if (is.null(rt$cap)) 1000 else rt$cap
    args <- rt$gen()
    u <- runif(1)
    if (u < 0.15) {
        # valid call
    } else if (u < 0.9) {
        for (k in seq_len(if (coin(0.8)) 1 else ri(2, 3))) args <- perturb(args, cap)
    } else if (u < 0.97) {
        args <- lapply(args, function(a) robj(cap))
    } else if (length(args) && coin()) {
        args <- args[-length(args)]  # wrong count: the host refuses it
    } else {
        args <- c(args, list(1L))
    }
    # Now and then the first argument is passed again as the second (a target
    # that is also its own source): the routine must see it as shared.
    list(args = args, mode = if (coin()) "shared" else "unshared", rng_seed = s[2],
         alias = length(args) >= 2 && coin(0.05),
         skip = !is.null(rt$skip) && isTRUE(tryCatch(rt$skip(args), error = function(e) FALSE)))
}
`%||%` <- function(a, b) if (is.null(a)) b else a

run_call <- function(name, call, tlim) {
    args <- call$args
    snapshot <- serialize(args, NULL)
    env <- new.env()
    vars <- sprintf("a%d", seq_along(args))
    for (k in seq_along(args)) assign(vars[k], unserialize(serialize(args[[k]], NULL)), envir = env)
    if (call$mode == "unshared" && call$alias) vars[2] <- vars[1]
    expr <- as.call(c(list(as.name(".Call"), name), lapply(vars, as.name), list(PACKAGE = "ximra")))
    set.seed(call$rng_seed)
    setTimeLimit(elapsed = tlim, transient = TRUE)
    res <- tryCatch(suppressWarnings(
        if (call$mode == "shared") do.call(.Call, c(list(name), args, PACKAGE = "ximra"), quote = TRUE)
        else eval(expr, env)), error = function(e) e)
    setTimeLimit(elapsed = Inf)
    fault <- NULL
    if (inherits(res, "error")) {
        msg <- conditionMessage(res)
        if (!nzchar(msg)) fault <- "error without a message"
        else if (grepl("time limit", msg, fixed = TRUE)) fault <- "hang: call exceeded the time limit"
    } else {
        msg <- NULL
        passed <- args
        if (call$mode == "unshared" && call$alias) passed[2] <- passed[1]
        fault <- routines[[name]]$shape(passed, res)
    }
    if (is.null(fault)) {
        before <- unserialize(snapshot)
        ro <- setdiff(seq_along(args), routines[[name]]$targets)
        changed <- if (call$mode == "shared") !same(before, args)
                   else if (call$alias) !(1 %in% routines[[name]]$targets) &&
                                        !same(before[1], list(get(vars[1], envir = env)))
                   else !same(before[ro], lapply(vars[ro], get, envir = env))
        if (changed) fault <- sprintf("an argument passed %s was modified", call$mode)
    }
    list(code = if (!is.null(fault)) "F" else if (!is.null(msg)) "E" else "R", msg = msg, fault = fault)
}

# Environments and closures are never identical() to their copies, so they
# are compared as bytes; vectors by value (a sorted ALTREP wrapper loses its
# sortedness flag, not its values, when a routine takes its data pointer).
same <- function(a, b) {
    if (is.environment(a) || is.function(a)) identical(serialize(a, NULL), serialize(b, NULL))
    else if (is.list(a) && is.list(b) && length(a) == length(b))
        identical(attributes(a), attributes(b)) && all(vapply(seq_along(a), function(k) same(a[[k]], b[[k]]), NA))
    else identical(a, b)
}

reproducer <- function(seed, name, i) {
    call <- make_call(seed, match(name, names(routines)), i)
    dep <- function(v) paste(deparse(v, control = "exact", width.cutoff = 100L), collapse = "\n")
    vars <- sprintf("a%d", seq_along(call$args))
    if (call$mode == "unshared" && call$alias) vars[2] <- vars[1]
    lines <- c("library(ximra)",
        if (call$mode == "shared") paste0("args <- ", dep(call$args))
        else paste0(unique(vars), " <- ", vapply(call$args[!duplicated(vars)], dep, "")),
        sprintf("set.seed(%d)", call$rng_seed),
        if (call$mode == "shared") sprintf("r <- do.call(.Call, c(list(\"%s\"), args, PACKAGE = \"ximra\"), quote = TRUE)", name)
        else sprintf(".Call(\"%s\", %s, PACKAGE = \"ximra\")", name, paste(vars, collapse = ", ")))
    paste(lines, collapse = "\n")
}

# ------------------------------------------------------------- worker -----

# Runs calls from..to of one routine; writes "i " once call i is built and its
# outcome code after it, so that the parent can name the call that crashed or
# hung. Collecting garbage now and then shows up a heap that a call corrupted.
worker <- function(seed, r, from, to, progress, tlim, gc_every) {
    con <- file(progress, "a")
    name <- names(routines)[r]
    msgs <- list(); faults <- list()
    for (i in seq.int(from, to)) {
        call <- make_call(seed, r, i)
        cat(i, "", file = con); flush(con)
        if (call$skip) { cat("S\n", file = con); flush(con); next }
        out <- run_call(name, call, tlim)
        if (!is.null(out$msg)) msgs[[out$msg]] <- (msgs[[out$msg]] %||% 0) + 1
        if (!is.null(out$fault)) faults[[length(faults) + 1]] <- list(index = i, what = out$fault)
        cat(out$code, "\n", file = con); flush(con)
        if (i %% gc_every == 0) invisible(gc())
    }
    invisible(gc())
    close(con)
    list(msgs = msgs, faults = faults)
}

# Runs a worker in a forked child, so that a crash leaves the parent intact,
# and kills it when its progress file stops growing for call_timeout seconds.
run_child <- function(seed, r, from, to, gc_every, call_timeout, run_dir) {
    progress <- tempfile("progress-", tmpdir = run_dir)
    job <- parallel::mcparallel(worker(seed, r, from, to, progress, call_timeout / 2, gc_every),
                                silent = FALSE)
    await_child(job, progress, call_timeout, from)
}

# A crash between calls comes from a heap that an earlier call corrupted:
# the calls since the last collection are run again, collecting after each,
# to find the one that did it.
blame_corruption <- function(seed, r, first, last, call_timeout, run_dir) {
    again <- run_child(seed, r, first, last, 1L, call_timeout, run_dir)
    if (!is.null(again$out)) return(list(index = last, what = sprintf(
        "crash between calls: the heap was corrupted by one of calls %d to %d (not reproduced alone)", first, last)))
    at <- if (is.na(again$open)) again$last_done else again$open
    list(index = at, what = "crash: this call corrupts the heap (found by collecting after each call)")
}

# --------------------------------------------------------------- main -----

parse_opts <- function(argv) {
    o <- list(seed = 1L, calls = 2000L, routines = names(routines), call_timeout = 30, show = NULL)
    for (opt in read_options(argv)) {
        key <- opt$key; val <- opt$val
        switch(key,
            seed = o$seed <- as.integer(val),
            calls = o$calls <- as.integer(val),
            long = o$calls <- 50000L,
            routines = o$routines <- strsplit(val, ",")[[1]],
            "call-timeout" = o$call_timeout <- as.numeric(val),
            show = o$show <- val,
            stop("unknown option --", key))
    }
    bad <- setdiff(o$routines, names(routines))
    if (length(bad)) stop("unknown routine ", paste(bad, collapse = ", "))
    o
}

fuzz_main <- function(argv) {
    o <- parse_opts(argv)
    if (!is.null(o$show)) {
        sp <- strsplit(o$show, ":", fixed = TRUE)[[1]]
        cat(reproducer(o$seed, sp[1], as.integer(sp[2])), "\n")
        return(invisible(0L))
    }
    cat(sprintf("fuzz: seed %d, %d calls per routine, call timeout %gs\n", o$seed, o$calls, o$call_timeout))
    max_faults <- 5
    gc_every <- 50L
    # Not under tempdir(): a child that aborts removes that directory.
    run_dir <- file.path(dirname(tempdir()), sprintf("ximra-fuzz-%d", Sys.getpid()))
    dir.create(run_dir, showWarnings = FALSE)
    on.exit(unlink(run_dir, recursive = TRUE), add = TRUE)
    rows <- list(); all_faults <- list(); stubs <- character()
    t0 <- proc.time()[["elapsed"]]
    for (name in o$routines) {
        r <- match(name, names(routines))
        from <- 1L; codes <- character(); faults <- list(); msgs <- list()
        while (from <= o$calls && length(faults) < max_faults) {
            ch <- run_child(o$seed, r, from, o$calls, gc_every, o$call_timeout, run_dir)
            codes <- c(codes, ch$codes)
            if (!is.null(ch$out)) {
                for (m in names(ch$out$msgs)) msgs[[m]] <- (msgs[[m]] %||% 0) + ch$out$msgs[[m]]
                faults <- c(faults, ch$out$faults)
                break
            }
            fault <- if (ch$hung) list(index = if (is.na(ch$open)) ch$last_done + 1L else ch$open,
                                       what = sprintf("hang: no progress for %gs", o$call_timeout))
                     else if (!is.na(ch$open)) list(index = ch$open, what = "crash: the R process died in this call")
                     else blame_corruption(o$seed, r, max(from, ch$last_done - gc_every + 1L), ch$last_done,
                                           o$call_timeout, run_dir)
            faults[[length(faults) + 1]] <- fault
            from <- max(fault$index, ch$last_done) + 1L
        }
        if (identical(names(msgs), "not implemented")) stubs <- c(stubs, name)
        n_ret <- sum(codes == "R"); n_err <- sum(codes == "E"); n_skip <- sum(codes == "S")
        rows[[name]] <- data.frame(routine = name, calls = length(codes) - n_skip, returned = n_ret,
                                   errors = n_err, skipped = n_skip, faults = length(faults))
        for (f in faults) all_faults[[length(all_faults) + 1]] <- c(f, routine = name)
        top <- head(sort(unlist(msgs), decreasing = TRUE), 4)
        cat(sprintf("%-38s %6d calls %6d returned %6d errors %4d skipped %d faults%s\n", name,
                    length(codes) - n_skip, n_ret, n_err, n_skip, length(faults),
                    if (length(top)) paste0("\n      top errors: ", paste(sprintf("%s (%d)", names(top), top), collapse = "; ")) else ""))
    }
    tab <- do.call(rbind, rows)
    cat(sprintf("fuzz: %d calls, %d returned, %d errors, %d skipped, %d faults, %.0fs\n",
                sum(tab$calls), sum(tab$returned), sum(tab$errors), sum(tab$skipped),
                length(all_faults), proc.time()[["elapsed"]] - t0))
    if (length(stubs)) cat("fuzz: still stubs (\"not implemented\"):", paste(stubs, collapse = ", "), "\n")
    for (f in all_faults) {
        cat(sprintf("\nFAULT %s call %d: %s\n  replay: Rscript tools/fuzz.R --seed=%d --show=%s:%d\n",
                    f$routine, f$index, f$what, o$seed, f$routine, f$index))
        rep <- reproducer(o$seed, f$routine, f$index)
        if (nchar(rep) < 3000) cat(gsub("(^|\n)", "\\1    ", rep), "\n")
    }
    invisible(if (length(all_faults)) 1L else 0L)
}

if (!interactive() && sys.nframe() == 0L) quit(status = fuzz_main(commandArgs(trailingOnly = TRUE)), save = "no")
