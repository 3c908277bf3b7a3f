# The replicate engine: the batch path, the streams shared by every way of
# running the chunks, lost workers, errors in the statistic, the progress bar
# and socket workers that load the package from the session's library.

# Every value of every resample, so that a comparison compares the resamples
# themselves: one at a time, a row of the resample's values; in a batch, one
# row per column (the resample index is the last dimension of the batch).
# Padded to one length, as a resample may be shorter than the data.
pad <- 6000L
all_values <- function(y) {
    if (is.data.frame(y)) y <- as.matrix(y)
    c(as.vector(y), rep(NA, pad - length(y)))
}
all_values_batch <- function(Y) {
    d <- dim(Y)
    v <- matrix(as.vector(Y), ncol = d[length(d)])
    t(rbind(v, matrix(NA, pad - nrow(v), ncol(v))))
}

set.seed(1)
w_queue <- mm1_path(300, 0.7, 1)
int_series <- as.integer(Nile)
two_series <- cbind(up = as.numeric(Nile), down = rev(as.numeric(Nile)))
cube <- array(seq_len(9 * 10 * 6) + 0.5, c(9, 10, 6))
vol <- volcano
dimnames(vol) <- list(paste0("r", seq_len(nrow(vol))), paste0("c", seq_len(ncol(vol))))

# Each case: the call, with `stat` and `bat` standing for the statistic and
# the batch flag. R = 120 spans three chunks, the last one short.
engine_cases <- list(
    moving = quote(ts_boot(Nile, stat, 120, 7, "moving", batch = bat)),
    `moving, n not a multiple of l` = quote(ts_boot(Nile, stat, 120, 7, "moving", n.sim = 95, batch = bat)),
    circular = quote(ts_boot(Nile, stat, 120, 9, "circular", batch = bat)),
    nonoverlapping = quote(ts_boot(Nile, stat, 120, 6, "nonoverlapping", batch = bat)),
    stationary = quote(ts_boot(Nile, stat, 120, 6.5, "stationary", batch = bat)),
    `stationary, mean length 1` = quote(ts_boot(Nile, stat, 120, 1, "stationary", batch = bat)),
    seasonal = quote(ts_boot(nottem, stat, 120, sim = "seasonal", batch = bat)),
    regen = quote(ts_boot(w_queue, stat, 120, sim = "regen", atom = 0, batch = bat)),
    markov = quote(ts_boot(log10(lynx), stat, 120, sim = "markov", h = 0.2, batch = bat)),
    `sieve, order 0` = quote(ts_boot(LakeHuron, stat, 120, sim = "sieve", order = 0, batch = bat)),
    `sieve, order 2` = quote(ts_boot(LakeHuron, stat, 120, sim = "sieve", order = 2, batch = bat)),
    integer = quote(ts_boot(int_series, stat, 120, 5, "moving", batch = bat)),
    `matrix series` = quote(ts_boot(two_series, stat, 120, 5, "circular", batch = bat)),
    `data frame` = quote(ts_boot(as.data.frame(two_series), stat, 120, 5, "stationary", batch = bat)),
    `matrix sieve` = quote(ts_boot(two_series, stat, 120, sim = "sieve", order = 1, batch = bat)),
    scramble = quote(ts_boot(Nile, stat, 120, sim = "scramble", batch = bat)),
    `post-blackened` = quote(ts_boot(Nile, stat, 120, 10, "moving", batch = bat,
                                     ran.gen = function(y, n, a) rev(y))),
    `field, 2-D` = quote(field_boot(vol, stat, 120, "moving", c(9, 7), batch = bat)),
    `field, 2-D cut` = quote(field_boot(volcano, stat, 120, "circular", c(9, 7), dim_out = c(50, 40),
                                        batch = bat)),
    `field, 3-D` = quote(field_boot(cube, stat, 120, "nonoverlapping", c(3, 4, 2), batch = bat))
)

run_case <- function(cs, batch, seed = 21) {
    env <- list2env(list(stat = if (batch) all_values_batch else all_values, bat = batch),
                    parent = environment())
    set.seed(seed)
    b <- eval(cs, env)
    list(b = b, seed = .Random.seed)
}

test_that("a batch draws the same resamples as one resample at a time, for every scheme", {
    for (nm in names(engine_cases)) {
        one <- run_case(engine_cases[[nm]], FALSE)
        many <- run_case(engine_cases[[nm]], TRUE)
        expect_identical(many$b$t, one$b$t, info = nm)
        expect_identical(unname(many$b$t0), unname(one$b$t0), info = nm)
        expect_identical(many$seed, one$seed, info = nm)
        expect_identical(dim(one$b$t)[1L], 120L, info = nm)
    }
})

test_that("resample_columns() gives the plan's resamples one after another", {
    plans <- list(
        moving = scheme_plan(Nile, "moving", 7, n = 95),
        stationary = scheme_plan(Nile, "stationary", 4.5),
        seasonal = scheme_plan(nottem, "seasonal"),
        regen = scheme_plan(w_queue, "regen", atom = 0),
        markov = scheme_plan(log10(lynx), "markov", h = 0.2),
        sieve = scheme_plan(LakeHuron, "sieve", order = 1),
        integer = scheme_plan(int_series, "circular", 5)
    )
    for (nm in names(plans)) {
        p <- plans[[nm]]
        set.seed(4)
        one <- vapply(1:5, function(i) as.double(p$draw()), numeric(p$n))
        after <- .Random.seed
        set.seed(4)
        cols <- resample_columns(p, 2)
        cols <- cbind(cols, resample_columns(p, 3))
        expect_identical(cols, one, info = nm)
        expect_identical(.Random.seed, after, info = nm)
    }
})

test_that("the statistic of a batch receives the resamples in the documented layout", {
    seen <- NULL
    look <- function(Y) {
        if (is.null(seen)) seen <<- Y
        rep(0, dim(Y)[length(dim(Y))])
    }
    shapes <- list(
        list(quote(ts_boot(Nile, look, 7, 5, "moving", batch = TRUE)), c(100L, 7L), "double", NULL),
        list(quote(ts_boot(int_series, look, 7, 5, "moving", batch = TRUE)), c(100L, 7L), "integer", NULL),
        list(quote(ts_boot(two_series, look, 7, 5, "moving", batch = TRUE)), c(100L, 2L, 7L), "double",
             list(NULL, c("up", "down"), NULL)),
        list(quote(field_boot(vol, look, 7, "moving", 8, batch = TRUE)), c(87L, 61L, 7L), "double",
             c(dimnames(vol), list(NULL))),
        list(quote(field_boot(cube, look, 7, "moving", 3, batch = TRUE)), c(9L, 10L, 6L, 7L), "double", NULL)
    )
    for (sh in shapes) {
        seen <- NULL
        set.seed(5)
        b <- eval(sh[[1]])
        # The data come first, as a batch of one column.
        d <- sh[[2]]
        d[length(d)] <- 1L
        expect_identical(dim(seen), d, info = deparse(sh[[1]]))
        expect_identical(typeof(seen), sh[[3]], info = deparse(sh[[1]]))
        expect_identical(dimnames(seen), sh[[4]], info = deparse(sh[[1]]))
        expect_false(is.ts(seen))
        seen <- NULL
        set.seed(5)
        look_chunk <- function(Y) {
            if (dim(Y)[length(dim(Y))] > 1L) seen <<- Y
            rep(0, dim(Y)[length(dim(Y))])
        }
        call <- sh[[1]]
        call[[3]] <- quote(look_chunk)
        eval(call)
        expect_identical(dim(seen), sh[[2]], info = deparse(sh[[1]]))
    }
    # A statistic of several values returns one row per resample.
    set.seed(6)
    one <- ts_boot(Nile, function(y) c(mean(y), max(y)), 80, 5, "moving")
    set.seed(6)
    many <- ts_boot(Nile, function(Y) cbind(m = colMeans(Y), top = apply(Y, 2, max)), 80, 5, "moving",
                    batch = TRUE)
    expect_identical(many$t, one$t)
    expect_identical(many$t0, c(m = mean(Nile), top = max(Nile)))
})

test_that("errors in the statistic name the resample, with the user's call", {
    after_two <- local({
        k <- 0
        function(y) {
            k <<- k + 1
            if (k > 3) stop("no estimate here") else mean(y)
        }
    })
    wide_later <- local({
        k <- 0
        function(Y) {
            k <<- k + 1
            if (k > 2) cbind(colMeans(Y), 1) else colMeans(Y)
        }
    })
    cases <- list(
        list(quote(ts_boot(Nile, function(y) stop("bad input"), 10, 5, "moving")),
             "statistic failed on the data: bad input"),
        list(quote(ts_boot(Nile, after_two, 10, 5, "moving")),
             "statistic failed on resample 3: no estimate here"),
        list(quote(ts_boot(Nile, function(Y) stop("bad batch"), 10, 5, "moving", batch = TRUE)),
             "statistic failed on the data: bad batch"),
        list(quote(ts_boot(Nile, function(Y) c(1, 2), 10, 5, "moving", batch = TRUE)),
             paste("statistic must return one value for each column of its argument, or a matrix",
                   "with one row for each, when batch = TRUE: on the data (one column) it gave 2 values")),
        list(quote(ts_boot(Nile, function(Y) 1, 10, 5, "moving", batch = TRUE)),
             "the resamples 1 to 10 (10 columns) gave 1 value where the data gave 1 value per column"),
        list(quote(ts_boot(Nile, wide_later, 120, 5, "moving", batch = TRUE)),
             "the resamples 51 to 100 (50 columns) gave a 50 x 2 matrix where the data gave 1 value per column"),
        list(quote(ts_boot(Nile, mean, 10, 5, "moving", batch = NA)), "batch must be TRUE or FALSE")
    )
    for (cs in cases) {
        err <- tryCatch(eval(cs[[1]]), error = identity)
        expect_s3_class(err, "error")
        expect_match(conditionMessage(err), cs[[2]], fixed = TRUE, info = deparse(cs[[1]]))
        expect_identical(conditionCall(err)[[1]], quote(ts_boot), info = deparse(cs[[1]]))
    }
})

# Replicates of one run, under every way of running its chunks.
parallel_runs <- function(expr_of) {
    runs <- list()
    runs$serial <- expr_of(FALSE, "no")
    runs$batch <- expr_of(TRUE, "no")
    if (.Platform$OS.type != "windows") {
        runs$multicore <- expr_of(FALSE, "multicore")
        runs$`multicore, batch` <- expr_of(TRUE, "multicore")
    }
    runs$snow <- expr_of(FALSE, "snow")
    if (requireNamespace("future", quietly = TRUE)) {
        old <- future::plan(future::multisession, workers = 2)
        on.exit(future::plan(old), add = TRUE)
        runs$`future, multisession` <- expr_of(FALSE, "future")
        runs$`future, multisession, batch` <- expr_of(TRUE, "future")
        future::plan(future::sequential)
        runs$`future, sequential` <- expr_of(FALSE, "future")
    }
    runs
}

test_that("replicates do not depend on the workers, their kind or the batch path", {
    # 7 chunks over 2 workers: groups of unequal sizes.
    # Statistics of the user's own, which every back end runs in R; the
    # engine's block sums give the same means within rounding.
    of <- function(batch, parallel, statistic = if (batch) function(y) identity(colMeans(y)) else
                       function(y) identity(mean(y))) {
        set.seed(9)
        b <- ts_boot(Nile, statistic, 330, 7, "stationary", batch = batch, parallel = parallel, ncpus = 2)
        list(t = b$t, seed = .Random.seed)
    }
    runs <- parallel_runs(of)
    for (nm in names(runs)) {
        expect_identical(runs[[nm]]$t, runs$serial$t, info = nm)
        expect_identical(runs[[nm]]$seed, runs$serial$seed, info = nm)
    }
    engine <- of(FALSE, "no", mean)
    expect_equal(engine$t, runs$serial$t, tolerance = 1e-12)
    expect_identical(engine$seed, runs$serial$seed)
    # A built-in statistic given workers runs on the engine's threads: the
    # serial replicates exactly.
    for (parallel in c(if (.Platform$OS.type != "windows") "multicore", "snow")) {
        expect_identical(of(FALSE, parallel, mean), engine, info = parallel)
    }
    of_field <- function(batch, parallel) {
        set.seed(10)
        stat <- if (batch) function(a) apply(a, 3, max) else max
        field_boot(volcano, stat, 140, "circular", c(9, 7), batch = batch, parallel = parallel,
                   ncpus = 2)$t
    }
    runs <- parallel_runs(of_field)
    for (nm in names(runs)) expect_identical(runs[[nm]], runs$serial, info = nm)
})

test_that("a worker that dies is an error, never a short result", {
    skip_on_os("windows")
    master <- Sys.getpid()
    # Dies in a forked child only, and only while `second` is set.
    dies <- function(y) {
        if (Sys.getpid() != master && mean(y) > 0 && exists("second", envir = globalenv())) {
            tools::pskill(Sys.getpid(), tools::SIGKILL)
        }
        mean(y)
    }
    kill_in <- function(expr) {
        assign("second", TRUE, envir = globalenv())
        on.exit(rm("second", envir = globalenv()))
        tryCatch(expr, error = identity)
    }
    msg <- "^a parallel worker stopped before returning its replicates \\(chunks [15] to [48] of 8"
    for (progress in c(FALSE, TRUE)) {
        set.seed(11)
        err <- kill_in(suppressWarnings(capture.output(
            ts_boot(Nile, dies, 400, 5, "moving", parallel = "multicore", ncpus = 2,
                    progress = progress))))
        expect_s3_class(err, "error")
        expect_match(conditionMessage(err), msg)
        expect_match(conditionMessage(err), "out of memory or a crash in the statistic?", fixed = TRUE)
        expect_identical(conditionCall(err)[[1]], quote(ts_boot))
    }
    set.seed(11)
    err <- kill_in(ts_boot(Nile, function(Y) dies(Y) + colMeans(Y) * 0, 400, 5, "moving",
                           parallel = "multicore", ncpus = 2, batch = TRUE))
    expect_match(conditionMessage(err), msg)
    skip_if_not_installed("future")
    old <- future::plan(future::multicore, workers = 2)
    on.exit(future::plan(old), add = TRUE)
    set.seed(11)
    err <- kill_in(suppressWarnings(ts_boot(Nile, dies, 400, 5, "moving", parallel = "future")))
    expect_s3_class(err, "error")
    expect_true(startsWith(conditionMessage(err), "a parallel worker stopped before returning its replicates"),
                info = conditionMessage(err))
})

test_that("a time limit stops a forked run while its workers compute", {
    skip_on_os("windows")
    # Each resample leaves a mark; a run that waits out its workers leaves
    # all 1000 (about 8 s of work), one stopped at the limit a few dozen.
    marks <- tempfile("marks-")
    dir.create(marks)
    on.exit(unlink(marks, recursive = TRUE), add = TRUE)
    done <- 0L
    slow <- function(y) {
        Sys.sleep(0.008)
        done <<- done + 1L
        file.create(file.path(marks, paste0(Sys.getpid(), "-", done)))
        mean(y)
    }
    marks_at_limit <- function(parallel) {
        unlink(list.files(marks, full.names = TRUE))
        setTimeLimit(elapsed = 0.5, transient = TRUE)
        on.exit(setTimeLimit(elapsed = Inf))
        err <- tryCatch(ts_boot(Nile, slow, 1000, 5, parallel = parallel, ncpus = 2, progress = FALSE),
                        error = identity)
        setTimeLimit(elapsed = Inf)
        expect_s3_class(err, "error")
        expect_match(conditionMessage(err), "time limit", fixed = TRUE)
        length(list.files(marks))
    }
    expect_lt(marks_at_limit("multicore"), 500)
})

test_that("a time limit leaves no forked worker behind, and no worker meets it itself", {
    skip_on_os("windows")
    # A worker that inherited the limit met it at the session's moment, sent
    # it back as a failed chunk, and the session's own limit then struck in
    # the middle of the clean-up, leaving the other worker running.
    met <- tempfile("met-")
    on.exit(unlink(met), add = TRUE)
    slow <- function(x, ...) {
        tryCatch({
            t <- proc.time()[[3L]]
            while (proc.time()[[3L]] - t < 0.01) NULL
        }, error = function(e) file.create(met))
        mean(x)
    }
    set.seed(1)
    x <- matrix(rnorm(400), 20)
    runs <- list(ts_boot = quote(ts_boot(x[, 1], slow, 1000, 5, "moving", parallel = "multicore",
                                         ncpus = 2, progress = bar)),
                 field_boot = quote(field_boot(x, slow, 1000, block_dim = 5, parallel = "multicore",
                                               ncpus = 2, progress = bar)))
    conns <- getAllConnections()
    left <- function() {
        # A killed worker is reaped by a signal handler: a moment to get there.
        for (i in 1:20) if (length(parallel:::children()) == 0L) break else Sys.sleep(0.01)
        kids <- parallel:::children()
        for (k in kids) tools::pskill(k$pid, tools::SIGKILL)
        if (length(kids)) suppressWarnings(parallel::mccollect(kids))
        length(kids)
    }
    left()
    for (run in names(runs)) for (bar in c(FALSE, TRUE)) for (rep in 1:2) {
        info <- paste(run, bar, rep)
        err <- local({
            setTimeLimit(elapsed = 0.3, transient = TRUE)
            on.exit(setTimeLimit(elapsed = Inf))
            tryCatch(capture.output(eval(runs[[run]])), error = identity)
        })
        expect_identical(conditionMessage(err), gettext("reached elapsed time limit", domain = "R"),
                         info = info)
        expect_false(file.exists(met), info = info)
        unlink(met)
        expect_identical(left(), 0L, info = info)
        expect_identical(getAllConnections(), conns, info = info)
    }
})

test_that("a time limit stops socket and future runs at once and leaves their workers usable", {
    skip_if_not_installed("future")
    x <- as.numeric(arima.sim(list(ar = 0.5), 1000))
    cl <- parallel::makePSOCKcluster(2)
    on.exit(parallel::stopCluster(cl), add = TRUE)
    old <- future::plan(future::multisession, workers = 2)
    on.exit(future::plan(old), add = TRUE)
    run <- function(parallel, progress, R) {
        ts_boot(x, function(v) identity(mean(v)), R, 10, "moving", parallel = parallel,
                cl = if (parallel == "snow") cl, progress = progress)
    }
    set.seed(21)
    serial <- run("no", FALSE, 300)$t
    for (parallel in c("snow", "future")) for (progress in c(FALSE, TRUE)) {
        info <- paste(parallel, progress)
        began <- proc.time()[[3L]]
        err <- local({
            setTimeLimit(elapsed = 1, transient = TRUE)
            on.exit(setTimeLimit(elapsed = Inf))
            tryCatch(capture.output(run(parallel, progress, 6e5)), error = identity)
        })
        took <- proc.time()[[3L]] - began
        expect_s3_class(err, "error")
        expect_identical(conditionMessage(err), gettext("reached elapsed time limit", domain = "R"),
                         info = info)
        # The whole run takes well over 5 s.
        expect_lt(took, 3.5)
        set.seed(21)
        expect_identical(run(parallel, FALSE, 300)$t, serial, info = info)
    }
    expect_identical(future::value(future::future(1 + 1)), 2)
    expect_identical(parallel::clusterCall(cl, function() 1 + 1), list(2, 2))
})

test_that("a time limit inside the statistic is reported as itself", {
    slow <- function(y) {
        Sys.sleep(0.02)
        mean(y)
    }
    for (batch in c(FALSE, TRUE)) {
        err <- local({
            setTimeLimit(elapsed = 0.3, transient = TRUE)
            on.exit(setTimeLimit(elapsed = Inf))
            tryCatch(ts_boot(Nile, if (batch) function(Y) {
                Sys.sleep(0.1)
                colMeans(Y)
            } else slow, 500, 5, "moving", batch = batch), error = identity)
        })
        expect_identical(conditionMessage(err), gettext("reached elapsed time limit", domain = "R"))
    }
})

test_that("socket and future workers get the statistic's globals and attached packages", {
    skip_if_not_installed("future")
    skip_if_not_installed("globals")
    attached <- "package:tools" %in% search()
    if (!attached) {
        suppressPackageStartupMessages(library(tools))
        on.exit(detach("package:tools"), add = TRUE)
    }
    assign("ximra_test_scale", 3, envir = globalenv())
    on.exit(rm("ximra_test_scale", envir = globalenv()), add = TRUE)
    # Defined at top level, as a user's statistic is: its variables and the
    # functions of the packages it calls are found in the session only.
    stat <- eval(quote(function(d) mean(d) * ximra_test_scale + nchar(file_ext("a.bc"))), globalenv())
    gen <- eval(quote(function(d, n, args) d * ximra_test_scale), globalenv())
    set.seed(22)
    serial <- ts_boot(Nile, stat, 120, 5, "fixed", ran.gen = gen)$t
    cl <- parallel::makePSOCKcluster(2)
    on.exit(parallel::stopCluster(cl), add = TRUE)
    old <- future::plan(future::multisession, workers = 2)
    on.exit(future::plan(old), add = TRUE)
    for (parallel in c("snow", "future")) {
        set.seed(22)
        got <- ts_boot(Nile, stat, 120, 5, "fixed", ran.gen = gen, parallel = parallel, cl = cl)$t
        expect_identical(got, serial, info = parallel)
    }
    # The global goes once the run is over.
    expect_identical(parallel::clusterEvalQ(cl, exists("ximra_test_scale"))[[1]], FALSE)
})

test_that("a worker takes the session's globals for a run and gives them back", {
    stop_path <- tempfile()
    env <- globalenv()
    assign("ximra_test_same", 1, envir = env)
    assign("ximra_test_old", "mine", envir = env)
    on.exit(rm(list = intersect(c("ximra_test_same", "ximra_test_old", "ximra_test_new"), ls(env)),
               envir = env), add = TRUE)
    empty <- ximra:::worker_enter(list(globals = list(), packages = character(0)), stop_path)
    expect_null(empty$leave())
    around <- ximra:::worker_enter(list(globals = list(ximra_test_same = 1, ximra_test_old = "theirs",
                                                       ximra_test_new = 3), packages = "tools"),
                                   stop_path)
    expect_identical(get("ximra_test_old", env), "theirs")
    expect_identical(get("ximra_test_new", env), 3)
    # A value the session already has is its own: what the run does to it stays.
    assign("ximra_test_same", 2, envir = env)
    around$leave()
    expect_identical(get("ximra_test_same", env), 2)
    expect_identical(get("ximra_test_old", env), "mine")
    expect_false(exists("ximra_test_new", envir = env, inherits = FALSE))
    # The poll stops the chunks once the session has made the stop file.
    expect_null(around$poll())
    file.create(stop_path)
    on.exit(unlink(stop_path), add = TRUE)
    Sys.sleep(0.06)
    expect_identical(ximra:::worker_run(function(i, tick, poll) poll(), 1L, NULL, around$poll),
                     "cancelled")
    expect_match(ximra:::worker_enter(list(globals = list(), packages = "notapackage"), stop_path),
                 "notapackage")
})

test_that("a statistic's error on a worker comes back with the resample it met", {
    skip_on_os("windows")
    fails <- function(y) if (mean(y) > 950) stop("too wide") else mean(y)
    set.seed(12)
    serial <- tryCatch(ts_boot(Nile, fails, 400, 5, "moving"), error = conditionMessage)
    expect_match(serial, "^statistic failed on resample [0-9]+: too wide$")
    set.seed(12)
    forked <- tryCatch(ts_boot(Nile, fails, 400, 5, "moving", parallel = "multicore", ncpus = 2),
                       error = conditionMessage)
    # The first chunk in error is the one reported, as in the serial run.
    expect_identical(forked, serial)
})

test_that("socket workers load the package from the library this session loaded it from", {
    # A cluster left with its own library paths: whatever they hold, the
    # workers must use this session's copy.
    cl <- parallel::makePSOCKcluster(1)
    on.exit(parallel::stopCluster(cl))
    set.seed(13)
    local <- ts_boot(nottem, mean, 110, sim = "seasonal")
    set.seed(13)
    remote <- ts_boot(nottem, mean, 110, sim = "seasonal", parallel = "snow", cl = cl)
    expect_identical(remote$t, local$t)
    home <- getNamespaceInfo(asNamespace("ximra"), "path")
    expect_identical(parallel::clusterEvalQ(cl, getNamespaceInfo(asNamespace("ximra"), "path"))[[1]],
                     home)
    # Nothing is left behind on the workers.
    expect_identical(parallel::clusterEvalQ(cl, ls(globalenv(), pattern = "ximra", all.names = TRUE))[[1]],
                     character(0))
    expect_identical(parallel::clusterEvalQ(cl, ls(ximra:::worker_runs, all.names = TRUE))[[1]],
                     character(0))
})

test_that("the progress bar ends at 100% and redraws at most once per percent", {
    redraws <- function(out) lengths(regmatches(out, gregexpr("%", out, fixed = TRUE)))
    ways <- list(no = "no", snow = "snow")
    if (.Platform$OS.type != "windows") ways$multicore <- "multicore"
    for (nm in names(ways)) {
        set.seed(14)
        out <- paste(capture.output(b <- ts_boot(Nile, mean, 600, 5, "moving", parallel = ways[[nm]],
                                                 ncpus = 2, progress = TRUE)), collapse = "")
        expect_match(out, "100%", fixed = TRUE, info = nm)
        expect_lte(redraws(out), 101L)
        expect_identical(nrow(b$t), 600L)
    }
    set.seed(14)
    out <- paste(capture.output(ts_boot(Nile, mean, 5000, 5, "moving", progress = TRUE)), collapse = "")
    expect_lte(redraws(out), 101L)
    expect_match(out, "100%", fixed = TRUE)
    skip_if_not_installed("future")
    old <- future::plan(future::sequential)
    on.exit(future::plan(old), add = TRUE)
    out <- paste(capture.output(ts_boot(Nile, mean, 600, 5, "moving", parallel = "future",
                                        progress = TRUE)), collapse = "")
    expect_match(out, "100%", fixed = TRUE)
})

test_that("time indices after the statistic's values are kept as integers beside t", {
    set.seed(1)
    draw <- function() as.double(sample.int(9L, 4L, replace = TRUE))
    stat <- function(i) c(sum(i), i)
    t <- run_replicates(list(draw = draw), stat, 120L, 5L, list(parallel = "no"), FALSE, n_indices = 4L)
    idx <- attr(t, "indices")
    expect_identical(dim(t), c(120L, 1L))
    expect_true(is.integer(idx))
    expect_identical(dim(idx), c(120L, 4L))
    expect_identical(t[, 1], as.double(rowSums(idx)))
})
