// The registry of temporaries: one slot per thread that writes files, and
// the handshake with the handler that removes them.
//
// A slot's states, who moves it, and what the handler does in each:
//
//   state      its name                 moved by its thread          handler (after setting ending)
//   ---------  -----------------------  ---------------------------  ---------------------------------
//   Empty      unused                   Record: to Preparing         nothing
//   Preparing  being written            Record: to Empty if ending   another thread's: waits;
//                                       is set, else to Making       its own thread's: nothing
//   Making     whole; the file is       Made: to Held if it was      another thread's: waits;
//              being made               made, else to Empty          its own thread's: removes it
//   Held       whole; the file exists   Forget (after the rename),   removes it
//                                       RemoveMine: to Empty
//
// Only the slot's own thread moves it, and only the handler sets ending,
// before it looks at any slot; once ending is set, a slot that leaves Empty
// goes back to it before its name is touched. A slot's thread is the only
// writer of its name, and writes it only in Preparing, in which no handler
// reads it.
//
// No temporary is made unseen: a file is made only in Making, and a thread
// gets there only by storing Preparing and then reading ending as unset.
// The handler stores ending and then reads the state, all sequentially
// consistent: either the thread sees ending and makes nothing, or the
// handler sees Preparing or Making and waits until the slot is Held (it
// removes the file) or Empty (nothing was made). Waiting cannot hang: the
// thread it waits for is running its own few steps and holds nothing the
// handler has. The handler's own thread (POSIX) cannot run on while it is
// handled: in Preparing it has made nothing; in Making the file may or may
// not exist, and removing a missing one does no harm; the handler then ends
// the process.
//
// No temporary is left behind: a slot leaves Held only once its file is
// gone, renamed over its target (Forget) or removed (RemoveMine, which
// removes before it forgets); a handler that comes in between removes a name
// that is gone already. Only kill -9, a crash and a power cut leave one, for
// the sweep of a later run (OutputFolder::RemoveStaleTemporaries).
#include "temporaries.h"

#include <system_error>
#include <utility>

namespace {

// Which writer slots a thread has taken; slot 0 is never taken.
std::atomic<bool> slotTaken[kTemporarySlots] = {};
thread_local unsigned threadSlot = 0;

TemporaryRegistry processTemporaries;

}  // namespace

WriterSlot WriterSlot::Take() {
    for (unsigned number = 1; number < kTemporarySlots; ++number) {
        if (!slotTaken[number].exchange(true)) return WriterSlot(number);
    }
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

WriterSlot::WriterSlot(WriterSlot&& other) noexcept : number_(std::exchange(other.number_, 0)) {}

WriterSlot::~WriterSlot() {
    if (number_ != 0) slotTaken[number_].store(false);
}

void WriterSlot::UseOnThisThread() const { threadSlot = number_; }

unsigned ThisThreadsSlot() { return threadSlot; }

bool TemporaryRegistry::Record(int folder, Name name) {
    if (name.size() >= os::kTemporaryNameRoom) return false;
    Slot& slot = Mine();
    slot.state.store(State::Preparing);
    if (ending_.load()) {
        slot.state.store(State::Empty);
        return false;
    }
    slot.folder = folder;
    name.copy(slot.name, name.size());
    slot.name[name.size()] = 0;
    slot.state.store(State::Making);
    return true;
}

void TemporaryRegistry::Made(bool made) { Mine().state.store(made ? State::Held : State::Empty); }

void TemporaryRegistry::Forget() { Mine().state.store(State::Empty); }

void TemporaryRegistry::RemoveMine() {
    Slot& slot = Mine();
    if (slot.state.load() == State::Held) os::RemoveTemporary(slot.folder, slot.name);
    slot.state.store(State::Empty);
}

void TemporaryRegistry::RemoveAll(HandlerRuns where) {
    ending_.store(true);
    const Slot* interrupted = where == HandlerRuns::OnTheThreadItInterrupted ? &Mine() : nullptr;
    for (Slot& slot : slots_) {
        State state = slot.state.load();
        while (&slot != interrupted && (state == State::Preparing || state == State::Making)) {
            os::LetOtherThreadsRun();
            state = slot.state.load();
        }
        if (state == State::Making || state == State::Held) os::RemoveTemporary(slot.folder, slot.name);
    }
}

TemporaryRegistry& ProcessTemporaries() { return processTemporaries; }
