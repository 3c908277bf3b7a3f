# The table of schemes: one row per scheme, read by the drivers, print(),
# boot_ci(), the block-length rules and the argument checks. Adding a scheme
# is its own file (its *_plan() function), one row here and its tests.
#
# A row (scheme_row()):
#   plan           function(x, a): the plan of series x, where `a` holds the
#                  arguments of scheme_plan() (a$block_len, a$n, ...; a$labels
#                  names the user's arguments in messages, see user_arg())
#   args           the arguments of ts_boot() the scheme uses beyond those
#                  every scheme takes (tseries, statistic, R, orig.t, the
#                  parallel options, progress); l is block_len under tsboot's
#                  name. Naming one the scheme does not use is an error.
#   title          print()'s title
#   studentizable  its resamples are made of blocks the interval code can
#                  delete (studentized and BCa intervals, with_variances())
#   block_rule     the automatic length rule that is block_len's default (NULL
#                  means "auto"), or NA: no automatic default
#   auto_rule      the rule block_len = "auto" runs: "pw", "tapered" or
#                  "seasonal" (block_rule, or "pw", when not given)
#   stat_rule      the scheme the statistic-aware rules ("hhj", "nppi")
#                  choose for, or NA
#   mean_rule      the scheme block_len = "hhj" or "nppi" choose the mean's
#                  length for when stat_rule does not apply, or NA
#   carries_na     its resamples copy values, so missing values pass through
#                  to the statistic as tsboot passes them
#   checks_values  the series' values are checked before the plan is made
#                  (not for ran.gen's series, nor the wild scheme's missing
#                  time points)
#   requires       arguments the scheme cannot run without
#   geometry       for the schemes that cut the series into blocks of
#                  consecutive values (R/scheme-geometry.R): where blocks may
#                  start, whether they wrap, have random lengths, or are
#                  disjoint; NULL for the others
#   regenerative   its blocks are the regeneration blocks of the series
#   recommended    boot_ci()'s type when none is asked for
#   len_label      print()'s name of the block length
#   default_len    print()'s note on the block length when none was given
#   lines          function(x) of a result: print()'s lines of the scheme's
#                  own settings, or NULL

scheme_row <- function(plan, args, title, studentizable = FALSE, block_rule = NA_character_,
                       auto_rule = if (is.na(block_rule)) "pw" else block_rule, stat_rule = NA_character_, mean_rule = stat_rule, carries_na = FALSE,
                       checks_values = TRUE, requires = character(0), geometry = NULL,
                       regenerative = FALSE, recommended = if (is.null(geometry)) "perc" else "fixed_b",
                       len_label = "Block length", default_len = NA_character_, lines = NULL) {
    list(plan = plan, args = args, title = title, studentizable = studentizable,
         block_rule = block_rule, auto_rule = auto_rule, stat_rule = stat_rule, mean_rule = mean_rule, carries_na = carries_na,
         checks_values = checks_values, requires = requires, geometry = geometry,
         regenerative = regenerative, recommended = recommended, len_label = len_label,
         default_len = default_len, lines = lines)
}

block_args <- c("block_len", "n.sim", "ran.gen", "ran.args", "keep_indices", "m", "var_t", "panel")

fixed_row <- function(scheme, title, stat_rule) {
    scheme_row(function(x, a) fixed_plan(x, a$block_len, scheme, a$n, a$keep_ts, a$labels, a$complete),
               block_args, title, studentizable = TRUE, block_rule = "pw",
               stat_rule = stat_rule, carries_na = TRUE, geometry = geometries[[scheme]])
}

schemes <- list(
    moving = fixed_row("moving", "MOVING BLOCK BOOTSTRAP", "moving"),
    circular = fixed_row("circular", "CIRCULAR BLOCK BOOTSTRAP", "circular"),
    nonoverlapping = fixed_row("nonoverlapping", "NON-OVERLAPPING BLOCK BOOTSTRAP", "moving"),
    stationary = scheme_row(
        function(x, a) stationary_plan(x, a$block_len, a$n, a$keep_ts, a$labels, a$complete), block_args,
        "STATIONARY BOOTSTRAP", studentizable = TRUE, block_rule = "pw",
        stat_rule = "stationary", carries_na = TRUE, geometry = geometries$stationary,
        len_label = "Mean block length"),
    seasonal = scheme_row(
        function(x, a) seasonal_plan(x, a$period, a$block_len, a$endcorr, a$n, a$keep_ts, a$labels,
                                   a$complete),
        c("block_len", "period", "endcorr", "n.sim", "ran.gen", "ran.args", "keep_indices"),
        "SEASONAL BLOCK BOOTSTRAP", auto_rule = "seasonal", carries_na = TRUE, default_len = "one cycle, the default",
        lines = function(x) if (!is.null(x$endcorr)) {
            if (x$endcorr) "Blocks near the end continue in the same seasons of the first cycles" else
                "Blocks inside the series only (endcorr = FALSE)"
        }),
    regen = scheme_row(
        function(x, a) regen_plan(x, a$atom, a$regen, a$n, a$labels), c("atom", "regen", "n.sim", "var_t"),
        "REGENERATIVE BOOTSTRAP", studentizable = TRUE, regenerative = TRUE, recommended = "stud"),
    markov = scheme_row(function(x, a) markov_plan(x, a$h, a$labels), "h", "SMOOTHED MARKOV BOOTSTRAP"),
    sieve = scheme_row(function(x, a) sieve_plan(x, a$order, a$n, 100L, a$labels), c("order", "n.sim"),
                       "AUTOREGRESSIVE SIEVE BOOTSTRAP"),
    model = scheme_row(function(x, a) model_plan(x, a$ran.gen, a$ran.args, a$n, a$labels),
                       c("ran.gen", "ran.args", "n.sim"), "MODEL BASED BOOTSTRAP",
                       checks_values = FALSE, requires = "ran.gen"),
    scramble = scheme_row(function(x, a) scramble_plan(x, a$norm, a$keep_ts, a$labels, a$complete), "norm",
                          "PHASE SCRAMBLED BOOTSTRAP",
                          lines = function(x) if (isTRUE(x$norm)) "Normal margins used." else
                              "Observed margins used."),
    tapered = scheme_row(
        function(x, a) tapered_plan(x, a$block_len, a$taper, a$extended, a$n, a$labels, a$complete),
        c("block_len", "n.sim", "taper", "extended", "panel"), "TAPERED BLOCK BOOTSTRAP",
        block_rule = "tapered",
        lines = function(x) {
            taper <- if (!is.null(x$settings)) x$settings$taper else x$taper
            extended <- if (!is.null(x$settings)) x$settings$extended else x$extended
            if (!is.null(taper)) {
                sprintf("Trapezoid taper c = %s%s", format(taper),
                        if (isTRUE(extended)) ", extended (weights for a general statistic)" else "")
            }
        }),
    wild = scheme_row(
        function(x, a) wild_plan(x, a$block_len, a$kernel, a$times, a$taper, a$n, a$labels),
        c("block_len", "n.sim", "kernel", "times", "taper", "panel"), "DEPENDENT WILD BOOTSTRAP",
        block_rule = "pw", checks_values = FALSE, len_label = "Bandwidth of the multipliers"),
    local = scheme_row(function(x, a) local_plan(x, a$block_len, a$B, a$n, a$labels, a$complete),
                       c("block_len", "n.sim", "B", "panel"), "LOCAL BLOCK BOOTSTRAP",
                       block_rule = "pw", mean_rule = "moving", carries_na = TRUE)
)

# The schemes that cut the series into blocks of consecutive values: the
# ones with blocks of blocks, the interval types built on block variances
# and the nested block resamples.
block_schemes <- names(schemes)[!vapply(schemes, function(row) is.null(row$geometry), NA)]

# tsboot's own sims, under tsboot's names: the scheme each runs and the
# arguments it takes. They hand the statistic (or ran.gen) what tsboot hands
# it: the resampled values without the time base of a ts.
tsboot_sims <- list(
    fixed = c("block_len", "endcorr", "n.sim", "ran.gen", "ran.args", "keep_indices", "m", "var_t"),
    geom = c("block_len", "n.sim", "ran.gen", "ran.args", "keep_indices", "m", "var_t")
)

# The scheme that runs for a sim: tsboot's fixed blocks wrap around the end
# when endcorr is TRUE, which is the circular scheme.
scheme_of <- function(sim, endcorr) {
    switch(sim, fixed = if (endcorr) "circular" else "moving", geom = "stationary", sim)
}

# Naming an argument the sim does not use is an error that names the sims
# that use it.
check_scheme_args <- function(sim, given, sim_given = TRUE) {
    checked <- unique(c("l", unlist(lapply(all_sims(), sim_args), use.names = FALSE)))
    uses <- sim_args(sim)
    for (a in intersect(given, checked)) {
        key <- if (a == "l") "block_len" else a
        if (key %in% uses) next
        users <- all_sims()[vapply(all_sims(), function(s) key %in% sim_args(s), TRUE)]
        why <- if (!sim_given) {
            sprintf(' (sim was not given, and is "%s"%s)', sim,
                    if (sim == "model") ' because ran.gen was, as in tsboot: give sim = "fixed" or "geom" to post-blacken blocks' else "")
        } else ""
        stop_arg(sprintf('%s does not apply to sim = "%s"%s; it is used by sim = %s', a, sim, why,
                         paste0('"', users, '"', collapse = ", ")))
    }
}

# The arguments a sim takes, tsboot's sims included.
sim_args <- function(sim) if (sim %in% names(tsboot_sims)) tsboot_sims[[sim]] else schemes[[sim]]$args

# Every sim, in the order of ts_boot()'s choices: tsboot's after the sieve.
all_sims <- function() append(names(schemes), names(tsboot_sims), after = match("sieve", names(schemes)))

# The schemes whose row has `field` TRUE (or equal to `value`).
schemes_with <- function(field, value = TRUE) {
    names(schemes)[vapply(schemes, function(row) identical(row[[field]], value) ||
                              (is.character(value) && value %in% row[[field]]), NA)]
}

scheme_has <- function(scheme, field) {
    row <- schemes[[scheme]]
    !is.null(row) && isTRUE(row[[field]])
}

studentizable <- function(scheme) scheme_has(scheme, "studentizable")

# A panel: a list of series (a data frame is one series).
is_panel <- function(x) is.list(x) && !is.data.frame(x)

# The plan of one time-series scheme: what the drivers, the intervals and the
# block-length rules resample with. A result of ts_boot() keeps the arguments
# in plan_args, so that do.call(scheme_plan, c(list(x), plan_args)) rebuilds it.
# ran.gen, given to a block scheme, post-blackens: it is applied to every
# block resample. endcorr = FALSE keeps the seasonal blocks inside the series.
# `complete` is what the driver's check of x found (series_checked()).
scheme_plan <- function(x, scheme, block_len = NULL, period = NULL, atom = NULL,
                        regen = NULL, h = NULL, order = NULL, n = NROW(x),
                        keep_ts = TRUE, norm = TRUE, ran.gen = NULL, ran.args = NULL,
                        endcorr = TRUE, taper = NULL, extended = NULL, kernel = NULL,
                        times = NULL, B = NULL, panel = NULL, labels = NULL, complete = NULL) {
    a <- mget(setdiff(names(formals()), "x"))
    if (is_panel(x)) {
        plan_one <- function(s, n_s) do.call(scheme_plan, c(list(s), utils::modifyList(
            a[setdiff(names(a), "panel")], list(n = n_s))))
        return(new_plan(panel_plan(x, panel, n, plan_one, labels), scheme))
    }
    if (!is.null(panel)) stop_arg(sprintf("panel is for a list of series, and %s is not a list",
                                           user_arg("x", labels)))
    plan <- schemes[[scheme]]$plan(x, a)
    if (!is.null(ran.gen) && scheme != "model") {
        block_draw <- plan$draw
        n_out <- plan$n
        plan$draw <- function() ran.gen(block_draw(), n_out, ran.args)
        # Batches of block resamples, and their blocks, are not what the
        # statistic sees.
        plan$draw_batch <- NULL
        plan$blocks <- NULL
        plan$cuts <- NULL
        plan$post_blackened <- TRUE
    }
    new_plan(plan, scheme)
}

# The one constructor of plans: a scheme's plan function returns its draw
# functions and what it settled (block length, period, ...); the plan carries
# those settings in one element, which a result copies whole.
plan_settings <- c("block_len", "period", "h", "order", "n_blocks", "taper", "extended", "kernel",
                   "B", "panel", "post_blackened")

new_plan <- function(plan, scheme) {
    settings <- plan[intersect(plan_settings, names(plan))]
    plan$settings <- c(list(scheme = scheme), settings)
    structure(plan, class = "ximra_plan")
}

# tsboot's model-based resampling: ran.gen makes each resample from the data.
model_plan <- function(x, ran.gen, ran.args, n, labels = NULL) {
    n_out <- resolve_n(n, labels)
    list(draw = function() ran.gen(x, n_out, ran.args), n = n_out)
}
