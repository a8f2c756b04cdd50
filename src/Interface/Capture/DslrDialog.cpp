/*
 * Controls the connected cameras from a table: it shows their settings, copies them from one
 * camera to the others and takes pictures, singly or with all at once. Camera callbacks are posted
 * to the dialog's event loop, while shooting and copying settings run through JobRunner. During
 * such a job mTableRefreshEnabled is off, and the table is rebuilt when it ends. Each new picture
 * is downloaded into the chosen folder and its path recorded, for the caller to read through
 * imagePaths(). Until a writable folder is chosen, the table and the buttons for shooting stay out
 * of reach.
 */
#include "Interface/Capture/DslrDialog.h"

#include <chrono>
#include <thread>

#include <QCheckBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "Interface/Common/JobRunner.h"
#include "Platform/Camera/ReflexCamera.h"
#include "VeskCore/Logger.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"

namespace {

// A row button with its icon, or its text where the icon is not built in.
QPushButton* rowButton(const char* icon, const QString& text, QWidget* parent)
{
    // An icon made from a missing file is not null, as it still has a file name; the lack of sizes
    // is what shows that no image was loaded.
    const QIcon image(icon);
    auto* button = image.availableSizes().isEmpty() ? new QPushButton(text, parent) : new QPushButton(image, {}, parent);
    button->setToolTip(text);
    return button;
}

// Used when the folder is chosen and again for every picture, since the folder can vanish or
// become read-only in between. The empty text of a cancelled choice gives false.
bool isWritableFolder(const QString& folder)
{
    const QFileInfo info(folder);
    return !folder.isEmpty() && info.isDir() && info.isWritable();
}

} // namespace

DslrDialog::DslrDialog(const InterfaceServices& services, const Platform::ReflexCameraManagerFactory& cameras,
                       QWidget* parent)
    : QDialog(parent), mServices(services)
{
    setObjectName("DslrDialog");
    setWindowTitle(tr("DSLR remote shooting"));
    setFixedWidth(800);
    setMinimumHeight(500);

    auto* top = new QFrame(this);
    auto* form = new QFormLayout(top);
    form->addRow(new QLabel(tr("1. Select the output directory\n2. You can then propagate the camera settings, take "
                               "single shots or multi shots.\n3. You may automatically start a new project with all "
                               "the taken pictures"),
                            top));
    auto* folderRow = new QHBoxLayout;
    mOutputDirectory = new QLineEdit(top);
    mOutputDirectory->setObjectName("OutputDirectory");
    mOutputDirectory->setReadOnly(true);
    auto* browse = new QPushButton(tr("Browse"), top);
    browse->setObjectName("Browse");
    folderRow->addWidget(mOutputDirectory);
    folderRow->addWidget(browse);
    form->addRow(tr("Output directory"), folderRow);
    mAutoDelete = new QCheckBox(tr("Automatically delete from SD"), top);
    form->addRow(mAutoDelete);
    connect(browse, &QPushButton::pressed, this, &DslrDialog::selectOutputDirectory);

    mTable = new QTableWidget(this);
    mTable->setObjectName("CameraTable");
    mTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mTable->horizontalHeader()->setSectionsClickable(false);
    mTable->setEditTriggers(QAbstractItemView::NoEditTriggers);

    mShootAll = new QPushButton(tr("Take picture on all cameras"), this);
    mShootAll->setObjectName("ShootAll");
    connect(mShootAll, &QPushButton::clicked, this, &DslrDialog::shootAll);

    mButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    mButtons->button(QDialogButtonBox::Cancel)->setText(tr("Close DSLR utility"));
    mButtons->button(QDialogButtonBox::Ok)->setText(tr("Start new project"));
    connect(mButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(mButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The manager owns the cameras; the plain pointers kept in callbacks and jobs are usable only
    // as long as it exists.
    mCameras = cameras();
    for (unsigned i = 0; i < mCameras->count(); ++i) {
        Platform::ReflexCamera* camera = mCameras->camera(i);
        // The callbacks do no work themselves: the queued call runs the handler later, in the
        // dialog's thread, where widgets may be touched.
        camera->setErrorCallback(
            [this] { QMetaObject::invokeMethod(this, &DslrDialog::handleCameraError, Qt::QueuedConnection); });
        camera->setPropertyChangedCallback(
            [this] { QMetaObject::invokeMethod(this, &DslrDialog::handlePropertyChanged, Qt::QueuedConnection); });
        // The camera is captured, so the queued handler knows which one has the picture; the
        // callback's own argument is not needed.
        camera->setNewPictureCallback([this, camera](Platform::ReflexCamera*) {
            QMetaObject::invokeMethod(this, [this, camera] { handleDownloadPicture(camera); }, Qt::QueuedConnection);
        });
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(top);
    layout->addWidget(mTable);
    auto* bottom = new QVBoxLayout;
    bottom->addWidget(mShootAll);
    bottom->addWidget(mButtons);
    layout->addLayout(bottom);

    // Must be set before the call below, which returns at once while refreshing is off.
    mTableRefreshEnabled = true;
    updateCameraTable();
    setReadyToShoot(false);

    if (mCameras->count() == 0) {
        mServices.context().prompts().askQuestion(
            tr("No cameras detected!"),
            tr("Ovt Corvane could not find any camera connected.") + "\n\n" +
                tr("Please make sure that all the USB cables are plugged in, that all the cameras are turned on and "
                   "that there is enough battery."),
            QMessageBox::Ok, UserPrompts::Box::Warning);
        // Queued because the dialog is still being constructed; a direct reject() would come
        // before it is shown.
        QMetaObject::invokeMethod(this, "reject", Qt::QueuedConnection);
    }
    for (unsigned i = 0; i < mCameras->count(); ++i)
        VeskCore::logLine(mCameras->camera(i)->description(), " (ID: ", mCameras->camera(i)->id(),
                          ") ready for acquisition");
}

// The manager goes first: it ends the connections, so no callback is
// queued once the dialog is being destroyed.
DslrDialog::~DslrDialog() { mCameras.reset(); }

// Paths are recorded before their download, so those whose file never arrived, or was removed
// since, are filtered out here.
QStringList DslrDialog::imagePaths() const
{
    QStringList existing;
    for (const QString& path : mImagePaths)
        if (QFileInfo::exists(path))
            existing << path;
    return existing;
}

// Also governs the button box, so a new project can't be started before a folder has been chosen.
void DslrDialog::setReadyToShoot(bool ready)
{
    mButtons->setVisible(ready);
    mShootAll->setEnabled(ready);
    mTable->setVisible(ready);
}

void DslrDialog::selectOutputDirectory()
{
    const QString folder = mServices.context().prompts().chooseFolder(tr("Select output directory"), QString());
    // A cancelled or unwritable choice changes nothing: an earlier folder stays in use.
    if (!isWritableFolder(folder))
        return;
    mOutputDirectory->setText(folder);
    updateCameraTable();
    setReadyToShoot(true);
}

// Rebuilds the whole table from the cameras' current values. Row i is always camera i of the
// manager, which the row buttons rely on.
void DslrDialog::updateCameraTable()
{
    if (!mTableRefreshEnabled)
        return;
    mTable->clear();
    const int rows = static_cast<int>(mCameras->count());
    mTable->setRowCount(rows);
    mTable->setColumnCount(6);
    // Set on every rebuild, because clear() removes the header labels along with the items.
    mTable->setHorizontalHeaderLabels({tr("Camera"), "Iso", "Av", "Tv", tr("Propagate"), tr("Take shot")});
    for (int i = 0; i < rows; ++i) {
        Platform::ReflexCamera* camera = mCameras->camera(static_cast<unsigned>(i));
        mTable->setItem(i, 0, new QTableWidgetItem(QString::fromStdString(camera->description())));
        const std::string texts[] = {camera->isoSpeed(), camera->aperture(), camera->shutterSpeed()};
        for (int c = 0; c < 3; ++c) {
            auto* item = new QTableWidgetItem(QString::fromStdString(texts[c]));
            item->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
            // Column 0 holds the description, so the three settings at c = 0, 1, 2 go to columns
            // 1, 2, 3.
            mTable->setItem(i, c + 1, item);
        }
        auto* propagate = rowButton(":/Icons/SectionsMove.png", tr("Propagate"), mTable);
        propagate->setObjectName(QString("Propagate%1").arg(i));
        // The row number is captured by value, so each button keeps acting on its own camera after
        // the loop has moved on.
        connect(propagate, &QPushButton::clicked, this, [this, i] { propagateFrom(i); });
        mTable->setCellWidget(i, 4, propagate);
        auto* shoot = rowButton(":/Icons/Screenshot.png", tr("Take shot"), mTable);
        shoot->setObjectName(QString("Shoot%1").arg(i));
        connect(shoot, &QPushButton::clicked, this, [this, i] { shootOne(i); });
        mTable->setCellWidget(i, 5, shoot);
    }
    // 330 plus five columns of 80 makes 730, which fits the fixed dialog width of 800; the
    // horizontal scroll bar is switched off.
    mTable->setColumnWidth(0, 330);
    for (int c = 1; c < 6; ++c)
        mTable->setColumnWidth(c, 80);
}

// Polls until all the given cameras are ready or the timeout has passed. It blocks its thread, so
// it is called from within jobs. An empty list counts as ready.
bool DslrDialog::waitUntilReady(const std::vector<Platform::ReflexCamera*>& cameras)
{
    // The steady clock keeps the deadline right even when the system time is changed during the
    // wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadyTimeoutMs);
    for (;;) {
        bool all = true;
        for (Platform::ReflexCamera* camera : cameras)
            all = all && camera->isReady();
        // Tested before the deadline, so cameras that become ready during the last sleep still
        // count as a success.
        if (all)
            return true;
        if (std::chrono::steady_clock::now() >= end)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Readiness is asked again for the log, so a camera that has just become ready is not named.
    for (Platform::ReflexCamera* camera : cameras)
        if (!camera->isReady())
            VeskCore::logLine("Camera ID ", camera->id(), " did not report its picture within ",
                              kReadyTimeoutMs / 1000, " s - check the camera.");
    return false;
}

void DslrDialog::shootAll()
{
    if (!mCameras->allCamerasReady())
        return;
    // While this is off, a property change handled during the job does not rebuild the table or
    // read settings from cameras that are busy shooting.
    mTableRefreshEnabled = false;
    std::vector<Platform::ReflexCamera*> cameras;
    for (unsigned i = 0; i < mCameras->count(); ++i)
        cameras.push_back(mCameras->camera(i));
    const JobRunner runner(mServices, QStringLiteral("Remote shooting in progress"));
    // All cameras are triggered first and then share one wait. Waiting after each shot would
    // spread the pictures in time and add up the timeouts.
    const auto shot = runner.wait([this, cameras] {
        for (Platform::ReflexCamera* camera : cameras)
            camera->shoot();
        waitUntilReady(cameras);
    });
    runner.reportFailure(shot, tr("The cameras did not shoot"), this);
    // Switched on before the rebuild, which makes up for the refreshes skipped during the job.
    mTableRefreshEnabled = true;
    updateCameraTable();
}

void DslrDialog::shootOne(int index)
{
    Platform::ReflexCamera* camera = mCameras->camera(static_cast<unsigned>(index));
    // An index without a camera is ignored before the refresh is switched off, so the flag can't
    // stay off.
    if (!camera)
        return;
    mTableRefreshEnabled = false;
    const JobRunner runner(mServices, QStringLiteral("Remote shooting in progress"));
    // A refused shot skips the wait, as no picture is to be expected, and is only logged; it does
    // not make the job fail.
    const auto shot = runner.wait([this, camera] {
        if (camera->shoot())
            waitUntilReady({camera});
        else
            VeskCore::logLine("could not take picture from Camera ID ", camera->id(),
                              " - check if the camera unexpectedly turned off.");
    });
    runner.reportFailure(shot, tr("The camera did not shoot"), this);
    mTableRefreshEnabled = true;
    updateCameraTable();
}

void DslrDialog::propagateFrom(int index)
{
    Platform::ReflexCamera* source = mCameras->camera(static_cast<unsigned>(index));
    if (!source)
        return;
    mTableRefreshEnabled = false;
    VeskCore::logLine("Propagating settings...");
    // With a single camera this list stays empty, and the job changes nothing.
    std::vector<Platform::ReflexCamera*> others;
    for (unsigned i = 0; i < mCameras->count(); ++i)
        if (mCameras->camera(i) != source)
            others.push_back(mCameras->camera(i));
    const JobRunner runner(mServices, QStringLiteral("Propagating settings..."));
    const auto propagated = runner.wait([source, others] {
        // Read once before the loop, so all the other cameras get the same three values.
        const std::string iso = source->isoSpeed(), shutter = source->shutterSpeed(), aperture = source->aperture();
        // An "unknown" text is refused by the setters: that setting stays.
        for (Platform::ReflexCamera* camera : others) {
            camera->setIsoSpeed(iso);
            camera->setShutterSpeed(shutter);
            camera->setAperture(aperture);
        }
    });
    runner.reportFailure(propagated, tr("The settings were not propagated"), this);
    VeskCore::logLine("Propagation complete!");
    mTableRefreshEnabled = true;
    updateCameraTable();
}

// Builds a file name from the camera's id, description, day and time, and makes sure it is not
// taken.
QString DslrDialog::picturePath(Platform::ReflexCamera& camera) const
{
    const QDateTime now = QDateTime::currentDateTime();
    // The time has whole seconds, and its colons, which Windows file names don't allow, become
    // dashes: 14:05:09 gives 14-05-09.
    const QString base = mOutputDirectory->text() + "/cam" + QString::fromStdString(camera.id()) + "_" +
                         QString::fromStdString(camera.description()).replace(' ', '_') + "_" +
                         now.date().toString("yyyy-MM-dd") + "_" +
                         now.time().toString(Qt::TextDate).replace(':', '-');
    // Two pictures of one camera within a second keep apart.
    QString path = base + ".jpg";
    // Checks the recorded paths as well as the disk, as a recorded picture may have no file. The
    // second name ends in _2.jpg, the third in _3.jpg.
    for (int n = 2; QFileInfo::exists(path) || mImagePaths.contains(path); ++n)
        path = base + QString("_%1.jpg").arg(n);
    return path;
}

void DslrDialog::handleDownloadPicture(Platform::ReflexCamera* camera)
{
    VeskCore::logLine("New image from Cam ID ", camera->id(), "(", camera->description(), ")");
    // Without a usable folder the picture is not fetched and no path is recorded.
    if (!isWritableFolder(mOutputDirectory->text())) {
        VeskCore::logLine("WARNING: image not saved on PC. Destination path not writable or not set.");
        return;
    }
    const QString path = picturePath(*camera);
    // Recorded whether or not the download succeeds; a failed one keeps its name reserved but is
    // left out by imagePaths().
    mImagePaths << path;
    if (!camera->fetchLatestPicture(QDir::toNativeSeparators(path).toStdString(), mAutoDelete->isChecked()))
        VeskCore::logLine("WARNING: could not download the picture of Camera ID ", camera->id(), " to ",
                          path.toStdString(), "; it stays on the card.");
}

// Only logs the error; the dialog and the table stay as they are.
void DslrDialog::handleCameraError()
{
    VeskCore::logLine("Camera communication error detected. You should probably restart the DSLR utility.");
}

// Has no effect while a job runs, as updateCameraTable returns early then.
void DslrDialog::handlePropertyChanged() { updateCameraTable(); }
