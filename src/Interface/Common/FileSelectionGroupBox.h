#pragma once
// A group box with a read-only path field and a "..." button that browses
// for a file (through the context's prompts), starting in the folder of the
// file last chosen in any such box (Directories/Imports).
#include <QGroupBox>
#include <QString>

class ApplicationContext;
class QLineEdit;
class QPushButton;

class FileSelectionGroupBox : public QGroupBox {
    Q_OBJECT
public:
    explicit FileSelectionGroupBox(const ApplicationContext& context, QWidget* parent = nullptr);

    QString fileName() const;
    // The browse dialog's file-type filter; "Xml (*.xml)" at first.
    void setFilter(const QString& filter) { mFilter = filter; }
    const QString& filter() const { return mFilter; }

signals:
    void fileSelected(QString fileName);
    // The path field changed through the browse dialog (before fileSelected).
    void fileChanged();

private slots:
    void seletcNewFile();

private:
    const ApplicationContext& mContext;
    QLineEdit* mPathEdit;
    QPushButton* mBrowseButton;
    QString mFilter = "Xml (*.xml)";
};
