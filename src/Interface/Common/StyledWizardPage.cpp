/*
 * Fills a rich-text template with the plain title or subtitle and hands the result to QWizardPage,
 * keeping the plain text for the getters.
 */
#include "Interface/Common/StyledWizardPage.h"

namespace {
const char* const styledHeaderTemplate = "<center><font color=#EA9101>%1</font></center>";
}

StyledWizardPage::StyledWizardPage(QWidget* parent) : QWizardPage(parent)
{
    // Without a template in place, setStyledTitle would have no %1 to fill and the text would be
    // lost.
    setTitleTemplate(QString::fromLatin1(styledHeaderTemplate));
    setSubTitleTemplate(QString::fromLatin1(styledHeaderTemplate));
}

void StyledWizardPage::setStyledTitle(const QString& title)
{
    mStyledTitle = title;
    setTitle(mTitleTemplate.arg(title));
}

void StyledWizardPage::setStyledSubTitle(const QString& subTitle)
{
    mStyledSubTitle = subTitle;
    setSubTitle(mSubTitleTemplate.arg(subTitle));
}

void StyledWizardPage::setTitleTemplate(const QString& pattern)
{
    mTitleTemplate = pattern;
    update();
}

void StyledWizardPage::setSubTitleTemplate(const QString& pattern)
{
    mSubTitleTemplate = pattern;
    update();
}
