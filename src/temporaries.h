// The registry of the temporaries being written, for both platforms: each
// thread that writes files records its temporary in a slot of its own before
// making it, so that the signal handler (POSIX) or the console-control
// handler (Windows) removes every one of them, whenever it comes. The
// protocol is described by the table at the top of temporaries.cpp.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <string_view>
#include <utility>

#include "platform.h"
#include "platform_internal.h"

// Slot 0 is the run's own thread's (and any thread's not started as a
// writer); the writer threads have 1 to os::kMostWriterThreads, one each.
constexpr unsigned kTemporarySlots = os::kMostWriterThreads + 1;

// A writer thread's slot, taken from the free ones while this lives, so that
// no two writer threads ever share one.
class WriterSlot {
public:
    // A free slot; throws std::system_error (resource unavailable, as for a
    // thread that cannot be made) when every one is taken.
    static WriterSlot Take();
    WriterSlot(WriterSlot&& other) noexcept;
    WriterSlot(const WriterSlot&) = delete;
    WriterSlot& operator=(const WriterSlot&) = delete;
    WriterSlot& operator=(WriterSlot&&) = delete;
    // Gives the slot back.
    ~WriterSlot();
    // The calling thread records its temporaries in this slot from now on.
    void UseOnThisThread() const;

private:
    explicit WriterSlot(unsigned number) : number_(number) {}
    unsigned number_;  // 0 once moved from
};

// Work for a writer thread: a slot is taken when this is made, used from the
// work's first instruction and given back when this goes, after the work.
class WorkInASlot {
public:
    explicit WorkInASlot(std::function<void()> work) : slot_(WriterSlot::Take()), work_(std::move(work)) {}
    void operator()() {
        slot_.UseOnThisThread();
        work_();
    }

private:
    WriterSlot slot_;
    std::function<void()> work_;
};

// The calling thread's slot.
unsigned ThisThreadsSlot();

// Where a handler runs: the signal handler on POSIX on the run's own thread,
// which it interrupted (the other threads block the handled signals); the
// console-control handler on Windows on a thread of its own.
enum class HandlerRuns { OnTheThreadItInterrupted, OnAThreadOfItsOwn };

class TemporaryRegistry {
public:
    using Name = std::basic_string_view<os::TemporaryChar>;

    // Records the name (in the folder on POSIX, whose descriptor the folder
    // is; a whole path on Windows) in the calling thread's slot, before the
    // temporary is made; Made then tells whether it was. False, with nothing
    // recorded and nothing to be made, once RemoveAll has begun, or where
    // the name does not fit.
    bool Record(int folder, Name name);
    void Made(bool made);
    // The recorded temporary has gone by another way (renamed over its
    // target): nothing is left to remove.
    void Forget();
    // Removes the calling thread's temporary, where one was made, and forgets it.
    void RemoveMine();
    // For the handler: from now on no temporary is made, and every one made
    // or being made is removed. Safe in a signal handler on POSIX.
    void RemoveAll(HandlerRuns where);
    // Whether RemoveAll has begun.
    bool Ending() const { return ending_.load(); }

private:
    enum class State : unsigned char { Empty, Preparing, Making, Held };
    struct Slot {
        std::atomic<State> state{State::Empty};
        int folder = -1;
        os::TemporaryChar name[os::kTemporaryNameRoom] = {};
    };
    static_assert(std::atomic<State>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
                  "the slots are read by a signal handler");

    Slot& Mine() { return slots_[ThisThreadsSlot()]; }

    std::array<Slot, kTemporarySlots> slots_;
    std::atomic<bool> ending_{false};
};

// The process's own registry, which the handlers empty.
TemporaryRegistry& ProcessTemporaries();
