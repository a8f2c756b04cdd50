#pragma once
// Prints the first N coded targets of the built-in dictionary, one per A4
// page: the marker as large as the page allows, its number above it and,
// optionally, a logo below it. The count is kept in
// Application/MarkerDictionarySize, at most
// Application/MaxMarkerDictionarySize. Printing goes to a PDF file through
// the print dialog (run through the dialog runner); the pages are drawn on a pool
// thread while the GUI waits.
#include <QDialog>
#include <QImage>

class MainWindow;
namespace VeskCore {
class ProgressBar;
}
class QCheckBox;
class QPrinter;
class QPushButton;
class QSpinBox;

class PrintMarkersDialog : public QDialog {
    Q_OBJECT
public:
    explicit PrintMarkersDialog(MainWindow* window, QWidget* parent = nullptr);

    QSpinBox* countBox() const { return count; }
    QCheckBox* printNumberBox() const { return printNumber; }
    QCheckBox* printLogoBox() const { return printLogo; }
    QPushButton* selectLogoButtonWidget() const { return selectLogoButton; }
    const QImage& logoImage() const { return logo; }

    // The page's areas, in device pixels, for a paper of width x height.
    struct PageLayout {
        QRect marker, number, logoBand;
    };
    static PageLayout pageLayout(int width, int height);

public slots:
    // Prints, then closes; rejected only when the dictionary cannot be read
    // or the pages cannot be written.
    void accept() override;

protected slots:
    void selectLogo();

private:
    enum class Outcome { Printed, Cancelled, Failed };
    Outcome print();
    // On the job's thread; throws with the reason when nothing was written.
    // target: the file shown in messages (the printer may write a temporary).
    void renderPages(QPrinter& printer, const QString& target, int count, bool number, bool useLogo,
                     VeskCore::ProgressBar& progress);

    MainWindow* mWindow;
    QImage logo;
    QSpinBox* count;
    QCheckBox* printNumber;
    QCheckBox* printLogo;
    QPushButton* selectLogoButton;
};
