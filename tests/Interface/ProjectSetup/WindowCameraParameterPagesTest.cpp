// The new-project wizard's camera-parameter and constraints pages: the pose
// convention, the choice page's route, the two text files of known
// parameters, typed parameters per photograph and the constraint files, in a
// ProjectWizard over the main window with the recording prompts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <Eigen/Geometry>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGraphicsView>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTextStream>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "Interface/ProjectSetup/CameraPoseConvention.h"
#include "Interface/ProjectSetup/Calibration/AddIntrinsicParameterDialog.h"
#include "Interface/ProjectSetup/Calibration/BAParametersWidget.h"
#include "Interface/ProjectSetup/Calibration/CalibrationsComboBox.h"
#include "Interface/ProjectSetup/Calibration/IntrinsicParametersEditor.h"
#include "Interface/ProjectSetup/ProjectCameraParametersPage.h"
#include "Interface/Wizards/ProjectWizard.h"
#include "Interface/ProjectSetup/ProjectWizardCameraParametersChoice.h"
#include "Interface/ProjectSetup/ProjectWizardImportConstraintsPage.h"
#include "Interface/ProjectSetup/ProjectWizardImportExternals.h"
#include "InterfaceCore/Calibration/CalibrationsManager.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "Interface/Shell/MainWindowFixture.h"

namespace {

using CameraPtr = ProjectWizard::CameraPtr;

// The matrix D of the pose convention: multiplied from the left it negates the second and third
// rows. It is its own inverse, and it is also the rotation that results when the three angles are
// 0.
const Eigen::Matrix3d flip = Eigen::Vector3d(1, -1, -1).asDiagonal();

// Builds a matrix from values written row by row. The list must hold nine of them, since its
// length is not checked.
Eigen::Matrix3d rows(std::initializer_list<double> values)
{
    Eigen::Matrix3d m;
    auto it = values.begin();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m(r, c) = *it++;
    return m;
}

// The largest absolute difference between two entries, so a tolerance applies to the worst entry
// and not to a sum. Both arguments must have the same shape; vectors work as well.
double difference(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b) { return (a - b).cwiseAbs().maxCoeff(); }

// Checks R = D M^T in two ways: against matrices written out by hand, which fix the signs and the
// order, and against Eigen's rotations for all 27 choices of axes. The last part fixes how a
// position becomes a translation.
TEST(CameraPoseConvention, EulerAxisOrdersGiveTheRotationsOfTheConvention)
{
    using CameraPoseConvention::rotationFromAngles;
    // The values 0, 1 and 2 are the axis numbers rotationFromAngles expects, and they index the
    // unit vectors further down.
    enum { X, Y, Z };
    struct Case {
        Eigen::Vector3d degrees;
        int a1, a2, a3;
        Eigen::Matrix3d expected;
    };
    // For omega 90, M^T has the rows (1, 0, 0), (0, 0, 1), (0, -1, 0). Negating the last two gives
    // (1, 0, 0), (0, 0, -1), (0, 1, 0), which here happens to equal M. The case with 30 and 60
    // about X ends in the same matrix.
    const Case cases[] = {
        // No angles: diag(1, -1, -1) whatever the axes.
        {{0, 0, 0}, X, Y, Z, flip},
        {{0, 0, 0}, Z, Y, Z, flip},
        {{0, 0, 0}, X, X, X, flip},
        // Omega 90: M = Rx(90).
        {{90, 0, 0}, X, Y, Z, rows({1, 0, 0, 0, 0, -1, 0, 1, 0})},
        // Phi 90: M = Ry(90), R = D M^T.
        {{0, 90, 0}, X, Y, Z, rows({0, 0, -1, 0, -1, 0, -1, 0, 0})},
        // Kappa 90: M = Rz(90).
        {{0, 0, 90}, X, Y, Z, rows({0, 1, 0, 1, 0, 0, 0, 0, -1})},
        // The first axis on the left: M = Rz(90) Rx(90).
        {{90, 90, 0}, Z, X, Z, rows({0, 1, 0, 0, 0, -1, -1, 0, 0})},
        // A repeated axis adds its angles.
        {{30, 60, 0}, X, X, Y, rows({1, 0, 0, 0, 0, -1, 0, 1, 0})},
    };
    // A tolerance is needed because the cosine of 90 degrees is not exactly 0 in double precision.
    for (const Case& c : cases)
        EXPECT_LT(difference(rotationFromAngles(c.degrees, c.a1, c.a2, c.a3), c.expected), 1e-12)
            << c.degrees.transpose() << " axes " << c.a1 << c.a2 << c.a3;

    // Every order of axes against Eigen's right-handed angle-axis rotations.
    const Eigen::Vector3d unit[3] = {Eigen::Vector3d::UnitX(), Eigen::Vector3d::UnitY(), Eigen::Vector3d::UnitZ()};
    // Three different angles, none a multiple of 90 and one negative, so that a swapped axis, a
    // wrong sign or a wrong order changes the matrix.
    const Eigen::Vector3d degrees(17.5, -63.25, 141.0);
    const double k = M_PI / 180.0;
    for (int a1 = 0; a1 < 3; ++a1)
        for (int a2 = 0; a2 < 3; ++a2)
            for (int a3 = 0; a3 < 3; ++a3) {
                // The first axis stands on the left, so its rotation is applied last to a vector.
                // Reversing the factors would still pass when the three axes are the same, but not
                // in general.
                const Eigen::Matrix3d m = (Eigen::AngleAxisd(degrees(0) * k, unit[a1]) *
                                           Eigen::AngleAxisd(degrees(1) * k, unit[a2]) *
                                           Eigen::AngleAxisd(degrees(2) * k, unit[a3]))
                                              .toRotationMatrix();
                EXPECT_LT(difference(rotationFromAngles(degrees, a1, a2, a3), flip * m.transpose()), 1e-12)
                    << a1 << a2 << a3;
            }

    // The translation is -R c.
    DozuViD::Camera camera;
    const Eigen::Matrix3d r = rotationFromAngles({90, 0, 0}, X, Y, Z);
    CameraPoseConvention::applyPose(camera, r, {1, 2, 3});
    EXPECT_LT(difference(camera.getRotation(), r), 1e-15);
    // With the position c = (1, 2, 3), R c is (1, -3, 2), so the translation is (-1, 3, -2).
    EXPECT_LT(difference(camera.getTranslation(), Eigen::Vector3d(-1, 3, -2)), 1e-12);
}

// Shared ground of the page tests: it makes the main window whose services the wizards need, fills
// a wizard with cameras, writes the text files to be imported and starts a wizard directly on one
// page.
struct CameraPagesFixture : ::testing::Test, InterfaceTest::WindowFixture {
    CameraPagesFixture() { makeWindow(); }

    // Cameras of the names, in the wizard's order, each with a photograph.
    void addCameras(ProjectWizard& wizard, const QStringList& names)
    {
        for (const QString& name : names) {
            CameraPtr camera(new DozuViD::Camera());
            camera->setName(name.toStdString());
            // Numbered by the cameras already in the wizard, so names stay distinct over several
            // calls. The file name has nothing to do with the camera's name, and the import files
            // refer to the latter.
            const QString photo = path(QString("photo%1.png").arg(wizard.cameras().size()));
            QImage image(64, 48, QImage::Format_RGB32);
            // The screenshot test looks for this dark green, so the two have to change together.
            image.fill(Qt::darkGreen);
            image.save(photo);
            camera->setImagePath(photo.toStdString(), 64, 48);
            wizard.cameras().push_back(camera);
        }
    }
    // Walks from the beginning, so it does not depend on the container offering an index. The
    // index must be below the number of cameras.
    CameraPtr camera(ProjectWizard& wizard, int index)
    {
        auto it = wizard.cameras().begin();
        std::advance(it, index);
        return *it;
    }
    QString file(const QString& name, const QString& text)
    {
        const QString p = path(name);
        QFile f(p);
        // Opened without text mode, so line ends reach the file as they are written in the test,
        // "\r\n" included. The file is closed when the function returns, before a page reads it.
        f.open(QIODevice::WriteOnly);
        f.write(text.toUtf8());
        return p;
    }
    // The wizard started on the page.
    template <class Page>
    Page* startOn(ProjectWizard& wizard, int id)
    {
        // The start page takes effect with restart(), which also initialises the page. Cameras,
        // flags and files that the page reads on entry must therefore be set before this call.
        wizard.setStartId(id);
        wizard.restart();
        auto* page = qobject_cast<Page*>(wizard.currentPage());
        // This does not stop the test, and a null pointer is returned if another page is current.
        // Callers assert on the result before they use it.
        EXPECT_NE(page, nullptr);
        return page;
    }
    // Looks through the recorded lines without removing them, so it has to be asked before take(),
    // which empties the record.
    bool said(const std::string& line) const
    {
        return std::find(prompts.lines.begin(), prompts.lines.end(), line) != prompts.lines.end();
    }
};

// The choice page writes straight into the wizard: 0 for a matrix and 1 for angles, and the three
// axes as 0 to 2. The import box then decides which page Next leads to, the typed parameters or
// the text files.
TEST_F(CameraPagesFixture, TheChoicePageWritesTheWizardAndRoutesByTheImportBox)
{
    ProjectWizard wizard(window->services(), true);
    auto* choice = startOn<ProjectWizardCameraParametersChoice>(wizard, wizard.pageIds().cameraParametersChoice);
    ASSERT_NE(choice, nullptr);
    // Built outside the wizard, the page left its defaults alone.
    EXPECT_TRUE(choice->anglesButton()->isChecked());
    EXPECT_EQ(wizard.rotationFormat(), 1);

    choice->matrixButton()->click();
    EXPECT_EQ(wizard.rotationFormat(), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(choice->axisBox(i)->isEnabled());
    choice->anglesButton()->click();
    EXPECT_EQ(wizard.rotationFormat(), 1);
    EXPECT_TRUE(choice->axisBox(0)->isEnabled());

    // Any axes, repeated ones too.
    choice->axisBox(0)->setCurrentIndex(2);
    choice->axisBox(2)->setCurrentIndex(2);
    // Packs the three axes into one number, a digit each. The first and third were set to 2 and
    // the middle one kept its 1, which gives 212.
    EXPECT_EQ(wizard.angleAxis1() * 100 + wizard.angleAxis2() * 10 + wizard.angleAxis3(), 212);

    wizard.next();
    EXPECT_EQ(wizard.currentId(), wizard.pageIds().cameraParameters);
    // Next is tried twice from the same page with just the box changed in between, so the route
    // depends on the box at the time of the click and not on the page visited before.
    wizard.back();
    choice->importBox()->setChecked(true);
    EXPECT_TRUE(wizard.importParametersFromText());
    wizard.next();
    EXPECT_EQ(wizard.currentId(), wizard.pageIds().externalParameters);
}

TEST(ProjectWizardImportExternals, LinesSplitAtMixedSeparatorsAndKeepQuotedNames)
{
    struct Case {
        const char* line;
        QStringList fields;
    };
    // Runs of separators count as one and a trailing one adds no field. A quoted name stays
    // together, but two spaces inside it come back as one. A quote that is never closed is dropped
    // and its words are split like the rest.
    const Case cases[] = {
        {"a.jpg 1  2", {"a.jpg", "1", "2"}},
        {"a.jpg, 1, 2", {"a.jpg", "1", "2"}},
        {"a.jpg;1;2;", {"a.jpg", "1", "2"}},
        {"a.jpg\t1\t2", {"a.jpg", "1", "2"}},
        {"\"my photo.jpg\" 1 2", {"my photo.jpg", "1", "2"}},
        {"\"my  photo.jpg\", 1", {"my photo.jpg", "1"}},
        {"\"a.jpg\" 1", {"a.jpg", "1"}},
        {"\"open name 1", {"open", "name", "1"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProjectWizardImportExternals::splitLine(c.line), c.fields) << c.line;
}

// Takes the import page through both files: the internals first, then externals that lack one
// camera, cannot be opened, are cancelled and finally fit. The page is complete once both kinds
// are loaded, and a new visit starts from nothing.
TEST_F(CameraPagesFixture, ExternalsAndInternalsFilesGiveEveryCameraItsParameters)
{
    ProjectWizard wizard(window->services(), true);
    addCameras(wizard, {"IMG_1.jpg", "IMG_10.jpg", "my photo.jpg"});
    // The pages edit the wizard's copy of the settings.
    SettingsQt& edited = wizard.editedSettings();
    edited.setValue("Directories", "ImageLoading", path("").toStdString());
    auto* choice = startOn<ProjectWizardCameraParametersChoice>(wizard, wizard.pageIds().cameraParametersChoice);
    ASSERT_NE(choice, nullptr);
    // The page is reached through the choice page and not started directly, because the end of the
    // test goes back and forward between the two.
    choice->importBox()->setChecked(true);
    wizard.next();
    auto* page = qobject_cast<ProjectWizardImportExternals*>(wizard.currentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->isComplete());

    // A header line, a name in capitals, a quoted name, ", " separators and
    // a second line for one photograph.
    const QString internals = file("internals.txt",
                                   "ImageName fx fy cx cy skew k1 k2 k3 p1 p2\n"
                                   "img_1.JPG 1000 1001 320 240 0.5 0.1 0.2 0.3 0.01 0.02\r\n"
                                   "IMG_10.jpg, 2000, 2001, 330, 250, 0, -0.1, -0.2, -0.3, -0.01, -0.02,\n"
                                   "\"my photo.jpg\" 3000 3001 340 260 0 0 0 0 0 0\n"
                                   "IMG_10.jpg 9 9 9 9 0 0 0 0 0 0\n");
    // The outer list has an entry for each file dialog to come, the inner one holds the files that
    // dialog returns. An empty inner list stands for a cancelled dialog.
    prompts.files = {{internals}};
    page->internalsButton()->click();
    EXPECT_EQ(prompts.take(), std::vector<std::string>({"file Import Internals Parameters",
                                                        "warning Internal parameters loaded successfully."}));
    EXPECT_TRUE(page->internalsLoaded());
    // A loaded kind cannot be loaded a second time during the same visit. The page still waits for
    // the externals.
    EXPECT_FALSE(page->internalsButton()->isEnabled());
    EXPECT_FALSE(page->isComplete());
    EXPECT_EQ(edited.getString("Directories", "ControlPoints"), folder.dir().string());
    const VeskCore::Pointer0<DozuViD::CameraCalibration> first = camera(wizard, 0)->getCalibration();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->getFocals(), Eigen::Vector2d(1000, 1001));
    EXPECT_EQ(first->getPrincipalPoint(), Eigen::Vector2d(320, 240));
    EXPECT_EQ(first->getSkew(), 0.5);
    // Kept as k1, k2, p1, p2, k3.
    Eigen::VectorXd distortion(5);
    // The file has 0.1 0.2 0.3 0.01 0.02 for k1 k2 k3 p1 p2, so the third value moves to the end
    // and the two after it move up.
    distortion << 0.1, 0.2, 0.01, 0.02, 0.3;
    EXPECT_EQ(first->getDistortion(), distortion);
    ASSERT_TRUE(camera(wizard, 1)->getCalibration());
    // The photograph has two lines, and the first one counts: 2000 and not the 9 of the later
    // line. It also shows that IMG_1 and IMG_10 are kept apart.
    EXPECT_EQ(camera(wizard, 1)->getCalibration()->getFocals()(0), 2000);
    ASSERT_TRUE(camera(wizard, 2)->getCalibration());
    EXPECT_EQ(camera(wizard, 2)->getCalibration()->getFocals()(0), 3000);
    // Each camera gets a calibration object of its own, so changing one later does not change
    // another.
    EXPECT_NE(first.get(), camera(wizard, 2)->getCalibration().get());

    // Euler angles with ", " separators; the third photograph is missing.
    const QString partial = file("partial.txt", "IMG_1.jpg, 1, 2, 3, 0, 0, 0\nIMG_10.jpg 0 0 0 90 0 0\n");
    prompts.files = {{partial}};
    {
        // Lives for this one click, so the messages checked are those of the incomplete file.
        InterfaceTest::LogRecorder log;
        page->externalsButton()->click();
        EXPECT_TRUE(log.contains("External Parameters incomplete or not found for camera my photo.jpg"));
        EXPECT_FALSE(log.contains("External Parameters incomplete or not found for camera IMG_1.jpg"));
    }
    EXPECT_TRUE(said("warning Error parsing file. Please check the input format."));
    prompts.take();
    // Two cameras out of three are not enough. The button stays enabled so that another file can
    // be tried.
    EXPECT_FALSE(page->externalsLoaded());
    EXPECT_TRUE(page->externalsButton()->isEnabled());
    EXPECT_FALSE(page->isComplete());
    // The matched cameras keep what was read.
    EXPECT_LT(difference(camera(wizard, 0)->getRotation(), flip), 1e-15);
    // Zero angles give R = diag(1, -1, -1), so the position (1, 2, 3) becomes the translation -R c
    // = (-1, 2, 3).
    EXPECT_LT(difference(camera(wizard, 0)->getTranslation(), Eigen::Vector3d(-1, 2, 3)), 1e-15);
    EXPECT_LT(difference(camera(wizard, 1)->getRotation(), rows({1, 0, 0, 0, 0, -1, 0, 1, 0})), 1e-12);

    // A matrix file in matrix mode is taken as written.
    wizard.setRotationFormat(0);
    const QString matrices = file("matrices.txt",
                                  "IMG_1.jpg 1 2 3 1 0 0 0 1 0 0 0 1\n"
                                  "IMG_10.jpg 0 0 0 0 1 0 1 0 0 0 0 -1\n"
                                  "\"my photo.jpg\";4;5;6;1;0;0;0;1;0;0;0;1\n");
    // Answers for three clicks: a file that does not exist, a cancelled dialog and a good file.
    // The first gives a warning, the second passes without a word, and both leave the button
    // enabled.
    prompts.files = {{path("missing.txt")}, {}, {matrices}};
    page->externalsButton()->click();
    page->externalsButton()->click();
    EXPECT_EQ(prompts.take(), std::vector<std::string>({"file Import External parameters",
                                                        "warning Failed to open file.",
                                                        "file Import External parameters"}));
    page->externalsButton()->click();
    EXPECT_TRUE(said("warning External parameters loaded successfully."));
    EXPECT_TRUE(page->isComplete());
    EXPECT_FALSE(page->externalsButton()->isEnabled());
    // No rows are negated here, unlike for a matrix typed on the other page, so the identity in
    // the file is the camera's rotation exactly.
    EXPECT_EQ(camera(wizard, 0)->getRotation(), Eigen::MatrixXd(Eigen::Matrix3d::Identity()));
    // With R the identity the translation is simply the negated position.
    EXPECT_LT(difference(camera(wizard, 0)->getTranslation(), Eigen::Vector3d(-1, -2, -3)), 1e-15);
    EXPECT_LT(difference(camera(wizard, 2)->getTranslation(), Eigen::Vector3d(-4, -5, -6)), 1e-15);

    // Back to the choice page and forward: both files again.
    wizard.back();
    EXPECT_EQ(wizard.currentPage(), choice);
    wizard.next();
    ASSERT_EQ(wizard.currentPage(), page);
    // Entering the page again forgets what was loaded, and both buttons are enabled once more.
    EXPECT_TRUE(page->internalsButton()->isEnabled() && page->externalsButton()->isEnabled());
    EXPECT_FALSE(page->isComplete());
}

// Steps through three cameras on one page. The fields belong to the current camera, are written to
// it when an edit is finished or the camera is changed, and are read back when it is shown again.
TEST_F(CameraPagesFixture, TypedParametersGoIntoEachCameraInTurn)
{
    ProjectWizard wizard(window->services(), true);
    addCameras(wizard, {"IMG_1.jpg", "IMG_2.jpg", "IMG_3.jpg"});
    auto* page = startOn<ProjectCameraParametersPage>(wizard, wizard.pageIds().cameraParameters);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->cameraLabel()->text(), "Please specify internal and external camera parameters for: IMG_1.jpg");
    // The scene has the size of the photograph in pixels, so the photo was found and loaded.
    EXPECT_EQ(page->photoView()->sceneRect(), QRectF(0, 0, 64, 48));
    EXPECT_FALSE(page->matrixMode());
    // The wizard is not shown in this test, so isHidden() is used: it tells which fields the page
    // has hidden on purpose.
    EXPECT_FALSE(page->positionField(0)->isHidden() || page->angleField(0)->isHidden());
    EXPECT_TRUE(page->matrixField(0, 0)->isHidden());
    // Entering wrote the first camera's default pose.
    EXPECT_LT(difference(camera(wizard, 0)->getRotation(), flip), 1e-15);
    EXPECT_FALSE(page->previousButton()->isEnabled());
    EXPECT_FALSE(page->nextButton()->isEnabled()); // no calibration yet
    // Complete only once the last camera has been reached; this is the first of three.
    EXPECT_FALSE(page->isComplete());

    // A calibration made on the page is the current camera's.
    dialogs.onExec = [](QDialog& dialog) {
        // The hook is called for any dialog, so it fills in the one it knows and turns others
        // away.
        auto* add = qobject_cast<AddIntrinsicParameterDialog*>(&dialog);
        if (!add)
            return false;
        add->nameEdit()->setText("Lens A");
        add->editor()->field(IntrinsicParametersEditor::Fx)->setText("1500");
        add->editor()->field(IntrinsicParametersEditor::Fy)->setText("1500");
        // accept() is where the dialog takes its fields as entered, so the name and the focal
        // lengths have to be set before it.
        add->accept();
        return true;
    };
    page->addButton()->click();
    EXPECT_TRUE(page->nextButton()->isEnabled());
    const VeskCore::Pointer0<DozuViD::CameraCalibration> lensA = page->calibrationsManager().calibration("Lens A");
    ASSERT_TRUE(lensA);
    // The camera holds the very object the manager keeps under that name, so an edit in the
    // manager reaches the camera as well.
    EXPECT_EQ(camera(wizard, 0)->getCalibration(), lensA);

    // Typed values, 90 degrees of omega.
    page->positionField(0)->setText("4500000.123456");
    page->positionField(1)->setText("2");
    page->positionField(2)->setText("3");
    page->angleField(0)->setText("90");
    // Setting the text from code does not send editingFinished, so it is sent by hand. Once is
    // enough: the page then reads the other fields along with this one.
    emit page->angleField(0)->editingFinished();
    const Eigen::Matrix3d omega90 = rows({1, 0, 0, 0, 0, -1, 0, 1, 0});
    EXPECT_LT(difference(camera(wizard, 0)->getRotation(), omega90), 1e-12);
    // R c is (4500000.123456, -3, 2), so the translation is (-4500000.123456, 3, -2). The
    // tolerance is wider than elsewhere because the coordinate is so large.
    EXPECT_LT(difference(camera(wizard, 0)->getTranslation(), -(omega90 * Eigen::Vector3d(4500000.123456, 2, 3))),
              1e-6);

    // The next camera takes the calibration selected; a second calibration
    // chosen in the box is the camera's at once.
    page->nextButton()->click();
    EXPECT_EQ(page->currentIndex(), 1);
    // A camera reached for the first time without a calibration inherits the one selected in the
    // box, which saves choosing it again for photographs of the same lens.
    EXPECT_EQ(camera(wizard, 1)->getCalibration(), lensA);
    // The fields are not carried over from the camera before, unlike the calibration.
    EXPECT_EQ(page->positionField(0)->text(), "0");
    page->calibrationsManager().addCalibration("Lens B",
                                               CalibrationsManager::CalibrationPtr(new DozuViD::CameraCalibration));
    // Choosing an entry in the box is enough to assign it; no Next and no finished edit is needed.
    page->calibrationBox()->setCurrentIndex(page->calibrationBox()->findText("Lens B"));
    EXPECT_EQ(camera(wizard, 1)->getCalibration(), page->calibrationsManager().calibration("Lens B"));

    // Back on the first camera: its values as typed, 12 significant digits.
    page->previousButton()->click();
    // Twelve significant digits of 4500000.123456 are the seven before the point and five after
    // it, hence .12346. The camera itself was checked above to more digits.
    EXPECT_EQ(page->positionField(0)->text(), "4500000.12346");
    EXPECT_EQ(page->angleField(0)->text(), "90");
    EXPECT_EQ(camera(wizard, 0)->getCalibration(), lensA);

    // From the clipboard, through single precision.
    QGuiApplication::clipboard()->setText("4500000.123456 -2\n3 10 20");
    page->clipboardButton()->click();
    // Single precision has steps of 0.5 at this size, so .123456 is lost and the field shows a
    // whole number. The ten decimals show that the text was written in another format than a typed
    // value.
    EXPECT_EQ(page->positionField(0)->text(), "4500000.0000000000");
    EXPECT_EQ(page->positionField(2)->text(), "3.0000000000");
    EXPECT_EQ(page->angleField(1)->text(), "20.0000000000");
    EXPECT_EQ(page->angleField(2)->text(), "0"); // beyond the numbers: kept
    // The five numbers filled the three positions and the first two angles, and the last angle
    // kept its 0. The camera is updated at once, without a finished edit.
    EXPECT_LT(difference(camera(wizard, 0)->getTranslation(),
                         -(CameraPoseConvention::rotationFromAngles({10, 20, 0}, 0, 1, 2) *
                           Eigen::Vector3d(4500000, -2, 3))),
              1e-6);

    // To the last photograph: the wizard may go on.
    page->nextButton()->click();
    // The first click leads to the second camera and this one to the third.
    page->nextButton()->click();
    EXPECT_EQ(page->currentIndex(), 2);
    EXPECT_FALSE(page->nextButton()->isEnabled());
    EXPECT_TRUE(page->previousButton()->isEnabled());
    EXPECT_TRUE(page->isComplete());
    // Reached for the first time, it took the box's choice of the camera
    // before it.
    EXPECT_EQ(camera(wizard, 2)->getCalibration(), page->calibrationsManager().calibration("Lens B"));

    // Matrix mode: the typed matrix with its second and third rows negated,
    // from the first camera again with default values.
    wizard.setRotationFormat(0);
    // The format is read when the page is initialised, so the page is entered again by hand after
    // the wizard's format has changed.
    page->initializePage();
    EXPECT_TRUE(page->matrixMode());
    EXPECT_EQ(page->currentIndex(), 0);
    EXPECT_TRUE(page->angleField(0)->isHidden());
    EXPECT_FALSE(page->matrixField(2, 2)->isHidden());
    // The default matrix is the identity, matching the angles' default of 0: both lead to the
    // rotation diag(1, -1, -1).
    EXPECT_EQ(page->matrixField(1, 1)->text(), "1");
    EXPECT_EQ(page->positionField(0)->text(), "0");
    page->positionField(0)->setText("1");
    page->positionField(1)->setText("2");
    page->positionField(2)->setText("3");
    emit page->positionField(2)->editingFinished();
    EXPECT_LT(difference(camera(wizard, 0)->getRotation(), flip), 1e-15);
    // The identity with two rows negated turns (1, 2, 3) into (1, -2, -3), and the translation is
    // the negative of that.
    EXPECT_LT(difference(camera(wizard, 0)->getTranslation(), Eigen::Vector3d(-1, 2, 3)), 1e-15);
}

// With one photograph the first camera is also the last, so the page is complete on entry and
// neither button can move. The second half takes a screenshot to see that the photo is really
// drawn.
TEST_F(CameraPagesFixture, OnePhotographCompletesAtOnceAndIsShown)
{
    ProjectWizard wizard(window->services(), true);
    addCameras(wizard, {"only.jpg"});
    auto* page = startOn<ProjectCameraParametersPage>(wizard, wizard.pageIds().cameraParameters);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isComplete());
    EXPECT_FALSE(page->nextButton()->isEnabled());
    EXPECT_FALSE(page->previousButton()->isEnabled());

    wizard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
    // Which of the two buttons a complete page offers depends on whether it is the wizard's last,
    // so either will do.
    EXPECT_TRUE(wizard.button(QWizard::NextButton)->isEnabled() || wizard.button(QWizard::FinishButton)->isVisible());
    const QImage shot = InterfaceTest::screenshot(wizard, "camera-parameters-page");
    // The photograph (dark green) fills the view, scaled to fit.
    const QRect view(page->photoView()->viewport()->mapTo(&wizard, QPoint(0, 0)),
                     page->photoView()->viewport()->size());
    int green = 0;
    for (int y = view.top(); y <= view.bottom(); ++y)
        for (int x = view.left(); x <= view.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Dark green is (0, 128, 0) in Qt. The limits leave some room for scaling and keep out
            // the grey and white of the widgets round it.
            green += c.red() < 20 && c.green() > 100 && c.green() < 150 && c.blue() < 20 ? 1 : 0;
        }
    // A third and not the whole, because a 4:3 photo fitted into a view of another shape leaves
    // margins.
    EXPECT_GT(green, view.width() * view.height() / 3);
}

// Holds one wizard and its constraints page. The wizard is built in a member initialiser, which
// works because the base constructor has already made the window that provides the services.
struct ConstraintsFixture : CameraPagesFixture {
    ProjectWizard wizard{window->services(), false};
    ProjectWizardImportConstraintsPage* page = nullptr;

    // The kind of constraint has to be chosen before the page is started, since the page takes its
    // subtitle and its import from it on entry. Until this has run, page is null.
    void enter(bool points)
    {
        // IMG_10.jpg stands before IMG_1.jpg on purpose: a search that took the first name
        // containing "IMG_1" would find the wrong photograph.
        addCameras(wizard, {"IMG_10.jpg", "IMG_1.jpg", "IMG_2.jpg", "DSC_0042.jpg"});
        if (points)
            wizard.setImportPointConstraints(true);
        else
            wizard.setImportCameraConstraints(true);
        page = startOn<ProjectWizardImportConstraintsPage>(wizard, wizard.pageIds().constraints);
        ASSERT_NE(page, nullptr);
    }
    // The texts of the summary list in its order. In tests on this fixture the name hides the
    // matrix helper rows() above.
    QStringList rows() const
    {
        QStringList texts;
        for (int i = 0; i < page->summaryList()->count(); ++i)
            texts << page->summaryList()->item(i)->text();
        return texts;
    }
    bool summaryShown() const
    {
        return !page->summaryLabel()->isHidden() && !page->summaryList()->isHidden() &&
               !page->clearButton()->isHidden();
    }
};

// Imports control points from a pair of files, one with the image positions and one with the
// coordinates in space, joined by the point's name. A point needs two photographs to be usable,
// and the page needs three usable points to let Next through.
TEST_F(ConstraintsFixture, ControlPointsFromTheTwoFiles)
{
    enter(true);
    EXPECT_EQ(page->styledTitle(), "Import Constraints");
    EXPECT_EQ(page->styledSubTitle(), "This page will let you import control points constraints.");
    EXPECT_FALSE(summaryShown());

    const QString points2d = file("points2d.txt",
                                  "Point Photo x y\n"                // a header: skipped
                                  "g1 IMG_1.jpg 10 20\n"
                                  "g1, IMG_10.jpg, 11, 21\n"        // ", " is one separator
                                  "g2;IMG_1.jpg;12;22\ng2\tIMG_2.jpg\t13\t23\n"
                                  "g3 IMG_2.jpg 14 24\ng3 DSC_0042.jpg 15 25\n"
                                  "g4 IMG_2.jpg 16 26\n"             // one photograph only
                                  "g4 img_1.jpg 17 27\n");           // the case differs: skipped
    const QString points3d = file("points3d.txt", "g1 1 2 3\ng2 4 5 6\ng3 7 8 9.5\ng4 1 1 1\ng5 2 2 2\n");

    // Cancelled at the 2-D file: nothing more is asked.
    prompts.files = {{}};
    page->browseButton()->click();
    // The second file is asked for after the first has been chosen, so cancelling the first ends
    // the import.
    EXPECT_EQ(prompts.take(), std::vector<std::string>({"file Select the file with 2D coordinates"}));

    // A header line in the 3-D file fails the import and changes nothing.
    prompts.files = {{points2d}, {file("bad3d.txt", "Point X Y Z\ng1 1 2 3\n")}};
    // The two files are treated differently: a header is skipped in the 2-D file, but the 3-D file
    // is rejected for one.
    page->browseButton()->click();
    EXPECT_EQ(prompts.take(),
              std::vector<std::string>({"file Select the file with 2D coordinates",
                                        "file Select the file with 3D coordinates",
                                        "error Failed to import constraints:\n"
                                        "One or more files have an invalid format."}));
    EXPECT_TRUE(page->pointConstraints().empty());

    prompts.files = {{points2d}, {points3d}};
    page->browseButton()->click();
    // The points of the 3-D file make up the list, in its order. g4 has a single valid photograph
    // and g5 has none, so both are listed but marked as ignored.
    EXPECT_EQ(rows(), QStringList({"g1 [ 2 camera(s) ] -> { 1, 2, 3 }", "g2 [ 2 camera(s) ] -> { 4, 5, 6 }",
                                   "g3 [ 2 camera(s) ] -> { 7, 8, 9.5 }", "g4 [ 1 camera(s) ] -> { 1, 1, 1 } (ignored)",
                                   "g5 [ 0 camera(s) ] -> { 2, 2, 2 } (ignored)"}));
    EXPECT_TRUE(summaryShown());
    const auto& g1 = page->pointConstraints().front();
    // Observations keep the order of the 2-D file, so the second one of g1 is IMG_10.jpg, the
    // first camera added to the wizard.
    EXPECT_EQ(g1.observations[1].camera, camera(wizard, 0));
    EXPECT_EQ(g1.observations[1].y, 21.0);
    EXPECT_TRUE(said("warning Some constraints were ignored because there are not enough projections."));
    // g1, g2 and g3 are usable, which is just enough, so the warning about ignored points comes
    // without this error.
    EXPECT_FALSE(said("error There are not enough control points to use as constraints.\nPlease provide a different "
                      "set of constraints or go back and un-check the import constraints checkbox"));
    prompts.take();

    // Clear empties the page, not the wizard; Next hands every constraint.
    EXPECT_TRUE(page->validatePage());
    // Five and not three: the points marked as ignored are handed over too, so whoever uses the
    // list must expect points with fewer than two observations.
    EXPECT_EQ(wizard.pointConstraints().size(), 5u);
    EXPECT_TRUE(wizard.cameraConstraints().empty());
    page->clearButton()->click();
    // isVisibleTo() asks whether the widgets would show if the page were shown, which gives an
    // answer although the wizard is not on screen.
    EXPECT_FALSE(page->summaryLabel()->isVisibleTo(page) || page->summaryList()->isVisibleTo(page) ||
                 page->clearButton()->isVisibleTo(page));
    EXPECT_EQ(wizard.pointConstraints().size(), 5u);

    // Two usable points: the check's error, and Next's after it.
    prompts.files = {{points2d}, {file("two3d.txt", "g1 1 2 3\ng2 4 5 6\n")}};
    page->browseButton()->click();
    // Removes what was said while reading, so that the lines taken next come from validatePage()
    // alone.
    prompts.take();
    EXPECT_FALSE(page->validatePage());
    const std::vector<std::string> lines = prompts.take();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2],
              "error There are not enough control points to use as constraints.\nPlease provide a different set of "
              "constraints or go back and un-check the import constraints checkbox");
    EXPECT_EQ(lines.back(), "error Constraints not valid.\n");

    // Back empties the wizard's constraints.
    page->cleanupPage();
    EXPECT_TRUE(wizard.pointConstraints().empty());
}

// A position is matched with a photograph by an exact name first, and otherwise by a part of a
// name that occurs in a single photograph. Names that fit none or several are gathered in one
// warning and do not stop the import as long as another name was matched.
TEST_F(ConstraintsFixture, CameraPositionsPreferExactNamesAndWarnOfTheRest)
{
    enter(false);
    EXPECT_EQ(page->styledSubTitle(), "This page will let you import camera positions constraints.");
    // IMG_1 is part of IMG_10.jpg, listed first, but names IMG_1.jpg; 0042
    // is part of one name only; IMG is part of three.
    prompts.files = {{file("positions.txt",
                           "IMG_1, 1, 2, 3\n"
                           "IMG_10 4 5 6\n"
                           "0042\t7\t8\t9\n"
                           "IMG 0 0 0\n"
                           "nowhere 0 0 0\n")}};
    page->browseButton()->click();
    // The rows follow the lines of the file and show the photograph's full name, not the part that
    // was written there.
    EXPECT_EQ(rows(), QStringList({"IMG_1.jpg -> { 1, 2, 3 }", "IMG_10.jpg -> { 4, 5, 6 }",
                                   "DSC_0042.jpg -> { 7, 8, 9 }"}));
    EXPECT_EQ(prompts.take(),
              std::vector<std::string>({"file Select the file with camera positions",
                                        "warning These camera names match no photograph, or more than one, and "
                                        "their positions were not used:\nIMG\nnowhere"}));
    ASSERT_TRUE(page->validatePage());
    ASSERT_EQ(wizard.cameraConstraints().size(), 3u);
    // The indices follow the order in which enter() added the cameras: IMG_1.jpg is 1, IMG_10.jpg
    // is 0 and DSC_0042.jpg is 3.
    EXPECT_EQ(wizard.cameraConstraints()[0].camera, camera(wizard, 1));
    EXPECT_EQ(wizard.cameraConstraints()[1].camera, camera(wizard, 0));
    EXPECT_EQ(wizard.cameraConstraints()[2].camera, camera(wizard, 3));
    EXPECT_EQ(wizard.cameraConstraints()[2].z, 9.0);
    EXPECT_TRUE(wizard.pointConstraints().empty());

    // Two positions only: the check's error on reading and again on Next.
    page->initializePage();
    prompts.files = {{file("two.txt", "IMG_2.jpg 1 1 1\nIMG_1.jpg 2 2 2\n")}};
    page->browseButton()->click();
    const std::string notEnough = "error There are not enough cameera constraints.\nPlease provide a different set of "
                                  "constraints or go back and un-check the import constraints checkbox";
    EXPECT_EQ(prompts.take(),
              std::vector<std::string>({"file Select the file with camera positions", notEnough}));
    // Too few positions are still listed, so the user sees what was read. It is Next that refuses
    // them.
    EXPECT_EQ(rows().size(), 2);
    EXPECT_FALSE(page->validatePage());
    EXPECT_EQ(prompts.take(), std::vector<std::string>(
                                  {notEnough, "error Some of the camera coordinates are not valid or not set.\n"}));

    // No name at all: the import fails.
    prompts.files = {{file("none.txt", "nowhere 1 1 1\n")}};
    page->browseButton()->click();
    EXPECT_TRUE(said("error Failed to import constraints:\nOne or more constraints were not matched."));
    // A failed import leaves the two rows of the one before in place.
    EXPECT_EQ(rows().size(), 2);
}

// The wizard hands out the adjustment panel only while its group is checked, so a null pointer
// means that no adjustment is wanted. With the group on, the panel's values are written to a fresh
// settings object and read back key by key.
TEST_F(ConstraintsFixture, TheAdjustmentPanelReachesTheWizardAndTheMiravelKeys)
{
    enter(true);
    BAParametersWidget* panel = page->adjustmentPanel();
    EXPECT_FALSE(page->adjustmentGroup()->isChecked());
    EXPECT_FALSE(panel->isEnabled());
    EXPECT_EQ(wizard.baParametersWidget(), nullptr);
    // Built as (false, true, false).
    EXPECT_FALSE(panel->showAdvancedBox()->isChecked());
    EXPECT_TRUE(panel->useControlPoints());
    EXPECT_FALSE(panel->adjustInternals());

    page->adjustmentGroup()->setChecked(true);
    EXPECT_TRUE(panel->isEnabled());
    // The wizard gives out the page's own panel and not a copy, so values set from here on are
    // seen through the wizard as well.
    ASSERT_EQ(wizard.baParametersWidget(), panel);
    panel->minIterationsBox()->setValue(4);
    panel->maxIterationsBox()->setValue(40);
    panel->outerLoopBox()->setValue(3);
    panel->tiePointsBox()->setValue(500);
    panel->adjustInternalsBox()->setChecked(true);
    panel->adjustTangentialBox()->setChecked(true);
    panel->confidenceBox()->setValue(2.5);
    SettingsQt run(false, true);
    wizard.baParametersWidget()->writeSettings(run);
    EXPECT_TRUE(run.getBool("Miravel", "ConstrainedBAEnabled"));
    EXPECT_EQ(run.getInt("Miravel", "ConstrainedBAMinBAIterations"), 4);
    EXPECT_EQ(run.getInt("Miravel", "ConstrainedBAMaxBAIterations"), 40);
    EXPECT_EQ(run.getInt("Miravel", "ConstrainedBAGlobalBAIterations"), 3);
    EXPECT_EQ(run.getInt("Miravel", "ConstrainedBAMaxTiePoints"), 500);
    EXPECT_TRUE(run.getBool("Miravel", "ConstrainedBAAdjustInternals"));
    // This test does not tick the radial distortion, so the value comes from the panel's own
    // state.
    EXPECT_TRUE(run.getBool("Miravel", "ConstrainedBAAdjustRDist"));
    EXPECT_TRUE(run.getBool("Miravel", "ConstrainedBAAdjustTangential"));
    // Read from the panel itself, as the confidence is not among the keys checked above.
    EXPECT_EQ(wizard.baParametersWidget()->constraintConfidence(), 2.5);

    // Kept across visits; off again, the wizard has none.
    page->cleanupPage();
    page->initializePage();
    EXPECT_EQ(wizard.baParametersWidget(), panel);
    page->adjustmentGroup()->setChecked(false);
    EXPECT_FALSE(panel->isEnabled());
    EXPECT_EQ(wizard.baParametersWidget(), nullptr);
}

// For an existing project the page reads the two temporary files itself on entry, so the points
// are there without a click on Browse and without a prompt.
TEST_F(ConstraintsFixture, AnExistingProjectsControlPointsAreReadOnEntry)
{
    wizard.setFromExistingProject();
    // Three points with two photographs each, the smallest set that Next accepts. The files and
    // the flag have to be set before enter(), because entering the page is what reads them.
    wizard.setTemporaryConstraintFiles(file("temp_2d.txt", "a IMG_1.jpg 1 1\na IMG_2.jpg 2 2\nb IMG_1.jpg 3 3\n"
                                                          "b IMG_2.jpg 4 4\nc IMG_1.jpg 5 5\nc IMG_10.jpg 6 6\n"),
                                       file("temp_3d.txt", "a 0 0 0\nb 1 0 0\nc 0 1 0\n"));
    enter(true);
    EXPECT_EQ(rows().size(), 3);
    // No file dialog and no message: the import on entry succeeds in silence.
    EXPECT_TRUE(prompts.take().empty());
    EXPECT_TRUE(page->validatePage());
    EXPECT_EQ(wizard.pointConstraints().size(), 3u);
}

} // namespace
