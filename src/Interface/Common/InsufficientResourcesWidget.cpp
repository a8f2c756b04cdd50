/*
 * Lays out an icon label and a text label side by side; the accessors read and write those labels
 * directly, so the widget keeps no copy of its content.
 */
#include "Interface/Common/InsufficientResourcesWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>

InsufficientResourcesWidget::InsufficientResourcesWidget(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    // The style decides the icon's size, so it matches the icons of the message boxes.
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
    mIconLabel = new QLabel(this);
    mIconLabel->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(size, size));
    mTextLabel = new QLabel(tr("Warning: this machine does not have enough resources to run the computation with "
                               "the selected settings and might not be able to complete the task"),
                            this);
    mTextLabel->setWordWrap(true);
    mTextLabel->setStyleSheet("color: #992233; font-size: 14px; font-weight: bold");
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(mIconLabel, 0);
    // With stretch 0 against 100 the spare width goes to the text, which wraps within it.
    layout->addWidget(mTextLabel, 100);
}

// Returns a copy, which later calls of setIcon() do not change.
QPixmap InsufficientResourcesWidget::icon() const { return mIconLabel->pixmap(Qt::ReturnByValue); }

QString InsufficientResourcesWidget::text() const { return mTextLabel->text(); }

void InsufficientResourcesWidget::setIcon(const QPixmap& icon) { mIconLabel->setPixmap(icon); }

void InsufficientResourcesWidget::setText(const QString& text) { mTextLabel->setText(text); }
