// Memory running out at any one allocation, as a test harness makes it: the
// reading, the writers and the naming give a failure of their own, never a
// crash, a leak (the sanitizers' builds tell) or a half-written file.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "Tintaro.h"
#include "drawings.h"
#include "file_names.h"
#include "test_support.h"
#include "writers.h"

namespace {

// Allocations counted from the last Arm; the one numbered failing fails.
std::atomic<long> allocations{0};
std::atomic<long> failing{-1};

void Arm(long n) {
    allocations = 0;
    failing = n;
}

void Disarm() { failing = -1; }

bool Failed() { return failing >= 0 && allocations > failing; }

}  // namespace

void* operator new(std::size_t size) {
    if (failing >= 0 && allocations.fetch_add(1) == failing) throw std::bad_alloc();
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

namespace fs = std::filesystem;

// Runs what for each of its allocations failing in turn, until it runs
// through with none failing; check looks at each outcome.
template <typename What, typename Check>
void FailEachAllocation(What what, Check check) {
    for (long n = 0;; ++n) {
        Arm(n);
        auto outcome = what();
        const bool failed = Failed();
        Disarm();
        check(outcome, failed, n);
        if (!failed) return;
    }
}

const std::string kDrawing =
    "<defs\n>\n"
    "<linearGradient\nid=\"fade\">\n<stop\nstyle=\"stop-color:#ff8000\"\noffset=\"0\" />\n"
    "<stop\nstyle=\"stop-color:hsl(240 100% 50%)\"\noffset=\"1\" />\n</linearGradient>\n"
    "<linearGradient\nid=\"fade\">\n<stop\noffset=\"0.5\" />\n</linearGradient>\n"
    "</defs>\n";

TEST(AllocationFailure, TheReadingFailsAsOutOfMemory) {
    ScratchFolder folder;
    const std::string path = folder.Write("drawing.svg", kDrawing);
    for (Reading reading : {Reading::Lines, Reading::Xml}) {
        RunSettings settings;
        settings.reading = reading;
        FailEachAllocation(
            [&] {
                DrawingRead read = ReadDrawing(path, settings);
                std::optional<GradientBatch> batch;
                if (read.outcome == DrawingRead::Outcome::Gradients) batch = MakeBatch(read, 0, settings);
                return std::make_pair(read.outcome, batch ? (batch->outOfMemory ? -1 : int(batch->files.size())) : 0);
            },
            [&](const std::pair<DrawingRead::Outcome, int>& outcome, bool failed, long n) {
                if (failed) {
                    EXPECT_TRUE(outcome.first == DrawingRead::Outcome::OutOfMemory || outcome.second == -1) << n;
                } else {
                    EXPECT_EQ(outcome, std::make_pair(DrawingRead::Outcome::Gradients, 2)) << n;
                }
            });
    }
}

// The writers, and the names chosen for them: a file that memory ran out
// for is told as not written, every file told as written is there whole,
// and no temporary is left.
TEST(AllocationFailure, TheWritersAndTheNamingLoseNothingElse) {
    for (unsigned writers : {1u, 4u}) {
        for (long n = 0;; ++n) {
            ScratchFolder folder;
            std::vector<std::pair<std::string, bool>> told;
            bool failed = false;
            {
                WriterPool pool(writers);
                Destination destination(folder.Prefix());
                std::vector<Destination::Handed> handed;
                std::vector<std::string> stems, texts;
                for (int i = 0; i < 12; ++i) {
                    stems.push_back(i % 3 == 0 ? "same" : "f" + std::to_string(i));
                    texts.push_back("text " + std::to_string(i % 5));
                }
                handed.reserve(stems.size());
                std::vector<bool> written;
                written.reserve(stems.size());
                Arm(n);
                for (std::size_t i = 0; i < stems.size(); ++i) {
                    try {
                        handed.push_back(destination.Write(stems[i], texts[i], pool));
                    } catch (const std::bad_alloc&) {}
                }
                for (const Destination::Handed& file : handed) {
                    written.push_back(!file.ticket || !*pool.Outcome(*file.ticket, true));
                }
                failed = Failed();
                Disarm();
                for (std::size_t i = 0; i < handed.size(); ++i) told.emplace_back(handed[i].name, written[i]);
            }
            for (const auto& [name, ok] : told) {
                if (ok) {
                    EXPECT_TRUE(fs::exists(folder.Path() / name)) << n << " " << name;
                }
            }
            for (const auto& entry : fs::directory_iterator(folder.Path())) {
                const std::string name = entry.path().filename().string();
                EXPECT_EQ(name.rfind(".tintaro-", 0), std::string::npos) << n;
                EXPECT_EQ(ReadWholeFile(entry.path()).rfind("text ", 0), 0u) << n << " " << name;
            }
            if (!failed) {
                EXPECT_EQ(told.size(), 12u) << writers;
                break;
            }
        }
    }
}

// A whole run over two drawings, with the readers and writers started: a
// failure of its own (the entry point tells memory running out outside any
// one drawing), and only whole files.
TEST(AllocationFailure, ARunEndsWithWholeFiles) {
    ScratchFolder folder;
    std::string many = "<defs\n>\n";
    for (int i = 0; i < 12; ++i)
        many += "<linearGradient\nid=\"g" + std::to_string(i) + "\">\n<stop\n/>\n</linearGradient>\n";
    const std::string first = folder.Write("drawing.svg", kDrawing),
                      second = folder.Write("many.svg", many + "</defs>\n");
    const std::string out = (folder.Path() / "out" / "").string();
    for (long n = 0;; ++n) {
        fs::remove_all(folder.Path() / "out");
        fs::create_directory(folder.Path() / "out");
        bool converted = false, failed = false;
        {
            std::vector<std::string> arguments = {"tintaro", "-o", out, first, second};
            std::vector<char*> argv;
            for (std::string& argument : arguments) argv.push_back(argument.data());
            argv.push_back(nullptr);
            CaptureStdout console;
            CaptureStream errors(std::cerr);
            Arm(n);
            converted = TintaroMain(static_cast<int>(arguments.size()), argv.data(), "") == 0;
            failed = Failed();
            Disarm();
        }
        for (const auto& entry : fs::directory_iterator(folder.Path() / "out")) {
            const std::string text = ReadWholeFile(entry.path());
            EXPECT_EQ(text.rfind("GIMP Gradient\n", 0), 0u) << n;
            EXPECT_EQ(text.back(), '\n') << n;
        }
        if (!failed) {
            EXPECT_TRUE(converted);
            break;
        }
    }
}

}  // namespace
