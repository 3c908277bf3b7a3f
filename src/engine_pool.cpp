// The native engine's threads: the main thread computes too and is the only
// one that calls R, to offer an interrupt, in a way that cannot jump over
// an object with a destructor; what went wrong in a thread is reported after
// all have joined.
#include "engine.h"
#include <chrono>
#include <csetjmp>
#include <cstring>
#include <new>
#include <thread>

namespace engine {

namespace {

SEXP check_interrupt_body(void *)
{
    R_CheckUserInterrupt();
    return R_NilValue;
}

// Called by R when the check jumps (an interrupt, a time limit, or an error
// from the event loop): back to offer_interrupt(), over R's frames only.
void stop_jump_here(void *where, Rboolean jump)
{
    if (jump)
        std::longjmp(*static_cast<std::jmp_buf *>(where), 1);
}

// Offers R an interrupt on the main thread. True when R has started a jump:
// its target is kept in the token, and the caller stops, lets every object
// with a destructor go, and resumes it with R_ContinueUnwind(), so that a
// time limit is the ordinary error and an interrupt the ordinary interrupt
// that they are on the R path.
bool offer_interrupt(SEXP token)
{
    std::jmp_buf where;
    if (setjmp(where))
        return true;
    R_UnwindProtect(check_interrupt_body, nullptr, stop_jump_here, &where, token);
    return false;
}

} // namespace


// Notes the exception a thread met; the first one's message is kept.
void note_failure(Shared *sh, const std::exception *e)
{
    std::lock_guard<std::mutex> hold(sh->lock);
    if (!sh->failed && e && !dynamic_cast<const std::bad_alloc *>(e)) {
        std::strncpy(sh->report->message, e->what(), sizeof sh->report->message - 1);
        sh->report->message[sizeof sh->report->message - 1] = '\0';
    }
    sh->failed = true;
    sh->stop = true;
}

bool take_interrupt(Shared *sh)
{
    if (!offer_interrupt(sh->report->unwind_token))
        return false;
    sh->interrupted = true;
    sh->stop = true;
    return true;
}

RunStatus status_of(const Shared &sh)
{
    if (sh.interrupted)
        return run_unwind;
    if (sh.failed)
        return sh.report->message[0] ? run_failed : run_out_of_memory;
    return sh.no_length ? run_no_length : run_done;
}

namespace {

// One thread's share of a run: chunks taken in turn until none is left or
// the run is to stop.
void take_chunks(const Job &job, Shared *sh, bool is_main)
{
    Scratch sc;
    sc.sh = sh;
    sc.is_main = is_main;
    sc.work = 0;
    make_scratch(job, &sc);
    if (job.stream) {
        // Groups of replicates in turn, whatever the chunks: the streams
        // are the replicates' own.
        while (!sh->stop) {
            const R_xlen_t r0 = static_cast<R_xlen_t>(sh->next.fetch_add(1)) * job.group;
            const R_xlen_t r1 = std::min(job.n_replicates, r0 + job.group);
            if (r0 >= job.n_replicates ||
                !(job.indices ? stream_resamples_indexed(job, r0, r1, &sc) : stream_resamples(job, r0, r1, &sc)))
                break;
        }
        return;
    }
    while (!sh->stop) {
        const int c = sh->next.fetch_add(1);
        if (c >= job.n_chunks || !run_chunk(job, c, &sc))
            break;
    }
}

// A thread's work with what it throws noted: no exception leaves a thread
// or crosses into R.
void take_chunks_noted(const Job &job, Shared *sh, bool is_main) noexcept
{
    try {
        take_chunks(job, sh, is_main);
    } catch (const std::exception &e) {
        note_failure(sh, &e);
    } catch (...) {
        note_failure(sh, nullptr);
    }
}

void worker(const Job &job, Shared *sh)
{
    take_chunks_noted(job, sh, false);
    std::lock_guard<std::mutex> hold(sh->lock);
    --sh->active;
    sh->finished.notify_all();
}

} // namespace

// The threaded part: it calls R only to offer an interrupt, which cannot
// jump over it (offer_interrupt), so no destructor is ever skipped. The main
// thread computes chunks too, and offers interrupts as it goes (keep_going)
// and while it waits for the other threads' last chunks.
RunStatus run_threads(const Job &job, int n_threads, RunReport *report) noexcept
{
    Shared sh;
    sh.report = report;
    std::vector<std::thread> pool;
    try {
        pool.reserve(n_threads - 1);
        for (int t = 1; t < n_threads; ++t) {
            ++sh.active;
            pool.emplace_back(worker, std::cref(job), &sh);
        }
    } catch (...) {
        // No thread to be had: the threads started (or the main thread
        // alone) do the chunks.
        sh.active = static_cast<int>(pool.size());
    }
    take_chunks_noted(job, &sh, true);
    try {
        std::unique_lock<std::mutex> hold(sh.lock);
        while (sh.active > 0) {
            sh.finished.wait_for(hold, std::chrono::milliseconds(50));
            if (sh.active > 0 && !sh.interrupted) {
                hold.unlock();
                take_interrupt(&sh);
                hold.lock();
            }
        }
    } catch (...) {
        sh.stop = true;
    }
    for (auto &t : pool)
        if (t.joinable())
            t.join();
    report->fused = sh.fused;
    report->acf_blocks = sh.acf_blocks;
    return status_of(sh);
}

} // namespace engine
