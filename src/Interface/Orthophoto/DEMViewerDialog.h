#pragma once
// Shows an elevation model (a TIFF of one altitude per pixel, optionally
// with a validity channel) on a blue-to-red ramp whose interval a two-handle
// colour bar chooses; an orthophoto of the same size shades it; drawing
// elements projected into it, or else the model's own level curves at round
// heights (DemLevelCurves), appear as white lines two screen pixels wide;
// the status bar reads the easting and northing (when georeferenced) and the
// altitude under the mouse; the picture with a legend can be saved.
// Reading, rendering and saving run on workers behind the progress display;
// a file that cannot be read is reported and the viewer keeps what it
// showed.
#include <memory>

#include <QDialog>
#include <QTransform>
#include <QVector>

#include "Interface/Common/InterfaceServices.h"
#include "InterfaceCore/Dem/DEMRenderer.h"
#include "InterfaceCore/Dem/ProjectedDrawingElement.h"

class DEMViewerGraphicsView;
class GraphicsImageItem;
class QGraphicsPathItem;
class QAction;
class QGraphicsScene;
class QLabel;
class QMimeData;
class RangeSliderGraphicsItem;
namespace cimg_library {
template <typename T>
struct CImg;
}

class DEMViewerDialog : public QDialog {
    Q_OBJECT
public:
    DEMViewerDialog(const InterfaceServices& services, QWidget* parent = nullptr);
    ~DEMViewerDialog() override;

    QSize sizeHint() const override { return QSize(1280, 720); }

    void openFile(const QString& path);
    void loadOrthophoto(const QString& path);
    void loadWorldFile(const QString& path);
    void setLevelCurves(const QVector<ProjectedDrawingElement>& curves);
    void clearOrthophoto();
    void renderImage();
    void exportColorImage(const QString& fileName);

    bool isDemLoaded() const;
    bool hasOrthophoto() const;
    int demWidth() const;
    int demHeight() const;
    bool isGeoreferenced() const { return mGeoreferenced; }
    // Image point (u, v), (0, 0) the top-left pixel's corner, to the world.
    const QTransform& pixelToWorld() const { return mPixelToWorld; }
    float lowestAltitude() const { return mLowest; }
    float highestAltitude() const { return mHighest; }
    RangeSliderGraphicsItem* colorBar() const { return mColorBar; }
    DEMViewerGraphicsView* view() const { return mView; }
    QLabel* altitudeLabel() const { return mAltitude; }
    // "E 555000.000  N 3720000.000" under the mouse; empty unless
    // georeferenced.
    QLabel* positionLabel() const { return mPosition; }
    GraphicsImageItem* pictureItem() const { return mPicture; }
    const QVector<QGraphicsPathItem*>& levelCurveItems() const { return mLevelCurveItems; }

public slots:
    void browseAndOpenFile();
    void browseAndLoadWorldFile();
    void browseAndLoadOrthophoto();
    void showLevelCurves(bool show);
    void browseAndExportColorImage();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void updateActions();
    void updateItemsVisibility();
    // The renderer's options of the view: orthophoto, unit, the bar's range.
    DEMRenderer::Options viewOptions() const;
    void clearLevelCurveItems();
    // The first local .tif/.tiff file (suffix as written) of the data.
    static QString droppedDem(const QMimeData* data);

    InterfaceServices mServices;
    std::unique_ptr<DEMRenderer> mRenderer;
    QGraphicsScene* mScene;
    RangeSliderGraphicsItem* mColorBar;
    GraphicsImageItem* mPicture;
    DEMViewerGraphicsView* mView;
    QLabel* mAltitude;
    QLabel* mPosition;
    QAction* mOpen;
    QAction* mLoadWorld;
    QAction* mLoadOrthophoto;
    QAction* mClearOrthophoto;
    QAction* mClose;
    QAction* mShowLevelCurves;
    QAction* mExport;
    std::unique_ptr<cimg_library::CImg<float>> mDem;
    std::unique_ptr<cimg_library::CImg<float>> mOrthophoto;
    float mLowest = 3.4028235e38f;
    float mHighest = -3.4028235e38f;
    QTransform mPixelToWorld;
    bool mGeoreferenced = false;
    QVector<ProjectedDrawingElement> mLevelCurves;
    QVector<QGraphicsPathItem*> mLevelCurveItems;
    // A job runs: no other starts and the window stays open.
    bool mBusy = false;
};
