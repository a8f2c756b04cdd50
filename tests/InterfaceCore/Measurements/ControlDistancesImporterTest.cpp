/*
 * Checks how text lines become distances between control points, first through the parser alone
 * and then through an import into a document. The parser cases compare name pairs and the start of
 * the error text. The import test gives a document three named points, pushes the command the
 * importer returns, and then looks for the distances and undoes them as one step.
 */
#include "InterfaceCore/Measurements/ControlDistancesImporter.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include "InterfaceCore/InterfaceTestSupport.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UndoCommand.h"
#include "Workspace/UndoStack.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDistance.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

TEST(ControlDistancesImporterTest, LinesGiveTheirNamesOrNamedErrors)
{
    using Names = std::vector<std::pair<std::string, std::string>>;
    const struct {
        const char* text;
        Names names;
        const char* error;
    } cases[] = {
        {"\"Point 1\" \"Point 2\" 1.5\n", {{"Point 1", "Point 2"}}, ""},
        {"A,B,2\r\n\n   \r\nC;D\t3\n", {{"A", "B"}, {"C", "D"}}, ""},
        // Two fields: the terminator no longer sticks to the second name.
        {"A B\nC D\n", {{"A", "B"}, {"C", "D"}}, ""},
        {"A B 1\nC\nD E 2\n", {}, "line 2, field 2"},
        {"A B 1\n, B 1\n", {}, "line 2, field 1"},
        {"", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const ControlDistancesImporter::Parsed parsed = ControlDistancesImporter::parse(c.text);
        EXPECT_EQ(parsed.names, c.names);
        // rfind from position 0 matches only at the start of the message. An empty expectation
        // matches any message, so the ok() check below is what demands success.
        EXPECT_EQ(parsed.error.rfind(c.error, 0), 0u) << parsed.error;
        EXPECT_EQ(parsed.ok(), std::string(c.error).empty());
    }
    // Too many lines are refused before the names are read.
    const ControlDistancesImporter::Parsed large =
        ControlDistancesImporter::parse(std::string(ControlDistancesImporter::kMaxDistances + 1, '\n'));
    // The input is nothing but line ends, and blank lines alone are no error in the cases above,
    // so this failure comes from the number of lines.
    EXPECT_FALSE(large.ok());
    EXPECT_TRUE(large.names.empty());
}

TEST(ControlDistancesImporterTest, AllLinesMatchOrNothingIsAdded)
{
    InterfaceTest::ensureApplication();
    ApplicationContext context;
    WorkspaceDocument document{context};
    for (const char* name : {"Point 1", "Point 2", "P3"}) {
        WorkspaceControlPointPtr point(new WorkspaceControlPoint);
        point->setName(name);
        addControlPoint(document, point);
    }
    const auto run = [&document](const QByteArray& text) {
        QBuffer buffer;
        buffer.setData(text);
        buffer.open(QIODevice::ReadOnly);
        return ControlDistancesImporter(document).importFromTxt(&buffer);
    };

    // The first line is good and would match; it is the unknown name on the second line that
    // brings the count to 0.
    ControlDistancesImporter::Result missing = run("\"Point 1\" \"Point 2\" 1.5\nP3 Nowhere 2\n");
    EXPECT_EQ(missing.count, 0);
    EXPECT_EQ(missing.command, nullptr);
    EXPECT_NE(missing.error.find("line 2, field 2: \"Nowhere\""), std::string::npos) << missing.error;
    EXPECT_EQ(getNumberOfDistances(document), 0);

    ControlDistancesImporter::Result imported = run("\"Point 1\" \"Point 2\" 1.5\nP3 \"Point 1\" 2\n");
    // These two checks stop the test on failure, because the lines below push the command and
    // index the distances.
    ASSERT_EQ(imported.count, 2);
    ASSERT_NE(imported.command, nullptr);
    document.pushCommand(imported.command);
    ASSERT_EQ(getNumberOfDistances(document), 2);
    EXPECT_EQ(document.distances()[0]->firstControlPoint()->getName(), "Point 1");
    EXPECT_EQ(document.distances()[0]->secondControlPoint()->getName(), "Point 2");
    EXPECT_EQ(document.distances()[1]->firstControlPoint()->getName(), "P3");
    document.undoStack()->undo();
    EXPECT_EQ(getNumberOfDistances(document), 0);
    document.undoStack()->clear();
}
