#include "readers.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <system_error>
#include <utility>

#include "platform.h"

namespace {

// Per reader, at most: drawings waiting in line or read ahead, bytes that the
// drawings read hold, and batches made ahead. A drawing read ahead gives up
// past kAheadByteLimit bytes of its file, and is read again once it is next:
// only the next drawing may be as large as it is.
constexpr std::size_t kAheadPerReader = 4;
constexpr std::size_t kAheadBytesPerReader = 4 << 20;
constexpr std::size_t kBatchesPerReader = 2;
constexpr std::uint64_t kAheadByteLimit = 16 << 20;

// About what a drawing's reading holds: its gradients' lines, or their
// elements.
std::size_t BytesHeld(const DrawingRead& read) {
    constexpr std::size_t kPerElement = sizeof(c_xml) + 3 * sizeof(val) + 64;
    std::size_t bytes = read.lines.lines.size() + read.detail.size();
    for (const c_xml& gradient : read.root.childs) bytes += (gradient.childs.size() + 1) * kPerElement;
    return bytes;
}

}  // namespace

unsigned ReaderPool::ReadersToUse() {
    if (const char* asked = std::getenv("TINTARO_READERS")) {
        char* end = nullptr;
        unsigned long n = std::strtoul(asked, &end, 10);
        if (end != asked && *end == '\0' && n >= 1 && n <= kMostReaders) return static_cast<unsigned>(n);
    }
    return std::clamp(std::thread::hardware_concurrency(), 1u, kMostReaders);
}

ReaderPool::ReaderPool(unsigned readers, const RunSettings& settings, Source source)
    : readers_(std::clamp(readers, 1u, kMostReaders)), settings_(settings), source_(std::move(source)) {}

ReaderPool::~ReaderPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

// The source is asked on the caller's thread only: it may read a list from
// standard input, and what it allocates fails there, where it can be told.
// The line is topped up only once half of it is taken, and one reader woken
// for all that came, which wakes the next (Work): waking a thread costs
// about as much as reading a small drawing, and waking one per drawing, or
// all at once, the caller's thread did little else.
void ReaderPool::Fill() {
    const std::size_t most = threads_.empty() ? 1 : kAheadPerReader * readers_;
    std::size_t added = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (slots_.size() > most / 2) return;
    }
    while (!sourceDone_) {
        std::optional<NamedDrawing> named = source_();
        if (!named) {
            sourceDone_ = true;
            break;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        Slot& slot = slots_.emplace_back();
        slot.named = std::move(*named);
        if (slot.named.emptyFolder) {
            slot.read.emplace();
            slot.scanTaken = true;
        }
        ++added;
        if (slots_.size() >= most) break;
    }
    if (added > 0) work_.notify_one();
}

// A thread that cannot be made leaves the work to those made, or to the
// caller's thread.
void ReaderPool::StartThreads() {
    started_ = true;
    if (readers_ <= 1) return;
    try {
        // Room first: a thread made could not be kept otherwise, and ends the program.
        threads_.reserve(readers_);
        for (unsigned i = 0; i < readers_; ++i) threads_.push_back(os::StartQuietThread([this] { Work(); }));
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {}
}

std::optional<ReaderPool::Item> ReaderPool::Next() {
    Fill();
    // Threads once there is a second drawing: a run of one starts none for
    // that alone.
    if (!started_ && asked_++ > 0 && !slots_.empty()) {
        StartThreads();
        Fill();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (slots_.empty()) return std::nullopt;
    Slot& next = slots_.front();
    ready_.wait(lock, [&next] { return next.read || !next.scanTaken; });
    if (!next.read) Scan(next, lock, kNoByteLimit);
    Item item{next.named, next.read->outcome, next.read->detail, next.batches.size()};
    if (item.batches == 0) {
        Drop(next);
    } else if (item.batches > 1 && !started_) {
        lock.unlock();
        StartThreads();
    }
    return item;
}

GradientBatch ReaderPool::NextBatch() {
    Fill();
    std::unique_lock<std::mutex> lock(mutex_);
    Slot& slot = slots_.front();
    const std::size_t batch = slot.batchesGiven;
    ready_.wait(lock, [&] { return slot.batches[batch] || slot.batchesTaken == batch; });
    if (!slot.batches[batch]) MakeBatchOf(slot, slot.batchesTaken++, lock);
    GradientBatch given = std::move(*slot.batches[batch]);
    slot.batches[batch].reset();
    // Readers wait for room only once it is all taken, and are woken once
    // half of it is free again.
    const bool roomOpens = batchesAhead_-- == kBatchesPerReader * readers_ / 2 + 1;
    if (++slot.batchesGiven == slot.batches.size()) Drop(slot);
    lock.unlock();
    if (roomOpens) work_.notify_one();
    return given;
}

// The drawing is all given: what it held goes, and the room with it.
void ReaderPool::Drop(Slot& slot) {
    const bool wasFull = heldBytes_ >= kAheadBytesPerReader * readers_;
    heldBytes_ -= std::min(heldBytes_, slot.bytes);
    slots_.pop_front();
    if (wasFull && heldBytes_ < kAheadBytesPerReader * readers_) work_.notify_one();
}

// Called with the lock held, and given back held; the slot stays where it
// is meanwhile: the deque grows at its back and loses its front, neither of
// which moves it, and the caller takes no drawing before it is read.
void ReaderPool::Scan(Slot& slot, std::unique_lock<std::mutex>& lock, std::uint64_t byteLimit) {
    slot.scanTaken = true;
    lock.unlock();
    DrawingRead read = ReadDrawing(slot.named.path, settings_, byteLimit);
    lock.lock();
    if (read.outcome == DrawingRead::Outcome::Cut) {
        slot.scanTaken = false;
        slot.tooLarge = true;
    } else {
        try {
            slot.batches.resize(read.outcome == DrawingRead::Outcome::Gradients ? BatchCount(read) : 0);
        } catch (const std::bad_alloc&) {
            read = DrawingRead();
            read.outcome = DrawingRead::Outcome::OutOfMemory;
        }
        slot.bytes = BytesHeld(read);
        heldBytes_ += slot.bytes;
        slot.read = std::move(read);
    }
    // The caller waits for the next drawing only.
    if (&slot == &slots_.front()) ready_.notify_one();
    // The reader that read it takes its first batch itself.
    if (slot.batches.size() > 1 || slot.tooLarge) work_.notify_all();
}

// Called with the lock held, and given back held: batches of one drawing
// take different gradients from it.
void ReaderPool::MakeBatchOf(Slot& slot, std::size_t batch, std::unique_lock<std::mutex>& lock) {
    ++batchesAhead_;
    lock.unlock();
    GradientBatch made = MakeBatch(*slot.read, batch, settings_);
    lock.lock();
    slot.batches[batch] = std::move(made);
    if (&slot == &slots_.front()) ready_.notify_one();
}

// The earliest work: a batch of a drawing read, then a drawing to read, in
// the run's order, while the room ahead allows.
std::optional<ReaderPool::Task> ReaderPool::TaskToDo() {
    const bool roomForBatches = batchesAhead_ < kBatchesPerReader * readers_;
    const bool roomForDrawings = heldBytes_ < kAheadBytesPerReader * readers_;
    for (Slot& slot : slots_) {
        if (slot.read) {
            if (roomForBatches && slot.batchesTaken < slot.batches.size()) return Task{&slot, false, slot.batchesTaken};
        } else if (roomForDrawings && !slot.scanTaken && !slot.tooLarge) {
            return Task{&slot, true, 0};
        }
    }
    return std::nullopt;
}

void ReaderPool::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        std::optional<Task> task;
        work_.wait(lock, [&] {
            task = stopping_ ? std::nullopt : TaskToDo();
            return stopping_ || task;
        });
        if (stopping_) return;
        if (task->scan) {
            task->slot->scanTaken = true;
        } else {
            ++task->slot->batchesTaken;
        }
        // Each reader woken wakes the next while work is left.
        if (TaskToDo()) {
            lock.unlock();
            work_.notify_one();
            lock.lock();
        }
        if (task->scan) {
            Scan(*task->slot, lock, task->slot == &slots_.front() ? kNoByteLimit : kAheadByteLimit);
        } else {
            MakeBatchOf(*task->slot, task->batch, lock);
        }
    }
}
