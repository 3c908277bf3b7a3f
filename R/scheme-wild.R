# Dependent wild bootstrap (Shao 2010, J. Amer. Statist. Assoc.):
# x*_t = mean + (x_t - mean) W_t with a stationary Gaussian multiplier
# series W of covariance a((s - t) / l).

# Each kernel: the function a on the lag over l, the half-width of its
# support in units of l (Inf for none), its characteristic exponent q, the
# constant k_q = lim (1 - a(u)) / |u|^q and int a^2, for the bandwidth rule.
wild_kernel <- function(kernel, taper) {
    qs <- function(u) {
        z <- 6 * pi * u / 5
        out <- 25 / (12 * pi^2 * u^2) * (sin(z) / z - cos(z))
        out[u == 0] <- 1
        out
    }
    switch(kernel,
        bartlett = list(a = function(u) pmax(0, 1 - abs(u)), support = 1, q = 1, k_q = 1,
                        int_a2 = 2 / 3),
        parzen = list(a = function(u) {
            u <- abs(u)
            ifelse(u <= 0.5, 1 - 6 * u^2 + 6 * u^3, ifelse(u <= 1, 2 * (1 - u)^3, 0))
        }, support = 1, q = 2, k_q = 6, int_a2 = 151 / 280),
        qs = list(a = qs, support = Inf, q = 2, k_q = 18 * pi^2 / 125, int_a2 = 1),
        trapezoid = {
            if (taper == 0) {
                wild_kernel("bartlett", 0)
            } else {
                tab_u <- seq(0, 1, length.out = 2049L)
                tab_a <- taper_kernel(tab_u, taper)
                list(a = function(u) {
                    u <- abs(u)
                    out <- numeric(length(u))
                    inside <- u < 1
                    # Lags on the grid of a regular series are evaluated
                    # exactly; others are interpolated in the table.
                    out[inside] <- stats::approx(tab_u, tab_a, u[inside])$y
                    out
                }, exact = function(u) taper_kernel(u, taper), support = 1, q = 2,
                k_q = 1 / (taper * (1 - 4 * taper / 3)),
                int_a2 = 2 * sum(tab_a^2) * (tab_u[2L] - tab_u[1L]))
            }
        })
}

check_kernel <- function(kernel) {
    if (is.null(kernel)) return("bartlett")
    choose_arg(kernel, c("bartlett", "parzen", "qs", "trapezoid"), "kernel")
}

check_times <- function(times, n, labels = NULL) {
    if (is.null(times)) return(NULL)
    if (!is.numeric(times) || length(times) != n || anyNA(times) || any(!is.finite(times))) {
        stop_arg(sprintf("times must be finite numbers, one for each observation of %s", user_arg("x", labels)))
    }
    times <- as.double(times)
    if (any(diff(times) <= 0)) stop_arg("times must be strictly increasing")
    times
}

# The bandwidth that minimises the MSE of the wild bootstrap's variance of
# the mean, a lag-window estimate with kernel a:
# l = (q k_q^2 G_q^2 n / (g0^2 int a^2))^(1 / (2q + 1)), with flat-top
# estimates of g0 = sum R(k) and G_q = sum |k|^q R(k); the largest over
# columns. In lags of the index; a caller with time stamps rescales it.
wild_auto_len <- function(mat, ker) {
    q <- ker$q
    lens <- apply(mat, 2L, function(v) {
        est <- lag_window_sums(v, q)
        l <- (q * ker$k_q^2 * est[["gq"]]^2 * sum(!is.na(v)) /
                  (est[["g0"]]^2 * ker$int_a2))^(1 / (2 * q + 1))
        if (!is.finite(l)) 1 else l
    })
    # A flat-top estimate of g0 near zero sends the rule off to any length;
    # past the series' length the multipliers would be one draw throughout.
    min(max(1, max(lens)), nrow(mat))
}

# The multipliers at positions 1 ... n by circulant embedding: the covariance
# sequence a(k / l) is wrapped onto a circle of M points, whose eigenvalues
# are its discrete Fourier transform; a complex normal vector scaled by
# their square roots and transformed once has the covariance exactly in its
# real part. For a kernel of support l, M >= n - 1 + L and M >= 2L keep the
# embedding exact, and its eigenvalues are samples of the nonnegative
# spectral density of a(k / l).
# "qs" has no finite support and a spectral density that vanishes outside a
# band, so a covariance cut at lag M / 2 always leaves negative eigenvalues.
# Setting them to zero moves every covariance by at most their sum over M:
# an embedding of 1, 2, 4 or 8 times the least size is taken when that is
# below qs_tolerance (a small bandwidth against n), otherwise the factor of
# the covariance matrix up to max_exact points; past both, the series is
# refused rather than drawn with covariances that are off.
circulant_multipliers <- function(n, l, ker, refusal = NULL, labels = NULL) {
    if (!is.finite(ker$support)) {
        base <- stats::nextn(2 * max(n - 1, 1))
        sizes <- base * c(1, 2, 4, 8)
        for (size in sizes[sizes == base | sizes <= max_embedding]) {
            lag <- pmin(0:(size - 1), size - (0:(size - 1)))
            lambda <- Re(fft_in_pieces(as.complex(ker$a(lag / l))))
            off <- sum(-lambda[lambda < 0]) / size
            if (off <= qs_tolerance) break
        }
        if (off > qs_tolerance) {
            if (n <= max_exact) return(cholesky_multipliers(seq_len(n) - 1, l, ker))
            if (is.null(refusal)) {
                refusal <- sprintf(paste('kernel = "qs" is drawn with its covariances (to within %g) for',
                                         'at most %d observations, or for more when %s is small against',
                                         'their number: with %d observations and %s = %.4g, give a smaller',
                                         '%s or kernel = "parzen", of the same order'),
                                   qs_tolerance, max_exact, user_arg("block_len", labels), n,
                                   user_arg("block_len", labels), l, user_arg("block_len", labels))
            }
            stop_arg(refusal)
        }
        return(embedded_multipliers(n, size, lambda, off))
    }
    support_lags <- ceiling(ker$support * l)
    size <- stats::nextn(max(n - 1 + support_lags, 2 * support_lags, 2))
    lag <- pmin(0:(size - 1), size - (0:(size - 1)))
    a_fun <- if (!is.null(ker$exact)) ker$exact else ker$a
    cov_seq <- numeric(size)
    near <- lag / l < ker$support
    if (!is.null(ker$exact)) {
        vals <- a_fun(unique(lag[near]) / l)
        cov_seq[near] <- vals[match(lag[near], unique(lag[near]))]
    } else {
        cov_seq[near] <- a_fun(lag[near] / l)
    }
    lambda <- Re(stats::fft(cov_seq))
    embedded_multipliers(n, size, lambda, sum(-lambda[lambda < 0]) / size)
}

# At irregular time stamps, "qs" takes the pivoted Cholesky factor of the
# covariance matrix a((t_s - t_r) / l) up to max_exact stamps; a draw is one
# product with normal draws.
# Every other case takes the multipliers of a regular grid of spacing
# l / grid_per_l at the grid point nearest each stamp, by circulant
# embedding: each lag is then off by at most one spacing, so that each
# covariance is within max |a'| / grid_per_l of the kernel's, and the
# variances are exact. A kernel of finite support makes stamps more than its
# support apart independent: a longer gap is cut to just past the support,
# and a stamp with such gaps on both sides draws its own normal, so the grid
# holds at most (support * grid_per_l + 1) points a stamp, whatever the span.
irregular_multipliers <- function(times, l, ker, labels = NULL) {
    n <- length(times)
    if (!is.finite(ker$support) && n <= max_exact) return(cholesky_multipliers(times, l, ker))
    spacing <- l / grid_per_l
    cell <- round((times - times[1L]) / spacing)
    alone <- rep(FALSE, n)
    if (is.finite(ker$support)) {
        apart <- ceiling(ker$support * grid_per_l) + 1
        far <- diff(cell) >= apart
        alone <- c(TRUE, far) & c(far, TRUE)
        linked <- cell[!alone]
        cell <- if (length(linked)) c(0, cumsum(pmin(diff(linked), apart))) else numeric(0)
    }
    size <- if (length(cell)) cell[length(cell)] + 1 else 0
    if (!is.finite(ker$support)) {
        refusal <- sprintf(paste('kernel = "qs" at irregular times is drawn with its covariances for at',
                                 'most %d observations, or on a grid of %d points a bandwidth when that',
                                 'is within %g of them: these times span %.4g bandwidths; give',
                                 'kernel = "parzen", of the same order'),
                           max_exact, as.integer(grid_per_l), qs_tolerance, (times[n] - times[1L]) / l)
        if (size > max_embedding) stop_arg(refusal)
    }
    grid <- if (size > 0) circulant_multipliers(size, grid_per_l, ker, if (!is.finite(ker$support)) refusal, labels)
    at <- cell + 1
    n_alone <- sum(alone)
    list(draw = function() {
        w <- numeric(n)
        if (size > 0) w[!alone] <- grid$draw()[at]
        if (n_alone > 0) w[alone] <- draw_in_pieces(n_alone, stats::rnorm)
        w
    }, grid = size)
}

cholesky_multipliers <- function(times, l, ker) {
    n <- length(times)
    lags <- abs(as.vector(outer(times, times, `-`))) / l
    offer_interrupt()
    cov_mat <- matrix(ker$a(lags), n, n)
    rm(lags)
    offer_interrupt()
    f <- pivoted_factor(cov_mat)
    rm(cov_mat)
    list(draw = function() {
        w <- numeric(n)
        w[f$pivot] <- f$factor %*% stats::rnorm(f$rank)
        w
    }, rank = f$rank)
}

max_exact <- 3000L
grid_per_l <- 100
qs_tolerance <- 1e-10
max_embedding <- 2^26

wild_plan <- function(x, block_len, kernel, times, taper, n, labels = NULL) {
    s <- series_values(x, missing_ok = TRUE, labels = labels)
    offer_interrupt()
    kernel <- check_kernel(kernel)
    taper <- check_taper(taper)
    times <- check_times(times, s$n, labels)
    n_out <- resolve_n(n, labels)
    if (n_out != s$n) {
        stop_arg(sprintf("%s must be the number of observations for the wild scheme", user_arg("n", labels)))
    }
    observed <- !is.na(s$mat)
    if (any(colSums(observed) < 2L)) {
        stop_arg(sprintf("%s must have at least 2 observed values in each column", user_arg("x", labels)))
    }
    ker <- wild_kernel(kernel, taper)
    spacing <- if (is.null(times)) 1 else (times[s$n] - times[1L]) / (s$n - 1)
    if (identical(block_len, "auto")) {
        # As the block schemes' rule: a constant series has no correlations.
        if (any(apply(s$mat, 2L, function(v) max(v, na.rm = TRUE) == min(v, na.rm = TRUE)))) {
            stop_arg(sprintf("%s is constant", user_arg("x", labels)))
        }
        bl <- list(len = wild_auto_len(s$mat, ker) * spacing, auto = TRUE,
                   method = "kernel plug-in")
    } else {
        # A bandwidth past the series' span gives multipliers that are one
        # draw throughout, and a circulant the bandwidth's size.
        span <- s$n * spacing
        if (!(is_number(block_len) && is.finite(block_len) && block_len > 0 && block_len <= span)) {
            stop_arg(sprintf('%s must be "auto" or a single positive number at most %s',
                             user_arg("block_len", labels),
                             if (is.null(times)) "the number of observations" else "the span of times"))
        }
        bl <- list(len = as.double(block_len), auto = FALSE, method = "given")
    }
    offer_interrupt()
    mult <- if (is.null(times)) circulant_multipliers(s$n, bl$len, ker, labels = labels) else
        irregular_multipliers(times, bl$len, ker, labels)
    centre <- colMeans(s$mat, na.rm = TRUE)
    dev <- sweep(s$mat, 2L, centre)
    restore <- value_restorer(s, s$n)
    draw <- function() {
        w <- mult$draw()
        y <- dev * w
        offer_interrupt()
        y <- sweep(y, 2L, centre, `+`)
        offer_interrupt()
        restore(y)
    }
    list(draw = draw, multipliers = mult$draw, block_len = bl, n = s$n, kernel = kernel)
}

wild_resample <- function(x, block_len = "auto", kernel = "bartlett", times = NULL,
                          taper = 0.43) {
    plan <- wild_plan(x, block_len, kernel, times, taper, NROW(x))
    y <- plan$draw()
    if (plan$block_len$auto) attr(y, "block_len") <- plan$block_len$len
    y
}
