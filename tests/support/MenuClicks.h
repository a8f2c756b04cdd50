#pragma once
// Menus driven with the mouse as a person drives them: a click on the menu
// bar's title, then the pointer moved onto a menu's entry (one holding a
// sub-menu, or the one chosen) and the button clicked there.
//
// The pointer is the window system's own (QCursor::setPos): its motion, and
// the leave and enter events around it, reach the program later, through the
// X server, while the clicks QTest sends arrive at once. A click must not
// overtake the pointer events before it: a menu that gets a late motion off
// its entries, or a late leave, drops its highlighted entry, and with it the
// sub-menu that the click was about to open. So before every click in a menu
// the pointer is moved onto the entry and the program has had its motion
// there (which comes after every pointer event before it), and every menu
// opened is waited for until it is on the screen (its window exposed) with
// its entries laid out. The click on the menu bar's title leaves the pointer
// where it is: late events before it only move the open menu's highlight,
// which the move onto the next entry settles before its click. Each wait is
// bounded (support/ConditionWait.h) and fails naming the menu.
//
//   ASSERT_TRUE(VeskTest::chooseFromMenus(window->menuBar(), {tools, workspace}, entry));
//   ASSERT_TRUE(VeskTest::openMenu(window->menuBar(), file));   // then look at it
//   ASSERT_TRUE(VeskTest::clickEntry(file, open));
#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QWindow>

#include "support/ConditionWait.h"

namespace VeskTest {

// A menu as the messages name it: its title and object name.
inline std::string menuName(const QMenu* menu)
{
    if (!menu)
        return "(no menu)";
    QString title = menu->title();
    title.remove('&');
    return "'" + title.toStdString() + "' (" + menu->objectName().toStdString() + ")";
}

inline std::string entryName(const QAction* entry)
{
    if (!entry)
        return "(no entry)";
    QString text = entry->text();
    text.remove('&');
    return "'" + text.toStdString() + "' (" + entry->objectName().toStdString() + ")";
}

// Sees the pointer's motion to one point of the screen reach a widget (the
// helpers send no motions of their own).
class PointerArrival : public QObject {
public:
    explicit PointerArrival(QPoint global) : mGlobal(global) { qApp->installEventFilter(this); }
    ~PointerArrival() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::MouseMove && object->isWidgetType() &&
            static_cast<QMouseEvent*>(event)->globalPos() == mGlobal)
            arrived = true;
        return false;
    }
    bool arrived = false;

private:
    QPoint mGlobal;
};

// The point the window system's last pointer motion reached the program
// at, seen from the first move on.
class PointerTrail : public QObject {
public:
    // One per application object (a test may make a new one).
    static PointerTrail& instance()
    {
        static QPointer<PointerTrail> trail;
        if (!trail)
            trail = new PointerTrail(qApp);
        return *trail;
    }
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::MouseMove && object->isWindowType())
            last = static_cast<QMouseEvent*>(event)->globalPos();
        return false;
    }
    QPoint last{-1, -1};

private:
    explicit PointerTrail(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }
};

// Moves the window system's pointer onto the widget's point and runs the
// event loop until the program has had the motion there. The program drops
// a motion to the point it had the last one at, so the pointer goes to a
// neighbouring point first, one the last motion did not reach, and then onto
// the point.
inline ::testing::AssertionResult movePointer(QWidget* widget, QPoint at)
{
    const QPoint global = widget->mapToGlobal(at);
    const auto arriveAt = [](QPoint point) {
        PointerArrival arrival(point);
        QCursor::setPos(point);
        return processEventsUntil([&arrival] { return arrival.arrived; });
    };
    const QPoint last = PointerTrail::instance().last, now = QCursor::pos();
    QPoint beside;
    for (const QPoint step : {QPoint(0, 1), QPoint(0, -1), QPoint(1, 0)})
        if (global + step != last && global + step != now) {
            beside = global + step;
            break;
        }
    if (!arriveAt(beside) || !arriveAt(global))
        return ::testing::AssertionFailure() << "the pointer's motion to (" << global.x() << ", " << global.y()
                                             << ") did not reach the program";
    return ::testing::AssertionSuccess();
}

// Puts the pointer in the screen's bottom right corner, off the windows a
// test shows: a pointer left on an entry by the test before would hover
// what a new window shows there (a tool button's status tip, say).
inline void parkPointer()
{
    if (QGuiApplication::platformName() != "xcb" || !QGuiApplication::primaryScreen())
        return;
    QCursor::setPos(QGuiApplication::primaryScreen()->geometry().bottomRight());
}

// Runs the event loop until the menu is on the screen (its window
// exposed), with the entry, when one is given, laid out in it.
inline ::testing::AssertionResult waitShown(QMenu* menu, QAction* entry = nullptr)
{
    const bool shown = processEventsUntil([menu, entry] {
        if (!menu->isVisible() || !menu->windowHandle() || !menu->windowHandle()->isExposed())
            return false;
        const QRect rect = entry ? menu->actionGeometry(entry) : menu->rect();
        return !rect.isEmpty() && menu->rect().contains(rect.center());
    });
    if (!shown)
        return ::testing::AssertionFailure() << "the menu " << menuName(menu) << " did not open on the screen"
                                             << (entry ? " with " + entryName(entry) + " in it" : std::string());
    return ::testing::AssertionSuccess();
}

// The menu opened from the menu bar by a click on its title; true once it
// is on the screen.
inline ::testing::AssertionResult openMenu(QMenuBar* bar, QMenu* menu)
{
    if (!bar || !menu)
        return ::testing::AssertionFailure() << "no menu bar or no menu " << menuName(menu);
    const QRect title = bar->actionGeometry(menu->menuAction());
    if (title.isEmpty() || !bar->isVisible())
        return ::testing::AssertionFailure() << "the menu bar shows no title of " << menuName(menu);
    QTest::mouseClick(bar, Qt::LeftButton, {}, title.center());
    return waitShown(menu);
}

// The sub-menu of the open menu opened by a click on its entry there; true
// once it is on the screen.
inline ::testing::AssertionResult openSubMenu(QMenu* menu, QMenu* sub)
{
    if (!menu || !sub)
        return ::testing::AssertionFailure() << "no menu " << menuName(menu) << " or no sub-menu " << menuName(sub);
    if (auto shown = waitShown(menu, sub->menuAction()); !shown)
        return shown;
    if (!sub->menuAction()->isEnabled())
        return ::testing::AssertionFailure() << "the sub-menu " << menuName(sub) << " is off";
    const QPoint at = menu->actionGeometry(sub->menuAction()).center();
    if (auto moved = movePointer(menu, at); !moved)
        return moved << " (onto " << menuName(sub) << " in " << menuName(menu) << ")";
    QTest::mouseClick(menu, Qt::LeftButton, {}, at);
    return waitShown(sub);
}

// Clicks the entry of the open menu; true once every menu has closed.
inline ::testing::AssertionResult clickEntry(QMenu* menu, QAction* entry)
{
    if (!menu || !entry)
        return ::testing::AssertionFailure() << "no menu " << menuName(menu) << " or no entry " << entryName(entry);
    if (!entry->isVisible() || !entry->isEnabled())
        return ::testing::AssertionFailure() << "the entry " << entryName(entry) << " is "
                                             << (entry->isVisible() ? "off" : "hidden");
    if (auto shown = waitShown(menu, entry); !shown)
        return shown;
    const QPoint at = menu->actionGeometry(entry).center();
    if (auto moved = movePointer(menu, at); !moved)
        return moved << " (onto " << entryName(entry) << " in " << menuName(menu) << ")";
    QTest::mouseClick(menu, Qt::LeftButton, {}, at);
    if (!processEventsUntil([menu] { return !menu->isVisible() && !QApplication::activePopupWidget(); }))
        return ::testing::AssertionFailure() << "the menu " << menuName(menu) << " stays open after a click on "
                                             << entryName(entry);
    return ::testing::AssertionSuccess();
}

// The entry chosen from the menu bar: the first menu opened from its
// title, each sub-menu after it from its entry in the menu before, then
// the entry clicked in the last.
inline ::testing::AssertionResult chooseFromMenus(QMenuBar* bar, std::initializer_list<QMenu*> path, QAction* entry)
{
    if (path.size() == 0)
        return ::testing::AssertionFailure() << "no menu to choose " << entryName(entry) << " from";
    if (auto opened = openMenu(bar, *path.begin()); !opened)
        return opened;
    QMenu* open = *path.begin();
    for (auto sub = path.begin() + 1; sub != path.end(); ++sub) {
        if (auto opened = openSubMenu(open, *sub); !opened)
            return opened;
        open = *sub;
    }
    return clickEntry(open, entry);
}

} // namespace VeskTest
