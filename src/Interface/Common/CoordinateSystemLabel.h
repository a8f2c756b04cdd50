#pragma once
// One line naming the project's coordinate system and unit of measurement
// ("Coordinate system: WGS 84 / UTM zone 11N (EPSG:32611), unit: m"),
// following the document.
#include <QLabel>

class WorkspaceDocument;

class CoordinateSystemLabel : public QLabel {
    Q_OBJECT
public:
    // The document (not owned) outlives the label.
    explicit CoordinateSystemLabel(WorkspaceDocument& document, QWidget* parent = nullptr);

    static QString textOf(const QString& projectionMethod, const QString& unit);

public slots:
    void refresh();

private:
    WorkspaceDocument& mDocument;
};
