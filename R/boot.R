# Bootstrap drivers. They return objects of class "boot" laid out as
# boot::tsboot lays out its own, so that boot.ci(), print() and plot() treat
# them as time-series bootstraps.

# Replicates are drawn in chunks of a fixed size, each from its own
# L'Ecuyer-CMRG stream, so the replicates do not depend on how many workers
# share the chunks.
chunk_size <- 50L

# The streams derive from the user's generator through one draw, which
# advances it as any other random function would; the user's generator kind
# and state are left as that draw left them.
chunk_seeds <- function(n_chunks) {
    start <- sample.int(.Machine$integer.max, 1L)
    user_seed <- get(".Random.seed", envir = globalenv(), inherits = FALSE)
    on.exit(assign(".Random.seed", user_seed, envir = globalenv()))
    set.seed(start, kind = "L'Ecuyer-CMRG")
    seeds <- vector("list", n_chunks)
    s <- get(".Random.seed", envir = globalenv(), inherits = FALSE)
    for (i in seq_len(n_chunks)) {
        seeds[[i]] <- s
        s <- parallel::nextRNGStream(s)
    }
    seeds
}

# Built here rather than inside a driver so that a cluster worker receives
# only what a chunk needs, not the driver's whole frame.
chunk_runner <- function(draw, statistic, seeds, sizes, k, ...) {
    force(draw)
    force(statistic)
    # Forced now, so that a worker receives the values and not promises.
    list(...)
    function(i, tick = NULL) {
        assign(".Random.seed", seeds[[i]], envir = globalenv())
        out <- matrix(NA_real_, sizes[i], k)
        for (r in seq_len(sizes[i])) {
            v <- statistic(draw(), ...)
            if (!is.numeric(v) || length(v) != k) {
                stop("statistic must return a numeric vector of the same length for every resample",
                     call. = FALSE)
            }
            out[r, ] <- v
            if (!is.null(tick)) tick()
        }
        out
    }
}

check_parallel <- function(parallel, ncpus, cl) {
    ncpus <- check_whole(ncpus, "ncpus", 1)
    if (!is.null(cl) && !inherits(cl, "cluster")) {
        stop_arg("cl must be a cluster made by the parallel package")
    }
    if (parallel == "multicore" && .Platform$OS.type == "windows") parallel <- "no"
    if (parallel == "multicore" && ncpus == 1L) parallel <- "no"
    if (parallel == "snow" && is.null(cl) && ncpus == 1L) parallel <- "no"
    list(parallel = parallel, ncpus = ncpus, cl = cl)
}

run_replicates <- function(draw, statistic, R, k, par, progress, ...) {
    n_chunks <- ceiling(R / chunk_size)
    sizes <- rep(chunk_size, n_chunks)
    sizes[n_chunks] <- R - chunk_size * (n_chunks - 1L)
    seeds <- chunk_seeds(n_chunks)
    user_seed <- get(".Random.seed", envir = globalenv(), inherits = FALSE)
    on.exit(assign(".Random.seed", user_seed, envir = globalenv()), add = TRUE)
    run_chunk <- chunk_runner(draw, statistic, seeds, sizes, k, ...)

    bar <- NULL
    done <- 0L
    if (progress) {
        bar <- utils::txtProgressBar(min = 0, max = R, style = 3)
        on.exit(close(bar), add = TRUE)
    }
    tick <- if (progress) function() {
        done <<- done + 1L
        utils::setTxtProgressBar(bar, done)
    }

    if (par$parallel == "no") {
        res <- lapply(seq_len(n_chunks), run_chunk, tick = tick)
        return(do.call(rbind, res))
    }
    cl <- par$cl
    if (par$parallel == "snow" && is.null(cl)) {
        cl <- parallel::makePSOCKcluster(rep("localhost", par$ncpus))
        on.exit(parallel::stopCluster(cl), add = TRUE)
        # Local workers look for ximra where this session found it.
        parallel::clusterCall(cl, function(paths) .libPaths(paths), .libPaths())
    }
    width <- if (par$parallel == "snow") length(cl) else par$ncpus
    # With a progress bar the chunks go out in waves, one chunk per worker,
    # so that the bar moves as each wave comes back.
    waves <- if (progress) split(seq_len(n_chunks), ceiling(seq_len(n_chunks) / width)) else
        list(seq_len(n_chunks))
    res <- vector("list", n_chunks)
    for (w in waves) {
        part <- if (par$parallel == "multicore") {
            parallel::mclapply(w, run_chunk, mc.cores = par$ncpus, mc.set.seed = FALSE)
        } else {
            parallel::parLapply(cl, w, run_chunk)
        }
        failed <- vapply(part, inherits, logical(1), what = "try-error")
        if (any(failed)) {
            cond <- attr(part[[which(failed)[1L]]], "condition")
            stop(conditionMessage(cond), call. = FALSE)
        }
        res[w] <- part
        if (progress) {
            done <- done + sum(sizes[w])
            utils::setTxtProgressBar(bar, done)
        }
    }
    do.call(rbind, res)
}

check_statistic_value <- function(t0) {
    if (!is.numeric(t0) || length(t0) < 1L) {
        stop_arg("statistic must return a numeric vector")
    }
    t0
}

user_seed_now <- function() {
    if (!exists(".Random.seed", envir = globalenv(), inherits = FALSE)) stats::runif(1)
    get(".Random.seed", envir = globalenv(), inherits = FALSE)
}

# The arguments every driver shares, checked in one order.
driver_options <- function(statistic, R, parallel, ncpus, cl, progress) {
    list(statistic = check_statistic(statistic), R = check_whole(R, "R", 1),
         par = check_parallel(parallel, ncpus, cl),
         progress = check_logical_flag(progress, "progress"))
}

# The seed the replicates derive from, the statistic on the data, and the replicates.
driver_replicates <- function(opts, draw, x, ...) {
    seed <- user_seed_now()
    t0 <- check_statistic_value(opts$statistic(x, ...))
    t <- run_replicates(draw, opts$statistic, opts$R, length(t0), opts$par, opts$progress, ...)
    list(seed = seed, t0 = t0, t = t)
}

new_boot <- function(fields) {
    out <- structure(fields, class = "boot")
    attr(out, "boot_type") <- "tsboot"
    out
}

# The plan of one time-series scheme: what the drivers, the intervals and the
# block-length rules resample with. A result of ts_boot() keeps the arguments
# in plan_args, so that do.call(scheme_plan, c(list(x), plan_args)) rebuilds it.
scheme_plan <- function(x, sim, block_len = NULL, period = NULL, atom = NULL,
                        regen = NULL, h = NULL, order = NULL, n = NROW(x)) {
    switch(sim,
        moving = , circular = , nonoverlapping = fixed_plan(x, block_len, sim, n),
        stationary = stationary_plan(x, block_len, n),
        seasonal = seasonal_plan(x, if (is.null(period)) stats::frequency(x) else period,
                                 block_len, TRUE, n),
        regen = regen_plan(x, atom, regen, n),
        markov = markov_plan(x, h),
        sieve = sieve_plan(x, order, n, 100L))
}

# k resamples of a univariate plan as the columns of a matrix. Plans that can
# draw a batch in fewer native calls provide draw_batch(k).
resample_columns <- function(plan, k) {
    if (!is.null(plan$draw_batch)) return(plan$draw_batch(k))
    vapply(seq_len(k), function(i) as.double(plan$draw()), numeric(plan$n))
}

ts_boot <- function(x, statistic, R,
                    sim = c("moving", "circular", "nonoverlapping", "stationary",
                            "seasonal", "regen", "markov", "sieve"),
                    block_len = NULL, ..., period = NULL, atom = NULL, regen = NULL,
                    h = NULL, order = NULL, n = NROW(x),
                    parallel = c("no", "multicore", "snow"),
                    ncpus = getOption("boot.ncpus", 1L), cl = NULL,
                    progress = interactive()) {
    call <- match.call()
    sim <- match.arg(sim)
    parallel <- match.arg(parallel)
    opts <- driver_options(statistic, R, parallel, ncpus, cl, progress)
    if (is.null(block_len) && sim %in% c("moving", "circular", "nonoverlapping", "stationary")) {
        block_len <- "auto"
    }
    plan_args <- list(sim = sim, block_len = block_len, period = period, atom = atom,
                      regen = regen, h = h, order = order, n = n)
    plan <- do.call(scheme_plan, c(list(x), plan_args))

    run <- driver_replicates(opts, plan$draw, x, ...)

    l <- if (!is.null(plan$block_len)) plan$block_len$len
    # print() shows l; a mean block length chosen by "auto" is not whole.
    l_shown <- if (is.null(l)) NULL else signif(l, 4L)
    new_boot(list(
        t0 = run$t0, t = run$t, R = opts$R, data = x, seed = run$seed,
        statistic = opts$statistic,
        sim = switch(sim, stationary = "geom", moving = , circular = ,
                     nonoverlapping = , seasonal = "fixed", "model"),
        call = call, l = l_shown, n.sim = plan$n,
        endcorr = sim %in% c("circular", "stationary", "seasonal"),
        scheme = sim, block_len = l, period = plan$period, h = plan$h,
        order = plan$order, plan_args = plan_args))
}

field_boot <- function(x, statistic, R,
                       sim = c("moving", "nonoverlapping", "circular"),
                       block_dim, ..., dim_out = dim(x),
                       parallel = c("no", "multicore", "snow"),
                       ncpus = getOption("boot.ncpus", 1L), cl = NULL,
                       progress = interactive()) {
    call <- match.call()
    sim <- match.arg(sim)
    parallel <- match.arg(parallel)
    opts <- driver_options(statistic, R, parallel, ncpus, cl, progress)
    plan <- field_plan(x, block_dim, sim, dim_out)

    run <- driver_replicates(opts, plan$draw, x, ...)

    new_boot(list(
        t0 = run$t0, t = run$t, R = opts$R, data = x, seed = run$seed,
        statistic = opts$statistic,
        sim = "fixed", call = call,
        # print() shows l after "Fixed Block Length of".
        l = paste(plan$block_dim, collapse = " x "),
        n.sim = plan$dim_out, endcorr = sim == "circular",
        scheme = sim, block_dim = plan$block_dim))
}
