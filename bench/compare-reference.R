# Plain-R transcriptions of the forecast comparisons, written from the
# papers with their own resampler, and their agreement with spa_test(),
# stepm_test() and mcs() on the same data at R = 10000.
#
#   Rscript bench/compare-reference.R [--lib DIR]
#
# White (2000) and Hansen (2005) for the Reality Check and the SPA p-values,
# Romano and Wolf (2005) for StepM, Hansen, Lunde and Nason (2011) for the
# model confidence set. The resampler is the stationary bootstrap of Politis
# and Romano (1994) written out: each time point starts a new block with
# probability p = 1 / mean block length, else follows the last one (wrapping
# at the end). The means are computed from the resampled rows themselves, not
# from counts. Nothing here calls the package but the functions compared.

args <- commandArgs(trailingOnly = TRUE)
lib <- if ("--lib" %in% args) args[[match("--lib", args) + 1L]] else ".lib"
.libPaths(c(lib, .libPaths()))
library(ximra)

# Time indices of one stationary-bootstrap resample of 1..n, with the block
# each time point belongs to.
ref_indices <- function(n, mean_len) {
    new_block <- stats::runif(n) < 1 / mean_len
    new_block[1L] <- TRUE
    starts <- sample.int(n, sum(new_block), replace = TRUE)
    block <- cumsum(new_block)
    offset <- seq_len(n) - which(new_block)[block]
    structure((starts[block] + offset - 1L) %% n + 1L, block = block)
}

# B x k matrix of resampled column means; with `block_se`, also the B x k
# standard errors of the means from each resample's blocks (Goetze and
# Kuensch): sqrt(sum_b (S_b - L_b mean*)^2) / n.
ref_boot_means <- function(x, B, mean_len, block_se = FALSE) {
    one <- function(b) {
        i <- ref_indices(nrow(x), mean_len)
        y <- x[i, , drop = FALSE]
        m <- colMeans(y)
        if (!block_se) return(m)
        blk <- attr(i, "block")
        sums <- rowsum(y, blk)
        lens <- as.vector(table(blk))
        c(m, sqrt(colSums((sums - outer(lens, m))^2)) / nrow(x))
    }
    out <- t(vapply(seq_len(B), one, numeric(ncol(x) * (1L + block_se))))
    if (!block_se) return(out)
    k <- ncol(x)
    list(means = out[, seq_len(k), drop = FALSE], se = out[, k + seq_len(k), drop = FALSE])
}

# Politis and Romano (1994): the stationary bootstrap's variance of
# sqrt(n) times the mean, gamma(0) + 2 sum_i b(i) gamma(i), b(i) = (1 - i/n)
# q^i + (i/n) q^(n-i), q = 1 - p, on the ordinary autocovariances.
ref_sb_variance <- function(x, mean_len) {
    n <- length(x)
    x <- x - mean(x)
    q <- 1 - 1 / mean_len
    g <- vapply(0:(n - 1L), function(i) sum(x[seq_len(n - i)] * x[seq_len(n - i) + i]) / n, 1)
    i <- seq_len(n - 1L)
    g[1L] + 2 * sum(((1 - i / n) * q^i + (i / n) * q^(n - i)) * g[-1L])
}

# Hansen (2005): d_k = L_0 - L_k; omega_k^2 the bootstrap variance of
# sqrt(n) dbar_k; T = max(0, max_k sqrt(n) dbar_k / omega_k); the resamples
# Z*_k = dbar*_k - g(dbar_k) for g = max(0, x), x 1{x >= -sqrt(omega^2/n 2 log log n)}, x.
# studentize = "resample": each resample's Z*_k divided by its own block
# standard error, the data's dbar_k by omega_k from Politis and Romano's
# formula (Romano and Wolf's studentization).
ref_spa <- function(d, B, mean_len, studentize = "fixed") {
    n <- nrow(d)
    dbar <- colMeans(d)
    if (studentize == "resample") {
        boot <- ref_boot_means(d, B, mean_len, block_se = TRUE)
        star <- boot$means
        omega <- sqrt(apply(d, 2L, ref_sb_variance, mean_len = mean_len))
        star_omega <- sqrt(n) * boot$se
    } else {
        star <- ref_boot_means(d, B, mean_len)
        omega <- sqrt(colMeans((sqrt(n) * sweep(star, 2L, dbar))^2))
        star_omega <- matrix(omega, B, ncol(d), byrow = TRUE)
    }
    stat <- max(0, max(sqrt(n) * dbar / omega))
    g <- list(lower = pmax(0, dbar),
              consistent = dbar * (dbar >= -sqrt(omega^2 / n * 2 * log(log(n)))),
              upper = dbar)
    p <- vapply(g, function(gk) {
        tstar <- apply(sqrt(n) * sweep(star, 2L, gk) / star_omega, 1L, function(z) max(0, max(z)))
        mean(tstar > stat)
    }, 1)
    # White (2000): V = max_k sqrt(n) dbar_k against max_k sqrt(n) (dbar*_k - dbar_k).
    v <- max(sqrt(n) * dbar)
    vstar <- apply(sweep(star, 2L, dbar), 1L, function(z) max(sqrt(n) * z))
    c(rc = mean(vstar > v), p)
}

# Romano and Wolf (2005), the studentized form with one bootstrap standard
# error per model ("fixed") or each resample's own ("resample"): reject H_k when t_k exceeds the 1 - alpha quantile of
# max over the models not yet rejected of the centred resampled t's; repeat.
ref_stepm <- function(d, B, mean_len, alpha, studentize = "fixed") {
    n <- nrow(d)
    dbar <- colMeans(d)
    if (studentize == "resample") {
        boot <- ref_boot_means(d, B, mean_len, block_se = TRUE)
        tk <- dbar / sqrt(apply(d, 2L, ref_sb_variance, mean_len = mean_len) / n)
        z <- sweep(boot$means, 2L, dbar) / boot$se
    } else {
        star <- ref_boot_means(d, B, mean_len)
        se <- sqrt(colMeans(sweep(star, 2L, dbar)^2))
        tk <- dbar / se
        z <- sweep(sweep(star, 2L, dbar), 2L, se, "/")
    }
    active <- rep(TRUE, ncol(d))
    rejected <- rep(FALSE, ncol(d))
    crit <- c()
    repeat {
        mx <- apply(z[, active, drop = FALSE], 1L, max)
        c_j <- sort(mx)[ceiling((1 - alpha) * B)]
        crit <- c(crit, c_j)
        new <- active & tk > c_j
        if (!any(new)) break
        rejected <- rejected | new
        active <- active & !new
        if (!any(active)) break
    }
    list(rejected = rejected, critical = crit)
}

# Hansen, Lunde and Nason (2011), sec. 3.1 and 3.2 with the bootstrap
# variances: eliminate argmax t_i. (T_max) or argmax_i max_j t_ij (T_R)
# until one model is left; MCS p-values are running maxima of the tests'.
ref_mcs <- function(L, B, mean_len, statistic) {
    n <- nrow(L)
    m <- ncol(L)
    star <- ref_boot_means(L, B, mean_len)
    lbar <- colMeans(L)
    M <- seq_len(m)
    elim <- c()
    pv <- c()
    while (length(M) > 1L) {
        if (statistic == "Tmax") {
            dbar_dot <- lbar[M] - mean(lbar[M])
            dstar_dot <- star[, M, drop = FALSE] - rowMeans(star[, M, drop = FALSE])
            zstar <- sweep(dstar_dot, 2L, dbar_dot)
            v <- colMeans(zstar^2)
            t_dot <- dbar_dot / sqrt(v)
            tstat <- max(t_dot)
            tstar <- apply(sweep(zstar, 2L, sqrt(v), "/"), 1L, max)
            e <- M[which.max(t_dot)]
        } else {
            tmat <- matrix(0, length(M), length(M))
            tstar <- rep(0, B)
            for (a in seq_along(M)) for (b in seq_along(M)) {
                if (a == b) next
                i <- M[a]
                j <- M[b]
                zs <- (star[, i] - star[, j]) - (lbar[i] - lbar[j])
                v <- mean(zs^2)
                tmat[a, b] <- (lbar[i] - lbar[j]) / sqrt(v)
                tstar <- pmax(tstar, abs(zs) / sqrt(v))
            }
            tstat <- max(abs(tmat))
            e <- M[which.max(apply(tmat, 1L, max))]
        }
        pv <- c(pv, mean(tstar > tstat))
        elim <- c(elim, e)
        M <- setdiff(M, e)
    }
    p <- c(cummax(pv), 1)
    names(p) <- colnames(L)[c(elim, M)]
    p
}

# A dependent design with p-values away from 0 and 1: AR(1) errors
# (phi = 0.4) common to all models plus their own, ten alternatives of which
# three beat the benchmark slightly.
set.seed(20240)
n <- 300
k <- 10
common <- as.numeric(arima.sim(list(ar = 0.4), n))
own <- matrix(as.numeric(arima.sim(list(ar = 0.4), n * (k + 1))), n)
losses <- 1 + 0.5 * common + own
mu <- c(0, -c(0.12, 0.09, 0.06), rep(0.02, k - 3))
losses <- sweep(losses, 2L, mu, "+")
colnames(losses) <- c("bench", paste0("m", 1:k))
bench_loss <- losses[, 1]
models <- losses[, -1]
d <- bench_loss - models
B <- 10000
l <- 5
# Each side runs S times with its own seeds. A p-value varies between runs
# by more than its binomial error, since the standard errors in the
# statistic are bootstrap estimates too; the spread of the S runs measures
# both, and the two sides' means are compared with the standard error of
# their difference.
S <- 8
runs <- function(f, offset) lapply(seq_len(S), function(s) {
    set.seed(offset + s)
    f()
})
agree <- function(pkg, ref, labels) {
    pkg <- do.call(rbind, pkg)
    ref <- do.call(rbind, ref)
    se <- sqrt(apply(pkg, 2L, var) / S + apply(ref, 2L, var) / S)
    data.frame(p.value = labels, package = colMeans(pkg), reference = colMeans(ref),
               diff = colMeans(pkg) - colMeans(ref), se_diff = se,
               z = ifelse(se > 0, (colMeans(pkg) - colMeans(ref)) / se, 0), row.names = NULL)
}

spa_tab <- do.call(rbind, lapply(c("resample", "fixed"), function(st) {
    cbind(studentize = st, agree(
        runs(function() spa_test(bench_loss, models, R = B, block_len = l, studentize = st,
                                 progress = FALSE)$p.value, 100),
        runs(function() ref_spa(d, B, l, st), 200),
        c("Reality Check", "SPA lower", "SPA consistent", "SPA upper")))
}))

# StepM on the same errors with three models clearly better, so that steps
# reject: the first two critical values and the rejections are compared.
strong <- sweep(models, 2L, c(-0.35, -0.3, -0.2, rep(0, k - 3)), "+")
d <- bench_loss - strong
stepm_runs <- lapply(c("resample", "fixed"), function(st) {
    pkg <- runs(function() {
        s <- stepm_test(bench_loss, strong, R = B, block_len = l, alpha = 0.1, studentize = st,
                        progress = FALSE)
        list(rejected = s$superior, critical = attr(s, "critical")[1:2])
    }, 300)
    ref <- runs(function() {
        s <- ref_stepm(d, B, l, 0.1, st)
        list(rejected = s$rejected, critical = s$critical[1:2])
    }, 400)
    list(pkg = pkg, ref = ref,
         tab = cbind(studentize = st, agree(lapply(pkg, function(s) s$critical),
                                            lapply(ref, function(s) s$critical),
                                            c("critical value, step 1", "critical value, step 2"))))
})
stepm_tab <- do.call(rbind, lapply(stepm_runs, `[[`, "tab"))

mcs_tabs <- lapply(c("Tmax", "TR"), function(st) {
    # Compared model by model, whatever order each run eliminated them in.
    pkg <- runs(function() {
        o <- mcs(losses, statistic = st, R = B, block_len = l, progress = FALSE)
        o$p.value[match(colnames(losses), o$model)]
    }, 500)
    ref <- runs(function() ref_mcs(losses, B, l, st)[colnames(losses)], 600)
    cbind(statistic = st, agree(pkg, ref, colnames(losses)))
})

cat(sprintf("\n## SPA and Reality Check p-values: means of %d runs at R = %d each side\n\n", S, B))
print(spa_tab, digits = 4, row.names = FALSE)
cat("\n## StepM at FWE 10%\n\n")
print(stepm_tab, digits = 4, row.names = FALSE)
for (i in 1:2) {
    cat(c("resample", "fixed")[i], ": times each model was found superior in", S, "runs, package:  ",
        rowSums(vapply(stepm_runs[[i]]$pkg, function(s) s$rejected, logical(k))), "\n")
    cat(c("resample", "fixed")[i], ": times each model was found superior in", S, "runs, reference:",
        rowSums(vapply(stepm_runs[[i]]$ref, function(s) s$rejected, logical(k))), "\n")
}
cat("\n## MCS p-values by model\n\n")
mcs_tab <- do.call(rbind, mcs_tabs)
print(mcs_tab, digits = 4, row.names = FALSE)
z <- c(spa_tab$z, stepm_tab$z, mcs_tab$z)
cat(sprintf("\nlargest |difference| / SE of the difference over %d comparisons: %.2f\n",
            length(z), max(abs(z))))
