#pragma once
// The photo file types the program reads: suffixes without the dot, and the
// file dialogs' filter of them.
class QString;
class QStringList;

namespace ImageFileFormats {

QStringList supported();
// Case-insensitive.
bool isSupported(const QString& suffix);
// "Images | ( *.jpg *.tiff ... )".
QString fileFilter();

} // namespace ImageFileFormats
