# Plain-R transcriptions of the block-length rules, written from the papers'
# steps one loop at a time and sharing no code with the package: the reference
# that bench/blocklength.R (and, for small cases, the tests) compare ximra with.

# The ideal moving- or circular-block bootstrap variance of sqrt(n) times the
# mean of x, with blocks of length l: mean over blocks of (S_i - mean S)^2 / l.
ref_block_var <- function(x, l, scheme = "moving") {
    n <- length(x)
    src <- if (scheme == "circular") c(x, x) else x
    n_blocks <- if (scheme == "circular") n else n - l + 1
    s <- numeric(n_blocks)
    for (i in seq_len(n_blocks)) s[i] <- sum(src[i:(i + l - 1)])
    mean((s - mean(s))^2) / l
}

# The same for the stationary bootstrap with mean block length l (Politis and
# Romano 1994, Lemma 1).
ref_stationary_var <- function(x, l) {
    n <- length(x)
    q <- 1 - 1 / l
    xb <- mean(x)
    v <- sum((x - xb)^2) / n
    for (k in seq_len(n - 1)) {
        ck <- sum((x[1:(n - k)] - xb) * (x[(1 + k):n] - xb)) / n
        v <- v + 2 * ((1 - k / n) * q^k + (k / n) * q^(n - k)) * ck
    }
    v
}

ref_phi <- function(x, l, scheme) {
    if (scheme == "stationary") ref_stationary_var(x, l) else ref_block_var(x, l, scheme)
}

# Hall, Horowitz and Jing (1995), the mean under the variance target (k = 3).
ref_hhj_mean <- function(x, pilot = round(length(x)^(1 / 5)), m = NULL, k = 3,
                         scheme = "moving", max_len = ceiling(min(3 * sqrt(length(x)), length(x) / 3)),
                         max_iter = 20) {
    n <- length(x)
    if (is.null(m)) m <- round(n^(1 / 5) * n^(1 / k))
    cand <- 1:(m - 1)
    sub <- matrix(NA, n - m + 1, length(cand))
    for (i in 1:(n - m + 1)) {
        xi <- x[i:(i + m - 1)]
        for (j in seq_along(cand)) sub[i, j] <- ref_phi(xi, cand[j], scheme)
    }
    l_star <- pilot
    seen <- pilot
    for (iter in 1:max_iter) {
        phi_n <- ref_phi(x, l_star, scheme)
        mse <- colMeans((sub - phi_n)^2)
        l_m <- cand[which.min(mse)]
        l_new <- min(max(round((n / m)^(1 / k) * l_m), 1), floor(max_len))
        if (l_new == l_star) break
        l_star <- l_new
        if (l_new %in% seen) break
        seen <- c(seen, l_new)
    }
    list(len = l_star, mse = mse)
}

# Lahiri, Furukawa and Lee (2007), the mean under the variance target (r = 1),
# with the jackknife-after-bootstrap at its limit of infinitely many
# resamples: phi_(j) is the ideal estimate from the blocks kept.
ref_nppi_mean <- function(x, l = max(2, round(length(x)^(1 / 5))), m = NULL, scheme = "moving",
                          max_len = ceiling(min(3 * sqrt(length(x)), length(x) / 3))) {
    n <- length(x)
    r <- 1
    src <- if (scheme == "circular") c(x, x) else x
    n_blocks <- if (scheme == "circular") n else n - l + 1
    if (is.null(m)) m <- floor(n^(1 / 3) * l^(2 / 3))
    s <- numeric(n_blocks)
    for (i in seq_len(n_blocks)) s[i] <- sum(src[i:(i + l - 1)])
    phi_l <- mean((s - mean(s))^2) / l
    phi_2l <- ref_block_var(x, 2 * l, scheme)
    b_hat <- 2 * (phi_l - phi_2l)
    runs <- n_blocks - m + 1
    pseudo <- numeric(runs)
    for (j in 1:runs) {
        kept <- s[-(j:(j + m - 1))]
        phi_j <- mean((kept - mean(kept))^2) / l
        pseudo[j] <- (n_blocks * phi_l - (n_blocks - m) * phi_j) / m
    }
    v_hat <- m / (n_blocks - m) * mean((pseudo - phi_l)^2)
    c1 <- n * v_hat / l^r
    c2 <- l * b_hat
    raw <- (2 * c2^2 / (r * c1))^(1 / (r + 2)) * n^(1 / (r + 2))
    list(len = ceiling(min(max(raw, 1), max_len)), raw = raw, bias = b_hat, variance = v_hat)
}

# The Monte Carlo forms for any statistic: moving blocks drawn with
# sample.int, one resample at a time.
ref_mbb_draw <- function(x, l) {
    n <- length(x)
    b <- ceiling(n / l)
    starts <- sample.int(n - l + 1, b, replace = TRUE)
    idx <- unlist(lapply(starts, function(s) s:(s + l - 1)))[1:n]
    list(x = x[idx], starts = starts)
}

ref_hhj_mc <- function(x, statistic, R = 100, pilot = round(length(x)^(1 / 5)), m = NULL,
                       max_len = ceiling(min(3 * sqrt(length(x)), length(x) / 3)), max_iter = 20) {
    n <- length(x)
    k <- 3
    if (is.null(m)) m <- round(n^(1 / 5) * n^(1 / k))
    boot_var <- function(v, l, B) {
        tt <- replicate(B, statistic(ref_mbb_draw(v, l)$x))
        length(v) * var(tt)
    }
    cand <- 1:(m - 1)
    sub <- matrix(NA, n - m + 1, length(cand))
    for (j in seq_along(cand)) for (i in 1:(n - m + 1)) sub[i, j] <- boot_var(x[i:(i + m - 1)], cand[j], R)
    l_star <- pilot
    seen <- pilot
    for (iter in 1:max_iter) {
        phi_n <- boot_var(x, l_star, max(R, 1000))
        mse <- colMeans((sub - phi_n)^2)
        l_new <- min(max(round((n / m)^(1 / k) * cand[which.min(mse)]), 1), floor(max_len))
        if (l_new == l_star) break
        l_star <- l_new
        if (l_new %in% seen) break
        seen <- c(seen, l_new)
    }
    list(len = l_star, mse = mse)
}

ref_nppi_mc <- function(x, statistic, R = 5000, l = max(2, round(length(x)^(1 / 5))), m = NULL,
                        max_len = ceiling(min(3 * sqrt(length(x)), length(x) / 3))) {
    n <- length(x)
    r <- 1
    n_blocks <- n - l + 1
    if (is.null(m)) m <- floor(n^(1 / 3) * l^(2 / 3))
    first <- lapply(1:R, function(i) ref_mbb_draw(x, l))
    tt <- vapply(first, function(d) statistic(d$x), 0)
    phi_l <- n * var(tt)
    tt2 <- replicate(R, statistic(ref_mbb_draw(x, 2 * l)$x))
    phi_2l <- n * var(tt2)
    b_hat <- 2 * (phi_l - phi_2l)
    runs <- n_blocks - m + 1
    pseudo <- rep(NA, runs)
    for (j in 1:runs) {
        avoid <- vapply(first, function(d) !any(d$starts >= j & d$starts <= j + m - 1), TRUE)
        if (sum(avoid) >= 2) {
            phi_j <- n * var(tt[avoid])
            pseudo[j] <- (n_blocks * phi_l - (n_blocks - m) * phi_j) / m
        }
    }
    v_hat <- m / (n_blocks - m) * mean((pseudo - phi_l)^2, na.rm = TRUE)
    raw <- (2 * (l * b_hat)^2 / (r * n * v_hat / l^r))^(1 / (r + 2)) * n^(1 / (r + 2))
    list(len = ceiling(min(max(raw, 1), max_len)), raw = raw, bias = b_hat, variance = v_hat)
}
