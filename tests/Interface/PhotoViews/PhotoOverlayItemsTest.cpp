// The overlay items drawn over photos: the point marker's drag, states and
// label, the polyline's shape, the text box and the negative effect.
#include <cmath>
#include <limits>

#include <QColor>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "Interface/PhotoViews/GraphicsCameraPointItem.h"
#include "Interface/PhotoViews/GraphicsNegativeEffect.h"
#include "Interface/PhotoViews/GraphicsPolylineItem.h"
#include "Interface/PhotoViews/GraphicsSimpleTextBoxItem.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "Interface/PhotoViews/PhotoViewsSupport.h"

namespace {

// Draws the scene at one pixel per unit with rect's top left corner at pixel (0, 0). With a rect
// starting at (-5, -5), scene point (0, 0) is at pixel (5, 5). The white fill is what shows
// wherever the scene paints nothing.
QImage renderScene(QGraphicsScene& scene, const QRectF& rect)
{
    QImage image(rect.size().toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    scene.render(&painter, QRectF(QPointF(0, 0), rect.size()), rect);
    return image;
}

} // namespace

TEST(PhotoOverlay, MarkerDraggedPastThePhotoEdgeStaysOnTheEdge)
{
    InterfaceTest::ensureApplication();
    QGraphicsScene scene(0, 0, 100, 80);
    QGraphicsView view(&scene);
    view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Wider than the 100 by 80 scene, so x = 130 is beyond the photo's edge but still inside the
    // viewport, where a mouse event can be sent. The fixed alignment and hidden scroll bars keep
    // the mapping simple.
    view.resize(240, 160);
    view.show();
    auto* item = new GraphicsCameraPointItem(WorkspaceCameraPtr(), QPointF(50, 40), "P1", 8, Qt::red);
    // The scene takes ownership of the marker, so the test never deletes it.
    scene.addItem(item);
    QSignalSpy moved(item, &GraphicsCameraPointItem::mouseMoved);
    QSignalSpy changed(item, &GraphicsCameraPointItem::positionChanged);
    QSignalSpy pressed(item, &GraphicsCameraPointItem::mousePressed);
    QSignalSpy released(item, &GraphicsCameraPointItem::mouseReleased);

    using PhotoViewsTest::sendMouse;
    QWidget* viewport = view.viewport();
    sendMouse(viewport, QEvent::MouseButtonPress, view.mapFromScene(50, 40), Qt::LeftButton, Qt::LeftButton);
    ASSERT_EQ(pressed.count(), 1);
    // A move has no button of its own; the held left button is passed separately, and this is what
    // makes it a drag.
    sendMouse(viewport, QEvent::MouseMove, view.mapFromScene(130, 30), Qt::NoButton, Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseButtonRelease, view.mapFromScene(130, 30), Qt::LeftButton, Qt::NoButton,
              Qt::AltModifier);

    ASSERT_EQ(moved.count(), 1);
    // mouseMoved carries the raw pointer position, 130, while positionChanged below carries the
    // position limited to the photo, 100. The tolerance of 1 allows for mapFromScene rounding to
    // whole pixels.
    EXPECT_NEAR(moved.at(0).at(1).toPointF().x(), 130, 1);
    ASSERT_EQ(changed.count(), 1);
    // Only x is limited. y = 30 lies inside the photo and is taken from the item, because of the
    // same rounding.
    EXPECT_EQ(changed.at(0).at(1).toPointF(), QPointF(100, item->position().y()));
    EXPECT_DOUBLE_EQ(item->position().x(), 100);
    EXPECT_NEAR(item->position().y(), 30, 1);
    EXPECT_EQ(item->pos(), item->position());
    ASSERT_EQ(released.count(), 1);
    // Alt was sent with the release only, so the modifiers reported are those held at the moment
    // of release.
    EXPECT_EQ(released.at(0).at(2).value<Qt::KeyboardModifiers>(), Qt::AltModifier);
}

TEST(PhotoOverlay, DisabledMarkerIsSmallerDarkerAndWithoutLabel)
{
    InterfaceTest::ensureApplication();
    const QColor colour(200, 120, 30);
    GraphicsCameraPointItem item(WorkspaceCameraPtr(), QPointF(5, 5), "P", 8, colour);
    ASSERT_TRUE(item.label()->isVisible());

    item.setItemEnabled(false);
    // Half the radius of 8, giving a square from -4 to 4 around the marker's position.
    EXPECT_EQ(item.rect(), QRectF(-4, -4, 8, 8));
    // A factor of 300 divides the colour's brightness by three.
    EXPECT_EQ(item.brush().color(), colour.darker(300));
    EXPECT_FALSE(item.label()->isVisible());
    // The label sits at the lower right corner of the marker's rectangle and so moves in when the
    // marker shrinks.
    EXPECT_EQ(item.label()->pos(), QPointF(4, 4));
    // The label wish waits for the marker to be enabled.
    item.setLabelVisible(false);
    item.setLabelVisible(true);
    EXPECT_FALSE(item.label()->isVisible());

    item.setItemEnabled(true);
    EXPECT_EQ(item.rect(), QRectF(-8, -8, 16, 16));
    EXPECT_EQ(item.brush().color(), colour);
    EXPECT_TRUE(item.label()->isVisible());
    // The smaller size was for display only; the radius that was set is still 8.
    EXPECT_DOUBLE_EQ(item.radius(), 8);

    // The opposite order: a label switched off beforehand must not come back through disabling and
    // enabling.
    item.setLabelVisible(false);
    item.setItemEnabled(false);
    item.setItemEnabled(true);
    EXPECT_FALSE(item.label()->isVisible());
}

TEST(PhotoOverlay, MarkerLabelNamesThePointAndItsResidual)
{
    InterfaceTest::ensureApplication();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        QString name;
        double residual;
        QString label;
    };
    // The residual is written with three decimals, so 0.51234 becomes 0.512 and 2.0 becomes 2.000,
    // and NaN reads as undefined. An empty name drops its line together with the line break.
    const Case cases[] = {{"P7", 0.51234, "P7\nResidual: 0.512"},
                          {"", nan, "Residual: undefined"},
                          {"Q", 2.0, "Q\nResidual: 2.000"},
                          {"Q", nan, "Q\nResidual: undefined"}};
    for (const Case& c : cases) {
        GraphicsCameraPointItem item(WorkspaceCameraPtr(), QPointF(0, 0), c.name, 4, Qt::blue);
        item.setResidual(c.residual);
        EXPECT_EQ(item.label()->text(), c.label) << c.name.toStdString() << " " << c.residual;
    }
    // A marker without a position keeps NaN and never moves the item.
    GraphicsCameraPointItem loose;
    EXPECT_FALSE(loose.hasValidPosition());
    // Changing the radius rebuilds the marker's geometry. The NaN position must not reach pos(),
    // which stays at its default (0, 0).
    loose.setRadius(6);
    EXPECT_EQ(loose.pos(), QPointF(0, 0));
}

TEST(PhotoOverlay, PolylineShapeFollowsTheStrokeOnly)
{
    InterfaceTest::ensureApplication();
    GraphicsPolylineItem empty;
    EXPECT_TRUE(empty.shape().isEmpty());
    EXPECT_TRUE(empty.boundingRect().isEmpty());
    // Without points there is no stroke, so not even the origin counts as hit.
    EXPECT_FALSE(empty.contains(QPointF(0, 0)));

    // An open triangle: its inside and its missing closing side are not hit.
    GraphicsPolylineItem line(QPolygonF({QPointF(0, 0), QPointF(100, 0), QPointF(100, 100)}));
    // A width of 6 reaches 3 units to either side of the line, which decides the hits below.
    line.setPen(QPen(Qt::black, 6));
    EXPECT_EQ(line.boundingRect(), QRectF(0, 0, 100, 100));
    // 2 units from the upper side and so within the 3 of the stroke; the next point is 2 units
    // from the right side.
    EXPECT_TRUE(line.contains(QPointF(50, 2)));
    EXPECT_TRUE(line.contains(QPointF(98, 50)));
    // 5 units from the upper side, beyond the stroke. Then (70, 30) lies well inside the triangle,
    // and (50, 50) lies on the diagonal that would close it.
    EXPECT_FALSE(line.contains(QPointF(50, 5)));
    EXPECT_FALSE(line.contains(QPointF(70, 30)));
    EXPECT_FALSE(line.contains(QPointF(50, 50)));
}

TEST(PhotoOverlay, TextBoxDrawsItsBoxOnlyWhenGivenOne)
{
    InterfaceTest::ensureApplication();
    QGraphicsScene plainScene, boxScene;
    // A plain Qt text item serves as the reference, so the comparison does not depend on the font
    // in use.
    plainScene.addItem(new QGraphicsSimpleTextItem("Residual: 0.512"));
    auto* box = new GraphicsSimpleTextBoxItem("Residual: 0.512");
    boxScene.addItem(box);
    const QRectF area(-5, -5, 160, 40);
    // Every pixel has to match: until a brush is set, the box leaves no trace.
    EXPECT_EQ(renderScene(boxScene, area), renderScene(plainScene, area));

    box->setBoxBrush(QBrush(QColor(0, 0, 255)));
    const QImage boxed = renderScene(boxScene, area);
    // Below the baseline at the text's left edge: the box's colour.
    const QPoint inside(5 + 1, 5 + static_cast<int>(box->boundingRect().height()) - 2);
    EXPECT_EQ(boxed.pixelColor(inside), QColor(0, 0, 255));
    // Pixel (1, 1) is scene point (-4, -4), outside the box, so the brush must not spread beyond
    // it.
    EXPECT_EQ(boxed.pixelColor(QPoint(1, 1)), QColor(Qt::white));
}

TEST(PhotoOverlay, NegativeEffectDrawsTheItemInverted)
{
    InterfaceTest::ensureApplication();
    QGraphicsScene scene(0, 0, 40, 40);
    // Covers 10 to 30 in both directions. Without a pen there is no outline to blur the edge
    // between square and background.
    auto* square = scene.addRect(10, 10, 20, 20, QPen(Qt::NoPen), QBrush(QColor(255, 0, 0)));
    // The item takes ownership of the effect.
    square->setGraphicsEffect(new GraphicsNegativeEffect);
    const QImage image = renderScene(scene, scene.sceneRect());
    // Red over white, exclusive-or: cyan; around it the white stays.
    EXPECT_EQ(image.pixelColor(QPoint(20, 20)), QColor(0, 255, 255));
    EXPECT_EQ(image.pixelColor(QPoint(2, 2)), QColor(Qt::white));
}
