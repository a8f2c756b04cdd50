#pragma once
// The process-wide logger. A statement is beginLine, insertions, endLine:
//   Logger::instance().beginLine();
//   Logger::instance() << "Loaded " << n << " cameras" << "";
//   Logger::instance().endLine(true);
// The logger formats; listeners receive the text piece by piece.
#include <cstddef>
#include <initializer_list>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "VeskCore/Threads/Mutex.h"

namespace VeskCore {

class LogListener {
public:
    virtual ~LogListener() = default;
    // One piece of text, valid only during the call.
    virtual void write(const char* text) = 0;
    // Whether the lines written for developers (beginDeveloperLine: the
    // assertion lines with their source and line) reach this listener. The
    // user's log in the window leaves them to the log file.
    virtual bool receivesDeveloperLines() const { return true; }
};

// Writes pieces to a stream it does not own (standard output when null).
class LogListenerOStream : public LogListener {
public:
    explicit LogListenerOStream(std::ostream* stream = nullptr) : mStream(stream) {}
    void write(const char* text) override;
    ~LogListenerOStream() override = default;

private:
    std::ostream* mStream;
};

class LogPrefixProvider {
public:
    virtual ~LogPrefixProvider() = default;
    virtual std::string getPrefix() = 0;
};

class Logger {
public:
    static Logger& instance();

    void beginLine();
    // A line for developers: only the listeners that receive developer
    // lines get its pieces.
    void beginDeveloperLine();
    void beginMutedLine();
    void endLine(bool newline);

    Logger& operator<<(const char* text);
    Logger& operator<<(const std::string& text);
    Logger& operator<<(int value);
    Logger& operator<<(unsigned int value);
    Logger& operator<<(long value);
    Logger& operator<<(unsigned long value);
    Logger& operator<<(long long value);
    Logger& operator<<(unsigned long long value);
    Logger& operator<<(float value);
    Logger& operator<<(double value);
    template <std::size_t N>
    Logger& operator<<(const char (&text)[N])
    {
        return *this << static_cast<const char*>(text);
    }
    template <std::size_t N>
    Logger& operator<<(char (&text)[N])
    {
        return *this << static_cast<const char*>(text);
    }
    Logger& operator<<(char* text) { return *this << static_cast<const char*>(text); }
    // Any other value with a stream output operator (Eigen expressions).
    template <class T>
    Logger& operator<<(const T& value)
    {
        return insert(&Logger::formatValue<T>, &value);
    }

    // Thread-safe against concurrent logging.
    void addListener(LogListener* listener, int priority);
    void removeListener(LogListener* listener);

    bool setLogToFile(bool enable, const std::string& folder);
    bool setLogToDefaultFolder(bool enable);
    const std::string& getLogFilePath() const { return mFilePath; }

    void setPrecision(int precision) { mPrecision = precision; }
    void setPrefixProvider(LogPrefixProvider* provider) { mPrefixProvider = provider; }
    void setShowLineNumbers(bool show) { mShowLineNumbers = show; }
    void setShowTime(bool show) { mShowTime = show; }
    unsigned int getLineNumber() const { return mLineNumber; }

    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

private:
    Logger();

    using Formatter = void (*)(std::ostream&, const void*);
    template <class T>
    static void formatValue(std::ostream& os, const void* v)
    {
        os << *static_cast<const T*>(v);
    }
    Logger& insert(Formatter format, const void* value);
    void deliver(const char* piece);
    void sortListeners();

    std::ofstream* mFile;
    std::string mFilePath;
    std::string mOpenedPath; // file opened by the first successful enable
    LogListenerOStream* mFileListener;
    std::vector<LogListener*> mListeners;
    std::map<LogListener*, int> mPriorities;
    int mPrecision;
    unsigned int mLineNumber;
    Mutex mMutex;
    bool mMuted;
    bool mDeveloperLine = false;
    bool mShowLineNumbers;
    bool mShowTime;
    char mTimeStamp[256];
    LogPrefixProvider* mPrefixProvider;
    bool mLineStart;
};

// Writes one whole line made of the given pieces, closed by the empty text.
template <class... Args>
void logLine(const Args&... args)
{
    Logger& log = Logger::instance();
    log.beginLine();
    (void)std::initializer_list<int>{((void)(log << args), 0)...};
    log << "";
    log.endLine(true);
}

} // namespace VeskCore
