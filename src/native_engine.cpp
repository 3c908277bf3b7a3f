// The native replicate engine: block resamples of a double series drawn from
// the streams of a run and reduced by a built-in statistic on threads. Under
// rng = "r" the draws are R's (src/cmrg.cpp) and each chunk of replicates
// runs from its own L'Ecuyer-CMRG stream; under rng = "xoshiro" each
// replicate has its own stream (src/xoshiro.h), and the threads share out
// the replicates whatever the chunks. The statistics are in
// src/engine_statistics.cpp, the threads in src/engine_pool.cpp.
//
// A call runs in two steps. The checks and the allocations use R, and may
// raise an error. Then the threads run, in a function that cannot raise an
// R error: no object with a destructor is ever alive across a longjmp, and
// what went wrong in a thread is reported after all have joined.
#include "engine.h"
#include <cmath>
#include <cstdint>
#include <cstring>

namespace engine {

// ---- Chunks ----------------------------------------------------------------

namespace {

void write_row(const Job &job, R_xlen_t row, const double *res)
{
    for (int j = 0; j < job.k; ++j)
        job.out[row + job.n_replicates * j] = res[j];
}

// The 1-based time indices of a resample's blocks into row `row` of
// job.indices: a block wraps from the series' last row to its first.
void write_indices(const Job &job, R_xlen_t row, const Block *blocks, int n_blocks)
{
    int *to = job.indices + row;
    const R_xlen_t stride = job.n_replicates;
    R_xlen_t pos = 0;
    for (int b = 0; b < n_blocks; ++b) {
        R_xlen_t t = blocks[b].start % job.n_rows;
        for (R_xlen_t i = 0; i < blocks[b].len; ++i, ++pos) {
            to[pos * stride] = static_cast<int>(t + 1);
            if (++t == job.n_rows)
                t = 0;
        }
    }
}

// Block r of the fixed scheme from draw k: its start row and length.
inline void fixed_blocks_of(const Job &job, const int *index, Block *blocks)
{
    R_xlen_t left = job.n_out;
    for (int b = 0; b < job.n_blocks; ++b) {
        const R_xlen_t start = fixed_block_start(index[b], job.block_len, job.nonoverlap);
        const R_xlen_t len = std::min<R_xlen_t>(job.block_len, left);
        blocks[b] = {start, len};
        left -= len;
    }
}

// The stationary scheme's blocks of one resample, drawn as its fill draws
// them (block_draws.h). Every draw counts towards the next interrupt check:
// for a mean block length just above 1 almost every length drawn is zero,
// and one resample takes thousands of draws. False when no finite length
// comes (sc->sh->no_length) or the run is to stop.
bool stationary_blocks_of(const Job &job, CmrgStream *g, CmrgPoisson *pois,
                          std::vector<Block> *blocks, Scratch *sc)
{
    blocks->clear();
    const double p = job.p_geom, n = static_cast<double>(job.n);
    const bool drawn = draw_stationary_blocks(
        job.n_out, [=] { return cmrg_rgeom(pois, g, p); },
        [=] { return static_cast<R_xlen_t>(cmrg_unif_index(g, n)); },
        [sc] { return keep_going(sc, draw_work); },
        [&](R_xlen_t start, R_xlen_t len, R_xlen_t) {
            blocks->push_back({start, len});
            keep_going(sc, draw_work);
        });
    if (!drawn && !sc->sh->stop) {
        sc->sh->no_length = true;
        sc->sh->stop = true;
    }
    return drawn && !sc->sh->stop;
}

// Up to this many values in a lane's copy, stationary resamples are copied
// four at a time for the lane sums; longer ones are summed in place.
constexpr R_xlen_t lane_copy_values = R_xlen_t(1) << 20;

// m resamples of the fixed scheme from the stream st, their values written
// from row row0 on.
void fixed_resamples(const Job &job, CmrgIndexStream *st, int m, R_xlen_t row0, Scratch *sc)
{
    double *res = sc->result.data();
    double *lane_res = sc->lane_result.data();
    bool redo[lanes];
    // Interrupt-meter units of one resample: its values, and its draws.
    const R_xlen_t cost = static_cast<R_xlen_t>(job.n_out) * job.p + 16 * job.n_blocks;
    int r = 0;
    if (lanes_fit(job.kind)) {
        // Groups of four resamples, drawn one after the other as the stream
        // orders them.
        R_xlen_t *start = sc->lane_start.data();
        for (; r + lanes <= m; r += lanes) {
            for (int j = 0; j < lanes; ++j) {
                int *index = sc->index.data() + static_cast<R_xlen_t>(j) * job.n_blocks;
                cmrg_index_stream_draw(st, job.n_blocks, index);
                for (int b = 0; b < job.n_blocks; ++b)
                    start[lanes * b + j] = fixed_block_start(index[b], job.block_len, job.nonoverlap);
            }
            lane_statistics(job, start, lane_res, redo);
            for (int j = 0; j < lanes; ++j) {
                if (redo[j] || job.indices)
                    fixed_blocks_of(job, sc->index.data() + static_cast<R_xlen_t>(j) * job.n_blocks,
                                    sc->blocks.data());
                if (redo[j])
                    statistic(job, sc->blocks.data(), job.n_blocks, sc, lane_res + j * job.k);
                write_row(job, row0 + r + j, lane_res + j * job.k);
                if (job.indices)
                    write_indices(job, row0 + r + j, sc->blocks.data(), job.n_blocks);
            }
            if (!keep_going(sc, lanes * cost))
                return;
        }
    }
    for (; r < m; ++r) {
        cmrg_index_stream_draw(st, job.n_blocks, sc->index.data());
        fixed_blocks_of(job, sc->index.data(), sc->blocks.data());
        statistic(job, sc->blocks.data(), job.n_blocks, sc, res);
        write_row(job, row0 + r, res);
        if (job.indices)
            write_indices(job, row0 + r, sc->blocks.data(), job.n_blocks);
        if (!keep_going(sc, cost))
            return;
    }
}

// The same for the stationary scheme; false when no finite length comes.
bool stationary_resamples(const Job &job, CmrgStream *g, CmrgPoisson *pois, int m, R_xlen_t row0,
                          Scratch *sc)
{
    double *res = sc->result.data();
    double *lane_res = sc->lane_result.data();
    bool redo[lanes];
    const R_xlen_t len = static_cast<R_xlen_t>(job.n_out) * job.p;
    // The draws are counted as they are made (stationary_blocks_of).
    const R_xlen_t cost = len;
    int r = 0;
    if (lanes_fit(job.kind) && len <= lane_copy_values) {
        // Four resamples copied side by side: lane j's column col starts at
        // j * len + col * n_out of the copy, which the lane sums read as
        // one block of a series of n_out rows.
        Job copy = job;
        copy.x = sc->lane_values.data();
        copy.n = job.n_out;
        copy.n_blocks = 1;
        copy.block_len = job.n_out;
        R_xlen_t start[lanes];
        for (int j = 0; j < lanes; ++j)
            start[j] = j * len;
        for (; r + lanes <= m; r += lanes) {
            for (int j = 0; j < lanes; ++j) {
                if (!stationary_blocks_of(job, g, pois, &sc->lane_blocks[j], sc))
                    return false;
                gather(job, sc->lane_blocks[j].data(), static_cast<int>(sc->lane_blocks[j].size()),
                       sc->lane_values.data() + start[j]);
            }
            lane_statistics(copy, start, lane_res, redo);
            for (int j = 0; j < lanes; ++j) {
                if (redo[j])
                    statistic(job, sc->lane_blocks[j].data(), static_cast<int>(sc->lane_blocks[j].size()),
                              sc, lane_res + j * job.k);
                write_row(job, row0 + r + j, lane_res + j * job.k);
                if (job.indices)
                    write_indices(job, row0 + r + j, sc->lane_blocks[j].data(),
                                  static_cast<int>(sc->lane_blocks[j].size()));
            }
            if (!keep_going(sc, lanes * cost))
                return false;
        }
    }
    for (; r < m; ++r) {
        if (!stationary_blocks_of(job, g, pois, &sc->lane_blocks[0], sc))
            return false;
        statistic(job, sc->lane_blocks[0].data(), static_cast<int>(sc->lane_blocks[0].size()), sc, res);
        write_row(job, row0 + r, res);
        if (job.indices)
            write_indices(job, row0 + r, sc->lane_blocks[0].data(),
                          static_cast<int>(sc->lane_blocks[0].size()));
        if (!keep_going(sc, cost))
            return false;
    }
    return true;
}

} // namespace

// Chunk c: its resamples from its stream. With inner resamples, the chunk
// is a run of series (columns of the data), and each series in turn has
// job.inner resamples drawn from the one stream, which runs on from series
// to series.
bool run_chunk(const Job &job, int c, Scratch *sc)
{
    CmrgStream g;
    cmrg_load(job.seeds + 7 * static_cast<R_xlen_t>(c) + 1, &g);
    const int m = job.inner > 0 ? job.inner : job.sizes[c];
    const int n_series = job.inner > 0 ? job.sizes[c] : 1;
    auto series_job = [&job, c](int i) {
        Job one = job;
        if (job.inner > 0)
            one.x = job.x + (job.offsets[c] + i) * job.n;
        return one;
    };
    auto first_row = [&job, c, m](int i) {
        return job.inner > 0 ? (job.offsets[c] + i) * m : job.offsets[c];
    };
    if (job.scheme == fixed_blocks) {
        CmrgIndexStream *st = &sc->stream;
        cmrg_index_stream_init(st, g, job.n_starts);
        for (int i = 0; i < n_series && !sc->sh->stop; ++i)
            fixed_resamples(series_job(i), st, m, first_row(i), sc);
        return true;
    }
    CmrgPoisson pois;
    cmrg_poisson_init(&pois);
    for (int i = 0; i < n_series && !sc->sh->stop; ++i)
        if (!stationary_resamples(series_job(i), &g, &pois, m, first_row(i), sc))
            return false;
    return true;
}

namespace {

// The blocks of replicate r from its stream into *blocks (grown as needed);
// their count.
R_xlen_t stream_blocks_of(const Job &job, R_xlen_t r, std::vector<Block> *blocks)
{
    Xoshiro g = replicate_stream(job.key, static_cast<std::uint64_t>(job.first + r));
    const R_xlen_t n_out = job.n_out;
    // The blocks are written field by field into room made ahead: a Block
    // built aside and copied in stalls on the copy.
    R_xlen_t count = 0;
    Block *to = blocks->data();
    stream_blocks(job.sch, &g, [&](R_xlen_t start, R_xlen_t len, R_xlen_t pos) {
        if (count == static_cast<R_xlen_t>(blocks->size())) {
            blocks->resize(2 * blocks->size() + 16);
            to = blocks->data();
        }
        to[count].start = start;
        to[count].len = std::min(len, n_out - pos);
        ++count;
    });
    return count;
}

} // namespace

// Replicates r0 .. r1 - 1 under rng = "xoshiro", each from its own stream;
// false when the run is to stop.
bool stream_resamples(const Job &job, R_xlen_t r0, R_xlen_t r1, Scratch *sc)
{
    std::vector<Block> &blocks = sc->lane_blocks[0];
    double *res = sc->result.data();
    const bool sums = block_sum_kind(job.kind);
    const R_xlen_t cost = sums || job.acf_blocks ? 0 : static_cast<R_xlen_t>(job.n_out) * job.p;
    if (fused_block_mean(job)) {
        sc->sh->fused = true;
        for (R_xlen_t r = r0; r < r1; ++r) {
            Xoshiro g = replicate_stream(job.key, static_cast<std::uint64_t>(job.first + r));
            job.out[r] = fused_mean(job, &g);
            if (!keep_going(sc, draw_work * job.n_blocks))
                return false;
        }
        return true;
    }
    R_xlen_t from_blocks = 0;
    for (R_xlen_t r = r0; r < r1; ++r) {
        const int n_blocks = static_cast<int>(stream_blocks_of(job, r, &blocks));
        if (sums)
            block_sum_statistic(job, blocks.data(), n_blocks, res);
        else if (job.acf_blocks && acf_from_blocks(job, blocks.data(), n_blocks, sc, res))
            ++from_blocks;
        else
            statistic(job, blocks.data(), n_blocks, sc, res);
        write_row(job, r, res);
        if (!keep_going(sc, draw_work * n_blocks + cost))
            break;
    }
    sc->sh->acf_blocks += from_blocks;
    return !sc->sh->stop;
}

// The same with the time indices kept. The replicates' values come first;
// then their indices, a stretch of positions at a time for up to index_group
// replicates side by side, each drawing its blocks again from its own stream
// as it goes: the index matrix is written row range by row range, position
// after position, in one pass, where one replicate at a time would touch a
// line of memory for every index it writes.
bool stream_resamples_indexed(const Job &job, R_xlen_t r0, R_xlen_t r1, Scratch *sc)
{
    if (!stream_resamples(job, r0, r1, sc))
        return false;
    const R_xlen_t n_out = job.n_out, n = job.n_rows;
    IndexCursor *cursor = sc->cursors.data();
    int *staged = sc->staged.data();
    for (R_xlen_t first = r0; first < r1; first += index_group) {
        const int m = static_cast<int>(std::min<R_xlen_t>(index_group, r1 - first));
        for (int i = 0; i < m; ++i) {
            cursor[i].g = replicate_stream(job.key, static_cast<std::uint64_t>(job.first + first + i));
            cursor[i].pos = 0;
            cursor[i].left = 0;
        }
        for (R_xlen_t j0 = 0; j0 < n_out; j0 += index_stretch) {
            const R_xlen_t len = std::min(index_stretch, n_out - j0);
            for (int i = 0; i < m; ++i) {
                IndexCursor &c = cursor[i];
                int *to = staged + i * index_stride;
                // Runs of consecutive indices: a block's, up to the series'
                // end or the stretch's.
                for (R_xlen_t j = 0; j < len;) {
                    if (c.left == 0) {
                        R_xlen_t start, block_len;
                        next_stream_block(job.sch, &c.g, c.pos, &start, &block_len);
                        c.left = std::min(block_len, n_out - c.pos);
                        c.pos += c.left;
                        c.t = start % n;
                    }
                    const R_xlen_t run = std::min(std::min(c.left, len - j), n - c.t);
                    const int base = static_cast<int>(c.t + 1);
                    int *at = to + j;
                    for (R_xlen_t q = 0; q < run; ++q)
                        at[q] = base + static_cast<int>(q);
                    j += run;
                    c.left -= run;
                    c.t += run;
                    if (c.t == n)
                        c.t = 0;
                }
            }
            // The stretch into the matrix, eight positions at a time, so
            // that each line of the staging area read serves eight writes.
            constexpr R_xlen_t tile = 8;
            for (R_xlen_t j = 0; j < len; j += tile) {
                const R_xlen_t w = std::min(tile, len - j);
                int *row = job.indices + first + (j0 + j) * job.n_replicates;
                for (int i = 0; i < m; ++i) {
                    const int *from = staged + i * index_stride + j;
                    for (R_xlen_t q = 0; q < w; ++q)
                        row[i + q * job.n_replicates] = from[q];
                }
            }
            if (!keep_going(sc, m * len))
                return false;
        }
    }
    return true;
}

// Throws std::bad_alloc when the memory is not there.
void make_scratch(const Job &job, Scratch *sc)
{
    const int max_blocks = job.scheme == fixed_blocks ? job.n_blocks : 0;
    if (job.stream) {
        sc->lane_blocks[0].resize(job.scheme == fixed_blocks ? job.n_blocks
                                  : static_cast<size_t>(std::min(job.n_out * job.p_geom * 1.25 + 16,
                                                                 static_cast<double>(job.n_out) + 1)));
        if (needs_values(job.kind))
            sc->values.resize(static_cast<size_t>(job.n_out) * job.p);
        sc->small.resize(4 * static_cast<size_t>(job.n_params) + 4);
        sc->result.resize(job.k);
        if (job.acf_blocks)
            sc->acf_sums.resize(2 * static_cast<size_t>(job.n_params) + 2);
        if (job.indices) {
            sc->cursors.resize(index_group);
            sc->staged.resize(index_group * index_stride);
        }
        return;
    }
    if (job.scheme == stationary_blocks) {
        const R_xlen_t len = static_cast<R_xlen_t>(job.n_out) * job.p;
        if (lanes_fit(job.kind) && len <= lane_copy_values)
            sc->lane_values.resize(static_cast<size_t>(lanes) * len);
        const double expected = job.n_out * job.p_geom * 1.25 + 16;
        for (auto &b : sc->lane_blocks)
            b.reserve(static_cast<size_t>(std::min(expected, static_cast<double>(job.n_out) + 1)));
    }
    const bool fixed = job.scheme == fixed_blocks;
    sc->index.resize(fixed ? static_cast<size_t>(lanes) * job.n_blocks : 0);
    sc->lane_start.resize(fixed ? static_cast<size_t>(lanes) * job.n_blocks : 0);
    sc->lane_result.resize(static_cast<size_t>(lanes) * job.k);
    sc->blocks.resize(max_blocks);
    if (needs_values(job.kind))
        sc->values.resize(static_cast<size_t>(job.n_out) * job.p);
    sc->small.resize(4 * static_cast<size_t>(job.n_params) + 4);
    sc->result.resize(job.k);
}

} // namespace engine

namespace {

using namespace engine;

int statistic_width(int kind, int p, int n_params)
{
    switch (kind) {
    case stat_col_means:
        return p;
    case stat_quantile:
    case stat_acvf:
    case stat_acf:
        return n_params;
    default:
        return 1;
    }
}

void check_statistic_shape(SEXP statistic_arg)
{
    if (!Rf_isNewList(statistic_arg) || XLENGTH(statistic_arg) != 2 ||
        !Rf_isReal(VECTOR_ELT(statistic_arg, 1)))
        Rf_error("statistic must be a list of a kind and its parameters");
}

// The statistic of a call, list(kind, parameters), checked against the
// resample length and width the job has settled.
void read_statistic(SEXP statistic_arg, Job *job)
{
    check_statistic_shape(statistic_arg);
    SEXP kind_arg = VECTOR_ELT(statistic_arg, 0);
    SEXP params = VECTOR_ELT(statistic_arg, 1);
    job->kind = Rf_asInteger(kind_arg);
    if (job->kind < 0 || job->kind >= n_statistic_kinds)
        Rf_error("unknown statistic");
    job->params = REAL(params);
    job->n_params = LENGTH(params);
    const double *par = job->params;
    const R_xlen_t len = static_cast<R_xlen_t>(job->n_out) * job->p;
    for (int i = 0; i < job->n_params; ++i) {
        const bool ok = job->kind == stat_quantile ? (par[i] >= 0 && par[i] <= 1)
                                                  : (par[i] >= 0 && par[i] < len && par[i] == std::floor(par[i]));
        if (!ok)
            Rf_error("invalid statistic parameter");
    }
    if ((job->kind == stat_quantile || job->kind == stat_acvf || job->kind == stat_acf) && job->n_params < 1)
        Rf_error("the statistic needs at least one parameter");
    if ((job->kind == stat_var || job->kind == stat_sd || job->kind == stat_cv || job->kind == stat_acvf ||
         job->kind == stat_acf) && job->p != 1)
        Rf_error("this statistic needs a univariate series");
    job->k = statistic_width(job->kind, job->p, job->n_params);
}

// The code .Random.seed starts with for the streams the engine reproduces:
// L'Ecuyer-CMRG (7), normals by inversion (4), sampling by rejection (1).
constexpr int reproduced_seed_kind = 7 + 100 * 4 + 10000 * 1;

// The index matrix is fresh memory, and its page faults cost more than its
// writes: on threads, each first touches a stretch of it, so that the
// faults, and the kernel's zeroing of the pages, run side by side (at
// n = 1e6, R = 200 on four threads 0.23 s against 0.59). Huge pages
// (madvise) were faster once a session had used some, 0.14 s, but the first
// call of a session took 0.5-2 s.
void prepare_indices(int *indices, R_xlen_t count, int n_threads)
{
    if (n_threads <= 1)
        return;
    constexpr R_xlen_t page = 4096 / sizeof(int), stretch = R_xlen_t(1) << 22;
    for_tasks((count + stretch - 1) / stretch, n_threads, [=](R_xlen_t k) {
        const R_xlen_t last = std::min(count, (k + 1) * stretch);
        for (R_xlen_t i = k * stretch; i < last; i += page)
            indices[i] = 0;
    });
}

// Raises what a run ended with, once nothing with a destructor is alive.
void report_run(RunStatus status, const RunReport &report, const char *what)
{
    if (status == run_unwind)
        R_ContinueUnwind(report.unwind_token);
    if (status == run_out_of_memory)
        Rf_error("not enough memory for %s", what);
    if (status == run_failed)
        Rf_error("%s", report.message);
    if (status == run_no_length)
        Rf_error("p is too small for a finite block length");
}

} // namespace

// data: the series, a double vector or matrix (rows are time points).
// plan: a named list: scheme (0 for fixed blocks, a block starting at draw k
//   or, when nonoverlap, at k * block_len; 1 for stationary blocks of mean
//   length 1 / p), n_starts, block_len, n_blocks, n_out, nonoverlap, p,
//   inner (> 0: each column of data is a series with this many resamples)
//   and keep_indices (the resamples' 1-based time indices are returned too).
// seeds: the chunks' .Random.seed states, 7 x chunks; sizes: their
// replicate counts. statistic: list(kind, parameters). threads: a count.
// The result is the replicates x values matrix or, with keep_indices,
// list(t, indices) with the replicates x n_out integer matrix of indices.
// An interrupt or a time limit is raised as R raised it.
extern "C" SEXP ximra_native_replicates(SEXP data, SEXP plan, SEXP seeds, SEXP sizes,
                                        SEXP statistic_arg, SEXP threads_arg)
{
    if (!Rf_isReal(data))
        Rf_error("data must be a double series");
    double pl[n_plan_fields];
    read_plan(plan, pl);
    if (!Rf_isInteger(seeds) || !Rf_isInteger(sizes))
        Rf_error("seeds and sizes must be integer");
    check_statistic_shape(statistic_arg);

    Job job{};
    SEXP dim = Rf_getAttrib(data, R_DimSymbol);
    if (Rf_isMatrix(data)) {
        job.n = INTEGER(dim)[0];
        job.p = INTEGER(dim)[1];
    } else {
        job.n = XLENGTH(data);
        job.p = 1;
    }
    if (job.n < 1 || job.n > INT_MAX || job.p < 1)
        Rf_error("data must have at least one row, and fewer than 2^31");
    job.x = REAL(data);
    job.n_rows = job.n;
    const double scheme = pl[plan_scheme], n_starts = pl[plan_n_starts], block_len = pl[plan_block_len],
                 n_blocks = pl[plan_n_blocks], n_out = pl[plan_n_out], nonoverlap = pl[plan_nonoverlap],
                 p = pl[plan_p], inner = pl[plan_inner], stream_first = pl[plan_stream_first];
    const bool keep_indices = pl[plan_keep_indices] != 0;
    job.stream = stream_first >= 0;
    if (job.stream) {
        SEXP stream_seed = list_element(plan, "stream_seed");
        if (!(stream_first < 9e15 && stream_first == std::floor(stream_first)) || !Rf_isInteger(stream_seed) ||
            XLENGTH(stream_seed) != 7 || inner != 0)
            Rf_error("invalid stream settings");
        job.key = stream_key(INTEGER(stream_seed) + 1);
        job.first = static_cast<R_xlen_t>(stream_first);
    }
    if (!(inner >= 0 && inner <= INT_MAX && inner == std::floor(inner)))
        Rf_error("invalid count of inner resamples");
    job.inner = static_cast<int>(inner);
    if (keep_indices && job.inner > 0)
        Rf_error("indices are kept for one series only");
    // With inner resamples the columns are the series, each univariate.
    const int n_series = job.inner > 0 ? job.p : 1;
    if (job.inner > 0)
        job.p = 1;
    if (scheme != fixed_blocks && scheme != stationary_blocks)
        Rf_error("unknown scheme");
    job.scheme = static_cast<int>(scheme);
    if (!(n_out >= 1 && n_out <= INT_MAX && n_out * job.p <= 4e9))
        Rf_error("invalid resample length");
    job.n_out = static_cast<int>(n_out);
    if (job.scheme == fixed_blocks) {
        if (!(block_len >= 1 && block_len <= static_cast<double>(job.n) && block_len == std::floor(block_len)))
            Rf_error("invalid block length");
        if (!(n_blocks == std::ceil(n_out / block_len)))
            Rf_error("invalid block count");
        job.nonoverlap = nonoverlap != 0;
        const double reach = job.nonoverlap ? n_starts * block_len : n_starts;
        if (!(n_starts >= 1 && n_starts == std::floor(n_starts) && reach <= static_cast<double>(job.n)))
            Rf_error("invalid number of block starts");
        job.n_starts = n_starts;
        job.block_len = static_cast<int>(block_len);
        job.n_blocks = static_cast<int>(n_blocks);
    } else if (!(p > 0.0 && p < 1.0)) {
        Rf_error("invalid stationary bootstrap parameters");
    }
    job.p_geom = p;

    const int n_chunks = LENGTH(sizes);
    if (XLENGTH(seeds) != 7 * static_cast<R_xlen_t>(n_chunks))
        Rf_error("seeds must hold one state for each chunk");
    job.seeds = INTEGER(seeds);
    job.sizes = INTEGER(sizes);
    job.n_chunks = n_chunks;
    R_xlen_t n_reps = 0;
    for (int c = 0; c < n_chunks; ++c) {
        CmrgStream g;
        const int *seed = job.seeds + 7 * static_cast<R_xlen_t>(c);
        if (job.sizes[c] < 0 || job.sizes[c] == NA_INTEGER || !cmrg_load(seed + 1, &g))
            Rf_error("invalid chunk size or seed");
        if (!job.stream && seed[0] != reproduced_seed_kind)
            Rf_error("the engine draws L'Ecuyer-CMRG streams with normal.kind \"Inversion\" and "
                     "sample.kind \"Rejection\" only");
        n_reps += job.sizes[c];
    }
    if (job.inner > 0) {
        if (n_reps != n_series)
            Rf_error("the chunk sizes must add up to the number of series");
        n_reps *= job.inner;
    }
    if (n_reps > INT_MAX)
        Rf_error("too many replicates");
    job.n_replicates = n_reps;

    read_statistic(statistic_arg, &job);

    const int threads = Rf_asInteger(threads_arg);
    if (threads == NA_INTEGER || threads < 1)
        Rf_error("threads must be a positive count");

    int nprot = 0;
    RunReport report;
    report.message[0] = '\0';
    report.fused = false;
    report.acf_blocks = 0;
    report.unwind_token = PROTECT(R_MakeUnwindCont());
    ++nprot;

    // Chunk offsets live in R memory, which an error releases.
    SEXP offsets = PROTECT(Rf_allocVector(REALSXP, n_chunks + 1));
    ++nprot;
    R_xlen_t *off = reinterpret_cast<R_xlen_t *>(REAL(offsets));
    off[0] = 0;
    for (int c = 0; c < n_chunks; ++c)
        off[c + 1] = off[c] + job.sizes[c];
    job.offsets = off;

    if (job.stream) {
        job.sch.scheme = job.scheme;
        job.sch.n_starts = static_cast<std::uint32_t>(job.scheme == fixed_blocks ? job.n_starts
                                                                                 : static_cast<double>(job.n));
        job.sch.block_len = job.block_len;
        job.sch.n_blocks = job.n_blocks;
        job.sch.n_out = job.n_out;
        job.sch.nonoverlap = job.nonoverlap;
        job.sch.inv_log_q = job.scheme == stationary_blocks ? 1 / std::log1p(-job.p_geom) : 0;
        if (block_sum_kind(job.kind) && !make_prefix_sums(&job, threads)) {
            // Values near the largest double: R's long double sums take the
            // run, on the same resamples.
            UNPROTECT(nprot);
            return R_NilValue;
        }
        if (!block_sum_kind(job.kind) && acf_block_sums(job))
            make_acf_sums(&job, threads);
    }

    // Circular blocks run past the last row: the rows they reach are
    // appended, so that no block of the fixed scheme wraps. The streams'
    // resamples wrap instead.
    if (!job.stream && job.scheme == fixed_blocks && !job.nonoverlap &&
        job.n_starts - 1 + job.block_len > job.n) {
        const R_xlen_t extra = static_cast<R_xlen_t>(job.n_starts) - 1 + job.block_len - job.n;
        const R_xlen_t rows = job.n + extra;
        const int cols = job.p * n_series;
        SEXP extended = PROTECT(Rf_allocVector(REALSXP, rows * cols));
        ++nprot;
        for (int col = 0; col < cols; ++col) {
            const double *from = job.x + static_cast<R_xlen_t>(col) * job.n;
            double *to = REAL(extended) + static_cast<R_xlen_t>(col) * rows;
            std::copy(from, from + job.n, to);
            for (R_xlen_t i = 0; i < extra; ++i)
                to[job.n + i] = from[i % job.n];
        }
        job.x = REAL(extended);
        job.n = rows;
    }

    SEXP out = PROTECT(Rf_allocMatrix(REALSXP, static_cast<int>(n_reps), job.k));
    ++nprot;
    job.out = REAL(out);
    SEXP indices = R_NilValue;
    if (keep_indices) {
        indices = PROTECT(Rf_allocMatrix(INTSXP, static_cast<int>(n_reps), job.n_out));
        ++nprot;
        job.indices = INTEGER(indices);
    }

    int n_threads = std::max(1, std::min(threads, n_chunks));
    if (job.stream) {
        // About sixteen groups a thread, for balance; one thread for a run
        // too small to be worth starting others.
        const R_xlen_t per_thread = n_reps / (16 * static_cast<R_xlen_t>(threads));
        job.group = static_cast<int>(std::max<R_xlen_t>(1, std::min<R_xlen_t>(64, per_thread)));
        // With indices, one range of rows of the index matrix a thread.
        if (job.indices)
            job.group = static_cast<int>(std::max<R_xlen_t>(1, (n_reps + threads - 1) / threads));
        const double blocks = job.scheme == fixed_blocks ? job.n_blocks : job.n_out * job.p_geom + 1;
        const bool from_blocks = block_sum_kind(job.kind) || job.acf_blocks;
        const double work = static_cast<double>(n_reps) *
                            (draw_work * blocks + (from_blocks ? 0.0 : 1.0 * job.n_out * job.p) +
                             (job.indices ? 1.0 * job.n_out : 0.0));
        // Starting and joining three threads costs about 0.2 ms (measured on
        // four cores), the time of 2^24 units of the fixed schemes' block
        // sums (64 a block, about 3 ns) or 2^21 of the stationary scheme's
        // draws; a value copied (a unit) costs about a nanosecond.
        const double least = !from_blocks || job.indices ? 1 << 20 : job.scheme == fixed_blocks ? 1 << 24 : 1 << 21;
        const R_xlen_t groups = (n_reps + job.group - 1) / job.group;
        n_threads = work < least ? 1 : static_cast<int>(std::max<R_xlen_t>(1, std::min<R_xlen_t>(threads, groups)));
    }
    if (job.indices)
        prepare_indices(job.indices, static_cast<R_xlen_t>(n_reps) * job.n_out, n_threads);
    const RunStatus status = n_reps > 0 ? run_threads(job, n_threads, &report) : run_done;
    report_run(status, report, "the native replicates");
    // Said to R, whose tests know the loop that ran.
    if (report.fused) {
        SEXP mark = PROTECT(Rf_ScalarLogical(TRUE));
        ++nprot;
        Rf_setAttrib(out, Rf_install("fused"), mark);
    }
    if (job.acf_blocks) {
        SEXP count = PROTECT(Rf_ScalarReal(static_cast<double>(report.acf_blocks)));
        ++nprot;
        Rf_setAttrib(out, Rf_install("acf_blocks"), count);
    }
    if (keep_indices) {
        SEXP both = PROTECT(Rf_allocVector(VECSXP, 2));
        ++nprot;
        SET_VECTOR_ELT(both, 0, out);
        SET_VECTOR_ELT(both, 1, indices);
        out = both;
    }
    UNPROTECT(nprot);
    return out;
}

// ---- A built-in statistic of given series ---------------------------------

namespace {

// Series c is column c of job.x (job.n rows) or, with blocks, the blocks
// starts[c * per + j], lens[c * per + j] (0-based, wrapping) of the one
// series job.x; the statistic of each goes into row c of the n_series x k
// result. Like run_threads, it cannot raise an R error.
void series_statistics_of(const Job &job, int n_series, const int *starts, const int *lens, int per,
                          Shared *sh)
{
    Scratch sc;
    sc.sh = sh;
    sc.is_main = true;
    sc.work = 0;
    if (needs_values(job.kind))
        sc.values.resize(static_cast<size_t>(job.n_out));
    sc.small.resize(4 * static_cast<size_t>(job.n_params) + 4);
    sc.result.resize(job.k);
    sc.blocks.resize(starts ? per : 1);
    Job one = job;
    for (int c = 0; c < n_series; ++c) {
        if (starts) {
            for (int j = 0; j < per; ++j) {
                const R_xlen_t at = static_cast<R_xlen_t>(c) * per + j;
                sc.blocks[j] = Block{starts[at], lens[at]};
            }
        } else {
            one.x = job.x + static_cast<R_xlen_t>(c) * job.n;
            sc.blocks[0] = Block{0, job.n};
        }
        statistic(one, sc.blocks.data(), static_cast<int>(sc.blocks.size()), &sc, sc.result.data());
        for (int j = 0; j < job.k; ++j)
            job.out[c + static_cast<R_xlen_t>(j) * n_series] = sc.result[j];
        if (!keep_going(&sc, job.n_out))
            break;
    }
}

RunStatus series_statistics(const Job &job, int n_series, const int *starts, const int *lens,
                            int per, RunReport *report) noexcept
{
    Shared sh;
    sh.report = report;
    try {
        series_statistics_of(job, n_series, starts, lens, per, &sh);
    } catch (const std::exception &e) {
        note_failure(&sh, &e);
    } catch (...) {
        note_failure(&sh, nullptr);
    }
    return status_of(sh);
}

} // namespace

// values: finite doubles, a matrix whose columns are the series (a vector is
// one) or, with blocks, the one series they are cut from. blocks: NULL, or
// list(starts, lens), integer matrices of the same shape whose column c
// gives series c as the blocks of values from starts (1-based; a block that
// passes the end goes on from the start) of lens values, of the same total
// length for every series. statistic: list(kind, parameters), as for the
// replicates. The result is the series x values matrix of the statistic of
// each. An interrupt or a time limit is raised as R raised it.
extern "C" SEXP ximra_native_series(SEXP values, SEXP statistic_arg, SEXP blocks)
{
    if (!Rf_isReal(values))
        Rf_error("values must be double");
    check_statistic_shape(statistic_arg);
    const bool cut = blocks != R_NilValue;
    SEXP starts = R_NilValue, lens = R_NilValue;
    if (cut) {
        if (!Rf_isNewList(blocks) || XLENGTH(blocks) != 2)
            Rf_error("blocks must be NULL or a list of starts and lengths");
        starts = VECTOR_ELT(blocks, 0);
        lens = VECTOR_ELT(blocks, 1);
        if (!Rf_isInteger(starts) || !Rf_isInteger(lens) || !Rf_isMatrix(starts) || !Rf_isMatrix(lens) ||
            INTEGER(Rf_getAttrib(starts, R_DimSymbol))[0] != INTEGER(Rf_getAttrib(lens, R_DimSymbol))[0] ||
            INTEGER(Rf_getAttrib(starts, R_DimSymbol))[1] != INTEGER(Rf_getAttrib(lens, R_DimSymbol))[1])
            Rf_error("block starts and lengths must be integer matrices of one shape");
        if (Rf_isMatrix(values))
            Rf_error("blocks are cut from one series");
    }
    Job job{};
    R_xlen_t n_series = 1;
    int per = 0;
    if (cut) {
        job.n = XLENGTH(values);
        per = INTEGER(Rf_getAttrib(starts, R_DimSymbol))[0];
        n_series = INTEGER(Rf_getAttrib(starts, R_DimSymbol))[1];
    } else if (Rf_isMatrix(values)) {
        job.n = INTEGER(Rf_getAttrib(values, R_DimSymbol))[0];
        n_series = INTEGER(Rf_getAttrib(values, R_DimSymbol))[1];
    } else {
        job.n = XLENGTH(values);
    }
    if (job.n < 1 || job.n > INT_MAX)
        Rf_error("values must have at least one row, and fewer than 2^31");
    job.x = REAL(values);
    job.p = 1;
    double n_out = static_cast<double>(job.n);
    if (cut) {
        if (per < 1)
            Rf_error("each series needs at least one block");
        const int *st = INTEGER(starts), *ln = INTEGER(lens);
        for (R_xlen_t c = 0; c < n_series; ++c) {
            double total = 0;
            for (int j = 0; j < per; ++j) {
                const R_xlen_t at = c * per + j;
                if (st[at] == NA_INTEGER || st[at] < 1 || st[at] > job.n || ln[at] == NA_INTEGER || ln[at] < 0)
                    Rf_error("invalid block start or length");
                total += ln[at];
            }
            if (c == 0)
                n_out = total;
            if (total != n_out || total < 1 || total > INT_MAX)
                Rf_error("every series must have the same positive length");
        }
    }
    job.n_out = static_cast<int>(n_out);
    read_statistic(statistic_arg, &job);
    // The order statistics sort: a NaN would break their comparisons.
    const R_xlen_t n_values = XLENGTH(values);
    for (R_xlen_t i = 0; i < n_values; ++i)
        if (!std::isfinite(job.x[i]))
            Rf_error("values must be finite");

    // Block starts 0-based, in R memory, which an error releases.
    SEXP zero_based = R_NilValue;
    if (cut) {
        zero_based = Rf_allocVector(INTSXP, XLENGTH(starts));
        for (R_xlen_t i = 0; i < XLENGTH(starts); ++i)
            INTEGER(zero_based)[i] = INTEGER(starts)[i] - 1;
    }
    PROTECT(zero_based);
    RunReport report;
    report.message[0] = '\0';
    report.fused = false;
    report.acf_blocks = 0;
    report.unwind_token = PROTECT(R_MakeUnwindCont());
    SEXP out = PROTECT(Rf_allocMatrix(REALSXP, static_cast<int>(n_series), job.k));
    job.out = REAL(out);
    const RunStatus status = series_statistics(job, static_cast<int>(n_series),
                                               cut ? INTEGER(zero_based) : nullptr,
                                               cut ? INTEGER(lens) : nullptr, per, &report);
    report_run(status, report, "the statistic");
    UNPROTECT(3);
    return out;
}
