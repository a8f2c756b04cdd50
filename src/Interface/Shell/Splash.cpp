/*
 * Paints a picture with one message over it in a window centred on the primary screen. The setters
 * store text, colour and position, paintEvent() reads them, and showMessage() gets the result on
 * screen while its caller keeps the GUI thread busy.
 */
#include "Interface/Shell/Splash.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace {
QFont splashFont()
{
    // A font that cannot be loaded gives the id -1, and the family then falls back to DejaVu Sans.
    int id = QFontDatabase::addApplicationFont(":/Oswald-ExtraLight.ttf");
    QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    QFont font(families.isEmpty() ? QStringLiteral("DejaVu Sans") : families.first());
    font.setPointSize(11);
    return font;
}
} // namespace

Splash::Splash(const QPixmap& picture, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), mPicture(picture), mTextFont(splashFont())
{
    setObjectName("Splash");
    setAttribute(Qt::WA_TranslucentBackground);
    adjustSize();
    QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
    QPoint c = screen.center();
    setGeometry(c.x() - mPicture.width() / 2, c.y() - mPicture.height() / 2, mPicture.width(), mPicture.height());
}

Splash::~Splash() = default;

// Asks for no repaint, so new values show with the next one, such as that of the next
// showMessage().
void Splash::setTextColorAndPosition(const QColor& color, const QPointF& position)
{
    mTextColor = color;
    mTextPosition = position;
}

void Splash::showMessage(const QString& message)
{
    mMessage = message;
    update();
    // Delivers the paint that update() has just queued. Other pending events run too, so their
    // handlers can be entered from here.
    QCoreApplication::processEvents();
}

void Splash::mousePressEvent(QMouseEvent* event)
{
    if (mCloseOnClick) {
        event->accept();
        hide();
    } else {
        event->ignore();
    }
}

void Splash::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(QRect(0, 0, mPicture.width(), mPicture.height()), mPicture);
    if (mMessage.isEmpty())
        return;
    painter.setFont(mTextFont);
    painter.setPen(mTextColor.isValid() ? QPen(mTextColor) : QPen(palette().color(QPalette::WindowText)));
    // Shifts the stored position: (10, 20) starts the text's baseline at (70, 25).
    painter.translate(60, 5);
    painter.drawText(mTextPosition, mMessage);
}
