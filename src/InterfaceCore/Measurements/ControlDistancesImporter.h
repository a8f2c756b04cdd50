#pragma once
// Control distances from a text file: one distance a line, the names of
// its two control points and a third field that is not read, separated by
// blanks, commas, semicolons or tabs; a name with separators in double
// quotes. Every line is checked before anything is added: a short line or
// a name no control point has adds nothing at all. Blank lines are skipped.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

class QIODevice;
class UndoCommand;
class WorkspaceDocument;

class ControlDistancesImporter {
public:
    // More lines than this are refused before anything is allocated.
    static constexpr std::size_t kMaxDistances = 100000;

    struct Parsed {
        std::vector<std::pair<std::string, std::string>> names;
        std::vector<std::size_t> lines;  // the line (from 1) of each pair
        // Empty when every line was read; else what is wrong and where.
        std::string error;
        bool ok() const { return error.empty(); }
    };
    // The name pairs of the file's text; Qt-free, for any bytes.
    static Parsed parse(const std::string& text);

    struct Result {
        int count = 0;           // distances added; 0 on any error
        std::string error;
        UndoCommand* command = nullptr;  // the adds as one command; owned by the caller
    };
    explicit ControlDistancesImporter(WorkspaceDocument& document) : mDocument(document) {}
    // Reads the device to its end and matches the names with the project's
    // control points (exact, case-sensitive); the command is not pushed.
    Result importFromTxt(QIODevice* device) const;

private:
    WorkspaceDocument& mDocument;
};
