// The options dialog's tabs without a 3-D view: every control writes its
// setting at once, building a tab writes back only what its editors clamp, the key
// bindings take a key from the binding that held it, the CUDA tab over two
// emulated devices, and the application tab's language, threads, chime and
// log cache.
#include <gtest/gtest.h>

#include <algorithm>

#include <omp.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <cstdlib>
#include <functional>
#include <string>

#include "Interface/Common/InterfaceServices.h"
#include "Interface/Common/RecordingDialogRunner.h"
#include "Interface/Options/ApplicationOptionsTab.h"
#include "Interface/Options/ColorButton.h"
#include "Interface/Options/CudaDeviceItemWidget.h"
#include "Interface/Options/CudaDeviceListWidget.h"
#include "Interface/Options/CudaDeviceTab.h"
#include "Interface/Options/InputOptionsTab.h"
#include "Interface/Options/OptionsDialog.h"
#include "Interface/Options/PointCloudOptionsGroupBox.h"
#include "Interface/Options/RenderingOptionsTab.h"
#include "Interface/Options/ViewPortOptionsGroupBox.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Platform/Device/EmulatedBackend.h"
#include "VeskCore/Threads/Threads.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"

namespace {

// Builds the options tabs one at a time over a private settings store, works their controls and
// reads the store back. The fixture supplies what a tab needs: the store, prompts answered from
// queues, a runner that records dialogs, a context over these, a document and the services. A tab
// reads the store while it is built, so a test seeds its settings first and builds a new tab to
// see them taken up. Effects outside the store, such as the icon size or the temporary folder,
// arrive through OptionsHooks. Colour picker, device backend and thread limit belong to the whole
// process and outlast a single tab.
struct OptionsApplication {
    OptionsApplication() { InterfaceTest::ensureApplication(); }
    // Belongs to the base so that it is destroyed after the members of the fixture, which may use
    // the folder until their end.
    QTemporaryDir config;
};

// Bases are constructed before members, so the application exists before the store, the document
// and the widgets are made. Were ensureApplication() called in this class's own constructor body,
// it would come too late for them.
class OptionsTabs : public ::testing::Test, protected OptionsApplication {
protected:
    // Takes back the picker some tests install. It is static, and its answer would otherwise carry
    // over to the next test.
    ~OptionsTabs() override { ColorButton::setPicker({}); }

    std::string text(const char* category, const char* key) const { return settings.getString(category, key); }
    // Reads from the Rendering category, also for the camera speeds, whose controls are on the
    // Input tab.
    double number(const char* key) const { return settings.getDouble("Rendering", key); }
    template <class W>
    static W* named(QWidget& root, const char* key)
    {
        // The editors carry their settings key as object name, so one string finds both the
        // control and the stored value. A missing control is recorded as a failure and comes back
        // as null.
        W* widget = root.findChild<W*>(key);
        EXPECT_TRUE(widget) << key;
        return widget;
    }
    static void drag(QSlider* slider, int position)
    {
        // Plays a mouse drag by its signals. While the slider is held down, a new position emits
        // sliderMoved, and letting go emits sliderReleased. A plain setValue() emits neither, and
        // some sliders of the dialog store their value just for a drag.
        slider->setSliderDown(true);
        slider->setSliderPosition(position);
        slider->setSliderDown(false);
    }

    // Members are built in this order and destroyed in reverse, and each later one refers to
    // earlier ones: the context to the store and the prompts, the runner and the document to the
    // context, the services to the document. Moving one up would hand out a reference to an object
    // not yet built.
    SettingsQt settings{false, true};
    RecordingPrompts prompts;
    ApplicationContext context{&settings, nullptr, &prompts, nullptr};
    // The runner writes into the prompts' own list, so dialogs and messages end up in one record
    // in the order they came.
    RecordingDialogRunner dialogs{context, prompts.lines};
    WorkspaceDocument document{context};
    InterfaceServices services{document};

public:
    // Runs after the members are built, as it needs the context. Settings files of these tests go
    // to the temporary folder and not to a user's own.
    OptionsTabs() { context.setSettingsFolder(config.path().toStdString()); }
};

} // namespace

TEST_F(OptionsTabs, RenderingControlsWriteTheirKeyAtOnce)
{
    ColorButton::setPicker([](const QColor&, QWidget*) { return QColor(255, 0, 0); });
    RenderingOptionsTab tab(context);
    // The expected values show the scaling and the limits of the editors. Opacity sliders count
    // hundredths, so 40 is stored as 0.4 and 33 as 0.33, and the pyramid scale turns 500 into 5,
    // while the point size is stored as it is. The spin boxes clamp first: 3 becomes 10, 120
    // becomes 99.99 and 0.05 becomes 0.1.
    struct Case {
        const char* key;
        std::function<void(QWidget&)> act;
        const char* stored; // text for colours and switches, else a number
    } cases[] = {
        {"ViewportBackgroundColor", [](QWidget& w) { static_cast<QPushButton&>(w).click(); }, "#ff0000"},
        {"BBColor", [](QWidget& w) { static_cast<QPushButton&>(w).click(); }, "#ff0000"},
        {"UnstructuredControlPointsColor", [](QWidget& w) { static_cast<QPushButton&>(w).click(); }, "#ff0000"},
        {"GhostsAlpha", [](QWidget& w) { static_cast<QSlider&>(w).setValue(40); }, "0.4"},
        {"CameraPyramidApha", [](QWidget& w) { drag(static_cast<QSlider*>(&w), 33); }, "0.33"},
        {"CameraPyramidScale", [](QWidget& w) { drag(static_cast<QSlider*>(&w), 500); }, "5"},
        {"PointCloudPointSize", [](QWidget& w) { drag(static_cast<QSlider*>(&w), 5); }, "5"},
        {"ControlPointsTextSize", [](QWidget& w) { static_cast<QDoubleSpinBox&>(w).setValue(7); }, "7"},
        {"ControlPointsHintsSize", [](QWidget& w) { static_cast<QDoubleSpinBox&>(w).setValue(3); }, "10"},
        {"EpipolarLineWidth", [](QWidget& w) { static_cast<QDoubleSpinBox&>(w).setValue(120); }, "99.99"},
        {"KeyPointsSize", [](QWidget& w) { static_cast<QDoubleSpinBox&>(w).setValue(0.05); }, "0.1"},
        {"ShowGrid", [](QWidget& w) { static_cast<QCheckBox&>(w).setChecked(false); }, "false"},
    };
    for (const Case& c : cases) {
        QWidget* editor = named<QWidget>(tab, c.key);
        // Stops before the act, which casts and uses the editor without a check of its own.
        ASSERT_TRUE(editor);
        c.act(*editor);
        const std::string stored = text("Rendering", c.key);
        // Switches are read as booleans and colours are compared in lower case, so the table does
        // not depend on how the store spells them. The remaining entries are compared as numbers.
        if (std::string(c.stored) == "false")
            EXPECT_FALSE(settings.getBool("Rendering", c.key)) << c.key;
        else if (c.stored[0] == '#')
            EXPECT_EQ(QString::fromStdString(stored).toLower().toStdString(), c.stored) << c.key;
        else
            EXPECT_NEAR(number(c.key), std::atof(c.stored), 1e-6) << c.key << " stored " << stored;
    }
    // The other point-colour button writes its own key.
    EXPECT_EQ(QString::fromStdString(text("Rendering", "ControlPointsColor")).toLower(), "#ff0000");

    // Clicking a slider's groove or a key moves it and stores nothing.
    auto* alpha = named<QSlider>(tab, "CameraPyramidApha");
    // A page step changes the slider's value without pressing it, so neither sliderMoved nor
    // sliderReleased is emitted. The store still holds 0.33 and 5 from the drags above.
    alpha->triggerAction(QAbstractSlider::SliderPageStepAdd);
    QTest::keyClick(named<QSlider>(tab, "PointCloudPointSize"), Qt::Key_Right);
    EXPECT_NEAR(number("CameraPyramidApha"), 0.33, 1e-6);
    EXPECT_EQ(settings.getInt("Rendering", "PointCloudPointSize"), 5);

    // A cancelled colour dialog leaves the button and the setting.
    ColorButton::setPicker([](const QColor&, QWidget*) { return QColor(); });
    // An invalid QColor is what a cancelled choice looks like to the button.
    named<QPushButton>(tab, "GridColor")->click();
    EXPECT_EQ(text("Rendering", "GridColor"), "#666666");
}

TEST_F(OptionsTabs, TheSectionsLineWidthIsOnTheTab)
{
    RenderingOptionsTab tab(context);
    // The box is recognised by its maximum of 0.5. The search starts from the first spin box
    // found, so the assertion after the loop tells a real match from that fallback.
    auto* width = tab.findChild<QDoubleSpinBox*>();
    for (QDoubleSpinBox* box : tab.findChildren<QDoubleSpinBox*>())
        if (box->maximum() == 0.5)
            width = box;
    ASSERT_EQ(width->maximum(), 0.5);
    width->setValue(0.3);
    EXPECT_NEAR(number("LineWidth"), 0.3, 1e-9);
    // The value stored is the one the box ends up with, not the one it was given: 2.0 becomes 0.5.
    width->setValue(2.0);
    EXPECT_NEAR(number("LineWidth"), 0.5, 1e-9) << "clamped by the box";
}

TEST_F(OptionsTabs, BuildingTheTabWritesBackOnlyWhatItsEditorsClamp)
{
    // The opacity slider shows hundredths from 25 to 100. 0.1 would be 10 and shows as 25, yet the
    // store keeps 0.1. 0.29 times 100 is 28.999999999999996 in double arithmetic and is cut to 28,
    // so 0.28 is written back. 1.5 and 1e300 both end at 100 and are stored as 1.0; the huge value
    // shows that the limit is applied before the number has to fit an integer.
    struct Case {
        double storedAlpha;
        int slider;
        double afterwards;
    } cases[] = {{0.1, 25, 0.1}, {0.29, 28, 0.28}, {1.5, 100, 1.0}, {0.75, 75, 0.75}, {1e300, 100, 1.0}};
    for (const Case& c : cases) {
        settings.setDouble("Rendering", "GhostsAlpha", c.storedAlpha);
        settings.setDouble("Rendering", "ControlPointsHintsSize", 150);
        settings.setDouble("Rendering", "CameraPyramidScale", 7.0);
        int writes = 0;
        QObject counter;
        // Connected after the values are seeded, so that just the writes made while the box is
        // built are counted. The counter is the receiver and is declared after the number it
        // increments, so it goes first at the end of a round.
        settings.connectValueChanged("Rendering/GhostsAlpha", &counter, [&writes](const QVariant&) { ++writes; });
        ViewPortOptionsGroupBox viewport(settings);
        EXPECT_EQ(viewport.ghostsAlphaSlider()->value(), c.slider) << c.storedAlpha;
        EXPECT_NEAR(number("GhostsAlpha"), c.afterwards, 1e-9) << c.storedAlpha;
        // No write is expected where the slider shows 25, its lowest position; a Qt slider set to
        // the value it already has emits no change. The other rows write once, even 0.75, which
        // comes back unaltered.
        EXPECT_EQ(writes, c.slider == 25 ? 0 : 1) << c.storedAlpha;
    }
    // Uses the values seeded in the last round: 150 for the hints and 7.0 for the pyramid scale.
    RenderingOptionsTab tab(context);
    EXPECT_NEAR(number("ControlPointsHintsSize"), 99.99, 1e-9) << "a spin box writes its clamped value";
    // 7.0 would need position 700 and the slider ends at 500. That slider stores its value just
    // when dragged, so building the tab leaves 7.0 in the store although the slider shows 5.
    EXPECT_EQ(named<QSlider>(tab, "CameraPyramidScale")->value(), 500);
    EXPECT_EQ(number("CameraPyramidScale"), 7.0) << "a slider leaves the store alone";
}

TEST_F(OptionsTabs, PointCloudBoxReloadsWhenShownAndShowsTheNoticeUntilAskedNotTo)
{
    // The box counts whole millions and drops the rest, so 30,500,000 shows as 30.
    settings.setValue("Rendering", "MaxNumberOfPoints", 30500000);
    PointCloudOptionsGroupBox box(settings, context);
    box.show();
    EXPECT_EQ(box.denseMaxPointsSpinBox()->value(), 30) << "30.5 million shows 30";
    // Changed behind the box's back while it is visible. The new value is looked for after the box
    // has been hidden and shown again, which is when it reads the store anew.
    settings.setValue("Rendering", "PointCloudPointSize", 7);
    box.hide();
    box.show();
    EXPECT_EQ(box.sparsePointSizeSlider()->value(), 7);

    // The notice comes first; ticking "Don't show again" keeps it away.
    bool incrementalStoredBeforeNotice = true;
    dialogs.onExec = [&](QDialog& dialog) {
        // The setting is still on while the notice is open, so the negated reading gives false.
        // Had the box stored the change first, this would be true.
        incrementalStoredBeforeNotice = !settings.getBool("Rendering", "IncrementalRenderingEnabled");
        static_cast<QMessageBox&>(dialog).checkBox()->setChecked(true);
        return true;
    };
    box.incrementalRenderingCheckBox()->setChecked(false);
    EXPECT_FALSE(incrementalStoredBeforeNotice) << "the value is written after the notice";
    EXPECT_FALSE(settings.getBool("Rendering", "IncrementalRenderingEnabled"));
    EXPECT_FALSE(box.denseMaxPointsSpinBox()->isEnabled());
    EXPECT_TRUE(settings.getBool("Application", "DontShowAgainRenderingOptions"));
    // Switching back on would bring the notice a second time if the tick had been ignored; the
    // record at the end holds a single one.
    box.incrementalRenderingCheckBox()->setChecked(true);
    box.denseMaxPointsSpinBox()->setValue(1);
    // One unit in the box is a million points in the store.
    EXPECT_EQ(settings.getInt("Rendering", "MaxNumberOfPoints"), 1000000);
    // The whole record is compared, so an extra prompt or dialog from the steps above would fail
    // here.
    EXPECT_EQ(prompts.take(), std::vector<std::string>({"dialog RestartNotice"}));
}

TEST_F(OptionsTabs, KeyBindings)
{
    InputOptionsTab tab(settings, context, {});
    // The order matters: the list of shown names below is matched to these keys by position.
    const char* keys[] = {"Camera_MoveForward", "Camera_MoveBack", "Camera_MoveLeft", "Camera_MoveRight",
                          "Camera_MoveUp", "Camera_MoveDown", "Camera_SpeedMore", "Camera_SpeedLess",
                          "Camera_Pan", "Camera_Zoom"};
    const QStringList shown = {"W", "S", "A", "D", "Q", "E", "PgUp", "PgDown", "Ctrl", "Shift"};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(tab.button(keys[i])->text(), shown[i]) << keys[i];

    // The rows run on one tab and build on each other. The first takes D (68) from
    // Camera_MoveRight, so the second meets a binding that already holds it. Later Camera_MoveUp
    // takes Ctrl and empties Camera_Pan, which in the last row takes Shift from Camera_Zoom. Keys
    // are stored as the decimal number of Qt::Key.
    struct Case {
        const char* target;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* targetStored;
        const char* clearedKey; // null: nothing else changes
    } cases[] = {
        {"Camera_MoveForward", Qt::Key_D, {}, "68", "Camera_MoveRight"},
        {"Camera_MoveForward", Qt::Key_D, {}, "68", nullptr}, // the key it holds: kept
        {"Camera_MoveForward", Qt::Key_Escape, {}, "68", nullptr},
        {"Camera_MoveUp", Qt::Key_Control, Qt::ControlModifier, "16777249", "Camera_Pan"},
        {"Camera_Pan", Qt::Key_Shift, Qt::ShiftModifier, "16777248", "Camera_Zoom"},
    };
    for (const Case& c : cases) {
        // Taken anew for each row, because earlier rows have already changed the bindings.
        std::map<std::string, std::string> before;
        for (const char* key : keys)
            before[key] = text("KeyBinding", key);
        // Installed before the click, because the button runs the dialog inside its click handler.
        // The key goes to the dialog itself, and the answer is read from the dialog's own result,
        // so Escape counts as not accepted.
        dialogs.onExec = [&](QDialog& dialog) {
            EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
            QTest::keyClick(&dialog, c.key, c.modifiers);
            return dialog.result() == QDialog::Accepted;
        };
        tab.button(c.target)->click();
        EXPECT_EQ(text("KeyBinding", c.target), c.targetStored) << c.target << " " << c.key;
        for (const char* key : keys) {
            if (std::string(key) == c.target)
                continue;
            if (c.clearedKey && std::string(key) == c.clearedKey) {
                // A binding that lost its key is stored as empty text and shown empty, so one key
                // does not drive two movements.
                EXPECT_EQ(text("KeyBinding", key), "") << key;
                EXPECT_EQ(tab.button(key)->text(), "") << key;
            } else {
                EXPECT_EQ(text("KeyBinding", key), before[key]) << key << " after " << c.target;
            }
        }
    }
    EXPECT_EQ(tab.button("Camera_MoveForward")->text(), "D");
    EXPECT_EQ(tab.button("Camera_MoveUp")->text(), "Ctrl");

    // The speeds keep to the default file's ranges and write at once.
    tab.topSpeedBox()->setValue(1000);
    EXPECT_EQ(number("CameraTopSpeed"), 500.0);
    tab.zoomSpeedBox()->setValue(0.01);
    // Compared with a tolerance because 0.1 has no exact double, unlike the 500.0 above.
    EXPECT_NEAR(number("CameraZoomSpeed"), 0.1, 1e-9);
}

TEST_F(OptionsTabs, CudaTabOnTwoEmulatedDevices)
{
    Platform::Device::EmulatedConfig config;
    config.deviceCount = 2;
    Platform::Device::EmulatedBackend& backend = Platform::Device::useEmulatedBackend(config);
    // Gives the second device a name of a different card family, while the first keeps the
    // backend's own name. The size argument keeps the text within the name field.
    std::snprintf(backend.properties(1).name, sizeof backend.properties(1).name, "Quadro P4000");
    // Building the tab repairs the stored list. With two devices, "0 1 2 3" loses 2 and 3, and "1
    // 0 1" comes back sorted and without its repetition. Text that is no number falls back to
    // device 0, while "-1" and an empty list both mean CUDA off and are stored as "-1".
    struct Case {
        const char* stored;
        bool on;
        QVector<int> rows;
        const char* afterwards;
    } cases[] = {
        {"0 1 2 3", true, {0, 1}, "0 1"}, {"1 0 1", true, {0, 1}, "0 1"}, {"x", true, {0}, "0"},
        {"1", true, {1}, "1"},           {"-1", false, {}, "-1"},         {"", false, {}, "-1"},
    };
    for (const Case& c : cases) {
        settings.setValue("Cuda", "DeviceList", std::string(c.stored));
        CudaDeviceTab tab(settings);
        EXPECT_EQ(tab.enableCudaCheckBox()->isChecked(), c.on) << c.stored;
        EXPECT_EQ(tab.deviceList()->isEnabled(), c.on) << c.stored;
        EXPECT_EQ(tab.deviceList()->selectedRows(), c.rows) << c.stored;
        EXPECT_EQ(text("Cuda", "DeviceList"), c.afterwards) << c.stored;
        // Asks isHidden() rather than isVisible(), because the tab itself is not shown here and
        // its children would count as not visible in either case.
        EXPECT_TRUE(tab.noDeviceNote()->isHidden());
    }
    settings.setValue("Cuda", "DeviceList", std::string("1"));
    CudaDeviceTab tab(settings);
    // Taking the last device off switches CUDA off; switching it on takes all.
    tab.deviceList()->item(1)->setSelected(false);
    EXPECT_FALSE(tab.enableCudaCheckBox()->isChecked());
    EXPECT_EQ(text("Cuda", "DeviceList"), "-1");
    tab.enableCudaCheckBox()->setChecked(true);
    // Both devices come back, not the single one that was selected before CUDA went off.
    EXPECT_EQ(text("Cuda", "DeviceList"), "0 1");

    const auto* quadro = qobject_cast<CudaDeviceItemWidget*>(tab.deviceList()->itemWidget(tab.deviceList()->item(1)));
    const auto* other = qobject_cast<CudaDeviceItemWidget*>(tab.deviceList()->itemWidget(tab.deviceList()->item(0)));
    ASSERT_TRUE(quadro && other);
    EXPECT_EQ(quadro->deviceName(), "Quadro P4000");
    const QImage quadroCard = CudaDeviceItemWidget::cardPixmap("Quadro P4000").toImage();
    // Two images that both failed to load would compare as equal, so the picture is checked to
    // exist before it is compared.
    EXPECT_FALSE(quadroCard.isNull());
    EXPECT_EQ(quadroCard, QPixmap(":/Graphics/QuadroCard.png").toImage());
    EXPECT_EQ(CudaDeviceItemWidget::cardPixmap(other->deviceName()).toImage(),
              QPixmap(":/Graphics/GeforceCard.png").toImage());
    // If the two card pictures were the same, the comparisons above could not tell which one was
    // chosen.
    EXPECT_NE(quadroCard, QPixmap(":/Graphics/GeforceCard.png").toImage());
    // Both rows are selected since the switch was turned on, so this leaves device 1 and shows
    // that the look changes row by row.
    tab.deviceList()->item(0)->setSelected(false);
    EXPECT_FALSE(other->hasSelectedLook());
    EXPECT_TRUE(quadro->hasSelectedLook());

    // No device: only the note, and CUDA off.
    Platform::Device::useNoneBackend();
    // A list left from a time with two devices. Building the tab without any device is enough to
    // turn it into "-1".
    settings.setValue("Cuda", "DeviceList", std::string("0 1"));
    CudaDeviceTab none(settings);
    EXPECT_FALSE(none.noDeviceNote()->isHidden());
    EXPECT_TRUE(none.enableCudaCheckBox()->isHidden());
    EXPECT_TRUE(none.deviceList()->isHidden());
    EXPECT_EQ(text("Cuda", "DeviceList"), "-1");
}

TEST_F(OptionsTabs, LanguageIsStoredAsAKnownCode)
{
    // A code the tab does not offer, here "de" or empty, shows as English and is stored as "en"
    // without any click.
    struct Case {
        const char* stored;
        const char* shown;
        const char* afterwards;
    } cases[] = {{"de", "English", "en"}, {"", "English", "en"}, {"it", "Italiano", "it"}, {"en", "English", "en"}};
    for (const Case& c : cases) {
        settings.setValue("Application", "Language", std::string(c.stored));
        ApplicationOptionsTab tab(services, {});
        EXPECT_EQ(tab.languageComboBox()->currentText(), c.shown) << c.stored;
        EXPECT_EQ(text("Application", "Language"), c.afterwards) << c.stored;
    }
    // The restart notice comes in the chosen language; the interface keeps
    // its own.
    OptionsHooks hooks;
    // Returns a translator owned by the given parent, or null when there is no translation for the
    // code. A failed one is deleted at once, as it would otherwise stay with the parent until that
    // is destroyed.
    hooks.loadTranslator = [](QObject* parent, const QString& code) -> QTranslator* {
        auto* translator = new QTranslator(parent);
        if (translator->load(":/corvane_" + code))
            return translator;
        delete translator;
        return nullptr;
    };
    ApplicationOptionsTab tab(services, hooks);
    // The last row of the table left "en" in the store, so the tab starts in English and this is a
    // real change.
    tab.languageComboBox()->setCurrentText("Italiano");
    EXPECT_EQ(text("Application", "Language"), "it");
    const std::string app = QCoreApplication::applicationName().toStdString();
    // take() also empties the record, so the check after the next change sees the new notice
    // alone.
    EXPECT_EQ(prompts.take(), std::vector<std::string>({"info Riavvia " + app + " per applicare la nuova lingua."}));
    // An unchanged source text shows that the Italian translator served the notice and was not
    // installed for the application.
    EXPECT_EQ(tab.tr("Restart "), "Restart ");
    tab.languageComboBox()->setCurrentText("English");
    EXPECT_EQ(prompts.take(), std::vector<std::string>({"info Restart " + app + " to apply new language."}));
}

TEST_F(OptionsTabs, ThreadLimitAppliesAtOnce)
{
    if (VeskCore::Threads::availableCpus() < 2)
        GTEST_SKIP() << "one CPU: no choice to make";
    // The limit is kept for the whole process, so the test sets its own starting point instead of
    // relying on what ran before.
    VeskCore::Threads::resetMaxThreads();
    ApplicationOptionsTab tab(services, {});
    QComboBox* cores = tab.maxCpuCoresComboBox();
    EXPECT_EQ(cores->count(), VeskCore::Threads::availableCpus());
    // The list has an entry per CPU and position n - 1 stands for n threads: a budget of 8 is
    // shown by index 7.
    EXPECT_EQ(cores->currentIndex(), VeskCore::Threads::defaultThreads() - 1) << "the budget in force";
    cores->setCurrentIndex(0);
    EXPECT_EQ(settings.getInt("Application", "MaxCpuCores"), 1);
    EXPECT_EQ(omp_get_max_threads(), 1);
    cores->setCurrentIndex(cores->count() - 1);
    // The last entry is stored as 0 and not as its count. With 8 CPUs, choosing 8 stores 0, and
    // OpenMP goes back to the default number of threads.
    EXPECT_EQ(settings.getInt("Application", "MaxCpuCores"), 0) << "the last item is all";
    EXPECT_EQ(omp_get_max_threads(), VeskCore::Threads::defaultThreads());
    // A limit above the machine's threads shows the last item.
    VeskCore::Threads::setMaxThreads(cores->count() + 4);
    ApplicationOptionsTab above(services, {});
    EXPECT_EQ(above.maxCpuCoresComboBox()->currentIndex(), cores->count() - 1);
    // Gives the process its default budget back for the tests that follow.
    VeskCore::Threads::resetMaxThreads();
}

TEST_F(OptionsTabs, SwitchesWriteAtOnceAndIconSizesReachTheHook)
{
    int iconSize = 0;
    OptionsHooks hooks;
    hooks.setToolBarIconSize = [&iconSize](int size) { iconSize = size; };
    // Not among the sizes offered, so the tab falls back to showing 24x24.
    settings.setValue("Application", "ToolbarIconSize", 48);
    ApplicationOptionsTab tab(services, hooks);
    EXPECT_EQ(tab.iconSizeComboBox()->currentText(), "24x24 px") << "48 is not offered";
    tab.iconSizeComboBox()->setCurrentIndex(3);
    EXPECT_EQ(settings.getInt("Application", "ToolbarIconSize"), 64);
    EXPECT_EQ(iconSize, 64);
    tab.fontSizeSpinBox()->setValue(40);
    // The box takes 40 down to its maximum of 32 before the value is stored.
    EXPECT_EQ(settings.getInt("Application", "FontSize"), 32);
    tab.upAxisComboBox()->setCurrentText("Y");
    EXPECT_EQ(text("Application", "UpAxis"), "Y");
    // The record has not been emptied since the tab was built, so a count of one also shows that
    // the icon and font changes above asked nothing.
    ASSERT_EQ(prompts.take().size(), 1u) << "the restart notice";
    tab.styleSheetComboBox()->setCurrentIndex(1);
    EXPECT_EQ(text("Application", "Stylesheet"), ":/Blue.css");
    EXPECT_EQ(text("Application", "LastStylesheet"), ":/Blue.css");
    // Unticking the chime disables the custom chime and leaves its key.
    settings.setValue("Application", "PlayCustomChimeOnFinish", true);
    ApplicationOptionsTab chime(services, {});
    // Ticked first so that unticking it is a change whatever the stored value was; a check box set
    // to the state it already has emits nothing.
    chime.playChimeCheckBox()->setChecked(true);
    chime.playChimeCheckBox()->setChecked(false);
    EXPECT_FALSE(settings.getBool("Application", "PlayChimeOnFinish"));
    EXPECT_FALSE(chime.customChimeCheckBox()->isEnabled());
    EXPECT_FALSE(chime.customChimePathButton()->isEnabled());
    // The disabled control keeps its stored choice, which is there again when the chime is
    // switched back on.
    EXPECT_TRUE(settings.getBool("Application", "PlayCustomChimeOnFinish"));
}

TEST_F(OptionsTabs, OnlyAPcmWaveFileBecomesTheChime)
{
    QTemporaryDir folder;
    // Returns the full path. The file is closed when the function ends, so the content is on disk
    // before the tab reads it.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    // Has the right extension but the wrong content, so a check of the name alone would accept it.
    const QString text = write("chime.wav", "these are words, not samples");
    // The length is given because the header contains zero bytes; without it, QByteArray would
    // stop at the first one.
    QByteArray wave("RIFF\x2c\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x40\x1f\0\0\x80\x3e\0\0\x02\0\x10\0data\x08\0\0\0", 44);
    wave += QByteArray(8, '\0');
    const QString sound = write("ding.wav", wave);

    ApplicationOptionsTab tab(services, {});
    tab.playChimeCheckBox()->setChecked(true);
    tab.customChimeCheckBox()->setChecked(true);
    EXPECT_FALSE(settings.getBool("Application", "PlayCustomChimeOnFinish")) << "ticking alone stores nothing";
    // Each press takes one answer from the front: the text file, then an empty name for a
    // cancelled dialog, then the sound.
    prompts.files = {{text}, {QString()}, {sound}};
    // The signal is emitted directly because the button acts on pressed, and the tab is not on
    // screen for a mouse click.
    emit tab.customChimePathButton()->pressed();
    // The local variable text hides the fixture's function of that name, hence the explicit this.
    EXPECT_EQ(this->text("Application", "ChimeCustomSoundPath"), "");
    EXPECT_FALSE(settings.getBool("Application", "PlayCustomChimeOnFinish"));
    const std::vector<std::string> refused = prompts.take();
    // Two lines are expected for a refused file, the file question and then the message with the
    // reason.
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_NE(refused[1].find("not a RIFF WAVE file"), std::string::npos) << refused[1];
    emit tab.customChimePathButton()->pressed();
    EXPECT_EQ(this->text("Application", "ChimeCustomSoundPath"), "") << "cancelled";
    emit tab.customChimePathButton()->pressed();
    EXPECT_EQ(this->text("Application", "ChimeCustomSoundPath"), sound.toStdString());
    // The flag is stored together with a usable file; ticking the box and the two earlier presses
    // had left it off.
    EXPECT_TRUE(settings.getBool("Application", "PlayCustomChimeOnFinish"));
    EXPECT_EQ(tab.customChimePathEdit()->text(), sound);
}

TEST_F(OptionsTabs, ClearLogCacheKeepsOtherFilesAndTheNewestLog)
{
    QTemporaryDir logs;
    const auto make = [&](const QString& name, int minutesOld) {
        QFile file(logs.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        // The byte has to be written before the time is set. If it were still in the buffer,
        // closing the file would write it and give the file the current time.
        file.flush();
        file.setFileTime(QDateTime::currentDateTime().addSecs(-60 * minutesOld), QFileDevice::FileModificationTime);
    };
    make("Log_2026_12_01_08_00_00.txt", 30);
    make("Log_2026_12_02_08_00_00.txt", 20);
    make("Log_2026_12_03_08_00_00.txt", 0);
    // Older than the logs, so a clean-up that went by age alone would delete it too.
    make("notes.txt", 40);
    OptionsHooks hooks;
    hooks.logFolder = [&logs] { return logs.path(); };
    ApplicationOptionsTab tab(services, hooks);
    // One answer per press: the first press is cancelled and the second confirmed.
    prompts.buttons = {QMessageBox::Cancel, QMessageBox::Yes};
    emit tab.clearLogCacheButton()->pressed();
    EXPECT_EQ(QDir(logs.path()).entryList(QDir::Files).size(), 4) << "Cancel deletes nothing";
    emit tab.clearLogCacheButton()->pressed();
    EXPECT_EQ(QDir(logs.path()).entryList(QDir::Files, QDir::Name),
              QStringList({"Log_2026_12_03_08_00_00.txt", "notes.txt"}));
}

TEST_F(OptionsTabs, TempFolderThatCannotBeSetUpIsPutBack)
{
    settings.setValue("Directories", "Temp", std::string("/tmp/before/"));
    int applied = 0;
    OptionsHooks hooks;
    // Fails on the first call and succeeds from the second on. The first press uses two calls: one
    // for the chosen folder, which fails, and one for the old folder, which succeeds. The second
    // press makes the third call, and the new folder stays.
    hooks.applyTemporaryFolder = [&applied] { return ++applied > 1; };
    ApplicationOptionsTab tab(services, hooks);
    EXPECT_EQ(tab.tempDirectoryEdit()->text(), "/tmp/before/");
    QTemporaryDir chosen;
    // The same folder is offered twice, so the different outcome comes from the set-up and not
    // from the choice.
    prompts.files = {{chosen.path()}, {chosen.path()}};
    // Empties the record so that the first line after the press is the folder question.
    prompts.take();
    emit tab.tempDirectoryButton()->pressed();
    const std::vector<std::string> asked = prompts.take();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), "folder Select Temporary Folder");
    EXPECT_EQ(text("Directories", "Temp"), "/tmp/before/") << "the first set-up fails";
    EXPECT_EQ(applied, 2) << "the old folder is set up again";
    EXPECT_EQ(tab.tempDirectoryEdit()->text(), "/tmp/before/");
    emit tab.tempDirectoryButton()->pressed();
    // The store gets the path with a slash at its end, while the edit shows it as it was chosen.
    EXPECT_EQ(text("Directories", "Temp"), chosen.path().toStdString() + "/");
    EXPECT_EQ(tab.tempDirectoryEdit()->text(), chosen.path());
}

// A folder others may write into, or one this user may not, is refused
// before the session moves: the set-up is not run and nothing changes.
TEST_F(OptionsTabs, TempFolderTheSetUpWouldRefuseLeavesTheSessionWhereItIs)
{
    settings.setValue("Directories", "Temp", std::string("/tmp/before/"));
    int applied = 0;
    OptionsHooks hooks;
    // Would succeed if it were called, so an unwanted set-up is noticed by the count as well as by
    // the changed folder.
    hooks.applyTemporaryFolder = [&applied] { return ++applied > 0; };
    ApplicationOptionsTab tab(services, hooks);
    QTemporaryDir open, closed;
    ASSERT_TRUE(QFile::setPermissions(open.path(), QFileDevice::Permissions(0x7777)));
    ASSERT_TRUE(QFile::setPermissions(closed.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // Root may write regardless of the permission bits. The second folder would then not be
    // refused, and the loop leaves it out.
    const bool rootWritesAnyway = QFileInfo(closed.path()).isWritable();
    for (const QString& dir : {open.path(), closed.path()}) {
        if (dir == closed.path() && rootWritesAnyway)
            continue;
        SCOPED_TRACE(dir.toStdString());
        // Count and record start afresh for each folder, so the checks do not see traces of the
        // one before.
        applied = 0;
        prompts.take();
        prompts.files = {{dir}};
        emit tab.tempDirectoryButton()->pressed();
        EXPECT_EQ(applied, 0) << "the session is not moved";
        EXPECT_EQ(text("Directories", "Temp"), "/tmp/before/");
        EXPECT_EQ(tab.tempDirectoryEdit()->text(), "/tmp/before/");
        const std::vector<std::string> lines = prompts.take();
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back().find("Error changing temp folder"), std::string::npos) << lines.back();
        // Looked for anywhere in the record, whereas the error message has to be its last line.
        EXPECT_NE(std::find(lines.begin(), lines.end(), "refused"), lines.end()) << "the file dialogs forget it";
    }
    // Gives the owner write permission back before the temporary folder is removed at the end of
    // the test.
    QFile::setPermissions(closed.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(OptionsTabs, DialogShowsFourTabsAndKeepsChangesAfterClosing)
{
    {
        // The inner block destroys this dialog before the next one is built, so a value seen later
        // can have come just from the store.
        OptionsDialog dialog(services, {});
        QTabWidget* tabs = dialog.tabWidget();
        ASSERT_EQ(tabs->count(), 4);
        EXPECT_EQ(tabs->tabText(0), "Rendering");
        EXPECT_EQ(tabs->tabText(1), "Input");
        EXPECT_EQ(tabs->tabText(2), "Cuda");
        EXPECT_EQ(tabs->tabText(3), "Application");
        EXPECT_EQ(tabs->currentIndex(), 0);
        // The layout holds the dialog at its size hint, so a user cannot resize it.
        EXPECT_EQ(dialog.layout()->sizeConstraint(), QLayout::SetFixedSize);
        dialog.show();
        dialog.findChild<QDoubleSpinBox*>("KeyPointsSize")->setValue(2.5);
        // Close is the dialog's one button and closes it.
        auto* buttons = dialog.findChild<QDialogButtonBox*>("OptionsButtons");
        ASSERT_NE(buttons, nullptr);
        ASSERT_EQ(buttons->buttons().size(), 1);
        QAbstractButton* close = buttons->button(QDialogButtonBox::Close);
        ASSERT_NE(close, nullptr);
        EXPECT_EQ(close->text(), "Close");
        close->click();
        EXPECT_FALSE(dialog.isVisible());
        // Close counts as a rejection for QDialog, yet the change stays, because it was stored
        // when the value was set and not when the dialog ended.
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    EXPECT_EQ(number("KeyPointsSize"), 2.5);
    OptionsDialog again(services, {});
    EXPECT_EQ(again.findChild<QDoubleSpinBox*>("KeyPointsSize")->value(), 2.5);
}
