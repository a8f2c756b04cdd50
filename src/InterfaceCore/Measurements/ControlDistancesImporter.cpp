/*
 * Turns a text file of control point names into one undoable command that adds a distance per
 * line. Parsing and matching are separate stages: parse checks the whole text without looking at
 * the document, then importFromTxt looks up the names and builds the distances. The command is
 * created only after every name has matched, so an error at either stage returns a result with
 * count 0 and no command.
 */
#include "InterfaceCore/Measurements/ControlDistancesImporter.h"

#include <algorithm>

#include <QCoreApplication>
#include <QIODevice>

#include "Commands/AddDistanceCommand.h"
#include "Commands/BatchCommand.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Utils/TextFields.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDistance.h"
#include "Workspace/WorkspaceDocument.h"

namespace {

const char* const kErrorPrefix = "Import Control Distances error: ";

// True for an empty line as well, and for one of separators only, such as ";;,".
bool isBlank(const std::string& line)
{
    return std::all_of(line.begin(), line.end(), [](char c) { return VeskCore::isTextFieldSeparator(c) || c == '\r'; });
}

} // namespace

ControlDistancesImporter::Parsed ControlDistancesImporter::parse(const std::string& text)
{
    Parsed parsed;
    // An upper bound, since blank lines count too: "A,B" and "C,D", each with a line end, give 3.
    // It serves both as the limit check and as the size to reserve.
    const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    if (lines > kMaxDistances) {
        parsed.error = "The file has " + std::to_string(lines) + " lines; at most " +
                       std::to_string(kMaxDistances) + " distances are read";
        return parsed;
    }
    parsed.names.reserve(lines);
    parsed.lines.reserve(lines);
    std::size_t start = 0;
    // The <= gives the text behind the last line end its own pass, empty or not. After that start
    // is size + 1, which ends the loop. The number also advances over blank lines, so messages
    // match the line numbers of an editor.
    for (std::size_t number = 1; start <= text.size(); ++number) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // The terminator is not part of the last field.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (isBlank(line))
            continue;
        std::vector<std::string> fields = VeskCore::splitTextFieldsPerRun(line);
        VeskCore::splitQuotedFields(fields, 3);
        const std::string where = "line " + std::to_string(number);
        if (fields.size() < 2 || fields[0].empty() || fields[1].empty()) {
            parsed.error = where + ", field " + std::to_string(fields.empty() || fields[0].empty() ? 1 : 2) +
                           ": a control point name is missing";
            // Pairs from the earlier lines are dropped, so a failed parse never hands out half a
            // file.
            parsed.names.clear();
            parsed.lines.clear();
            return parsed;
        }
        parsed.names.emplace_back(fields[0], fields[1]);
        parsed.lines.push_back(number);
    }
    return parsed;
}

ControlDistancesImporter::Result ControlDistancesImporter::importFromTxt(QIODevice* device) const
{
    Result result;
    const QVector<WorkspaceControlPointPtr> points = mDocument.controlPoints();
    if (points.isEmpty()) {
        result.error = "Trying to import Control Distances from a file with no control points in the workspace.";
        VeskCore::logLine(kErrorPrefix, result.error);
        return result;
    }
    if (!device) {
        result.error = "No file to read";
        return result;
    }
    const QByteArray bytes = device->readAll();
    // Built with an explicit length, so a zero byte in the file does not cut the text short.
    const Parsed parsed = parse(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!parsed.ok()) {
        result.error = parsed.error;
        VeskCore::logLine(kErrorPrefix, result.error);
        return result;
    }

    // A linear search: if several control points share a name, the first in the document's order
    // is taken.
    const auto find = [&points](const std::string& name) {
        for (const WorkspaceControlPointPtr& point : points)
            if (point && point->getName() == name)
                return point;
        return WorkspaceControlPointPtr();
    };
    std::vector<WorkspaceDistancePtr> distances;
    distances.reserve(parsed.names.size());
    for (std::size_t k = 0; k < parsed.names.size(); ++k) {
        const WorkspaceControlPointPtr first = find(parsed.names[k].first);
        const WorkspaceControlPointPtr second = find(parsed.names[k].second);
        if (!first || !second) {
            // When both names are unknown, the message gives the first one, as field 1.
            result.error = "One or more control points were not found during import (line " +
                           std::to_string(parsed.lines[k]) + ", field " + (first ? "2" : "1") + ": \"" +
                           (first ? parsed.names[k].second : parsed.names[k].first) + "\").";
            VeskCore::logLine(kErrorPrefix, result.error);
            return result;
        }
        WorkspaceDistancePtr distance(new WorkspaceDistance);
        distance->setFirstControlPoint(first);
        distance->setSecondControlPoint(second);
        distances.push_back(distance);
    }
    // A file of blank lines only is no error: count is 0, error is empty and command stays null,
    // so callers must test command before using it.
    if (!distances.empty()) {
        auto* batch =
            new BatchCommand(QCoreApplication::translate("QCoreApplication", "Import Control Distances"), false);
        for (const WorkspaceDistancePtr& distance : distances)
            batch->addCommand(new AddDistanceCommand(&mDocument, distance));
        result.command = batch;
    }
    // Can't overflow, because parse accepts at most kMaxDistances lines.
    result.count = static_cast<int>(distances.size());
    VeskCore::logLine(static_cast<long long>(result.count), " Control Distances were imported from file.");
    return result;
}
