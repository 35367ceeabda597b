// The contained child of the mesh import: whatever ends the child, the
// caller gets a message and goes on; a result of any size arrives whole.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <new>
#include <cstdlib>
#include <string>
#include <vector>

#include "process/contained.h"

namespace {

// The sanitizers catch a crash themselves and end the child with a status
// of their own, and take memory before the work does; their builds get the
// looser check.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

volatile int* volatile nowhere = nullptr;

TEST(ConvertContained, EveryEndOfTheChildBecomesAMessage) {
    struct end_case {
        const char* what;
        contained_work work;
        const char* message;  // the whole message, or its start for a crash
        bool child_failed;
    };
    const end_case cases[] = {
        {"its own refusal",
         [](std::string* out) {
             *out = "not a mesh";
             return false;
         },
         "not a mesh", false},
        {"a crash",
         [](std::string*) {
             *nowhere = 1;
             return true;
         },
         "crashed (Segmentation fault)", true},
        {"an abort", [](std::string*) -> bool { std::abort(); }, "aborted", true},
        {"an exit without a result", [](std::string*) -> bool { _exit(0); }, "ended without a result", true},
        {"address space past its ceiling",
         [](std::string*) -> bool {
             // Taken, never touched: the ceiling on the address space stops it.
             for (;;) {
                 if (std::malloc(size_t{64} << 20) == nullptr) throw std::bad_alloc();
             }
         },
         "ran out of memory", false},
        {"resident memory past its limit",
         [](std::string*) -> bool {
             // Touched a page at a time: the parent sees it grow and ends it.
             for (;;) {
                 char* block = static_cast<char*>(std::malloc(size_t{16} << 20));
                 if (block == nullptr) throw std::bad_alloc();
                 for (size_t k = 0; k < (size_t{16} << 20); k += 4096) block[k] = 1;
                 usleep(1000);
             }
         },
         "ran out of memory", true},
        {"a loop",
         [](std::string*) -> bool {
             volatile unsigned k = 0;
             while (true) k = k + 1;
         },
         "took too long", true},
        {"a wait",
         [](std::string*) {
             sleep(30);
             return true;
         },
         "took too long", true},
    };
    for (const end_case& c : cases) {
        SCOPED_TRACE(c.what);
        const contained_limits limits = {size_t{256} << 20, 1, 2, {}, {}};
        std::string result, error;
        bool child_failed = false;
        EXPECT_FALSE(contained_run(limits, c.work, &result, &error, &child_failed));
        if (SANITIZED && (std::string(c.what) == "a crash" || std::string(c.what).find("memory") != std::string::npos ||
                          std::string(c.what).find("address") != std::string::npos)) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(child_failed, c.child_failed);
    }
}

TEST(ConvertContained, LargeResultArrivesWholeAndTheWaitIsReported) {
    std::string sent(5 << 20, '\0');
    for (size_t k = 0; k < sent.size(); ++k) sent[k] = static_cast<char>(k * 7919 % 251);
    int waits = 0;
    const contained_limits limits = {size_t{256} << 20,
                                     10,
                                     20,
                                     [&](double seconds) {
                                         EXPECT_GE(seconds, 0.0);
                                         waits++;
                                     },
                                     {}};
    std::string result, error;
    bool child_failed = true;
    ASSERT_TRUE(contained_run(
        limits,
        [&](std::string* out) {
            usleep(600 * 1000);
            *out = sent;
            return true;
        },
        &result, &error, &child_failed))
        << error;
    EXPECT_FALSE(child_failed);
    EXPECT_EQ(result.size(), sent.size());
    EXPECT_TRUE(result == sent);
    EXPECT_GE(waits, 1);
}

}  // namespace
