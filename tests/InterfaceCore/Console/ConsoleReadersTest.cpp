// The strict readers of the console's point lists.
#include <gtest/gtest.h>

#include "InterfaceCore/Console/ConsolePointList.h"

TEST(ConsolePointList, ReadsOneSeparatorKindAQuotedNameAndRefusesTheRest)
{
    struct Case {
        QByteArray text;
        QString name; // of the one point read; empty: the list is refused
    } cases[] = {
        {"p1,1,2,3", "p1"},
        {"p1 1 2 3", "p1"},
        {"p1;1;2;3\r\n", "p1"},
        {"p1\t1\t2\t3\n\n", "p1"},
        {"\"point one\" 1 2 3", "point one"},
        {"p1, 1, 2, 3", ""}, // a comma and a blank leave empty fields
        {"p1 1 2", ""},
        {"p1 1 2 3 4", ""},
        {"p1 1 two 3", ""},
        {"p1 1 nan 3", ""},
        {"p1 1 2 1e999", ""},
        {QByteArray("p1 1 2 3\np\0 1 2 3", 17), ""},
    };
    for (const Case& c : cases) {
        const ConsolePointList list = ConsolePointList::parse(c.text);
        if (c.name.isEmpty()) {
            EXPECT_FALSE(list.ok()) << c.text.toStdString();
            EXPECT_TRUE(list.error.startsWith("error: ")) << c.text.toStdString();
            EXPECT_TRUE(list.points.isEmpty()) << c.text.toStdString();
        } else {
            ASSERT_TRUE(list.ok()) << c.text.toStdString() << ": " << list.error.toStdString();
            ASSERT_EQ(list.points.size(), 1) << c.text.toStdString();
            EXPECT_EQ(list.points[0].name, c.name);
            EXPECT_EQ(list.points[0].position, Eigen::Vector3d(1, 2, 3));
        }
    }
    // The line of the fault is named; the good lines before it are dropped.
    const ConsolePointList bad = ConsolePointList::parse("a 1 2 3\nb 1 2 3\nc 1 2\n");
    EXPECT_TRUE(bad.error.contains("line 3")) << bad.error.toStdString();
    EXPECT_TRUE(bad.points.isEmpty());
}
