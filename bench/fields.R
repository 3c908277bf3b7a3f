# Random-field fills and tile copies. A replicate is one call on a fresh
# target, as the package's own draw functions make it; the floor is one copy
# of the target (allocation and write of as many cells).

field_target <- function(tdim) {
    y <- numeric(prod(tdim))
    dim(y) <- tdim
    y
}

bench_fields <- function(iterations, quick = FALSE) {
    rows <- list()
    set.seed(2)
    cases2 <- if (quick) list(c(400L, 400L)) else list(c(200L, 200L), c(2000L, 2000L))
    for (a in cases2) {
        b <- c(20L, 20L)
        src <- matrix(stats::rnorm(prod(a)), a[1], a[2])
        d <- a
        nb <- a %/% b
        R <- max(1L, as.integer(2e7 / prod(a)))
        case <- sprintf("2-D %d x %d, blocks %d x %d, %d replicates", a[1], a[2], b[1], b[2], R)
        floor_src <- field_target(a)
        exprs <- list(
            ximra = quote(for (r in seq_len(R)) {
                y <- .Call("ximra_fieldbootP_random_fill", field_target(a), src, d, b, 1L,
                           PACKAGE = "ximra")
            }),
            `target reused` = quote({
                y <- field_target(a)
                for (r in seq_len(R))
                    y <- .Call("ximra_fieldbootP_random_fill", y, src, d, b, 1L, PACKAGE = "ximra")
            }),
            floor = quote(for (r in seq_len(R)) y <- floor_src + 0),
            `vectorised R` = quote(for (r in seq_len(R)) {
                s1 <- matrix(sample.int(d[1] - b[1] + 1L, prod(nb), TRUE) - 1L, nb[1], nb[2])
                s2 <- matrix(sample.int(d[2] - b[2] + 1L, prod(nb), TRUE) - 1L, nb[1], nb[2])
                rb <- rep(seq_len(nb[1]), each = b[1]); cb <- rep(seq_len(nb[2]), each = b[2])
                ro <- rep.int(seq_len(b[1]) - 1L, nb[1]); co <- rep.int(seq_len(b[2]) - 1L, nb[2])
                blk <- cbind(rep.int(rb, length(cb)), rep(cb, each = length(rb)))
                i <- s1[blk] + ro + 1L
                j <- s2[blk] + rep(co, each = length(rb))
                y <- src[i + (j * nrow(src))]
                dim(y) <- a
            }),
            `R block loop` = quote(for (r in seq_len(R)) {
                y <- field_target(a)
                for (bj in seq_len(nb[2])) for (bi in seq_len(nb[1])) {
                    s1 <- sample.int(d[1] - b[1] + 1L, 1L); s2 <- sample.int(d[2] - b[2] + 1L, 1L)
                    y[(bi - 1L) * b[1] + seq_len(b[1]), (bj - 1L) * b[2] + seq_len(b[2])] <-
                        src[s1 - 1L + seq_len(b[1]), s2 - 1L + seq_len(b[2])]
                }
            }))
        kinds <- list(`target reused` = "variant", floor = "floor", `vectorised R` = "base",
                      `R block loop` = "base")
        targets <- list(`target reused` = 2, floor = 2, `vectorised R` = 1, `R block loop` = 1)
        rows[[length(rows) + 1L]] <- compare_case("field fill", case, exprs, kinds, targets,
                                                  iterations, slow = "R block loop",
                                                  slow_iterations = 3L)
    }

    # 3-D field, circular blocks over the periodically extended field
    a <- if (quick) c(64L, 64L, 64L) else c(160L, 160L, 160L)
    b <- c(8L, 8L, 8L)
    d <- a
    ext <- lapply(seq_along(d), function(i) c(seq_len(d[i]), seq_len(b[i] - 1L)))
    field <- array(stats::rnorm(prod(a)), a)
    src <- field[ext[[1]], ext[[2]], ext[[3]]]
    R <- max(1L, as.integer(2e7 / prod(a)))
    nb <- a %/% b
    floor_src <- field_target(a)
    case <- sprintf("3-D %d^3, circular blocks %d^3, %d replicates", a[1], b[1], R)
    exprs <- list(
        ximra = quote(for (r in seq_len(R)) {
            y <- .Call("ximra_fieldbootP_random_fill", field_target(a), src, d, b, 3L,
                       PACKAGE = "ximra")
        }),
        `target reused` = quote({
            y <- field_target(a)
            for (r in seq_len(R))
                y <- .Call("ximra_fieldbootP_random_fill", y, src, d, b, 3L, PACKAGE = "ximra")
        }),
        floor = quote(for (r in seq_len(R)) y <- floor_src + 0),
        `vectorised R` = quote(for (r in seq_len(R)) {
            sdim <- dim(src)
            s <- lapply(1:3, function(k) array(sample.int(d[k], prod(nb), TRUE) - 1L, nb))
            # per cell: its block along each dimension and its offset there
            cell <- lapply(1:3, function(k) rep(seq_len(nb[k]), each = b[k]))
            off <- lapply(1:3, function(k) rep.int(seq_len(b[k]) - 1L, nb[k]))
            g <- as.matrix(expand.grid(cell[[1]], cell[[2]], cell[[3]]))
            o <- expand.grid(off[[1]], off[[2]], off[[3]])
            i <- s[[1]][g] + o[[1]]
            j <- s[[2]][g] + o[[2]]
            k <- s[[3]][g] + o[[3]]
            y <- src[1 + i + sdim[1] * (j + sdim[2] * k)]
            dim(y) <- a
        }))
    kinds <- list(`target reused` = "variant", floor = "floor", `vectorised R` = "base")
    targets <- list(`target reused` = 2, floor = 2, `vectorised R` = 1)
    rows[[length(rows) + 1L]] <- compare_case("field fill", case, exprs, kinds, targets,
                                              iterations)

    # tile copies: the target tiled whole by tiles taken from the source
    a <- if (quick) c(60L, 60L, 30L) else c(200L, 200L, 100L)
    e <- c(20L, 20L, 10L)
    src <- array(stats::rnorm(prod(a)), a)
    nt <- a %/% e
    grid <- as.matrix(expand.grid(lapply(1:3, function(k) (seq_len(nt[k]) - 1L) * e[k] + 1L)))
    ti <- grid[, 1]; tj <- grid[, 2]; tk <- grid[, 3]
    n_tiles <- nrow(grid)
    perm <- sample.int(n_tiles)
    si <- ti[perm]; sj <- tj[perm]; sk <- tk[perm]
    ci <- as.integer(seq_len(a[1] - e[1] + 1L)); cj <- as.integer(seq_len(a[2] - e[2] + 1L))
    ck <- as.integer(seq_len(a[3] - e[3] + 1L))
    R <- max(1L, as.integer(2e7 / prod(a)))
    floor_src <- field_target(a)
    case <- sprintf("%d x %d x %d, %d tiles of %d x %d x %d, %d replicates", a[1], a[2], a[3],
                    n_tiles, e[1], e[2], e[3], R)
    tile_loop <- function(y, oi, oj, ok) {
        for (t in seq_len(n_tiles))
            y[ti[t] - 1L + seq_len(e[1]), tj[t] - 1L + seq_len(e[2]), tk[t] - 1L + seq_len(e[3])] <-
                src[oi[t] - 1L + seq_len(e[1]), oj[t] - 1L + seq_len(e[2]), ok[t] - 1L + seq_len(e[3])]
        y
    }
    # every cell's source index, for tiles laid on a regular grid
    tile_index <- function(oi, oj, ok) {
        cell <- lapply(1:3, function(k) rep(seq_len(nt[k]), each = e[k]))
        off <- lapply(1:3, function(k) rep.int(seq_len(e[k]) - 1L, nt[k]))
        tile_of <- array(seq_len(n_tiles), nt)[as.matrix(expand.grid(cell))]
        o <- expand.grid(off)
        oi[tile_of] - 1L + o[[1]] + a[1] * (oj[tile_of] - 1L + o[[2]] + a[2] * (ok[tile_of] - 1L + o[[3]]))
    }
    exprs <- list(
        ximra = quote(for (r in seq_len(R)) {
            y <- .Call("ximra_fill_tiles_3d", field_target(a), src, ti, tj, tk, si, sj, sk, e,
                       PACKAGE = "ximra")
        }),
        `target reused` = quote({
            y <- field_target(a)
            for (r in seq_len(R))
                y <- .Call("ximra_fill_tiles_3d", y, src, ti, tj, tk, si, sj, sk, e,
                           PACKAGE = "ximra")
        }),
        floor = quote(for (r in seq_len(R)) y <- floor_src + 0),
        `vectorised R` = quote(for (r in seq_len(R)) {
            y <- src[1 + tile_index(si, sj, sk)]
            dim(y) <- a
        }),
        `R tile loop` = quote(for (r in seq_len(R)) y <- tile_loop(field_target(a), si, sj, sk)))
    kinds <- list(`target reused` = "variant", floor = "floor", `vectorised R` = "base",
                  `R tile loop` = "base")
    targets <- list(`target reused` = NA, floor = NA, `vectorised R` = 1, `R tile loop` = 1)
    rows[[length(rows) + 1L]] <- compare_case("tile copy", case, exprs, kinds, targets,
                                              iterations)
    exprs <- list(
        ximra = quote(for (r in seq_len(R)) {
            y <- .Call("ximra_fill_tiles_3d_random", field_target(a), src, ti, tj, tk, ci, cj, ck,
                       e, PACKAGE = "ximra")
        }),
        `target reused` = quote({
            y <- field_target(a)
            for (r in seq_len(R))
                y <- .Call("ximra_fill_tiles_3d_random", y, src, ti, tj, tk, ci, cj, ck, e,
                           PACKAGE = "ximra")
        }),
        floor = quote(for (r in seq_len(R)) y <- floor_src + 0),
        `vectorised R` = quote(for (r in seq_len(R)) {
            oi <- ci[sample.int(length(ci), n_tiles, TRUE)]
            oj <- cj[sample.int(length(cj), n_tiles, TRUE)]
            ok <- ck[sample.int(length(ck), n_tiles, TRUE)]
            y <- src[1 + tile_index(oi, oj, ok)]
            dim(y) <- a
        }),
        `R tile loop` = quote(for (r in seq_len(R)) {
            oi <- ci[sample.int(length(ci), n_tiles, TRUE)]
            oj <- cj[sample.int(length(cj), n_tiles, TRUE)]
            ok <- ck[sample.int(length(ck), n_tiles, TRUE)]
            y <- tile_loop(field_target(a), oi, oj, ok)
        }))
    rows[[length(rows) + 1L]] <- compare_case("random tile copy", case, exprs, kinds, targets,
                                              iterations)
    do.call(rbind, rows)
}

memory_fields <- function() {
    a <- c(200L, 200L); b <- c(20L, 20L)
    src <- matrix(stats::rnorm(prod(a)), a[1], a[2])
    shared <- field_target(a); keep <- shared
    a3 <- c(40L, 40L, 20L); e <- c(20L, 20L, 10L)
    src3 <- array(stats::rnorm(prod(a3)), a3)
    t1 <- c(1L, 21L, 1L, 21L); t2 <- c(1L, 1L, 21L, 21L); t3 <- rep(1L, 4L)
    shared3 <- field_target(a3); keep3 <- shared3
    ci <- c(1L, 11L, 21L); ck <- c(1L, 11L)
    fill <- quote(.Call("ximra_fieldbootP_random_fill", y, src, a, b, 1L, PACKAGE = "ximra"))
    tiles <- quote(.Call("ximra_fill_tiles_3d", y, src3, t1, t2, t3, t2, t1, t3, e,
                         PACKAGE = "ximra"))
    random_tiles <- quote(.Call("ximra_fill_tiles_3d_random", y, src3, t1, t2, t3, ci, ci, ck, e,
                                PACKAGE = "ximra"))
    rows <- list()
    y <- shared
    rows[[1]] <- memory_row("ximra_fieldbootP_random_fill", "shared target", fill,
                            as.numeric(utils::object.size(shared)) + seed_bytes(), "duplicate + seed")
    y <- field_target(a)
    rows[[2]] <- memory_row("ximra_fieldbootP_random_fill", "unshared target", fill,
                            seed_bytes(), "seed")
    y <- shared3
    rows[[3]] <- memory_row("ximra_fill_tiles_3d", "shared target", tiles,
                            as.numeric(utils::object.size(shared3)), "duplicate")
    y <- field_target(a3)
    rows[[4]] <- memory_row("ximra_fill_tiles_3d", "unshared target", tiles, 0, "in place")
    y <- field_target(a3)
    rows[[5]] <- memory_row("ximra_fill_tiles_3d_random", "unshared target", random_tiles,
                            seed_bytes(), "seed")
    do.call(rbind, rows)
}
