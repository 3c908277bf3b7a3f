# Size and power of spa_test(), stepm_test() and mcs() by simulation, on the
# designs of Hansen (2005, sec. 5) and Hansen, Lunde and Nason (2011, sec. 5)
# as far as they are recalled here (see bench/COMPARE.md), and a StepM design
# in the manner of Romano and Wolf (2005), with the Monte Carlo standard
# error of every rate.
#
#   Rscript bench/compare-size.R [--lib DIR] [--cores C] [--reps N] [--section main|larger]
#                                [--cases 1,2,3,4,5,6,7] [--studentize resample|fixed|none]
#                                [--parts spa,mcs,stepm] [--mcs-studentize auto|resample|fixed]
#                                [--recentre sample|consistent]
#
# --studentize is how spa_test() and stepm_test() studentize (default
# "resample", their default), --mcs-studentize how mcs() does (default
# "auto", its default), --recentre StepM's (default "sample"); --parts picks
# the procedures of "main".
# "main" (the default) runs the papers' designs; "larger" the same null
# designs at larger n, to show how the size settles with the sample.
#
# Replications run over C forked cores (default 6; the machine is shared);
# each replication seeds itself, so a rerun gives the same tables.

source("bench/compare-common.R")
cores <- as.integer(opt("--cores", "6"))
reps <- as.integer(opt("--reps", "2000"))
section <- opt("--section", "main")
stud <- opt("--studentize", "resample")
mcs_stud <- opt("--mcs-studentize", "auto")
recentre <- opt("--recentre", "sample")
parts <- strsplit(opt("--parts", "spa,mcs,stepm"), ",")[[1L]]

simulate <- function(nreps, one) {
    res <- mclapply(seq_len(nreps), function(r) {
        set.seed(1e5 + r)
        one()
    }, mc.cores = cores, mc.preschedule = TRUE)
    do.call(rbind, res)
}
B <- 1000

# Hansen (2005): m = 100 alternatives, n = 200, losses L_k,t = lambda_k / sqrt(n)
# + sigma_k e_k,t with independent N(0, 1) e, the benchmark lambda_0 = 0,
# lambda_k = lambda0 (k - 1) / (m - 1) (the poor models), sigma_k^2 =
# exp(arctan(lambda_k)) / 2; lambda_1 < 0 makes model 1 better than the
# benchmark (power). Stationary bootstrap, mean block length 2.
hansen_draw <- function(n, m, lambda0, lambda1, ar = 0) {
    lambda <- c(0, lambda0 * (seq_len(m) - 1) / (m - 1))
    lambda[2L] <- lambda1
    sigma <- sqrt(exp(atan(lambda)) / 2)
    e <- matrix(rnorm(n * (m + 1L)), n)
    if (ar != 0) e <- apply(e, 2L, function(v) as.numeric(stats::filter(v, ar, "recursive")) * sqrt(1 - ar^2))
    L <- sweep(sweep(e, 2L, sigma, "*"), 2L, lambda / sqrt(n), "+")
    list(benchmark = L[, 1L], models = L[, -1L])
}
# Hansen, Lunde and Nason (2011): m = 10 models, n = 250, L_i,t = theta_i +
# X_i,t with X_t ~ N(0, Sigma), Sigma_ij = rho = 0.5 off the diagonal,
# theta_i = lambda (i - 1) / ((m - 1) sqrt(n)); model 1 is the best. At
# lambda = 0 every model is in M*, and a first test that rejects at 5% is an
# error; at lambda > 0 M* = {1}: the rate at which model 1 is in the 95% MCS,
# and the MCS's mean size. Stationary bootstrap, mean block length 2.
hln_draw <- function(n, m, lambda, rho) {
    z <- rnorm(n)
    X <- sqrt(rho) * z + sqrt(1 - rho) * matrix(rnorm(n * m), n)
    sweep(X, 2L, lambda * (seq_len(m) - 1) / ((m - 1) * sqrt(n)), "+")
}
# StepM: 40 strategies, n = 200, equicorrelated (rho = 0.5) normal loss
# differentials; s of them superior with mean theta (in standard deviations),
# the rest at mean 0 (the boundary) or -theta. The family-wise error rate is
# the rate of rejecting any strategy that is not superior; the power the
# mean share of the superior ones found.
stepm_draw <- function(n, k, n_sup, theta, rest, ar = 0) {
    z <- rnorm(n)
    X <- sqrt(0.5) * z + sqrt(0.5) * matrix(rnorm(n * k), n)
    if (ar != 0) X <- apply(X, 2L, function(v) as.numeric(stats::filter(v, ar, "recursive")) * sqrt(1 - ar^2))
    mu <- c(rep(theta, n_sup), rep(rest, k - n_sup))
    sweep(X, 2L, mu, "+")
}
if (section == "main") {
if ("spa" %in% parts) {
spa_designs <- data.frame(lambda0 = c(0, 5, 20, 20, 20), lambda1 = c(0, 0, 0, -2, -4))
spa_rows <- lapply(seq_len(nrow(spa_designs)), function(i) {
    des <- spa_designs[i, ]
    p <- simulate(reps, function() {
        x <- hansen_draw(200, 100, des$lambda0, des$lambda1)
        spa_test(x$benchmark, x$models, R = B, block_len = 2, studentize = stud, progress = FALSE)$p.value
    })
    data.frame(design = sprintf("lambda0 = %g, lambda1 = %g", des$lambda0, des$lambda1),
               null = des$lambda1 == 0, RC = rate(p[, 1] <= 0.05), SPA_l = rate(p[, 2] <= 0.05),
               SPA_c = rate(p[, 3] <= 0.05), SPA_u = rate(p[, 4] <= 0.05))
})
# The same with AR(1) errors (phi = 0.5), m = 20, n = 500 and the automatic
# block length: the dependence the block bootstrap is for.
p_dep <- simulate(reps %/% 2L, function() {
    x <- hansen_draw(500, 20, 0, 0, ar = 0.5)
    spa_test(x$benchmark, x$models, R = B, studentize = stud, progress = FALSE)$p.value
})
spa_rows[[length(spa_rows) + 1L]] <- data.frame(
    design = "AR(1) 0.5, m = 20, n = 500, lambda0 = 0, auto block", null = TRUE,
    RC = rate(p_dep[, 1] <= 0.05), SPA_l = rate(p_dep[, 2] <= 0.05),
    SPA_c = rate(p_dep[, 3] <= 0.05), SPA_u = rate(p_dep[, 4] <= 0.05))
spa_tab <- do.call(rbind, spa_rows)

}
if ("mcs" %in% parts) {
mcs_rows <- lapply(c(0, 5, 20), function(lambda) {
    out <- simulate(reps %/% 2L, function() {
        L <- hln_draw(250, 10, lambda, 0.5)
        s <- .Random.seed
        a <- mcs(L, alpha = 0.05, statistic = "TR", R = B, block_len = 2, studentize = mcs_stud,
                 progress = FALSE)
        assign(".Random.seed", s, envir = globalenv())
        b <- mcs(L, alpha = 0.05, statistic = "Tmax", R = B, block_len = 2, studentize = mcs_stud,
                 progress = FALSE)
        c(tr_all = all(a$included), tr_best = a$included[a$model == "model1"], tr_size = sum(a$included),
          tm_all = all(b$included), tm_best = b$included[b$model == "model1"], tm_size = sum(b$included))
    })
    if (lambda == 0) {
        data.frame(lambda = lambda, what = "first test rejects (size)",
                   T_R = rate(!out[, "tr_all"]), T_max = rate(!out[, "tm_all"]))
    } else {
        rbind(data.frame(lambda = lambda, what = "best model in the 95% MCS",
                         T_R = rate(out[, "tr_best"] == 1), T_max = rate(out[, "tm_best"] == 1)),
              data.frame(lambda = lambda, what = "mean size of the MCS",
                         T_R = sprintf("%.2f (%.2f)", mean(out[, "tr_size"]), sd(out[, "tr_size"]) / sqrt(nrow(out))),
                         T_max = sprintf("%.2f (%.2f)", mean(out[, "tm_size"]), sd(out[, "tm_size"]) / sqrt(nrow(out)))))
    }
})
mcs_tab <- do.call(rbind, mcs_rows)

}
if ("stepm" %in% parts) {
stepm_designs <- data.frame(n_sup = c(0, 10, 10, 0, 10), theta = c(0, 0.2, 0.2, 0, 0.2),
                            rest = c(0, 0, -0.2, 0, 0), ar = c(0, 0, 0, 0.5, 0.5))
stepm_tab <- do.call(rbind, lapply(seq_len(nrow(stepm_designs)), function(i) {
    des <- stepm_designs[i, ]
    out <- simulate(reps %/% 2L, function() {
        d <- stepm_draw(200, 40, des$n_sup, des$theta, des$rest, des$ar)
        s <- stepm_test(differentials = d, alpha = 0.05, R = B, studentize = stud,
                        block_len = if (des$ar == 0) 2 else "auto", recentre = recentre,
                        progress = FALSE)
        sup <- seq_len(40) <= des$n_sup
        c(fwe = any(s$superior & !sup), found = if (des$n_sup) mean(s$superior[sup]) else NA)
    })
    data.frame(design = sprintf("%d superior (theta %g), rest at %g%s", des$n_sup, des$theta, des$rest,
                                if (des$ar) sprintf(", AR(1) %g, auto block", des$ar) else ""),
               FWE = rate(out[, "fwe"] == 1),
               power = if (des$n_sup) sprintf("%.3f", mean(out[, "found"])) else "-")
}))

}
cat(sprintf("\nreplications: %d (SPA, Hansen's design), %d (the others); R = %d; studentize = %s\n",
            reps, reps %/% 2L, B, stud))
if ("spa" %in% parts) {
    cat("\n## SPA: rejection rates at 5% (MC SE)\n\n")
    print(spa_tab, row.names = FALSE)
}
if ("mcs" %in% parts) {
    cat("\n## MCS (alpha = 5%)\n\n")
    print(mcs_tab, row.names = FALSE)
}
if ("stepm" %in% parts) {
    cat("\n## StepM at FWE 5%\n\n")
    print(stepm_tab, row.names = FALSE)
}
}

if (section == "larger") {
    larger <- list(
        list("SPA, Hansen's design, lambda0 = 0, n = 1000", function() {
            x <- hansen_draw(1000, 100, 0, 0)
            spa_test(x$benchmark, x$models, R = B, block_len = 2, studentize = stud, progress = FALSE)$p.value <= 0.05
        }),
        list("SPA, AR(1) 0.5, m = 20, n = 2000, auto block", function() {
            x <- hansen_draw(2000, 20, 0, 0, ar = 0.5)
            spa_test(x$benchmark, x$models, R = B, studentize = stud, progress = FALSE)$p.value <= 0.05
        }),
        list("MCS, HLN design, lambda = 0, n = 1000, first test rejects", function() {
            L <- hln_draw(1000, 10, 0, 0.5)
            s <- .Random.seed
            a <- mcs(L, alpha = 0.05, statistic = "TR", R = B, block_len = 2, studentize = mcs_stud,
                 progress = FALSE)
            assign(".Random.seed", s, envir = globalenv())
            b <- mcs(L, alpha = 0.05, statistic = "Tmax", R = B, block_len = 2, studentize = mcs_stud,
                 progress = FALSE)
            c(T_R = !all(a$included), T_max = !all(b$included))
        }),
        list("StepM, 40 at 0, AR(1) 0.5, n = 1000, auto block", function() {
            d <- stepm_draw(1000, 40, 0, 0, 0, 0.5)
            any(stepm_test(differentials = d, alpha = 0.05, R = B, studentize = stud,
                           progress = FALSE)$superior)
        }),
        # Blocks three times the automatic length, long enough for the
        # bootstrap variance of the means to be nearly unbiased at phi = 0.5.
        list("StepM, 40 at 0, AR(1) 0.5, n = 1000, mean block 25", function() {
            d <- stepm_draw(1000, 40, 0, 0, 0, 0.5)
            any(stepm_test(differentials = d, alpha = 0.05, R = B, block_len = 25,
                           studentize = stud, progress = FALSE)$superior)
        }),
        # Power at the larger n: 10 superior strategies (theta 0.2).
        list("StepM, 10 superior (theta 0.2), 30 at 0, AR(1) 0.5, n = 1000, auto block", function() {
            d <- stepm_draw(1000, 40, 10, 0.2, 0, 0.5)
            s <- stepm_test(differentials = d, alpha = 0.05, R = B, studentize = stud, progress = FALSE)
            sup <- seq_len(40) <= 10
            c(FWE = any(s$superior & !sup), power = mean(s$superior[sup]))
        }),
        # Not studentized: no estimated standard error in the statistic.
        list("StepM, 40 at 0, AR(1) 0.5, n = 1000, auto block, not studentized", function() {
            d <- stepm_draw(1000, 40, 0, 0, 0, 0.5)
            any(stepm_test(differentials = d, alpha = 0.05, R = B, studentize = "none",
                           progress = FALSE)$superior)
        }))
    cat(sprintf("\n## Null designs at larger n: rejection rates at 5%% (MC SE), %d replications, R = %d\n\n",
                reps, B))
    only <- as.integer(strsplit(opt("--cases", "1,2,3,4,5,6,7"), ",")[[1L]])
    for (case in larger[only]) {
        out <- simulate(reps, case[[2L]])
        rates <- vapply(seq_len(ncol(out)), function(j) {
            if (identical(colnames(out)[j], "power")) sprintf("%.3f", mean(out[, j])) else rate(out[, j] == 1)
        }, "")
        labels <- if (is.null(colnames(out))) "" else paste0(colnames(out), " ")
        if (ncol(out) == 4L) labels <- c("RC ", "SPA_l ", "SPA_c ", "SPA_u ")
        cat(case[[1L]], ": ", paste0(labels, rates, collapse = ", "), "\n", sep = "")
    }
}
