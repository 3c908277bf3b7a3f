# The autoregressive sieve bootstrap: an AR (or VAR) fit by Yule-Walker and
# resamples driven by its recentred residuals.

# The fit is made once; sieve_draw() then costs one routine call a resample.
# The Yule-Walker fit of stats::ar (the same fit, with interrupt checks, for
# one series), the order by AIC unless given; NULL for a constant series.
# The fit is scale-free: a series whose squares would overflow or underflow
# is fitted at the scale of its largest value and its mean and residuals
# scaled back; any other series is fitted as it is.
yule_walker <- function(v, order) {
    big <- max(abs(v))
    scale <- if (big == 0 || (is.finite(sum(v^2)) && big^2 > 1e-150)) 1 else big
    if (is.null(dim(v))) {
        fit <- ar_yule_walker(v / scale, order)
        if (is.null(fit)) return(NULL)
    } else {
        fit <- if (is.null(order)) stats::ar(v / scale, aic = TRUE) else
            stats::ar(v / scale, aic = FALSE, order.max = order)
    }
    fit$x.mean <- fit$x.mean * scale
    fit$resid <- fit$resid * scale
    fit
}

sieve_fit <- function(x, order = NULL, labels = NULL) {
    tsp_x <- if (stats::is.ts(x)) stats::tsp(x)
    src <- check_complete_series(x, min_len = 3L, labels = labels)
    n <- length(src)
    if (!is.null(order)) {
        order <- check_whole(order, "order", 0, n - 2L, sprintf("length(%s) - 2", user_arg("x", labels)))
    }
    offer_interrupt()
    if (identical(order, 0L)) {
        fit <- list(order = 0L, ar = numeric(0), x.mean = mean(src), resid = src - mean(src))
    } else {
        fit <- yule_walker(src, order)
        if (is.null(fit)) {
            stop_arg(sprintf("%s is constant: the sieve has no autoregression to fit", user_arg("x", labels)))
        }
    }
    offer_interrupt()
    resid <- fit$resid[!is.na(fit$resid)]
    list(order = as.integer(fit$order), phi = as.double(fit$ar), mean = fit$x.mean,
         centred = src - fit$x.mean, resid = resid - mean(resid), n = n, tsp = tsp_x)
}

sieve_draw <- function(fit, n_out, burn) {
    p <- fit$order
    n_resid <- length(fit$resid)
    if (p == 0L) {
        y <- fit$mean + fit$resid[sample.int(n_resid, n_out, replace = TRUE)]
    } else {
        # The path starts from p consecutive observed values and runs in for
        # burn steps before the values kept.
        total <- max(burn + n_out, p + 1L)
        start <- sample.int(fit$n - p + 1L, 1L)
        init <- c(fit$centred[start:(start + p - 1L)], numeric(total - p))
        offer_interrupt()
        drawn <- draw_in_pieces(total - p, function(k) sample.int(n_resid, k, replace = TRUE))
        eps <- c(numeric(p), fit$resid[drawn])
        rm(drawn)
        offer_interrupt()
        y <- .Call(ximra_sieve_reconstruct, numeric(total), init, fit$phi, eps, p)
        offer_interrupt()
        y <- y[burn + seq_len(n_out)] + fit$mean
        offer_interrupt()
    }
    if (!is.null(fit$tsp)) {
        y <- stats::ts(y, start = fit$tsp[1L], frequency = fit$tsp[3L])
    }
    y
}

# A series of several columns is fitted by a vector autoregression (Yule-Walker
# through stats::ar, the order by AIC unless given) and rebuilt from resampled
# rows of its centred residuals, so the resample keeps the cross-correlation.
var_sieve_fit <- function(x, order = NULL, labels = NULL) {
    check_series_values(x, labels = labels)
    m <- series_matrix(x)
    storage.mode(m) <- "double"
    n <- nrow(m)
    if (n < 3L) stop_arg(sprintf("%s must have at least 3 observations", user_arg("x", labels)))
    if (!is.null(order)) {
        order <- check_whole(order, "order", 0, n - 2L, sprintf("nrow(%s) - 2", user_arg("x", labels)))
    }
    if (identical(order, 0L)) {
        fit <- list(order = 0L, ar = array(0, c(0L, ncol(m), ncol(m))), x.mean = colMeans(m),
                    resid = sweep(m, 2L, colMeans(m)))
    } else {
        fit <- yule_walker(m, order)
    }
    p <- as.integer(fit$order)
    resid <- fit$resid[stats::complete.cases(fit$resid), , drop = FALSE]
    mean_x <- as.double(fit$x.mean)
    # Coefficients side by side, lag 1 first, so that one product gives a step.
    coef <- if (p > 0L) do.call(cbind, lapply(seq_len(p), function(k) fit$ar[k, , ])) else NULL
    if (!is.null(coef)) dim(coef) <- c(ncol(m), ncol(m) * p)
    list(order = p, coef = coef, mean = mean_x, centred = t(sweep(m, 2L, mean_x)),
         resid = t(sweep(resid, 2L, colMeans(resid))), n = n, d = ncol(m), x = x,
         names = colnames(m))
}

var_sieve_draw <- function(fit, n_out, burn, restore) {
    p <- fit$order
    n_resid <- ncol(fit$resid)
    if (p == 0L) {
        y <- fit$resid[, sample.int(n_resid, n_out, replace = TRUE), drop = FALSE]
    } else {
        total <- max(burn + n_out, p + 1L)
        start <- sample.int(fit$n - p + 1L, 1L)
        y <- matrix(0, fit$d, total)
        y[, seq_len(p)] <- fit$centred[, start:(start + p - 1L)]
        eps <- fit$resid[, sample.int(n_resid, total - p, replace = TRUE), drop = FALSE]
        for (t in (p + 1L):total) {
            y[, t] <- fit$coef %*% as.vector(y[, (t - 1L):(t - p)]) + eps[, t - p]
        }
        y <- y[, burn + seq_len(n_out), drop = FALSE]
    }
    y <- t(y + fit$mean)
    colnames(y) <- fit$names
    if (is.data.frame(fit$x)) return(as.data.frame(y))
    restore(y)
}

sieve_plan <- function(x, order, n, burn, labels = NULL) {
    if (NCOL(x) > 1L) {
        fit <- var_sieve_fit(x, order, labels)
        n_out <- resolve_n(n, labels)
        burn <- check_whole(burn, "burn", 0)
        restore <- restorer(fit$x, n_out)
        return(list(draw = function() var_sieve_draw(fit, n_out, burn, restore), n = n_out,
                    order = fit$order))
    }
    fit <- sieve_fit(x, order, labels)
    n_out <- resolve_n(n, labels)
    burn <- check_whole(burn, "burn", 0)
    # Each path draws its start and then its innovations; without a model
    # (order 0) a path is innovations only, and k paths' draws are one draw
    # of k times as many.
    bare <- fit
    bare$tsp <- NULL
    draw_batch <- function(k) {
        if (fit$order == 0L) {
            i <- sample.int(length(fit$resid), n_out * k, replace = TRUE)
            return(matrix(fit$mean + fit$resid[i], n_out, k))
        }
        vapply(seq_len(k), function(i) sieve_draw(bare, n_out, burn), numeric(n_out))
    }
    # A one-column matrix stays one.
    draw <- if (!is.matrix(x)) function() sieve_draw(fit, n_out, burn) else {
        shape <- value_restorer(list(x = x), n_out)
        function() shape(as.vector(sieve_draw(fit, n_out, burn)))
    }
    list(draw = draw, n = n_out, order = fit$order,
         draw_batch = draw_batch, batch_data = function() matrix(as.double(x), ncol = 1L),
         n_values = n_out)
}

sieve_resample <- function(x, order = NULL, n = NROW(x), burn = 100L) {
    sieve_plan(x, order, n, burn)$draw()
}
