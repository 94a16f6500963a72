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
    // handed on. The threads start with the first file handed on: a run that
    // reads a drawing before it has any is faster while it has no other
    // thread (the memory allocator takes no locks then).
    explicit WriterPool(unsigned writers);
    WriterPool(const WriterPool&) = delete;
    WriterPool& operator=(const WriterPool&) = delete;
    // Every file handed on is written first.
    ~WriterPool();

    using Told = std::function<void(const std::error_code& error)>;
    // Writes the text whole as the file of that name in the folder (which
    // lives until Finish), then tells what went wrong, or no error: first to
    // settled, in the order handed on, as soon as it and every earlier file
    // are done, then to told, in the same order, where nothing is held.
    void Write(const OutputFolder& folder, std::string name, std::string text, Told told, Told settled = {});
    // Tells, in its turn, what needs no file.
    void Then(std::function<void()> told);
    // Waits for every file handed on, telling each in its turn.
    void Finish();

    // Until Release, what is done is settled but not told, so that the files
    // of a drawing can be written while it is still being read and listed.
    void Hold();
    // Tells what was held, in order.
    void Release();

private:
    struct Job {
        const OutputFolder* folder = nullptr;  // none: nothing to write
        std::string name, text;
        Told told, settled;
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
    std::mutex mutex_;
    std::condition_variable work_, done_;
    std::deque<std::unique_ptr<Job>> order_;  // as handed on, until told
    std::deque<Job*> waiting_;                // for a writer
    std::size_t unwritten_ = 0;               // files handed on, not yet done
    bool telling_ = false;                    // the caller waits in TellDone
    bool full_ = false;                       // ... because too many are in flight
    bool stopping_ = false;
    std::vector<std::thread> threads_;
    bool holding_ = false;
    std::vector<std::unique_ptr<Job>> held_;  // settled, to be told at Release
};
