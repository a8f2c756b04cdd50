/*
 * Reads camera calibrations and poses from two text files and applies them to the wizard's cameras
 * by image name. Both buttons end in load(), which splits each line into fields, hands them to
 * applyInternalsLine or applyExternalsLine and has each served camera struck from a waiting list.
 * A file counts as loaded when no camera is left waiting, and the page is complete once both files
 * are. Poses are read with the rotation format and axes held by ProjectSetupState, so these must
 * be chosen first.
 */
#include "Interface/ProjectSetup/ProjectWizardImportExternals.h"

#include <QWizard>

#include <list>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextStream>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "Interface/ProjectSetup/CameraPoseConvention.h"
#include "Interface/Common/InterfaceServices.h"
#include "Interface/ProjectSetup/ProjectSetupState.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Settings/Settings.h"
#include "VeskCore/Utils/TextFields.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"

// The argument is unused: the page starts without a parent and gets one when a wizard adds it.
ProjectWizardImportExternals::ProjectWizardImportExternals(QWidget* /*parent*/) : StyledWizardPage(nullptr)
{
    setObjectName("ProjectWizardImportExternals");
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(tr("Please load both Internals and externals parameters to continue"), this), 0, 0,
                      1, 2, Qt::AlignCenter);
    mInternalsButton = new QPushButton(tr("Load Internals Parameters"), this);
    mInternalsButton->setObjectName("LoadInternals");
    mExternalsButton = new QPushButton(tr("Load External Parameters"), this);
    mExternalsButton->setObjectName("LoadExternals");
    layout->addWidget(mInternalsButton, 1, 0);
    layout->addWidget(mExternalsButton, 1, 1);
    // The formats, wrapped to the page's width.
    auto* internalsFormat =
        new QLabel(tr("Internals must be in the format:\nImageName fx fy cx cy skew k1 k2 k3 p1 p2"), this);
    auto* externalsFormat = new QLabel(tr("Externals must be in the format:\nImageName x y z a1 a2 a3\nor\n"
                                          "ImageName x y z r00 r01 r02 r10 r11 r12 r20 r21 r22"),
                                       this);
    for (QLabel* format : {internalsFormat, externalsFormat}) {
        format->setWordWrap(true);
        format->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    layout->addWidget(internalsFormat, 2, 0);
    layout->addWidget(externalsFormat, 2, 1);
    layout->setRowStretch(3, 1);
    connect(mInternalsButton, &QPushButton::pressed, this, &ProjectWizardImportExternals::onLoadInternals);
    connect(mExternalsButton, &QPushButton::pressed, this, &ProjectWizardImportExternals::onLoadExternals);
}

// Each entry asks for both files again, so that a rotation format or axis order changed in between
// is applied by a new load.
void ProjectWizardImportExternals::initializePage()
{
    mInternalsLoaded = false;
    mExternalsLoaded = false;
    mInternalsButton->setEnabled(true);
    mExternalsButton->setEnabled(true);
}

bool ProjectWizardImportExternals::isComplete() const { return mInternalsLoaded && mExternalsLoaded; }

QStringList ProjectWizardImportExternals::splitLine(const QString& line)
{
    QStringList fields;
    for (const std::string& field : VeskCore::splitQuotedTextFields(line.toStdString()))
        fields << QString::fromStdString(field);
    // A quote never closed is dropped from the name it opens.
    for (QString& field : fields)
        if (field.startsWith('"'))
            field.remove(0, 1);
    // The line parsers test for an exact field count, so separators at the end of a line must not
    // add to it. The fields a.jpg, 5 and an empty one become two.
    while (!fields.isEmpty() && fields.back().isEmpty())
        fields.removeLast();
    return fields;
}

void ProjectWizardImportExternals::onLoadInternals() { load(FileKind::Internals); }

void ProjectWizardImportExternals::onLoadExternals() { load(FileKind::Externals); }

namespace {

// The first waiting camera of the name, ignoring case, taken out of the
// list; null when none.
ProjectSetupState::CameraPtr takeExternalsCamera(std::list<ProjectSetupState::CameraPtr>& waiting, const QString& name)
{
    for (auto it = waiting.begin(); it != waiting.end(); ++it)
        if (*it && QString::fromStdString((*it)->getName()).compare(name, Qt::CaseInsensitive) == 0) {
            // Copied before erase destroys the list's entry. Taking the camera out lets a second
            // line of the same name serve the next camera so named, and lets load() see which
            // cameras are still missing.
            ProjectSetupState::CameraPtr camera = *it;
            waiting.erase(it);
            return camera;
        }
    return {};
}

bool applyInternalsLine(const QStringList& f, std::list<ProjectSetupState::CameraPtr>& waiting)
{
    // A name and ten values. The tests on the values come before the camera is taken, so a
    // rejected line leaves it waiting for a later one.
    if (f.size() != 11)
        return false;
    double v[11] = {};
    for (int i = 1; i < 11; ++i)
        v[i] = f[i].toDouble();
    if (!(v[1] > 0 && v[2] > 0 && v[3] > 0 && v[4] > 0))
        return false;
    ProjectSetupState::CameraPtr camera = takeExternalsCamera(waiting, f[0]);
    if (!camera)
        return false;
    VeskCore::Pointer0<DozuViD::CameraCalibration> calibration(new DozuViD::CameraCalibration());
    calibration->setFocals(v[1], v[2]);
    calibration->setPrincipalPoint(v[3], v[4]);
    calibration->setSkew(v[5]);
    // The calibration keeps k1, k2, p1, p2, k3.
    calibration->setDistortion(v[6], v[7], v[9], v[10], v[8]);
    camera->setCalibration(calibration);
    return true;
}

bool applyExternalsLine(const QStringList& f, const ProjectSetupState& owner, std::list<ProjectSetupState::CameraPtr>& waiting)
{
    const int format = owner.rotationFormat();
    // Name, position and nine matrix entries make 13 fields; name, position and three angles make
    // 7. Another format gives -1, which no field count equals, so its lines are refused.
    const int expected = format == 0 ? 13 : format == 1 ? 7 : -1;
    if (f.size() != expected)
        return false;
    ProjectSetupState::CameraPtr camera = takeExternalsCamera(waiting, f[0]);
    if (!camera)
        return false;
    Eigen::Matrix3d rotation;
    if (format == 1) {
        rotation = CameraPoseConvention::rotationFromAngles({f[4].toDouble(), f[5].toDouble(), f[6].toDouble()},
                                                            owner.angleAxis1(), owner.angleAxis2(),
                                                            owner.angleAxis3());
    } else {
        // The entries come row by row from field 4: i = 5 reads f[9] into row 1, column 2, the r12
        // of the format text.
        for (int i = 0; i < 9; ++i)
            rotation(i / 3, i % 3) = f[4 + i].toDouble();
    }
    CameraPoseConvention::applyPose(*camera, rotation, {f[1].toDouble(), f[2].toDouble(), f[3].toDouble()});
    return true;
}

} // namespace

void ProjectWizardImportExternals::load(FileKind kind)
{
    auto* owner = ProjectSetupState::of(wizard());
    if (!owner)
        return;
    const bool internals = kind == FileKind::Internals;
    const InterfaceServices& services = owner->services();
    VeskCore::Settings* settings = owner->applicationSettings();
    const QString start = settings && settings->contains("Directories", "ImageLoading")
                              ? QString::fromStdString(settings->getString("Directories", "ImageLoading"))
                              : QString();
    const QString path =
        services.context().prompts().chooseFile(internals ? tr("Import Internals Parameters")
                                                        : tr("Import External parameters"),
                                              start, tr("txt-csv (*.txt *.csv)"));
    // A cancelled dialog, like a file that fails to open, leaves the loaded flags as they were.
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        services.showWarningMessageBox(tr("Failed to open file."), services.window());
        return;
    }
    if (internals && settings)
        settings->setValue("Directories", "ControlPoints", QFileInfo(path).absolutePath().toStdString());

    // A copy of the list, so striking cameras off leaves the wizard's own list whole, while the
    // pointers still lead to the wizard's cameras, which receive the values.
    std::list<ProjectSetupState::CameraPtr> waiting = owner->cameras();
    QTextStream in(&file);
    in.setCodec("UTF-8");
    // The result of a single line is not looked at: headings, blank lines and unknown names are
    // passed over, and the cameras left waiting decide the outcome.
    while (!in.atEnd()) {
        const QStringList fields = splitLine(in.readLine());
        if (internals)
            applyInternalsLine(fields, waiting);
        else
            applyExternalsLine(fields, *owner, waiting);
    }

    bool& loaded = internals ? mInternalsLoaded : mExternalsLoaded;
    // One camera without a good line is enough to fail the file: with 5 cameras and 4 good lines,
    // one name is logged and the page stays incomplete. The four keep their new values, and the
    // next try starts with all five waiting.
    if (!waiting.empty()) {
        for (const ProjectSetupState::CameraPtr& camera : waiting)
            VeskCore::logLine(internals ? "Parameters incomplete or not found for camera "
                                        : "External Parameters incomplete or not found for camera ",
                              camera ? camera->getName() : std::string());
        services.showWarningMessageBox(tr("Error parsing file. Please check the input format."), services.window());
        loaded = false;
    } else {
        services.showWarningMessageBox(internals ? tr("Internal parameters loaded successfully.")
                                               : tr("External parameters loaded successfully."),
                                     services.window());
        // A file once accepted cannot be loaded again until initializePage enables its button.
        loaded = true;
        (internals ? mInternalsButton : mExternalsButton)->setEnabled(false);
    }
    // Makes the wizard ask isComplete() again and update its Next button.
    emit completeChanged();
}
