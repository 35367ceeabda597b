// The test helper that runs a program as a child process.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/run_program.h"

namespace {

// Runs a script as one argument after sh -c and returns what run_program saw of the real child:
// its output, exit status or signal.
run_result shell(const std::string& script, const run_options& options = {}) {
    return run_program("/bin/sh", {"-c", script}, options);
}

TEST(PlatformRunProgram, CapturesBothStreamsAndTheExitStatus) {
    const run_result r = shell("printf 'out\\n'; printf 'err' >&2; exit 7");
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.out, "out\n");
    EXPECT_EQ(r.err, "err");
    EXPECT_EQ(r.exit_status, 7);
    EXPECT_EQ(r.signal, 0);
    EXPECT_FALSE(r.timed_out);
}

TEST(PlatformRunProgram, ArgumentsArriveUnsplit) {
    // After -c, the argument following the script becomes $0, so "sh" is not printed and "$@"
    // starts at "a b".
    const run_result r = run_program("/bin/sh", {"-c", "printf '[%s]' \"$@\"", "sh", "a b", "", "--x"});
    EXPECT_EQ(r.out, "[a b][][--x]");
    EXPECT_EQ(r.exit_status, 0);
}

TEST(PlatformRunProgram, LargeOutputOnBothStreamsDoesNotBlock) {
    // Each stream outgrows a usual 64 KiB pipe, so reading stdout to its end before touching
    // stderr would deadlock.
    const run_result r = shell(
        "head -c 300000 /dev/zero; head -c 200000 /dev/zero >&2; "
        "head -c 300000 /dev/zero");
    EXPECT_EQ(r.out.size(), 600000u);
    EXPECT_EQ(r.err.size(), 200000u);
}

TEST(PlatformRunProgram, InputAndEnvironmentReachTheChild) {
    run_options options;
    options.input = std::string(100000, 'i') + "end";
    options.env = {"RUN_PROGRAM_TEST=yes", "LC_ALL=C"};
    const run_result r = shell("wc -c; printf '%s %s' \"$RUN_PROGRAM_TEST\" \"$LC_ALL\"", options);
    // 100000 + 3 bytes; wc prints only once its stdin is closed.
    EXPECT_EQ(r.out, "100003\nyes C");
}

TEST(PlatformRunProgram, ChildThatIgnoresItsInputDoesNotHurtUs) {
    run_options options;
    // The child exits without reading this 1 MiB, so writing it can raise SIGPIPE, which by
    // default would kill the test process.
    options.input = std::string(1 << 20, 'x');
    const run_result r = shell("exit 0", options);
    EXPECT_EQ(r.exit_status, 0);
}

TEST(PlatformRunProgram, SignalsAndMissingProgramsAreReported) {
    const run_result killed = shell("kill -TERM $$");
    EXPECT_EQ(killed.exit_status, -1);
    EXPECT_EQ(killed.signal, 15);
    const run_result missing = run_program("/no/such/program", {});
    EXPECT_FALSE(missing.started);
}

TEST(PlatformRunProgram, HungChildIsKilledAtTheTimeout) {
    run_options options;
    options.timeout_seconds = 1;
    // With exec, sleep replaces the shell, so SIGKILL (9) hits it directly and no orphan keeps the
    // output pipes open.
    const run_result r = shell("exec sleep 30", options);
    EXPECT_TRUE(r.timed_out);
    EXPECT_EQ(r.signal, 9);
}

}  // namespace
