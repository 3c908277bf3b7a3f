# What a result of ts_boot() or field_boot() says about itself: print() names
# the scheme and its block choice, summary() adds bias and standard error, and
# the boot package's index-based tools either use the indices kept by
# keep_indices = TRUE or say why they do not apply.

is_field_result <- function(x) !is.null(x$block_dim)

boot_title <- function(x) {
    title <- if (!is.null(schemes[[x$scheme]])) schemes[[x$scheme]]$title else
        paste(toupper(x$scheme), "BOOTSTRAP")
    if (isTRUE(x$settings$post_blackened)) title <- paste("POST-BLACKENED", title)
    if (is_field_result(x)) {
        paste(title, sprintf("FOR A %d-D RANDOM FIELD", length(x$block_dim)))
    } else {
        paste(title, "FOR TIME SERIES")
    }
}

# Lines that say how the scheme was set up: block length (and how it was
# chosen), period, field blocks, bandwidth, order, margins.
scheme_lines <- function(x) {
    out <- character(0)
    # What the scheme settled, from the plan's settings the result copies
    # whole; a result without them (a field's) has them as its own fields.
    setting <- function(name, field = name) {
        if (!is.null(x$settings)) x$settings[[name]] else x[[field]]
    }
    period <- setting("period")
    regen_blocks <- setting("n_blocks", "regen_blocks")
    h <- setting("h")
    kernel <- setting("kernel")
    big_b <- setting("B")
    ar_order <- setting("order")
    if (!is.null(x$sim_called) && x$sim_called %in% names(tsboot_sims)) {
        out <- c(out, sprintf('tsboot\'s sim = "%s"%s: %s blocks', x$sim_called,
                              if ("endcorr" %in% tsboot_sims[[x$sim_called]]) {
                                  sprintf(", endcorr = %s", x$endcorr)
                              } else "",
                              x$scheme))
    }
    if (is_field_result(x)) {
        out <- c(out, sprintf("Block dimensions %s, resample dimensions %s",
                              paste(x$block_dim, collapse = " x "), paste(x$dim_out, collapse = " x ")))
    } else if (!is.null(x$block_len)) {
        row <- schemes[[x$scheme]]
        what <- if (is.null(row)) "Block length" else row$len_label
        how <- if (isTRUE(x$block_len_auto)) {
            method <- if (is.null(x$block_len_method)) "pw" else x$block_len_method
            rule <- if (method %in% names(block_len_rules)) block_len_rules[[method]] else method
            sprintf("automatic: %s", rule)
        } else if (!is.null(row) && !is.na(row$default_len) && identical(x$plan_args$block_len, NULL)) {
            row$default_len
        } else if (inherits(x$plan_args$block_len, "ximra_tsboot_len")) {
            sprintf("given; taken as tsboot takes a fractional l: blocks of %d values",
                    as.integer(ceiling(x$block_len)))
        } else {
            "given"
        }
        out <- c(out, sprintf("%s %s (%s)", what, format(signif(x$block_len, 4L)), how))
    }
    if (!is.null(x$n_missing)) {
        out <- c(out, sprintf("%d missing value%s passed through to the statistic%s", x$n_missing,
                              if (x$n_missing == 1L) "" else "s",
                              if (isTRUE(x$block_len_auto) &&
                                  isTRUE(x$block_len_method %in% c("pw", "tapered"))) {
                                  "; the automatic length used the autocovariances of the available pairs"
                              } else ""))
    }
    own_lines <- if (!is_field_result(x)) schemes[[x$scheme]]$lines
    if (!is.null(own_lines)) out <- c(out, own_lines(x))
    if (!is.null(period)) {
        out <- c(out, sprintf("Period %d (%s)", period,
                              if (is.null(x$plan_args$period)) "the frequency of the series" else "given"))
    }
    if (!is.null(regen_blocks)) {
        out <- c(out, sprintf("%d regeneration blocks, %s", regen_blocks,
                              if (!is.null(x$plan_args$atom)) sprintf("cut at the atom %s", format(x$plan_args$atom))
                              else "cut at the marked regeneration times"))
    }
    if (!is.null(h)) out <- c(out, sprintf("Bandwidth h = %s", format(signif(h, 4L))))
    if (!is.null(kernel)) out <- c(out, sprintf("Multiplier kernel: %s", kernel))
    if (!is.null(big_b)) out <- c(out, sprintf("Window of block starts: B = %s of the series", format(big_b)))
    if (!is.null(ar_order)) {
        out <- c(out, if (NCOL(x$data) > 1L) {
            sprintf("Vector autoregression of order %d on %d series", ar_order, NCOL(x$data))
        } else {
            sprintf("Autoregressive order %d", ar_order)
        })
    }
    panel <- is.list(x$data) && !is.data.frame(x$data) && !is_field_result(x)
    if (panel) {
        how <- if (is.null(x$plan_args$panel)) "aligned" else x$plan_args$panel
        out <- c(out, sprintf("Panel of %d series, %s", length(x$data),
                              if (how == "aligned") "resampled at the same times (aligned)" else
                                  "each resampled on its own (independent)"))
    }
    if (!is.null(x[["m"]])) {
        out <- c(out, sprintf("Blocks of blocks: rows (x[t], ..., x[t + %d]), m = %d", x[["m"]] - 1L, x[["m"]]))
    }
    if (!is_field_result(x) && !panel && length(x$n.sim) == 1L && x$n.sim != NROW(x$data)) {
        out <- c(out, sprintf("Resamples of length %d", x$n.sim))
    }
    out
}

# Original value, bias and standard error of each statistic, as boot's print
# shows them; without t0 (orig.t = FALSE) the mean of the replicates instead.
boot_table <- function(x, index = seq_len(ncol(x$t))) {
    t <- x$t[, index, drop = FALSE]
    se <- apply(t, 2L, function(v) stats::sd(v[is.finite(v)]))
    m <- colMeans(t, na.rm = TRUE)
    rn <- paste0("t", index, "*")
    if (is.null(x$t0)) {
        return(data.frame(mean = m, std.error = se, row.names = rn))
    }
    t0 <- x$t0[index]
    data.frame(original = t0, bias = m - t0, std.error = se, row.names = rn)
}

print.ximra_boot <- function(x, digits = getOption("digits"), index = seq_len(ncol(x$t)), ...) {
    cat("\n", boot_title(x), "\n\n", sep = "")
    lines <- c(scheme_lines(x), long_memory_line(x))
    if (length(lines)) cat(lines, sep = "\n")
    cat("\nCall:\n")
    dput(x$call, control = NULL)
    cat(sprintf("\n\nBootstrap Statistics (R = %d):\n", x$R))
    print(boot_table(x, index), digits = digits)
    notes <- table_notes(x, index)
    if (length(notes)) cat(strwrap(notes, getOption("width"), exdent = 2L), sep = "\n")
    invisible(x)
}

# What an NA or a short count in the table means: the statistic gave NA on
# the data (a missing value reaches it as NA), or the standard error is over
# the finite replicates only.
table_notes <- function(x, index) {
    finite <- colSums(is.finite(x$t[, index, drop = FALSE]))
    short <- finite < nrow(x$t)
    out <- if (any(short)) {
        sprintf("std.error of %s over the %s of %d replicates that are finite",
                paste0("t", index[short], "*", collapse = ", "),
                paste(unique(finite[short]), collapse = ", "), nrow(x$t))
    }
    if (!is.null(x$t0) && anyNA(x$t0[index])) {
        out <- c(out, paste("original NA: the statistic gave NA on the data",
                            if (!is.null(x$n_missing)) paste("(its missing values reach the statistic:",
                                                             "mean(x, na.rm = TRUE), say, passes over them)")))
    }
    out
}

summary.ximra_boot <- function(object, index = seq_len(ncol(object$t)), ...) {
    structure(list(title = boot_title(object), lines = scheme_lines(object), R = object$R,
                   table = boot_table(object, index), scheme = object$scheme,
                   block_len = object$block_len, block_len_auto = object$block_len_auto,
                   block_len_method = object$block_len_method, block_dim = object$block_dim,
                   period = object$period),
              class = "summary.ximra_boot")
}

print.summary.ximra_boot <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
    cat(x$title, "\n", sep = "")
    if (length(x$lines)) cat(x$lines, sep = "\n")
    cat(sprintf("%d replicates\n\n", x$R))
    print(x$table, digits = digits)
    invisible(x)
}

# The boot package's boot.array(), jack.after.boot() and empinf(), for the
# results of ximra's drivers as well as for boot's own. boot's functions would
# redraw tsboot's block indices from the seed, which are not those of these
# results; every other object goes on to boot's function unchanged.
boot.array <- function(boot.out, indices) {
    if (!inherits(boot.out, "ximra_boot")) {
        return(if (missing(indices)) boot::boot.array(boot.out) else boot::boot.array(boot.out, indices))
    }
    if (missing(indices)) indices <- TRUE
    indices <- check_logical_flag(indices, "indices")
    idx <- boot.out$indices
    if (is.null(idx)) {
        if (is_field_result(boot.out) || !(boot.out$sim_called %in% all_sims()) ||
            !("keep_indices" %in% sim_args(boot.out$sim_called))) {
            what <- if (is_field_result(boot.out)) "field_boot()" else
                sprintf('sim = "%s"', boot.out$sim_called)
            stop_arg(sprintf(paste("%s does not keep its resamples as indices of the data,",
                                   "so this result has no index array"), what))
        }
        stop_arg("the resample indices were not kept: rerun ts_boot() with keep_indices = TRUE")
    }
    if (indices) return(idx)
    n <- NROW(boot.out$data)
    # One row per replicate, one column per observation: how often each
    # observation appears in the resample, as boot.array(indices = FALSE) gives.
    freq <- matrix(0L, nrow(idx), n)
    for (r in seq_len(nrow(idx))) freq[r, ] <- tabulate(idx[r, ], n)
    freq
}

jack.after.boot <- function(boot.out, ...) {
    if (inherits(boot.out, "ximra_boot")) {
        stop_arg(paste("jack.after.boot() removes one observation at a time, which assumes the",
                       "observations were resampled one by one; a block resample keeps runs of",
                       "dependent observations together, so it does not apply to this result"))
    }
    boot::jack.after.boot(boot.out, ...)
}

empinf <- function(boot.out = NULL, ...) {
    if (inherits(boot.out, "ximra_boot")) {
        stop_arg(paste("empinf() estimates the influence of each observation on a statistic of",
                       "independent observations; a block resample keeps runs of dependent",
                       "observations together, so these influence values do not apply to this",
                       "result"))
    }
    boot::empinf(boot.out, ...)
}
