#pragma once
// An image of the 3-D view as a one-page A4 PDF, landscape for a wide
// image: the logo in the top right corner, below it the application's name
// and the date right-aligned, below that the image scaled to fit. GUI
// thread.
class QDate;
class QImage;
class QString;

namespace ViewPdfPage {

// False with the reason when the PDF could not be written (the file is
// then as it was).
bool write(const QImage& view, const QString& path, const QString& applicationName, const QDate& date,
           QString* reason = nullptr);

} // namespace ViewPdfPage
