#include "temporaries.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "test_support.h"
#include "writers.h"

namespace {

namespace fs = std::filesystem;

// Whole paths: the folder's descriptor is then unused on POSIX too.
constexpr int kNoFolder = -1;

TemporaryRegistry::Name NameOf(const fs::path& path) { return path.native(); }

void Make(const fs::path& path) { std::ofstream(path) << "part"; }

std::size_t FilesIn(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// The largest pool's writers and the run's own thread each hold a
// temporary at once; the handler removes every one, as none shares a slot.
// A writer more than the pool's largest size is not started, and the slots
// are free again once the writers are done.
TEST(Temporaries, EveryWriterThreadHasASlotOfItsOwn) {
    ScratchFolder folder;
    auto registry = std::make_unique<TemporaryRegistry>();
    std::mutex mutex;
    std::condition_variable changed;
    unsigned holding = 0;
    bool removed = false;
    std::vector<std::thread> writers;
    for (unsigned i = 0; i < WriterPool::kMostWriters; ++i) {
        const fs::path path = folder.Path() / (".tintaro-w" + std::to_string(i));
        writers.push_back(os::StartWriterThread([&, path] {
            EXPECT_TRUE(registry->Record(kNoFolder, NameOf(path)));
            Make(path);
            registry->Made(true);
            std::unique_lock<std::mutex> lock(mutex);
            ++holding;
            changed.notify_all();
            changed.wait(lock, [&] { return removed; });
        }));
    }
    EXPECT_THROW(os::StartWriterThread([] {}), std::system_error);
    const fs::path own = folder.Path() / ".tintaro-own";
    ASSERT_TRUE(registry->Record(kNoFolder, NameOf(own)));
    Make(own);
    registry->Made(true);
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return holding == WriterPool::kMostWriters; });
    }
    EXPECT_EQ(FilesIn(folder.Path()), WriterPool::kMostWriters + 1);
    registry->RemoveAll(HandlerRuns::OnTheThreadItInterrupted);
    EXPECT_EQ(FilesIn(folder.Path()), 0u);
    {
        std::lock_guard<std::mutex> lock(mutex);
        removed = true;
    }
    changed.notify_all();
    for (std::thread& writer : writers) writer.join();
    std::thread again = os::StartWriterThread([] {});
    again.join();
}

// What the handler does with the slot of the thread it interrupted, in each
// state that thread can leave it in; once it has begun, nothing more is made.
TEST(Temporaries, TheHandlerRemovesWhatItsThreadMadeOrWasMaking) {
    struct Case {
        const char* label;
        bool made;    // Made(true) after the file was made
        bool failed;  // the name was another's: Made(false)
        bool forgot;  // renamed over its target: Forget()
        bool removed;
    };
    const Case cases[] = {
        {"being made", false, false, false, true},
        {"made", true, false, false, true},
        {"made, then renamed over its target", true, false, true, false},
        {"not made: another file has the name", false, true, false, false},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        auto registry = std::make_unique<TemporaryRegistry>();
        const fs::path path = folder.Path() / ".tintaro-case";
        if (c.failed) Make(path);
        ASSERT_TRUE(registry->Record(kNoFolder, NameOf(path))) << c.label;
        if (!c.failed) Make(path);
        if (c.made || c.failed) registry->Made(c.made);
        if (c.forgot) registry->Forget();
        registry->RemoveAll(HandlerRuns::OnTheThreadItInterrupted);
        EXPECT_EQ(!fs::exists(path), c.removed) << c.label;
        EXPECT_FALSE(registry->Record(kNoFolder, NameOf(folder.Path() / ".tintaro-late"))) << c.label;
    }
}

// A writer that recorded its temporary before the handler came and makes it
// after the handler began: the handler waits for it, then removes it.
TEST(Temporaries, TheHandlerWaitsForAWriterMakingItsTemporary) {
    ScratchFolder folder;
    auto registry = std::make_unique<TemporaryRegistry>();
    const fs::path path = folder.Path() / ".tintaro-late";
    std::promise<void> recorded;
    std::thread writer = os::StartWriterThread([&] {
        EXPECT_TRUE(registry->Record(kNoFolder, NameOf(path)));
        recorded.set_value();
        while (!registry->Ending()) std::this_thread::yield();
        Make(path);
        registry->Made(true);
    });
    recorded.get_future().wait();
    registry->RemoveAll(HandlerRuns::OnAThreadOfItsOwn);
    writer.join();
    EXPECT_FALSE(fs::exists(path));
}

}  // namespace
