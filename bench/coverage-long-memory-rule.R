# When should boot_ci(b) switch to "self_normalised_lm"? Outside CI: on each
# series, the present default (boot_ci(b)), "self_normalised_lm" and the
# percentile interval, and the statistics of every candidate detection rule
# of bench/COVERAGE-LONG-MEMORY.md ("The detection rule"), so that the
# default under each candidate (self_normalised_lm where it fires, the
# present default elsewhere) is read off the same series and intervals.
#   XIMRA_COV_SET=training Rscript bench/coverage-long-memory-rule.R
#   XIMRA_COV_SET=heldout  Rscript bench/coverage-long-memory-rule.R
# Environment: XIMRA_COV_SERIES (2000), XIMRA_COV_R (499), XIMRA_COV_CORES (9;
# run under taskset -c 0-8), XIMRA_LIB (.lib), XIMRA_LM_RAW (the per-series
# results, several MB, kept outside the repository: by default
# $TMPDIR/ximra-lm-rule-<set>.rds). bench/coverage-long-memory-rule-table.R
# makes the tables from them and keeps its summary in
# bench/COVERAGE-LONG-MEMORY-RULE-<set>.rds.
source("bench/mc-common.R")
invisible(list2env(coverage_settings(2000, 9, ""), environment()))
load_ximra()
ns <- asNamespace("ximra")
set_name <- Sys.getenv("XIMRA_COV_SET", "training")
raw_file <- Sys.getenv("XIMRA_LM_RAW", file.path(Sys.getenv("TMPDIR", "/tmp"),
                                                 sprintf("ximra-lm-rule-%s.rds", set_name)))
conf <- 0.95

# ARFIMA(1, d, 0) by the AR filter of an ARFIMA(0, d, 0) (arfima(),
# bench/mc-common.R) after a burn-in.
arfima1 <- function(n, d, phi, burn = 300L) {
    u <- arfima(n + burn, d)
    as.numeric(stats::filter(u, phi, "recursive"))[burn + seq_len(n)]
}
arma <- function(n, ...) as.numeric(arima.sim(list(...), n))
# A two-regime Markov switching level, +-1, staying with probability 0.9,
# plus N(0, 1) noise: short memory (the level's autocorrelation 0.8^k), mean 0.
switching <- function(n, stay = 0.9) {
    s <- numeric(n)
    s[1L] <- sample(c(-1, 1), 1L)
    flip <- runif(n) > stay
    for (t in 2:n) s[t] <- if (flip[t]) -s[t - 1L] else s[t - 1L]
    s + rnorm(n)
}
tar <- function(n, burn = 200L) {
    e <- rnorm(n + burn)
    x <- numeric(n + burn)
    for (t in 2:(n + burn)) x[t] <- (if (x[t - 1L] > 0) 0.6 else -0.4) * x[t - 1L] + e[t] + 0.5
    x[burn + seq_len(n)]
}

cell <- function(label, gen, memory, truth = 0) list(label = label, gen = gen, memory = memory,
                                                      truth = truth)
training <- c(
    setNames(lapply(c(0.1, 0.2, 0.3, 0.4), function(d) {
        cell(sprintf("ARFIMA(0, %.1f, 0), n = 500", d), function() arfima(500, d), "long")
    }), sprintf("arfima_d%.1f_n500", c(0.1, 0.2, 0.3, 0.4))),
    unlist(lapply(c(100, 500), function(n) {
        out <- c(lapply(c(0.5, 0.8, 0.9), function(a) {
            cell(sprintf("AR(1) %.1f, n = %d", a, n), function() arma(n, ar = a), "short")
        }), list(cell(sprintf("ARMA(1, 1) (0.7, 0.4), n = %d", n),
                      function() arma(n, ar = 0.7, ma = 0.4), "short")))
        setNames(out, sprintf(c("ar05_n%d", "ar08_n%d", "ar09_n%d", "arma_n%d"), n))
    }), recursive = FALSE))
heldout <- list(
    arfima1_d0.15 = cell("ARFIMA(1, 0.15, 0), AR 0.4, n = 500", function() arfima1(500, 0.15, 0.4), "long"),
    arfima1_d0.3 = cell("ARFIMA(1, 0.3, 0), AR 0.4, n = 500", function() arfima1(500, 0.3, 0.4), "long"),
    arfima_d0.25_n1000 = cell("ARFIMA(0, 0.25, 0), n = 1000", function() arfima(1000, 0.25), "long"),
    ar2_n120 = cell("AR(2) (0.5, 0.3), n = 120", function() arma(120, ar = c(0.5, 0.3)), "short"),
    ar2_n500 = cell("AR(2) (0.5, 0.3), n = 500", function() arma(500, ar = c(0.5, 0.3)), "short"),
    switching_n500 = cell("Markov switching level +-1 (stay 0.9) + N(0, 1), n = 500",
                          function() switching(500), "short"),
    tar_n500 = cell("threshold AR(1) (0.6 above 0, -0.4 below), n = 500", function() tar(500), "short",
                    truth = local({
                        set.seed(20270104)
                        mean(tar(1e7))
                    })))
cells <- switch(set_name, training = training, heldout = heldout,
                stop("XIMRA_COV_SET must be training or heldout"))
seed_of <- function(nm) match(nm, c(names(training), names(heldout)))

# The candidates' statistics: the local Whittle estimate of d (Robinson 1995)
# of the series itself, and of the residuals of an AR(1) fit and of an AR(p)
# fit by AIC, p <= 4 (Yule-Walker), each with m = floor(n^0.65) and
# floor(n^0.7) Fourier frequencies of the series' length n.
lw_of <- function(e, n, power) ns$local_whittle(e, floor(n^power))
detection <- function(x) {
    n <- length(x)
    xc <- x - mean(x)
    phi <- sum(xc[-1L] * xc[-n]) / sum(xc^2)
    e1 <- xc[-1L] - phi * xc[-n]
    fit <- stats::ar.yw(x, aic = TRUE, order.max = 4L)
    ep <- if (fit$order > 0L) as.numeric(fit$resid[-seq_len(fit$order)]) else xc
    est <- function(e, power) {
        lw <- lw_of(e, n, power)
        c(lw$d, lw$se)
    }
    # Second round: the AR(1) by least squares with Kendall's bias correction,
    # and the Whittle estimate of d in an ARFIMA(1, d, 0) and ARFIMA(2, d, 0).
    ls <- sum(xc[-1L] * xc[-n]) / sum(xc[-n]^2)
    kc <- min(0.99, ls + (1 + 3 * ls) / n)
    ek <- xc[-1L] - kc * xc[-n]
    w1 <- whittle_arfima(x, 1L)
    w2 <- whittle_arfima(x, 2L)
    c(raw65 = est(x, 0.65), ar1_65 = est(e1, 0.65), aic_65 = est(ep, 0.65),
      ar1_70 = est(e1, 0.7), aic_70 = est(ep, 0.7), order = fit$order,
      kendall_70 = est(ek, 0.7), kendall_75 = est(ek, 0.75), arfima1 = c(w1$d, w1$se), arfima2 = c(w2$d, w2$se))
}

# The Whittle estimate of d in an ARFIMA(p, d, 0) (Fox and Taqqu 1986), over
# the Fourier frequencies lambda_j, 0 < j < n / 2: the spectral shape
#   g(lambda) = (2 sin(lambda / 2))^(-2 d) / |1 - sum_k phi_k e^(i k lambda)|^2,
# its scale profiled out, the AR part kept stationary through its partial
# autocorrelations. Its standard error is that of the centred score's outer
# product at the estimate, the AR part a nuisance: so d is told from an AR of
# any strength, where the local Whittle estimate of the series itself reads
# the AR's low-frequency power as memory (candidates D2-D4).
whittle_arfima <- function(x, p = 1L) {
    if (!is.null(dim(x)) && NCOL(x) != 1L) return(NULL)
    x <- as.double(x)
    n <- length(x)
    if (n < 32L || anyNA(x) || !all(is.finite(x))) return(NULL)
    x <- x - mean(x)
    if (all(x == 0)) return(NULL)
    j <- seq_len((n - 1L) %/% 2L)
    pgram <- (Mod(stats::fft(x))^2 / (2 * pi * n))[j + 1L]
    lam <- 2 * pi * j / n
    lsin <- log(2 * sin(lam / 2))
    cosk <- outer(lam, seq_len(p), function(l, k) cos(k * l))
    sink <- outer(lam, seq_len(p), function(l, k) sin(k * l))
    ar_of <- function(r) {
        phi <- numeric(0)
        for (k in seq_along(r)) phi <- c(phi - r[k] * rev(phi), r[k])
        phi
    }
    log_g <- function(d, phi) {
        re <- 1 - drop(cosk %*% phi)
        im <- drop(sink %*% phi)
        list(value = -2 * d * lsin - log(re^2 + im^2), re = re, im = im)
    }
    obj <- function(d, r) {
        lg <- log_g(d, ar_of(r))$value
        log(mean(pgram / exp(lg))) + mean(lg)
    }
    inner <- function(d) {
        if (p == 1L) {
            o <- stats::optimize(function(r) obj(d, r), c(-0.99, 0.99), tol = 1e-6)
            return(list(r = o$minimum, value = o$objective))
        }
        o <- stats::optim(rep(0, p), function(r) obj(d, r), method = "L-BFGS-B",
                          lower = rep(-0.99, p), upper = rep(0.99, p))
        list(r = o$par, value = o$value)
    }
    d <- stats::optimize(function(d) inner(d)$value, c(-0.49, 0.99), tol = 1e-5)$minimum
    phi <- ar_of(inner(d)$r)
    lg <- log_g(d, phi)
    # The score of log g in d and in each phi_k, centred over the frequencies.
    abs2 <- lg$re^2 + lg$im^2
    u <- cbind(-2 * lsin, (2 * lg$re * cosk - 2 * lg$im * sink) / abs2)
    u <- sweep(u, 2L, colMeans(u))
    v <- tryCatch(solve(crossprod(u)), error = function(e) NULL)
    if (is.null(v) || !is.finite(v[1L, 1L]) || v[1L, 1L] <= 0) return(NULL)
    list(d = d, se = sqrt(v[1L, 1L]), ar = phi)
}

types <- c("recommended", "self_normalised_lm", "perc")
started <- Sys.time()
# XIMRA_LM_ADD=1: the detection statistics only, on the same series as the
# set's saved run (the same seeds), in place of its own.
if (nzchar(Sys.getenv("XIMRA_LM_ADD"))) {
    run <- readRDS(raw_file)
    stats <- do.call(rbind, lapply(names(cells), function(nm) {
        i <- seed_of(nm)
        do.call(rbind, mclapply(seq_len(run$n_series), function(s) {
            set.seed(7e6 + 1e4 * i + s)
            detection(cells[[nm]]$gen())
        }, mc.cores = cores))
    }))
    keep <- setdiff(names(run$raw), colnames(stats))
    run$raw <- cbind(run$raw[keep], stats)
    saveRDS(run, raw_file)
    quit(save = "no")
}
rows <- lapply(names(cells), function(nm) {
    cl <- cells[[nm]]
    i <- seed_of(nm)
    res <- mclapply(seq_len(n_series), function(s) {
        set.seed(7e6 + 1e4 * i + s)
        x <- cl$gen()
        b <- suppressMessages(ts_boot(x, mean, R, sim = "moving", progress = FALSE),
                              classes = "ximra_block_len_one")
        ci <- suppressWarnings(boot_ci(b, conf, type = types, progress = FALSE))
        c(cover = ci$lower <= cl$truth & cl$truth <= ci$upper, len = ci$upper - ci$lower,
          detection(x))
    }, mc.cores = cores)
    m <- do.call(rbind, res)
    colnames(m)[seq_len(6)] <- c(paste0("cover_", types), paste0("len_", types))
    data.frame(cell = nm, label = cl$label, memory = cl$memory, m, row.names = NULL)
})
minutes <- as.numeric(Sys.time() - started, units = "mins")
raw <- do.call(rbind, rows)
saveRDS(list(raw = raw, R = R, n_series = n_series, minutes = minutes, cores = cores, date = Sys.Date()),
        raw_file)
cat(sprintf("%s: %d series a cell, R = %d, %.1f minutes on %d cores\n", set_name, n_series, R,
            minutes, cores))
