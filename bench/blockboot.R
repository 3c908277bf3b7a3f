# Time-series block fills: 200 replicates of a series of length n, as a user's
# loop makes them (one call on a fresh target each), against the peers that
# make the same 200 replicates, the plain vectorised R form and the floor.
#
# The floor of one replicate is R's own sample.int for the same number of
# draws (R_unif_index per draw, the generator cost any implementation pays)
# plus one copy of the output length.

bench_blockboot <- function(sizes, reps, iterations, peers = TRUE) {
    rows <- list()
    for (n in sizes) {
        set.seed(1)
        x <- as.numeric(stats::arima.sim(list(ar = 0.6), n))
        l <- 20L
        n_blocks <- n %/% l
        R <- reps[[as.character(n)]]
        use_peers <- peers && n == 1e5
        case <- sprintf("n = %s, l = %d, %d replicates", format(n, big.mark = ",", scientific = FALSE),
                        l, R)
        out0 <- numeric(n)

        # fixed length, moving blocks over the circularly extended series
        xc <- c(x, x[seq_len(l - 1L)])
        exprs <- list(
            ximra = quote(for (r in seq_len(R)) {
                y <- .Call("ximra_blockboot_fixed_draw_fill", numeric(n), xc, n, l, n_blocks,
                           FALSE, PACKAGE = "ximra")
            }),
            `target reused` = quote({
                y <- numeric(n)
                for (r in seq_len(R))
                    y <- .Call("ximra_blockboot_fixed_draw_fill", y, xc, n, l, n_blocks, FALSE,
                               PACKAGE = "ximra")
            }),
            floor = quote(for (r in seq_len(R)) {
                k <- sample.int(n, n_blocks, replace = TRUE)
                y <- out0 + 0
            }),
            `vectorised R` = quote(for (r in seq_len(R)) {
                s <- sample.int(n, n_blocks, replace = TRUE)
                y <- xc[outer(seq_len(l) - 1L, s, "+")]
            }))
        kinds <- list(`target reused` = "variant", floor = "floor", `vectorised R` = "base")
        targets <- list(`target reused` = 1.5, floor = 1.5, `vectorised R` = 1)
        slow <- character()
        if (use_peers && have("boot")) {
            exprs$`boot::tsboot` <- quote(boot::tsboot(x, function(y) y[1L], R = R, l = l,
                                                       sim = "fixed"))
            kinds$`boot::tsboot` <- "peer"; targets$`boot::tsboot` <- NA
            slow <- c(slow, "boot::tsboot")
        }
        if (use_peers && have("tseries")) {
            exprs$`tseries::tsbootstrap` <- quote(tseries::tsbootstrap(x, nb = R, b = l,
                                                                       type = "block"))
            kinds$`tseries::tsbootstrap` <- "peer"; targets$`tseries::tsbootstrap` <- 20
            slow <- c(slow, "tseries::tsbootstrap")
        }
        rows[[length(rows) + 1L]] <- compare_case("fixed fill", case, exprs, kinds, targets,
                                                  iterations, slow = slow, slow_iterations = 3L)

        # stationary: geometric lengths of mean l, the series twice over
        p <- 1 / l
        x2 <- c(x, x)
        # Draws per replicate: blocks until n values are written, each block
        # one start and 1/(1 - p) geometric draws on average (zeros redrawn).
        n_starts <- round(1 + (n - 1) * p)
        n_geom <- round(n_starts / (1 - p))
        exprs <- list(
            ximra = quote(for (r in seq_len(R)) {
                y <- .Call("ximra_blockboot_stationary_draw_fill", numeric(n), x2, n, n, p,
                           PACKAGE = "ximra")
            }),
            `target reused` = quote({
                y <- numeric(n)
                for (r in seq_len(R))
                    y <- .Call("ximra_blockboot_stationary_draw_fill", y, x2, n, n, p,
                               PACKAGE = "ximra")
            }),
            floor = quote(for (r in seq_len(R)) {
                g <- stats::rgeom(n_geom, p)
                k <- sample.int(n, n_starts, replace = TRUE)
                y <- out0 + 0
            }),
            `vectorised R` = quote(for (r in seq_len(R)) {
                g <- stats::rgeom(n_geom + 50L, p)
                g <- g[g > 0]
                g <- g[seq_len(which.max(cumsum(g) >= n))]
                g[length(g)] <- n - sum(g[-length(g)])
                s <- sample.int(n, length(g), replace = TRUE)
                y <- x2[sequence(g, from = s)]
            }))
        kinds <- list(`target reused` = "variant", floor = "floor", `vectorised R` = "base")
        targets <- list(`target reused` = 1.5, floor = 1.5, `vectorised R` = 1)
        slow <- character()
        if (use_peers && have("boot")) {
            exprs$`boot::tsboot` <- quote(boot::tsboot(x, function(y) y[1L], R = R, l = l,
                                                       sim = "geom"))
            kinds$`boot::tsboot` <- "peer"; targets$`boot::tsboot` <- NA
            slow <- c(slow, "boot::tsboot")
        }
        if (use_peers && have("tseries")) {
            exprs$`tseries::tsbootstrap` <- quote(tseries::tsbootstrap(x, nb = R, b = l,
                                                                       type = "stationary"))
            kinds$`tseries::tsbootstrap` <- "peer"; targets$`tseries::tsbootstrap` <- 20
            slow <- c(slow, "tseries::tsbootstrap")
        }
        rows[[length(rows) + 1L]] <- compare_case("stationary fill", case, exprs, kinds, targets,
                                                  iterations, slow = slow, slow_iterations = 3L)

        # seasonal: period 12, each block starts in the season its position has
        period <- 12L
        seasons <- as.integer(((seq_len(n_blocks) - 1L) * l) %% period + 1L)
        counts <- as.integer((n - seq_len(period)) %/% period + 1L)
        xs <- c(x, x[seq_len(l)])
        exprs <- list(
            ximra = quote(for (r in seq_len(R)) {
                y <- .Call("ximra_seasonal_block_draw_fill", numeric(n), xs, seasons, counts,
                           period, l, TRUE, PACKAGE = "ximra")
            }),
            `target reused` = quote({
                y <- numeric(n)
                for (r in seq_len(R))
                    y <- .Call("ximra_seasonal_block_draw_fill", y, xs, seasons, counts, period,
                               l, TRUE, PACKAGE = "ximra")
            }),
            floor = quote(for (r in seq_len(R)) {
                k <- sample.int(counts[1L], n_blocks, replace = TRUE)
                y <- out0 + 0
            }),
            `vectorised R` = quote(for (r in seq_len(R)) {
                k <- as.integer(stats::runif(n_blocks) * counts[seasons])
                s <- k * period + seasons
                y <- xs[outer(seq_len(l) - 1L, s, "+")]
            }))
        kinds <- list(`target reused` = "variant", floor = "floor", `vectorised R` = "base")
        targets <- list(`target reused` = 1.5, floor = 1.5, `vectorised R` = 1)
        slow <- character()
        # No peer has seasonal blocks; the nearest is the fixed-length fill.
        if (use_peers && have("tseries")) {
            exprs$`tseries::tsbootstrap (fixed)` <- quote(tseries::tsbootstrap(x, nb = R, b = l,
                                                                               type = "block"))
            kinds$`tseries::tsbootstrap (fixed)` <- "peer"
            targets$`tseries::tsbootstrap (fixed)` <- 20
            slow <- c(slow, "tseries::tsbootstrap (fixed)")
        }
        rows[[length(rows) + 1L]] <- compare_case("seasonal fill", case, exprs, kinds, targets,
                                                  iterations, slow = slow, slow_iterations = 3L)
    }
    do.call(rbind, rows)
}

memory_blockboot <- function() {
    n <- 1e5; l <- 20L
    set.seed(1)
    x <- stats::rnorm(n)
    xc <- c(x, x[seq_len(l - 1L)]); x2 <- c(x, x)
    seasons <- as.integer(((seq_len(n / l) - 1L) * l) %% 12L + 1L)
    counts <- as.integer((n - seq_len(12L)) %/% 12L + 1L)
    xs <- c(x, x[seq_len(l)])
    shared <- numeric(n); keep <- shared
    calls <- list(
        ximra_blockboot_fixed_draw_fill = quote(
            .Call("ximra_blockboot_fixed_draw_fill", y, xc, n, l, n / l, FALSE, PACKAGE = "ximra")),
        ximra_blockboot_stationary_draw_fill = quote(
            .Call("ximra_blockboot_stationary_draw_fill", y, x2, n, n, 1 / l, PACKAGE = "ximra")),
        ximra_seasonal_block_draw_fill = quote(
            .Call("ximra_seasonal_block_draw_fill", y, xs, seasons, counts, 12L, l, TRUE,
                  PACKAGE = "ximra")))
    rows <- list()
    for (routine in names(calls)) {
        y <- shared
        rows[[length(rows) + 1L]] <- memory_row(routine, "shared target", calls[[routine]],
                                                dbl_bytes(n) + seed_bytes(), "duplicate + seed")
        y <- numeric(n)
        rows[[length(rows) + 1L]] <- memory_row(routine, "unshared target", calls[[routine]],
                                                seed_bytes(), "seed")
    }
    do.call(rbind, rows)
}
