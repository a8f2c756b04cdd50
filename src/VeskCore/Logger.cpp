/*
 * Builds log lines piece by piece and passes each piece to the listeners in priority order.
 * Beginning a line locks the mutex and endLine unlocks it, so one thread owns the whole statement
 * and the line flags rely on that lock; each begin needs exactly one endLine. The insertion
 * operators choose a formatter for their type and call insert, which formats the piece and hands
 * it to deliver. The log file is an ordinary listener, attached by setLogToFile.
 */
#include "VeskCore/Logger.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace VeskCore {

void LogListenerOStream::write(const char* text)
{
    std::ostream& os = mStream ? *mStream : std::cout;
    os << text;
    os.flush();
}

Logger& Logger::instance()
{
    // Never destroyed: listeners and late log lines from static destructors
    // of other units stay safe.
    static Logger* logger = new Logger;
    return *logger;
}

Logger::Logger()
    : mFile(new std::ofstream), mFileListener(nullptr), mPrecision(0), mLineNumber(0), mMuted(false),
      mShowLineNumbers(false), mShowTime(true), mTimeStamp{}, mPrefixProvider(nullptr), mLineStart(false)
{
}

Logger::~Logger()
{
    // The listener goes before mFile because it holds a pointer to that stream.
    if (mFileListener) {
        removeListener(mFileListener);
        delete mFileListener;
    }
    delete mFile;
}

void Logger::beginLine()
{
    mMutex.lock();
    mLineStart = true;
    mMuted = false;
    mDeveloperLine = false;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Taken once per line, so the time shown is when the line began, however late its first piece
    // comes.
    std::strftime(mTimeStamp, sizeof mTimeStamp, "[%H:%M:%S]", &local);
}

void Logger::beginDeveloperLine()
{
    beginLine();
    mDeveloperLine = true;
}

// Takes the mutex like any other line, because endLine unlocks in both cases. Insertions are then
// ignored, and the line neither reaches a listener nor raises the line number.
void Logger::beginMutedLine()
{
    mMutex.lock();
    mLineStart = true;
    mMuted = true;
    mDeveloperLine = false;
}

void Logger::endLine(bool newline)
{
    if (mMuted) {
        mMuted = false;
        mMutex.unlock();
        return;
    }
    mLineStart = false;
    // Must precede the reset of mDeveloperLine, so the line end reaches the same listeners as the
    // text did.
    deliver(newline ? "\n" : "");
    mDeveloperLine = false;
    ++mLineNumber;
    mFile->flush();
    mMutex.unlock();
}

void Logger::deliver(const char* piece)
{
    // Index loop: a listener may be removed from inside write on this thread.
    for (std::size_t i = 0; i < mListeners.size(); ++i)
        if (!mDeveloperLine || mListeners[i]->receivesDeveloperLines())
            mListeners[i]->write(piece);
}

Logger& Logger::insert(Formatter format, const void* value)
{
    if (mMuted)
        return *this;
    // A new stream for each piece keeps formatting changes from leaking into the next one. The
    // classic locale prints 1234567 without group separators.
    std::ostringstream out;
    out.imbue(std::locale::classic());
    // Only the first piece carries the line's prefix, in one string with its text. With line
    // number 7 and both fields shown at 09:05:03, "Loaded " is delivered as "7 [09:05:03] Loaded
    // ".
    if (mLineStart) {
        if (mPrefixProvider)
            out << mPrefixProvider->getPrefix();
        if (mShowLineNumbers)
            out << mLineNumber << ' ';
        if (mShowTime)
            out << mTimeStamp << ' ';
    }
    // Zero or a negative precision keeps the stream's default of six significant digits.
    if (mPrecision > 0)
        out.precision(mPrecision);
    format(out, value);
    mLineStart = false;
    const std::string piece = out.str();
    deliver(piece.c_str());
    return *this;
}

namespace {
void formatCString(std::ostream& os, const void* v) { os << static_cast<const char*>(v); }
} // namespace

// A null pointer is logged as empty text, since streaming a null C string is undefined.
Logger& Logger::operator<<(const char* text) { return insert(&formatCString, text ? text : ""); }
Logger& Logger::operator<<(const std::string& text) { return insert(&formatValue<std::string>, &text); }
Logger& Logger::operator<<(int value) { return insert(&formatValue<int>, &value); }
Logger& Logger::operator<<(unsigned int value) { return insert(&formatValue<unsigned int>, &value); }
Logger& Logger::operator<<(long value) { return insert(&formatValue<long>, &value); }
Logger& Logger::operator<<(unsigned long value) { return insert(&formatValue<unsigned long>, &value); }
Logger& Logger::operator<<(long long value) { return insert(&formatValue<long long>, &value); }
Logger& Logger::operator<<(unsigned long long value)
{
    return insert(&formatValue<unsigned long long>, &value);
}
Logger& Logger::operator<<(float value) { return insert(&formatValue<float>, &value); }
Logger& Logger::operator<<(double value) { return insert(&formatValue<double>, &value); }

void Logger::sortListeners()
{
    // Higher priorities come first, and the stable sort keeps listeners of equal priority in the
    // order they were added.
    std::stable_sort(mListeners.begin(), mListeners.end(), [this](LogListener* a, LogListener* b) {
        return mPriorities[a] > mPriorities[b];
    });
}

void Logger::addListener(LogListener* listener, int priority)
{
    if (!listener)
        return;
    MutexLocker lock(mMutex);
    mListeners.push_back(listener);
    // emplace does not overwrite: a listener added with priority 1 and again with 5 stays at 1 for
    // both entries.
    mPriorities.emplace(listener, priority);
    sortListeners();
}

void Logger::removeListener(LogListener* listener)
{
    MutexLocker lock(mMutex);
    auto it = std::find(mListeners.begin(), mListeners.end(), listener);
    if (it == mListeners.end())
        return;
    mListeners.erase(it);
    // A listener added twice keeps its priority while a copy remains.
    if (std::find(mListeners.begin(), mListeners.end(), listener) == mListeners.end())
        mPriorities.erase(listener);
}

bool Logger::setLogToFile(bool enable, const std::string& folder)
{
    mFilePath.clear();
    if (!enable) {
        // Only detaches the listener. The stream stays open and mFileListener stays set, so
        // enabling again continues the same file, whatever folder is then given.
        if (mFileListener)
            removeListener(mFileListener);
        return false;
    }
    if (mFileListener) {
        // Removing first keeps a repeated enable from attaching the file twice and doubling its
        // text.
        removeListener(mFileListener);
        addListener(mFileListener, 1);
        mFilePath = mOpenedPath;
        return true;
    }
    char name[1024];
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(name, sizeof name, "Log_%Y_%m_%d_%H_%M_%S.txt", &local);
    const std::string path = folder + "/" + name;
    mFile->open(path, std::ios::out | std::ios::trunc);
    if (!mFile->is_open()) {
        // Clears the failure state left by the failed open, so the stream can be used for another
        // attempt.
        mFile->clear();
        return false;
    }
    mFilePath = path;
    mOpenedPath = path;
    mFileListener = new LogListenerOStream(mFile);
    addListener(mFileListener, 1);
    return true;
}

bool Logger::setLogToDefaultFolder(bool enable)
{
    mFilePath.clear();
    std::error_code ec;
    const std::filesystem::path folder("Log");
    if (!std::filesystem::exists(folder, ec)) {
        // exists also returns false when the check itself failed; ec tells that case from a folder
        // that is merely absent.
        if (ec || !std::filesystem::create_directory(folder, ec) || ec)
            return false;
    }
    return setLogToFile(enable, "Log");
}

} // namespace VeskCore
