#include "writers.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

// Texts handed on and not yet written, at most (a few MB): the memory they
// hold stays bounded however fast the drawings are read. Once there are that
// many, the caller goes on when they are down to kResumeAt, so that it sleeps
// and is woken once for many files rather than for each.
constexpr std::size_t kMostInFlight = 8192;
constexpr std::size_t kResumeAt = kMostInFlight * 3 / 4;
// A caller waiting for a file is woken once that file and this many more are
// done (or none is left to write), not for every file.
constexpr std::size_t kWokenPer = 64;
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

WriterPool::WriterPool(unsigned writers) : writers_(std::clamp(writers, 1u, kMostWriters)) {}

WriterPool::~WriterPool() {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        waitingForAll_ = true;
        done_.wait(lock, [this] { return unwritten_ == 0; });
        stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

// A thread that cannot be made (too little address space for its stack,
// say, or no slot left in the registry of temporaries) leaves the writing to
// those made, or to the caller's thread.
void WriterPool::StartThreads() {
    started_ = true;
    if (writers_ <= 1) return;
    try {
        // Room first: a thread made could not be kept otherwise, and ends the program.
        threads_.reserve(writers_);
        for (unsigned i = 0; i < writers_; ++i) threads_.push_back(os::StartWriterThread([this] { Work(); }));
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {}
}

WriterPool::Ticket WriterPool::Write(const OutputFolder& folder, std::string name, std::string text) {
    if (!started_ && firstTicket_ + jobs_.size() >= kWrittenBeforeThreads) StartThreads();
    std::unique_lock<std::mutex> lock(mutex_);
    if (unwritten_ >= kMostInFlight) {
        full_ = true;
        done_.wait(lock, [this] { return unwritten_ <= kResumeAt; });
        full_ = false;
    }
    const Ticket ticket = firstTicket_ + jobs_.size();
    Job& job = jobs_.emplace_back();
    job.folder = &folder;
    job.name = std::move(name);
    if (threads_.empty()) {
        lock.unlock();
        job.error = WriteWhole(folder, job.name, text);
        job.done = true;
        return ticket;
    }
    job.text = std::move(text);
    try {
        waiting_.push_back(&job);
    } catch (...) {
        // No ticket was given for it: nobody asks for its outcome.
        jobs_.pop_back();
        throw;
    }
    ++unwritten_;
    lock.unlock();
    work_.notify_one();
    return ticket;
}

std::optional<std::error_code> WriterPool::Outcome(Ticket ticket, bool wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    Job& job = JobOf(ticket);
    if (wait && !job.done) {
        awaited_ = &job;
        doneSinceAwaited_ = 0;
        done_.wait(lock, [this] { return AwaitedReady(); });
        awaited_ = nullptr;
    }
    if (!job.done) return std::nullopt;
    return job.error;
}

void WriterPool::Release(Ticket ticket) {
    std::lock_guard<std::mutex> lock(mutex_);
    while (!jobs_.empty() && firstTicket_ <= ticket && jobs_.front().done) {
        jobs_.pop_front();
        ++firstTicket_;
    }
}

bool WriterPool::AwaitedReady() const { return awaited_->done && (doneSinceAwaited_ >= kWokenPer || unwritten_ == 0); }

void WriterPool::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        if (waiting_.empty()) return;
        Job* job = waiting_.front();
        waiting_.pop_front();
        lock.unlock();
        std::error_code error = WriteWhole(*job->folder, job->name, job->text);
        // The text goes now: only the outcome is waited for.
        std::string().swap(job->text);
        lock.lock();
        job->error = error;
        job->done = true;
        --unwritten_;
        ++doneSinceAwaited_;
        if ((awaited_ != nullptr && AwaitedReady()) || (full_ && unwritten_ <= kResumeAt) ||
            (waitingForAll_ && unwritten_ == 0)) {
            done_.notify_one();
        }
    }
}
