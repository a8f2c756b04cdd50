#pragma once
// Choice of a projected coordinate system from the list (ProjCSTableModel):
// a search by display name (case-insensitive unless asked), the details of
// the current system, and the import of the user's own system, after which
// the list ends with it and the dialog is accepted with it current. The
// list keeps the model's order. Modal runs go through the context's
// prompts.
#include <QDialog>
#include <QModelIndex>

class ApplicationContext;
class ProjCSTableModel;
class QCheckBox;
class QDialogButtonBox;
class QLineEdit;
class QListView;
class QPushButton;
class QSortFilterProxyModel;
class QTextEdit;
class WktParser;

class ProjCSSelectionDialog : public QDialog {
    Q_OBJECT
public:
    explicit ProjCSSelectionDialog(const ApplicationContext& context, QWidget* parent = nullptr);

    // The current row's system, else the first of the list; null for an
    // empty list. Owned by the dialog until its list reloads: copy it.
    const WktParser* selectedProjCS() const;

    QSize sizeHint() const override { return QSize(400, 600); }

    ProjCSTableModel* model() const { return mModel; }
    QSortFilterProxyModel* proxy() const { return mProxy; }
    QLineEdit* searchEdit() const { return mSearch; }
    QCheckBox* caseSensitiveBox() const { return mCaseSensitive; }
    QListView* listView() const { return mList; }
    QTextEdit* detailsView() const { return mDetails; }
    QPushButton* importButton() const { return mImport; }
    QDialogButtonBox* buttons() const { return mButtons; }

    // The details text of a system, one "label: value" line per item.
    static QString detailsText(const WktParser& system);

private slots:
    void onSearchTextChanged(QString text);
    void onCurrentChanged(QModelIndex current, QModelIndex previous);
    void onImportClicked();

private:
    const ApplicationContext& mContext;
    ProjCSTableModel* mModel;
    QSortFilterProxyModel* mProxy;
    QLineEdit* mSearch;
    QCheckBox* mCaseSensitive;
    QListView* mList;
    QTextEdit* mDetails;
    QPushButton* mImport;
    QDialogButtonBox* mButtons;
};
