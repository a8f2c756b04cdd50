// The projected coordinate systems offscreen: the list from the embedded
// archive and from small archives of our own, the selection and import
// dialogs (modal runs answered by the recording prompts), the overlay
// options and the source/target choice, whose conversions agree with PROJ's
// cs2cs.
#include <cmath>
#include <map>
#include <sstream>

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTextEdit>

#include <gtest/gtest.h>

#include "Interface/ProjectSetup/ProjCSImportDialog.h"
#include "Interface/Common/RecordingDialogRunner.h"
#include "Interface/ProjectSetup/ProjCSSelectionDialog.h"
#include "Interface/ProjectSetup/ProjCSTableModel.h"
#include "Interface/Common/ReferenceSystemOverlayOptionsGroupBox.h"
#include "Interface/ProjectSetup/ReferenceSystemSelectionWidget.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceSettings/SettingsQt.h"
#include "VeskCore/ZipArchive.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"
#include "support/ExternalTools.h"
#include "support/TempFolder.h"

namespace {

// One ESRI projected system on the WGS 84 spheroid.
std::string esriSystem(const std::string& name, const std::string& projection,
                       const std::vector<std::pair<std::string, double>>& parameters,
                       const std::string& unit = "Meter", double toMetres = 1.0)
{
    std::ostringstream text;
    // 17 significant digits let a double survive being written and read back, which matters for
    // factors such as 1200/3937.
    text.precision(17);
    text << "PROJCS[\"" << name << "\",GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\","
         << "6378137.0,298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]],PROJECTION[\""
         << projection << "\"]";
    // The parameters keep the order given. With an empty list the text goes straight from the
    // projection to the unit.
    for (const auto& [key, value] : parameters)
        text << ",PARAMETER[\"" << key << "\"," << value << "]";
    // The linear unit comes last, and the second bracket closes the PROJCS opened at the start.
    text << ",UNIT[\"" << unit << "\"," << toMetres << "]]";
    return text.str();
}

std::string transverseMercator(const std::string& name, double centralMeridian, const std::string& unit = "Meter",
                               double toMetres = 1.0)
{
    // A false easting is stated in the system's own unit, so the usual 500000 m is divided by the
    // unit's length: with kilometres, 500000 / 1000 = 500.
    return esriSystem(name, "Transverse_Mercator",
                      {{"False_Easting", 500000.0 / toMetres},
                       {"False_Northing", 0.0},
                       {"Central_Meridian", centralMeridian},
                       {"Scale_Factor", 0.9996},
                       {"Latitude_Of_Origin", 0.0}},
                      unit, toMetres);
}

std::string lambertGrid(const std::string& name)
{
    // The unit is left at its default, so both false offsets are in metres. Having two standard
    // parallels makes this the 2SP form of the conic.
    return esriSystem(name, "Lambert_Conformal_Conic",
                      {{"False_Easting", 700000.0},
                       {"False_Northing", 6600000.0},
                       {"Central_Meridian", 3.0},
                       {"Standard_Parallel_1", 44.0},
                       {"Standard_Parallel_2", 49.0},
                       {"Latitude_Of_Origin", 46.5}});
}

// The fixture is built anew for each test, so settings, recorded prompts and the temporary folder
// do not carry over from one test to the next.
struct CoordinateSystems : ::testing::Test {
    // Widgets need an application object, and this runs ahead of every test body that uses the
    // fixture.
    CoordinateSystems() { InterfaceTest::ensureApplication(); }

    // Gives the names held in the records, such as "WGS_1984_UTM_Zone_32N", in row order. The
    // texts shown in the list can differ from them.
    std::vector<std::string> names(const ProjCSTableModel& model)
    {
        std::vector<std::string> out;
        for (int row = 0; row < model.rowCount(); ++row)
            out.push_back(model.record(model.index(row, 0))->name());
        return out;
    }
    // A zip whose one member holds the lines, joined by CR LF.
    QString archiveOf(const std::vector<std::string>& lines)
    {
        std::string text;
        // The separator goes between lines and not after the last one, so the archive does not end
        // in an empty line.
        for (std::size_t i = 0; i < lines.size(); ++i)
            text += lines[i] + (i + 1 < lines.size() ? "\r\n" : "");
        // The file names are fixed, so a second call within one test replaces the first archive.
        const std::string member = folder.write("systems.txt", text);
        const std::string zip = folder.path("systems.zip");
        // EXPECT and not ASSERT, because ASSERT can only be used in functions returning void.
        EXPECT_TRUE(VeskCore::zipFiles({member}, zip));
        return QString::fromStdString(zip);
    }
    QListView* rowsOf(ProjCSSelectionDialog& dialog) { return dialog.listView(); }
    void selectRow(ProjCSSelectionDialog& dialog, int row)
    {
        // The row counts within the filtered list, so 0 is the first row that the search lets
        // through.
        dialog.listView()->setCurrentIndex(dialog.proxy()->index(row, 0));
    }
    // Makes the dialog's run choose the named system (the last row when
    // empty) and accept; or cancel.
    void answerSelection(const std::string& name, bool accept = true)
    {
        // The handler stays in place for each later dialog until it is replaced. It runs after
        // this function has returned, hence the name and the flag are captured by value.
        dialogs.onExec = [this, name, accept](QDialog& dialog) {
            auto* selection = qobject_cast<ProjCSSelectionDialog*>(&dialog);
            // A dialog of another kind is answered like a cancel, so an unexpected one cannot pass
            // as a successful choice.
            if (!selection || !accept)
                return false;
            ProjCSTableModel* model = selection->model();
            // The last row is the user's own system when one is set. It is also the fallback when
            // the name is not found, and of several equal names the last one wins.
            int row = model->rowCount() - 1;
            for (int r = 0; r < model->rowCount() && !name.empty(); ++r)
                if (model->record(model->index(r, 0))->name() == name)
                    row = r;
            // The row was found in the full model while the view shows the filtered one, so the
            // index has to be mapped first.
            selection->listView()->setCurrentIndex(selection->proxy()->mapFromSource(model->index(row, 0)));
            return true;
        };
    }

    VeskTest::TempFolder folder{"coordinate-systems"};
    SettingsQt settings{false, true};
    RecordingPrompts prompts;
    InterfaceTest::ProgressRecorder progress;
    // The context points at the three members above it and the dialog runner uses the context, so
    // the order of declaration matters: members are built from top to bottom and destroyed in
    // reverse.
    ApplicationContext context{&settings, &progress, &prompts};
    RecordingDialogRunner dialogs{context, prompts.lines};
};

TEST_F(CoordinateSystems, TheEmbeddedListHoldsPROJsSystemsSortedNaturallyAndEndsWithTheUsersOwn)
{
    int listed = 0;
    {
        ProjCSTableModel model(context);
        // Building the model loads the list, and the exact sequence shows one progress run that is
        // both started and finished.
        EXPECT_EQ(progress.calls(), (std::vector<std::string>{"start:Loading data", "ticks:Loading data", "finish"}));
        listed = model.rowCount();
        EXPECT_GT(listed, 4000);
        EXPECT_EQ(model.columnCount(), 2);
        // Maps the code in the second column to its row, so the checks below do not depend on
        // where a system happens to be sorted.
        std::map<QString, int> rowOf;
        for (int row = 0; row < model.rowCount(); ++row)
            rowOf[model.data(model.index(row, 1)).toString()] = row;
        // Transverse Mercator, Gauss-Kruger, Lambert 1SP and 2SP, oblique
        // Mercator, in metres and feet, of many datums.
        for (const char* code : {"EPSG:32611", "EPSG:32733", "EPSG:25832", "EPSG:27700", "EPSG:31467", "EPSG:26946",
                                 "EPSG:2230", "EPSG:2056", "EPSG:2154", "EPSG:27572"})
            EXPECT_EQ(rowOf.count(code), 1u) << code;
        // Looking up a missing code here would insert row 0. The loop above has already reported
        // such a code as a failure.
        const QModelIndex zone = model.index(rowOf["EPSG:25832"], 0);
        // The first column shows a display name with the code, whereas the record keeps the ESRI
        // name with underscores, as checked below.
        EXPECT_EQ(model.data(zone).toString(), "ETRS89 / UTM zone 32N (EPSG:25832)");
        EXPECT_EQ(model.data(zone, Qt::EditRole).toString(), "ETRS89 / UTM zone 32N (EPSG:25832)");
        EXPECT_EQ(model.record(zone)->epsgCode(), 25832);
        EXPECT_EQ(model.record(zone)->name(), "ETRS_1989_UTM_Zone_32N");
        // Numbers sort as numbers.
        EXPECT_LT(rowOf["EPSG:32609"], rowOf["EPSG:32610"]);
        EXPECT_LT(rowOf["EPSG:32610"], rowOf["EPSG:32660"]);
        EXPECT_LT(rowOf["EPSG:32701"], rowOf["EPSG:32702"]);
        // UTM zones 2S and 10S: compared as plain text, "10" would come before "2".
        EXPECT_LT(rowOf["EPSG:32702"], rowOf["EPSG:32710"]);
        EXPECT_FALSE(model.data(zone, Qt::ToolTipRole).isValid());
        EXPECT_FALSE(model.data(QModelIndex()).isValid());
        EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "String");
        EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::ToolTipRole).toString(), "Number");
        EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
    }
    // The user's own system comes last whatever its name.
    settings.setValue("Application", "CustomPCS", lambertGrid("AAA_Grid"));
    // The setting is read when a model is built, so this new one picks it up. A model already
    // built needs reload(), as further down.
    ProjCSTableModel model(context);
    // The tester stays attached and follows the model's signals, so the reloads below are checked
    // too. In Fatal mode a breach of the model rules ends the test program.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(model.rowCount(), listed + 1);
    // "AAA_Grid" would come near the top if it were sorted with the others, which makes it a clear
    // test of the last place.
    EXPECT_EQ(names(model).back(), "AAA_Grid");
    // One known by code shows it.
    settings.setValue("Application", "CustomPCS", std::string("EPSG:2230"));
    model.reload();
    // Still one row more than the embedded list: the new system replaces the earlier one and is
    // not added to it.
    ASSERT_EQ(model.rowCount(), listed + 1);
    EXPECT_EQ(model.data(model.index(listed, 0)).toString(), "NAD83 / California zone 6 (ftUS) (EPSG:2230)");
    // An unsupported one is not shown.
    settings.setValue("Application", "CustomPCS", esriSystem("Mine", "Mercator", {}));
    model.reload();
    // The user's row disappears altogether, and the embedded systems stay as they were.
    EXPECT_EQ(model.rowCount(), listed);
}

TEST_F(CoordinateSystems, TheListKeepsTheSystemsTheConversionsHandle)
{
    // A transverse Mercator without a scale factor is kept, while the one further down that states
    // a factor of 0 is dropped.
    std::string noScale = esriSystem("No_Scale_Grid", "Transverse_Mercator", {{"Central_Meridian", 9.0}});
    // Ten lines, of which six are kept. Albers, Mercator, the zero scale and the line that is no
    // system are left out. The first line carries a second text after a tab, which does not become
    // part of the record's name.
    const QString archive = archiveOf({
        transverseMercator("BBB_Grid", 15.0) + "\tBBB Grid (tail)",
        transverseMercator("Twice_Grid", 3.0),
        esriSystem("Albers_Grid", "Albers", {{"Central_Meridian", 9.0}}),
        esriSystem("Mercator_Grid", "Mercator", {{"Central_Meridian", 9.0}}),
        esriSystem("Oblique_Grid", "Hotine_Oblique_Mercator_Azimuth_Natural_Origin", {{"Scale_Factor", 1.0}}),
        noScale,
        esriSystem("Zero_Scale_Grid", "Transverse_Mercator", {{"Scale_Factor", 0.0}}),
        "not a system",
        lambertGrid("Conic_Grid"),
        transverseMercator("Twice_Grid", 9.0),
    });
    settings.setValue("Application", "CustomPCS", transverseMercator("AAA_Grid", 21.0));
    // The path given here takes the place of the embedded archive, while the user's system still
    // comes from the settings.
    ProjCSTableModel model(context, nullptr, archive);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(names(model), (std::vector<std::string>{"BBB_Grid", "Conic_Grid", "No_Scale_Grid", "Oblique_Grid",
                                                      "Twice_Grid", "Twice_Grid", "AAA_Grid"}));
    // Repeated names keep their file order.
    EXPECT_EQ(model.record(model.index(4, 0))->parameter("Central_Meridian"), 3.0);
    // Two systems with the same name are both kept. They are told apart by their central meridian,
    // 3 in the earlier line and 9 in the later one.
    EXPECT_EQ(model.record(model.index(5, 0))->parameter("Central_Meridian"), 9.0);
    // Seven rows end at index 6, so row 7 gives an invalid index, and the record for that is null.
    EXPECT_EQ(model.record(model.index(7, 0)), nullptr);

    // An archive that cannot be read lists nothing, not even the user's
    // system; an empty setting adds no row.
    ProjCSTableModel missing(context, nullptr, QString::fromStdString(folder.path("none.zip")));
    EXPECT_EQ(missing.rowCount(), 0);
    settings.setValue("Application", "CustomPCS", std::string());
    // The model reads its own archive again: the six systems remain and the user's seventh row is
    // gone.
    model.reload();
    EXPECT_EQ(model.rowCount(), 6);
}

TEST_F(CoordinateSystems, TheSelectionDialogSearchesByDisplayNameAndShowsTheDetails)
{
    ProjCSSelectionDialog dialog(context);
    // The tester watches the filtering model, so every search below also checks the signals for
    // rows added and removed.
    QAbstractItemModelTester tester(dialog.proxy(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(dialog.searchEdit()->placeholderText(), "Search...");
    EXPECT_EQ(dialog.sizeHint(), QSize(400, 600));
    QPushButton* ok = dialog.buttons()->button(QDialogButtonBox::Ok);
    // The list opens with no current row, so OK has nothing to confirm yet.
    EXPECT_FALSE(ok->isEnabled());
    // No row current: the first system.
    EXPECT_EQ(dialog.selectedProjCS()->name(), dialog.model()->record(dialog.model()->index(0, 0))->name());

    struct Search {
        const char* text;
        bool caseSensitive;
        int rows;
    };
    // Names hold their code: a system is found by either.
    const auto containing = [&dialog](const QString& text, Qt::CaseSensitivity sensitivity) {
        // Counts directly in the full model without the filter, which gives the searches below an
        // independent number to match.
        int rows = 0;
        for (int row = 0; row < dialog.model()->rowCount(); ++row)
            rows += dialog.model()->data(dialog.model()->index(row, 0)).toString().contains(text, sensitivity);
        return rows;
    };
    const int utm = containing("utm", Qt::CaseInsensitive);
    EXPECT_GT(utm, 1000);
    // Both counts being equal means that each match is in upper case. This is why a case-sensitive
    // search for "utm" is expected to find 0 rows below.
    EXPECT_EQ(containing("UTM", Qt::CaseSensitive), utm);
    // "WGS_1984" finds nothing because the search covers the names shown, where the datum is
    // written "WGS 84". The parentheses in "(epsg:2230)" are taken literally and not as a pattern.
    for (const Search& s : {Search{"utm", false, utm}, Search{"utm", true, 0}, Search{"UTM", true, utm},
                            Search{"WGS 84 / UTM zone 32N", false, 1}, Search{"WGS_1984", false, 0},
                            Search{"25832", false, 1}, Search{"(epsg:2230)", false, 1}}) {
        SCOPED_TRACE(s.text);
        // Either change can filter anew, so the rows are counted after both have been made.
        dialog.caseSensitiveBox()->setChecked(s.caseSensitive);
        dialog.searchEdit()->setText(s.text);
        EXPECT_EQ(dialog.proxy()->rowCount(), s.rows);
    }
    dialog.caseSensitiveBox()->setChecked(false);
    dialog.searchEdit()->setText("EPSG:32632");
    // Asserted, because the next step selects row 0 and needs it to exist.
    ASSERT_EQ(dialog.proxy()->rowCount(), 1);
    selectRow(dialog, 0);
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_EQ(dialog.selectedProjCS()->name(), "WGS_1984_UTM_Zone_32N");
    // The details write the record's keys with spaces for underscores, list the parameters by name
    // and round to six decimals: 298.257223563 becomes 298.257224. Names that are values keep
    // their underscores.
    EXPECT_EQ(dialog.detailsView()->toPlainText().toStdString(),
              "Projected Coordinates System: WGS_1984_UTM_Zone_32N\n"
              "EPSG Code: 32632\n"
              "Projected Method: Transverse_Mercator\n"
              "  Central Meridian: 9.000000\n"
              "  False Easting: 500000.000000\n"
              "  False Northing: 0.000000\n"
              "  Latitude Of Origin: 0.000000\n"
              "  Scale Factor: 0.999600\n"
              "Spheroid: WGS_1984\n"
              "  Inverse Flattening: 298.257224\n"
              "  Semi Major Axis: 6378137.000000\n"
              "Geographics Coordinate System: GCS_WGS_1984\n"
              "Geodetic Datum: D_WGS_1984\n"
              "Prime Meridian: Greenwich\n"
              "Linear Units: Meter\n");
    // Filtered away, no row is current: OK goes off and the details empty.
    dialog.searchEdit()->setText("nothing like this");
    // The filter has removed the selected row, so the button and the details must follow the list
    // and not remember the former choice.
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_TRUE(dialog.detailsView()->toPlainText().isEmpty());
}

TEST_F(CoordinateSystems, ImportingAValidTextMakesItTheUsersSystem)
{
    // The import dialog: OK only for a supported system.
    {
        ProjCSImportDialog import(context);
        EXPECT_EQ(import.objectName(), "ProjCSImportDialog");
        EXPECT_EQ(import.windowTitle(), "Insert projected coordinate system");
        QPushButton* ok = import.buttons()->button(QDialogButtonBox::Ok);
        struct Text {
            std::string text;
            bool accepted;
        };
        // Refused are a text cut off in the middle, a projection the conversions do not handle,
        // and EPSG:4326, which is geographic and not projected. A bare code is accepted if it
        // names a supported system.
        for (const Text& t : {Text{"", false}, Text{"PROJCS[\"A\",", false},
                              Text{esriSystem("Merc", "Mercator", {{"Central_Meridian", 9.0}}), false},
                              Text{"EPSG:4326", false}, Text{"EPSG:2230", true},
                              Text{lambertGrid("Conic_Grid"), true}}) {
            SCOPED_TRACE(t.text);
            import.editor()->setPlainText(QString::fromStdString(t.text));
            EXPECT_EQ(ok->isEnabled(), t.accepted);
            // A text refused says why.
            EXPECT_EQ(import.reason()->text().isEmpty(), t.accepted || t.text.empty())
                << import.reason()->text().toStdString();
        }
        import.editor()->setPlainText(QString::fromStdString(esriSystem("Merc", "Mercator", {})));
        // The reason names the projection, so the user learns what is wrong with the text.
        EXPECT_TRUE(import.reason()->text().contains("Mercator is not supported"))
            << import.reason()->text().toStdString();
        // Cancel stores nothing; an unsupported text is never stored.
        import.reject();
        EXPECT_EQ(settings.getString("Application", "CustomPCS"), "");
        import.editor()->setPlainText("PROJCS[\"A\",");
        import.accept();
        // accept() is called directly here and not through the disabled button, so the dialog
        // itself has to check the text before storing it.
        EXPECT_EQ(import.result(), QDialog::Rejected);
        EXPECT_EQ(settings.getString("Application", "CustomPCS"), "");
    }

    // From the selection dialog: both close, the imported system current
    // and the list's last row.
    ProjCSSelectionDialog dialog(context);
    const std::string text = lambertGrid("AAA_Conic_Grid");
    // Stands in for the modal run of the import dialog that the selection dialog opens: it fills
    // in the text, accepts, and returns the outcome as the run would.
    dialogs.onExec = [&](QDialog& shown) {
        auto* import = qobject_cast<ProjCSImportDialog*>(&shown);
        if (!import)
            return false;
        import->editor()->setPlainText(QString::fromStdString(text));
        import->accept();
        return import->result() == QDialog::Accepted;
    };
    const int listed = dialog.model()->rowCount();
    // The name to be imported does not contain "Zone". The new row could not become current under
    // this filter, so the dialog has to clear the search, as checked below.
    dialog.searchEdit()->setText("Zone");
    dialog.importButton()->click();
    EXPECT_EQ(prompts.take(), std::vector<std::string>{"dialog ProjCSImportDialog"});
    EXPECT_EQ(settings.getString("Application", "CustomPCS"), text);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.searchEdit()->text().isEmpty());
    ASSERT_EQ(dialog.model()->rowCount(), listed + 1);
    EXPECT_EQ(dialog.selectedProjCS()->name(), "AAA_Conic_Grid");
    // The list's index belongs to the filtered model and is mapped back. With rows 0 to listed - 1
    // taken before, the new row has the number listed.
    EXPECT_EQ(dialog.proxy()->mapToSource(dialog.listView()->currentIndex()).row(), listed);

    // A cancelled import changes nothing.
    dialogs.onExec = [](QDialog&) { return false; };
    // The import has left the result at Accepted. It is reset so that the check after the click
    // can tell whether the cancelled import closed the dialog.
    dialog.setResult(QDialog::Rejected);
    dialog.importButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.model()->rowCount(), listed + 1);
}

TEST_F(CoordinateSystems, TheOverlayOptionsAreReadAndWrittenAtOnce)
{
    struct Case {
        int stored;
        int shown;
    };
    // The stored values 7 and -1 lie outside the four corners and fall back to 2, Bottom Left. 0
    // and 3 are the ends of the valid range and are kept.
    for (const Case& c : {Case{7, 2}, Case{-1, 2}, Case{3, 3}, Case{0, 0}}) {
        SCOPED_TRACE(c.stored);
        settings.setValue("Rendering", "RefSystemOverlayPosition", c.stored);
        ReferenceSystemOverlayOptionsGroupBox box(context);
        EXPECT_EQ(box.title(), "Reference System Overlay");
        EXPECT_EQ(box.positionBox()->currentText(),
                  QStringList({"Top Left", "Top Right", "Bottom Left", "Bottom Right"})[c.shown]);
        // The corrected value is written back as soon as the box is built, before the user touches
        // anything.
        EXPECT_EQ(settings.getInt("Rendering", "RefSystemOverlayPosition"), c.shown);
        // Nothing has been stored for this option yet, so this is its default.
        EXPECT_TRUE(box.showOverlayBox()->isChecked());
        box.positionBox()->setCurrentIndex(1);
        EXPECT_EQ(settings.getInt("Rendering", "RefSystemOverlayPosition"), 1);
    }
    ReferenceSystemOverlayOptionsGroupBox box(context);
    box.showOverlayBox()->setChecked(false);
    EXPECT_FALSE(settings.getBool("Rendering", "ShowRefSystemOverlay"));
    // A second box built from the same settings shows that the choice was stored and not just kept
    // in the first one.
    ReferenceSystemOverlayOptionsGroupBox again(context);
    EXPECT_FALSE(again.showOverlayBox()->isChecked());
}

TEST_F(CoordinateSystems, TheTargetSetsTheUnitAndACancelLeavesTheChoiceIncomplete)
{
    ReferenceSystemSelectionWidget widget(context);
    QComboBox* source = widget.sourceBox();
    QComboBox* target = widget.targetBox();
    // The four entries are the local system, the geographic one, a separator, and the last one,
    // which opens the selection dialog. Tests reach it as count() - 1.
    EXPECT_EQ(source->count(), 4);
    EXPECT_EQ(source->itemText(2), "----------------------");
    EXPECT_FALSE(target->isEnabled());
    // A local source needs no target.
    EXPECT_TRUE(widget.isComplete() && widget.isValid());
    // The coordinates are passed by reference and converted in place. A local source leaves them
    // as they are and still counts as success.
    double x = 12.5, y = -3.0;
    EXPECT_TRUE(widget.convertPoint(x, y));
    EXPECT_EQ(x, 12.5);
    EXPECT_EQ(y, -3.0);

    source->setCurrentIndex(1); // Geographic CS
    EXPECT_TRUE(target->isEnabled());
    EXPECT_FALSE(widget.isComplete());
    {
        // The recorder is confined to this block, so it holds just the line logged by the failed
        // conversion.
        InterfaceTest::LogRecorder log;
        EXPECT_FALSE(widget.convertPoint(x, y));
        // A failed conversion must not leave half-converted coordinates behind.
        EXPECT_EQ(x, 12.5);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find("Target coordinate system not valid"), std::string::npos);
    }

    // The unit follows the name of the chosen system's unit.
    struct Unit {
        const char* name;
        double toMetres;
        const char* shown;
    };
    // A name containing "foot", in either case, is shown as "ft", and a name that is not
    // recognised, such as "Chain", is shown unchanged.
    for (const Unit& u : {Unit{"Foot_US", 1200.0 / 3937.0, "ft"}, Unit{"International foot", 0.3048, "ft"},
                          Unit{"Meter", 1.0, "m"}, Unit{"kilometer", 1000.0, "m"}, Unit{"Chain", 20.1168, "Chain"}}) {
        SCOPED_TRACE(u.name);
        settings.setValue("Application", "CustomPCS", transverseMercator("My_Grid", 9.0, u.name, u.toMetres));
        // A new widget: its dialog loads the list with this system last.
        ReferenceSystemSelectionWidget chooser(context);
        chooser.sourceBox()->setCurrentIndex(1);
        // Attached after the source was set, so the single signal expected below comes from
        // choosing the target.
        QSignalSpy units(&chooser, &ReferenceSystemSelectionWidget::unitOfMeasurementChanged);
        // An empty name picks the last row, which is the user's system just stored. The answer has
        // to be in place before the index changes, because the dialog runs inside that call.
        answerSelection("");
        chooser.targetBox()->setCurrentIndex(chooser.targetBox()->count() - 1);
        EXPECT_EQ(chooser.target().name(), "My_Grid");
        EXPECT_EQ(chooser.unitOfMeasurement(), u.shown);
        ASSERT_EQ(units.count(), 1);
        EXPECT_EQ(units.at(0).at(0).toString(), u.shown);
        // A system without a known code is shown by its own name, with the underscores turned into
        // spaces.
        EXPECT_EQ(chooser.targetBox()->currentText(), "My Grid");
        EXPECT_TRUE(chooser.isValid());
    }

    // Cancelling the target's dialog: an empty target, the separator shown,
    // the choice incomplete.
    answerSelection("WGS_1984_UTM_Zone_33N");
    target->setCurrentIndex(target->count() - 1);
    // A valid target is needed first, otherwise the cancel below would have nothing to take away.
    ASSERT_TRUE(widget.isValid());
    int targets = 0;
    // Connected after the first choice, so the cancel alone is counted: it must be announced too,
    // since the target becomes empty.
    QObject::connect(&widget, &ReferenceSystemSelectionWidget::destinationChanged, [&] { ++targets; });
    answerSelection("", false);
    target->setCurrentIndex(target->count() - 1);
    EXPECT_EQ(targets, 1);
    // The former target is not kept: what remains is an empty system that no conversion supports.
    EXPECT_FALSE(widget.target().isSupportedProjection());
    EXPECT_EQ(target->currentText(), "----------------------");
    EXPECT_FALSE(widget.isComplete());
    EXPECT_EQ(prompts.take().back(), "dialog ProjCSSelectionDialog");

    // Taken from the project when shown: its system is the source.
    WorkspaceDocument project(context);
    project.setProjectionMethod(QString::fromStdString(transverseMercator("Project_Grid", 15.0)));
    project.setUnitOfMeasurement("m");
    ReferenceSystemSelectionWidget fromProject(context, nullptr, true, &project);
    // The project's system is taken over when the widget is shown, so the checks below need this
    // call.
    fromProject.show();
    EXPECT_EQ(fromProject.sourceBox()->currentText(), "Project Grid");
    EXPECT_EQ(fromProject.unitOfMeasurement(), "m");
    EXPECT_TRUE(fromProject.targetBox()->isEnabled());
    // The project supplies the source alone, and the target still has to be chosen.
    EXPECT_FALSE(fromProject.isComplete());
}

// cs2cs over "a b" lines, the first two numbers of each output line.
std::vector<std::pair<double, double>> referenceCs2cs(const std::string& from, const std::string& to,
                                                      const std::vector<std::pair<double, double>>& points)
{
    std::ostringstream lines;
    // 15 digits pass the coordinates on finely enough for the tolerance of a millimetre used by
    // the caller.
    lines.precision(15);
    // The doubled backslash puts the two characters \n into the command, and the shell's printf
    // turns them into line breaks.
    for (const auto& p : points)
        lines << p.first << " " << p.second << "\\n";
    int status = 0;
    // The -f option makes cs2cs print plain decimals, also where it would otherwise write degrees,
    // minutes and seconds.
    const std::string output =
        VeskTest::runCommand("printf -- '" + lines.str() + "' | cs2cs -f %.10f " + from + " +to " + to, status);
    std::vector<std::pair<double, double>> result;
    std::istringstream in(output);
    std::string line;
    // A line that does not start with two numbers is skipped, so a point that cs2cs cannot convert
    // makes the result shorter. Callers therefore compare the sizes before they use an index.
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        double a = 0.0, b = 0.0;
        if (fields >> a >> b)
            result.emplace_back(a, b);
    }
    return result;
}

TEST_F(CoordinateSystems, SourceAndTargetConvertAsCs2csDoes)
{
    int status = 0;
    // Asks the shell whether the tool can be found. Without it there is nothing to compare with,
    // so the test is skipped and does not fail.
    VeskTest::runCommand("command -v cs2cs", status);
    if (status != 0)
        GTEST_SKIP() << "cs2cs (proj-bin) is not installed";

    ReferenceSystemSelectionWidget widget(context);
    // Geographic (latitude, longitude) to UTM 32N.
    widget.sourceBox()->setCurrentIndex(1);
    answerSelection("WGS_1984_UTM_Zone_32N");
    widget.targetBox()->setCurrentIndex(widget.targetBox()->count() - 1);
    ASSERT_TRUE(widget.isValid());
    const std::vector<std::pair<double, double>> geographic = {{45.4642, 9.19}, {47.3769, 8.5417}, {41.9, 12.5}};
    // The widget takes latitude first, whereas cs2cs with +proj=longlat expects longitude first:
    // (45.4642, 9.19) is passed on as (9.19, 45.4642).
    std::vector<std::pair<double, double>> lonLat;
    for (const auto& p : geographic)
        lonLat.emplace_back(p.second, p.first);
    // The last point lies at longitude 12.5, which is 3.5 degrees from the central meridian 9 and
    // outside the 3 degrees on either side that belong to zone 32. The comparison thus covers a
    // point beyond the zone's edge.
    const auto utm32 = referenceCs2cs("+proj=longlat +datum=WGS84", "+proj=utm +zone=32 +datum=WGS84", lonLat);
    ASSERT_EQ(utm32.size(), geographic.size());
    for (std::size_t i = 0; i < geographic.size(); ++i) {
        // Copies, because the conversion overwrites its arguments and the inputs are still needed.
        double x = geographic[i].first, y = geographic[i].second;
        ASSERT_TRUE(widget.convertPoint(x, y));
        // The result is in metres, so 1e-3 allows a difference of one millimetre.
        EXPECT_NEAR(x, utm32[i].first, 1e-3);
        EXPECT_NEAR(y, utm32[i].second, 1e-3);
    }

    // UTM 32N to UTM 33N.
    answerSelection("WGS_1984_UTM_Zone_32N");
    // The last entry opens the dialog for the source as well. The answer prepared before each
    // change decides what is chosen, so it is replaced between source and target.
    widget.sourceBox()->setCurrentIndex(widget.sourceBox()->count() - 1);
    EXPECT_EQ(widget.sourceBox()->currentText(), "WGS 84 / UTM zone 32N");
    answerSelection("WGS_1984_UTM_Zone_33N");
    widget.targetBox()->setCurrentIndex(widget.targetBox()->count() - 1);
    ASSERT_TRUE(widget.isValid());
    // Starts from the output of cs2cs above and not from the widget's, so an error in the first
    // conversion cannot carry over into this one.
    const auto utm33 = referenceCs2cs("+proj=utm +zone=32 +datum=WGS84", "+proj=utm +zone=33 +datum=WGS84", utm32);
    ASSERT_EQ(utm33.size(), utm32.size());
    for (std::size_t i = 0; i < utm32.size(); ++i) {
        double x = utm32[i].first, y = utm32[i].second;
        ASSERT_TRUE(widget.convertPoint(x, y));
        EXPECT_NEAR(x, utm33[i].first, 1e-3);
        EXPECT_NEAR(y, utm33[i].second, 1e-3);
    }

    // A cancelled source choice goes back to the choice before it.
    answerSelection("", false);
    widget.sourceBox()->setCurrentIndex(widget.sourceBox()->count() - 1);
    EXPECT_EQ(widget.sourceBox()->currentText(), "Local CS");
    // A local source has nothing to convert to, so the target is switched off again as it was at
    // the start.
    EXPECT_FALSE(widget.targetBox()->isEnabled());
}

} // namespace
