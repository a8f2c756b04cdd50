/*
 * Collects the number of markers and the options, then prints one marker per page through a
 * QPrinter. accept() calls print(), which shows the print dialog, prepares the output and waits
 * while renderPages draws on a worker. renderPages reports trouble by throwing; print() shows the
 * message and returns Failed. A PDF is drawn to a temporary file and committed last, so a failed
 * drawing leaves the target as it was.
 */
#include "Interface/Shell/PrintMarkersDialog.h"

#include <stdexcept>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "Interface/Common/JobRunner.h"
#include "Interface/Common/DialogRunner.h"
#include "Interface/Common/MarkersDictionaryResource.h"
#include "Interface/Shell/Application.h"
#include "Interface/Shell/MainWindow.h"
#include "MarkerDetector/MarkersDictionary.h"
#include "VeskCore/InputOutput/AtomicOutputFile.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"

namespace {

int setting(const VeskCore::Settings* settings, const char* key, int fallback)
{
    return settings && settings->contains("Application", key) ? settings->getInt("Application", key) : fallback;
}

} // namespace

PrintMarkersDialog::PrintMarkersDialog(MainWindow* window, QWidget* parent)
    : QDialog(parent ? parent : window), mWindow(window)
{
    setWindowTitle(tr("Print markers"));
    setObjectName("PrintMarkersDialog");
    const VeskCore::Settings* settings = window->context().settings();

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Number of Markers:")));
    count = new QSpinBox;
    // At least one marker can be chosen, even with a stored maximum of 0. The range comes before
    // the value, which the spin box clamps: a stored 30 with a maximum of 24 shows 24.
    count->setRange(1, std::max(1, setting(settings, "MaxMarkerDictionarySize", 24)));
    count->setSingleStep(1);
    count->setValue(setting(settings, "MarkerDictionarySize", 10));
    row->addWidget(count, 100);

    auto* options = new QGroupBox(tr("Options"));
    auto* optionsLayout = new QVBoxLayout(options);
    printNumber = new QCheckBox(tr("Print marker number"));
    printNumber->setChecked(true);
    printLogo = new QCheckBox(tr("Print logo"));
    selectLogoButton = new QPushButton(tr("Select logo"));
    selectLogoButton->setEnabled(false);
    optionsLayout->addWidget(printNumber);
    optionsLayout->addWidget(printLogo);
    optionsLayout->addWidget(selectLogoButton);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(options);
    layout->addWidget(buttons);

    connect(printLogo, &QCheckBox::toggled, selectLogoButton, &QPushButton::setEnabled);
    connect(selectLogoButton, &QPushButton::clicked, this, &PrintMarkersDialog::selectLogo);
    connect(buttons, &QDialogButtonBox::accepted, this, &PrintMarkersDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PrintMarkersDialog::reject);
}

void PrintMarkersDialog::selectLogo()
{
    const QString file =
        mWindow->context().prompts().chooseFile(tr("Select logo"), QDir::homePath(), Application::logoImageFilter());
    // Cancelling keeps the logo chosen before. A file that cannot be read gives a null image,
    // which renderPages skips, so the markers are printed without a logo.
    if (!file.isEmpty())
        logo = QImage(file);
}

// The dialog closes in every case; only Failed rejects it, so cancelling the print dialog counts
// as accepted.
void PrintMarkersDialog::accept()
{
    if (print() == Outcome::Failed)
        QDialog::reject();
    else
        QDialog::accept();
}

// Splits a portrait page into a centred square for the marker and the bands above and below it.
// For 2100 by 2970 the square starts at y 435, and its margin of 105 leaves a marker of 1890 by
// 1890; each band is 1890 by 332 after margins of 105 and 52. A page no taller than it is wide has
// no room for the bands.
PrintMarkersDialog::PageLayout PrintMarkersDialog::pageLayout(int w, int h)
{
    const int side = std::min(w, h);
    const QRect square((w - side) / 2, (h - side) / 2, side, side);
    const int margin = static_cast<int>(0.05 * w);
    const int bandMargin = static_cast<int>(0.025 * w);
    PageLayout page;
    page.marker = square.adjusted(margin, margin, -margin, -margin);
    page.number = QRect(QPoint(0, 0), square.topRight()).adjusted(margin, bandMargin, -margin, -bandMargin);
    page.logoBand = QRect(square.bottomLeft(), QPoint(w - 1, h - 1)).adjusted(margin, bandMargin, -margin, -bandMargin);
    return page;
}

PrintMarkersDialog::Outcome PrintMarkersDialog::print()
{
    const int n = count->value();
    const bool number = printNumber->isChecked();
    const bool useLogo = printLogo->isChecked();

    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QDir(QDir::homePath()).filePath("Markers.pdf"));
    QPrintDialog dialog(&printer, this);
    dialog.setObjectName("PrintMarkersDialog/PrintDialog");
    if (!DialogRunner::run(mWindow->context(), dialog))
        return Outcome::Cancelled;

    // Saved only once the print dialog is accepted, so a cancelled run does not change the
    // default.
    if (VeskCore::Settings* settings = mWindow->context().settings())
        settings->setValue("Application", "MarkerDictionarySize", n);
    // Set after the dialog, so these win over the page settings chosen there. pageLayout needs the
    // whole sheet, upright and without margins.
    printer.setFullPage(true);
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    // A PDF goes to a temporary beside its file and replaces it once every
    // page is drawn.
    VeskCore::AtomicOutputFile pdf;
    // Read before the printer is pointed at the temporary, since the messages have to name the
    // user's file.
    const QString target = printer.outputFileName();
    if (printer.outputFormat() == QPrinter::PdfFormat && !target.isEmpty()) {
        if (!pdf.open(QFile::encodeName(target).toStdString())) {
            mWindow->showErrorMessageBox(tr("Unable to print the markers to %1: %2")
                                             .arg(target, QString::fromStdString(pdf.reason())),
                                         this);
            return Outcome::Failed;
        }
        printer.setOutputFileName(QFile::decodeName(pdf.path().c_str()));
    }

    // The pages are drawn on a worker; what stops them is shown here.
    const auto printed = JobRunner(mWindow->services(), QStringLiteral("Sending files to printer..."))
                             .wait([&](VeskCore::JobControl& control) {
                                 control.progress().resetTicks(static_cast<unsigned>(n), "");
                                 renderPages(printer, target, n, number, useLogo, control.progress());
                             });
    // The worker has finished by now, which is what allows the lambda to use these locals by
    // reference. Returning here skips the commit, so a half-drawn PDF does not replace the target.
    if (!printed.succeeded()) {
        mWindow->showErrorMessageBox(QString::fromStdString(printed.error()), this);
        return Outcome::Failed;
    }
    if (pdf.isOpen() && !pdf.commit()) {
        mWindow->showErrorMessageBox(
            tr("Unable to print the markers to %1: %2").arg(target, QString::fromStdString(pdf.reason())), this);
        return Outcome::Failed;
    }
    return Outcome::Printed;
}

// Runs on the worker thread, so it shows no boxes and throws instead.
void PrintMarkersDialog::renderPages(QPrinter& printer, const QString& target, int n, bool number, bool useLogo,
                                     VeskCore::ProgressBar& progress)
{
    MarkersDictionary dictionary;
    if (!MarkersDictionaryResource::load(mWindow->context(), static_cast<unsigned>(n), dictionary)) {
        throw std::runtime_error(tr("Unable to load dictionary file.").toStdString());
    }
    const int markers = static_cast<int>(dictionary.size());

    QPainter painter;
    if (!painter.begin(&printer)) {
        throw std::runtime_error(tr("Unable to print the markers to %1.").arg(target).toStdString());
    }
    painter.setFont(QFont("Liberation Sans", 36));
    const QRect paper = printer.paperRect(QPrinter::DevicePixel).toRect();
    const PageLayout page = pageLayout(paper.width(), paper.height());
    QImage scaledLogo;
    QRect logoRect;
    // The logo is scaled to fit the band in its own proportions: 1000 by 500 in a band of 1890 by
    // 332 becomes 664 by 332, centred.
    if (useLogo && !logo.isNull()) {
        scaledLogo = logo.scaled(page.logoBand.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        logoRect = scaledLogo.rect();
        logoRect.moveCenter(page.logoBand.center());
    }
    constexpr int size = 1000;
    for (int i = 0; i < std::min(n, markers); ++i) {
        progress.update(QString("Marker %1/%2").arg(i + 1).arg(n).toUtf8().constData());
        // begin() has already opened the first page; a call for i of 0 would leave it blank.
        if (i > 0)
            printer.newPage();
        const std::vector<std::uint8_t> grey = dictionary.markers()[static_cast<std::size_t>(i)].renderImage(size);
        QImage rgb(size, size, QImage::Format_RGB32);
        for (int y = 0; y < size; ++y) {
            auto* line = reinterpret_cast<QRgb*>(rgb.scanLine(y));
            for (int x = 0; x < size; ++x) {
                // One byte per pixel, row after row: x 3 in row 2 is at 2 * 1000 + 3 = 2003.
                const int v = grey[static_cast<std::size_t>(y) * size + static_cast<std::size_t>(x)];
                line[x] = qRgb(v, v, v);
            }
        }
        painter.drawImage(page.marker, rgb);
        if (number)
            painter.drawText(page.number, Qt::AlignHCenter | Qt::AlignVCenter, QString("Marker %1").arg(i + 1));
        if (!scaledLogo.isNull())
            painter.drawImage(logoRect, scaledLogo);
    }
    progress.resetTicks(0, "Finishing...");
    // Ended by hand, because the destructor could not report a failure, and print() must not
    // commit a file that is still being written.
    if (!painter.end()) {
        throw std::runtime_error(tr("Unable to print the markers to %1.").arg(printer.outputFileName()).toStdString());
    }
}
