// The files of a run written whole: by a few threads while the run hands on
// further files and reads on, or on the caller's thread as each is handed on
// (with one writer, and for a run's first few files); what became of each
// file comes back as a value, asked for by its ticket.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform.h"

class WriterPool {
public:
    // The most writers a run takes: each has a slot of its own in the
    // registry of temporaries, which is as large.
    static constexpr unsigned kMostWriters = os::kMostWriterThreads;
    // How many writers a run takes: TINTARO_WRITERS where it names 1 to
    // kMostWriters, else 4, or fewer where the machine has fewer cores.
    static unsigned WritersToUse();

    // With one writer, each file is written on the caller's thread as it is
    // handed on. The threads start after the run's first few files: a run of
    // a few files is done before threads would have started.
    explicit WriterPool(unsigned writers);
    WriterPool(const WriterPool&) = delete;
    WriterPool& operator=(const WriterPool&) = delete;
    // Every file handed on is written first.
    ~WriterPool();

    // Tickets count the files handed on, from 0.
    using Ticket = std::uint64_t;
    // Hands the text on to be written whole as the file of that name in the
    // folder, which lives until the file's outcome is known. Waits first
    // while too many texts are still to be written, so that the memory they
    // hold stays bounded. Where memory runs out, throws, and nothing was
    // handed on.
    Ticket Write(const OutputFolder& folder, std::string name, std::string text);
    // What became of the file: no error once it is written, the error when
    // it could not be; nothing while it is still being written, unless asked
    // to wait for it.
    std::optional<std::error_code> Outcome(Ticket ticket, bool wait);
    // The outcomes up to the ticket are no longer asked for.
    void Release(Ticket ticket);

private:
    struct Job {
        const OutputFolder* folder = nullptr;
        std::string name, text;
        std::error_code error;
        bool done = false;
    };

    void StartThreads();
    void Work();
    // Whether the caller waiting for a file is to be woken now.
    bool AwaitedReady() const;
    Job& JobOf(Ticket ticket) { return jobs_[static_cast<std::size_t>(ticket - firstTicket_)]; }

    unsigned writers_;
    bool started_ = false;
    std::mutex mutex_;
    std::condition_variable work_, done_;
    // The jobs from the oldest not yet released on; a deque keeps each in place.
    std::deque<Job> jobs_;
    Ticket firstTicket_ = 0;
    std::deque<Job*> waiting_;   // for a writer
    std::size_t unwritten_ = 0;  // handed on, not yet done
    // The caller's wait: for one file, for room in flight, or for all.
    const Job* awaited_ = nullptr;
    std::size_t doneSinceAwaited_ = 0;
    bool full_ = false;
    bool waitingForAll_ = false;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};
