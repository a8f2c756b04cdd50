// The calibration widgets offscreen: the combo box and table over a
// calibrations manager, the add and modify dialogs with their parameter
// editor and file import, the bundle-adjustment panel and its keys, and the
// calibration push against a local HTTP stub.
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include "DozuViD/CameraCalibration.h"
#include "Interface/ProjectSetup/Calibration/AddIntrinsicParameterDialog.h"
#include "Interface/ProjectSetup/Calibration/BAParametersWidget.h"
#include "Interface/ProjectSetup/Calibration/COCmanager.h"
#include "Interface/ProjectSetup/Calibration/CalibrationsComboBox.h"
#include "Interface/ProjectSetup/Calibration/CalibrationsTableWidget.h"
#include "Interface/ProjectSetup/Calibration/IntrinsicParametersEditor.h"
#include "Interface/ProjectSetup/Calibration/ModifyIntrinsicParameterDialog.h"
#include "InterfaceCore/Calibration/CalibrationsManager.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceCore/NetworkMessageManager.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Workspace/UserPrompts.h"
#include "support/Waiting.h"

namespace {

using Ptr = CalibrationsManager::CalibrationPtr;
using Editor = IntrinsicParametersEditor;

// Both focal lengths get the same number, so a test can tell calibrations apart by reading one of
// them. The model is separate from the name under which the manager files the calibration.
Ptr calibrationOf(const char* model, double fx)
{
    Ptr c(new DozuViD::CameraCalibration);
    c->setCameraModel(model);
    c->setFocals(fx, fx);
    return c;
}

// Reads the entries in display order, so comparing the result checks the sorting as well as the
// content.
QStringList items(const QComboBox& box)
{
    QStringList out;
    for (int i = 0; i < box.count(); ++i)
        out << box.itemText(i);
    return out;
}

// The box must have been built with an OK button, because button() returns null for a button that
// is not there.
bool okEnabled(const QDialogButtonBox* buttons)
{
    return buttons->button(QDialogButtonBox::Ok)->isEnabled();
}

} // namespace

// The page the table calls back.
class ClonePage : public QWidget {
    Q_OBJECT
public:
    int clones = 0;
public slots:
    // No test connects this slot, so the table has to reach it through the page passed as its
    // parent. It needs Q_OBJECT above, and the moc file included at the end of this source, to be
    // callable by name.
    void cloneCalibrations() { ++clones; }
};

TEST(CalibrationsComboBox, FollowsTheManagerSortedAndSignalsAfterThePress)
{
    InterfaceTest::ensureApplication();
    CalibrationsManager manager;
    manager.addCalibration("b", calibrationOf("B", 1));
    manager.addCalibration("d", calibrationOf("D", 1));
    CalibrationsComboBox box(&manager);
    EXPECT_EQ(items(box), QStringList({"b", "d"}));
    EXPECT_TRUE(box.itemIcon(0).isNull());
    // Selects "d" at index 1. Adding "a" and then "c" moves it to index 3, so the later check on
    // the text fails if the box keeps the index instead of the entry.
    box.setCurrentIndex(1);
    manager.addCalibration("a", calibrationOf("A", 1));
    manager.addCalibration("c", calibrationOf("C", 1));
    EXPECT_EQ(items(box), QStringList({"a", "b", "c", "d"}));
    EXPECT_EQ(box.currentText(), "d"); // the choice stays
    EXPECT_TRUE(box.itemIcon(2).isNull());
    manager.removeCalibration("b");
    EXPECT_EQ(items(box), QStringList({"a", "c", "d"}));
    manager.clear(); // no signal: the box keeps its entries
    EXPECT_EQ(box.count(), 3);

    // The popup can only open over a shown widget, so the box is shown before the simulated press.
    box.show();
    bool popupOpenWhenSignalled = false;
    int clicks = 0;
    QObject::connect(&box, &CalibrationsComboBox::comboBoxClicked, [&] {
        ++clicks;
        // Read inside the handler, because the order is what matters here: the popup has to be
        // open already when the signal arrives, not merely by the time the press returns.
        popupOpenWhenSignalled = box.view()->isVisible();
    });
    QTest::mousePress(&box, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(popupOpenWhenSignalled);
    // Closes the popup so that no open window is left over when the box is destroyed.
    box.hidePopup();
}

TEST(CalibrationsTableWidget, TheContextMenuSelectsAndAsksThePageToClone)
{
    InterfaceTest::ensureApplication();
    ClonePage page;
    // The page is the parent and deletes the table, so the test must not delete it.
    auto* table = new CalibrationsTableWidget(&page);
    table->setRowCount(3);
    table->setColumnCount(2);
    // Each cell needs an item, as selectedItems() leaves out cells without one. Three rows of two
    // columns give the 6 expected after Select All.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c)
            table->setItem(r, c, new QTableWidgetItem("x"));
    int requests = 0;
    QObject::connect(table, &CalibrationsTableWidget::cloneCalibrationsRequested, [&] { ++requests; });
    // The caller owns the returned menu. Declared after the page, it is destroyed before the page
    // and its table.
    std::unique_ptr<QMenu> menu(table->createContextMenu(nullptr));
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), "Select All");
    EXPECT_EQ(actions[1]->text(), "Unselect All");
    EXPECT_EQ(actions[2]->text(), "Clone calibrations");
    actions[0]->trigger();
    EXPECT_EQ(table->selectedItems().size(), 6);
    actions[1]->trigger();
    EXPECT_TRUE(table->selectedItems().isEmpty());
    actions[2]->trigger();
    // One trigger has to take both routes, the slot on the page and the signal of the table, and
    // each exactly once.
    EXPECT_EQ(page.clones, 1);
    EXPECT_EQ(requests, 1);
    // With this policy Qt emits customContextMenuRequested on a right click instead of calling the
    // table's contextMenuEvent().
    EXPECT_EQ(table->contextMenuPolicy(), Qt::CustomContextMenu);
}

TEST(AddIntrinsicParameterDialog, AddsANewNamedCalibrationWithTheEditorsValues)
{
    InterfaceTest::ensureApplication();
    CalibrationsManager manager;
    // Takes a name in advance, so the dialog can be tested against a duplicate as well as against
    // an empty name.
    manager.addCalibration("Taken", calibrationOf("T", 1));
    AddIntrinsicParameterDialog dialog(&manager, false, false);
    EXPECT_FALSE(okEnabled(dialog.buttonBox())); // no name
    dialog.nameEdit()->setText("Taken");
    EXPECT_FALSE(okEnabled(dialog.buttonBox()));
    dialog.nameEdit()->setText("Mine");
    Editor* editor = dialog.editor();
    // The order is that of Editor::Field: two focal lengths, principal point, k1, k2, k3, p1, p2,
    // skew, sensor width. Here k3 comes before p1 and p2, while the distortion vector read below
    // keeps it last, so "0.001" at position 6 ends up in d(4) and "1e-4" at position 7 in d(2).
    const char* values[Editor::FieldCount] = {"3000.5", "3001", "2000", "1500", "-0.1", "0.01",
                                              "0.001", "1e-4", "-2e-4", "0.5", "23.5"};
    for (int f = 0; f < Editor::FieldCount; ++f)
        editor->field(Editor::Field(f))->setText(values[f]);
    // Numbers in the C locale, focal lengths above zero.
    for (const char* bad : {"3,5", "", "0", "inf"}) {
        // The other fields stay valid, so the state of OK depends on this one alone. "inf" is the
        // subtle case: it converts to a number above zero and still has to be refused.
        editor->field(Editor::Fx)->setText(bad);
        EXPECT_FALSE(okEnabled(dialog.buttonBox())) << bad;
    }
    // Puts a valid focal length back, since OK would otherwise stay off after the last bad value.
    editor->field(Editor::Fx)->setText("3000.5");
    editor->flag(Editor::AdjustInternals)->setChecked(true);
    editor->flag(Editor::AdjustTangential)->setChecked(true);
    ASSERT_TRUE(okEnabled(dialog.buttonBox()));
    int added = 0;
    // Connected after "Taken" was added, so the count covers what the dialog adds and nothing
    // else.
    QObject::connect(&manager, &CalibrationsManager::calibrationAdded, [&] { ++added; });
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(added, 1);
    const Ptr made = manager.calibration("Mine");
    // Stops the test here if the name was not stored, as the lines below dereference the pointer.
    ASSERT_NE(made.get(), nullptr);
    EXPECT_DOUBLE_EQ(made->getFocals()(0), 3000.5);
    EXPECT_DOUBLE_EQ(made->getFocals()(1), 3001);
    EXPECT_DOUBLE_EQ(made->getPrincipalPoint()(1), 1500);
    const Eigen::VectorXd& d = made->getDistortion(); // k1, k2, p1, p2, k3
    EXPECT_DOUBLE_EQ(d(0), -0.1);
    EXPECT_DOUBLE_EQ(d(2), 1e-4);
    EXPECT_DOUBLE_EQ(d(3), -2e-4);
    EXPECT_DOUBLE_EQ(d(4), 0.001);
    EXPECT_DOUBLE_EQ(made->getSkew(), 0.5);
    EXPECT_DOUBLE_EQ(made->getCcdWidth(), 23.5);
    EXPECT_TRUE(made->getAdjustInternalParameters());
    EXPECT_TRUE(made->getAdjustTangentialDistortion());
    EXPECT_FALSE(made->isAutocalibrated());
}

TEST(IntrinsicParameterDialogs, TheTwoFlagsHideTheirCheckBoxes)
{
    InterfaceTest::ensureApplication();
    CalibrationsManager manager;
    struct Case {
        bool hideAutocalibrated, hideAdjustments;
    };
    // All four combinations are tried, which shows that neither flag affects the check boxes of
    // the other.
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        AddIntrinsicParameterDialog add(&manager, c.hideAutocalibrated, c.hideAdjustments);
        ModifyIntrinsicParameterDialog modify(&manager, c.hideAutocalibrated, c.hideAdjustments);
        for (Editor* editor : {add.editor(), modify.editor()}) {
            // isHidden() tells whether the widget itself was hidden explicitly. isVisible() would
            // be of no use, being false for every child while the dialogs are not shown.
            EXPECT_EQ(editor->flag(Editor::Autocalibrated)->isHidden(), c.hideAutocalibrated);
            for (Editor::Flag f : {Editor::AdjustInternals, Editor::UsePrecalibration, Editor::AdjustRadial,
                                   Editor::AdjustTangential})
                EXPECT_EQ(editor->flag(f)->isHidden(), c.hideAdjustments);
            EXPECT_EQ(editor->flag(Editor::AdjustRadial)->text(), "Adjust Radial Distortion Parameters");
        }
    }
}

TEST(ModifyIntrinsicParameterDialog, EditsTheSharedCalibrationInPlaceAndReleasesIt)
{
    InterfaceTest::ensureApplication();
    CalibrationsManager manager;
    const Ptr a = calibrationOf("A", 1000), b = calibrationOf("B", 2000);
    b->setAutocalibrated(true);
    manager.addCalibration("a", a);
    manager.addCalibration("b", b);
    // The baseline is taken once the manager has its share, so any rise above it afterwards comes
    // from the dialog.
    const int held = VeskCore::PointerTable::count(b.get());
    int changes = 0;
    QObject::connect(&manager, &CalibrationsManager::calibrationsChanged, [&] { ++changes; });
    {
        // The dialog lives in its own scope, so its destructor has run before the count is
        // compared with the baseline again.
        ModifyIntrinsicParameterDialog dialog(&manager, false, false);
        EXPECT_EQ(dialog.currentName(), "a");
        dialog.selectCalibration("b");
        EXPECT_EQ(dialog.currentCalibration(), b.get());
        EXPECT_EQ(dialog.editor()->field(Editor::Fx)->text(), "2000");
        EXPECT_TRUE(dialog.editor()->flag(Editor::Autocalibrated)->isChecked());
        // The dialog holds one reference of its own to the selected calibration, which keeps it
        // alive while it is being edited.
        EXPECT_EQ(VeskCore::PointerTable::count(b.get()), held + 1);
        dialog.editor()->field(Editor::Fx)->setText("2100");
        dialog.editor()->flag(Editor::Autocalibrated)->setChecked(false);
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    // Read through the test's own pointer: the edit has changed the shared object and not put a
    // new one in its place. Calibration "a", shown first but not selected at OK, keeps its 1000.
    EXPECT_DOUBLE_EQ(b->getFocals()(0), 2100);
    EXPECT_FALSE(b->isAutocalibrated());
    EXPECT_DOUBLE_EQ(a->getFocals()(0), 1000);
    // Two values were edited, yet the manager reports a single change for the whole accept.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(VeskCore::PointerTable::count(b.get()), held);

    CalibrationsManager empty;
    ModifyIntrinsicParameterDialog none(&empty, false, false);
    // With no calibration to select there is nothing to modify, so OK must be off from the start.
    EXPECT_FALSE(okEnabled(none.buttonBox()));
}

TEST(IntrinsicParametersEditor, ImportsThroughTheReaderItIsGiven)
{
    InterfaceTest::ensureApplication();
    CalibrationsManager manager;
    manager.addCalibration("a", calibrationOf("A", 1000));
    ModifyIntrinsicParameterDialog dialog(&manager, false, false);
    EXPECT_TRUE(dialog.editor()->importButton()->isHidden()); // no reader: no entry
    RecordingPrompts prompts;
    QStringList read;
    // The reader's contract: on success fill the calibration and return true, on failure set the
    // error text and return false. The dialog has no import entry until a reader is set.
    dialog.setCalibrationFileReader(
        [&](const QString& path, DozuViD::CameraCalibration& c, QString& error) {
            read << path;
            if (path.endsWith("bad.xml")) {
                error = "bad file";
                return false;
            }
            c.setFocals(1234, 1235);
            return true;
        },
        prompts);
    EXPECT_FALSE(dialog.editor()->importButton()->isHidden());
    // One answer per click, in this order. The empty path stands for a cancelled file dialog, so
    // the reader is called twice for three clicks.
    prompts.files = {{"/data/good.xml"}, {"/data/bad.xml"}, {""}};
    for (int i = 0; i < 3; ++i)
        dialog.editor()->importButton()->click();
    EXPECT_EQ(read, QStringList({"/data/good.xml", "/data/bad.xml"}));
    // The good file came first, so these values also show that neither the failed import nor the
    // cancelled one disturbed the fields.
    EXPECT_EQ(dialog.editor()->field(Editor::Fx)->text(), "1234");
    EXPECT_EQ(dialog.editor()->field(Editor::Fy)->text(), "1235");
    // The reader's error text reaches the user as a warning, which the recording prompts keep as a
    // line starting with "warning".
    EXPECT_NE(std::find(prompts.lines.begin(), prompts.lines.end(), "warning bad file"), prompts.lines.end());
    // Nothing reaches the calibration before OK.
    EXPECT_DOUBLE_EQ(manager.calibration("a")->getFocals()(0), 1000);
}

TEST(BAParametersWidget, TheOptionsSetTheStartAndTheValuesReachTheMiravelKeys)
{
    InterfaceTest::ensureApplication();
    BAParametersWidget widget(false, true, false);
    EXPECT_TRUE(widget.advancedSettings()->isHidden());
    EXPECT_TRUE(widget.useControlPoints());
    EXPECT_FALSE(widget.adjustInternals());
    widget.showAdvancedBox()->setChecked(true);
    EXPECT_FALSE(widget.advancedSettings()->isHidden());
    EXPECT_TRUE(BAParametersWidget(true, false, true).adjustInternals());

    // Each value differs from the others, and the three check boxes are not all alike, so a value
    // written under the wrong key shows up below.
    widget.adjustInternalsBox()->setChecked(true);
    widget.adjustRadialBox()->setChecked(false);
    widget.adjustTangentialBox()->setChecked(true);
    widget.minIterationsBox()->setValue(7);
    widget.maxIterationsBox()->setValue(70);
    widget.outerLoopBox()->setValue(3);
    widget.tiePointsBox()->setValue(500);
    widget.confidenceBox()->setValue(2.5);
    SettingsQt settings(false, true);
    widget.writeSettings(settings);
    // The use of control points is what switches the constrained adjustment on, and the box was
    // ticked by the constructor's options.
    EXPECT_TRUE(settings.getBool("Miravel", "ConstrainedBAEnabled"));
    EXPECT_EQ(settings.getInt("Miravel", "ConstrainedBAMinBAIterations"), 7);
    EXPECT_EQ(settings.getInt("Miravel", "ConstrainedBAMaxBAIterations"), 70);
    EXPECT_EQ(settings.getInt("Miravel", "ConstrainedBAGlobalBAIterations"), 3);
    EXPECT_EQ(settings.getInt("Miravel", "ConstrainedBAMaxTiePoints"), 500);
    EXPECT_TRUE(settings.getBool("Miravel", "ConstrainedBAAdjustInternals"));
    EXPECT_FALSE(settings.getBool("Miravel", "ConstrainedBAAdjustRDist"));
    EXPECT_TRUE(settings.getBool("Miravel", "ConstrainedBAAdjustTangential"));
    // The confidence is read from the widget itself and not from the settings.
    EXPECT_DOUBLE_EQ(widget.constraintConfidence(), 2.5);
    widget.useControlPointsBox()->setChecked(false);
    // Changing a box does not count as writing: the settings are written again here before the key
    // is read.
    widget.writeSettings(settings);
    EXPECT_FALSE(settings.getBool("Miravel", "ConstrainedBAEnabled"));
    // The maximum never falls below the minimum.
    widget.minIterationsBox()->setValue(90);
    // The maximum was 70, so raising the minimum to 90 has to pull it up to 90.
    EXPECT_EQ(widget.maxIterations(), 90);
}

TEST(COCmanager, PushesOneKeyedMessagePerCalibrationAndNothingWithoutEndpoint)
{
    InterfaceTest::ensureApplication();
    // The version is global to the application and comes back as the appVersion field at the end
    // of the message.
    QCoreApplication::setApplicationVersion("3.100");
    const std::string key = "push-key-0123456789";
    InterfaceTest::HttpStub stub(InterfaceTest::httpOk("OK"));
    SettingsQt settings(false, true);
    COCmanager coc(nullptr, &settings);
    Ptr c(new DozuViD::CameraCalibration);
    c->setCameraModel("Cam A");
    c->setLens("L 1");
    c->setWidth(4000);
    c->setHeight(3000);
    c->setCcdWidth(23.5);
    c->setFocals(3000.5, 3001);
    c->setPrincipalPoint(2000, 1500);
    // The order is k1, k2, p1, p2, k3, so 0.0001 is p1 and 0.001 is k3, as the expected element
    // below confirms.
    c->setDistortion(-0.1, 0.01, 0.0001, -0.0002, 0.001);
    COCmanager::CameraNames names;
    // The names are keyed by the raw address, so the entry holds only while c keeps the
    // calibration alive.
    names[c.get()] = QStringList{"IMG_1.jpg", "IMG_2.jpg"};
    // The defaults name no exchange: nothing leaves the machine.
    EXPECT_EQ(coc.pushCalibrations({c}, names, true), 0);
    // The settings are filled in step by step on a live manager, which therefore has to read them
    // at each push and not once at construction.
    settings.setValue("Network", "Endpoint", stub.url());
    EXPECT_EQ(coc.pushCalibrations({c}, names, true), 0); // no key either
    settings.setValue("Network", "Key", key);
    settings.setValue("Network", "Modulus", 251);
    // Gives a message queued by mistake the chance to go out. Without it the zero below would
    // prove little.
    QCoreApplication::processEvents();
    EXPECT_EQ(stub.requests(), 0);

    // Asserted, because the wait below would otherwise run its full 20 seconds for a message that
    // was never queued.
    ASSERT_EQ(coc.pushCalibrations({c}, names, true), 1);
    ASSERT_TRUE(VeskTest::waitUntil(
        [&] {
            // The network code needs the event loop, and nothing else runs it during this wait.
            // Both conditions count: the stub has seen the request, and the manager has finished
            // with the reply.
            QCoreApplication::processEvents();
            return stub.requests() == 1 && coc.pendingMessages() == 0;
        },
        std::chrono::seconds(20)));
    const QUrlQuery body(QString::fromLatin1(stub.body()));
    EXPECT_TRUE(stub.body().startsWith("action=pushCalibration&payload="));
    // The layers come off from the outside in: percent encoding first, then Base64. The value is
    // asked for fully encoded so that the percent encoding is undone exactly once, here.
    QByteArray fields =
        QByteArray::fromBase64(QByteArray::fromPercentEncoding(body.queryItemValue("payload", QUrl::FullyEncoded).toLatin1()));
    // Scrambling again with the same key and modulus gives back the plain text, so both must match
    // the settings above.
    NetworkMessageManager::scramble(fields, key, 251);
    // The model and lens lose their spaces and the model its lower case: "Cam A" becomes "CAMA"
    // and "L 1" becomes "L1". The skew was not set and is sent as 0.
    const QByteArray element = "<camera cameraModel=\"CAMA\" lense=\"L1\" w=\"4000\" h=\"3000\" ccdwidth=\"23.5\" "
                               "fx=\"3000.5\" fy=\"3001\" cx=\"2000\" cy=\"1500\" k1=\"-0.1\" k2=\"0.01\" k3=\"0.001\" "
                               "p1=\"0.0001\" p2=\"-0.0002\" skew=\"0\" reliable=\"1\"/>";
    // The element is percent-encoded inside the fields, apart from the encoding of the payload as
    // a whole. Comparing the entire string also fixes the order of the fields.
    EXPECT_EQ(fields.toStdString(), "&cochash=e34272b7ff675833ee81ce9d21f7096355c616d5&cocdata=" +
                                        QUrl::toPercentEncoding(QString::fromLatin1(element)).toStdString() +
                                        "&appVersion=3.100");
}

#include "CalibrationWidgetsTest.moc"
