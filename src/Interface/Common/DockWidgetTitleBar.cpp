/*
 * Lays out a title label and a close button in one row and wires the button to the parent given at
 * construction. The label holds the title itself, so title() and setTitle work on its text and
 * there is no second copy to keep in step.
 */
#include "Interface/Common/DockWidgetTitleBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

DockWidgetTitleBar::DockWidgetTitleBar(const QString& title, QWidget* parent) : QWidget(parent)
{
    // Icon and size are read from the style once, so a later change of style does not reach the
    // button.
    mCloseIcon = style()->standardIcon(QStyle::SP_DockWidgetCloseButton);
    mIconSize = style()->pixelMetric(QStyle::PM_SmallIconSize);

    mTitleLabel = new QLabel(this);
    mTitleLabel->setAlignment(Qt::AlignCenter);
    mTitleLabel->setStyleSheet("QLabel { font-weight: bold; padding: 1px }");

    mCloseButton = new QPushButton(this);
    mCloseButton->setToolTip(tr("Close"));
    mCloseButton->setIcon(mCloseIcon);
    mCloseButton->setIconSize(QSize(mIconSize, mIconSize));
    mCloseButton->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    mCloseButton->setFlat(true);
    mCloseButton->setStyleSheet(
        "QPushButton { background-color: none; border: none; border-radius: none; padding: 1px }");
    // Without a parent the button is left unconnected, and giving the bar a parent later does not
    // connect it.
    if (parent)
        connect(mCloseButton, &QPushButton::clicked, parent, &QWidget::close);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mTitleLabel);
    layout->addWidget(mCloseButton);

    setObjectName("DockWidgetTitleBar");
    setFocusPolicy(Qt::NoFocus);
    // Comes after the label is created, since setTitle reads its text.
    setTitle(title);
}

DockWidgetTitleBar::DockWidgetTitleBar(QWidget* parent) : DockWidgetTitleBar(QString(), parent) {}

QString DockWidgetTitleBar::title() const { return mTitleLabel->text(); }

void DockWidgetTitleBar::setTitle(const QString& title)
{
    if (title != mTitleLabel->text())
        mTitleLabel->setText(title);
}
