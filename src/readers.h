// The drawings of a run read ahead of it on threads of their own, reading
// being the run's CPU work, and handed back one at a time in the run's order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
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
    // With one reader every drawing is read on the caller's thread when it
    // asks for it; with more, threads start once the run has a second one.
    ReaderPool(unsigned readers, const RunSettings& settings, Source source);
    ReaderPool(const ReaderPool&) = delete;
    ReaderPool& operator=(const ReaderPool&) = delete;
    ~ReaderPool();

    struct Item {
        NamedDrawing named;
        DrawingRead read;  // nothing read for a folder without drawings
    };
    // The next drawing in the source's order, read: waits for it. Ahead of
    // it the readers hold a bounded number of drawings and of bytes, so that
    // memory stays within the largest drawing's and a few MB per reader.
    std::optional<Item> Next();

private:
    struct Slot {
        NamedDrawing named;
        std::optional<DrawingRead> read;
        bool taken = false;     // a reader is at it, or has read it
        bool ahead = false;     // read by a reader, its bytes in heldBytes_
        bool tooLarge = false;  // for reading ahead: the caller reads it
    };

    void Fill();
    void StartThreads();
    void Work();
    std::deque<Slot>::iterator SlotToRead();
    static std::size_t BytesHeld(const DrawingRead& read);

    unsigned readers_;
    const RunSettings& settings_;
    Source source_;
    bool sourceDone_ = false;
    bool started_ = false;
    unsigned asked_ = 0;
    std::mutex mutex_;
    std::condition_variable work_, ready_;
    std::deque<Slot> slots_;     // the next drawing first
    std::size_t heldBytes_ = 0;  // of the drawings read ahead
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};
