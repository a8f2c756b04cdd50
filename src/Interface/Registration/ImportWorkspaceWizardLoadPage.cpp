/*
 * Loads a second project and works out which ways of merging it with the open one are possible.
 * importWorkspace runs the loader as a job, has the photos checked, hands the loader and its
 * stream to the wizard, and then decideMethods reads descriptors from that stream and sets the
 * radio buttons. nextId turns the checked button into the page that follows. mLoading guards
 * browse and importWorkspace while a job runs, and mLoaded is what makes the page complete.
 */
#include "Interface/Registration/ImportWorkspaceWizardLoadPage.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "Interface/Common/JobRunner.h"
#include "DozuViD/Camera.h"
#include "DozuViD/PointCloud.h"
#include "Interface/Registration/ImportWorkspaceWizard.h"
#include "Interface/Registration/LoadedPhotosCheck.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/ToEnginePath.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceAsyncLoader.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceSerializer.h"

namespace {

// These texts are looked up under the QCoreApplication context, not the page's own, so replacing
// this with tr would look for their translations elsewhere.
QString appText(const char* text) { return QCoreApplication::translate("QCoreApplication", text); }

// Falls back both when there are no settings at all and when the key is absent; a key that is
// present but empty gives the empty string.
std::string settingOr(const VeskCore::Settings* settings, const char* category, const char* key, const char* fallback)
{
    return settings && settings->contains(category, key) ? settings->getString(category, key) : fallback;
}

// The first sparse cloud and the oriented cameras; descriptors read from
// the stream into it. True when its points carry features for every camera.
bool loadDescriptors(const QVector<WorkspacePointCloudPtr>& clouds, const QVector<WorkspaceCameraPtr>& cameras,
                     std::istream* stream)
{
    if (clouds.isEmpty() || !clouds.front() || !clouds.front()->getPointCloud())
        return false;
    // Cameras without an orientation are left out of the descriptor load. The raw pointers are
    // borrowed from the caller's cameras and are used during this call.
    std::vector<DozuViD::Camera*> oriented;
    for (const WorkspaceCameraPtr& c : cameras)
        if (c && c->getCamera() && c->getCamera()->isOriented())
            oriented.push_back(c->getCamera().get());
    DozuViD::PointCloud* cloud = clouds.front()->getPointCloud().get();
    // Without a stream nothing is read, and the answer depends on the features the cloud already
    // holds.
    if (stream)
        WorkspaceAsyncLoader::loadSparseDescriptors(cloud, oriented, stream);
    return cloud->hasFeaturePointsForAllCameras();
}

} // namespace

ImportWorkspaceWizardLoadPage::ImportWorkspaceWizardLoadPage(const QString& initialPath, ImportWorkspaceWizard* wizard)
    : StyledWizardPage(wizard), mWizard(wizard), mInitialPath(initialPath)
{
    setStyledTitle(tr("Import Workspace"));
    setStyledSubTitle(tr("Load a Workspace"));
    setFinalPage(false);

    auto* pathLabel = new QLabel(tr("Workspace path:"), this);
    mPathEdit = new QLineEdit(this);
    mPathEdit->setObjectName("path");
    mBrowseButton = new QPushButton(tr("Browse..."), this);
    mImportButton = new QPushButton(tr("Import"), this);
    mImportButton->setEnabled(false);
    mMethodGroup = new QGroupBox(tr("Method"), this);
    mControlPointsButton = new QRadioButton(appText("Use Control Points"), mMethodGroup);
    mControlPointsNote = new QLabel(
        appText("Not enough control points in this workspace or the loaded one to use this option."), mMethodGroup);
    mControlPointsNote->hide();
    mNearbyCamerasButton = new QRadioButton(appText("Use Nearby Cameras"), mMethodGroup);
    mImagesNote = new QLabel(appText("The workspace does not have any images loaded or it has been created with an "
                                     "old version and you cannot use this option."),
                             mMethodGroup);
    mImagesNote->hide();
    mImagesNote->setWordWrap(true);
    mSameSystemButton = new QRadioButton(appText("Same reference system (direct merge)"), mMethodGroup);
    mMethods = new QButtonGroup(this);
    // Exclusive, so checking one method in code, as decideMethods does, unchecks the others.
    mMethods->setExclusive(true);
    mMethods->addButton(mControlPointsButton);
    mMethods->addButton(mNearbyCamerasButton);
    mMethods->addButton(mSameSystemButton);

    auto* row = new QHBoxLayout;
    row->addWidget(pathLabel);
    row->addWidget(mPathEdit);
    row->addWidget(mBrowseButton);
    auto* methods = new QVBoxLayout(mMethodGroup);
    methods->addWidget(mControlPointsButton);
    methods->addWidget(mControlPointsNote);
    methods->addWidget(mNearbyCamerasButton);
    methods->addWidget(mImagesNote);
    methods->addWidget(mSameSystemButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(mImportButton);
    layout->addWidget(mMethodGroup);
    layout->addStretch();

    connect(mBrowseButton, &QPushButton::clicked, this, [this] { browse(); });
    // textEdited fires for typing but not for setText. Code that fills in the path, as
    // initializePage and browse do, must therefore set the Import button itself.
    connect(mPathEdit, &QLineEdit::textEdited, this,
            [this](const QString& text) { mImportButton->setEnabled(QFile::exists(text)); });
    connect(mImportButton, &QPushButton::clicked, this, [this] { importWorkspace(); });
}

void ImportWorkspaceWizardLoadPage::initializePage()
{
    mImagesNote->hide();
    // An open project without point clouds has no features to match, so the nearby cameras method
    // is ruled out before anything is loaded.
    if (mWizard->document().getNumberOfPointClouds() == 0) {
        mImagesNote->show();
        mNearbyCamerasButton->setEnabled(false);
    }
    mControlPointsNote->hide();
    mControlPointsButton->setChecked(true);
    // Has to come before the click below: that click runs the whole import, and decideMethods
    // enables the group at its end.
    mMethodGroup->setEnabled(false);
    if (!mInitialPath.isEmpty() && QFileInfo::exists(mInitialPath)) {
        mPathEdit->setText(mInitialPath);
        // click() does nothing on a disabled button, so enabling comes first.
        mImportButton->setEnabled(true);
        mImportButton->click();
    }
}

// Looks at the checked state alone, which also holds while the group is disabled. Before an import
// has decided otherwise, the answer is the control points page, since initializePage checks that
// button.
int ImportWorkspaceWizardLoadPage::nextId() const
{
    if (mControlPointsButton->isChecked())
        return ImportWorkspaceWizard::ControlPointsPageId;
    if (mNearbyCamerasButton->isChecked())
        return ImportWorkspaceWizard::NearbyCamerasPageId;
    if (mSameSystemButton->isChecked())
        return ImportWorkspaceWizard::DirectPageId;
    return -1;
}

void ImportWorkspaceWizardLoadPage::browse()
{
    if (mLoading)
        return;
    ApplicationContext& context = mWizard->document().context();
    VeskCore::Settings* settings = context.settings();
    const QString folder = QString::fromStdString(settingOr(settings, "Directories", "OpenProject", ""));
    const QString extension =
        QString::fromStdString(settingOr(settings, "Application", "WorkspaceFileFormatExtension", ".cvn"));
    const QString description =
        QString::fromStdString(settingOr(settings, "Application", "WorkspaceFileFormatDescription", "Project File"));
    // With the fallback values this gives "Project File (*.cvn)"; the extension is expected to
    // bring its own dot.
    const QString filter = QStringLiteral("%1 (*%2)").arg(description, extension);
    const QString chosen =
        context.prompts().chooseFile(tr("Open a %1 file").arg(QApplication::applicationName()), folder, filter);
    // mLoading is tested again because a load may have begun while the prompt was open; the choice
    // is then dropped and the path left alone.
    if (chosen.isEmpty() || mLoading)
        return;
    // The folder is remembered for the next Browse when the chosen file exists, so a mistyped name
    // does not change the starting folder.
    if (QFileInfo::exists(chosen) && settings)
        settings->setValue("Directories", "OpenProject", toEnginePath(QFileInfo(chosen).absolutePath()));
    mPathEdit->setText(chosen);
    mImportButton->setEnabled(QFileInfo::exists(chosen));
}

void ImportWorkspaceWizardLoadPage::importWorkspace()
{
    if (mLoading)
        return;
    mLoading = true;
    mBrowseButton->setEnabled(false);
    mImportButton->setEnabled(false);
    const QString path = mPathEdit->text();
    ApplicationContext& context = mWizard->document().context();
    // Shared, because the job's lambda uses the loader and the wizard keeps it after this method
    // returns.
    auto loader = std::make_shared<WorkspaceAsyncLoader>(path, false, context);
    std::ifstream* opened = nullptr;
    const auto loaded = JobRunner(mWizard->services(), tr("Loading the project..."))
                            .wait([loader, &opened] { return loader->load(opened) && loader->serializer(); });
    // The loader hands the stream back as a raw pointer. Taking ownership at once means that each
    // early return below closes it; a null pointer is fine here.
    std::unique_ptr<std::ifstream> stream(opened);
    const bool read = loaded.value.value_or(false);
    // A job that failed reports its error. A load that ran but returned false shows no message
    // here and ends at the test of read below.
    if (!loaded.succeeded())
        context.prompts().showError(tr("The project %1 was not read: %2")
                                        .arg(path, QString::fromStdString(loaded.error())));
    // Restored ahead of the returns below, so a failed load leaves the page ready for another try.
    // The path field stays editable during the load, hence the test of its present text and not of
    // path.
    mLoading = false;
    mBrowseButton->setEnabled(true);
    mImportButton->setEnabled(QFile::exists(mPathEdit->text()));
    if (!read || !loader->serializer())
        return;

    // Runs before the wizard gets the loader. When a copy fails, this load is not handed over and
    // its stream closes on return.
    const LoadedPhotosCheck::Summary photos = LoadedPhotosCheck::run(*loader->serializer(), path, context.prompts());
    mImagesFound = photos.found;
    if (photos.copyFailed) {
        // Nothing of this load may be merged.
        mWizard->services().showErrorMessageBox(tr("Unable to import the selected project"));
        emit completeChanged();
        return;
    }
    mLoaded = true;
    // Must precede decideMethods, which gets the serializer and the stream back from the wizard.
    mWizard->setLoader(loader, std::move(stream));
    if (mImagesFound)
        decideMethods();
    else
        mWizard->services().showErrorMessageBox(tr("Unable to import the selected project"));
    // The descriptors have been read by now if they were needed, so the file need not stay open
    // while the user goes on through the wizard.
    mWizard->closeLoadedStream();
    emit completeChanged();
}

void ImportWorkspaceWizardLoadPage::decideMethods()
{
    WorkspaceDocument& document = mWizard->document();
    WorkspaceSerializer& loaded = *mWizard->loadedSerializer();
    // Two separate statements, so the open project's descriptors are read even when the loaded
    // project turns out to have no usable features.
    const bool loadedFeatures = loadDescriptors(loaded.pointClouds(), loaded.cameras(), mWizard->loadedStream());
    const bool openFeatures =
        loadDescriptors(document.pointClouds(), document.getCameras(false), document.projectFileStream());
    // One control point on each side is enough as long as nearby cameras can be used too; without
    // features the test below raises this to three. With 2 open and 4 loaded points the method is
    // offered if nearby is true; otherwise 2 >= 3 fails, the note appears and the direct merge is
    // checked.
    bool controlPoints = !document.controlPoints().isEmpty() && !loaded.controlPoints().isEmpty();
    const bool nearby = loadedFeatures && openFeatures;
    mImagesNote->setVisible(!nearby);
    mNearbyCamerasButton->setEnabled(nearby);
    if (!nearby) {
        controlPoints = document.controlPoints().size() >= 3 && loaded.controlPoints().size() >= 3;
    }
    mControlPointsNote->setVisible(!controlPoints);
    mControlPointsButton->setEnabled(controlPoints);
    // The buttons' own states: the group is still disabled here.
    if (nearby && !controlPoints)
        mNearbyCamerasButton->setChecked(true);
    // The direct merge needs neither points nor features and is not disabled here, so one usable
    // method remains in every case.
    if (!controlPoints && !nearby)
        mSameSystemButton->setChecked(true);
    mMethodGroup->setEnabled(true);
}
