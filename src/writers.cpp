#include "writers.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string_view>

namespace {

// Texts handed on and not yet told, at most (a few MB): the memory they hold
// stays bounded however fast the drawings are read, while a drawing's reading
// can run well ahead of its files. Once there are that many, the caller goes
// on when the files not yet written are down to kResumeAt.
constexpr std::size_t kMostInFlight = 8192;
constexpr std::size_t kResumeAt = kMostInFlight * 3 / 4;
constexpr unsigned kMostWriters = 64;
// The first files of a run are written on its own thread: a drawing of a few
// gradients is done before threads would have started.
constexpr std::size_t kWrittenBeforeThreads = 8;

std::error_code WriteWhole(const OutputFolder& folder, const std::string& name, const std::string& text) {
    try {
        return folder.Write(name, text);
    } catch (const std::bad_alloc&) {
        return std::make_error_code(std::errc::not_enough_memory);
    }
}

}  // namespace

unsigned WriterPool::WritersToUse() {
    if (const char* asked = std::getenv("TINTARO_WRITERS")) {
        char* end = nullptr;
        unsigned long n = std::strtoul(asked, &end, 10);
        if (end != asked && *end == '\0' && n >= 1 && n <= kMostWriters) return static_cast<unsigned>(n);
    }
    return std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
}

WriterPool::WriterPool(unsigned writers) : writers_(std::min(writers, kMostWriters)) {}

WriterPool::~WriterPool() {
    Finish();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

// A thread that cannot be made (too little address space for its stack,
// say) leaves the writing to those made, or to the caller's thread.
void WriterPool::StartThreads() {
    started_ = true;
    if (writers_ <= 1) return;
    try {
        for (unsigned slot = 1; slot <= writers_; ++slot) {
            threads_.push_back(os::StartWriterThread(slot, [this] { Work(); }));
        }
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {}
}

void WriterPool::Write(const OutputFolder& folder, std::string name, std::string text, Told told) {
    auto job = std::make_unique<Job>();
    job->folder = &folder;
    job->name = std::move(name);
    job->text = std::move(text);
    job->told = std::move(told);
    Hand(std::move(job));
}

void WriterPool::Then(std::function<void()> told) {
    auto job = std::make_unique<Job>();
    job->told = [told = std::move(told)](const std::error_code&) { told(); };
    job->done = true;
    Hand(std::move(job));
}

void WriterPool::Finish() {
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (order_.empty()) return;
        }
        TellDone(true);
    }
}

void WriterPool::Hand(std::unique_ptr<Job> job) {
    Job* handed = job.get();
    if (handed->folder != nullptr && !started_ && ++writtenHere_ > kWrittenBeforeThreads) StartThreads();
    if (handed->folder != nullptr && threads_.empty()) {
        handed->error = WriteWhole(*handed->folder, handed->name, handed->text);
        handed->done = true;
    }
    bool full, queued;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queued = !handed->done;
        order_.push_back(std::move(job));
        if (queued) {
            waiting_.push_back(handed);
            ++unwritten_;
        }
        full = order_.size() > kMostInFlight;
    }
    if (queued) work_.notify_one();
    TellDone(full);
}

bool WriterPool::ReadyToTell() const {
    return order_.empty() || (order_.front()->done && (!full_ || unwritten_ <= kResumeAt));
}

void WriterPool::TellDone(bool wait) {
    std::vector<std::unique_ptr<Job>> told;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (wait) {
            full_ = order_.size() > kMostInFlight;
            telling_ = true;
            done_.wait(lock, [this] { return ReadyToTell(); });
            telling_ = full_ = false;
        }
        while (!order_.empty() && order_.front()->done) {
            told.push_back(std::move(order_.front()));
            order_.pop_front();
        }
    }
    // Each text is freed here, not by its writer: memory goes back to the
    // thread that took it, without waiting for its lock.
    for (const std::unique_ptr<Job>& job : told) job->told(job->error);
}

void WriterPool::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        if (waiting_.empty()) return;
        Job* job = waiting_.front();
        waiting_.pop_front();
        lock.unlock();
        std::error_code error = WriteWhole(*job->folder, job->name, job->text);
        lock.lock();
        job->error = error;
        job->done = true;
        --unwritten_;
        if (telling_ && ReadyToTell()) done_.notify_one();
    }
}
