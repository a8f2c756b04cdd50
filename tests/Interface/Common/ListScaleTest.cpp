// The list scale buttons' three modes and the spin box's middle-button drag.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>

#include "Interface/Common/ListWidgetScaleController.h"
#include "Interface/Common/SpinBoxDragBehavior.h"
#include "InterfaceCore/InterfaceTestSupport.h"

namespace {

// Checks how ListWidgetScaleController turns a list width and a photo's aspect ratio into icon and
// grid sizes, and how SpinBoxDragBehavior turns a vertical drag into value steps. The controller
// works directly on the list it is given, and its buttons switch view mode, sizes, texts and
// alignment together. The drag behaviour is an event filter on the spin box, so the test sets an
// EventLog behind it to count what it lets through. Sizes that depend on the scroll bar are
// computed from the style, which keeps the expected numbers valid on different platforms.
struct ListScale : ::testing::Test {
    void SetUp() override { InterfaceTest::ensureApplication(); }
};

QStringList itemTexts(const QListWidget& list)
{
    QStringList out;
    for (int i = 0; i < list.count(); ++i)
        out << list.item(i)->text();
    return out;
}

TEST_F(ListScale, ModesSizeTheIconsFromTheWidthAndTheAspectRatio)
{
    QListWidget list;
    for (const char* name : {"IMG_1.JPG", "IMG_2.JPG"})
        list.addItem(name);
    ListWidgetScaleController controller(&list);
    EXPECT_EQ(list.width(), 400);
    EXPECT_EQ(list.resizeMode(), QListView::Fixed);
    const int extent = controller.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Room for a vertical scroll bar is taken off the 400 pixels at once, whether or not one is
    // showing.
    EXPECT_EQ(controller.availableWidth(), 400 - extent);

    // Before an image size the icons are square; the large mode blanks the
    // names and keeps them for the other modes.
    controller.largeButton()->click();
    EXPECT_EQ(itemTexts(list), QStringList({"", ""}));
    controller.mediumButton()->click();
    // Half the available width, cut to a whole number, less 30. With 383 pixels: 191.5 becomes
    // 191, and 191 - 30 = 161.
    const int square = static_cast<int>((400 - extent) * 0.5) - 30;
    EXPECT_EQ(list.iconSize(), QSize(square, square));
    EXPECT_EQ(itemTexts(list), QStringList({"IMG_1.JPG", "IMG_2.JPG"}));

    // The worked example: 383 pixels available, photos of 4000 x 3000; set
    // while the names are blanked, they stay.
    controller.setListWidth(383 + extent);
    controller.largeButton()->click();
    // Setting the image size also returns the list to the medium mode. The item texts are empty at
    // this moment, so the names must come from the controller's kept copy; reading them from the
    // items here would lose them.
    controller.setImageSize(QSize(4000, 3000));
    EXPECT_TRUE(controller.mediumButton()->isChecked());
    struct Case {
        QPushButton* button;
        QListView::ViewMode mode;
        QSize icon, grid;
        QStringList texts;
        Qt::Alignment alignment;
    };
    const QStringList names = {"IMG_1.JPG", "IMG_2.JPG"};
    // The widths match a share of 383 less 30: half gives 161, the whole 353, a quarter 65.
    // Heights are three quarters, cut down: 353 x 0.75 = 264.75 gives 264. The grid adds 26 to the
    // medium icon and 28 to the large one; the list mode has none.
    const Case cases[] = {
        {controller.mediumButton(), QListView::IconMode, {161, 120}, {187, 146}, names, Qt::AlignCenter},
        {controller.largeButton(), QListView::IconMode, {353, 264}, {381, 292}, {"", ""}, Qt::AlignCenter},
        {controller.smallButton(), QListView::ListMode, {65, 48}, QSize(), names, Qt::AlignLeft | Qt::AlignVCenter},
    };
    for (const Case& c : cases) {
        // The medium case is not clicked, so it checks the state that setImageSize left by itself.
        if (c.button != controller.mediumButton())
            c.button->click();
        EXPECT_TRUE(c.button->isChecked());
        EXPECT_EQ(list.viewMode(), c.mode);
        EXPECT_EQ(list.iconSize(), c.icon) << c.button->toolTip().toStdString();
        EXPECT_EQ(list.gridSize(), c.grid);
        EXPECT_EQ(itemTexts(list), c.texts);
        EXPECT_EQ(list.item(0)->textAlignment(), static_cast<int>(c.alignment));
        // The tooltip still carries the name in the large mode, where the text is blank.
        EXPECT_EQ(list.item(1)->toolTip(), "IMG_2.JPG");
    }
    // One exclusive group.
    EXPECT_FALSE(controller.largeButton()->isChecked());
    EXPECT_EQ(controller.largeButton()->toolTip(), "Art");
    EXPECT_FALSE(controller.largeButton()->icon().isNull());
}

// Counts presses and moves and returns false, so the events continue to the spin box; releases are
// not counted.
struct EventLog : QObject {
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove)
            ++seen;
        return false;
    }
    int seen = 0;
};

// x stays at 10, so the vertical distance alone can change the value.
void sendSpinMouse(QWidget* box, QEvent::Type type, Qt::MouseButton button, int y)
{
    QMouseEvent event(type, QPointF(10, y), QPointF(10, y), type == QEvent::MouseMove ? Qt::NoButton : button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
    QApplication::sendEvent(box, &event);
}

TEST_F(ListScale, MiddleDragStepsTheSpinBoxOneStepPerPixel)
{
    QSpinBox box;
    box.setRange(0, 100);
    box.setSingleStep(2);
    box.setValue(50);
    EventLog log;
    box.installEventFilter(&log);
    SpinBoxDragBehavior drag;
    // Qt runs the filter installed last first, so the drag sees an event before the log does.
    // Installed the other way round, the log would also count the events that the drag consumes.
    box.installEventFilter(&drag);

    sendSpinMouse(&box, QEvent::MouseButtonPress, Qt::MiddleButton, 20);
    EXPECT_TRUE(drag.isDragging());
    EXPECT_EQ(box.cursor().shape(), Qt::ClosedHandCursor);
    // From 20 up to 15 is five steps of 2: 50 + 10 = 60.
    sendSpinMouse(&box, QEvent::MouseMove, Qt::MiddleButton, 15); // five pixels up
    EXPECT_EQ(box.value(), 60);
    // Down to 18 takes back three steps: 60 - 6 = 54, which is also the net two pixels above the
    // press.
    sendSpinMouse(&box, QEvent::MouseMove, Qt::MiddleButton, 18); // three down
    EXPECT_EQ(box.value(), 54);
    sendSpinMouse(&box, QEvent::MouseButtonRelease, Qt::MiddleButton, 18);
    EXPECT_FALSE(drag.isDragging());
    // The drag consumed its events.
    EXPECT_EQ(log.seen, 0);

    // A move without a drag and another button pass on and change nothing.
    sendSpinMouse(&box, QEvent::MouseMove, Qt::MiddleButton, 5);
    sendSpinMouse(&box, QEvent::MouseButtonPress, Qt::RightButton, 5);
    EXPECT_EQ(box.value(), 54);
    // The move without a drag and the right-button press.
    EXPECT_EQ(log.seen, 2);

    // Disabled: middle-button events reach the spin box.
    drag.setEnabled(false);
    sendSpinMouse(&box, QEvent::MouseButtonPress, Qt::MiddleButton, 20);
    sendSpinMouse(&box, QEvent::MouseMove, Qt::MiddleButton, 10);
    EXPECT_FALSE(drag.isDragging());
    EXPECT_EQ(box.value(), 54);
    // Two more events, the press and the move, pass through the filter, which is still installed
    // but disabled.
    EXPECT_EQ(log.seen, 4);
}

} // namespace
