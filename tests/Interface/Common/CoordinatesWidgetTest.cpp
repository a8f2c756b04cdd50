/*
 * Tests an editor that shows three numbers in three spin boxes and treats them as one vector.
 * Values go in through the widget, through a single box or through a middle-button drag, and come
 * back out as the whole vector. The first test collects every emitted vector, so it checks how
 * often the signal fires as well as what it carries. Ranges, decimals and steps are set before the
 * values that depend on them.
 */
#include <gtest/gtest.h>

#include "Interface/Common/CoordinatesWidget.h"
#include "InterfaceCore/InterfaceTestSupport.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMouseEvent>

#include <vector>

namespace {

struct Coordinates : ::testing::Test {
    void SetUp() override { InterfaceTest::ensureApplication(); }
};

// Only the vertical distance counts; x stays at 10. sendEvent() delivers at once, so the box has
// handled the whole drag on return.
void middleDrag(QWidget* box, int fromY, int toY)
{
    auto send = [box](QEvent::Type type, int y) {
        // Qt's convention: a move names no button as its cause but lists the held ones, and a
        // release lists the button as no longer held.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::MiddleButton;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MiddleButton;
        QMouseEvent event(type, QPointF(10, y), QPointF(10, y), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(box, &event);
    };
    send(QEvent::MouseButtonPress, fromY);
    send(QEvent::MouseMove, toY);
    send(QEvent::MouseButtonRelease, toY);
}

} // namespace

TEST_F(Coordinates, SetValueEmitsOnceWithTheThreeValuesEvenWhenUnchanged)
{
    CoordinatesWidget widget;
    // A spin box clamps and rounds what it is given, so with Qt's defaults of 0 to 99.99 and two
    // decimals, -2.25 and 3.125 would not survive.
    widget.setRange(Eigen::Vector3d::Constant(-1e8), Eigen::Vector3d::Constant(1e8));
    widget.setDecimals(4);
    std::vector<Eigen::Vector3d> spy;
    QObject::connect(&widget, &CoordinatesWidget::valueChanged, [&](const Eigen::Vector3d& v) { spy.push_back(v); });
    widget.setValue(1.5, -2.25, 3.125);
    ASSERT_EQ(spy.size(), 1u);
    EXPECT_EQ(spy[0], Eigen::Vector3d(1.5, -2.25, 3.125));
    // An unchanged spin box emits nothing itself, so this second signal cannot come from the
    // boxes.
    widget.setValue(Eigen::Vector3d(1.5, -2.25, 3.125));
    EXPECT_EQ(spy.size(), 2u);
    // Large world coordinates keep their decimals.
    widget.setValue(4.5e6, 5.1e6, 0.0001);
    EXPECT_EQ(widget.value(), Eigen::Vector3d(4.5e6, 5.1e6, 0.0001));
    // A user's edit of one box emits the whole position.
    widget.spinBox(1)->setValue(7.0);
    // Three calls of setValue and one edit make four.
    ASSERT_EQ(spy.size(), 4u);
    EXPECT_EQ(spy.back(), Eigen::Vector3d(4.5e6, 7.0, 0.0001));
}

TEST_F(Coordinates, LabelsStepsAndDraggingActPerBox)
{
    CoordinatesWidget widget;
    EXPECT_EQ(widget.label(0)->text(), "X");
    EXPECT_EQ(widget.label(2)->text(), "Z");
    widget.setLabels(QString::fromUtf8("α"), QString::fromUtf8("β"), QString::fromUtf8("γ"));
    EXPECT_EQ(widget.label(1)->text(), QString::fromUtf8("β"));
    widget.setRange(Eigen::Vector3d(-10, -10, -10), Eigen::Vector3d(10, 10, 10));
    widget.setSingleStep(Eigen::Vector3d(0.5, 1.0, 2.0));
    widget.setValue(0.0, 0.0, 0.0);
    // Each pixel is one step of that box, and up is positive: 4 * 0.5 = 2 for the first, -2 * 2.0
    // = -4 for the third.
    middleDrag(widget.spinBox(0), 20, 16); // four pixels up
    middleDrag(widget.spinBox(2), 20, 22); // two down
    EXPECT_EQ(widget.value(), Eigen::Vector3d(2.0, 0.0, -4.0));
    widget.setSpinBoxDraggable(false);
    // Ten pixels at a step of 1.0 would have taken the middle box to 10.
    middleDrag(widget.spinBox(1), 20, 10);
    EXPECT_EQ(widget.value(), Eigen::Vector3d(2.0, 0.0, -4.0));
}
