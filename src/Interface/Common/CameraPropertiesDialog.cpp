/*
 * Shows one camera's photo and data in read-only fields. The constructor builds the widgets once;
 * after that refresh rewrites their contents from the current camera, called by setCamera and by
 * the mask checkbox. The camera is held as a plain pointer, so the document's removal signal has
 * to clear it before the object goes away. The engine camera and its calibration may each be
 * absent, and the fields that depend on them then fall back to "N/A" or zero.
 */
#include "Interface/Common/CameraPropertiesDialog.h"

#include <cmath>

#include <QCheckBox>
#include <QtMath>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QTransform>
#include <QVBoxLayout>

#include "DozuViD/CameraCalibration.h"
#include "Interface/Common/TupleDisplayWidget.h"
#include "VeskCore/BitArray2d.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDocument.h"

namespace {

// Six significant digits, not six decimals: 1234.5678 becomes "1234.57", and very large or small
// values switch to exponent form.
QString cameraNumber(double value) { return QString("%1").arg(value, 0, 'g', 6); }

// The field reads "N/A" until refresh writes to it. The name becomes the object name, by which the
// widget can be found from outside.
QLineEdit* makeCameraField(QWidget* parent, const char* name)
{
    auto* field = new QLineEdit(QStringLiteral("N/A"), parent);
    field->setObjectName(name);
    field->setReadOnly(true);
    field->setAlignment(Qt::AlignCenter);
    return field;
}

TupleDisplayWidget* makeCameraTuple(QWidget* parent, const char* name)
{
    auto* tuple = new TupleDisplayWidget(parent);
    tuple->setObjectName(name);
    return tuple;
}

} // namespace

CameraPropertiesDialog::CameraPropertiesDialog(WorkspaceDocument& document, QWidget* parent) : QDialog(parent)
{
    setObjectName("CameraPropertiesDialog");
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    mImage = new QLabel(this);
    mImage->setObjectName("Photo");
    mImage->setAlignment(Qt::AlignCenter);
    mPosition = makeCameraTuple(this, "Position");
    mResolution = makeCameraTuple(this, "Resolution");
    mFocals = makeCameraTuple(this, "Focals");
    mOpticalCenter = makeCameraTuple(this, "OpticalCenter");
    mRadialDistortion = makeCameraTuple(this, "RadialDistortion");
    mTangentialDistortion = makeCameraTuple(this, "TangentialDistortion");
    mVisiblePoints = makeCameraField(this, "VisiblePoints");
    mMeanReprojectionError = makeCameraField(this, "MeanReprojectionError");
    mShowMasked = new QCheckBox(tr("Show masked"), this);
    mShowMasked->setObjectName("ShowMasked");
    mModel = makeCameraField(this, "Model");
    mSkew = makeCameraField(this, "Skew");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mImage);
    layout->addWidget(mShowMasked, 0, Qt::AlignCenter);

    auto* info = new QGroupBox(tr("Info"), this);
    auto* infoGrid = new QGridLayout(info);
    infoGrid->addWidget(new QLabel(tr("Position"), info), 0, 0);
    infoGrid->addWidget(mPosition, 0, 1);
    infoGrid->addWidget(new QLabel(tr("Resolution"), info), 1, 0);
    infoGrid->addWidget(mResolution, 1, 1);
    layout->addWidget(info);

    auto* internals = new QGroupBox(tr("Internals"), this);
    auto* internalsGrid = new QGridLayout(internals);
    // The order here is the order on screen, since the grid row is counted while looping. The <br>
    // in a label makes QLabel treat the text as rich text and break the line.
    const std::pair<QString, QWidget*> rows[] = {
        {tr("Model"), mModel},
        {tr("Skew"), mSkew},
        {tr("Focals"), mFocals},
        {tr("Optical<br>Center"), mOpticalCenter},
        {tr("Radial<br>Distortion"), mRadialDistortion},
        {tr("Tangential<br>Distortion"), mTangentialDistortion},
    };
    int row = 0;
    for (const auto& entry : rows) {
        internalsGrid->addWidget(new QLabel(entry.first, internals), row, 0);
        internalsGrid->addWidget(entry.second, row, 1);
        ++row;
    }
    layout->addWidget(internals);

    auto* stats = new QGroupBox(tr("Stats"), this);
    auto* statsGrid = new QGridLayout(stats);
    statsGrid->addWidget(new QLabel(tr("Visible Points"), stats), 0, 0);
    statsGrid->addWidget(mVisiblePoints, 0, 1);
    statsGrid->addWidget(new QLabel(tr("Mean Reprojection Error"), stats), 1, 0);
    statsGrid->addWidget(mMeanReprojectionError, 1, 1);
    layout->addWidget(stats);

    // With the dialog as context object, the connection ends when the dialog is destroyed. The
    // signal covers elements of other kinds too, so isCamera is asked before toCamera.
    connect(&document, &WorkspaceDocument::elementAboutToBeRemoved, this, [this](const WorkspaceObject& element) {
        if (element.isCamera())
            cameraAboutToBeRemoved(element.toCamera().get());
    });
    connect(mShowMasked, &QCheckBox::toggled, this, [this]() { refresh(); });
}

// Takes no ownership. A camera fills the fields but does not open the window, which is left to the
// caller; passing the same camera again rereads its data.
void CameraPropertiesDialog::setCamera(WorkspaceCamera* camera)
{
    mCamera = camera;
    if (mCamera)
        refresh();
    else
        hide();
}

void CameraPropertiesDialog::cameraAboutToBeRemoved(WorkspaceCamera* camera)
{
    // The second test matters when no camera is set: a null argument would otherwise equal mCamera
    // and pass.
    if (camera != mCamera || !mCamera)
        return;
    // Forgotten before hiding, so that a later toggle of the checkbox finds no camera and refresh
    // returns at once.
    mCamera = nullptr;
    hide();
}

QImage CameraPropertiesDialog::photo(const WorkspaceCamera& camera, bool masked)
{
    QImage image = camera.thumbnail().scaledToWidth(320, Qt::SmoothTransformation);
    const VeskCore::Pointer0<DozuViD::Camera> engine = camera.getCamera();
    // Without a mask to apply, the scaled thumbnail is returned as it is. The isNull test also
    // keeps a zero width out of the division for the ratio below.
    if (!masked || !engine || !engine->hasMask() || image.isNull())
        return image;
    // In degrees rounded to a thousandth: quarter turns are then exact and
    // add no border row or column.
    const double degrees = std::round(qRadiansToDegrees(static_cast<double>(engine->getImageRotation())) * 1000) / 1000;
    // The thumbnail is turned by the engine's image rotation, so that its rows and columns run
    // along those of the mask, and turned back at the end. The result therefore has the
    // thumbnail's orientation again.
    QTransform toPhoto;
    toPhoto.rotate(degrees, Qt::ZAxis);
    QTransform back;
    back.rotate(-degrees, Qt::ZAxis);
    // RGB32, so that the value 0 is opaque black.
    image = image.transformed(toPhoto, Qt::FastTransformation).convertToFormat(QImage::Format_RGB32);
    const VeskCore::BitArray2d& mask = engine->getMask();
    // Must be taken after the turn, because a quarter turn swaps width and height. With a mask
    // 4000 wide and an image 320 wide the ratio is 12.5, so image column 100 reads mask column
    // 1250.
    const double ratio = static_cast<double>(mask.getWidth()) / image.width();
    for (int y = 0; y < image.height(); ++y) {
        // The cast rounds down. Since the width ratio serves for the height too, a row can fall
        // below the mask's last one; such rows keep their pixels.
        const auto my = static_cast<std::uint64_t>(y * ratio);
        if (my >= mask.getHeight())
            continue;
        for (int x = 0; x < image.width(); ++x) {
            const auto mx = static_cast<std::uint64_t>(x * ratio);
            // The bounds are compared in 64 bits before the narrowing casts. A mask bit of 0
            // blackens the pixel, a bit of 1 leaves it.
            if (mx < mask.getWidth() && mask.get(static_cast<std::uint32_t>(mx), static_cast<std::uint32_t>(my)) == 0)
                image.setPixel(x, y, 0);
        }
    }
    return image.transformed(back, Qt::FastTransformation);
}

// Rewrites each field on every call, including those without data, so that no value of the
// previously shown camera remains.
void CameraPropertiesDialog::refresh()
{
    if (!mCamera)
        return;
    const VeskCore::Pointer0<DozuViD::Camera> engine = mCamera->getCamera();
    setWindowTitle(QString::fromStdString(mCamera->getName()));
    const bool hasMask = engine && engine->hasMask();
    mShowMasked->setVisible(hasMask);
    // A hidden checkbox keeps its checked state, so hasMask is tested along with it. The choice
    // thus survives a visit to a camera without a mask.
    mImage->setPixmap(QPixmap::fromImage(photo(*mCamera, hasMask && mShowMasked->isChecked())));

    const bool oriented = engine && engine->isOriented();
    // These stay for a camera that is not oriented, and for coordinates missing from a centre with
    // fewer than three entries.
    QStringList position = {"N/A", "N/A", "N/A"};
    if (oriented) {
        const Eigen::VectorXd& c = engine->getCenter();
        for (int i = 0; i < 3 && i < c.size(); ++i)
            position[i] = QString("%1").arg(c[i], 4, 'g', 6);
    }
    mPosition->setTuple({"X", "Y", "Z"}, position);
    mResolution->setTuple({"W", "H"}, engine ? QStringList{QString::number(engine->getWidth()),
                                                           QString::number(engine->getHeight())}
                                             : QStringList{"N/A", "N/A"});

    const VeskCore::Pointer0<DozuViD::CameraCalibration> calibration =
        engine ? engine->getCalibration() : VeskCore::Pointer0<DozuViD::CameraCalibration>();
    if (calibration) {
        const Eigen::Vector2d focals = calibration->getFocals();
        const Eigen::Vector2d centre = calibration->getPrincipalPoint();
        mFocals->setTuple({"Fx", "Fy"}, {cameraNumber(focals.x()), cameraNumber(focals.y())});
        mOpticalCenter->setTuple({"Cx", "Cy"}, {cameraNumber(centre.x()), cameraNumber(centre.y())});
        const std::string& maker = calibration->getCameraMaker();
        const std::string& model = calibration->getCameraModel();
        // "N/A" appears only when both names are empty; one of them is enough for a text.
        mModel->setText(maker.empty() && model.empty() ? QStringLiteral("N/A")
                                                       : QString::fromStdString(maker + " " + model));
        mSkew->setText(cameraNumber(calibration->getSkew()));
        // Coefficients in the order k1, k2, p1, p2, k3.
        const Eigen::VectorXd& d = calibration->getDistortion();
        // Guards against shorter coefficient vectors. With four entries K1, K2, P1 and P2 are
        // filled, and K3, at index 4, reads "N/A".
        auto coefficient = [&d](int i) { return i < d.size() ? cameraNumber(d[i]) : QStringLiteral("N/A"); };
        mRadialDistortion->setTuple({"K1", "K2", "K3"}, {coefficient(0), coefficient(1), coefficient(4)});
        mTangentialDistortion->setTuple({"P1", "P2"}, {coefficient(2), coefficient(3)});
    } else {
        // A camera without a calibration has no internals to show.
        mFocals->setTuple({"Fx", "Fy"}, {"N/A", "N/A"});
        mOpticalCenter->setTuple({"Cx", "Cy"}, {"N/A", "N/A"});
        mModel->setText("N/A");
        mSkew->setText("N/A");
        mRadialDistortion->setTuple({"K1", "K2", "K3"}, {"N/A", "N/A", "N/A"});
        mTangentialDistortion->setTuple({"P1", "P2"}, {"N/A", "N/A"});
    }

    mVisiblePoints->setText(QString::number(engine ? engine->getPoints().size() : 0));
    // A camera that is not oriented shows 0 here rather than "N/A", and its error is not asked
    // for.
    mMeanReprojectionError->setText(cameraNumber(oriented ? mCamera->meanReprojectionError() : 0.0));
    // Ties the window size to the contents, which change with the photo's height and with the
    // visibility of the checkbox.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}
