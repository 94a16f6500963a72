/*
 * Checks that a pool of writers reports files in the order they were handed on, and how the number
 * of writers is taken from the environment. In the order test, callbacks given to Write and Then
 * gather names in a list, which is compared after Finish with one built by the same rule. The
 * other test changes TINTARO_WRITERS for the whole process and leaves it empty.
 */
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

// Each file told in the order handed on, whatever the writers finish first;
// what needs no file in its turn among them; failures told as failures.
TEST(WriterPool, TellsInTheOrderHandedOn) {
    for (unsigned writers : {1u, 4u}) {
        ScratchFolder folder;
        // A folder already has this name, so the file can't be created and write 1500 fails.
        fs::create_directory(folder.Path() / "in the way.ggr");
        // Outlives the pool, as the callbacks hold a reference to it. They append without a lock,
        // so they have to run one at a time.
        std::vector<std::string> told;
        {
            WriterPool pool(writers);
            OutputFolder out(folder.Prefix());
            for (int i = 0; i < 3000; ++i) {
                const std::string name = i == 1500 ? "in the way.ggr" : "f" + std::to_string(i) + ".ggr";
                // Long and short texts, so that writers finish out of order.
                std::string text(i % 7 == 0 ? 100000 : 10, 'x');
                // The name is captured by value, as the callback may run after this turn of the
                // loop has ended.
                pool.Write(out, name, text, [&told, name](const std::error_code& error) {
                    told.push_back(error ? "failed " + name : name);
                });
                if (i % 1000 == 0) pool.Then([&told, i] { told.push_back("then " + std::to_string(i)); });
            }
            pool.Finish();
            EXPECT_EQ(ReadWholeFile(folder.Path() / "f7.ggr"), std::string(100000, 'x')) << writers;
        }
        std::vector<std::string> expected;
        for (int i = 0; i < 3000; ++i) {
            expected.push_back(i == 1500 ? "failed in the way.ggr" : "f" + std::to_string(i) + ".ggr");
            if (i % 1000 == 0) expected.push_back("then " + std::to_string(i));
        }
        EXPECT_EQ(told, expected) << writers;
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
