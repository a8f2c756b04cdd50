#pragma once
// Shows the report of the last alignment kept in the project (the first
// sparse cloud's "AlignmentInfo"), with copying and saving.
#include <QDialog>

#include "Interface/Common/InterfaceServices.h"

class QTextBrowser;

class AlignmentInfoDialog : public QDialog {
    Q_OBJECT
public:
    explicit AlignmentInfoDialog(const InterfaceServices& services, QWidget* parent = nullptr);
    // The menu's entry: the dialog run to its end as the window's child.
    static void open(const InterfaceServices& services);

    // The kept report (rich text); empty when there is none.
    static QString alignmentInfo(const WorkspaceDocument& document);
    QTextBrowser* view() const { return mView; }

public slots:
    void copyToClipboard();
    // A file chosen through the prompts: rich text for .html or .htm, plain
    // text otherwise; a file that cannot be written is reported.
    void saveToFile();

private:
    InterfaceServices mServices;
    QTextBrowser* mView;
};
