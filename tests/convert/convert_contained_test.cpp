// The contained child of the mesh import: whatever ends the child, the
// caller gets a message and goes on; a result of any size arrives whole;
// the child reads only its file's folder and can reach nothing else.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <filesystem>
#include <new>
#include <cstdlib>
#include <string>
#include <vector>

#include "process/confine.h"
#include "process/contained.h"
#include "tests/support/rok_text.h"

namespace {

// The sanitizers catch a crash themselves and end the child with a status
// of their own, and take memory before the work does; their builds get the
// looser check.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

// Both the pointer and what it points to are volatile, so the compiler cannot assume the null
// value and drop or replace the write; the store really reaches address zero.
volatile int* volatile nowhere = nullptr;

TEST(ConvertContained, EveryEndOfTheChildBecomesAMessage) {
    struct end_case {
        const char* what;
        // The work runs in the child, so it hands back its outcome through the string and its
        // return value; other memory it changes is lost to the parent.
        contained_work work;
        const char* message;  // the whole message, or its start for a crash
        // False where the child itself reported the trouble, as with a refusal or a bad_alloc it
        // threw; true where it crashed, left without a result or was ended from outside. The two
        // memory rows share one message and differ in this flag.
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
                 // Untouched blocks of 64 MiB use up address space but hardly any resident memory,
                 // so this row meets a different limit from the next one. A null from malloc
                 // becomes the exception that a failed new would throw.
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
                 // One byte written in every 4096 is enough to make the whole page resident.
                 // Sixteen blocks of 16 MiB reach the 256 MiB limit.
                 for (size_t k = 0; k < (size_t{16} << 20); k += 4096) block[k] = 1;
                 // The pause gives the parent time to notice the growth before the child runs into
                 // its address space ceiling, which would give the same message but leave
                 // child_failed false.
                 usleep(1000);
             }
         },
         "ran out of memory", true},
        {"a loop",
         [](std::string*) -> bool {
             // A loop without side effects may be assumed to end, and so be removed; the volatile
             // counter keeps it running. Being unsigned, it wraps round without undefined
             // behaviour.
             volatile unsigned k = 0;
             while (true) k = k + 1;
         },
         "took too long", true},
        {"a wait",
         [](std::string*) {
             // Sleeping uses no processor time, so a limit on elapsed time has to end this row,
             // where the loop above could also meet a processor limit. Thirty seconds is far
             // beyond both time values in the limits.
             sleep(30);
             return true;
         },
         "took too long", true},
    };
    for (const end_case& c : cases) {
        SCOPED_TRACE(c.what);
        const contained_limits limits = {size_t{256} << 20, 1, 2, {}, {}, {}, ""};
        std::string result, error;
        bool child_failed = false;
        EXPECT_FALSE(contained_run(limits, c.work, &result, &error, &child_failed));
        // The rows are picked by words in their names: the crash, the address space and the
        // resident memory rows. Renaming a row can therefore change which check it gets in a
        // sanitized build; the abort and the two timeouts stay strict.
        if (SANITIZED && (std::string(c.what) == "a crash" || std::string(c.what).find("memory") != std::string::npos ||
                          std::string(c.what).find("address") != std::string::npos)) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(child_failed, c.child_failed);
    }
}

TEST(ConvertContained, LargeResultArrivesWholeAfterTheNotesAndTheWaitIsReported) {
    std::string sent(5 << 20, '\0');
    // The pattern repeats every 251 bytes, a prime, so it never lines up with blocks of a power of
    // two: a lost, doubled or swapped block of 4096 bytes changes the result.
    for (size_t k = 0; k < sent.size(); ++k) sent[k] = static_cast<char>(k * 7919 % 251);
    // Notes of every size up to one larger than the pipe holds.
    const std::vector<std::string> notes = {"", "N", std::string(100000, 'R')};
    // Filled by callbacks that run in the parent; a child's additions to its own copy would not be
    // seen by the checks below.
    std::vector<std::string> got_notes;
    int waits = 0;
    const contained_limits limits = {size_t{256} << 20,
                                     10,
                                     20,
                                     [&](double seconds) {
                                         EXPECT_GE(seconds, 0.0);
                                         waits++;
                                     },
                                     {},
                                     [&](const std::string& note) { got_notes.push_back(note); },
                                     ""};
    std::string result, error;
    // Starts as the opposite of what is expected, so the check below proves that a successful run
    // clears it.
    bool child_failed = true;
    ASSERT_TRUE(contained_run(
        limits,
        [&](std::string* out) {
            // Sent before the result and in order. The empty note has to arrive as a note of its
            // own, since the whole list is compared.
            for (const std::string& note : notes) contained_note(note);
            // Keeps the child busy long enough for the parent to report a wait at least once. How
            // many reports fit into the 0.6 seconds is left open, so the check asks for one or
            // more.
            usleep(600 * 1000);
            *out = sent;
            return true;
        },
        &result, &error, &child_failed))
        << error;
    EXPECT_FALSE(child_failed);
    EXPECT_EQ(result.size(), sent.size());
    // Compared as a plain condition so that a mismatch does not print five megabytes; the size
    // check before it already tells a short result from a damaged one.
    EXPECT_TRUE(result == sent);
    EXPECT_EQ(got_notes, notes);
    EXPECT_GE(waits, 1);
}

// "" when the call failed with the error expected, else what happened.
std::string failed_with(int result, int expected) {
    if (result >= 0) return "it succeeded";
    // Nothing that may change errno can come between the tested call and this line, or the wrong
    // reason is compared and reported.
    if (errno != expected) return std::string("it failed with ") + std::strerror(errno);
    return "";
}

int open_to_read(const std::string& path) { return open(path.c_str(), O_RDONLY | O_CLOEXEC); }

TEST(ConvertContained, TheChildReadsOnlyItsFolderAndReachesNothingElse) {
    namespace fs = std::filesystem;
    const fs::path base = fs::path(rok_temp_path("confined"));
    // Leftovers of an earlier run have to go first: copy_file without options throws when its
    // target already exists.
    fs::remove_all(base);
    fs::create_directories(base / "mesh" / "sub");
    fs::create_directories(base / "elsewhere");
    const std::string mesh = rok_write_temp("confined-mesh.obj", "v 0 0 0\n");
    fs::copy_file(mesh, base / "mesh" / "part.obj");
    fs::copy_file(mesh, base / "mesh" / "part.mtl");
    fs::copy_file(mesh, base / "mesh" / "sub" / "deeper.mtl");
    fs::copy_file(mesh, base / "elsewhere" / "secret.txt");
    const std::string folder = (base / "mesh").string();
    // A descriptor this process holds open, as a caller's output would be
    // (above the few the child keeps).
    const int opened = open((base / "elsewhere" / "secret.txt").c_str(), O_RDONLY);
    // F_DUPFD takes the lowest free number from 50 up and leaves close-on-exec off. If the open
    // failed, this gives -1 as well, and the assertion below stops the test.
    const int inherited = fcntl(opened, F_DUPFD, 50);
    close(opened);
    ASSERT_GE(inherited, 50);
    const bool landlock = confine_landlock_abi() >= 1;

    struct confined_case {
        const char* what;
        // Runs in the child, where a failed gtest check would not reach the parent's results, so
        // each attempt describes its failure in the string that travels back.
        std::function<std::string()> attempt;  // "" when the child behaves as it should
    };
    const confined_case cases[] = {
        {"reads its file, the folder's other files and its subfolders",
         [&] {
             for (const char* name : {"/part.obj", "/part.mtl", "/sub/deeper.mtl"}) {
                 const int fd = open_to_read(folder + name);
                 if (fd < 0) return std::string("cannot read ") + name + ": " + std::strerror(errno);
                 close(fd);
             }
             return std::string();
         }},
        {"reads nothing outside its folder",
         [&] {
             // Without Landlock in the kernel there is nothing to enforce this row, and it passes
             // without trying.
             if (!landlock) return std::string();
             // The password file is readable by every user, so a refusal there comes from the
             // confinement and not from ordinary file permissions.
             return failed_with(open_to_read((base / "elsewhere" / "secret.txt").string()), EACCES) +
                    failed_with(open_to_read("/etc/passwd"), EACCES);
         }},
        {"writes no file, not even in its folder",
         [&] {
             const int fd = open((folder + "/made.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
             // Another error, such as a missing folder, still counts as a failure, because EPERM
             // is then expected and does not match.
             const int expected = errno == EACCES ? EACCES : EPERM;  // Landlock or the filter, whichever is first
             return failed_with(fd, expected) + failed_with(open((folder + "/part.obj").c_str(), O_RDWR), EPERM);
         }},
        {"opens no socket",
         [] {
             return failed_with(socket(AF_INET, SOCK_STREAM, 0), EPERM) +
                    failed_with(socket(AF_UNIX, SOCK_STREAM, 0), EPERM);
         }},
        {"runs no program",
         [] {
             // A successful execv does not return: the child would be replaced, no result would
             // come back and the assertion on contained_run would fail.
             const char* args[] = {"/bin/true", nullptr};
             return failed_with(execv("/bin/true", const_cast<char* const*>(args)), EPERM);
         }},
        {"makes no process", [] { return failed_with(fork(), EPERM); }},
        {"signals no other process", [] { return failed_with(kill(getppid(), 0), EPERM); }},
        {"holds no descriptor of its caller's",
         [&] { return fcntl(inherited, F_GETFD) < 0 ? std::string() : "the descriptor is open"; }},
        {"gains no privileges and ends with its caller",
         [] {
             // Stays 0 when no parent-death signal is set, which the last check then reports.
             int signal = 0;
             prctl(PR_GET_PDEATHSIG, &signal);
             if (prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0) != 1) return std::string("no-new-privs is not set");
             return signal == SIGKILL ? std::string() : "no signal at the caller's end";
         }},
    };
    for (const confined_case& c : cases) {
        SCOPED_TRACE(c.what);
        // The last value names the mesh file, and the folder it lies in is what the child may
        // read.
        const contained_limits limits = {size_t{256} << 20, 5, 10, {}, {}, {}, folder + "/part.obj"};
        std::string result, error;
        bool child_failed = false;
        ASSERT_TRUE(contained_run(
            limits,
            [&](std::string* out) {
                *out = c.attempt();
                // True even when the attempt found a fault: the description then arrives as the
                // result, and a false return is left to mean that the run itself broke down.
                return true;
            },
            &result, &error, &child_failed))
            << error;
        EXPECT_EQ(result, "");
    }
    // Kept open until now because the descriptor has to be open in the parent during every run for
    // its absence in the child to mean something.
    close(inherited);
}

}  // namespace
