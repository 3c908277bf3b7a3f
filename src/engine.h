// The native replicate engine's internal parts, shared by its three files:
// src/native_engine.cpp (the routines, the checks and the resample loops),
// src/engine_statistics.cpp (the statistics, in R's arithmetic, and the block
// sums) and src/engine_pool.cpp (the threads, with interrupts taken on the
// main thread). The scheme draws are those of src/block_draws.h.
#ifndef XIMRA_ENGINE_H
#define XIMRA_ENGINE_H

#include "ximra.h"
#include "block_draws.h"
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

enum StatisticKind {
    stat_mean = 0,
    stat_col_means = 1,
    stat_var = 2,
    stat_sd = 3,
    stat_median = 4,
    stat_quantile = 5,
    stat_acvf = 6,
    stat_acf = 7,
    stat_cv = 8,
    n_statistic_kinds = 9
};

// The rows of one resample: blocks of consecutive rows of the series, which
// wrap from its last row to its first.
struct Block {
    R_xlen_t start;
    R_xlen_t len;
};

// A prefix sum as a double and the rounding error its additions left (a
// compensated sum): a block's sum, the difference of two, is then as exact
// as the block's own values allow, however large the sums before it grew.
struct PrefixSum {
    double hi;
    double lo;
};

struct Job {
    const double *x; // n x p, by columns
    R_xlen_t n;
    int p;
    int scheme;
    double n_starts;
    int block_len;
    int n_blocks;
    int n_out;
    bool nonoverlap;
    const int *seeds; // 7 per chunk, as .Random.seed
    const int *sizes;
    const R_xlen_t *offsets; // first replicate of each chunk
    int n_chunks;
    double p_geom; // stationary: 1 / mean block length
    int inner;     // > 0: each column of x is a series with this many resamples
    int kind;
    const double *params;
    int n_params;
    int k;
    double *out; // n_replicates x k, by columns
    R_xlen_t n_replicates;
    R_xlen_t n_rows; // of the series as given, before any rows appended
    int *indices;    // NULL, or n_replicates x n_out, by columns
    // rng = "xoshiro": one stream per replicate, numbered from `first`.
    bool stream;
    std::uint64_t key;
    R_xlen_t first;
    StreamScheme sch;
    int group; // replicates a thread takes at a time
    // Block sums: per column the centre (the column's mean) and the prefix
    // sums of the centred values, (n_rows + 1) per column; for var and sd
    // in long double, with those of the squares.
    const long double *centre;
    const double *prefix;          // plain sums, where they are accurate enough
    const PrefixSum *prefix_exact; // otherwise compensated ones (prefix NULL)
    const long double *prefix_ld;
    const long double *prefix_sq;
    // acvf and acf from the blocks (acf_from_blocks()): a table of n_rows + 1
    // rows of acf_stride doubles, the prefix sums of each row side by side;
    // the centred series, its first acf_max_lag values again at its end; and
    // the largest |x|.
    bool acf_blocks;
    const double *acf_table;
    int acf_stride;
    const double *acf_centred;
    R_xlen_t acf_max_lag;
    double abs_max;
};

// ---- The series' values in resample order ---------------------------------

template <typename F>
inline void for_each_segment(const Job &job, const Block *blocks, int n_blocks, int col, F f)
{
    const double *x = job.x + static_cast<R_xlen_t>(col) * job.n;
    for (int b = 0; b < n_blocks; ++b) {
        R_xlen_t pos = blocks[b].start;
        R_xlen_t left = blocks[b].len;
        while (left > 0) {
            const R_xlen_t seg = std::min(left, job.n - pos);
            f(x + pos, seg);
            left -= seg;
            pos = 0;
        }
    }
}

// Resamples of the fixed-length schemes summed four at a time (R mode).
constexpr int lanes = 4;

// ---- Runs ---------------------------------------------------------------------

enum RunStatus { run_done = 0, run_unwind = 1, run_out_of_memory = 2, run_no_length = 3, run_failed = 4 };

// What a run reports besides its status: R's pending jump after an interrupt
// or a time limit, resumed once the threads have joined, and the message of
// a C++ exception, copied out before its object is destroyed.
struct RunReport {
    SEXP unwind_token; // from R_MakeUnwindCont(), protected by the caller
    char message[256];
    bool fused; // some replicates came from fused_mean()
    R_xlen_t acf_blocks; // replicates acf_from_blocks() computed
};

struct Shared {
    std::atomic<int> next{0};
    std::atomic<int> active{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> failed{false};
    std::atomic<bool> no_length{false};
    std::atomic<bool> interrupted{false};
    std::atomic<bool> fused{false};
    std::atomic<R_xlen_t> acf_blocks{0};
    std::mutex lock;
    std::condition_variable finished;
    RunReport *report;
};

void note_failure(Shared *sh, const std::exception *e);
bool take_interrupt(Shared *sh);
RunStatus status_of(const Shared &sh);

constexpr int index_group = 256;
constexpr R_xlen_t index_stretch = 256;
// Rows of the staging area a little longer than the stretch: a stride of a
// power of two maps them all to one set of the cache.
constexpr R_xlen_t index_stride = index_stretch + 16;

struct IndexCursor {
    Xoshiro g;
    R_xlen_t pos;  // position in the resample of the next block
    R_xlen_t t;    // the next index, 0-based
    R_xlen_t left; // of the current block
};

// Per-thread space for one resample.
struct Scratch {
    Shared *sh;
    bool is_main; // the thread that may take an interrupt
    R_xlen_t work;
    CmrgIndexStream stream;
    std::vector<int> index;
    std::vector<R_xlen_t> lane_start;
    std::vector<double> lane_result;
    std::vector<double> lane_values;
    std::vector<Block> lane_blocks[lanes];
    std::vector<Block> blocks;
    std::vector<double> values;
    std::vector<double> small;
    std::vector<double> result;
    std::vector<long double> acf_sums; // acf_from_blocks()
    // keep_indices under the streams (stream_resamples_indexed()).
    std::vector<IndexCursor> cursors;
    std::vector<int> staged;
};

// Counts the work of a resample; the main thread offers an interrupt each
// time a budget of it is spent. False once the run is to stop.
inline bool keep_going(Scratch *sc, R_xlen_t units)
{
    sc->work += units;
    if (sc->work >= interrupt_check_work) {
        sc->work = 0;
        if (sc->is_main)
            take_interrupt(sc->sh);
    }
    return !sc->sh->stop;
}

// f(0) .. f(n_tasks - 1) on up to n_threads threads, the calling one
// included; f calls no R and throws nothing. Threads that cannot be had
// leave their tasks to the others.
template <typename F>
void for_tasks(R_xlen_t n_tasks, int n_threads, F f)
{
    std::atomic<R_xlen_t> next{0};
    auto work = [&next, n_tasks, &f] {
        for (R_xlen_t t = next++; t < n_tasks; t = next++)
            f(t);
    };
    std::vector<std::thread> pool;
    try {
        pool.reserve(std::max(0, n_threads - 1));
        for (int t = 1; t < n_threads; ++t)
            pool.emplace_back(work);
    } catch (...) {
    }
    work();
    for (auto &t : pool)
        t.join();
}

// ---- Statistics (src/engine_statistics.cpp) -----------------------------------

// A resample's values by column into buf.
void gather(const Job &job, const Block *blocks, int n_blocks, double *buf);
bool needs_values(int kind);
// The statistic of the resample made of the blocks, into res (job.k values).
void statistic(const Job &job, const Block *blocks, int n_blocks, Scratch *sc, double *res);
// The statistics that four resamples of the fixed schemes compute side by
// side; false in redo[j] for a lane the scalar form must compute.
bool lanes_fit(int kind);
void lane_statistics(const Job &job, const R_xlen_t *start, double *res, bool *redo);
// Under the streams: the statistics computed from block sums.
bool block_sum_kind(int kind);
void block_sum_statistic(const Job &job, const Block *blocks, int n_blocks, double *res);
// false when the mean's sums would pass the largest double.
bool make_prefix_sums(Job *job, int threads);
// The mean of one column under fixed blocks, drawn and summed in one loop;
// beyond fused_rows rows with the blocks drawn ahead of their sums.
constexpr R_xlen_t fused_rows = R_xlen_t(1) << 17;
bool fused_block_mean(const Job &job);
// acvf and acf from block sums where the lags are short beside the blocks;
// acf_from_blocks() is false for a replicate whose sums would cancel, which
// the copy computes instead.
bool acf_block_sums(const Job &job);
void make_acf_sums(Job *job, int threads);
bool acf_from_blocks(const Job &job, const Block *blocks, int n_blocks, Scratch *sc, double *res);
double fused_mean(const Job &job, Xoshiro *g);

// ---- Resamples (src/native_engine.cpp) and threads (src/engine_pool.cpp) ---------

void make_scratch(const Job &job, Scratch *sc);
bool run_chunk(const Job &job, int c, Scratch *sc);
bool stream_resamples(const Job &job, R_xlen_t r0, R_xlen_t r1, Scratch *sc);
bool stream_resamples_indexed(const Job &job, R_xlen_t r0, R_xlen_t r1, Scratch *sc);
RunStatus run_threads(const Job &job, int n_threads, RunReport *report) noexcept;

} // namespace engine

#endif
