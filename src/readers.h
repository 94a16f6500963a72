// The drawings of a run read ahead of it on threads of their own, and their
// gradients made into files in batches, reading being the run's CPU work;
// handed back one at a time in the run's order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "drawings.h"
#include "inputs.h"

class ReaderPool {
public:
    static constexpr unsigned kMostReaders = 64;
    // How many readers a run takes: TINTARO_READERS where it names 1 to
    // kMostReaders, else one per core.
    static unsigned ReadersToUse();

    // What the run converts, one after another; nothing once there is no more.
    using Source = std::function<std::optional<NamedDrawing>()>;
    // With one reader everything is done on the caller's thread when it asks
    // for it; with more, threads start once there is more than one piece of
    // work: a second drawing, or a second batch.
    ReaderPool(unsigned readers, const RunSettings& settings, Source source);
    ReaderPool(const ReaderPool&) = delete;
    ReaderPool& operator=(const ReaderPool&) = delete;
    ~ReaderPool();

    // A drawing, read: what its reading found, and how many batches its
    // gradients come in (none for a drawing that failed, or a folder
    // without drawings).
    struct Item {
        NamedDrawing named;
        DrawingRead::Outcome outcome = DrawingRead::Outcome::Gradients;
        std::string detail;
        std::size_t batches = 0;
    };
    // The next drawing in the source's order, read: waits for it. Ahead of
    // it the readers hold a bounded number of drawings, of bytes and of
    // batches, so that memory stays within the largest drawing's and a few
    // MB per reader.
    std::optional<Item> Next();
    // The next batch of the drawing Next gave last, in order: waits for it.
    GradientBatch NextBatch();

private:
    struct Slot {
        NamedDrawing named;
        std::optional<DrawingRead> read;
        bool scanTaken = false;  // a reader is at reading it, or has read it
        bool tooLarge = false;   // for reading ahead: the caller reads it
        std::size_t bytes = 0;   // what its reading holds, in heldBytes_
        std::vector<std::optional<GradientBatch>> batches;
        std::size_t batchesTaken = 0;  // begun by a reader or the caller
        std::size_t batchesGiven = 0;
    };
    // A piece of work for a reader.
    struct Task {
        Slot* slot = nullptr;
        bool scan = false;
        std::size_t batch = 0;
    };

    void Fill();
    void StartThreads();
    void Work();
    std::optional<Task> TaskToDo();
    void Scan(Slot& slot, std::unique_lock<std::mutex>& lock, std::uint64_t byteLimit);
    void MakeBatchOf(Slot& slot, std::size_t batch, std::unique_lock<std::mutex>& lock);
    void Drop(Slot& slot);

    unsigned readers_;
    const RunSettings& settings_;
    Source source_;
    bool sourceDone_ = false;
    bool started_ = false;
    unsigned asked_ = 0;
    std::mutex mutex_;
    std::condition_variable work_, ready_;
    std::deque<Slot> slots_;        // the next drawing first
    std::size_t heldBytes_ = 0;     // of the drawings read
    std::size_t batchesAhead_ = 0;  // being made, or made and not yet given
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};
