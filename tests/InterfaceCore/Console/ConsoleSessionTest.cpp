// The console's interpreter and commands behind a recording window: what a
// line prints, the suggestion, the settings, project and script commands.
#include <atomic>
#include <chrono>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "InterfaceCore/BatchDriverQt.h"
#include "InterfaceCore/Console/ConsoleCommands.h"
#include "InterfaceCore/Console/ConsoleHost.h"
#include "InterfaceCore/Console/ConsoleSession.h"
#include "InterfaceCore/Console/LuaEngine.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/SaveResult.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "support/ConditionWait.h"
#include "support/RenderedScene.h"

// Readable texts in the failures (QString and QStringList by their text).
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '{';
    for (const QString& text : list)
        *out << " \"" << text.toStdString() << '"';
    *out << " }";
}
QT_END_NAMESPACE

namespace {

// Plays the window's part for the session. A script line comes back through runScriptLine into the
// same interpreter that typed lines use, so nested scripts re-enter the session on the same stack.
// The session pointer must be set before a script runs, because it is dereferenced without a
// check.
class RecordingHost : public ConsoleHost {
public:
    void appendParagraph(const QString& text) override { paragraphs << text; }
    bool runScriptLine(const QString& line) override
    {
        // Recorded before it is interpreted, so a line that fails still appears in ran. The check
        // on a script that stops halfway relies on this.
        ran << line;
        // Anything but Failed lets a script go on, so a quit or cls line inside a script counts as
        // done.
        return session->interpret(line) != ConsoleSession::Outcome::Failed;
    }
    void setConsoleOpacity(double value) override { opacity = value; }

    // Not owned. Session and host need each other: the session takes the host in its constructor,
    // so this pointer can be filled in only afterwards.
    ConsoleSession* session = nullptr;
    QStringList paragraphs;
    QStringList ran;
    // Starts outside the 0.5 to 1.0 range the opacity tests expect, so a command that never
    // reached the host cannot pass for one that did.
    double opacity = -1.0;
};

// Gives each test a fresh project, settings and session. The member order matters: settings,
// context and document are each built from the one before, and the session, declared after
// everything it works on, is destroyed ahead of them.
class ConsoleSession_ : public ::testing::Test {
protected:
    ConsoleSession_()
        : settings(false, true)
        , context(&settings)
        , document(context)
    {
        InterfaceTest::ensureApplication();
        // The environment is completed before the session is constructed from it, so the session
        // starts with both the document and the question in place.
        environment.document = &document;
        // Counts the questions and reads answer at the moment of asking, so a test can change its
        // reply between two commands.
        environment.askToSaveChanges = [this] {
            ++questions;
            return answer;
        };
        session = std::make_unique<ConsoleSession>(host, environment);
        host.session = session.get();
    }

    // What the line printed.
    QStringList run(const QString& line, ConsoleSession::Outcome expected = ConsoleSession::Outcome::Succeeded)
    {
        // Cleared here and not in the host, so the result holds what this one line printed,
        // including the output of scripts nested below it, which do not pass through run.
        host.paragraphs.clear();
        // An EXPECT and not an ASSERT: the function returns a value, and after a wrong outcome the
        // caller can still compare the text.
        EXPECT_EQ(session->interpret(line), expected) << line.toStdString();
        return host.paragraphs;
    }

    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        // WriteOnly truncates, so a name used again replaces the earlier script. Without the Text
        // flag the bytes go out as given, which the \r\n and invalid UTF-8 cases need. The file is
        // closed when it leaves scope, before a caller hands the path on.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QTemporaryDir dir;
    SettingsQt settings;
    ApplicationContext context;
    WorkspaceDocument document;
    ConsoleEnvironment environment;
    RecordingHost host;
    // Held by pointer because the constructor body has to fill the environment before the session
    // can be created.
    std::unique_ptr<ConsoleSession> session;
    int questions = 0;
    bool answer = false;
};

} // namespace

TEST_F(ConsoleSession_, PrintSeparatesItsValuesByTabsInOneParagraph)
{
    // A nil between other values keeps its place as text. print() without values still yields one
    // paragraph, an empty one, and not an empty list.
    EXPECT_EQ(run("print(1, \"a\", nil, true)"), QStringList{"1\ta\tnil\ttrue"});
    EXPECT_EQ(run("print(1, 2, 3)"), QStringList{"1\t2\t3"});
    EXPECT_EQ(run("print()"), QStringList{""});
    EXPECT_EQ(run("print(\"\xc3\xa9t\xc3\xa9\")"), QStringList{QString::fromUtf8("\xc3\xa9t\xc3\xa9")});
    // The standard libraries and the qt table are there.
    EXPECT_EQ(run("print(string.format('%d', math.floor(2.5)), type(qt), type(os.time))"),
              QStringList{"2\ttable\tfunction"});
    // A __tostring that raises fails the line, and the console goes on.
    const QStringList raised =
        run("print(setmetatable({}, {__tostring = function() error('no text') end}))", ConsoleSession::Outcome::Failed);
    ASSERT_FALSE(raised.isEmpty());
    EXPECT_TRUE(raised[0].contains("no text")) << raised[0].toStdString();
    // os.exit would end the program past the unsaved-changes question.
    const QStringList exit = run("os.exit(0)", ConsoleSession::Outcome::Failed);
    ASSERT_FALSE(exit.isEmpty());
    EXPECT_TRUE(exit[0].contains("os.exit is not available")) << exit[0].toStdString();
}

// help lists each public command with its call in the console's syntax
// and what it does; help("save") gives one; "help save" typed as in a
// shell is answered with the call it stands for.
TEST_F(ConsoleSession_, HelpListsTheFourteenPublicCommandsWithALineEach)
{
    // Typed in capitals and without brackets, the word still reaches the command. The fifteen
    // lines are the heading and fourteen commands.
    const QStringList lines = run("HELP");
    ASSERT_EQ(lines.size(), 15);
    EXPECT_EQ(lines.front(), "Command list (help(\"name\") for one):");
    EXPECT_EQ(lines[1], "\tbatch(\"a.batch\", ...)  runs batch files in the background");
    EXPECT_EQ(lines.back(), "\thelp() or help(\"save\")  lists the commands, or says what one does");
    // Two spaces separate the call from its description. Without them indexOf gives -1 and fails
    // the test, and a position above 2 leaves room for the tab and a name in front.
    for (const QString& line : lines.mid(1))
        EXPECT_GT(line.indexOf("  "), 2) << line.toStdString();
    // The leading tab and the bracket tie the match to the start of an entry, so a mention inside
    // a description does not count. Case matters too: an entry for setSettings( is no match for
    // setsettings(.
    for (const char* hidden : {"\tsetsettings", "\tcrashtest1", "\tmob", "\tpurgemaskedtriangles"})
        EXPECT_FALSE(lines.join('|').contains(QString(hidden) + "(")) << hidden;
    EXPECT_EQ(run("commandlist"), lines);
    EXPECT_EQ(run("help('save')"),
              QStringList{"save() or save(\"file.cvn\")  saves the project to its file, or to the one named"});
    EXPECT_EQ(run("help('SAVE')"), run("help('save')"));
    // mob is a command left out of the list, and help answers for it as for a name that does not
    // exist.
    EXPECT_EQ(run("help('mob')"), QStringList{"no command mob: help() lists them"});
    // The line is not valid Lua, so it fails first with the engine's message; the advice about
    // brackets is the last paragraph, hence last().
    const QStringList shellForm = run("help save", ConsoleSession::Outcome::Failed);
    EXPECT_EQ(shellForm.last(), "Commands take their arguments in brackets: did you mean `help(\"save\")`?");
    EXPECT_EQ(run("load my.cvn", ConsoleSession::Outcome::Failed).last(),
              "Commands take their arguments in brackets: did you mean `load(\"my.cvn\")`?");
    // Differing only in case, the later entry is called.
    EXPECT_EQ(ConsoleSession::rewriteCommandName("SETSETTINGS"), "setsettings()");
    // A line that already carries its brackets passes through unchanged; no second pair is added.
    EXPECT_EQ(ConsoleSession::rewriteCommandName("print(1)"), "print(1)");
}

TEST_F(ConsoleSession_, AFailedLineIsFollowedByTheNearestCommandWithinSevenBytes)
{
    // The distance counts single edits. From clach, batch takes three replaced letters and cls one
    // replaced and two dropped, so both are 3 away and the table's order decides. x = = 1 has
    // exactly 7 bytes, the longest that still gets a suggestion, while the last line has 31.
    struct Case {
        const char* line;
        const char* suggested; // null: no suggestion
    } cases[] = {
        {"help ", "help"},     // a space after the name does not evaluate
        {"clach", "batch"},    // equally far from batch and cls: table order
        {"x = = 1", "batch"},  // any failed line of at most 7 bytes; a tie
        {"local = 1 + 2 + 3 + 4 + 5 + 6 +", nullptr},
    };
    for (const Case& c : cases) {
        const QStringList lines = run(c.line, ConsoleSession::Outcome::Failed);
        ASSERT_FALSE(lines.isEmpty()) << c.line;
        // The engine's message first (the chunk named by its text).
        EXPECT_TRUE(lines.front().contains(QString::fromUtf8(c.line).trimmed().left(5))) << c.line;
        // Without a suggestion, the engine's message has to be the sole paragraph.
        if (c.suggested)
            EXPECT_EQ(lines.back(), QString("Invalid command, did you mean `%1`?").arg(c.suggested)) << c.line;
        else
            EXPECT_EQ(lines.size(), 1) << c.line;
    }
    EXPECT_EQ(ConsoleSession::commandDistance("help ", "help"), 1);
    // Case counts as an edit here, although command names are matched without regard to it
    // elsewhere.
    EXPECT_EQ(ConsoleSession::commandDistance("Help", "help"), 1);
}

TEST_F(ConsoleSession_, QuitAndClsAreTheWindowsOnlyAsTyped)
{
    EXPECT_TRUE(run("quit", ConsoleSession::Outcome::Quit).isEmpty());
    EXPECT_TRUE(run("cls", ConsoleSession::Outcome::Clear).isEmpty());
    // With another spelling the line succeeds and prints nothing, but it does not give the Quit or
    // Clear outcome that the window acts on.
    EXPECT_TRUE(run("Quit").isEmpty());
    EXPECT_TRUE(run("CLS").isEmpty());
    // The state outlives a clear.
    run("kept = 42");
    run("cls", ConsoleSession::Outcome::Clear);
    EXPECT_EQ(run("print(kept)"), QStringList{"42"});
}

TEST_F(ConsoleSession_, SetSettingsStoresOnlyKnownKeysUnlessForced)
{
    // The key has to exist before the command may change it, so the test stores it first. The
    // command then reaches Texture through the short form tex, and the number 7 is stored as the
    // text \"7\".
    settings.setValue("Texture", "ConsoleProbe", std::string("1"));
    EXPECT_EQ(run("setSettings('tex', 'ConsoleProbe', 7)"), QStringList{"-> ok"});
    EXPECT_EQ(settings.getString("Texture", "ConsoleProbe"), "7");

    // A refusal is an answer and not a failed line: run still expects Succeeded here, and the
    // error arrives as an ordinary paragraph.
    const QStringList refused = run("setSettings('Texture', 'NoSuchKey', 'x')");
    ASSERT_EQ(refused.size(), 1);
    EXPECT_TRUE(refused.front().startsWith("error: ")) << refused.front().toStdString();
    EXPECT_FALSE(settings.contains("Texture", "NoSuchKey"));

    // The fourth argument lets the command create the key it has just refused.
    EXPECT_EQ(run("setsettings('Texture', 'NoSuchKey', 'x', true)"), QStringList{"-> ok"});
    EXPECT_EQ(settings.getString("Texture", "NoSuchKey"), "x");

    EXPECT_EQ(run("setSettings(nil, 'a', 'b')"),
              QStringList{"error: invalid argument for `category`: string required."});
    EXPECT_EQ(run("setSettings('Texture', {}, 'b')"),
              QStringList{"error: invalid argument for `property`: string required."});
    // A nil that is passed and a value left out are told apart: three arguments ending in nil give
    // an error about the value, while a single argument gives the usage text.
    EXPECT_EQ(run("setSettings('Texture', 'ConsoleProbe', nil)"), QStringList{"error: invalid argument for `value`"});
    EXPECT_EQ(run("setSettings('Texture')"),
              QStringList{"usage: setSettings(\"Workspace\", \"Key\", \"value\", true)  changes a setting (true: "
                          "creates it)"});
}

TEST_F(ConsoleSession_, PrintSettingsNamesItsCategoryByAbbreviation)
{
    settings.setValue("Texture", "ConsoleProbe", std::string("5"));
    settings.setValue("Miravel", "ConsoleProbe", std::string("6"));
    // TEXTURES is longer than the category's name and in capitals, MiR is just its beginning, and
    // both find their category. contains is used because a category may hold other settings
    // besides the probe.
    EXPECT_TRUE(run("printSettings('TEXTURES')").contains("ConsoleProbe = 5"));
    EXPECT_TRUE(run("printSettings('MiR')").contains("ConsoleProbe = 6"));
    EXPECT_EQ(run("printSettings('nothing like it')"), QStringList{"invalid settings category name"});
    // Called without a category, the command prints its usage, a heading and then the names, each
    // indented by four spaces.
    const QStringList usage = run("printSettings()");
    EXPECT_EQ(usage.mid(0, 2), (QStringList{"usage: printSettings(\"Workspace\", true)  shows a category's settings "
                                            "(true: the hidden ones too); printSettings() lists the categories",
                                            "categories:"}));
    EXPECT_TRUE(usage.contains("    Texture"));
}

TEST_F(ConsoleSession_, SetOpacityIsClampedToTheVisibleRange)
{
    // 0.2 is raised to 0.5 and 3 lowered to 1.0, while text that is no number ends at the lower
    // bound. In Lua 0/0 is NaN, which compares false with both bounds, so it needs a case of its
    // own: it ends at 1.0.
    const std::pair<const char*, double> cases[] = {
        {"setOpacity(0.2)", 0.5}, {"setOpacity(3)", 1.0}, {"setOpacity('x')", 0.5}, {"setOpacity(0/0)", 1.0},
        {"setOpacity(0.75)", 0.75}};
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.first), QStringList{QString("opacity %1").arg(c.second)}) << c.first;
        EXPECT_DOUBLE_EQ(host.opacity, c.second) << c.first;
    }
}

TEST_F(ConsoleSession_, CdResolvesAgainstTheWorkingDirectory)
{
    run("cd('/tmp')");
    run("cd('some/where')");
    // QDir::current() is read after both cd calls, and absoluteFilePath does not look at the disk,
    // so some/where need not exist.
    EXPECT_EQ(run("pwd"), QStringList{QDir::current().absoluteFilePath("some/where")});
    EXPECT_EQ(run("pwd(1)").front(), "usage: pwd()  shows the current folder");
}

TEST_F(ConsoleSession_, LoadAsksBeforeDroppingUnsavedChanges)
{
    const QString path = dir.filePath("saved.cvn");
    // Gives the project a file and leaves it unchanged, which is why the bare save that follows
    // finds nothing to write.
    ASSERT_TRUE(document.save(path, true, false).ok);
    EXPECT_EQ(run("save"), QStringList{"nothing to save..."});
    // A command says what it did.
    document.setChanged(true);
    EXPECT_EQ(run("save()"), QStringList{"saved to " + QFileInfo(path).absoluteFilePath()});

    // With the answer no, the load is dropped after one question, and the project keeps its
    // changed flag. With yes, the same line loads the file and clears the flag.
    document.setChanged(true);
    answer = false;
    run(QString("load('%1')").arg(path));
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(document.isChanged()); // kept

    answer = true;
    EXPECT_EQ(run(QString("load('%1')").arg(path)), QStringList{"loaded " + QFileInfo(path).absoluteFilePath()});
    EXPECT_EQ(questions, 2);
    EXPECT_FALSE(document.isChanged());
    EXPECT_EQ(document.filePath(), path);

    // An unchanged project is replaced without a question.
    run(QString("load('%1')").arg(path));
    EXPECT_EQ(questions, 2);
    EXPECT_EQ(run("load('/no/such/project.cvn')"), QStringList{"load failed - file not found"});
}

TEST_F(ConsoleSession_, AScriptRunsOnlyWhenEveryLineNamesACommand)
{
    // Covers what a script may contain besides commands: a # line, an empty line and a \r\n
    // ending. None of them shows up in ran, and hello arrives there without its \r.
    const QString good = writeFile("good.lua", "# comment\n\nhello\r\nsetOpacity(0.7)\nhelp()\n");
    const QStringList output = run(QString("run('%1')").arg(good));
    EXPECT_TRUE(output.contains("Hi There!")) << output.join('|').toStdString();
    EXPECT_EQ(host.ran, (QStringList{"hello", "setOpacity(0.7)", "help()"}));
    EXPECT_DOUBLE_EQ(host.opacity, 0.7);

    struct Case {
        QByteArray script;
        QString error;
    } cases[] = {
        {"hello\nhelp()\nprint(1)\nhello\n", "script error: invalid command at line 2: print"},
        {"hello\nhelp()\nrm -rf /\n", "script error: invalid command at line 2: rm"},
        {"hello\n   \n", "script error: invalid command at line 1: "},
        {"  # indented\n", "script error: invalid command at line 0: "},
        {"hello\nhel\xffo\n", "script error: line 1 is not text"},
    };
    for (const Case& c : cases) {
        host.ran.clear();
        const QStringList lines = run(QString("run('%1')").arg(writeFile("bad.lua", c.script)));
        EXPECT_EQ(lines, (QStringList{c.error, ""})) << c.script.toStdString();
        // The valid hello lines ahead of the bad one have not run either: the whole script is
        // checked before its first line is executed.
        EXPECT_TRUE(host.ran.isEmpty()) << c.script.toStdString();
    }

    // A line that does not load as Lua refuses the script too.
    host.ran.clear();
    // save is a known command, so the check of names lets this line pass; the bracket left open is
    // found when the line is loaded as Lua.
    const QStringList syntax = run(QString("run('%1')").arg(writeFile("syntax.lua", "hello\nsave(\n")));
    ASSERT_EQ(syntax.size(), 2);
    EXPECT_TRUE(syntax.front().startsWith("script error: invalid syntax at line 1: ")) << syntax.front().toStdString();
    EXPECT_TRUE(host.ran.isEmpty());

    // A line failing as it runs stops the rest; the lines before it stay
    // done.
    host.ran.clear();
    // Joining nil to a number is valid syntax and fails when executed, so the checks made
    // beforehand cannot catch it.
    const QStringList stopped =
        run(QString("run('%1')").arg(writeFile("stop.lua", "hello\nsetOpacity(nil .. 1)\nhello\n")));
    EXPECT_EQ(host.ran, (QStringList{"hello", "setOpacity(nil .. 1)"}));
    EXPECT_TRUE(stopped.contains("script error: failed to execute:\nsetOpacity(nil .. 1)"));
    EXPECT_EQ(run("run('/no/such/script')"), QStringList{"run failed - file not found"});

    // A script that runs itself stops at a depth instead of the stack's end.
    const QString self = dir.filePath("self.lua");
    writeFile("self.lua", QString("hello\nrun('%1')\n").arg(self).toUtf8());
    host.ran.clear();
    const QStringList nested = run(QString("run('%1')").arg(self));
    EXPECT_TRUE(nested.contains("run failed - scripts nested deeper than 16"));
    // Each level runs hello once before it calls itself again. Sixteen levels run, and the call
    // that would open the seventeenth is refused.
    EXPECT_EQ(host.ran.count("hello"), 16);
}

// An endless script gives the window its events and stops when asked, also
// inside a pcall of its own and inside scripts it runs; the next line runs
// as usual. Coroutines stop too.
TEST_F(ConsoleSession_, AnInterruptStopsAnEndlessScriptAtItsNextInstruction)
{
    LuaEngine& engine = session->engine();
    int calls = 0;
    // The engine calls this repeatedly while a line runs. The third call asks for the stop, and
    // the count must then stay at 3, so the engine makes no further call once it has been asked.
    engine.setKeepAlive([&] {
        EXPECT_TRUE(engine.isRunning());
        if (++calls == 3)
            engine.interrupt();
    });
    // done is set to true after each loop, so it would betray a stop that ended just the loop. A
    // pcall normally turns an error into a return value; the second and third cases would go on
    // past it if the interrupt were an ordinary error.
    struct Case {
        const char* line;
    } cases[] = {
        {"done = false; while true do end; done = true"},
        {"done = false; pcall(function() while true do end end); done = true"},
        {"done = false; for i = 1, 10 do pcall(coroutine.wrap(function() while true do end end)) end; done = true"},
    };
    for (const Case& c : cases) {
        calls = 0;
        const QStringList lines = run(c.line, ConsoleSession::Outcome::Failed);
        EXPECT_EQ(calls, 3) << c.line;
        EXPECT_TRUE(engine.wasInterrupted()) << c.line;
        EXPECT_FALSE(engine.isRunning()) << c.line;
        EXPECT_EQ(lines.last(), "Stopped: the project is as the last command that finished left it.") << c.line;
        EXPECT_FALSE(lines.join('|').contains("did you mean")) << c.line;
        // The globals survive the stop, and running this next line also clears the interrupted
        // mark.
        EXPECT_EQ(run("print(done)"), QStringList{"false"}) << c.line;
        EXPECT_FALSE(engine.wasInterrupted());
    }
    // Asked while nothing runs, the next line is not stopped.
    engine.interrupt();
    // The callback is still installed, but calls already stands at 3 or more, so it does not ask
    // for another stop during this loop.
    EXPECT_EQ(run("x = 0; for i = 1, 100000 do x = x + 1 end; print(x)"), QStringList{"100000"});
}

TEST_F(ConsoleSession_, ACommandThatThrowsReturnsToLua)
{
    // The exception of the task stays with the task; the crash test of the
    // GUI thread is queued until Lua has returned.
    EXPECT_TRUE(run("crashtest2()").isEmpty());
    EXPECT_TRUE(run("crashtest1(); print('after')").contains("after"));
    // Drops the queued crash before an event loop can deliver it. The application object is
    // shared, so it would otherwise go off in a later test that processes events.
    QCoreApplication::removePostedEvents(QCoreApplication::instance());
}

TEST(ConsoleBatchOnTheObjectRing, BatchRunsTheSampleSceneInTheBackgroundIntoItsProject)
{
    InterfaceTest::ensureApplication();
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).absoluteFilePath("ring.xml");
    // The command's wiring is under test, not the orientation: eight
    // neighbouring views of the ring.
    const QString photos = InterfaceTest::copyFirstPhotos(
        QString::fromStdString(VeskTest::sceneFolder("object_ring")) + "/images", dir.path(), "photos", 8);
    ASSERT_FALSE(photos.isEmpty());
    InterfaceTest::writeBatchXml(file, {{"InputDirectory", photos.toStdString()},
                                        {"OutputDirectory", "./"},
                                        {"Phase", "Miravel"}});
    SettingsQt settings(false, true);
    ApplicationContext context(&settings);
    WorkspaceDocument document(context);
    ConsoleEnvironment environment;
    environment.document = &document;
    // Atomic because the batch thread writes them while the test's thread reads them.
    std::atomic<bool> finished{false};
    std::atomic<bool> succeeded{false};
    QString project;
    // Runs before interpret returns, since the project path is checked straight after it.
    // Connecting here means the finished signal cannot be missed.
    environment.batchStarted = [&](BatchDriverQt& driver) {
        project = BatchDriverQt::projectFilePath(QDir(dir.path()), file);
        QObject::connect(
            &driver, &BatchDriverQt::finished, &driver,
            [&, d = &driver] {
                // Stored ahead of finished: once the waiting thread sees finished set, it is sure
                // to read the final result. With the direct connection this runs in the thread
                // that emits the signal.
                succeeded = d->succeeded();
                finished = true;
            },
            Qt::DirectConnection);
    };
    RecordingHost host;
    ConsoleSession session(host, environment);
    host.session = &session;
    // The command returns at once; the batch runs on its own thread.
    EXPECT_EQ(session.interpret(QString("batch('%1')").arg(file)), ConsoleSession::Outcome::Succeeded);
    EXPECT_TRUE(host.paragraphs.isEmpty()) << host.paragraphs.join('|').toStdString();
    ASSERT_FALSE(project.isEmpty());
    // Events are processed during the wait, so work queued for this thread is still carried out
    // while the batch runs.
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return finished.load(); }, std::chrono::minutes(20)));
    EXPECT_TRUE(succeeded);
    // A second document reads the project back from disk, so the checks are about what the batch
    // saved.
    WorkspaceDocument saved(context);
    ASSERT_TRUE(saved.load(project, false)) << project.toStdString();
    // One of the eight photographs may stay without a camera.
    EXPECT_GE(getNumberOfCameras(saved, false), 7);
    EXPECT_EQ(saved.getNumberOfPointClouds(), 1);
}
