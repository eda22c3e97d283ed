// The runner of outside programs: argument lists reach the program as they
// are, input is fed and closed, both channels are kept, and a program that
// overruns its time is stopped with everything it started.

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "truststore/program.h"
#include "truststore/result_codes.h"

using trust::ProgramResult;
using trust::ProgramRun;

TEST(TrustProgram, ArgumentsInputAndBothChannels) {
    ProgramRun run;
    // No shell between us and the program: the quote and the ; stay text.
    run.argv = {"/bin/sh", "-c", "cat; printf '%s\\n' \"$1\" >&2; exit 4", "sh", "a'b; c"};
    run.input = "fed text\n";
    ProgramResult result;
    EXPECT_EQ(trust::run_program(run, &result), kTrustProgramFailed);
    EXPECT_EQ(result.exit_status, 4);
    EXPECT_EQ(result.out, "fed text\n");
    EXPECT_EQ(result.err, "a'b; c\n");
    EXPECT_EQ(trust::last_line(result), "a'b; c");
}

TEST(TrustProgram, NamesAreLookedUpOnThePathAndMissingOnesSaid) {
    ProgramRun run;
    run.argv = {"true"};
    ProgramResult result;
    EXPECT_EQ(trust::run_program(run, &result), 0);
    EXPECT_EQ(result.exit_status, 0);
    run.argv = {"certivane-no-such-program"};
    EXPECT_EQ(trust::run_program(run, &result), kTrustProgramMissing);
    EXPECT_TRUE(trust::find_program("certivane-no-such-program").empty());
    EXPECT_EQ(trust::find_program("sh").empty(), false);
}

TEST(TrustProgram, AProgramPastItsTimeIsStoppedWithItsChildren) {
    ProgramRun run;
    // The child keeps the output open: only stopping the whole group ends it.
    run.argv = {"/bin/sh", "-c", "sleep 60 & echo $!; wait"};
    run.timeout = std::chrono::milliseconds(500);
    ProgramResult result;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(trust::run_program(run, &result), kTrustProgramTimedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(result.timed_out);
    // The grandchild is gone too (reaped by whoever inherits it).
    const pid_t child = static_cast<pid_t>(std::stol(result.out));
    bool gone = false;
    for (int i = 0; i < 200 && !gone; ++i) {
        gone = kill(child, 0) != 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone);
}

TEST(TrustProgram, InputIsNotNeededToEnd) {
    // Never read, and read in part: a program that closes its input early
    // ends the writing, not our process (no SIGPIPE).
    // Repeated: whether the pipe is full when the reader goes is a race.
    for (int i = 0; i < 20; ++i) {
        const char* script = i % 2 == 0 ? "exit 0" : "head -c 100000 >/dev/null; exit 0";
        ProgramRun run;
        run.argv = {"/bin/sh", "-c", script};
        run.input = std::string(1 << 20, 'x');
        ProgramResult result;
        EXPECT_EQ(trust::run_program(run, &result), 0) << script;
    }
}
