/*
 * Checks the exact pieces of text the process-wide logger hands to its listeners, and the
 * assertion lines built on it. A line goes from beginLine through insertions to endLine, and
 * LogCapture records each piece, so tests can tell how a line was divided as well as what it said.
 * Settings such as time, line numbers and precision are shared by the whole process, so tests that
 * change them restore them through a local object. One test logs from several threads while
 * listeners come and go, and the file test runs in a child process.
 */
#include "VeskCore/TestSupport.h"

#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Threads/Mutex.h"

#include <Eigen/Core>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

using VeskCore::Logger;
using VeskTest::LogCapture;

namespace {

// Restoring in the destructor also covers a test that leaves early through a failed ASSERT. It
// sets fixed values, not the ones found at the start.
struct LoggerState {
    LoggerState() = default;
    ~LoggerState()
    {
        Logger& log = Logger::instance();
        log.setShowTime(true);
        log.setShowLineNumbers(false);
        log.setPrecision(0);
        log.setPrefixProvider(nullptr);
    }
};

} // namespace

TEST(Logger, PrefixFormsFollowTheFlags)
{
    LoggerState restore;
    Logger& log = Logger::instance();
    struct Case {
        bool numbers, time;
        const char* pattern;
    } cases[] = {
        {false, true, R"(^\[\d\d:\d\d:\d\d\] x$)"},
        {true, false, R"(^\d+ x$)"},
        {true, true, R"(^\d+ \[\d\d:\d\d:\d\d\] x$)"},
        {false, false, R"(^x$)"},
    };
    for (const Case& c : cases) {
        LogCapture listener;
        log.setShowLineNumbers(c.numbers);
        log.setShowTime(c.time);
        log.beginLine();
        log << "x";
        log.endLine(true);
        // The prefix and the first inserted text arrive together as one piece, and the newline as
        // another.
        ASSERT_EQ(listener.pieces.size(), 2u);
        EXPECT_TRUE(std::regex_match(listener.pieces[0], std::regex(c.pattern))) << listener.pieces[0];
        EXPECT_EQ(listener.pieces[1], "\n");
    }
}

TEST(Logger, LineNumbersCountEveryEndedLine)
{
    LoggerState restore;
    Logger& log = Logger::instance();
    log.setShowTime(false);
    log.setShowLineNumbers(true);
    LogCapture listener;
    const unsigned first = log.getLineNumber();
    log.beginLine();
    log.endLine(true); // no insertion: only the newline, no prefix
    log.beginLine();
    // Even an empty insertion starts the line, so the prefix goes out with it as a piece of its
    // own, and "a" follows without one.
    log << "" << "a";
    // Without a newline the line still ends: listeners get an empty piece and the number goes up.
    log.endLine(false);
    // A muted line sends nothing and takes no number, which is why "b" below gets first + 2.
    log.beginMutedLine();
    log << "muted";
    log.endLine(true);
    log.beginLine();
    log << "b";
    log.endLine(true);
    ASSERT_EQ(listener.pieces.size(), 6u);
    EXPECT_EQ(listener.pieces[0], "\n");
    EXPECT_EQ(listener.pieces[1], std::to_string(first + 1) + " ");
    EXPECT_EQ(listener.pieces[2], "a");
    EXPECT_EQ(listener.pieces[3], "");
    EXPECT_EQ(listener.pieces[4], std::to_string(first + 2) + " b");
    // Three lines counted: the empty one, "a" and "b".
    EXPECT_EQ(log.getLineNumber(), first + 3);
}

TEST(Logger, RendersValuesInTheClassicForms)
{
    LoggerState restore;
    Logger& log = Logger::instance();
    log.setShowTime(false);
    LogCapture listener;
    log.beginLine();
    // By default a double shows six significant digits, so 1234567.0 becomes 1.23457e+06. The
    // largest unsigned values must not turn negative.
    log << 3.14159 << " " << 1234567.0 << " " << 4294967295u << " " << -1 << " " << 18446744073709551615ull
        << " " << std::string("s");
    log.setPrecision(3);
    log << " " << 3.14159;
    log.endLine(true);
    EXPECT_EQ(listener.text(), "3.14159 1.23457e+06 4294967295 -1 18446744073709551615 s 3.14\n");

    listener.clear();
    // Zero stands for the default precision again, not for no digits.
    log.setPrecision(0);
    log.beginLine();
    log << Eigen::Vector3d(1.0, -2.5, 10.0);
    log.endLine(true);
    // Eigen pads the entries to a common width, here the four characters of -2.5.
    EXPECT_EQ(listener.text(), "   1\n-2.5\n  10\n");
}

TEST(Logger, PrefixProviderComesFirst)
{
    LoggerState restore;
    struct Prefix : VeskCore::LogPrefixProvider {
        std::string getPrefix() override { return "P"; }
    } prefix;
    Logger& log = Logger::instance();
    log.setShowTime(false);
    log.setShowLineNumbers(true);
    // The logger keeps a pointer to a local object, so the reset to null in LoggerState is what
    // stops later tests from calling it.
    log.setPrefixProvider(&prefix);
    LogCapture listener;
    const unsigned n = log.getLineNumber();
    VeskCore::logLine("m");
    EXPECT_EQ(listener.text(), "P" + std::to_string(n) + " m\n");
}

TEST(Logger, ListenersRunByPriorityThenInsertionOrder)
{
    std::vector<std::string> order;
    struct Tagged : VeskCore::LogListener {
        Tagged(std::vector<std::string>& o, const char* t) : out(o), tag(t) {}
        void write(const char*) override { out.push_back(tag); }
        std::vector<std::string>& out;
        const char* tag;
    } ui(order, "ui"), file(order, "file"), high(order, "high");
    Logger& log = Logger::instance();
    // Listeners are registered by address, so each one has to be removed before it goes out of
    // scope.
    log.addListener(&ui, 1);
    log.addListener(&file, 1);
    log.addListener(&high, 2);
    log.beginLine();
    // An empty line makes one write per listener, the newline, so each tag appears once. The
    // highest priority runs first although it was added last, and equal priorities keep the order
    // of adding.
    log.endLine(true);
    log.removeListener(&ui);
    log.removeListener(&file);
    log.removeListener(&high);
    log.removeListener(&high); // not registered: nothing changes
    EXPECT_EQ(order, (std::vector<std::string>{"high", "ui", "file"}));
}

TEST(Logger, ListenersMayBeAddedAndRemovedWhileOtherThreadsLog)
{
    // Three writers log numbered lines while listeners come and go. The
    // listener present throughout gets every line once, whole and in each
    // writer's order; the passing ones get whole lines only.
    VeskTest::PlainLog plain;
    LogCapture all;
    std::atomic<bool> stop{false};
    std::vector<int> written(3, 0);
    std::vector<std::thread> writers;
    for (int t = 0; t < 3; ++t)
        writers.emplace_back([&, t] {
            // Each writer logs at least 50 lines, even when the main loop ends before it has
            // properly started.
            for (int k = 0; !stop.load() || k < 50; ++k) {
                VeskCore::logLine("line ", t, " ", k);
                // Each thread touches its own element, and the main thread reads them after join,
                // so no lock is needed.
                written[static_cast<std::size_t>(t)] = k + 1;
                std::this_thread::yield();
            }
        });
    auto wellFormed = [](const std::string& line, int& writer, int& number) {
        return std::sscanf(line.c_str(), "line %d %d", &writer, &number) == 2 && writer >= 0 && writer < 3 &&
               line == "line " + std::to_string(writer) + " " + std::to_string(number);
    };
    int brokenPassing = 0;
    for (int i = 0; i < 2000; ++i) {
        LogCapture a(i % 3);
        LogCapture b(1);
        std::this_thread::yield();
        // Removed before reading: a line still being written cannot show.
        VeskCore::Logger::instance().removeListener(&a);
        VeskCore::Logger::instance().removeListener(&b);
        for (const LogCapture* c : {&a, &b}) {
            const std::string text = c->text();
            // Text that does not end in a newline means that a listener got part of a line.
            if (!text.empty() && text.back() != '\n')
                ++brokenPassing;
            int writer, number;
            for (const std::string& line : c->lines())
                brokenPassing += !wellFormed(line, writer, number);
        }
    }
    stop = true;
    for (auto& w : writers)
        w.join();
    EXPECT_EQ(brokenPassing, 0);

    std::vector<int> next(3, 0);
    int broken = 0;
    for (const std::string& line : all.lines()) {
        int writer, number;
        if (!wellFormed(line, writer, number) || number != next[static_cast<std::size_t>(writer)]++)
            ++broken;
    }
    EXPECT_EQ(broken, 0);
    // Comparing with the counts kept by the writers also catches lines lost at the very end, which
    // the order check cannot see.
    EXPECT_EQ(next, written);
}

// A missing folder is refused and leaves the path empty. Once a file is open, later calls go back
// to it whatever folder they name, even "/elsewhere". Switching off returns false and detaches the
// file without forgetting it, so "first" and "second" are found in it and "detached" is not.
TEST(Logger, FileLoggingOpensOneDatedFile)
{
    // Runs in a child process: the logger is process-wide and keeps its file.
    EXPECT_EXIT(
        {
            bool ok = false;
            {
                // Gone before the child exits, which runs no destructors.
                VeskTest::TempFolder dir{"vesk_core"};
                Logger& log = Logger::instance();
                ok = !log.setLogToFile(true, dir.path("missing"));
                ok = ok && log.getLogFilePath().empty();
                ok = ok && log.setLogToFile(true, dir.dir().string());
                const std::string path = log.getLogFilePath();
                ok = ok && std::regex_match(path, std::regex(".*/Log_\\d{4}_\\d\\d_\\d\\d_\\d\\d_\\d\\d_\\d\\d\\.txt"));
                VeskCore::logLine("first");
                ok = ok && log.setLogToFile(true, dir.dir().string()); // reuses the open file
                ok = ok && !log.setLogToFile(false, dir.dir().string());
                VeskCore::logLine("detached");
                ok = ok && log.setLogToFile(true, "/elsewhere");
                VeskCore::logLine("second");
                std::ifstream in(path);
                std::stringstream text;
                text << in.rdbuf();
                const std::string s = text.str();
                ok = ok && s.find("first\n") != std::string::npos && s.find("second\n") != std::string::npos &&
                     s.find("detached") == std::string::npos;
            }
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Assert, WritesOneWarningLineOnlyWhenTheConditionFails)
{
    VeskTest::PlainLog plain;
    LogCapture listener;
    // The line number serves as proof that a condition that holds logs nothing, not even an empty
    // line.
    const unsigned before = Logger::instance().getLineNumber();
    VeskCore::Assert(true, "file.cpp", 7, "never %d", 1);
    EXPECT_TRUE(listener.pieces.empty());
    EXPECT_EQ(Logger::instance().getLineNumber(), before);

    // One trailing newline is taken off the message because the line adds its own. With two,
    // "two\n\n" keeps the first.
    struct Case {
        const char* format;
        const char* expected;
    } cases[] = {
        {"Failed to close file.\n", "Assert failed at file.cpp(7): Failed to close file."},
        {"Invalid input.", "Assert failed at file.cpp(7): Invalid input."},
        {"two\n\n", "Assert failed at file.cpp(7): two\n"},
        {"", "Assert failed at file.cpp(7): "},
    };
    for (const Case& c : cases) {
        listener.clear();
        VeskCore::Assert(false, "file.cpp", 7, c.format);
        // One failure makes four pieces: the warning label, the message, an empty piece and the
        // newline.
        ASSERT_EQ(listener.pieces.size(), 4u);
        EXPECT_EQ(listener.pieces[0], "Warning: ");
        EXPECT_EQ(listener.pieces[1], c.expected);
        EXPECT_EQ(listener.pieces[2], "");
        EXPECT_EQ(listener.pieces[3], "\n");
    }
    listener.clear();
    VeskCore::Assert(false, "f", 1, "%s(%d)", "value", 12);
    EXPECT_EQ(listener.pieces[1], "Assert failed at f(1): value(12)");
}

TEST(Assert, CutsTheLineAt4074Characters)
{
    VeskTest::PlainLog plain;
    LogCapture listener;
    const std::string longText(5000, 'x');
    VeskCore::Assert(false, "f", 1, "%s", longText.c_str());
    ASSERT_EQ(listener.pieces.size(), 4u);
    // The limit includes the 23 characters of the lead-in, so 4051 of the 5000 letters remain.
    EXPECT_EQ(listener.pieces[1].size(), 4074u);
    EXPECT_EQ(listener.pieces[1].substr(0, 23), "Assert failed at f(1): ");
}

TEST(Assert, FailingInsideAnOpenLineDoesNotBlock)
{
    VeskTest::PlainLog plain;
    LogCapture listener;
    Logger& log = Logger::instance();
    log.beginLine();
    log << "outer ";
    // The failing assertion logs its own line while this thread still has the outer one open. A
    // lock that the same thread could not take twice would hang here.
    VESK_ASSERT(1 + 1 == 3, "inner");
    log << "";
    log.endLine(true);
    EXPECT_TRUE(listener.contains("inner"));
    EXPECT_TRUE(listener.contains("outer "));
}

