#pragma once
// What one export run did: the files it wrote and, for every step that
// failed, one line naming the file and the reason. An export with any
// failure did not succeed; the caller reports the lines once, at the end.
#include <string>
#include <vector>

class ExportSummary {
public:
    void wrote(const std::string& path) { mWritten.push_back(path); }
    void fail(const std::string& line) { mFailures.push_back(line); }
    // Adds the other run's files and failures.
    void merge(const ExportSummary& other);

    bool succeeded() const { return mFailures.empty(); }
    const std::vector<std::string>& written() const { return mWritten; }
    const std::vector<std::string>& failures() const { return mFailures; }
    // The failure lines, one per line; empty on success. Beyond maxLines
    // the rest is counted in a last line.
    std::string message(std::size_t maxLines = 20) const;

private:
    std::vector<std::string> mWritten;
    std::vector<std::string> mFailures;
};
