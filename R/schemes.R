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
#   batch          the plan draws batches itself (draw_batch); the others
#                  are stacked one resample at a time (with_batch())
#   keeps_indices  keep_indices = TRUE is offered
#   block_rule     the automatic length rule of "auto" (block_len's default
#                  when it is not NULL), or NA
#   stat_rule      the scheme the statistic-aware rules ("hhj", "nppi")
#                  choose for, or NA
#   kind           "series", or c("series", "field") for the schemes
#                  field_boot() also runs
#   carries_na     its resamples copy values, so missing values pass through
#                  to the statistic as tsboot passes them

scheme_row <- function(plan, args, title, studentizable = FALSE, batch = TRUE,
                       keeps_indices = FALSE, block_rule = NA_character_,
                       stat_rule = NA_character_, kind = "series", carries_na = FALSE) {
    list(plan = plan, args = args, title = title, studentizable = studentizable, batch = batch,
         keeps_indices = keeps_indices, block_rule = block_rule, stat_rule = stat_rule,
         kind = kind, carries_na = carries_na)
}

block_args <- c("block_len", "n.sim", "ran.gen", "ran.args", "keep_indices", "m", "var_t", "panel")

fixed_row <- function(scheme, title, stat_rule) {
    scheme_row(function(x, a) fixed_plan(x, a$block_len, scheme, a$n, a$keep_ts, a$labels),
               block_args, title, studentizable = TRUE, keeps_indices = TRUE, block_rule = "pw",
               stat_rule = stat_rule, kind = c("series", "field"), carries_na = TRUE)
}

schemes <- list(
    moving = fixed_row("moving", "MOVING BLOCK BOOTSTRAP", "moving"),
    circular = fixed_row("circular", "CIRCULAR BLOCK BOOTSTRAP", "circular"),
    nonoverlapping = fixed_row("nonoverlapping", "NON-OVERLAPPING BLOCK BOOTSTRAP", "moving"),
    stationary = scheme_row(
        function(x, a) stationary_plan(x, a$block_len, a$n, a$keep_ts, a$labels), block_args,
        "STATIONARY BOOTSTRAP", studentizable = TRUE, keeps_indices = TRUE, block_rule = "pw",
        stat_rule = "stationary", carries_na = TRUE),
    seasonal = scheme_row(
        function(x, a) seasonal_plan(x, a$period, a$block_len, a$endcorr, a$n, a$keep_ts, a$labels),
        c("block_len", "period", "endcorr", "n.sim", "ran.gen", "ran.args", "keep_indices"),
        "SEASONAL BLOCK BOOTSTRAP", keeps_indices = TRUE, carries_na = TRUE),
    regen = scheme_row(
        function(x, a) regen_plan(x, a$atom, a$regen, a$n, a$labels), c("atom", "regen", "n.sim", "var_t"),
        "REGENERATIVE BOOTSTRAP", studentizable = TRUE),
    markov = scheme_row(function(x, a) markov_plan(x, a$h, a$labels), "h", "SMOOTHED MARKOV BOOTSTRAP"),
    sieve = scheme_row(function(x, a) sieve_plan(x, a$order, a$n, 100L, a$labels), c("order", "n.sim"),
                       "AUTOREGRESSIVE SIEVE BOOTSTRAP"),
    model = scheme_row(function(x, a) model_plan(x, a$ran.gen, a$ran.args, a$n, a$labels),
                       c("ran.gen", "ran.args", "n.sim"), "MODEL BASED BOOTSTRAP", batch = FALSE),
    scramble = scheme_row(function(x, a) scramble_plan(x, a$norm, a$keep_ts, a$labels), "norm",
                          "PHASE SCRAMBLED BOOTSTRAP", batch = FALSE),
    tapered = scheme_row(
        function(x, a) tapered_plan(x, a$block_len, a$taper, a$extended, a$n, a$labels),
        c("block_len", "n.sim", "taper", "extended", "panel"), "TAPERED BLOCK BOOTSTRAP",
        batch = FALSE, block_rule = "tapered"),
    wild = scheme_row(
        function(x, a) wild_plan(x, a$block_len, a$kernel, a$times, a$taper, a$n, a$labels),
        c("block_len", "n.sim", "kernel", "times", "taper", "panel"), "DEPENDENT WILD BOOTSTRAP",
        batch = FALSE, block_rule = "pw"),
    local = scheme_row(function(x, a) local_plan(x, a$block_len, a$B, a$n, a$labels),
                       c("block_len", "n.sim", "B", "panel"), "LOCAL BLOCK BOOTSTRAP",
                       batch = FALSE, block_rule = "pw", carries_na = TRUE)
)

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

# The plan of one time-series scheme: what the drivers, the intervals and the
# block-length rules resample with. A result of ts_boot() keeps the arguments
# in plan_args, so that do.call(scheme_plan, c(list(x), plan_args)) rebuilds it.
# ran.gen, given to a block scheme, post-blackens: it is applied to every
# block resample. endcorr = FALSE keeps the seasonal blocks inside the series.
scheme_plan <- function(x, scheme, block_len = NULL, period = NULL, atom = NULL,
                        regen = NULL, h = NULL, order = NULL, n = NROW(x),
                        keep_ts = TRUE, norm = TRUE, ran.gen = NULL, ran.args = NULL,
                        endcorr = TRUE, taper = NULL, extended = NULL, kernel = NULL,
                        times = NULL, B = NULL, panel = NULL, labels = NULL) {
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
