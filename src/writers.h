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
    // handed on.
    explicit WriterPool(unsigned writers);
    WriterPool(const WriterPool&) = delete;
    WriterPool& operator=(const WriterPool&) = delete;
    // Every file handed on is written first.
    ~WriterPool();

    using Told = std::function<void(const std::error_code& error)>;
    // Writes the text whole as the file of that name in the folder (which
    // lives until Finish), then tells what went wrong, or no error.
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

    void Hand(std::unique_ptr<Job> job);
    // Tells the jobs that are done at the front of the order; with wait,
    // waits for the front one first.
    void TellDone(bool wait);
    void Work(unsigned slot);

    std::mutex mutex_;
    std::condition_variable work_, done_;
    std::deque<std::unique_ptr<Job>> order_;  // as handed on, until told
    std::deque<Job*> waiting_;                // for a writer
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};
