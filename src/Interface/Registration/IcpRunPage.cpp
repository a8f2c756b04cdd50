/*
 * Builds the summary box and the Start button and routes each click to the subclass's start().
 */
#include "Interface/Registration/IcpRunPage.h"

#include <QGroupBox>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

IcpRunPage::IcpRunPage(QWidget* parent, const QString& startText) : StyledWizardPage(parent)
{
    setStyledTitle(tr("ICP"));
    setStyledSubTitle(tr("Run"));
    auto* group = new QGroupBox(tr("Summary"), this);
    mSummary = new QTextEdit(group);
    mSummary->setObjectName("SummaryTextEdit");
    mSummary->setReadOnly(true);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(mSummary);
    mStart = new QPushButton(startText, this);
    mStart->setObjectName("StartButton");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(mStart);
    // start() is pure virtual here, so it is called only from a click, once the subclass is built;
    // disabling the button during a run is left to the subclass.
    connect(mStart, &QPushButton::clicked, this, [this] { start(); });
}
