#include "readers.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <system_error>
#include <utility>

#include "platform.h"

namespace {

// Drawings waiting in line or read ahead, at most, per reader; and the bytes
// the drawings read ahead may hold, per reader. A drawing read ahead gives up
// past kAheadByteLimit bytes of its file, and is read again once it is next:
// only the next drawing may be as large as it is.
constexpr std::size_t kAheadPerReader = 4;
constexpr std::size_t kAheadBytesPerReader = 4 << 20;
constexpr std::uint64_t kAheadByteLimit = 16 << 20;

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

// About what the drawing's tree holds: its gradients' records and stops.
std::size_t ReaderPool::BytesHeld(const DrawingRead& read) {
    constexpr std::size_t kPerElement = sizeof(c_xml) + 3 * sizeof(val) + 64;
    std::size_t bytes = read.listing.size() + read.detail.size();
    for (const c_xml& gradient : read.root.childs) bytes += (gradient.childs.size() + 1) * kPerElement;
    return bytes;
}

// The source is asked on the caller's thread only: it may read a list from
// standard input, and what it allocates fails there, where it can be told.
void ReaderPool::Fill() {
    const std::size_t most = threads_.empty() ? 1 : kAheadPerReader * readers_;
    while (!sourceDone_) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (slots_.size() >= most) return;
        }
        std::optional<NamedDrawing> named = source_();
        if (!named) {
            sourceDone_ = true;
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            Slot& slot = slots_.emplace_back();
            slot.named = std::move(*named);
            if (slot.named.emptyFolder) slot.read.emplace();
        }
        work_.notify_one();
    }
}

// A thread that cannot be made leaves the reading to those made, or to the
// caller's thread.
void ReaderPool::StartThreads() {
    started_ = true;
    if (readers_ <= 1) return;
    try {
        for (unsigned i = 0; i < readers_; ++i) threads_.push_back(os::StartQuietThread([this] { Work(); }));
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {}
}

std::optional<ReaderPool::Item> ReaderPool::Next() {
    // Threads once a second drawing is asked for: a run of one starts none.
    if (!started_ && asked_++ > 0) StartThreads();
    Fill();
    std::unique_lock<std::mutex> lock(mutex_);
    if (slots_.empty()) return std::nullopt;
    Slot& next = slots_.front();
    ready_.wait(lock, [&next] { return next.read || !next.taken; });
    if (!next.read) {
        // Not yet begun, or given up as too large for reading ahead: read here.
        next.taken = true;
        lock.unlock();
        DrawingRead read = ReadDrawing(next.named.path, settings_);
        lock.lock();
        next.read = std::move(read);
    } else if (next.ahead) {
        heldBytes_ -= std::min(heldBytes_, BytesHeld(*next.read));
    }
    Item item{std::move(next.named), std::move(*next.read)};
    slots_.pop_front();
    lock.unlock();
    work_.notify_all();
    return item;
}

// The first drawing in line that no reader is at, while the bytes read ahead
// leave room; never the next one, which the caller reads itself when no
// reader is at it yet.
std::deque<ReaderPool::Slot>::iterator ReaderPool::SlotToRead() {
    if (heldBytes_ >= kAheadBytesPerReader * readers_ || slots_.size() < 2) return slots_.end();
    return std::find_if(slots_.begin() + 1, slots_.end(),
                        [](const Slot& slot) { return !slot.taken && !slot.read && !slot.tooLarge; });
}

void ReaderPool::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        auto slot = slots_.end();
        work_.wait(lock, [&] {
            slot = SlotToRead();
            return stopping_ || slot != slots_.end();
        });
        if (stopping_) return;
        // The deque grows at its back and loses its front meanwhile: neither
        // moves this slot, which the caller waits for before taking it.
        Slot& chosen = *slot;
        chosen.taken = true;
        lock.unlock();
        DrawingRead read = ReadDrawing(chosen.named.path, settings_, kAheadByteLimit);
        lock.lock();
        if (read.outcome == DrawingRead::Outcome::Cut) {
            chosen.taken = false;
            chosen.tooLarge = true;
        } else {
            chosen.ahead = true;
            heldBytes_ += BytesHeld(read);
            chosen.read = std::move(read);
        }
        ready_.notify_one();
    }
}
