/*
 * Edits three texture settings through widgets whose signal handlers write straight to the
 * settings store. On entry the widgets are refilled, with signals blocked where a passing value
 * must not be stored, and the vertex range is fitted to the mesh chosen on the welcome page.
 * Leaving the page may raise a question about a long run. Changing the mode stores it and steps
 * back and forward, so the wizard picks the page again.
 */
#include "Interface/Wizards/TexturedMeshWizardSettingsPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWizard>

#include "Interface/Common/InterfaceServices.h"
#include "Interface/Wizards/PhaseWizardRules.h"
#include "Interface/ProjectSetup/SettingsModeWidget.h"
#include "Interface/Wizards/TexturedMeshWizardWelcomePage.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationContext.h"

namespace {

const char* const textureGroup = "Texture";
// Upper bound of the vertex box when no mesh is known, as in a wizard without the textured mesh
// welcome page.
constexpr int textureVertexLimit = 20000000;
// The question is asked strictly above this count: 4000000 passes silently, 4000001 asks.
constexpr int textureLongRunVertices = 4000000;

} // namespace

TexturedMeshWizardSettingsPage::TexturedMeshWizardSettingsPage(QWizard* wizard, const InterfaceServices& services)
    : StyledWizardPage(wizard), mServices(services)
{
    setObjectName("TexturedMeshWizardSettingsPage");
    setStyledTitle(tr("Textured Mesh generation wizard"));
    setStyledSubTitle(tr("Settings"));

    mModeSwitch = new SettingsModeWidget(SettingsModeWidget::AdvancedMode, true, this);
    mTextureSize = new QComboBox(this);
    mTextureSize->setObjectName("MaxTextureSize");
    mVertices = new QSpinBox(this);
    mVertices->setObjectName("MaxNumberOfVertices");
    mVertices->setMaximum(textureVertexLimit);
    mMaximum = new QCheckBox(tr("Maximum"), this);
    mMaximum->setObjectName("Maximum");
    mResolution = new QSlider(Qt::Horizontal, this);
    mResolution->setObjectName("ImageResolution");
    mResolution->setRange(1, 100);
    mResolutionLabel = new QLabel(this);

    auto* modeRow = new QHBoxLayout;
    modeRow->addWidget(mModeSwitch, 0, Qt::AlignRight);
    auto* grid = new QGridLayout;
    grid->addLayout(modeRow, 0, 0, 1, 2);
    grid->addWidget(new QLabel(tr("Max Texture Size: "), this), 1, 0);
    grid->addWidget(mTextureSize, 1, 1, 1, 2);
    grid->addWidget(new QLabel(tr("Image Resolution: "), this), 2, 0);
    grid->addWidget(mResolution, 2, 1);
    grid->addWidget(mResolutionLabel, 2, 2);
    grid->addWidget(new QLabel(tr("Max number of vertices:"), this), 3, 0);
    grid->addWidget(mVertices, 3, 1);
    grid->addWidget(mMaximum, 3, 2);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(20);
    layout->addLayout(grid);

    // The handlers are connected after the ranges are set. Giving the slider the range 1 to 100
    // moves it from 0 to 1, which would otherwise store 0.01 merely by building the page.
    connect(mVertices, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int value) {
        if (VeskCore::Settings* settings = mServices.settings())
            settings->setValue(textureGroup, "MaxNumberOfVertices", value);
    });
    // Ticking stores 0, meaning no limit, but leaves the number in the disabled box, so unticking
    // can store that number again.
    connect(mMaximum, &QCheckBox::toggled, this, [this](bool on) {
        mVertices->setEnabled(!on);
        if (VeskCore::Settings* settings = mServices.settings())
            settings->setValue(textureGroup, "MaxNumberOfVertices", on ? 0 : mVertices->value());
    });
    // Clearing the box reports index -1, which has no size to store. The size is the item's data,
    // since the text "Unlimited" stands for 0.
    connect(mTextureSize, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
        VeskCore::Settings* settings = mServices.settings();
        if (settings && index >= 0)
            settings->setValue(textureGroup, "MaxTextureSize", mTextureSize->itemData(index, Qt::UserRole).toInt());
    });
    // The store holds a fraction and the slider a percentage: 50 is written as 0.5. The label
    // follows even when there is no store.
    connect(mResolution, &QSlider::valueChanged, this, [this](int value) {
        if (VeskCore::Settings* settings = mServices.settings())
            settings->setValue(textureGroup, "ImageResolutionPercent", value / 100.0);
        mResolutionLabel->setText(QStringLiteral("%1 %").arg(value));
    });
    connect(mModeSwitch, &SettingsModeWidget::modeChanged, this, &TexturedMeshWizardSettingsPage::onSettingsModeChanged);
}

VeskCore::Pointer0<VeskBramor::StereoMesh> TexturedMeshWizardSettingsPage::selectedMesh() const
{
    // Page 0 is the welcome page in the textured mesh wizard. In another wizard the cast gives
    // null and the result is an empty pointer.
    const QWizard* host = wizard();
    if (const auto* welcome = qobject_cast<const TexturedMeshWizardWelcomePage*>(host ? host->page(0) : nullptr))
        return welcome->selectedMesh();
    return {};
}

void TexturedMeshWizardSettingsPage::initializePage()
{
    VeskCore::Settings* settings = mServices.settings();
    const VeskCore::Pointer0<VeskBramor::StereoMesh> mesh = selectedMesh();
    const int limit = mesh ? static_cast<int>(mesh->getNumVertices()) : textureVertexLimit;
    {
        // Changing the range can clamp the old value, and that passing value must not reach the
        // store.
        const QSignalBlocker blocker(mVertices);
        mVertices->setRange(100, limit);
        mVertices->setSingleStep(1000);
    }
    // Set with signals active so that a change is stored. The box clamps it: on first entry with a
    // mesh of 500000 vertices, 500000 is shown and written.
    mVertices->setValue(2000000);
    // A stored 0 is the Unlimited choice; each entry replaces it with 8192, so Unlimited has to be
    // picked anew.
    if (settings && settings->getInt(textureGroup, "MaxTextureSize") == 0)
        settings->setValue(textureGroup, "MaxTextureSize", 8192);
    // Comes after the vertex value is set, because unticking makes the handler store the box's
    // current number and enable it again.
    mMaximum->setChecked(false);
    {
        // Adding the first item selects it, which would store 512 over the user's size. Index 3,
        // 4096, is only a preselection until the stored size is looked up below.
        const QSignalBlocker blocker(mTextureSize);
        mTextureSize->clear();
        for (int size : {512, 1024, 2048, 4096, 8192, 16384})
            mTextureSize->addItem(QString::number(size), size);
        mTextureSize->addItem(tr("Unlimited"), 0);
        mTextureSize->setCurrentIndex(3);
    }
    if (settings) {
        const int index = mTextureSize->findData(settings->getInt(textureGroup, "MaxTextureSize"), Qt::UserRole);
        if (index >= 0)
            mTextureSize->setCurrentIndex(index);
        mResolution->setValue(
            PhaseWizardRules::sliderOfImageResolution(settings->getDouble(textureGroup, "ImageResolutionPercent")));
    }
    // The slider sends no signal when its value does not change, so the label is filled here as
    // well.
    mResolutionLabel->setText(QStringLiteral("%1 %").arg(mResolution->value()));
    if (mesh) {
        // Matters for meshes under 100 vertices: with 40, the range set above collapses to 100,
        // and this lowers both ends to 40.
        mVertices->setMaximum(static_cast<int>(mesh->getNumVertices()));
        if (mVertices->value() > mVertices->maximum())
            mVertices->setValue(mVertices->maximum());
    }
    // A modeChanged signal from here would run onSettingsModeChanged, which steps back and forward
    // and so enters this page again.
    const QSignalBlocker blocker(mModeSwitch);
    mModeSwitch->setMode(SettingsModeWidget::AdvancedMode);
}

bool TexturedMeshWizardSettingsPage::validatePage()
{
    const VeskCore::Pointer0<VeskBramor::StereoMesh> mesh = selectedMesh();
    const int size = mTextureSize->currentData(Qt::UserRole).toInt();
    QString question;
    // With Maximum ticked the box may hold a small number that is not used, so the mesh's own
    // count is tested instead. At most one question is asked, the mesh density coming first.
    if (mVertices->value() > textureLongRunVertices ||
        (mMaximum->isChecked() && mesh && mesh->getNumVertices() > static_cast<std::uint32_t>(textureLongRunVertices)))
        question = tr("Generating textures for a high density mesh could take a very long time.");
    else if (size >= 17000 || size == 0)
        question = tr("Generating very high resolution textures could take a very long time.");
    if (question.isEmpty())
        return true;
    return mServices.showQuestionMessageBox(mServices.window(), question, tr("Do you want to continue?"),
                                          QMessageBox::Yes | QMessageBox::No) != QMessageBox::No;
}

// The mode must be stored before the wizard moves, since nextId chooses the page by it. Going
// forward also runs the previous page's validatePage and the chosen page's initializePage.
void TexturedMeshWizardSettingsPage::onSettingsModeChanged(int mode)
{
    if (VeskCore::Settings* settings = mServices.settings()) {
        settings->setValue("Presets", "WasPresetsChoosen", mode == 0);
        settings->setValue("Presets", "SettingsMode", mode);
    }
    if (QWizard* host = wizard()) {
        host->back();
        host->next();
    }
}
