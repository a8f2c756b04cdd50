#pragma once
// The base of the application's wizard pages: a plain title and subtitle
// shown as a centred orange rich-text header. The templates' "%1" takes the
// text as rich text (no escaping). Style, buttons and options are the
// concrete wizard's and page's concern.
#include <QString>
#include <QWizardPage>

class StyledWizardPage : public QWizardPage {
public:
    explicit StyledWizardPage(QWidget* parent = nullptr);

    // Stores the text and sets the page's title (subtitle) to the template
    // filled with it.
    void setStyledTitle(const QString& title);
    void setStyledSubTitle(const QString& subTitle);
    // The next setStyledTitle (setStyledSubTitle) uses the template; the
    // title shown already stays.
    void setTitleTemplate(const QString& pattern);
    void setSubTitleTemplate(const QString& pattern);

    const QString& styledTitle() const { return mStyledTitle; }
    const QString& styledSubTitle() const { return mStyledSubTitle; }
    const QString& titleTemplate() const { return mTitleTemplate; }
    const QString& subTitleTemplate() const { return mSubTitleTemplate; }

private:
    QString mTitleTemplate;
    QString mSubTitleTemplate;
    QString mStyledTitle;
    QString mStyledSubTitle;
};
