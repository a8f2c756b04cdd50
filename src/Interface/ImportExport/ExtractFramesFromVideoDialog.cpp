/*
 * Builds a form whose choices live in the settings, not in the widgets. The constructor fills the
 * widgets from the settings, the change slots write each new value back, and the value accessors
 * read the stored value again. The two paths are the exception: they exist only in the line edits
 * and are gone with the dialog. setUpGrabber ties it together by running the dialog and copying
 * paths and stored values into the grabber.
 */
#include "Interface/ImportExport/ExtractFramesFromVideoDialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include "Interface/Common/DialogRunner.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Settings/Settings.h"
#include "Video/FFmpegFrameGrabber.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"

namespace {

// Shared by readDouble and both write overloads, so a value is read back from the group it was
// written to.
constexpr const char* kGroup = "MovieFrameGrabber";

QHBoxLayout* fileRow(QLineEdit* edit, QPushButton* button)
{
    auto* row = new QHBoxLayout;
    row->addWidget(edit);
    row->addWidget(button);
    return row;
}

// The id is more than an index: the click slots store it as the setting's value, and loading looks
// the button up by it.
QRadioButton* addChoice(QButtonGroup* group, QHBoxLayout* row, const QString& text, int id, QWidget* parent)
{
    auto* button = new QRadioButton(text, parent);
    group->addButton(button, id);
    row->addWidget(button);
    return button;
}

// An id without a button changes nothing. A stored MagImageSize of 300, for example, leaves all
// three choices unchecked, while magImageSize() still returns 300.
void checkId(QButtonGroup* group, int id)
{
    if (QAbstractButton* button = group->button(id))
        button->setChecked(true);
}

} // namespace

ExtractFramesFromVideoDialog::ExtractFramesFromVideoDialog(const InterfaceServices& services, QWidget* parent)
    : QDialog(parent), mServices(services)
{
    setObjectName("ExtractFramesFromVideoDialog");
    setWindowTitle(tr("Extract frames from video file"));
    auto* frame = new QFrame(this);
    auto* form = new QFormLayout(frame);

    mInput = new QLineEdit(frame);
    mInput->setReadOnly(true);
    mInputButton = new QPushButton("...", frame);
    form->addRow(tr("Input File"), fileRow(mInput, mInputButton));
    mOutput = new QLineEdit(frame);
    mOutput->setReadOnly(true);
    mOutputButton = new QPushButton("...", frame);
    form->addRow(tr("Output directory"), fileRow(mOutput, mOutputButton));

    // The ids must match outputType(), which turns 0 into png and 1 into jpg.
    mOutputTypes = new QButtonGroup(this);
    mOutputTypes->setExclusive(true);
    auto* typeRow = new QHBoxLayout;
    addChoice(mOutputTypes, typeRow, tr("PNG"), 0, frame);
    addChoice(mOutputTypes, typeRow, tr("JPG"), 1, frame);
    form->addRow(tr("Frames output format"), typeRow);

    mFps = new QDoubleSpinBox(frame);
    mFps->setRange(0.01, 300.0);
    mFps->setSingleStep(1.0);
    form->addRow(tr("FPS to extract"), mFps);

    // The ids are the MagImageSize values themselves, so a new choice needs the size as its id,
    // not the next free number.
    mBlurriness = new QButtonGroup(this);
    mBlurriness->setExclusive(true);
    auto* blurRow = new QHBoxLayout;
    addChoice(mBlurriness, blurRow, tr("Disabled"), 0, frame);
    addChoice(mBlurriness, blurRow, tr("Fast"), 256, frame);
    addChoice(mBlurriness, blurRow, tr("Normal"), 512, frame);
    form->addRow(tr("Blurriness auto filtering"), blurRow);

    mSimilarity = new QSlider(Qt::Horizontal, frame);
    mSimilarity->setRange(0, 100);
    mSimilarityLabel = new QLabel(frame);
    auto* similarityRow = new QHBoxLayout;
    similarityRow->addWidget(mSimilarity);
    similarityRow->addWidget(mSimilarityLabel);
    form->addRow(tr("Similarity auto-discard threshold"), similarityRow);

    mButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, frame);
    mButtons->button(QDialogButtonBox::Ok)->setText(tr("Extract frames and import in workspace"));
    form->addRow(mButtons);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    // Both limits come from the size hint of the finished form, so they must follow the last added
    // row: at least twice the hinted width, at most the hinted height.
    setMinimumWidth(2 * sizeHint().width());
    setMaximumHeight(sizeHint().height());

    // Loaded before the change signals are connected: building writes
    // nothing.
    loadSettings();

    connect(mInputButton, &QPushButton::clicked, this, &ExtractFramesFromVideoDialog::selectInputFile);
    connect(mOutputButton, &QPushButton::clicked, this, &ExtractFramesFromVideoDialog::selectOutputDirectory);
    // buttonClicked reports user clicks only, but valueChanged of the spin box and slider also
    // fires on setValue. Connected before loadSettings, those two would write the loaded values
    // back.
    connect(mOutputTypes, qOverload<int>(&QButtonGroup::buttonClicked), this,
            &ExtractFramesFromVideoDialog::onOutputTypeSelection);
    connect(mFps, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &ExtractFramesFromVideoDialog::onFpsLevelChanged);
    connect(mBlurriness, qOverload<int>(&QButtonGroup::buttonClicked), this,
            &ExtractFramesFromVideoDialog::onBlurrinessSelection);
    connect(mSimilarity, &QSlider::valueChanged, this, &ExtractFramesFromVideoDialog::onSimilarityLevelChanged);
    connect(mButtons, &QDialogButtonBox::accepted, this, &ExtractFramesFromVideoDialog::accept);
    connect(mButtons, &QDialogButtonBox::rejected, this, &ExtractFramesFromVideoDialog::reject);
}

bool ExtractFramesFromVideoDialog::setUpGrabber(const InterfaceServices& services, FFmpegFrameGrabber& grabber,
                                                VeskCore::ProgressBar* progress)
{
    // The dialog has to outlive the run, because the paths are read from its line edits
    // afterwards. On rejection the grabber is left untouched.
    ExtractFramesFromVideoDialog dialog(services, nullptr);
    if (!DialogRunner::run(services.context(), dialog))
        return false;
    grabber.setParameters(dialog.inputFile(), dialog.outputType(), dialog.wantedFps(), dialog.magImageSize(),
                          dialog.magCircleRadius(), dialog.diffThreshold(), dialog.outputDirectory(), progress);
    return true;
}

// The fallback counts only without a settings object, or when the key has neither a stored value
// nor a default there; a default in the settings wins over it. Whole numbers pass through here too
// and are cut to int by the callers.
double ExtractFramesFromVideoDialog::readDouble(const char* key, double fallback) const
{
    const VeskCore::Settings* settings = mServices.context().settings();
    if (!settings || !(settings->contains(kGroup, key) || settings->hasDefault(kGroup, key)))
        return fallback;
    return settings->getDouble(kGroup, key);
}

// The argument's type picks the overload: button ids and the slider value arrive here, the frame
// rate in the double version. Without a settings object the change is dropped and the accessors
// keep returning their fallbacks.
void ExtractFramesFromVideoDialog::write(const char* key, int value) const
{
    if (VeskCore::Settings* settings = mServices.context().settings())
        settings->setValue(kGroup, key, value);
}

void ExtractFramesFromVideoDialog::write(const char* key, double value) const
{
    if (VeskCore::Settings* settings = mServices.context().settings())
        settings->setValue(kGroup, key, value);
}

// Keys and fallbacks repeat those of the accessors and must stay equal to them, or the form would
// show something other than what the grabber gets.
void ExtractFramesFromVideoDialog::loadSettings()
{
    checkId(mOutputTypes, int(readDouble("outputType", 0)));
    mFps->setValue(readDouble("WantedFPS", 1));
    checkId(mBlurriness, int(readDouble("MagImageSize", 256)));
    const double threshold = readDouble("DiffThreshold", 5);
    // The slider takes whole percents while the label shows the stored number: 7.9 puts the slider
    // at 7 and the label at "7.9 %". The label is set by hand because the slider's signal is not
    // connected yet.
    mSimilarity->setValue(int(threshold));
    mSimilarityLabel->setText(tr("%1 %").arg(threshold));
}

QString ExtractFramesFromVideoDialog::inputFile() const { return mInput->text(); }

QString ExtractFramesFromVideoDialog::outputDirectory() const { return mOutput->text(); }

QString ExtractFramesFromVideoDialog::outputType() const
{
    const int type = int(readDouble("outputType", 0));
    if (type == 1)
        return "jpg";
    if (type != 0)
        VeskCore::logLine("unknown output type - please notify support");
    return "png";
}

float ExtractFramesFromVideoDialog::wantedFps() const { return float(readDouble("WantedFPS", 1)); }

int ExtractFramesFromVideoDialog::magImageSize() const { return int(readDouble("MagImageSize", 256)); }

// No widget sets this one; it comes from the settings or is 20.
int ExtractFramesFromVideoDialog::magCircleRadius() const { return int(readDouble("MagCircleRadius", 20)); }

// A percentage as on the slider, 5 for 5 %, not a fraction.
float ExtractFramesFromVideoDialog::diffThreshold() const { return float(readDouble("DiffThreshold", 5)); }

bool ExtractFramesFromVideoDialog::isSupportedVideo(const QString& path)
{
    // Since the complete suffix is compared, "clip.MP4" passes, but "trip.day1.mp4" yields
    // "day1.mp4" and is refused.
    static const QStringList suffixes = {"wmv", "avi", "mpeg", "mpg", "mp4", "mov"};
    return suffixes.contains(QFileInfo(path).completeSuffix().toLower());
}

bool ExtractFramesFromVideoDialog::framesAlreadyExtracted() const
{
    // For "clip.mp4" the prefix is "clip_frame", so "clip_frame12.png" counts and
    // "Clip_frame12.png" does not. Call this with a non-empty output folder only: QDir takes an
    // empty path as the current directory.
    const QString prefix = QFileInfo(inputFile()).baseName() + "_frame";
    const QStringList entries = QDir(outputDirectory()).entryList(QDir::NoFilter, QDir::Unsorted);
    for (const QString& entry : entries)
        if (entry.startsWith(prefix, Qt::CaseSensitive))
            return true;
    return false;
}

void ExtractFramesFromVideoDialog::onOutputTypeSelection(int id) { write("outputType", id); }

// Rounded to float first, so that the cast in wantedFps() gives back exactly the stored number.
void ExtractFramesFromVideoDialog::onFpsLevelChanged(double value) { write("WantedFPS", double(float(value))); }

void ExtractFramesFromVideoDialog::onBlurrinessSelection(int id) { write("MagImageSize", id); }

void ExtractFramesFromVideoDialog::onSimilarityLevelChanged(int value)
{
    write("DiffThreshold", value);
    mSimilarityLabel->setText(tr("%1 %").arg(value));
}

void ExtractFramesFromVideoDialog::selectInputFile()
{
    const VeskCore::Settings* settings = mServices.context().settings();
    QString folder = settings ? QString::fromStdString(settings->getString("Directories", "ImageLoading")) : QString();
    // A folder that is not set or no longer exists is replaced by the working directory.
    if (folder.isEmpty() || !QFileInfo::exists(folder))
        folder = "./";
    const QString file = mServices.context().prompts().chooseFile(
        tr("Open video file"), folder, tr("Videos | ( *.mpeg *.wmv *.avi *.mp4 *.mov *.mpg ) "));
    mInput->setText(file);
    // Only an empty output field is filled in, so a folder set earlier stays when another video is
    // picked.
    if (mOutput->text().isEmpty() && !file.isEmpty())
        mOutput->setText(QFileInfo(file).absolutePath());
}

void ExtractFramesFromVideoDialog::selectOutputDirectory()
{
    mOutput->setText(
        mServices.context().prompts().chooseFolder(tr("Choose the folder for the frames"), QFileInfo(inputFile()).completeBaseName()));
}

void ExtractFramesFromVideoDialog::accept()
{
    UserPrompts& prompts = mServices.context().prompts();
    // Checked before the search for old frames, which needs both paths. Returning without
    // QDialog::accept keeps the dialog open with its values.
    const bool valid = !inputFile().isEmpty() && isSupportedVideo(inputFile()) && !outputDirectory().isEmpty();
    if (!valid) {
        prompts.showBox(UserPrompts::Box::Error, tr("Select a valid input file and output directory."));
        return;
    }
    // The question appears only when matching entries exist; any answer but Yes returns to the
    // form.
    if (framesAlreadyExtracted() &&
        prompts.askQuestion(tr("It looks like you already extracted frames from this video in this directory. Some "
                               "files might be overwritten. Continue?"),
                            QString(), QMessageBox::Yes | QMessageBox::No, UserPrompts::Box::Warning) != QMessageBox::Yes)
        return;
    QDialog::accept();
}

void ExtractFramesFromVideoDialog::reject() { QDialog::reject(); }
