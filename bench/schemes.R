# Monte Carlo checks of the tapered, dependent wild and local block schemes
# against the exact variance of the mean, the coverage of subsampling and the
# m-out-of-n bootstrap, the speed of the native and vectorised parts, and the
# table in bench/SCHEMES.md.
#
# Usage (from the repository root, after tools/run-tests.R has built .lib):
#   Rscript bench/schemes.R [cores]
# Outside CI: it takes some minutes on 4 cores. XIMRA_BENCH_LIB names another
# library to load ximra from (a copy, so that a rebuild of .lib meanwhile
# cannot change the package under a running study).

args <- commandArgs(TRUE)
cores <- if (length(args)) as.integer(args[1]) else 4L
.libPaths(c(Sys.getenv("XIMRA_BENCH_LIB", file.path(getwd(), ".lib")), .libPaths()))
suppressPackageStartupMessages(library(ximra))
ns <- asNamespace("ximra")
taper_weights <- get("taper_weights", ns)
wild_kernel <- get("wild_kernel", ns)
RNGkind("L'Ecuyer-CMRG")
set.seed(20261221)

mc <- function(M, f) {
    out <- parallel::mclapply(seq_len(M), f, mc.cores = cores, mc.set.seed = TRUE)
    do.call(rbind, out)
}

# ---- exact variances ---------------------------------------------------------

# n Var(mean) of a stationary AR(1) with unit innovations.
ar1_nvar <- function(phi, n) {
    k <- seq_len(n - 1)
    (1 / (1 - phi^2)) * (1 + 2 * sum((1 - k / n) * phi^k))
}

# Var(mean of the observed values) of an AR(1), from its autocovariances.
ar1_var_obs <- function(phi, obs) {
    t <- which(obs)
    g <- phi^abs(outer(t, t, `-`)) / (1 - phi^2)
    sum(g) / length(t)^2
}

# n Var(mean) of X_t = phi_t X_{t-1} + s_t e_t (X_0 from the stationary law at
# phi_1, s_1): Var_t by recursion and A_t = sum_{s < t} Cov(X_t, X_s) =
# phi_t (A_{t-1} + Var_{t-1}).
tvar_nvar <- function(phi, s) {
    n <- length(phi)
    v <- numeric(n)
    a <- numeric(n)
    v[1] <- s[1]^2 / (1 - phi[1]^2)
    for (t in 2:n) {
        v[t] <- phi[t]^2 * v[t - 1] + s[t]^2
        a[t] <- phi[t] * (a[t - 1] + v[t - 1])
    }
    (sum(v) + 2 * sum(a)) / n
}

tvar_path <- function(phi, s) {
    n <- length(phi)
    x <- numeric(n)
    x[1] <- rnorm(1, sd = s[1] / sqrt(1 - phi[1]^2))
    e <- rnorm(n)
    for (t in 2:n) x[t] <- phi[t] * x[t - 1] + s[t] * e[t]
    x
}

# ---- the schemes' exact bootstrap variances (no resampling error) -------------

block_sums <- function(d, w) {
    l <- length(w)
    as.numeric(stats::filter(d, rev(w), sides = 1))[l:length(d)]
}
vpop <- function(v) mean((v - mean(v))^2)

# n Var*(mean*) for n = k l: moving blocks, tapered blocks, local blocks.
mbb_nvar <- function(x, l) vpop(block_sums(x - mean(x), rep(1, l))) / l
tbb_nvar <- function(x, l, c = 0.43) {
    w <- taper_weights(l, c)
    vpop(block_sums(x - mean(x), w)) / sum(w^2)
}
lbb_nvar <- function(x, l, half) {
    n <- length(x)
    sums <- block_sums(x - mean(x), rep(1, l))
    tot <- 0
    for (p in seq(0, n - l, by = l)) {
        lo <- max(p - half, 0)
        hi <- min(p + half, n - l)
        tot <- tot + vpop(sums[(lo:hi) + 1])
    }
    tot / n
}
# Var*(mean* of the observed values) of the wild bootstrap.
dwb_var_obs <- function(x, l, kernel, times = seq_along(x)) {
    obs <- !is.na(x)
    d <- x[obs] - mean(x[obs])
    tt <- times[obs]
    a <- wild_kernel(kernel, 0.43)$a
    k <- matrix(a(as.vector(outer(tt, tt, `-`)) / l), length(tt))
    sum(d * (k %*% d)) / length(d)^2
}

fmt <- function(v, se) sprintf("%.3f (%.3f)", v, se)
row_ratio <- function(ratios) c(mean = mean(ratios), se = sd(ratios) / sqrt(length(ratios)))
md_table <- function(df) {
    head <- paste0("| ", paste(names(df), collapse = " | "), " |")
    sep <- paste0("|", paste(rep("---", ncol(df)), collapse = "|"), "|")
    body <- apply(df, 1, function(r) paste0("| ", paste(r, collapse = " | "), " |"))
    c(head, sep, body)
}

out <- c("# Schemes: Monte Carlo checks against the exact variance of the mean",
         "",
         sprintf("Produced by `bench/schemes.R` (%s, %d cores). Each entry is the mean over the series of",
                 format(Sys.Date()), cores),
         "the bootstrap variance of the mean divided by the exact variance (1 is unbiased), with its",
         "Monte Carlo standard error in brackets; RMSE is the root mean squared relative error.",
         "")

# ---- A: every scheme through ts_boot, automatic tuning -------------------------
message("A: ts_boot on AR(1) series")
phi <- 0.5
n <- 500
M <- 300
R <- 300
truth <- ar1_nvar(phi, n)
schemes <- list(
    moving = list(sim = "moving"),
    tapered = list(sim = "tapered"),
    `wild, bartlett` = list(sim = "wild", kernel = "bartlett"),
    `wild, parzen` = list(sim = "wild", kernel = "parzen"),
    `wild, qs` = list(sim = "wild", kernel = "qs"),
    `wild, trapezoid` = list(sim = "wild", kernel = "trapezoid"),
    `local, B = 0.1` = list(sim = "local", B = 0.1)
)
res_a <- mc(M, function(i) {
    x <- as.numeric(arima.sim(list(ar = phi), n))
    vapply(schemes, function(s) {
        b <- do.call(ts_boot, c(list(x, mean, R, progress = FALSE), s))
        c(n * var(b$t[, 1]) / truth, b$block_len)
    }, numeric(2))
})
# res_a: rows alternate ratio, length per series.
tab_a <- do.call(rbind, lapply(seq_along(schemes), function(j) {
    ratio <- res_a[seq(1, nrow(res_a), 2), j]
    len <- res_a[seq(2, nrow(res_a), 2), j]
    r <- row_ratio(ratio)
    data.frame(scheme = names(schemes)[j], `mean ratio (se)` = fmt(r[1], r[2]),
               RMSE = sprintf("%.3f", sqrt(mean((ratio - 1)^2))),
               `median block_len` = sprintf("%.1f", median(len)), check.names = FALSE)
}))
out <- c(out, "## A. Every scheme through `ts_boot`, automatic block length or bandwidth", "",
         sprintf("AR(1), phi = %.1f, n = %d, %d series, R = %d resamples each; the ratio includes the",
                 phi, n, M, R),
         "resampling error of R resamples (about sqrt(2 / R) = 0.08 per series).", "",
         md_table(tab_a), "")

# ---- B: tapered against moving at the same block length ------------------------
message("B: tapered against moving")
tab_b <- list()
for (cs in list(c(n = 2000, phi = 0.5), c(n = 8000, phi = 0.5), c(n = 2000, phi = 0.7))) {
    n <- cs[["n"]]
    phi <- cs[["phi"]]
    truth <- ar1_nvar(phi, n)
    lens <- c(10, 20, 40, 80)
    lens <- lens[n %% lens == 0]
    M <- 1000
    res <- mc(M, function(i) {
        x <- as.numeric(arima.sim(list(ar = phi), n))
        c(vapply(lens, function(l) mbb_nvar(x, l), 1), vapply(lens, function(l) tbb_nvar(x, l), 1)) / truth
    })
    for (j in seq_along(lens)) {
        m <- row_ratio(res[, j])
        t <- row_ratio(res[, length(lens) + j])
        d <- row_ratio(abs(res[, length(lens) + j] - 1) - abs(res[, j] - 1))
        tab_b[[length(tab_b) + 1]] <- data.frame(
            n = n, phi = phi, l = lens[j], `moving (se)` = fmt(m[1], m[2]),
            `tapered (se)` = fmt(t[1], t[2]),
            `bias moving` = sprintf("%+.3f", m[1] - 1), `bias tapered` = sprintf("%+.3f", t[1] - 1),
            `RMSE moving` = sprintf("%.3f", sqrt(mean((res[, j] - 1)^2))),
            `RMSE tapered` = sprintf("%.3f", sqrt(mean((res[, length(lens) + j] - 1)^2))),
            check.names = FALSE)
    }
}
out <- c(out, "## B. Tapered (c = 0.43) against moving blocks at the same block length", "",
         "Exact bootstrap variances of each series (no resampling error), 1000 series per row.",
         "The theory's bias orders are -G1 / l for moving blocks and -k2 G2 / l^2 for the trapezoid",
         "(k2 = 1 / (c (1 - 4c/3)) = 5.45), so the tapered bias is the smaller once l passes",
         "k2 G2 / G1 (16 at phi = 0.5, 26 at phi = 0.7); below it the moving scheme's is smaller.", "",
         md_table(do.call(rbind, tab_b)), "")

# ---- C: local blocks on a time-varying AR with a trend --------------------------
message("C: local blocks on a time-varying AR")
tab_c <- list()
n <- 2000
u <- seq_len(n) / n
phis <- 0.2 + 0.5 * u
sds <- 1 + 0.5 * sin(2 * pi * u)
truth <- tvar_nvar(phis, sds)
l <- 20
M <- 600
for (trend in c(0, 2)) {
    res <- mc(M, function(i) {
        x <- tvar_path(phis, sds) + trend * sin(pi * u)
        c(mbb_nvar(x, l), vapply(c(0.025, 0.05, 0.1, 0.2), function(B) lbb_nvar(x, l, floor(n * B)), 1)) / truth
    })
    labels <- c("moving", "local, B = 0.025", "local, B = 0.05", "local, B = 0.1", "local, B = 0.2")
    for (j in seq_along(labels)) {
        r <- row_ratio(res[, j])
        tab_c[[length(tab_c) + 1]] <- data.frame(
            `mean` = if (trend == 0) "0" else sprintf("%g sin(pi t / n)", trend), scheme = labels[j],
            `mean ratio (se)` = fmt(r[1], r[2]), RMSE = sprintf("%.3f", sqrt(mean((res[, j] - 1)^2))),
            check.names = FALSE)
    }
}
out <- c(out, "## C. Local blocks on a time-varying AR(1)", "",
         sprintf("X_t = mu(t/n) + Y_t, Y_t = phi(t/n) Y_{t-1} + s(t/n) e_t, phi(u) = 0.2 + 0.5u, s(u) = 1 + 0.5 sin(2 pi u),"),
         sprintf("n = %d, l = %d, %d series; exact bootstrap variances. The truth n Var(mean) = %.3f comes",
                 n, l, M, truth),
         "from the recursion for the autocovariances. The moving scheme mixes blocks from all",
         "levels of the trend and overstates the variance; local blocks stay near their place.", "",
         md_table(do.call(rbind, tab_c)), "")

# ---- D: wild bootstrap with gaps and at irregular time stamps ---------------------
message("D: wild bootstrap with 10% missing")
tab_d <- list()
phi <- 0.5
n <- 500
M <- 400
for (kernel in c("bartlett", "parzen", "qs", "trapezoid")) {
    for (miss in c(0, 0.1)) {
        res <- mc(M, function(i) {
            x <- as.numeric(arima.sim(list(ar = phi), n))
            if (miss > 0) x[sample.int(n, n * miss)] <- NA
            truth <- ar1_var_obs(phi, !is.na(x))
            plan <- get("wild_plan", ns)(x, "auto", kernel, NULL, NULL, n)
            c(dwb_var_obs(x, plan$block_len$len, kernel) / truth,
              dwb_var_obs(x, 10, kernel) / truth, plan$block_len$len)
        })
        ra <- row_ratio(res[, 1])
        rf <- row_ratio(res[, 2])
        tab_d[[length(tab_d) + 1]] <- data.frame(
            kernel = kernel, missing = sprintf("%d%%", 100 * miss),
            `auto: ratio (se)` = fmt(ra[1], ra[2]), `auto: RMSE` = sprintf("%.3f", sqrt(mean((res[, 1] - 1)^2))),
            `median l` = sprintf("%.1f", median(res[, 3])),
            `l = 10: ratio (se)` = fmt(rf[1], rf[2]), check.names = FALSE)
    }
}
message("D: wild bootstrap at irregular times")
# An Ornstein-Uhlenbeck process seen at exponential gaps of mean 1: its
# covariance exp(-theta |t - s|) gives the truth at the stamps.
theta <- log(2)
n <- 300
res_irr <- mc(200, function(i) {
    tt <- cumsum(rexp(n))
    cv <- exp(-theta * abs(outer(tt, tt, `-`)))
    x <- as.numeric(crossprod(chol(cv), rnorm(n)))
    truth <- sum(cv) / n^2
    vapply(c("bartlett", "parzen"), function(k) {
        plan <- get("wild_plan", ns)(x, "auto", k, tt, NULL, n)
        dwb_var_obs(x, plan$block_len$len, k, tt) / truth
    }, 1)
})
for (j in 1:2) {
    r <- row_ratio(res_irr[, j])
    tab_d[[length(tab_d) + 1]] <- data.frame(
        kernel = colnames(res_irr)[j], missing = "irregular times (OU)",
        `auto: ratio (se)` = fmt(r[1], r[2]), `auto: RMSE` = sprintf("%.3f", sqrt(mean((res_irr[, j] - 1)^2))),
        `median l` = "", `l = 10: ratio (se)` = "", check.names = FALSE)
}
out <- c(out, "## D. Dependent wild bootstrap: complete, 10% missing, irregular time stamps", "",
         sprintf("AR(1), phi = %.1f, n = 500, %d series; missing values at random positions, kept as", phi, M),
         "missing time points; the truth is the exact variance of the mean of the observed values",
         "given which are missing. Exact bootstrap variances. Irregular times: an OU process with",
         "correlation 1/2 at unit time, seen at exponential gaps of mean 1 (n = 300, 200 series).", "",
         md_table(do.call(rbind, tab_d)), "")

# ---- E: the exact bootstrap variances against resampling --------------------------
message("E: closed forms against resampling")
set.seed(7)
x <- as.numeric(arima.sim(list(ar = 0.5), 1000))
xm <- x
xm[sample.int(1000, 100)] <- NA
R <- 20000
chk <- data.frame(
    scheme = c("moving, l = 20", "tapered, l = 20", "extended tapered (weighted mean), l = 20",
               "local, l = 20, B = 0.1", "wild bartlett, l = 10, 10% missing"),
    exact = c(mbb_nvar(x, 20), tbb_nvar(x, 20), tbb_nvar(x, 20), lbb_nvar(x, 20, 100),
              1000 * dwb_var_obs(xm, 10, "bartlett")),
    resampled = c(
        1000 * var(ts_boot(x, mean, R, 20, "moving", progress = FALSE)$t[, 1]),
        1000 * var(ts_boot(x, mean, R, 20, "tapered", progress = FALSE)$t[, 1]),
        1000 * var(ts_boot(x, function(y) {
            w <- attr(y, "weights")
            if (is.null(w)) mean(y) else sum(w * y)
        }, R, 20, "tapered", extended = TRUE, progress = FALSE)$t[, 1]),
        1000 * var(ts_boot(x, mean, R, 20, "local", B = 0.1, progress = FALSE)$t[, 1]),
        1000 * var(ts_boot(xm, mean, R, 10, "wild", kernel = "bartlett", na.rm = TRUE, progress = FALSE)$t[, 1])))
chk$`resampled / exact (se)` <- fmt(chk$resampled / chk$exact, sqrt(2 / (R - 1)))
chk$exact <- sprintf("%.4f", chk$exact)
chk$resampled <- sprintf("%.4f", chk$resampled)
out <- c(out, "## E. The exact bootstrap variances used above against resampling", "",
         sprintf("One AR(1) series (phi = 0.5, n = 1000), R = %d resamples by `ts_boot`; n Var*(mean*).", R), "",
         md_table(chk), "")

# ---- G: subsampling and the m-out-of-n bootstrap: coverage ----------------------
message("G: subsampling coverage")
cover <- function(ci, theta) as.numeric(ci$lower <= theta & theta <= ci$upper)
# The least-squares autoregressive coefficient: for a random walk (phi = 1)
# it converges at rate n to a non-normal law, where the bootstrap fails and
# subsampling at rate n holds. Each stretch is taken from its own first value,
# so that a subsample starts as the series does.
ar_coef <- function(x) {
    x <- x - x[1]
    sum(x[-1] * x[-length(x)]) / sum(x[-length(x)]^2)
}
tab_g <- list()
G_M <- as.integer(Sys.getenv("XIMRA_BENCH_G_SERIES", "400"))
cases_g <- list(
    list(label = "mean, AR(1) phi = 0.5, n = 500", gen = function() as.numeric(arima.sim(list(ar = 0.5), 500)),
         stat = mean, theta = 0, rate = sqrt),
    list(label = "AR coefficient at phi = 1 (random walk), n = 400", gen = function() cumsum(rnorm(400)),
         stat = ar_coef, theta = 1, rate = function(n) n)
)
for (cs in cases_g) {
    res <- mc(G_M, function(i) {
        x <- cs$gen()
        s_mv <- subsample(x, cs$stat, rate = cs$rate)
        s_fix <- subsample(x, cs$stat, 40, rate = cs$rate)
        m_ad <- mn_boot(x, cs$stat, 200, rate = cs$rate, block_len = 10, q = 0.75)
        m_n <- mn_boot(x, cs$stat, 200, m = length(x), rate = cs$rate, block_len = 10)
        c(cover(boot_ci(s_mv, type = c("basic", "symmetric")), cs$theta),
          cover(boot_ci(s_fix, type = c("basic", "symmetric")), cs$theta),
          cover(boot_ci(m_ad, type = c("basic", "symmetric")), cs$theta),
          cover(boot_ci(m_n, type = c("basic", "symmetric")), cs$theta),
          s_mv$b, m_ad$b)
    })
    labels <- c("subsampling, b by minimum volatility", "subsampling, b = 40",
                "m-out-of-n moving blocks (l = 10), adaptive m",
                "moving blocks (l = 10), m = n: the plain block bootstrap")
    for (j in 1:4) {
        p <- colMeans(res[, 2 * j - 1:0, drop = FALSE])
        se <- sqrt(p * (1 - p) / nrow(res))
        size <- switch(j, sprintf("median b = %g", median(res[, 9])), "b = 40",
                       sprintf("median m = %g", median(res[, 10])), "m = n")
        tab_g[[length(tab_g) + 1]] <- data.frame(
            case = cs$label, method = labels[j], size = size,
            `basic (se)` = fmt(p[1], se[1]), `symmetric (se)` = fmt(p[2], se[2]), check.names = FALSE)
    }
}
out <- c(out, "## G. Subsampling and the m-out-of-n block bootstrap: coverage of 95% intervals", "",
         sprintf("%d series per case. The mean: rate sqrt(n); the autoregressive coefficient of a random", G_M),
         "walk (each stretch taken from its first value): rate n, where the block bootstrap fails.",
         "m-out-of-n: 200 resamples at each m of the grid ceiling(0.75^j n) down to max(10, 2l);",
         "the last rows, m = n, are the plain moving-block bootstrap.", "",
         md_table(do.call(rbind, tab_g)), "")

# ---- F: speed ---------------------------------------------------------------------
message("F: speed")
speed <- list()
if (requireNamespace("bench", quietly = TRUE)) {
    local_plain <- function(x, b, half) {
        n <- length(x)
        out <- numeric(n)
        for (p in seq(0, n - 1, by = b)) {
            len <- min(b, n - p)
            centre <- min(p, n - len)
            lo <- max(centre - half, 0)
            hi <- min(centre + half, n - len)
            start <- lo + sample.int(hi - lo + 1, 1L) - 1L
            out[p + seq_len(len)] <- x[start + seq_len(len)]
        }
        out
    }
    for (n in c(1000, 1e5)) {
        x <- rnorm(n)
        m <- bench::mark(
            native = .Call("ximra_local_block_draw_fill", numeric(n), x, 10L, as.integer(n / 10), PACKAGE = "ximra"),
            `plain R` = local_plain(x, 10L, as.integer(n / 10)),
            check = FALSE, iterations = if (n > 1e4) 20 else 200, filter_gc = FALSE)
        t <- as.numeric(m$median)
        speed[[length(speed) + 1]] <- data.frame(
            what = sprintf("local fill, n = %s, l = 10", format(n, big.mark = ",", scientific = FALSE)),
            ratio = sprintf("plain R / native = %.1f", t[2] / t[1]),
            native = format(m$median[1]), other = format(m$median[2]))
    }
    # The wild multipliers: circulant embedding, O(n log n).
    times <- c()
    for (n in c(1e3, 1e4, 1e5, 1e6)) {
        mult <- get("circulant_multipliers", ns)(n, 10, wild_kernel("bartlett", 0.43))
        m <- bench::mark(mult$draw(), iterations = if (n >= 1e6) 5 else 50, filter_gc = FALSE)
        times[as.character(n)] <- as.numeric(m$median)
    }
    for (j in 2:4) {
        speed[[length(speed) + 1]] <- data.frame(
            what = sprintf("wild multipliers, n = %s against n / 10", names(times)[j]),
            ratio = sprintf("time ratio %.1f for 10x n", times[j] / times[j - 1]),
            native = sprintf("%.3g s", times[j]), other = sprintf("%.3g s", times[j - 1]))
    }
    # The tapered resample: the native fill against the same draws and
    # arithmetic in vectorised R, and against the moving fill.
    tapered_plain <- function(x, w, centre) {
        n <- length(x)
        b <- length(w)
        k <- ceiling(n / b)
        starts <- sample.int(n - b + 1, k, replace = TRUE)
        rows <- (rep(starts, each = b) + seq_len(b) - 1L)[seq_len(n)]
        centre + rep(w, k)[seq_len(n)] * (x[rows] - centre)
    }
    for (n in c(1000, 1e5)) {
        x <- rnorm(n)
        plan <- get("tapered_plan", ns)(x, 20, 0.43, FALSE, n)
        fixed <- get("fixed_plan", ns)(x, 20, "moving", n)
        w <- sqrt(20 / sum(taper_weights(20, 0.43)^2)) * taper_weights(20, 0.43)
        it <- if (n > 1e4) 50 else 500
        m <- bench::mark(native = plan$draw(), `plain R` = tapered_plain(x, w, mean(x)),
                         moving = fixed$draw(), check = FALSE, iterations = it, filter_gc = FALSE)
        t <- as.numeric(m$median)
        lab <- format(n, big.mark = ",", scientific = FALSE)
        speed[[length(speed) + 1]] <- data.frame(
            what = sprintf("tapered resample, n = %s, l = 20", lab),
            ratio = sprintf("plain R / native = %.1f", t[2] / t[1]),
            native = format(m$median[1]), other = format(m$median[2]))
        speed[[length(speed) + 1]] <- data.frame(
            what = sprintf("tapered resample against the moving fill, n = %s, l = 20", lab),
            ratio = sprintf("tapered / moving = %.2f", t[1] / t[3]),
            native = format(m$median[1]), other = format(m$median[3]))
    }
}
out <- c(out, "## F. Speed (one `bench::mark` run; ratios of medians)", "",
         md_table(do.call(rbind, speed)), "")
writeLines(out, "bench/SCHEMES.md")
message("written bench/SCHEMES.md")
