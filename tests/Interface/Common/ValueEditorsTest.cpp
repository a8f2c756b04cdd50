// The small value editors: tuples, axis buttons and the two item delegates,
// values in and values out.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>

#include "DozuViD/PointCloud.h"
#include "Interface/Common/TupleDisplayWidget.h"
#include "Interface/Common/ValidItemDelegate.h"
#include "Interface/Common/VectorWidget.h"
#include "Interface/Common/WorkspaceObjectItemDelegate.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "Workspace/WorkspaceObject.h"
#include "Workspace/WorkspacePointCloud.h"

namespace {

struct ValueEditors : ::testing::Test {
    void SetUp() override { InterfaceTest::ensureApplication(); }
};

// Lists the texts in the order given, so that a whole row can be compared at once. Labels and line
// edits share no base class with text(), hence the two overloads.
QStringList texts(const QList<QLabel*>& labels)
{
    QStringList out;
    for (QLabel* label : labels)
        out << label->text();
    return out;
}

QStringList texts(const QList<QLineEdit*>& fields)
{
    QStringList out;
    for (QLineEdit* field : fields)
        out << field->text();
    return out;
}

// A negative value shows whole, its sign included.
TEST_F(ValueEditors, TupleFieldsShowTheWholeValueFromItsStart)
{
    TupleDisplayWidget tuple;
    tuple.setTuple({"X", "Y", "Z"}, {"-0.0766233", "-1234567.891", "3"});
    tuple.show();
    // Widths are final only once the window has been laid out and shown, so the comparison with
    // the text width waits for that.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tuple));
    for (QLineEdit* field : tuple.findChildren<QLineEdit*>()) {
        // A line edit scrolls to keep its cursor in view. With the cursor at 0 the beginning of
        // the text, and with it a minus sign, stays visible.
        EXPECT_EQ(field->cursorPosition(), 0) << field->text().toStdString();
        // Strictly wider than the text, because the field's frame and margins take room too.
        EXPECT_GT(field->width(), field->fontMetrics().horizontalAdvance(field->text())) << field->text().toStdString();
    }
}

TEST_F(ValueEditors, TupleShowsOneReadOnlyFieldUnderABoldCaptionPerEntry)
{
    TupleDisplayWidget tuple;
    tuple.setTuple({"X", "Y", "Z"}, {"1", "2", "3"});
    // The second call replaces the first row instead of adding to it. No events run before the
    // children are listed, so the old widgets must be gone when setTuple returns; a deferred
    // deletion would leave six of each to be found.
    tuple.setTuple({"A", "B", "C"}, {"4", "5", "6"});
    const auto labels = tuple.findChildren<QLabel*>();
    const auto fields = tuple.findChildren<QLineEdit*>();
    EXPECT_EQ(texts(labels), QStringList({"A", "B", "C"}));
    EXPECT_EQ(texts(fields), QStringList({"4", "5", "6"}));
    for (QLabel* label : labels)
        EXPECT_TRUE(label->font().bold());
    for (QLineEdit* field : fields) {
        EXPECT_TRUE(field->isReadOnly());
        EXPECT_EQ(field->alignment(), Qt::AlignCenter);
        // Read-only, yet the text can be selected for copying.
        field->selectAll();
        EXPECT_EQ(field->selectedText(), field->text());
    }

    // Lists of different lengths leave the display as it was.
    tuple.setTuple({"X", "Y", "Z"}, {"1", "2"});
    EXPECT_EQ(texts(tuple.findChildren<QLineEdit*>()), QStringList({"4", "5", "6"}));

    tuple.setTuple({}, {});
    EXPECT_TRUE(tuple.findChildren<QLineEdit*>().isEmpty());
    EXPECT_TRUE(tuple.findChildren<QLabel*>().isEmpty());
    // Clearing removes the entries but keeps the layout itself, ready for the next tuple.
    ASSERT_NE(tuple.layout(), nullptr);
    EXPECT_EQ(tuple.layout()->count(), 0);
}

TEST_F(ValueEditors, EachAxisButtonEmitsItsAxisOncePerPress)
{
    VectorWidget vectors;
    vectors.addAxisButton("X", Eigen::Vector3d::UnitX());
    vectors.addAxisButton("Y", Eigen::Vector3d::UnitY());
    // addVector makes the same kind of button as addAxisButton, so three buttons are expected in
    // all.
    vectors.addVector("Z", Eigen::Vector3d::UnitZ());
    std::vector<Eigen::Vector3d> emitted;
    QObject::connect(&vectors, &VectorWidget::triggered,
                     [&](const Eigen::Vector3d& axis) { emitted.push_back(axis); });
    const auto buttons = vectors.findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_EQ(buttons[0]->text(), "X");
    buttons[0]->click();
    buttons[2]->click();
    // Two clicks, two emissions: a handler connected to more than one of a button's signals would
    // show up here as extra entries.
    ASSERT_EQ(emitted.size(), 2u);
    EXPECT_EQ(emitted[0], Eigen::Vector3d(1, 0, 0));
    EXPECT_EQ(emitted[1], Eigen::Vector3d(0, 0, 1));
}

// Paints one cell into an image. The magenta fill occurs in neither palette colour, so a pixel the
// delegate leaves out is noticed. Setting the palette here keeps the expected colours independent
// of the desktop's theme.
QImage paintCell(const ValidItemDelegate& delegate, const QModelIndex& index, bool selected)
{
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 40, 40);
    option.palette.setColor(QPalette::Window, QColor(10, 20, 30));
    option.palette.setColor(QPalette::Highlight, QColor(200, 100, 0));
    option.state = selected ? QStyle::State_Selected : QStyle::State_None;
    QPainter painter(&image);
    delegate.paint(&painter, option, index);
    return image;
}

// Compares each pixel exactly and stops at the first that differs.
bool isUniform(const QImage& image, QRgb colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != colour)
                return false;
    return true;
}

TEST_F(ValueEditors, ValidDelegatePaintsTheBackgroundAndAnIconForTheCheckState)
{
    // Each row covers one case: row 0 has no data, row 1 is checked, row 2 unchecked, and row 3
    // carries only a size hint.
    QStandardItemModel model(4, 1);
    model.setData(model.index(1, 0), Qt::Checked, Qt::CheckStateRole);
    model.setData(model.index(2, 0), Qt::Unchecked, Qt::CheckStateRole);
    model.setData(model.index(3, 0), QSize(10, 12), Qt::SizeHintRole);
    ValidItemDelegate delegate;

    // No check-state data: only the background, the highlight when selected.
    EXPECT_TRUE(isUniform(paintCell(delegate, model.index(0, 0), false), QColor(10, 20, 30).rgb()));
    EXPECT_TRUE(isUniform(paintCell(delegate, model.index(0, 0), true), QColor(200, 100, 0).rgb()));

    const QImage valid = paintCell(delegate, model.index(1, 0), false);
    const QImage invalid = paintCell(delegate, model.index(2, 0), false);
    EXPECT_FALSE(isUniform(valid, QColor(10, 20, 30).rgb()));
    EXPECT_FALSE(isUniform(invalid, QColor(10, 20, 30).rgb()));
    EXPECT_NE(valid, invalid);
    // The icon sits in the middle; the corners keep the background.
    EXPECT_EQ(valid.pixel(0, 0), QColor(10, 20, 30).rgb());

    // Without a size hint in the model the cell is one small icon square, as the current style
    // defines it; row 3's own 10 by 12 takes precedence.
    const int small = QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize);
    EXPECT_EQ(delegate.sizeHint({}, model.index(0, 0)), QSize(small, small));
    EXPECT_EQ(delegate.sizeHint({}, model.index(3, 0)), QSize(10, 12));
}

// Wraps a new, empty point cloud. The name matters because the combo box shows it and the delegate
// finds the current entry by it.
WorkspaceObject namedCloud(const std::string& name)
{
    WorkspacePointCloudPtr cloud(
        new WorkspacePointCloud(VeskCore::Pointer0<DozuViD::PointCloud>(new DozuViD::PointCloud), {}));
    cloud->setName(name);
    return WorkspaceObject(cloud);
}

TEST_F(ValueEditors, ElementDelegateOffersTheListAndWritesTheChosenElement)
{
    // Comes first because the test then passes workspace objects and lists through QVariant.
    registerWorkspaceMetaTypes();
    const WorkspaceObjectList choices = {namedCloud("Sparse A"), namedCloud("Sparse B")};
    QStandardItemModel model(2, 1);
    const QModelIndex cell = model.index(0, 0);
    // The cell holds the element's name for display and, under a role of its own, the list of
    // elements to choose from.
    model.setData(cell, "Sparse B", Qt::DisplayRole);
    model.setData(cell, QVariant::fromValue(choices), WorkspaceObjectItemDelegate::WorkspaceObjectListRole);
    WorkspaceObjectItemDelegate delegate;
    QWidget parent;

    // The editor is a child of parent but owned by the unique_ptr. Declared after parent, it is
    // destroyed first and leaves the parent's child list, so it is deleted once.
    std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, {}, cell));
    auto* combo = qobject_cast<QComboBox*>(editor.get());
    ASSERT_NE(combo, nullptr);
    EXPECT_FALSE(combo->hasFrame());
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), "Sparse A");
    // Selects the entry whose text equals the cell's display text: "Sparse B" is entry 1.
    delegate.setEditorData(combo, cell);
    EXPECT_EQ(combo->currentIndex(), 1);
    // Choosing the other entry makes sure that the written element comes from the combo box and
    // not from the cell's earlier text.
    combo->setCurrentIndex(0);
    delegate.setModelData(combo, &model, cell);
    const WorkspaceObject written(model.data(cell, Qt::UserRole));
    // Compares the elements themselves, so a different cloud with the same name would not pass.
    EXPECT_TRUE(written.isSameElement(choices[0]));

    QStyleOptionViewItem option;
    option.rect = QRect(3, 4, 50, 20);
    delegate.updateEditorGeometry(combo, option, cell);
    EXPECT_EQ(combo->geometry(), option.rect);

    // No list: an empty combo box, and leaving writes its invalid data.
    const QModelIndex bare = model.index(1, 0);
    // The 5 gives the cell a valid value beforehand; only then does the invalid result below prove
    // that setModelData wrote something.
    model.setData(bare, 5, Qt::UserRole);
    std::unique_ptr<QWidget> empty(delegate.createEditor(&parent, {}, bare));
    auto* emptyCombo = qobject_cast<QComboBox*>(empty.get());
    ASSERT_NE(emptyCombo, nullptr);
    EXPECT_EQ(emptyCombo->count(), 0);
    delegate.setModelData(emptyCombo, &model, bare);
    EXPECT_FALSE(model.data(bare, Qt::UserRole).isValid());
}

} // namespace
