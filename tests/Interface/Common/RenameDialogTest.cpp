// The rename dialog: what its validator lets through, the selected start
// text and what OK and Cancel do.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QValidator>

#include "Interface/Common/RenameDialog.h"
#include "InterfaceCore/InterfaceTestSupport.h"

TEST(RenameDialog, ValidatorTakesRunsOfNameCharactersWithSingleSpaces)
{
    InterfaceTest::ensureApplication();
    QObject owner;
    QValidator* validator = RenameDialog::createNameValidator(&owner);
    struct Case {
        const char* text;
        bool acceptable;
    } cases[] = {
        {"Mesh_1", true},   {"Dense #2 cloud", true}, {"ends with ", true}, {"[^\\`]", true},
        {"a-b", false},     {"a.b", false},           {"a,b", false},       {" lead", false},
        {"two  spaces", false}, {"", false},
    };
    for (const Case& c : cases) {
        QString text = c.text;
        int position = text.size();
        EXPECT_EQ(validator->validate(text, position) == QValidator::Acceptable, c.acceptable) << c.text;
    }
}

TEST(RenameDialog, StartsSelectedAndAcceptsWithoutTheTrailingSpace)
{
    InterfaceTest::ensureApplication();
    RenameDialog dialog("Point 1");
    EXPECT_EQ(dialog.lineEdit()->selectedText(), "Point 1");
    EXPECT_TRUE(dialog.windowTitle().isEmpty() || dialog.windowTitle() == QCoreApplication::applicationName());

    // Typing replaces the selection; characters outside the set are refused.
    dialog.show();
    QTest::keyClicks(dialog.lineEdit(), "New-");
    EXPECT_EQ(dialog.name(), "New");
    QTest::keyClicks(dialog.lineEdit(), "  name ");
    EXPECT_EQ(dialog.name(), "New name ");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.name(), "New name");

    // Empty: OK keeps it open.
    RenameDialog empty("x");
    empty.show();
    empty.lineEdit()->clear();
    empty.accept();
    EXPECT_TRUE(empty.isVisible());
    empty.reject();
    EXPECT_EQ(empty.result(), QDialog::Rejected);

    // A given name the set does not hold is accepted as it stands.
    RenameDialog foreign("a-b");
    foreign.show();
    foreign.accept();
    EXPECT_EQ(foreign.result(), QDialog::Accepted);
    EXPECT_EQ(foreign.name().toStdString(), "a-b");
}
