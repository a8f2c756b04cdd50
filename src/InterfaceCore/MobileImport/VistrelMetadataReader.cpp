#include "InterfaceCore/MobileImport/VistrelMetadataReader.h"

#include <cmath>

#include <QXmlStreamReader>

#include "InterfaceCore/MobileImport/VistrelProjectInfo.h"

bool VistrelMetadataReader::read(const std::string& bytes, VistrelProjectInfo& project, std::string& error)
{
    if (bytes.size() > kMaxBytes) {
        error = "the metadata file is larger than " + std::to_string(kMaxBytes) + " bytes";
        return false;
    }
    VistrelProjectInfo read = project;
    read.completed = false;
    read.synced = false;
    QXmlStreamReader xml(QByteArray::fromRawData(bytes.data(), static_cast<int>(bytes.size())));
    QString field;
    while (!xml.atEnd() && !xml.hasError()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::DTD) {
            error = "document type declarations are not accepted";
            return false;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringRef name = xml.name();
        field = name.toString();
        if (name == QLatin1String("mName"))
            read.name = xml.readElementText();
        else if (name == QLatin1String("mCompletedGuidedAcquisition"))
            read.completed = xml.readElementText() != QLatin1String("false");
        else if (name == QLatin1String("mDesiredOverlap"))
            read.overlap = xml.readElementText() + "%";
        else if (name == QLatin1String("mSyncedPhotos"))
            read.synced = xml.readElementText() != QLatin1String("false");
        else if (name == QLatin1String("mWorkspaceVersion")) {
            const QString text = xml.readElementText();
            if (xml.hasError())
                break;
            bool ok = false;
            const float version = text.trimmed().toFloat(&ok);
            if (!ok || !std::isfinite(version)) {
                error = "mWorkspaceVersion is not a number: \"" + text.left(40).toStdString() + "\"";
                return false;
            }
            read.hasAppVersion = true;
            read.appVersion = version;
        }
    }
    if (xml.hasError()) {
        error = "not well-formed XML at line " + std::to_string(xml.lineNumber()) + ", column " +
                std::to_string(xml.columnNumber()) + " (" + xml.errorString().toStdString() +
                (field.isEmpty() ? std::string() : ", after element " + field.toStdString()) + ")";
        return false;
    }
    project = read;
    return true;
}
