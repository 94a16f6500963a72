// The files of a run written by a few threads while the run goes on reading
// drawings and building texts; what became of each is told on the run's own
// thread, in the order the files were handed on.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform.h"

class WriterPool {
public:
    // How many writers a run takes: TINTARO_WRITERS where it names 1 to 64,
    // else 4, or fewer where the machine has fewer cores.
    static unsigned WritersToUse();

    // With one writer, each file is written on the caller's thread as it is
    // handed on. The threads start after the run's first few files: a run
    // that reads a drawing before then is faster while it has no other
    // thread (the memory allocator takes no locks then).
    explicit WriterPool(unsigned writers);
    WriterPool(const WriterPool&) = delete;
    WriterPool& operator=(const WriterPool&) = delete;
    // Every file handed on is written first.
    ~WriterPool();

    using Told = std::function<void(const std::error_code& error)>;
    // Writes the text whole as the file of that name in the folder (which
    // lives until Finish), then tells what went wrong, or no error, in the
    // order handed on, once it and every earlier file are done.
    void Write(const OutputFolder& folder, std::string name, std::string text, Told told);
    // Tells, in its turn, what needs no file.
    void Then(std::function<void()> told);
    // Waits for every file handed on, telling each in its turn.
    void Finish();

private:
    struct Job {
        const OutputFolder* folder = nullptr;  // none: nothing to write
        std::string name, text;
        Told told;
        std::error_code error;
        bool done = false;
    };

    void StartThreads();
    void Hand(std::unique_ptr<Job> job);
    // Tells the jobs that are done at the front of the order; with wait,
    // waits for the front one first, and, when too many are in flight, for
    // their number to come down well below that, so that the caller sleeps
    // and is woken once for many files rather than for each.
    void TellDone(bool wait);
    // Whether the caller, waiting in TellDone, has what it waits for.
    bool ReadyToTell() const;
    void Work();

    unsigned writers_;
    bool started_ = false;
    std::size_t writtenHere_ = 0;  // files written on the caller's thread
    std::mutex mutex_;
    std::condition_variable work_, done_;
    std::deque<std::unique_ptr<Job>> order_;  // as handed on, until told
    std::deque<Job*> waiting_;                // for a writer
    std::size_t unwritten_ = 0;               // files handed on, not yet done
    bool telling_ = false;                    // the caller waits in TellDone
    bool full_ = false;                       // ... because too many are in flight
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};
