# The kernel transition-density matrix, the smoothed Markov bootstrap path
# and the small-set statistics, against their best vectorised base-R forms.

# outer() for both kernel tables, one matrix product.
base_naradamar <- function(u, v, x, h) {
    n <- length(x)
    w <- stats::dnorm(outer(u, x[-n], "-") / h)
    g <- stats::dnorm(outer(x[-1L], v, "-") / h)
    (w %*% g) / rowSums(w) / h
}

# The floor of the kernel matrix: exactly its (m + p)(n - 1) normal densities
# and one matrix product, with nothing else (no row sums, no division).
floor_naradamar <- function(u, v, x, h) {
    n <- length(x)
    w <- stats::dnorm(outer(u, x[-n], "-") / h)
    g <- stats::dnorm(outer(x[-1L], v, "-") / h)
    w %*% g
}

# One step is vectorised over the series; the chain itself is sequential.
base_mark_boot <- function(x, h) {
    n <- length(x)
    s <- x[sample.int(n, 1L)] + h * stats::rnorm(1)
    path <- numeric(n)
    for (i in seq_len(n)) {
        z <- (s - x[-n]) / h
        cw <- cumsum(exp((z * -0.5) * z))
        k <- which.max(cw >= cw[n - 1L] * stats::runif(1))
        s <- if (k < n) x[k + 1L] + h * stats::rnorm(1) else x[n]
        path[i] <- s
    }
    path
}

base_epsilon_stats <- function(grid, f, x, center, radii, pair_dens) {
    n <- length(x)
    nc <- ncol(f)
    res <- vapply(radii, function(eps) {
        lo <- center - eps; hi <- center + eps
        a <- max(sum(grid <= lo), 1L); b <- min(sum(grid <= hi), nc)
        delta <- if (b >= a) min(f[a:b, a:b]) else Inf
        inside <- x >= lo & x <= hi
        c(delta, delta * sum(1 / pair_dens[inside[-n] & inside[-1L]]))
    }, numeric(2))
    list(delta = res[1, ], N_eps = res[2, ])
}

bench_regen <- function(iterations, quick = FALSE) {
    rows <- list()
    kernel_sizes <- if (quick) list(c(50, 1000)) else list(c(20, 500), c(200, 5000), c(400, 10000))
    for (sz in kernel_sizes) {
        m <- sz[1]; n <- sz[2]
        set.seed(3)
        x <- as.numeric(stats::arima.sim(list(ar = 0.6), n))
        h <- stats::bw.nrd0(x)
        u <- seq(min(x), max(x), length.out = m)
        v <- u + 0.01 * diff(range(x)) / m   # a grid of next states apart from u
        for (same in c(FALSE, TRUE)) {
            vv <- if (same) u else v
            case <- sprintf("m = p = %d, n = %s%s", m, format(n, big.mark = ","),
                            if (same) ", v = u" else "")
            exprs <- list(
                ximra = quote(.Call("ximra_naradamar_direct", u, vv, x, h, PACKAGE = "ximra")),
                `outer + %*%` = quote(base_naradamar(u, vv, x, h)),
                `densities + %*%` = quote(floor_naradamar(u, vv, x, h)))
            rows[[length(rows) + 1L]] <- compare_case(
                "kernel matrix", case, exprs,
                list(`outer + %*%` = "base", `densities + %*%` = "floor"),
                list(`outer + %*%` = if (m == 200 && n == 5000) 5 else 1,
                     `densities + %*%` = 1.2),
                iterations = if (m * m * n > 1e9) 3L else iterations)
        }
    }

    path_sizes <- if (quick) c(500) else c(200, 2000, 5000)
    for (n in path_sizes) {
        set.seed(4)
        x <- as.numeric(stats::arima.sim(list(ar = 0.6), n))
        h <- stats::bw.nrd0(x)
        for (hh in c(h, h / 20)) {
            case <- sprintf("n = %s, h = %s", format(n, big.mark = ","),
                            if (hh == h) "bw.nrd0" else "bw.nrd0 / 20")
            exprs <- list(
                ximra = quote(.Call("ximra_mark_boot_path", numeric(n), x, hh, PACKAGE = "ximra")),
                `vectorised R` = quote(base_mark_boot(x, hh)))
            rows[[length(rows) + 1L]] <- compare_case(
                "Markov path", case, exprs, list(`vectorised R` = "base"),
                list(`vectorised R` = 1), iterations = if (n >= 5000) 3L else iterations)
        }
    }

    set.seed(5)
    n <- if (quick) 1000 else 5000
    x <- as.numeric(stats::arima.sim(list(ar = 0.6), n))
    h <- stats::bw.nrd0(x)
    grid <- seq(min(x), max(x), length.out = 200)
    f <- base_naradamar(grid, grid, x, h)
    pair_dens <- stats::runif(n - 1L, 0.1, 1)
    center <- stats::median(x)
    for (n_radii in c(10, 500)) {
        radii <- stats::sd(x) * seq(0.05, 1, length.out = n_radii)
        case <- sprintf("grid 200, n = %s, %d radii", format(n, big.mark = ","), n_radii)
        exprs <- list(
            ximra = quote(.Call("ximra_epsilon_stats", grid, f, x, center, radii, pair_dens,
                                PACKAGE = "ximra")),
            `vectorised R` = quote(base_epsilon_stats(grid, f, x, center, radii, pair_dens)))
        rows[[length(rows) + 1L]] <- compare_case(
            "small-set statistics", case, exprs, list(`vectorised R` = "base"),
            list(`vectorised R` = 1), iterations = iterations)
    }
    do.call(rbind, rows)
}

memory_regen <- function() {
    set.seed(3)
    n <- 5000; m <- 200
    x <- stats::rnorm(n)
    u <- seq(-2, 2, length.out = m)
    result <- as.numeric(utils::object.size(matrix(0, m, m)))
    shared <- numeric(n); keep <- shared
    grid <- u
    f <- matrix(stats::runif(m * m), m, m)
    radii <- seq(0.1, 1, length.out = 500)
    pd <- stats::runif(n - 1L)
    path <- quote(.Call("ximra_mark_boot_path", y, x, 0.3, PACKAGE = "ximra"))
    rows <- list()
    rows[[1]] <- memory_row("ximra_naradamar_direct", "m = p = 200, n = 5000", quote(
        .Call("ximra_naradamar_direct", u, u, x, 0.3, PACKAGE = "ximra")), result,
        "result; the rest is work buffers")
    y <- numeric(n)
    rows[[2]] <- memory_row("ximra_mark_boot_path", "unshared target, n = 5000", path,
                            seed_bytes(), "seed")
    y <- shared
    rows[[3]] <- memory_row("ximra_mark_boot_path", "shared target, n = 5000", path,
                            dbl_bytes(n) + seed_bytes(), "duplicate + seed")
    rows[[4]] <- memory_row("ximra_epsilon_stats", "500 radii", quote(
        .Call("ximra_epsilon_stats", grid, f, x, 0, radii, pd, PACKAGE = "ximra")),
        2 * dbl_bytes(length(radii)), "the two result vectors")
    do.call(rbind, rows)
}
