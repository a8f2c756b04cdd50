#include "Platform/ChildProcess.h"

#include <gtest/gtest.h>

#include <csignal>

using Platform::ChildProcess;

// Every way a child can end, through the shell as a stand-in child.
TEST(ChildProcess, EachEndOfTheChildIsToldApart)
{
    using namespace std::chrono_literals;
    const struct {
        const char* script;
        std::chrono::milliseconds limit;
        ChildProcess::End end;
        int status;
        const char* output;
    } cases[] = {
        {"printf 'two words'", 20000ms, ChildProcess::End::Exited, 0, "two words"},
        {"printf x; exit 3", 20000ms, ChildProcess::End::Exited, 3, "x"},
        {"kill -SEGV $$", 20000ms, ChildProcess::End::Signalled, SIGSEGV, ""},
        {"read line; printf \"[$line]\"", 20000ms, ChildProcess::End::Exited, 0, "[]"}, // stdin is /dev/null
        {"exec head -c 5000 /dev/zero", 20000ms, ChildProcess::End::OutputTooLong, 0, nullptr},
        // exec: no grandchild outlives the test holding its output.
        {"exec sleep 30", 200ms, ChildProcess::End::TimedOut, 0, nullptr},
        // Its output closed, the child goes on: the limit still ends it.
        {"exec >&-; exec sleep 30", 200ms, ChildProcess::End::TimedOut, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const ChildProcess::Outcome outcome = ChildProcess::run("/bin/sh", {"-c", c.script}, c.limit, 4096);
        EXPECT_EQ(outcome.end, c.end) << outcome.problem;
        if (c.end == ChildProcess::End::Exited || c.end == ChildProcess::End::Signalled)
            EXPECT_EQ(outcome.status, c.status);
        if (c.output)
            EXPECT_EQ(outcome.output, c.output);
    }
}

TEST(ChildProcess, AProgramThatIsNotThereIsNotSearchedForAndSaysWhy)
{
    // Not a path: no search of PATH finds the shell.
    for (const char* program : {"sh", "/nonexistent/program"}) {
        const ChildProcess::Outcome outcome = ChildProcess::run(program, {"-c", "exit 0"}, std::chrono::seconds(5), 16);
        EXPECT_EQ(outcome.end, ChildProcess::End::NotStarted) << program;
        EXPECT_NE(outcome.problem.find(program), std::string::npos) << outcome.problem;
    }
    EXPECT_EQ(ChildProcess::signalDescription(SIGSEGV), "Segmentation fault");
}
