# Functions that run on socket and future workers. Their environment is the
# base namespace, and they call nothing of this package by name: a worker
# receives them before it has loaded the package, which they load first from
# the library the session loaded it from. Loaded that way, the chunk runner
# they then unserialise finds its routines in the package's namespace.
in_base <- function(f) {
    environment(f) <- baseenv()
    f
}

# Where a socket worker keeps the chunk runners it has been sent, by key.
worker_runs <- new.env(parent = emptyenv())

# TRUE once the package is loaded on the worker, or what went wrong. It
# travels with the other worker functions, which receive it as `load`.
worker_load <- in_base(function(pkg, lib, version) {
    loaded <- tryCatch(isNamespaceLoaded(pkg) || is.environment(loadNamespace(pkg, lib.loc = lib)),
                       error = function(e) conditionMessage(e))
    if (!isTRUE(loaded)) return(loaded)
    # A worker that already had another version loaded would run this
    # session's chunks with that version's routines.
    has <- getNamespaceVersion(pkg)
    if (has != version) {
        return(sprintf("a worker has version %s loaded from %s, this session runs %s", has,
                       getNamespaceInfo(pkg, "path"), version))
    }
    TRUE
})

# What a worker needs around the chunk runner: the session's globals the
# user's functions use, put in the worker's global environment for the run,
# and the packages they call, attached; and a poll that stops the chunks once
# the session has cut the run short (it creates the file `stop_path`). The
# value is a list(poll, leave), leave() putting the global environment back,
# or what went wrong.
worker_enter <- in_base(function(carried, stop_path) {
    failed <- tryCatch({
        for (p in carried$packages) {
            if (!(paste0("package:", p) %in% search())) {
                suppressPackageStartupMessages(library(p, character.only = TRUE))
            }
        }
        NULL
    }, error = function(e) conditionMessage(e))
    if (!is.null(failed)) return(failed)
    env <- globalenv()
    # A worker that is this session (a sequential or forked plan) has them
    # already: those are left alone.
    same <- vapply(as.character(names(carried$globals)), function(nm) {
        exists(nm, envir = env, inherits = FALSE) &&
            identical(get(nm, envir = env, inherits = FALSE), carried$globals[[nm]])
    }, NA)
    carried$globals <- carried$globals[!same]
    names <- as.character(names(carried$globals))
    had <- vapply(names, exists, NA, envir = env, inherits = FALSE)
    old <- mget(names[had], envir = env)
    list2env(carried$globals, envir = env)
    leave <- function() {
        rm(list = names[!had], envir = env)
        list2env(old, envir = env)
        invisible(NULL)
    }
    last <- proc.time()[[3L]]
    poll <- function() {
        now <- proc.time()[[3L]]
        if (now - last >= 0.05) {
            last <<- now
            if (file.exists(stop_path)) {
                stop(structure(class = c("ximra_cancel", "condition"),
                               list(message = "run cut short", call = NULL)))
            }
        }
    }
    list(poll = poll, leave = leave)
})

# Chunks run on a worker until done or until the session cuts the run short;
# an interrupt of the worker itself comes back as such.
worker_run <- in_base(function(run, chunks, tick, poll) {
    tryCatch(lapply(chunks, run, tick = tick, poll = poll),
             ximra_cancel = function(c) "cancelled",
             interrupt = function(c) "interrupted")
})

worker_install <- in_base(function(key, payload, carried, stop_path, pkg, lib, version, load,
                                   enter, run, deliver) {
    loaded <- load(pkg, lib, version)
    if (!isTRUE(loaded)) return(loaded)
    around <- enter(carried, stop_path)
    if (!is.list(around)) return(around)
    assign(key, c(list(runner = unserialize(payload), run = run, deliver = deliver), around),
           envir = get("worker_runs", envir = asNamespace(pkg)))
    TRUE
})

# A worker on the session's machine hands its replicates over in a file at
# `path` and sends only its name: a small message is read whole or not at
# all, whereas an interrupt in the middle of reading a large one would leave
# the connection out of step. A worker elsewhere sends them.
worker_deliver <- in_base(function(res, path) {
    if (!is.list(res) || is.null(path) || !dir.exists(dirname(path))) return(res)
    part <- paste0(path, ".part")
    saveRDS(res, part, compress = FALSE)
    if (!file.rename(part, path)) return(res)
    structure(list(path = path), class = "ximra_delivery")
})

# Chunks first to last of the run installed under `key`. What it is sent is
# kept small, so that it is written whole.
worker_chunks <- in_base(function(first, last, key, pkg, path) {
    job <- get(key, envir = get("worker_runs", envir = asNamespace(pkg)))
    job$deliver(job$run(job$runner, first:last, NULL, job$poll), path)
})

worker_remove <- in_base(function(key, pkg) {
    if (isNamespaceLoaded(pkg)) {
        runs <- get("worker_runs", envir = asNamespace(pkg))
        if (exists(key, envir = runs, inherits = FALSE)) {
            get(key, envir = runs)$leave()
            rm(list = key, envir = runs)
        }
    }
    NULL
})

worker_future <- in_base(function(chunks, payload, carried, stop_path, pkg, lib, version, group,
                                  report, load, enter, run, deliver, path) {
    loaded <- load(pkg, lib, version)
    if (!isTRUE(loaded)) return(loaded)
    around <- enter(carried, stop_path)
    if (!is.list(around)) return(around)
    on.exit(around$leave())
    tick <- NULL
    if (report) {
        # The count done goes to the session as an immediate condition, at
        # most every 0.25 s and never just before the result: a small
        # message right before a large one can stall a socket.
        done <- 0L
        last <- proc.time()[[3L]]
        tick <- function(m) {
            done <<- done + m
            now <- proc.time()[[3L]]
            if (now - last >= 0.25) {
                last <<- now
                signalCondition(structure(
                    class = c("ximra_progress", "immediateCondition", "condition"),
                    list(message = "", call = NULL, group = group, done = done)))
            }
        }
    }
    deliver(run(unserialize(payload), chunks, tick, around$poll), path)
})

# What the chunk runner uses from the session beyond its own closures, found
# as future finds a future's globals: the objects the user's functions (the
# statistic, ran.gen) take from the global environment or from an attached
# environment that is not a package, and the packages whose functions they
# call. A worker's global environment is its own, so these travel with the
# runner. Without the globals package nothing is carried.
carried_globals <- function(run_chunk) {
    none <- list(globals = list(), packages = character(0))
    if (!requireNamespace("globals", quietly = TRUE)) return(none)
    env <- new.env(parent = baseenv())
    env$run_chunk <- run_chunk
    found <- globals::globalsOf(quote(run_chunk(1L)), envir = env, recursive = TRUE,
                                mustExist = FALSE)
    if (!length(found)) return(none)
    where <- attr(found, "where")
    env_names <- vapply(where, function(w) if (is.environment(w)) environmentName(w) else "", "")
    attached <- lapply(seq_along(search())[-1L], as.environment)
    from_session <- vapply(seq_along(where), function(j) {
        w <- where[[j]]
        if (identical(w, globalenv())) return(TRUE)
        if (!is.environment(w) || isNamespace(w) || startsWith(env_names[[j]], "package:")) {
            return(FALSE)
        }
        any(vapply(attached, identical, NA, w))
    }, NA)
    # The packages whose attached exports the user's functions call by name.
    packages <- setdiff(unique(sub("^package:", "", env_names[startsWith(env_names, "package:")])),
                        c(getNamespaceName(topenv(environment(carried_globals))), "base"))
    list(globals = as.list(found)[from_session], packages = packages)
}

# What a worker sent: its replicates, or the name of the file holding them
# (worker_deliver), read and removed.
delivered <- function(res) {
    if (!inherits(res, "ximra_delivery")) return(res)
    on.exit(unlink(res$path))
    readRDS(res$path)
}

# The file whose existence tells the workers to stop: a run cut short makes
# it, so that workers busy with their chunks return within about 0.05 s
# instead of computing them to the end.
stop_signal <- function() {
    path <- tempfile("ximra-stop-")
    list(path = path, raise = function() file.create(path, showWarnings = FALSE),
         clear = function() unlink(path))
}

# Where the workers find this package: the library the session loaded it
# from, before their own library paths.
package_home <- function() {
    ns <- topenv(environment(package_home))
    list(pkg = getNamespaceName(ns), lib = dirname(getNamespaceInfo(ns, "path")),
         version = getNamespaceVersion(ns))
}
