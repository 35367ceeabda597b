// Whole files written through a scratch file: what a folder holds after a
// write, one that is refused, one that fails and one that is dropped, each
// with an unnamed scratch file (where the file system has them) and with a
// named one; and what a signal that ends the program leaves.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "files/file_output.h"
#include "files/whole_files.h"
#include "tests/support/temp_path.h"

namespace {

namespace fs = std::filesystem;

// What a folder holds, name by name: a file's bytes, "->" and a link's
// target, "/" for a folder, "|" for a FIFO. A scratch file left behind
// shows up as a name of its own.
using listing = std::map<std::string, std::string>;

listing list_folder(const std::string& dir) {
    listing names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        const fs::file_status status = fs::symlink_status(entry.path());
        if (fs::is_symlink(status)) {
            names[name] = "->" + fs::read_symlink(entry.path()).string();
        } else if (fs::is_directory(status)) {
            names[name] = "/";
        } else if (fs::is_fifo(status)) {
            names[name] = "|";
        } else {
            std::ifstream in(entry.path(), std::ios::binary);
            names[name] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    return names;
}

void put_file(const std::string& path, const std::string& bytes, mode_t mode) {
    std::ofstream(path, std::ios::binary) << bytes;
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

mode_t mode_of(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// The parameter: named scratch files only, as on a file system without
// unnamed ones.
class FileOutput : public ::testing::TestWithParam<bool> {
protected:
    std::string dir;
    mode_t old_mask = 0;
    void SetUp() override {
        // The test's name, "NAME/named" or "NAME/unnamed", as one folder name.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        dir = temp_path(name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        old_mask = umask(022);
        file_output_name_scratch_files_for_tests(GetParam());
    }
    void TearDown() override {
        file_output_name_scratch_files_for_tests(false);
        umask(old_mask);
        fs::remove_all(dir);
    }
    // Writes bytes in place of name through the writer; the reason of a
    // failure, with the kind of a refused target, in *reason.
    bool write(const std::string& name, const std::string& bytes, std::string* reason, file_kind* refused) {
        file_output out;
        if (!file_output_begin(&out, dir + "/" + name, reason)) {
            *refused = out.refused;
            return false;
        }
        file_output_write(&out, bytes.data(), bytes.size());
        return file_output_commit(&out, reason);
    }
};

const std::string LONGEST_NAME(NAME_MAX, 'x');

TEST_P(FileOutput, WritesInPlaceOfTheFileTheNameFinallyNames) {
    struct write_case {
        const char* what;
        std::function<void(const std::string& dir)> setup;
        std::string name;
        listing after;
        std::string written;  // the file whose mode is looked at
        mode_t mode;
    };
    const write_case cases[] = {
        {"a new file", [](const std::string&) {}, "out", {{"out", "new"}}, "out", 0644},
        {"a file replaced keeps its mode",
         [](const std::string& d) { put_file(d + "/out", "old", 0600); },
         "out",
         {{"out", "new"}},
         "out",
         0600},
        {"a link's file replaced, the link kept",
         [](const std::string& d) {
             put_file(d + "/real", "old", 0640);
             fs::create_symlink("real", d + "/link");
         },
         "link",
         {{"link", "->real"}, {"real", "new"}},
         "real",
         0640},
        {"a link to a file not made yet makes that file",
         [](const std::string& d) { fs::create_symlink("later", d + "/link"); },
         "link",
         {{"link", "->later"}, {"later", "new"}},
         "later",
         0644},
        {"the longest name a folder takes, replaced",
         [](const std::string& d) { put_file(d + "/" + LONGEST_NAME, "old", 0644); },
         LONGEST_NAME,
         {{LONGEST_NAME, "new"}},
         LONGEST_NAME,
         0644},
    };
    for (const write_case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        fs::create_directories(dir);
        c.setup(dir);
        std::string reason;
        file_kind refused = file_kind::regular;
        EXPECT_TRUE(write(c.name, "new", &reason, &refused)) << reason;
        EXPECT_EQ(list_folder(dir), c.after);
        EXPECT_EQ(mode_of(dir + "/" + c.written), c.mode);
    }
}

TEST_P(FileOutput, ATargetThatCannotBeWrittenIsRefusedWithItsReason) {
    struct refusal_case {
        const char* what;
        std::function<void(const std::string& dir)> setup;
        std::string name;
        file_kind refused;
        std::string reason;  // the system's, when the kind is regular
        listing after;
    };
    const refusal_case cases[] = {
        {"a folder",
         [](const std::string& d) { fs::create_directory(d + "/out"); },
         "out",
         file_kind::folder,
         "",
         {{"out", "/"}}},
        {"a FIFO",
         [](const std::string& d) { ASSERT_EQ(mkfifo((d + "/out").c_str(), 0600), 0); },
         "out",
         file_kind::fifo,
         "",
         {{"out", "|"}}},
        {"a link to a folder",
         [](const std::string& d) {
             fs::create_directory(d + "/sub");
             fs::create_symlink("sub", d + "/link");
         },
         "link",
         file_kind::folder,
         "",
         {{"link", "->sub"}, {"sub", "/"}}},
        {"a folder that is not there",
         [](const std::string&) {},
         "nowhere/out",
         file_kind::regular,
         std::strerror(ENOENT),
         {}},
        {"a link to a file in a folder that is not there",
         [](const std::string& d) { fs::create_symlink("nowhere/out", d + "/link"); },
         "link",
         file_kind::regular,
         std::strerror(ENOENT),
         {{"link", "->nowhere/out"}}},
        {"a name longer than a folder takes",
         [](const std::string&) {},
         LONGEST_NAME + "x",
         file_kind::regular,
         std::strerror(ENAMETOOLONG),
         {}},
        {"a link to itself",
         [](const std::string& d) { fs::create_symlink("loop", d + "/loop"); },
         "loop",
         file_kind::regular,
         std::strerror(ELOOP),
         {{"loop", "->loop"}}},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        fs::create_directories(dir);
        c.setup(dir);
        std::string reason;
        file_kind refused = file_kind::regular;
        EXPECT_FALSE(write(c.name, "new", &reason, &refused));
        EXPECT_EQ(refused, c.refused);
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(list_folder(dir), c.after);
    }
}

TEST_P(FileOutput, AFileDroppedOrFailedLeavesWhatWasThere) {
    put_file(dir + "/old", "old", 0600);
    for (const char* name : {"old", "new"}) {
        SCOPED_TRACE(name);
        file_output out;
        std::string reason;
        ASSERT_TRUE(file_output_begin(&out, dir + "/" + name, &reason)) << reason;
        EXPECT_TRUE(file_output_write(&out, "bytes", 5));
        file_output_abandon(&out);
        EXPECT_EQ(list_folder(dir), (listing{{"old", "old"}}));
    }
    // More than the file size limit allows: the write fails, and the reason
    // is the system's.
    const std::string big(256 * 1024, 'b');
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit small = {4096, limit.rlim_max};
    void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string reason;
    file_kind refused = file_kind::regular;
    const bool written = write("old", big, &reason, &refused);
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(written);
    EXPECT_EQ(reason, std::strerror(EFBIG));
    EXPECT_EQ(list_folder(dir), (listing{{"old", "old"}}));
}

TEST_P(FileOutput, AFreeNameIsTakenAndATakenOneLeftAlone) {
    put_file(dir + "/taken", "old", 0644);
    file_output out;
    std::string reason;
    ASSERT_TRUE(file_output_begin_new(&out, dir + "/taken", &reason)) << reason;
    file_output_write(&out, "new", 3);
    EXPECT_EQ(file_output_commit_free(&out, dir + "/taken", &reason), 0);
    EXPECT_EQ(file_output_commit_free(&out, dir + "/free", &reason), 1) << reason;
    EXPECT_EQ(list_folder(dir), (listing{{"taken", "old"}, {"free", "new"}}));
}

TEST_P(FileOutput, ManyOutputsAreAllWrittenOrNone) {
    put_file(dir + "/a", "old", 0644);
    fs::create_directory(dir + "/b");
    std::string error;
    EXPECT_FALSE(whole_files_replace({{dir + "/a", "new a"}, {dir + "/b", "new b"}}, &error));
    EXPECT_EQ(error, "cannot write " + dir + "/b: a folder, not a regular file");
    EXPECT_EQ(list_folder(dir), (listing{{"a", "old"}, {"b", "/"}}));
    fs::remove(dir + "/b");
    EXPECT_TRUE(whole_files_replace({{dir + "/a", "new a"}, {dir + "/b", "new b"}}, &error)) << error;
    EXPECT_EQ(list_folder(dir), (listing{{"a", "new a"}, {"b", "new b"}}));
}

// How a forked child ended: the signal that ended it, else its exit status.
struct child_end {
    int signal;
    int status;
};

child_end end_of_child(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        const rlimit no_core = {0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        _exit(body());
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    return {WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0, WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1};
}

volatile sig_atomic_t handled = 0;
void note_signal(int) { handled = 1; }

bool action_is(int signal_number, void (*handler)(int)) {
    struct sigaction now {};
    return sigaction(signal_number, nullptr, &now) == 0 && now.sa_handler == handler;
}

// A signal that comes while files are written: one that ends the program
// takes the scratch files with it and leaves what was there; one that is
// ignored, or handled by the program (which may go on), leaves the outputs
// to be put in place, and the signal's action as it was.
TEST_P(FileOutput, ASignalThatEndsTheProgramLeavesNoScratchFile) {
    enum class when { writing, after_commit };
    struct signal_case {
        const char* what;
        int signal;
        void (*action)(int);  // the signal's action before the outputs begin
        when raised;
        bool ends;
    };
    const signal_case cases[] = {
        {"SIGINT", SIGINT, SIG_DFL, when::writing, true},
        {"SIGTERM", SIGTERM, SIG_DFL, when::writing, true},
        {"SIGHUP", SIGHUP, SIG_DFL, when::writing, true},
        {"SIGQUIT", SIGQUIT, SIG_DFL, when::writing, true},
        {"SIGPIPE", SIGPIPE, SIG_DFL, when::writing, true},
        {"SIGTERM once the files are in place", SIGTERM, SIG_DFL, when::after_commit, true},
        {"SIGHUP ignored", SIGHUP, SIG_IGN, when::writing, false},
        {"SIGUSR1 handled by the program", SIGUSR1, note_signal, when::writing, false},
    };
    const listing before = {{"old", "old"}};
    const listing written = {{"old", "new old"}, {"new", "new"}};
    for (const signal_case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        fs::create_directories(dir);
        put_file(dir + "/old", "old", 0644);
        const child_end end = end_of_child([&] {
            std::signal(c.signal, c.action);
            // A new file and one in place of another, begun at once.
            file_output outputs[2];
            std::string reason;
            if (!file_output_begin(&outputs[0], dir + "/new", &reason) ||
                !file_output_begin(&outputs[1], dir + "/old", &reason)) {
                return 10;
            }
            file_output_write(&outputs[0], "new", 3);
            file_output_write(&outputs[1], "new old", 7);
            if (c.raised == when::writing) raise(c.signal);
            if (!file_output_commit(&outputs[0], &reason) || !file_output_commit(&outputs[1], &reason)) return 11;
            if (!action_is(c.signal, c.action)) return 12;
            if (c.raised == when::after_commit) raise(c.signal);
            return c.action == note_signal && handled == 0 ? 13 : 0;
        });
        if (c.ends) {
            EXPECT_EQ(end.signal, c.signal) << "status " << end.status;
            EXPECT_EQ(list_folder(dir), c.raised == when::writing ? before : written);
        } else {
            EXPECT_EQ(end.signal, 0);
            EXPECT_EQ(end.status, 0);
            EXPECT_EQ(list_folder(dir), written);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ScratchFiles, FileOutput, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "named" : "unnamed"; });

}  // namespace
