#pragma once
// Writes the project's control points and distances as text: one record
// per line ending in '\n', fields separated by a tab, names in double
// quotes, reals in scientific notation with 8 digits, UTF-8, C locale.
// Each writer reports whether every byte reached the device.
class QIODevice;
class QString;
class WorkspaceDocument;

class ControlPointsTextWriter {
public:
    enum class Record { Observations, KnownCoordinates, Positions, Distances };

    explicit ControlPointsTextWriter(const WorkspaceDocument& document) : mDocument(document) {}

    // Per control point and photograph that measures it: the point's name,
    // the camera's name, x, y.
    bool writeObservations(QIODevice& device) const { return write(Record::Observations, device); }
    // Per control point: the name and its known coordinates X, Y, Z.
    bool writeCoordinates(QIODevice& device) const { return write(Record::KnownCoordinates, device); }
    // Per control point: the name and its computed position X, Y, Z.
    bool writePositions(QIODevice& device) const { return write(Record::Positions, device); }
    // Per distance: the names of both ends and the length.
    bool writeDistances(QIODevice& device) const { return write(Record::Distances, device); }
    // No control point lacks a known coordinate (NaN or missing).
    bool hasAllKnownCoordinates() const;

    bool write(Record record, QIODevice& device) const;
    // The records into a new file at path; empty on success, else why the
    // file could not be written (the partial file is not left behind).
    QString writeFile(Record record, const QString& path) const;

    // ---- Aliases: other names of operations above ----
    bool write2DMeasurements(QIODevice& device) const { return writeObservations(device); }
    bool writeKnownCoordinates(QIODevice& device) const { return writeCoordinates(device); }
    // ---- end of aliases ----

private:
    const WorkspaceDocument& mDocument;
};
