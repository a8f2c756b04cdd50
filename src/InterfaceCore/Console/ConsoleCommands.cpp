/*
 * Implements the console's commands as plain functions and binds them to Lua through one table.
 * Lua calls a guarded<> wrapper, which finds the session belonging to the state and hands it to
 * the command's body; the body checks its arguments, works on the session's project, settings or
 * host, and prints its outcome through the engine. No command returns a value to Lua, so success
 * and failure are both told only as printed lines. The name lists, the help texts and the
 * registration are derived from the same table, which makes the order of its entries matter.
 * Running a script leads back into this code, since each of its lines may call a command again.
 */
#include "InterfaceCore/Console/ConsoleCommands.h"

#include <cmath>
#include <exception>
#include <string>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QStandardPaths>

#include <lua5.3/lua.h>

#include "InterfaceCore/BatchDriverQt.h"
#include "InterfaceCore/Console/ConsoleArguments.h"
#include "InterfaceCore/Console/ConsoleExperimentalTools.h"
#include "InterfaceCore/Console/ConsoleHost.h"
#include "InterfaceCore/Console/ConsoleScript.h"
#include "InterfaceCore/Console/ConsoleSession.h"
#include "InterfaceCore/Console/LuaEngine.h"
#include "InterfaceSettings/SettingsQt.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/ProgressScope.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/SaveResult.h"
#include "Workspace/WaitForFuture.h"
#include "Workspace/WorkspaceDocument.h"

namespace {

using ConsoleArguments::tr;

using Command = int (*)(lua_State*, ConsoleSession&);

// A command's body never throws into Lua's C frames: what it threw is
// printed as an error line.
template <Command body>
int guarded(lua_State* state)
{
    // Lua passes a C function nothing but its state, so the session has to be looked up from it;
    // without one there is nowhere to print and the call does nothing.
    ConsoleSession* session = ConsoleSession::of(state);
    if (!session)
        return 0;
    try {
        return body(state, *session);
    } catch (const std::exception& e) {
        session->engine().print(QStringLiteral("error: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        // Catches thrown values that are not standard exceptions, such as an int, which carry no
        // text to show.
        session->engine().print(QStringLiteral("error: the command failed"));
    }
    // The number of results left for Lua. A command that failed still returns normally, so to Lua
    // the call itself succeeded.
    return 0;
}

void printLines(ConsoleSession& session, std::initializer_list<QString> lines)
{
    for (const QString& line : lines)
        session.engine().print(line);
}

// A command's help line (see kHelp), as its usage.
void usage(ConsoleSession& session, const char* name)
{
    // Works only for names that have a help text. Bodies shared with an alias pass the public
    // spelling, so setsettings without arguments shows the usage of setSettings.
    session.engine().print(QStringLiteral("usage: ") + ConsoleCommands::helpLine(QString::fromLatin1(name)));
}

// The folder that cd sets and pwd shows, one for the whole process and not one per session. It
// starts as the desktop folder at the first call, and cd assigns through the returned reference.
// The process's own working directory is not touched.
QString& consoleDirectory()
{
    static QString directory = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return directory;
}

// Returns null after having printed the error, so callers just return and must not print a second
// message.
WorkspaceDocument* projectOf(ConsoleSession& session)
{
    WorkspaceDocument* document = session.environment().document;
    if (!document)
        session.engine().print(tr("error: no project is open"));
    return document;
}

// The store is reached through the open project's context. Having no project therefore gives the
// same message as a context without a store.
SettingsQt* settingsOf(ConsoleSession& session)
{
    WorkspaceDocument* document = session.environment().document;
    SettingsQt* settings = document ? document->context().settingsStore() : nullptr;
    if (!settings)
        session.engine().print(tr("error: no settings store"));
    return settings;
}

// "mir", "tex" and "surf" anywhere in the text (any case) name the
// Miravel, Texture and Surface categories.
QString settingsCategory(const QString& text)
{
    // The first match wins, so the order of the tests decides for a text that holds several of the
    // fragments: "surftex" gives Texture, not Surface.
    if (text.contains(QLatin1String("mir"), Qt::CaseInsensitive))
        return QStringLiteral("Miravel");
    if (text.contains(QLatin1String("tex"), Qt::CaseInsensitive))
        return QStringLiteral("Texture");
    if (text.contains(QLatin1String("surf"), Qt::CaseInsensitive))
        return QStringLiteral("Surface");
    // Other names pass through as typed, case included, and it is left to the caller to find out
    // whether such a category exists.
    return text;
}

int batch(lua_State* state, ConsoleSession& session)
{
    const int count = ConsoleArguments::count(state);
    if (count < 1) {
        usage(session, "batch");
        return 0;
    }
    QStringList paths;
    // Lua counts arguments from 1. All of them are read before a driver is created, so one bad
    // path among several means that no batch file is started.
    for (int i = 1; i <= count; ++i) {
        QString path;
        if (!ConsoleArguments::text(state, i, path)) {
            session.engine().print(tr("error: invalid argument %1: batch file path required.").arg(i));
            return 0;
        }
        paths << path;
    }
    WorkspaceDocument* document = projectOf(session);
    if (!document)
        return 0;
    // Created without a parent: from here on the driver owns itself and is deleted by the
    // connection to its own finished signal. Returning early between this line and start() would
    // leak it, because finished would not come.
    auto* driver = new BatchDriverQt(document->context());
    for (const QString& path : paths)
        driver->addBatchFile(path);
    // Has to be connected before start(), or a run that ends quickly could emit finished unheard.
    // deleteLater waits for the event loop, so other receivers of the signal can still use the
    // driver.
    QObject::connect(driver, &BatchDriverQt::finished, driver, &QObject::deleteLater);
    if (session.environment().batchStarted)
        session.environment().batchStarted(*driver);
    driver->start();
    return 0;
}

// The body of cls and quit. It keeps both names in the table, and so in the help and the name
// lists, while the clearing and closing themselves are not done here.
int nothing(lua_State*, ConsoleSession&) { return 0; }

int cd(lua_State* state, ConsoleSession& session)
{
    QString path;
    // The count is tested first, so the text is read only when there is exactly one argument; the
    // same condition fills path as a side effect. load and run use this form too.
    if (ConsoleArguments::count(state) != 1 || !ConsoleArguments::text(state, 1, path)) {
        usage(session, "cd");
        return 0;
    }
    consoleDirectory() = QFileInfo(path).absoluteFilePath();
    session.engine().print(tr("current folder: %1").arg(consoleDirectory()));
    return 0;
}

int pwd(lua_State* state, ConsoleSession& session)
{
    if (ConsoleArguments::count(state) != 0) {
        usage(session, "pwd");
        return 0;
    }
    session.engine().print(QFileInfo(consoleDirectory()).absoluteFilePath());
    return 0;
}

int help(lua_State* state, ConsoleSession& session)
{
    QString name;
    // An argument that is not text, as in help(nil), falls through to the full list, while
    // help(12) looks for a command named "12".
    if (ConsoleArguments::count(state) >= 1 && ConsoleArguments::text(state, 1, name)) {
        const QString line = ConsoleCommands::helpLine(name);
        session.engine().print(line.isEmpty() ? tr("no command %1: help() lists them").arg(name) : line);
        return 0;
    }
    session.engine().print(QStringLiteral("Command list (help(\"name\") for one):"));
    for (const QString& command : ConsoleCommands::publicNames())
        session.engine().print(QLatin1Char('\t') + ConsoleCommands::helpLine(command));
    return 0;
}

int hello(lua_State*, ConsoleSession& session)
{
    session.engine().print(QStringLiteral("Hi There!"));
    return 0;
}

int printSettings(lua_State* state, ConsoleSession& session)
{
    SettingsQt* settings = settingsOf(session);
    if (!settings)
        return 0;
    // Only the settings store is needed to list the categories, so this case comes after the store
    // is fetched and before any argument is read.
    if (ConsoleArguments::count(state) < 1) {
        usage(session, "printSettings");
        session.engine().print(QStringLiteral("categories:"));
        for (const QString& category : settings->categories())
            session.engine().print(QStringLiteral("    ") + category);
        session.engine().print(QString());
        return 0;
    }
    QString text;
    if (!ConsoleArguments::text(state, 1, text)) {
        session.engine().print(QStringLiteral("invalid settings category name"));
        return 0;
    }
    const QString category = settingsCategory(text);
    // A missing second argument reads as false, so hidden settings stay out unless they are asked
    // for.
    const bool showHidden = ConsoleArguments::flag(state, 2);
    const QStringList keys = settings->categoryKeys(category);
    // An unknown category is recognised by having no keys; a category that exists but is empty
    // gets the same message.
    if (keys.isEmpty()) {
        session.engine().print(QStringLiteral("invalid settings category name"));
        return 0;
    }
    for (const QString& key : keys) {
        if (settings->isHidden(category, key) && !showHidden)
            continue;
        session.engine().print(key + QStringLiteral(" = ") +
                               settings->value(category + QLatin1Char('/') + key).toString());
    }
    return 0;
}

int setOpacity(lua_State* state, ConsoleSession& session)
{
    if (ConsoleArguments::count(state) < 1) {
        usage(session, "setOpacity");
        return 0;
    }
    double amount = ConsoleArguments::number(state, 1);
    // A script can pass NaN, for instance as 0/0. std::max(0.5, NaN) yields 0.5, so without this
    // test such a value would give the most transparent window instead of an opaque one.
    if (std::isnan(amount))
        amount = 1.0;
    // Clamps to the range from 0.5 to 1, so the console cannot be made invisible: 0.2 becomes 0.5,
    // 3 becomes 1 and 0.8 stays. Text that is no number was read as 0 and also ends at 0.5.
    const double opacity = std::min(1.0, std::max(0.5, amount));
    session.host().setConsoleOpacity(opacity);
    session.engine().print(tr("opacity %1").arg(opacity));
    return 0;
}

int setSettings(lua_State* state, ConsoleSession& session)
{
    if (ConsoleArguments::count(state) < 3) {
        usage(session, "setSettings");
        return 0;
    }
    QString category, property, value;
    if (!ConsoleArguments::text(state, 1, category)) {
        session.engine().print(QStringLiteral("error: invalid argument for `category`: string required."));
        return 0;
    }
    category = settingsCategory(category);
    if (!ConsoleArguments::text(state, 2, property)) {
        session.engine().print(QStringLiteral("error: invalid argument for `property`: string required."));
        return 0;
    }
    // Numbers are accepted and stored as their text, 3 as "3". A Lua boolean is not text and is
    // refused, so a script has to write "true" in quotes.
    if (!ConsoleArguments::text(state, 3, value)) {
        session.engine().print(QStringLiteral("error: invalid argument for `value`"));
        return 0;
    }
    const bool forceCreation = ConsoleArguments::flag(state, 4);
    SettingsQt* settings = settingsOf(session);
    if (!settings)
        return 0;
    // Keeps a misspelt name from silently creating a new setting. The fourth argument lifts this
    // test only; the range test below applies to forced settings as well.
    if (!forceCreation && !settings->contains(category.toStdString(), property.toStdString())) {
        session.engine().print(tr("error: no setting %1/%2; nothing stored (a fourth argument true creates it)")
                                   .arg(category, property));
        return 0;
    }
    if (!settings->isValueInRange(category, property, value)) {
        // The three texts are filled in by one call, which replaces all markers in a single pass.
        // With chained calls, a value that itself contains "%2" would be filled in again by the
        // next one.
        session.engine().print(tr("error: %1 is out of the range of %2/%3; nothing stored").arg(value, category, property));
        return 0;
    }
    settings->setValue(category.toStdString(), property.toStdString(), value.toStdString());
    session.engine().print(QStringLiteral("-> ok"));
    return 0;
}

int save(lua_State* state, ConsoleSession& session)
{
    const int count = ConsoleArguments::count(state);
    if (count > 1) {
        usage(session, "save");
        return 0;
    }
    WorkspaceDocument* document = projectOf(session);
    if (!document)
        return 0;
    QString path;
    // With no argument the text is not read at all, and path is then taken from the project;
    // save(true) ends here with the error.
    if (count == 1 && !ConsoleArguments::text(state, 1, path)) {
        session.engine().print(QStringLiteral("error: invalid argument for `file_path`: string required."));
        return 0;
    }
    if (count == 0)
        path = document->filePath();
    // Only the project's own file can be skipped as up to date; an unchanged project is still
    // written when another path is given. The paths are compared as text, so another spelling of
    // the same file also saves. A new project without changes has an empty path on both sides and
    // ends here, not at the missing-file error below.
    if (path == document->filePath() && !document->isChanged()) {
        session.engine().print(QStringLiteral("nothing to save..."));
        return 0;
    }
    if (path.isEmpty()) {
        session.engine().print(tr("error: the project has no file yet: save <file_path>"));
        return 0;
    }
    SaveResult result;
    {
        // The block ends the progress display before the outcome is printed; result is declared
        // outside it for that reason.
        VeskCore::ProgressScope progress(document->context().progress(), tr("Saving...").toStdString());
        result = document->save(path, true, true);
    }
    if (!result.ok)
        session.engine().print(tr("error: save failed - %1").arg(QString::fromStdString(result.reason)));
    else
        session.engine().print(tr("saved to %1").arg(QFileInfo(path).absoluteFilePath()));
    return 0;
}

int load(lua_State* state, ConsoleSession& session)
{
    QString path;
    if (ConsoleArguments::count(state) != 1 || !ConsoleArguments::text(state, 1, path)) {
        usage(session, "load");
        return 0;
    }
    // Tested before the question about unsaved changes, so a mistyped path or a folder does not
    // bother the user with it.
    if (!QFileInfo(path).isFile()) {
        session.engine().print(QStringLiteral("load failed - file not found"));
        return 0;
    }
    WorkspaceDocument* document = projectOf(session);
    if (!document)
        return 0;
    if (document->isChanged()) {
        const auto& ask = session.environment().askToSaveChanges;
        // Without a callback nobody can agree to dropping the changes, so an unset one counts as a
        // refusal.
        if (!ask || !ask()) {
            session.engine().print(tr("load cancelled - the open project is kept"));
            return 0;
        }
    }
    bool loaded = false;
    {
        VeskCore::ProgressScope progress(document->context().progress(), tr("Loading...").toStdString());
        // The open document object loads the file into itself, so the session's pointer to it
        // remains the one to use afterwards.
        loaded = document->load(path, true);
    }
    if (!loaded)
        session.engine().print(tr("error: load failed - %1 is not a project that can be read").arg(path));
    else
        session.engine().print(tr("loaded %1").arg(QFileInfo(path).absoluteFilePath()));
    return 0;
}

// Scripts that run scripts (themselves, too) stop at this depth instead of
// exhausting the stack.
constexpr int kMaxScriptDepth = 16;

int run(lua_State* state, ConsoleSession& session)
{
    // Shared by all nested calls: a script line that calls run comes back here through Lua as a
    // fresh call, so a local variable could not count the levels.
    static int depth = 0;
    QString path;
    if (ConsoleArguments::count(state) != 1 || !ConsoleArguments::text(state, 1, path)) {
        usage(session, "run");
        return 0;
    }
    QFile file(path);
    if (!file.exists()) {
        session.engine().print(tr("run failed - file not found"));
        return 0;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        session.engine().print(tr("run failed - failed to read script file"));
        return 0;
    }
    const ConsoleScript script = ConsoleScript::parse(file.readAll(), ConsoleCommands::names());
    file.close();
    if (!script.ok()) {
        session.engine().print(script.error);
        session.engine().print(QString());
        return 0;
    }
    // Every line must load as Lua, as the console will evaluate it, before
    // the first one runs.
    for (int i = 0; i < script.lines.size(); ++i) {
        QString why;
        const QString text =
            ConsoleSession::rewriteCommandName(ConsoleScript::normalisePathSeparators(script.lines[i]));
        // Checks syntax only, so that a typing error near the end does not leave the script half
        // carried out. A script named inside this one is checked when its own run call is reached.
        if (!session.engine().compiles(text, &why)) {
            session.engine().print(tr("script error: invalid syntax at line %1: %2").arg(i).arg(why));
            session.engine().print(QString());
            return 0;
        }
    }
    // The outermost script is let in at depth 0 and the sixteenth at depth 15; the seventeenth
    // finds 16 and is refused.
    if (depth >= kMaxScriptDepth) {
        session.engine().print(tr("run failed - scripts nested deeper than %1").arg(kMaxScriptDepth));
        return 0;
    }
    // The destructor lowers the count on each way out, including an exception that guarded
    // catches. A level left standing would use up the limit for later scripts.
    struct Nesting {
        Nesting() { ++depth; }
        ~Nesting() { --depth; }
    } nesting;
    for (const QString& line : script.lines) {
        // Goes through the host, and may come back into run. The first line that fails ends the
        // script; what earlier lines did is kept.
        if (!session.host().runScriptLine(line)) {
            // An interrupted line also counts as not executed, but the stop was asked for, so it
            // ends without an error message.
            if (session.engine().interruptRequested())
                return 0;
            session.engine().print(tr("script error: failed to execute:\n%1").arg(line));
            session.engine().print(QString());
            return 0;
        }
    }
    return 0;
}

int crashtest1(lua_State*, ConsoleSession&)
{
    // Thrown once Lua has returned: Lua's C frames cannot carry it.
    if (QCoreApplication* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, [] { throw 0; }, Qt::QueuedConnection);
    return 0;
}

int crashtest2(lua_State*, ConsoleSession&)
{
    // The wait keeps the throw on the worker: nothing reaches Lua.
    (void)waitForJob([] { throw 1; });
    return 0;
}

// This and the three functions below only adapt a member function to the signature guarded needs.
// The tools object lives for one call, so it can keep nothing between commands.
int mob(lua_State* state, ConsoleSession& session)
{
    ConsoleExperimentalTools tools(session);
    tools.mob(state);
    return 0;
}

int baplanarassumption(lua_State* state, ConsoleSession& session)
{
    ConsoleExperimentalTools tools(session);
    tools.baPlanarAssumption(state);
    return 0;
}

int pointstoobjectdistance(lua_State* state, ConsoleSession& session)
{
    ConsoleExperimentalTools tools(session);
    tools.pointsToObjectDistance(state);
    return 0;
}

int purgemaskedtriangles(lua_State* state, ConsoleSession& session)
{
    ConsoleExperimentalTools tools(session);
    tools.purgeMaskedTriangles(state);
    return 0;
}

// One row of the command table. A null help keeps the name callable but hides it from helpLine.
struct Entry {
    const char* name;
    lua_CFunction function;
    // Its call in the console's syntax and what it does; aliases and
    // developer tools have none.
    const char* help;
};

// The position of "help" splits the table. A new public command goes before it and needs a help
// text, or help() prints an empty line for it; an alias or developer tool goes after it with a
// null help. Lua's globals are case-sensitive, which is why the lower-case spellings have rows of
// their own.
const Entry kCommands[] = {
    {"batch", guarded<batch>, "batch(\"a.batch\", ...)  runs batch files in the background"},
    {"cls", guarded<nothing>, "cls  clears the window (variables stay)"},
    {"cd", guarded<cd>, "cd(\"folder\")  changes the current folder"},
    {"pwd", guarded<pwd>, "pwd()  shows the current folder"},
    {"commandlist", guarded<help>, "commandlist()  lists the commands, as help() does"},
    {"hello", guarded<hello>, "hello()  says hello"},
    {"printSettings", guarded<printSettings>,
     "printSettings(\"Workspace\", true)  shows a category's settings (true: the hidden ones too); "
     "printSettings() lists the categories"},
    {"setOpacity", guarded<setOpacity>, "setOpacity(0.8)  sets the window's opacity, 0.5 to 1"},
    {"setSettings", guarded<setSettings>,
     "setSettings(\"Workspace\", \"Key\", \"value\", true)  changes a setting (true: creates it)"},
    {"save", guarded<save>, "save() or save(\"file.cvn\")  saves the project to its file, or to the one named"},
    {"load", guarded<load>, "load(\"file.cvn\")  opens a project"},
    {"quit", guarded<nothing>, "quit  closes the console"},
    {"run", guarded<run>, "run(\"script.txt\")  runs a file of commands, one a line"},
    {"help", guarded<help>, "help() or help(\"save\")  lists the commands, or says what one does"},
    {"setsettings", guarded<setSettings>, nullptr},
    {"printsettings", guarded<printSettings>, nullptr},
    {"crashtest1", guarded<crashtest1>, nullptr},
    {"crashtest2", guarded<crashtest2>, nullptr},
    {"mob", guarded<mob>, nullptr},
    {"baplanarassumption", guarded<baplanarassumption>, nullptr},
    {"pointstoobjectdistance", guarded<pointstoobjectdistance>, nullptr},
    {"purgemaskedtriangles", guarded<purgemaskedtriangles>, nullptr},
};

} // namespace

namespace ConsoleCommands {

const QStringList& names()
{
    // Built at the first call and kept, so the returned reference stays valid for callers that
    // hold on to it.
    static const QStringList all = [] {
        QStringList list;
        for (const Entry& entry : kCommands)
            list << QString::fromLatin1(entry.name);
        return list;
    }();
    return all;
}

const QStringList& publicNames()
{
    // The position of "help" plus one is the number of names taken: it stands at index 13, which
    // gives 14 names. Were it missing, indexOf would give -1 and the list would be empty.
    static const QStringList list = names().mid(0, names().indexOf(QStringLiteral("help")) + 1);
    return list;
}

QString helpLine(const QString& name)
{
    // Rows without help are passed over rather than ending the search, so a lower-case alias still
    // finds the text of its public spelling.
    for (const Entry& entry : kCommands)
        if (entry.help && name.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(entry.help);
    return {};
}

void registerAll(lua_State* state)
{
    for (const Entry& entry : kCommands) {
        // lua_setglobal pops the function just pushed, so the stack is left as it was found.
        lua_pushcfunction(state, entry.function);
        lua_setglobal(state, entry.name);
    }
}

} // namespace ConsoleCommands
