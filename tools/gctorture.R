# Protection check: representative calls of every routine run once normally
# and once under gctorture(TRUE), where every allocation collects garbage, so
# an object a routine forgot to protect is freed and reused under it. Both
# runs must give identical results (or the same error) and leave the same
# generator state.
#
#   Rscript tools/gctorture.R [--seed=N] [--calls=N]
#
# The calls are those of tools/fuzz.R: valid ones and some with one argument
# perturbed, each passed both shared (the target is duplicated) and unshared
# (written in place). Exit status: 0 when every pair agrees, 1 otherwise.

fuzz_file <- file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE)[1])), "fuzz.R")
source(fuzz_file)

torture_call <- function(name, args, mode, rng_seed, torture) {
    vars <- sprintf("a%d", seq_along(args))
    env <- new.env()
    for (k in seq_along(args)) assign(vars[k], unserialize(serialize(args[[k]], NULL)), envir = env)
    shared <- lapply(args, function(a) unserialize(serialize(a, NULL)))
    expr <- if (mode == "shared")
        as.call(c(list(as.name("do.call"), as.name(".Call"), c(list(name), shared, PACKAGE = "ximra"), quote = TRUE)))
    else as.call(c(list(as.name(".Call"), name), lapply(vars, as.name), list(PACKAGE = "ximra")))
    set.seed(rng_seed)
    # Only the call itself runs under torture; building the arguments would
    # take far longer and tests nothing of ours.
    res <- tryCatch({
        gctorture(torture)
        r <- suppressWarnings(eval(expr, env))
        gctorture(FALSE)
        r
    }, error = function(e) { gctorture(FALSE); simpleError(conditionMessage(e)) })
    list(res = res, seed = .Random.seed)
}

gctorture_main <- function(argv) {
    seed <- 1L; per_routine <- 10L
    for (a in argv) {
        if (grepl("^--seed=", a)) seed <- as.integer(sub("^--seed=", "", a))
        else if (grepl("^--calls=", a)) per_routine <- as.integer(sub("^--calls=", "", a))
        else stop("unknown argument ", a)
    }
    bad <- 0L; n <- 0L; t0 <- proc.time()[["elapsed"]]
    for (r in seq_along(routines)) {
        name <- names(routines)[r]
        rt <- routines[[name]]
        n_ret <- 0L; n_err <- 0L
        for (i in seq_len(per_routine)) {
            s <- call_seeds(seed + 7L, r, i)
            set.seed(s[1])
            args <- rt$gen()
            # Two in three calls are valid, so that the full paths run.
            if (i %% 3 == 0) args <- perturb(args, 200)
            # calls that are legal but too slow to run, as the fuzzer skips them
            if (!is.null(rt$skip) && isTRUE(tryCatch(rt$skip(args), error = function(e) FALSE)))
                next
            for (mode in c("shared", "unshared")) {
                plain <- torture_call(name, args, mode, s[2], FALSE)
                tortured <- torture_call(name, args, mode, s[2], TRUE)
                n <- n + 1L
                if (inherits(plain$res, "error")) n_err <- n_err + 1L else n_ret <- n_ret + 1L
                if (!identical(plain, tortured)) {
                    bad <- bad + 1L
                    cat(sprintf("MISMATCH %s call %d (%s): %s without gctorture, %s with it\n", name, i, mode,
                                if (inherits(plain$res, "error")) conditionMessage(plain$res) else "a result",
                                if (inherits(tortured$res, "error")) conditionMessage(tortured$res) else "a result"))
                }
            }
        }
        cat(sprintf("%-38s %3d calls %3d returned %3d errors\n", name, 2L * per_routine, n_ret, n_err))
    }
    cat(sprintf("gctorture: %d calls compared, %d mismatches, %.0fs\n", n, bad, proc.time()[["elapsed"]] - t0))
    if (bad) 1L else 0L
}

quit(status = gctorture_main(commandArgs(trailingOnly = TRUE)), save = "no")
