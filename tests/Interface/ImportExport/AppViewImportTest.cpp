// Bad model files imported from the Import menu of the program's window
// (under Xvfb, with its real progress window): the progress ends before
// the one box that names the file and the reader's reason, the program
// keeps answering, the progress window's lines stay clean, and the view it
// covered is drawn again once it closes.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <QApplication>
#include <QMenu>
#include <QTest>

#include "Interface/Common/ProgressDialog.h"
#include "Interface/Shell/AppViewTest.h"
#include "Interface/Shell/MainWindow.h"
#include "Interface/Shell/OgreRenderWidget.h"
#include "support/ConditionWait.h"
#include "support/LogCapture.h"
#include "support/ScreenGrabs.h"

namespace {

// The progress window's shows and hides, each with the number of prompt
// lines recorded by then and the view's frame count.
struct ProgressWatch : QObject {
    ProgressWatch(QWidget& dialog, const std::vector<std::string>& lines, const VeskTest::ViewFrames& frames)
        : dialog(dialog), lines(lines), frames(frames)
    {
        dialog.installEventFilter(this);
    }
    ~ProgressWatch() override { dialog.removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
            seen.push_back({event->type() == QEvent::Show, lines.size(), frames.count()});
        return false;
    }
    struct Change {
        bool shown;
        std::size_t linesBefore;
        long frames;
    };
    QWidget& dialog;
    const std::vector<std::string>& lines;
    const VeskTest::ViewFrames& frames;
    std::vector<Change> seen;
};

class AppView3DImports : public InterfaceTest::AppViewTest {
protected:
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << kNoDisplay;
        ASSERT_TRUE(startShown(QSize(1024, 700)));
        frames = std::make_unique<VeskTest::ViewFrames>(*widget);
    }
    void TearDown() override
    {
        frames.reset();
        fixture.reset();
    }

    QString write(const QString& name, const std::string& bytes) const
    {
        const QString path = fixture->tempHome() + "/" + name;
        std::ofstream(path.toStdString(), std::ios::binary) << bytes;
        return path;
    }

    // The top menu from the menu bar, then its entry, with the mouse.
    void choose(QMenu* top, QAction* entry)
    {
        ASSERT_TRUE(top && entry);
        ASSERT_TRUE(openFromMenuBar(top));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(top));
        ASSERT_TRUE(entry->isEnabled()) << entry->objectName().toStdString();
        QTest::mouseMove(top, top->actionGeometry(entry).center());
        QTest::mouseClick(top, Qt::LeftButton, {}, top->actionGeometry(entry).center());
    }

    std::unique_ptr<VeskTest::ViewFrames> frames;
};

std::string randomBytes(std::size_t n)
{
    std::mt19937 engine(93);
    std::string bytes(n, '\0');
    for (char& c : bytes)
        c = static_cast<char>(engine() & 0xFF);
    return bytes;
}

} // namespace

TEST_F(AppView3DImports, EachBadFileEndsItsProgressThenOneBoxNamesItAndTheReason)
{
    const std::string plyHeader = "ply\nformat binary_little_endian 1.0\nelement vertex 100\nproperty float x\n"
                                  "property float y\nproperty float z\nend_header\n";
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } files[] = {
        {"garbage.ptx", "this is no scan header\n1 2 3\n", "does not begin with a PTX header"},
        {"truncated.ply", plyHeader + std::string(12, '\0'), ""},
        {"random.ply", randomBytes(4096), ""},
        {"novertex.obj", "# no vertex\no empty\n", "no vertex"},
        {"garbage.stl", "not a mesh at all", ""},
        {"short.las", "LASF" + std::string(96, '\0'), "ends inside its header (100 bytes"},
        {"garbage.e57", randomBytes(2048), ""},
        {"empty.xyz", "", "no line of at least three numbers"},
    };
    QMenu* import = window->menu(MainWindow::ImportMenuId);
    QAction* entry = window->findChild<QAction*>("ImportMenu/PointCloud");
    ProgressDialog* progress = app->progressDialog();
    ASSERT_TRUE(import && entry && progress);
    RecordingPrompts& prompts = fixture->prompts;
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const QString path = write(file.name, file.bytes);
        VeskTest::LogCapture log;
        prompts.take();
        prompts.files = {{path}};
        ProgressWatch watch(*progress, prompts.lines, *frames);
        choose(import, entry);
        ASSERT_TRUE(VeskTest::processEventsUntil([&] {
            for (const std::string& line : prompts.lines)
                if (line.rfind("warning ", 0) == 0)
                    return true;
            return false;
        })) << "no box";
        std::vector<std::string> boxes;
        std::size_t boxAt = 0;
        for (std::size_t i = 0; i < prompts.lines.size(); ++i)
            if (prompts.lines[i].rfind("files ", 0) != 0) {
                boxes.push_back(prompts.lines[i]);
                boxAt = i;
            }
        ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
        const std::string& box = boxes.front();
        EXPECT_EQ(box.rfind("warning Unable to read " + path.toStdString() + ": ", 0), 0u) << box;
        EXPECT_NE(box.find(file.reason), std::string::npos) << box;
        EXPECT_EQ(box.find("could not be read"), std::string::npos) << "the reader's own reason: " << box;
        // The progress came and went before the box, and none follows it.
        ASSERT_FALSE(watch.seen.empty());
        EXPECT_FALSE(watch.seen.back().shown);
        EXPECT_LE(watch.seen.back().linesBefore, boxAt);
        EXPECT_FALSE(progress->isVisible());
        EXPECT_FALSE(progress->isProcessing());
        EXPECT_FALSE(log.contains("Progress error")) << log.text();
        // The view it covered is drawn again, with nothing else asking.
        const long atHide = watch.seen.back().frames;
        EXPECT_TRUE(VeskTest::processEventsUntil([&] { return frames->count() > atHide; }))
            << "the view was not drawn after the progress window closed";
    }
    // Still answering: the menu opens and the entry runs again.
    prompts.take();
    prompts.files = {QStringList()};
    choose(import, entry);
    EXPECT_TRUE(VeskTest::processEventsUntil([&] { return !prompts.lines.empty(); }));
}
