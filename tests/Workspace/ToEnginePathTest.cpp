#include <gtest/gtest.h>

#include "Workspace/ToEnginePath.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <fstream>

namespace {

std::string utf8(const QString& s) { return s.toStdString(); }

} // namespace

TEST(ToEnginePath, ExistingFilesFoldersLinksAndNewFilesOpenAsNamed)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString root = QDir::cleanPath(tmp.path());
    const QString folder = root + QString::fromUtf8("/Fotos März 2026");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString photo = folder + QString::fromUtf8("/Kirche Süd 01.jpg");
    {
        QFile f(photo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    const QString link = root + QString::fromUtf8("/verknüpft");
    ASSERT_TRUE(QFile::link(folder, link));

    EXPECT_EQ(toEnginePath(QString()), "");
    // An existing file: its path, no trailing separator even without an extension.
    EXPECT_EQ(toEnginePath(photo), utf8(photo));
    // A folder: one trailing "/", given with one or without.
    EXPECT_EQ(toEnginePath(folder), utf8(folder + "/"));
    EXPECT_EQ(toEnginePath(folder + "/"), utf8(folder + "/"));
    // Through a link: the link's name is kept, and the file opens.
    const std::string throughLink = toEnginePath(link + QString::fromUtf8("/Kirche Süd 01.jpg"));
    EXPECT_EQ(throughLink, utf8(link + QString::fromUtf8("/Kirche Süd 01.jpg")));
    EXPECT_TRUE(std::ifstream(throughLink).good());
    // A file to be written keeps its full name; the engines can create it.
    const std::string output = toEnginePath(folder + QString::fromUtf8("/Orthofoto Ö.tif"));
    EXPECT_EQ(output, utf8(folder + QString::fromUtf8("/Orthofoto Ö.tif")));
    EXPECT_TRUE(std::ofstream(output).good());
    EXPECT_TRUE(QFile::exists(folder + QString::fromUtf8("/Orthofoto Ö.tif")));
    // A relative path becomes absolute.
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder));
    EXPECT_EQ(toEnginePath(QString::fromUtf8("Kirche Süd 01.jpg")), utf8(photo));
    ASSERT_TRUE(QDir::setCurrent(saved));
    // A new file in a missing folder stays in that folder: the write fails
    // there instead of landing in the root.
    const std::string missing = toEnginePath(root + "/nicht da/out.txt");
    EXPECT_EQ(missing, utf8(root + "/nicht da/out.txt"));
    EXPECT_FALSE(std::ofstream(missing).good());
    // A new file in the root.
    EXPECT_EQ(toEnginePath("/out.txt"), "/out.txt");
}
