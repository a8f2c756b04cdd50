// The small widgets shared by dialogs and docks: the exponential spin box,
// the collapsible sections, the dock title bar and the resources warning.
#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "Interface/Common/DockWidgetTitleBar.h"
#include "Interface/Common/ExpandWidget.h"
#include "Interface/Common/ExpandWidgetItem.h"
#include "Interface/Common/ExponentialStepSpinBox.h"
#include "Interface/Common/InsufficientResourcesWidget.h"
#include "InterfaceCore/InterfaceTestSupport.h"

// Every row gets a fresh box, so no value or bound carries over from the row before. One arrow key
// is one step, which multiplies or divides by the base; the result is cut to an integer and then
// held within the box's bounds.
TEST(CommonWidgets, ExponentialSpinBoxMultipliesByItsBase)
{
    InterfaceTest::ensureApplication();
    struct Case {
        int base, value;
        Qt::Key key;
        int expected;
    };
    // The page keys move ten steps at once, so Page Down on 64 asks for 64 / 2^10, which truncates
    // to 0 and is raised to 1. With base 1 the factor stays 1 however many steps are taken, so 7
    // stays 7.
    const Case cases[] = {
        {2, 8, Qt::Key_Up, 16},       {2, 8, Qt::Key_Down, 4},
        {2, 3, Qt::Key_Down, 1},      // 1.5 truncated
        {2, 1, Qt::Key_Down, 1},      // 0 clamped to the minimum
        {2, 8, Qt::Key_PageUp, 100},  // 8192 asked, the maximum given
        {2, 64, Qt::Key_PageDown, 1}, {3, 5, Qt::Key_Up, 15},
        {1, 7, Qt::Key_Up, 7},        {1, 7, Qt::Key_PageDown, 7},
        {0, 7, Qt::Key_Up, 7},        // a base below 1 is 1
        {-3, 7, Qt::Key_Down, 7},
    };
    for (const Case& c : cases) {
        ExponentialStepSpinBox box(c.base);
        box.setValue(c.value);
        QTest::keyClick(&box, c.key);
        EXPECT_EQ(box.value(), c.expected) << "base " << c.base << " value " << c.value << " key " << c.key;
    }
    // These defaults are what the rows above rely on: the clamps at 1 and 100 come from a box
    // whose range was not touched.
    ExponentialStepSpinBox box(2);
    EXPECT_EQ(box.minimum(), 1);
    EXPECT_EQ(box.maximum(), 100);
    EXPECT_EQ(box.value(), 1);
    box.setMaximum(1 << 30);
    // Forty steps from 2^29 would ask for 2^69, too large even for 64 bits, so the step has to
    // stop at the maximum rather than wrap round.
    box.setValue(1 << 29);
    box.stepBy(40); // far beyond int: the maximum
    EXPECT_EQ(box.value(), 1 << 30);
}

// The bounds are clamped as they are set: nothing below 1 is kept, and a maximum never ends up
// below the minimum.
TEST(CommonWidgets, ExponentialSpinBoxBoundsStayAtOneOrAbove)
{
    InterfaceTest::ensureApplication();
    // Only the "range" rows use b; in the others it is a filler.
    struct Case {
        const char* call;
        int a, b;
        int minimum, maximum;
    };
    // A range of 5 to 2 collapses to 5 to 5, so the minimum wins over a smaller maximum. Likewise
    // a minimum of 200 pulls the default maximum of 100 up to 200.
    const Case cases[] = {
        {"range", 5, 2, 5, 5},  {"range", -4, 0, 1, 1}, {"range", 0, 50, 1, 50},
        {"max", 0, 0, 1, 1},    {"max", 40, 0, 1, 40},  {"min", -2, 0, 1, 100},
        {"min", 200, 0, 200, 200},
    };
    for (const Case& c : cases) {
        ExponentialStepSpinBox box(2);
        // Held as a std::string so that == compares the text; on two const char pointers it would
        // compare addresses.
        const std::string call = c.call;
        if (call == "range")
            box.setRange(c.a, c.b);
        else if (call == "max")
            box.setMaximum(c.a);
        else
            box.setMinimum(c.a);
        EXPECT_EQ(box.minimum(), c.minimum) << call << " " << c.a << " " << c.b;
        EXPECT_EQ(box.maximum(), c.maximum) << call << " " << c.a << " " << c.b;
    }
    ExponentialStepSpinBox box(2);
    // The setter applies the same floor as the constructor does for the bases 0 and -3 above.
    box.setBase(-5);
    EXPECT_EQ(box.base(), 1);
}

TEST(CommonWidgets, ExpandWidgetSectionsCollapseByTheirHeaders)
{
    InterfaceTest::ensureApplication();
    ExpandWidget stack;
    QLabel* contents[3];
    const char* titles[] = {"Position", "Export", "Advanced"};
    for (int i = 0; i < 3; ++i) {
        contents[i] = new QLabel(QString("contents %1").arg(i));
        // The returned id is the item's position, counted from 0, and is what item() and
        // setItemExpanded() take.
        EXPECT_EQ(stack.addItem(contents[i], titles[i]), i);
    }
    stack.resize(300, 400);
    stack.show();
    // isVisible() is true only once all the parents are shown as well, so the checks below mean
    // nothing before the window is up.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stack));
    // Stacked from the top in the order added, all expanded.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(contents[i]->isVisible()) << i;
        EXPECT_EQ(stack.item(i)->headerButton()->text(), titles[i]);
    }
    // mapTo() turns each item's own origin into the stack's coordinates, so the heights compare
    // whatever layouts lie between.
    EXPECT_LT(stack.item(0)->mapTo(&stack, QPoint()).y(), stack.item(1)->mapTo(&stack, QPoint()).y());
    EXPECT_LT(stack.item(1)->mapTo(&stack, QPoint()).y(), stack.item(2)->mapTo(&stack, QPoint()).y());

    QPushButton* header = stack.item(1)->headerButton();
    QTest::mouseClick(header, Qt::LeftButton);
    EXPECT_FALSE(contents[1]->isVisible());
    // The header has to outlive the collapse on screen, as the next click on it is what opens the
    // section again.
    EXPECT_TRUE(header->isVisible());
    QTest::mouseClick(header, Qt::LeftButton);
    EXPECT_TRUE(contents[1]->isVisible());

    // Section 2 is collapsed first so that the bad ids below, one past the end and one negative,
    // would be noticed if they expanded it.
    stack.setItemExpanded(2, false);
    EXPECT_FALSE(contents[2]->isVisible());
    for (int id : {3, -1})
        stack.setItemExpanded(id, true);
    EXPECT_FALSE(contents[2]->isVisible());
    stack.setItemExpanded(2, true);
    EXPECT_TRUE(contents[2]->isVisible());
}

TEST(CommonWidgets, TitleBarCloseButtonClosesItsDock)
{
    InterfaceTest::ensureApplication();
    QMainWindow window;
    auto* dock = new QDockWidget("Log", &window);
    dock->setWidget(new QLabel("lines"));
    // The title is handed over as text when the bar is built, so the dock must already have its
    // own.
    auto* bar = new DockWidgetTitleBar(dock->windowTitle(), dock);
    dock->setTitleBarWidget(bar);
    window.addDockWidget(Qt::BottomDockWidgetArea, dock);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(bar->title(), "Log");
    EXPECT_EQ(bar->objectName(), "DockWidgetTitleBar");
    EXPECT_EQ(bar->closeButton()->toolTip(), "Close");

    QTest::mouseClick(bar->closeButton(), Qt::LeftButton);
    // Closing only hides the dock, so the pointers stay valid and the toggle action can bring it
    // back.
    EXPECT_TRUE(dock->isHidden());
    EXPECT_FALSE(dock->toggleViewAction()->isChecked());
    // isHidden() asks about the widget's own state, not its parent's; isVisible() would be false
    // here, because the dock around the bar is closed.
    EXPECT_FALSE(bar->isHidden()); // the bar itself stays part of the dock
    dock->toggleViewAction()->trigger();
    EXPECT_TRUE(bar->isVisible());
}

TEST(CommonWidgets, InsufficientResourcesWarningText)
{
    InterfaceTest::ensureApplication();
    QWidget host;
    auto* warning = new InsufficientResourcesWidget(&host);
    EXPECT_EQ(warning->text(), "Warning: this machine does not have enough resources to run the computation with "
                               "the selected settings and might not be able to complete the task");
    EXPECT_FALSE(warning->icon().isNull());
    // Hidden explicitly before the host is shown: Qt shows a child along with its parent only if
    // the child was not hidden this way.
    warning->setVisible(false);
    host.show();
    EXPECT_FALSE(warning->isVisible()); // the host decides
    warning->setText("Not enough memory");
    EXPECT_EQ(warning->text(), "Not enough memory");
}
