# Kernel estimates and the smoothed Markov bootstrap.

x_chain <- c(0.3, 1.2, 0.8, -0.4, 0.1, 0.9, 1.5, 0.7, -0.2, 0.4, 1.1, 0.6, 0.2, -0.1, 0.5)

ref_density <- function(u, v, x, h) {
    n <- length(x)
    outer(u, v, Vectorize(function(a, b) {
        w <- dnorm((a - x[-n]) / h)
        sum(w * dnorm((b - x[-1L]) / h)) / sum(w) / h
    }))
}

test_that("the transition density is the kernel estimate on the given states", {
    u <- c(-0.5, 0, 0.7)
    v <- c(0.2, 1.4)
    expect_equal(transition_density(x_chain, 0.3, u, v), ref_density(u, v, x_chain, 0.3),
                 tolerance = 1e-12)
    f <- transition_density(x_chain, 0.3)
    expect_identical(dim(f), c(50L, 50L))
    grid <- seq(min(x_chain), max(x_chain), length.out = 50)
    expect_equal(f[c(1, 25, 50), c(2, 49)], ref_density(grid[c(1, 25, 50)], grid[c(2, 49)], x_chain, 0.3),
                 tolerance = 1e-12)
})

test_that("small-set statistics combine the grid minimum and the pair densities", {
    grid <- seq(-0.5, 1.5, by = 0.25)
    h <- 0.3
    center <- 0.5
    radii <- c(0, 0.2, 0.5, 0.8)
    f <- ref_density(grid, grid, x_chain, h)
    ref <- t(vapply(radii, function(eps) {
        lo <- center - eps
        hi <- center + eps
        a <- max(sum(grid <= lo), 1)
        b <- min(sum(grid <= hi), length(grid))
        delta <- if (b >= a) min(f[a:b, a:b]) else Inf
        n <- length(x_chain)
        inside <- which(x_chain[-n] >= lo & x_chain[-n] <= hi &
                            x_chain[-1L] >= lo & x_chain[-1L] <= hi)
        dens <- vapply(inside, function(i) ref_density(x_chain[i], x_chain[i + 1L], x_chain, h), 0)
        c(delta, delta * sum(1 / dens))
    }, numeric(2)))
    st <- smallset_stats(x_chain, center, radii, h, grid)
    expect_identical(names(st), c("radius", "delta", "N_eps"))
    expect_identical(st$radius, radii)
    expect_equal(st$delta, ref[, 1], tolerance = 1e-12)
    expect_equal(st$N_eps, ref[, 2], tolerance = 1e-12)
    expect_identical(st$N_eps[1], 0)
})

# The path as the routine draws it: a start, then per step one uniform to pick
# one of the observations that have a successor by its kernel weight and one
# normal for the noise around that successor.
ref_path <- function(x, h) {
    n <- length(x)
    n_cand <- max(n - 1L, 1L)
    j <- sample.int(n, 1L, replace = TRUE)
    s <- x[j] + h * rnorm(1)
    out <- numeric(n)
    for (i in seq_len(n)) {
        w <- numeric(n_cand)
        for (k in seq_len(n_cand)) {
            z <- (s - x[k]) / h
            w[k] <- exp((z * -0.5) * z)
        }
        total <- 0
        for (k in seq_len(n_cand)) total <- total + w[k]
        threshold <- total * runif(1)
        acc <- 0
        pick <- n
        for (k in seq_len(n_cand)) {
            acc <- acc + w[k]
            if (acc >= threshold) {
                pick <- k
                break
            }
        }
        s <- if (pick < n) x[pick + 1L] + h * rnorm(1) else x[n]
        out[i] <- s
    }
    out
}

test_that("Markov paths replay the kernel draws and keep the series' kind", {
    for (seed in 1:4) {
        set.seed(seed)
        y <- markov_resample(x_chain, 0.25)
        after <- .Random.seed
        set.seed(seed)
        expect_identical(y, ref_path(x_chain, 0.25))
        expect_identical(after, .Random.seed)
    }
    set.seed(1)
    y <- markov_resample(log10(lynx))
    expect_identical(tsp(y), tsp(lynx))
    set.seed(1)
    expect_identical(as.vector(y), as.vector(markov_resample(log10(lynx), bw.nrd0(log10(lynx)))))
})

test_that("kernel arguments are checked with messages that name them", {
    cases <- list(
        list(quote(transition_density(c(1, NA, 3))), "x must not contain missing or infinite values"),
        list(quote(transition_density(1)), "x must have at least 2 observations"),
        list(quote(transition_density(matrix(1:6, 3))), "x must be a numeric vector or univariate time series"),
        list(quote(transition_density(x_chain, 0)), "h must be a single positive number"),
        list(quote(transition_density(x_chain, c(1, 2))), "h must be a single positive number"),
        list(quote(transition_density(x_chain, 1, u = c(1, NA))), "u must be a numeric vector of finite values"),
        list(quote(transition_density(x_chain, 1, v = "a")), "v must be a numeric vector of finite values"),
        list(quote(smallset_stats(x_chain, center = NA)), "center must be a single finite number"),
        list(quote(smallset_stats(x_chain, radii = -1)), "radii must be a numeric vector of finite values >= 0"),
        list(quote(smallset_stats(x_chain, radii = numeric(0))), "radii must be a numeric vector of finite values >= 0"),
        list(quote(smallset_stats(x_chain, grid = c(2, 1))), "grid must be a non-empty increasing vector"),
        list(quote(smallset_stats(x_chain, grid = numeric(0))), "grid must be a non-empty increasing vector"),
        list(quote(markov_resample(c(x_chain, Inf))), "x must not contain missing or infinite values"),
        list(quote(markov_resample(x_chain, -1)), "h must be a single positive number")
    )
    for (cs in cases) expect_error(eval(cs[[1]]), cs[[2]], fixed = TRUE, info = deparse(cs[[1]]))
})
