/*
 * Exports control-point measurements, coordinates and distances as lines of tab-separated text.
 * write selects the kind of record and runs one LineWriter over the device, while the free
 * functions walk the document and chain name and number calls, closing each record with endLine.
 * writeFile takes the same path into memory and hands the bytes to an atomic file write only once
 * formatting has succeeded. Points without three coordinates and incomplete measurements produce
 * no line.
 */
#include "InterfaceCore/ControlPoints/ControlPointsTextWriter.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <QCoreApplication>
#include <QIODevice>
#include <QLocale>
#include <QBuffer>
#include <QFile>
#include <QTextStream>

#include "VeskCore/InputOutput/AtomicOutputFile.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDistance.h"
#include "Workspace/WorkspaceDocument.h"

namespace {

// Builds a line field by field: name and number return the writer for chaining, and mFirst decides
// whether a tab is due. endLine must close each record, or the next one continues on the same
// line. The device must outlive the writer, which keeps a pointer to it through the stream.
class LineWriter {
public:
    explicit LineWriter(QIODevice& device) : mStream(&device)
    {
        // Encoding and locale are fixed so that the file does not vary with the user's system, for
        // instance by a decimal comma.
        mStream.setCodec("UTF-8");
        mStream.setLocale(QLocale::c());
        mStream.setRealNumberNotation(QTextStream::ScientificNotation);
        mStream.setRealNumberPrecision(8);
    }
    LineWriter& name(const QString& text)
    {
        separate();
        mStream << '"' << text << '"';
        return *this;
    }
    LineWriter& name(const std::string& text) { return name(QString::fromStdString(text)); }
    // Eight digits after the point, more for map coordinates: a tenth of a
    // millimetre at any magnitude.
    LineWriter& number(double value)
    {
        separate();
        const double magnitude = std::abs(value);
        // The decade of the value; below 1 and for non-finite values it is 0, as the logarithm
        // could not be turned into a usable int there. For 4512345.678 it is 6, giving 10 digits
        // after the point, the last worth 0.0001. For 123.4 it is 2, and the minimum of 8 applies.
        const int exponent = magnitude >= 1 && std::isfinite(magnitude) ? int(std::floor(std::log10(magnitude))) : 0;
        // Set anew for each number, since the previous one may have raised it.
        mStream.setRealNumberPrecision(std::max(8, exponent + 4));
        mStream << value;
        return *this;
    }
    void endLine()
    {
        mStream << '\n';
        mFirst = true;
    }
    // The stream buffers its text, so a failed write to the device may show only after the flush.
    // Call this last and use its answer as the outcome.
    bool finish()
    {
        mStream.flush();
        return mStream.status() == QTextStream::Ok;
    }

private:
    void separate()
    {
        if (!mFirst)
            mStream << '\t';
        mFirst = false;
    }
    QTextStream mStream;
    bool mFirst = true;
};

void writeObservationLines(const WorkspaceDocument& document, LineWriter& out)
{
    // Measurements refer to engine cameras; the file names the workspace
    // camera that holds each.
    std::map<const DozuViD::Camera*, std::string> cameraNames;
    for (const WorkspaceCameraPtr& camera : document.getCameras(true))
        if (camera->getCamera())
            cameraNames[camera->getCamera().get()] = camera->getName();
    for (const WorkspaceControlPointPtr& point : document.controlPoints()) {
        const auto& cameras = point->measurementCameras();
        const auto& positions = point->measurementPoints();
        // Cameras and positions are parallel lists; the loop stops at the shorter one.
        for (std::size_t i = 0; i < cameras.size() && i < positions.size(); ++i) {
            if (!cameras[i] || positions[i].size() < 2)
                continue;
            // A measuring camera that no workspace camera holds is written under its own engine
            // name.
            const auto known = cameraNames.find(cameras[i].get());
            out.name(point->getName())
                .name(known != cameraNames.end() ? known->second : cameras[i]->getName())
                .number(positions[i](0))
                .number(positions[i](1))
                .endLine();
        }
    }
}

void writePointLines(const WorkspaceDocument& document, bool known, LineWriter& out)
{
    for (const WorkspaceControlPointPtr& point : document.controlPoints()) {
        const Eigen::VectorXd& xyz = known ? point->knownCoordinates() : point->position();
        if (xyz.size() != 3)
            continue;
        out.name(point->getName()).number(xyz(0)).number(xyz(1)).number(xyz(2)).endLine();
    }
}

void writeDistanceLines(const WorkspaceDocument& document, LineWriter& out)
{
    for (const WorkspaceDistancePtr& distance : document.distances())
        out.name(distance->firstName()).name(distance->secondName()).number(distance->length()).endLine();
}

} // namespace

// True for a document without control points.
bool ControlPointsTextWriter::hasAllKnownCoordinates() const
{
    for (const WorkspaceControlPointPtr& point : mDocument.controlPoints())
        if (!point->hasKnownCoordinates())
            return false;
    return true;
}

bool ControlPointsTextWriter::write(Record record, QIODevice& device) const
{
    if (!device.isWritable())
        return false;
    LineWriter out(device);
    switch (record) {
    case Record::Observations:
        writeObservationLines(mDocument, out);
        break;
    case Record::KnownCoordinates:
        writePointLines(mDocument, true, out);
        break;
    case Record::Positions:
        writePointLines(mDocument, false, out);
        break;
    case Record::Distances:
        writeDistanceLines(mDocument, out);
        break;
    }
    return out.finish();
}

QString ControlPointsTextWriter::writeFile(Record record, const QString& path) const
{
    // Formatting into memory first means a failure there never touches the file at path.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    std::string reason;
    // Either branch that fails leaves its cause in reason for the message below; an empty string
    // is returned only after the file write succeeds.
    if (!write(record, buffer))
        reason = "the records could not be formatted";
    else if (VeskCore::AtomicOutputFile::writeFile(QFile::encodeName(path).toStdString(), bytes.constData(),
                                                   std::size_t(bytes.size()), &reason))
        return {};
    return QCoreApplication::translate("ControlPointsTextWriter", "Cannot write %1: %2")
        .arg(path, QString::fromStdString(reason));
}
