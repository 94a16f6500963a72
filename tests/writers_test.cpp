#include "writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;

void SetVariable(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
}

// Each file's outcome under its own ticket, whatever the writers finish
// first, with more files handed on than may be in flight at once; a file
// may be waited for alone, out of turn.
TEST(WriterPool, OutcomesByTicket) {
    for (unsigned writers : {1u, 4u}) {
        ScratchFolder folder;
        fs::create_directory(folder.Path() / "in the way.ggr");
        std::vector<std::string> outcomes;
        {
            WriterPool pool(writers);
            OutputFolder out(folder.Prefix());
            std::vector<WriterPool::Ticket> tickets;
            for (int i = 0; i < 10000; ++i) {
                const std::string name = i == 1500 ? "in the way.ggr" : "f" + std::to_string(i) + ".ggr";
                // Long and short texts, so that writers finish out of order.
                tickets.push_back(pool.Write(out, name, std::string(i % 7 == 0 ? 100000 : 10, 'x')));
                if (i == 5000) {
                    EXPECT_FALSE(*pool.Outcome(tickets[4999], true)) << writers;
                }
            }
            for (WriterPool::Ticket ticket : tickets) {
                const std::error_code error = *pool.Outcome(ticket, true);
                outcomes.push_back(error ? "failed " + std::to_string(ticket) : std::to_string(ticket));
                pool.Release(ticket);
            }
            EXPECT_EQ(ReadWholeFile(folder.Path() / "f7.ggr"), std::string(100000, 'x')) << writers;
        }
        std::vector<std::string> expected;
        for (int i = 0; i < 10000; ++i) expected.push_back((i == 1500 ? "failed " : "") + std::to_string(i));
        EXPECT_EQ(outcomes, expected) << writers;
    }
}

TEST(WriterPool, WritersToUseComeFromTheEnvironment) {
    const std::pair<const char*, unsigned> cases[] = {{"1", 1}, {"8", 8}, {"64", 64}};
    for (const auto& [asked, writers] : cases) {
        SetVariable("TINTARO_WRITERS", asked);
        EXPECT_EQ(WriterPool::WritersToUse(), writers) << asked;
    }
    // hardware_concurrency may give 0 when the number is not known, which the clamp lifts to 1; 16
    // gives 4.
    const unsigned byDefault = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    // The nearest numbers outside 1 to 64, a word, and a number with something after it.
    for (const char* refused : {"0", "65", "four", "2x"}) {
        SetVariable("TINTARO_WRITERS", refused);
        EXPECT_EQ(WriterPool::WritersToUse(), byDefault) << refused;
    }
    SetVariable("TINTARO_WRITERS", "");  // on Windows this removes it
    EXPECT_EQ(WriterPool::WritersToUse(), byDefault);
}

}  // namespace
