/*
 * Lays out a single PDF page with QPainter on a QPrinter that writes to the temporary path of an
 * AtomicOutputFile. Each failing step leaves through the same lambda, and the file is committed
 * only after the painter has ended.
 */
#include "Interface/ImportExport/ViewPdfPage.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinter>

#include "VeskCore/InputOutput/AtomicOutputFile.h"

namespace ViewPdfPage {

bool write(const QImage& view, const QString& path, const QString& applicationName, const QDate& date,
           QString* reason)
{
    // Heights in pixels; the image starts 64 + 20 + 10 = 94 below the top margin.
    constexpr int kLogo = 64, kLine = 20, kGap = 10;
    // The page goes to a temporary beside the file, renamed over it once
    // it is complete.
    VeskCore::AtomicOutputFile out(QFile::encodeName(path).toStdString());
    // Returns false so that a caller can record the failure and leave in one statement.
    const auto failed = [&out, reason](const char* why) {
        out.fail(why);
        if (reason)
            *reason = QString::fromStdString(out.reason());
        return false;
    };
    if (!out.isOpen())
        return failed("");
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QFile::decodeName(out.path().c_str()));
    printer.setPrinterName(QString());
    // A square image gives a portrait page, as the comparison is strict.
    printer.setPageOrientation(view.width() > view.height() ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setFullPage(true); // page coordinates; the margins are applied below
    QPainter painter;
    if (!painter.begin(&printer))
        return failed("the PDF could not be started");
    const QMarginsF margins = printer.pageLayout().marginsPixels(printer.resolution());
    const int L = int(margins.left()), T = int(margins.top()), R = int(margins.right()), B = int(margins.bottom());
    const int W = printer.width(), H = printer.height();
    // With W 800, H 1100 and margins of 40 the space is 720 by 926: a 600 by 900 view becomes
    // about 617 by 926 and starts at x = 91. Smaller images are enlarged.
    const QImage scaled = view.scaled(W - L - R, H - T - B - kLogo - kLine - kGap, Qt::KeepAspectRatio,
                                      Qt::SmoothTransformation);
    painter.drawImage((W - scaled.width()) / 2, T + kLogo + kLine + kGap, scaled);
    const QString line =
        applicationName + QCoreApplication::translate("ViewPdfPage", " - ") + date.toString("MM-dd-yyyy ");
    painter.drawText(QRect(L, T + kLogo, W - L - R, kLine), Qt::AlignRight | Qt::AlignVCenter, line);
    const QImage icon(":/Icons/icon128.png");
    // Without the icon the page is still written, its space left empty.
    if (!icon.isNull()) {
        const QImage logo = icon.scaled(kLogo, kLogo, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        painter.drawImage(W - R - logo.width(), T, logo);
    }
    // Ending the painter finishes the PDF, so it must come before the commit.
    if (!painter.end())
        return failed("the PDF could not be finished");
    return out.commit() || failed("");
}

} // namespace ViewPdfPage
