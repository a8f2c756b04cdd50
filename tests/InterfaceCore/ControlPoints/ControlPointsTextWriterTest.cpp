// The control-point text records: names with blanks and non-ASCII letters
// read back through the quoted-field splitter under a decimal-comma locale,
// and a device or file that cannot be written is reported.
#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include <QBuffer>
#include <QDir>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "InterfaceCore/ControlPoints/ControlPointsTextWriter.h"
#include "VeskCore/Utils/TextFields.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDistance.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

// Fills a document with one camera, two control points and the distance between them while a
// German locale is active, then checks the text records written from it. The records go into a
// memory buffer and are split again into fields, so the tests compare what a reader would get. The
// locales belong to the whole process, which is why TearDown puts them back.
class ControlPointsTextWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Copied into a string at once, because the text setlocale points to may be overwritten by
        // its next call.
        previousLocale = std::setlocale(LC_ALL, nullptr);
        std::setlocale(LC_ALL, "de_DE.UTF-8");
        // Qt keeps its own default locale beside that of the C library, so both are switched; a
        // decimal comma from either side would spoil the records.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        VeskCore::Pointer0<DozuViD::Camera> camera(new DozuViD::Camera);
        camera->setName("IMG 0001.jpg");
        addCamera(document, WorkspaceCameraPtr(new WorkspaceCamera(camera, nullptr, 0, 0)));
        // Covers a name with blanks and an umlaut, a negative number, a very small one and one of
        // a million.
        addPoint("Pfeiler Süd 1", {1234.5, -0.25, 3e-9}, {10.5, 20.25, 1e6});
        // One NaN makes the known coordinates of the whole document incomplete, which the first
        // check on the writer relies on.
        addPoint("B", {1, 2, 3}, {std::numeric_limits<double>::quiet_NaN(), 1, 2});
        WorkspaceDistancePtr distance(new WorkspaceDistance);
        distance->setFirstControlPoint(document.controlPoints()[0]);
        distance->setSecondControlPoint(document.controlPoints()[1]);
        addDistance(document, distance);
    }
    void TearDown() override
    {
        QLocale::setDefault(QLocale::c());
        std::setlocale(LC_ALL, previousLocale.c_str());
        document.cleanup();
    }
    void addPoint(const std::string& name, const Eigen::Vector3d& position, const Eigen::Vector3d& known)
    {
        WorkspaceControlPointPtr point(new WorkspaceControlPoint);
        point->setName(name);
        point->setPosition(position);
        point->setKnownCoordinates(known);
        // Needs the camera to be in the document already. Both points get the same pixel, so their
        // observation records differ by name alone.
        point->setMeasurements({document.getCameras(true)[0]->getCamera()}, {Eigen::Vector2d(10.5, 2000.125)});
        addControlPoint(document, point);
    }
    // Each line's fields as the point and coordinate imports split them.
    static std::vector<std::vector<std::string>> fieldsOf(const QByteArray& bytes, std::size_t count)
    {
        std::vector<std::vector<std::string>> lines;
        // The final line end leaves an empty piece behind it, which is skipped.
        for (const QByteArray& line : bytes.split('\n')) {
            if (line.isEmpty())
                continue;
            std::vector<std::string> fields = VeskCore::splitTextFieldsPerRun(line.toStdString());
            // The first split also breaks a quoted name at its blanks. This step joins it again,
            // guided by the number of fields the record should have.
            VeskCore::splitQuotedFields(fields, count);
            lines.push_back(fields);
        }
        return lines;
    }
    // Takes the writer as a pointer to a const member function, so one table of cases can run
    // through all record kinds.
    static QByteArray written(bool (ControlPointsTextWriter::*writer)(QIODevice&) const,
                              const ControlPointsTextWriter& w)
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE((w.*writer)(buffer));
        return buffer.data();
    }

    std::string previousLocale;
    WorkspaceDocument document;
};

TEST_F(ControlPointsTextWriterTest, RecordsReadBackUnderADecimalCommaLocale)
{
    const ControlPointsTextWriter writer(document);
    EXPECT_FALSE(writer.hasAllKnownCoordinates());
    using Lines = std::vector<std::vector<std::string>>;
    // The million has ten decimals and the other values eight: at that size eight would mean steps
    // of 0.01, ten give 0.0001. The distance is sqrt(1233.5² + 2.25² + 3²), about 1233.5057. A
    // missing coordinate is written as nan, so the record keeps its four fields.
    struct Case {
        const char* name;
        bool (ControlPointsTextWriter::*writer)(QIODevice&) const;
        std::size_t fields;
        Lines expected;
    } cases[] = {
        {"observations", &ControlPointsTextWriter::write2DMeasurements, 4,
         {{"Pfeiler Süd 1", "IMG 0001.jpg", "1.05000000e+01", "2.00012500e+03"},
          {"B", "IMG 0001.jpg", "1.05000000e+01", "2.00012500e+03"}}},
        {"known", &ControlPointsTextWriter::writeKnownCoordinates, 4,
         {{"Pfeiler Süd 1", "1.05000000e+01", "2.02500000e+01", "1.0000000000e+06"},
          {"B", "nan", "1.00000000e+00", "2.00000000e+00"}}},
        {"positions", &ControlPointsTextWriter::writePositions, 4,
         {{"Pfeiler Süd 1", "1.23450000e+03", "-2.50000000e-01", "3.00000000e-09"},
          {"B", "1.00000000e+00", "2.00000000e+00", "3.00000000e+00"}}},
        {"distances", &ControlPointsTextWriter::writeDistances, 3,
         {{"Pfeiler Süd 1", "B", "1.23350570e+03"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = written(c.writer, writer);
        // Lines end in a bare line feed, the last one included.
        EXPECT_FALSE(bytes.contains('\r'));
        EXPECT_TRUE(bytes.endsWith('\n'));
        EXPECT_EQ(fieldsOf(bytes, c.fields), c.expected);
    }
    // The other names of the same records write the same bytes.
    EXPECT_EQ(written(&ControlPointsTextWriter::writeObservations, writer),
              written(&ControlPointsTextWriter::write2DMeasurements, writer));
    EXPECT_EQ(written(&ControlPointsTextWriter::writeCoordinates, writer),
              written(&ControlPointsTextWriter::writeKnownCoordinates, writer));
    // The writer was built before this change and still sees it, so it reads the document when
    // asked and does not keep a copy from its construction.
    document.controlPoints()[1]->setKnownCoordinates(Eigen::Vector3d(0, 1, 2));
    EXPECT_TRUE(writer.hasAllKnownCoordinates());
}

TEST_F(ControlPointsTextWriterTest, AnUnwritableDeviceOrFileIsReported)
{
    const ControlPointsTextWriter writer(document);
    QBuffer closed;
    // This buffer was never opened; the next one is open but for reading only. Both must be
    // reported through the return value.
    EXPECT_FALSE(writer.writeObservations(closed));
    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    EXPECT_FALSE(writer.writeCoordinates(readOnly));

    QTemporaryDir dir;
    // The parent folder does not exist and must not be created. The message has to name the path
    // so that the user knows which file failed.
    const QString missingFolder = dir.filePath("missing/points.txt");
    const QString message = writer.writeFile(ControlPointsTextWriter::Record::Observations, missingFolder);
    EXPECT_TRUE(message.contains(missingFolder)) << message.toStdString();
    EXPECT_FALSE(QFile::exists(missingFolder));
    const QString good = dir.filePath("points.txt");
    // An empty string means success, the reverse of the bool that the device writers return.
    EXPECT_EQ(writer.writeFile(ControlPointsTextWriter::Record::Positions, good), QString());
    EXPECT_GT(QFileInfo(good).size(), 0);
}

} // namespace
