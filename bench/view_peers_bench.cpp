// The 3-D view beside two peers (bench/view.cmake): each program is started
// on the benchmark scene under the X server of DISPLAY (Xvfb with Mesa's
// llvmpipe), its main window sized so that its 3-D view is 880 x 620
// pixels (the view: the deepest native child window of the main window, or,
// for a program that draws its view into the main window, the largest
// rectangle of dark or coloured pixels amid its light panels), and measured
// the same way:
// - open to first frame: from the start of the process to the first frame
//   the Gallium HUD dumps (GALLIUM_HUD_PERIOD=0: one line per frame) after which
//   the screen shows the scene's colours (a peer's import dialog is accepted
//   at once, and the time it stood open is left out);
// - open to the final picture: to the first frame that draws as many
//   primitives as the last one before the program rests (no frame for
//   3 s and under 0.1 CPU-s/s: a program still reading a file is not at
//   rest), and not before the scene showed. The HUD learns a frame's count
//   only at the next frame, so a resize of the window draws one more;
// - frame time while orbiting: left-button drags of fixed length from the
//   centre of the drawn scene, sent with xdotool; the first frame of each
//   drag (whose interval holds the pause before it) is left out. Beside the
//   frame time (what the user sees, with whatever a program leaves out while
//   the camera moves) the points drawn per frame and the frame time per
//   million points drawn; on the cloud, ours is orbited once more on
//   cloud-regular.cvn (the PLY file's points, every one a regular point, so
//   all of them are drawn while moving): the comparison at equal drawn
//   points, with the orbit frames that drew all the file's points;
// - peak RSS (VmHWM of the process and its children) at the end;
// - for a program that refines while the camera rests, the time from the
//   end of the last drag to the first frame that draws as many primitives
//   (points) as any frame after it (GALLIUM_HUD's primitives-generated):
//   the time until everything is shown;
// - with "idle" (bench/idle-cpu.sh): once the scene has shown and settled
//   (12 s, the pointer off the window), the CPU seconds of the process and
//   its children per second and the frames drawn over the next 30 s of
//   nothing happening: 10 s with the pointer resting over the 3-D view,
//   10 s over the panels, 10 s off the window (each after 2 s for what the
//   move draws). Every program is fitted first, one after the other on the
//   same display, so each measured run follows the peers' runs there.
// Prints one line per run and a table of medians with the ratios against
// the better peer.
//
// Usage: view_peers_bench SCENE_FOLDER VESK [runs] [LP_NUM_THREADS] [cloud|mesh|scene|sample|NAME.cvn] [idle]
// (without the fifth argument the three scenes are run, one after the other;
// "sample" opens the sample job's project in SCENE_FOLDER, sample-batch/,
// beside its dense cloud and textured mesh exports; NAME.cvn a batch job's
// project in SCENE_FOLDER beside NAME-dense.ply and, when there is one,
// NAME-textured.obj; meshlab is given the textured mesh's PLY export,
// sample-textured.ply or NAME-textured.ply, where there is one).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

namespace {

// The 3-D view every program is given.
constexpr int kViewWidth = 880;
constexpr int kViewHeight = 620;
// The window's first size, before it is fitted to the view.
constexpr int kWidth = 1280;
constexpr int kHeight = 800;

struct Program {
    QString name;
    QString executable;
    QStringList arguments;
    QString dialogTitle; // accepted with Return when it shows
    bool refines = false;
    // What counts as the scene on the screen: this many hue sextants, each
    // gaining this fraction of the window's pixels.
    int sextants = 5;
    double least = 0.003;
    // The least chroma (max - min of the channels) of a scene pixel.
    int chroma = 60;
};

constexpr int kIdleSpots = 3;
const char* const kIdleSpotNames[kIdleSpots] = {"over the 3-D view", "over the panels", "off the window"};

struct Run {
    double firstFrame = -1;        // s
    double finalFrame = -1;        // s: the complete picture
    std::vector<double> orbitMs;   // frame times while orbiting
    std::vector<double> orbitPoints; // primitives drawn by those frames
    int viewWidth = 0, viewHeight = 0;           // at the final picture
    int orbitViewWidth = 0, orbitViewHeight = 0; // while orbiting and resting
    double restToFull = -1;        // s
    double peakRssMb = 0;
    double idleCpu = -1; // CPU seconds per second while idle (the most of the spots)
    double idleFrames = -1;
    // The same with the pointer over the 3-D view, the panels, off the window.
    double idleCpuAt[3] = {-1, -1, -1};
    double idleFramesAt[3] = {-1, -1, -1};
    QString note;
};

QString xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start("xdotool", arguments);
    process.waitForFinished(10000);
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

Geometry geometryOf(const QString& window)
{
    Geometry g;
    for (const QString& line : xdotool({"getwindowgeometry", "--shell", window}).split('\n')) {
        const QStringList kv = line.split('=');
        if (kv.size() != 2)
            continue;
        const int v = kv[1].toInt();
        if (kv[0] == "X")
            g.x = v;
        else if (kv[0] == "Y")
            g.y = v;
        else if (kv[0] == "WIDTH")
            g.width = v;
        else if (kv[0] == "HEIGHT")
            g.height = v;
    }
    return g;
}

// The windows on the screen's root (xdotool's decimal ids): top-level
// windows, not the native children of a program's main window.
QStringList topLevelWindows()
{
    QProcess process;
    process.start("xwininfo", {"-root", "-children"});
    process.waitForFinished(10000);
    QStringList ids;
    const QRegularExpression entry(R"(^\s+(0x[0-9a-f]+) )");
    for (const QString& line : QString::fromLocal8Bit(process.readAllStandardOutput()).split('\n')) {
        const QRegularExpressionMatch m = entry.match(line);
        if (m.hasMatch())
            ids << QString::number(m.captured(1).toULongLong(nullptr, 16));
    }
    return ids;
}

// The deepest window under the main window (a program whose 3-D view is a
// native window makes its ancestors native as well); none when the main
// window has no child with children of its own.
Geometry nativeView(const QString& window)
{
    QProcess process;
    process.start("xwininfo", {"-tree", "-id", window});
    process.waitForFinished(10000);
    const QStringList lines = QString::fromLocal8Bit(process.readAllStandardOutput()).split('\n');
    // "     0x20001f "name": ("class" "Class")  708x476+262+59  +262+59": the
    // indentation gives the depth, the last field the position on the screen.
    const QRegularExpression entry(R"(^(\s*)0x[0-9a-f]+ .*\s(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+([+-]-?\d+)([+-]-?\d+)\s*$)");
    Geometry best;
    int bestDepth = 2, base = -1;
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = entry.match(line);
        if (!m.hasMatch())
            continue;
        const int indent = m.captured(1).size();
        if (base < 0) {
            base = indent;
            continue;
        }
        const int depth = (indent - base) / 3;
        Geometry g;
        g.width = m.captured(2).toInt();
        g.height = m.captured(3).toInt();
        g.x = m.captured(4).toInt();
        g.y = m.captured(5).toInt();
        if (g.width < 200 || g.height < 200)
            continue;
        if (depth > bestDepth || (depth == bestDepth && best.width * best.height < g.width * g.height)) {
            best = g;
            bestDepth = depth;
        }
    }
    return best;
}

// The largest block of columns, then of rows, of the window whose pixels
// are mostly dark or coloured: a 3-D view drawn amid light grey panels. A
// light region enclosed by such pixels (a pale model on the view's dark
// background, the view's own labels) belongs to the view; the panels reach
// the window's edge through light pixels.
Geometry drawnView(const Geometry& window)
{
    const QImage image =
        QGuiApplication::primaryScreen()->grabWindow(0, window.x, window.y, window.width, window.height).toImage();
    const int w = image.width(), h = image.height();
    std::vector<char> view(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QColor p(image.pixel(x, y));
            const int hi = std::max({p.red(), p.green(), p.blue()}), lo = std::min({p.red(), p.green(), p.blue()});
            view[std::size_t(y) * w + x] = hi < 150 || hi - lo > 40;
        }
    // The light pixels reached from the window's edge: the rest are holes.
    std::vector<char> outside(view.size());
    std::vector<int> stack;
    auto reach = [&](int x, int y) {
        const std::size_t k = std::size_t(y) * w + x;
        if (!view[k] && !outside[k]) {
            outside[k] = 1;
            stack.push_back(int(k));
        }
    };
    for (int x = 0; x < w; ++x) {
        reach(x, 0);
        reach(x, h - 1);
    }
    for (int y = 0; y < h; ++y) {
        reach(0, y);
        reach(w - 1, y);
    }
    while (!stack.empty()) {
        const int k = stack.back(), x = k % w, y = k / w;
        stack.pop_back();
        if (x > 0)
            reach(x - 1, y);
        if (x + 1 < w)
            reach(x + 1, y);
        if (y > 0)
            reach(x, y - 1);
        if (y + 1 < h)
            reach(x, y + 1);
    }
    auto isView = [&](int x, int y) { return !outside[std::size_t(y) * w + x]; };
    auto longestRun = [](const std::vector<bool>& in) {
        std::pair<int, int> best{0, 0};
        for (int i = 0, n = int(in.size()); i < n;) {
            int j = i;
            while (j < n && in[j])
                ++j;
            if (j - i > best.second - best.first)
                best = {i, j};
            i = j + 1;
        }
        return best;
    };
    std::vector<bool> columns(image.width());
    for (int x = 0; x < image.width(); ++x) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            n += isView(x, y);
        columns[x] = n > image.height() / 2;
    }
    const auto [x0, x1] = longestRun(columns);
    std::vector<bool> rows(image.height());
    for (int y = 0; y < image.height(); ++y) {
        int n = 0;
        for (int x = x0; x < x1; ++x)
            n += isView(x, y);
        rows[y] = x1 > x0 && n > 9 * (x1 - x0) / 10;
    }
    const auto [y0, y1] = longestRun(rows);
    Geometry g;
    g.x = window.x + x0;
    g.y = window.y + y0;
    g.width = x1 - x0;
    g.height = y1 - y0;
    return g;
}

Geometry viewOf(const QString& window)
{
    const Geometry native = nativeView(window);
    return native.width > 0 ? native : drawnView(geometryOf(window));
}

// The process and its descendants.
std::vector<qint64> processTree(qint64 root)
{
    std::map<qint64, qint64> parents;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromLocal8Bit(stat.readAll());
        const QStringList fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            parents[pid] = fields[1].toLongLong();
    }
    std::vector<qint64> tree{root};
    for (std::size_t i = 0; i < tree.size(); ++i)
        for (const auto& [pid, parent] : parents)
            if (parent == tree[i])
                tree.push_back(pid);
    return tree;
}

double peakRssMb(qint64 root)
{
    double kb = 0;
    for (qint64 pid : processTree(root)) {
        QFile status(QString("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QString& line : QString::fromLocal8Bit(status.readAll()).split('\n'))
            if (line.startsWith("VmHWM:"))
                kb += line.mid(6).trimmed().split(' ').first().toDouble();
    }
    return kb / 1024.0;
}

// User and system CPU seconds of the process and its descendants.
double cpuSeconds(qint64 root)
{
    const double tick = double(sysconf(_SC_CLK_TCK));
    double seconds = 0;
    for (qint64 pid : processTree(root)) {
        QFile stat(QString("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromLocal8Bit(stat.readAll());
        // Fields from the state on: utime and stime are the 12th and 13th.
        const QStringList fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            seconds += (fields[11].toDouble() + fields[12].toDouble()) / tick;
    }
    return seconds;
}

// Whether the process runs: not ended, not a zombie (the loops here do not
// run Qt's event loop, so QProcess learns of an end late).
bool running(qint64 pid)
{
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromLocal8Bit(stat.readAll());
    const QString state = text.mid(text.lastIndexOf(')') + 2, 1);
    return state != "Z" && state != "X";
}

// The HUD's frame log: one fps value and one count of primitives drawn
// per frame, with the time each frame's line was first seen.
struct HudLog {
    QString folder;
    std::vector<double> fps;
    std::vector<double> primitives;
    std::vector<double> seenAt;

    // The whole lines of a dump file (the last one may still be written).
    static QStringList lines(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QString text = QString::fromLocal8Bit(file.readAll());
        return text.left(text.lastIndexOf('\n')).split('\n', Qt::SkipEmptyParts);
    }

    void poll(double now)
    {
        const QStringList rates = lines(folder + "/fps");
        const QStringList counts = lines(folder + "/primitives_generated");
        for (int i = int(fps.size()); i < rates.size(); ++i) {
            fps.push_back(rates[i].toDouble());
            seenAt.push_back(now);
        }
        for (int i = int(primitives.size()); i < counts.size(); ++i)
            primitives.push_back(counts[i].toDouble());
    }
};

// The scene's colours run through every hue: the saturated pixels of the
// program's window (every second pixel) by hue sextant, and the centre of
// them all. Backgrounds, panels and icons fill two or three sextants at
// most.
struct SceneCoverage {
    int sextant[6] = {0, 0, 0, 0, 0, 0};
    int pixels = 0;
    double cx = 0, cy = 0;
};

SceneCoverage sceneCoverage(const Geometry& view, int chroma = 60)
{
    SceneCoverage c;
    const QImage image =
        QGuiApplication::primaryScreen()->grabWindow(0, view.x, view.y, view.width, view.height).toImage();
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QColor p(image.pixel(x, y));
            const int hi = std::max({p.red(), p.green(), p.blue()}), lo = std::min({p.red(), p.green(), p.blue()});
            if (hi - lo <= chroma || hi <= 60)
                continue;
            ++c.sextant[std::clamp(p.hsvHue() / 60, 0, 5)];
            ++c.pixels;
            c.cx += x;
            c.cy += y;
        }
    if (c.pixels) {
        c.cx = view.x + c.cx / c.pixels;
        c.cy = view.y + c.cy / c.pixels;
    }
    return c;
}

// Whether enough sextants gained enough of the view (the benchmark scene:
// five or more, 0.3 % each).
bool showsScene(const SceneCoverage& now, const SceneCoverage& before, const Program& program)
{
    const double least = program.least * double(kViewWidth) * kViewHeight / 4.0;
    int gained = 0;
    for (int k = 0; k < 6; ++k)
        gained += now.sextant[k] - before.sextant[k] >= least ? 1 : 0;
    return gained >= program.sextants;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(std::ceil(q * double(v.size()))) - 1)];
}

// A PLY file's vertex count (0 when it has none or cannot be read).
double plyPoints(const QString& ply)
{
    QFile file(ply);
    double points = 0;
    if (file.open(QIODevice::ReadOnly))
        for (int i = 0; i < 40 && !file.atEnd(); ++i) {
            const QString line = QString::fromLatin1(file.readLine()).trimmed();
            if (line.startsWith("element vertex "))
                points = line.mid(15).toDouble();
            if (line == "end_header")
                break;
        }
    return points;
}

// "10 M points" from a PLY file's vertex count ("1.0 M" below 10 M).
QString pointsLabel(const QString& ply)
{
    const double millions = plyPoints(ply) / 1e6;
    return QString("%1 M points").arg(millions, 0, 'f', millions >= 9.5 ? 0 : 1);
}

class Bench {
public:
    Bench(QString scratch, int threads, double idleSeconds = 0)
        : mScratch(std::move(scratch)), mThreads(threads), mIdleSeconds(idleSeconds)
    {
    }

    // calibrate: a run only to fit the window to the view, once the scene
    // showed; later runs of the program are given that window size.
    Run run(const Program& program, bool orbit, bool calibrate = false);

private:
    double now() const { return double(mClock.nsecsElapsed()) * 1e-9; }
    void sleep(double seconds, HudLog& hud)
    {
        const double until = now() + seconds;
        while (now() < until) {
            QThread::msleep(20);
            hud.poll(now());
        }
    }

    // Gives the window a size; when it took it, waits (at most cap seconds)
    // for the first frame drawn after the change: a program busy on its
    // GUI thread (a large scene's first frames) lays its view out only
    // once it gets back to its events, and a view read before that is the
    // old one. The time of the change, negative when the size stayed.
    double resizeWindow(const QString& window, int width, int height, HudLog& hud, double cap = 60.0)
    {
        mLastRedraw = -1;
        const Geometry before = geometryOf(window);
        hud.poll(now());
        const std::size_t frames = hud.fps.size();
        xdotool({"windowsize", window, QString::number(width), QString::number(height)});
        const double changedAt = now();
        const Geometry after = geometryOf(window);
        if (after.width == before.width && after.height == before.height)
            return -1;
        const double until = changedAt + cap;
        while (now() < until && hud.fps.size() <= frames) {
            QThread::msleep(20);
            hud.poll(now());
        }
        mLastRedraw = hud.fps.size() > frames ? hud.seenAt[frames] - changedAt : -1;
        mLastChange = changedAt;
        return changedAt;
    }
    // Draws one more frame (a resize by 8 px and back), so that the HUD
    // dumps the primitives of the frame before.
    void provokeFrames(const QString& window, HudLog& hud)
    {
        for (int width : {mWindow.width + 8, mWindow.width})
            resizeWindow(window, width, mWindow.height, hud);
        sleep(0.3, hud);
    }
    // Waits until no frame came for quiet seconds (at most until cap).
    // Rest: no frame for `quiet` seconds while the process (and its
    // children) used under a tenth of a CPU second per second over the last
    // second. A program still reading a file draws nothing and works: it
    // has not drawn its final picture yet.
    void waitForRest(HudLog& hud, double quiet, double cap, qint64 pid)
    {
        const double until = now() + cap;
        double cpuAt = now(), cpu = cpuSeconds(pid), load = 1.0;
        while (now() < until) {
            sleep(0.1, hud);
            if (now() - cpuAt >= 1.0) {
                const double c = cpuSeconds(pid), t = now();
                load = (c - cpu) / (t - cpuAt);
                cpu = c;
                cpuAt = t;
            }
            const double last = hud.seenAt.empty() ? 0.0 : hud.seenAt.back();
            if (now() - last >= quiet && load < 0.1)
                return;
        }
    }

    // Sizes the window so that its 3-D view has the size every program
    // is given; the view it then has.
    Geometry fitView(const QString& window, HudLog& hud);
    // One step towards the fitted window of a timed run: the calibrated
    // size again when the program changed it, and once the scene shows
    // (withView) the window corrected by what its view lacks. Whether the
    // window was changed; a frame drawn after that is drawn in the new size.
    // The time of the change, negative when there was none.
    double keepFitted(const QString& window, bool withView, HudLog& hud);

    QString mScratch;
    Geometry mWindow, mView;
    std::map<QString, Geometry> mSizes; // of each program's window, and its view ("NAME/view")
    int mThreads;
    double mIdleSeconds;
    QElapsedTimer mClock;
    double mLastRedraw = -1; // s from the last resize to the frame after it
    double mLastChange = -1; // when the window last took a new size
};

Geometry Bench::fitView(const QString& window, HudLog& hud)
{
    // The view once the layout settled: the same view and window size
    // three times, half a second apart (a program busy drawing a large
    // scene lays its panels out late).
    auto settled = [&] {
        Geometry view, before{-1, -1, -1, -1}, size, sizeBefore{-1, -1, -1, -1};
        for (int i = 0, same = 0; i < 40 && same < 2; ++i) {
            sleep(0.5, hud);
            view = viewOf(window);
            size = geometryOf(window);
            const bool unchanged = view.x == before.x && view.y == before.y && view.width == before.width &&
                                   view.height == before.height && size.width == sizeBefore.width &&
                                   size.height == sizeBefore.height;
            same = unchanged ? same + 1 : 0;
            before = view;
            sizeBefore = size;
        }
        mWindow = size;
        return view;
    };
    // A program may draw at its old layout and lay out later (a modal
    // dialog's event loop, a busy GUI thread): after a resize the view is
    // read once it changed (at most 10 s), then once it settled.
    auto followed = [&](const Geometry& before) {
        for (const double until = now() + 10.0; now() < until;) {
            const Geometry v = viewOf(window);
            if (v.x != before.x || v.y != before.y || v.width != before.width || v.height != before.height)
                break;
            sleep(0.25, hud);
        }
        return settled();
    };
    auto error = [](const Geometry& v) { return std::abs(v.width - kViewWidth) + std::abs(v.height - kViewHeight); };
    // A main window shares a change of its size among the view and its
    // docks: the view nears the size over a few steps. The best window seen
    // is kept; the window stays on the screen.
    Geometry view = settled(), best = view, bestWindow = mWindow;
    const QSize screen = QGuiApplication::primaryScreen()->size();
    for (int attempt = 0; attempt < 8 && error(view) > 0 && view.width > 0 && view.height > 0; ++attempt) {
        const int width = std::clamp(mWindow.width + kViewWidth - view.width, kViewWidth, screen.width() - 20);
        const int height = std::clamp(mWindow.height + kViewHeight - view.height, kViewHeight, screen.height() - 20);
        if (width == mWindow.width && height == mWindow.height)
            break;
        resizeWindow(window, width, height, hud);
        const double redraw = mLastRedraw;
        view = followed(view);
        std::fprintf(stderr, "fit: window %d x %d asked, %d x %d taken, first frame after %.2f s, view %d x %d\n", width,
                     height, mWindow.width, mWindow.height, redraw, view.width, view.height);
        if (error(view) < error(best)) {
            best = view;
            bestWindow = mWindow;
        }
    }
    if (error(view) > error(best)) {
        resizeWindow(window, bestWindow.width, bestWindow.height, hud);
        view = followed(view);
    }
    return view;
}

double Bench::keepFitted(const QString& window, bool withView, HudLog& hud)
{
    // A size the program refuses (its least size) becomes the one it is
    // given. While the program opens, the change is not waited for (the
    // open is being timed); after the rest, the frame the change draws is.
    auto resize = [&](int width, int height) {
        const double changedAt = resizeWindow(window, width, height, hud, withView ? 60.0 : 0.0);
        if (!withView)
            sleep(0.2, hud);
        const Geometry after = geometryOf(window);
        mWindow.width = after.width;
        mWindow.height = after.height;
        return changedAt;
    };
    const Geometry size = geometryOf(window);
    if (size.width != mWindow.width || size.height != mWindow.height) {
        std::fprintf(stderr, "keep: window %d x %d given %d x %d again\n", size.width, size.height, mWindow.width,
                     mWindow.height);
        return resize(mWindow.width, mWindow.height);
    }
    if (!withView)
        return -1;
    // The view is read only once the program drew after the last change of
    // its window (one not waited for while it opened): a program busy on
    // its GUI thread for seconds draws nothing and still shows its old
    // layout, which a wait for rest alone takes for the new one.
    for (const double until = now() + 60.0;
         now() < until && (hud.seenAt.empty() || hud.seenAt.back() <= mLastChange);)
        sleep(0.05, hud);
    // A native view is measured exactly; a view found in a program's
    // drawing is corrected only near its size (a layout off by a few
    // pixels), not where its panels or a dialog misled the search.
    const Geometry native = nativeView(window);
    const Geometry view = native.width > 0 ? native : drawnView(geometryOf(window));
    if (view.width <= 0 || view.height <= 0)
        return -1;
    if (native.width <= 0 &&
        (std::abs(view.width - kViewWidth) > kViewWidth / 20 || std::abs(view.height - kViewHeight) > kViewHeight / 20))
        return -1;
    mView = view;
    if (view.width == kViewWidth && view.height == kViewHeight)
        return -1;
    const QSize screen = QGuiApplication::primaryScreen()->size();
    const int width = std::clamp(mWindow.width + kViewWidth - view.width, kViewWidth, screen.width() - 20);
    const int height = std::clamp(mWindow.height + kViewHeight - view.height, kViewHeight, screen.height() - 20);
    if (width == mWindow.width && height == mWindow.height)
        return -1;
    std::fprintf(stderr, "keep: view %d x %d, window %d x %d asked\n", view.width, view.height, width, height);
    return resize(width, height);
}

Run Bench::run(const Program& program, bool orbit, bool calibrate)
{
    Run result;
    const QString hudFolder = mScratch + "/hud-" + program.name;
    QDir(hudFolder).removeRecursively();
    QDir().mkpath(hudFolder);
    const QString home = mScratch + "/home";
    QDir().mkpath(home + "/config/Pelvar s.r.l.");
    {
        // Our program's start-up notices, seen once.
        QFile ini(home + "/config/Pelvar s.r.l./Ovt Corvane.ini");
        ini.open(QIODevice::WriteOnly);
        ini.write("[Application]\nLastVersion=3.100\nIgnoreCudaWarnings=1\n");
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("HOME", home);
    environment.insert("XDG_CONFIG_HOME", home + "/config");
    environment.insert("XDG_DATA_HOME", home + "/data");
    environment.insert("GALLIUM_HUD", "fps,primitives-generated");
    environment.insert("GALLIUM_HUD_PERIOD", "0");
    environment.insert("GALLIUM_HUD_DUMP_DIR", hudFolder);
    environment.insert("LP_NUM_THREADS", QString::number(mThreads));
    environment.insert("LIBGL_ALWAYS_SOFTWARE", "1");
    environment.insert("GALLIUM_DRIVER", "llvmpipe");

    HudLog hud;
    hud.folder = hudFolder;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(home);
    process.setStandardOutputFile(mScratch + "/" + program.name + ".log");
    process.setStandardErrorFile(mScratch + "/" + program.name + ".log", QIODevice::Append);
    mClock.start();
    mLastChange = -1;
    process.start(program.executable, program.arguments);
    if (!process.waitForStarted(10000)) {
        result.note = "did not start";
        return result;
    }
    const QString pid = QString::number(process.processId());

    // Until the scene is on the screen.
    QString window;
    double dialogOpen = 0;
    double lastEmptyGrab = 0;
    bool haveBaseline = false;
    SceneCoverage baseline, coverage;
    // The last change of the window's size: the timed frames are those
    // drawn after it.
    double fittedAt = 0, lastSizeCheck = 0;
    Geometry drawnIn;
    while (now() < 90 && process.state() == QProcess::Running) {
        QThread::msleep(50);
        hud.poll(now());
        if (window.isEmpty()) {
            for (const QString& w : xdotool({"search", "--onlyvisible", "--pid", pid}).split('\n')) {
                if (w.isEmpty())
                    continue;
                const Geometry g = geometryOf(w);
                if (g.width >= 600 && g.height >= 400) {
                    window = w;
                    xdotool({"windowmove", w, "0", "0"});
                    if (calibrate) {
                        xdotool({"windowsize", w, QString::number(kWidth), QString::number(kHeight)});
                        mWindow = geometryOf(w);
                        mView = viewOf(w);
                    } else {
                        mWindow = mSizes[program.name];
                        xdotool({"windowsize", w, QString::number(mWindow.width), QString::number(mWindow.height)});
                        // The view where it will be once the layout follows the size.
                        mView = Geometry{mSizes[program.name + "/view"].x, mSizes[program.name + "/view"].y,
                                         kViewWidth, kViewHeight};
                    }
                    break;
                }
            }
        }
        if (!program.dialogTitle.isEmpty()) {
            const QString dialog = xdotool({"search", "--onlyvisible", "--name", program.dialogTitle});
            if (!dialog.isEmpty()) {
                const double shown = now();
                xdotool({"key", "--window", dialog.split('\n').first(), "Return"});
                for (int i = 0; i < 100 && !xdotool({"search", "--onlyvisible", "--name", program.dialogTitle}).isEmpty();
                     ++i)
                    QThread::msleep(20);
                dialogOpen += now() - shown;
            }
        }
        if (window.isEmpty())
            continue;
        // A program that sizes its window itself after it showed it (a
        // stored geometry, a layout that grows) is given its size again.
        if (!calibrate && now() - lastSizeCheck >= 0.25) {
            lastSizeCheck = now();
            const double changedAt = keepFitted(window, false, hud);
            if (changedAt >= 0)
                fittedAt = changedAt;
        }
        const double grabbedAt = now();
        coverage = sceneCoverage(mView, program.chroma);
        hud.poll(now());
        if (!haveBaseline) {
            baseline = coverage;
            haveBaseline = true;
            lastEmptyGrab = grabbedAt;
            continue;
        }
        if (!showsScene(coverage, baseline, program)) {
            lastEmptyGrab = grabbedAt;
            continue;
        }
        // The first frame seen after the last grab without the scene.
        double first = grabbedAt;
        for (std::size_t i = 0; i < hud.seenAt.size(); ++i)
            if (hud.seenAt[i] >= lastEmptyGrab) {
                first = hud.seenAt[i];
                break;
            }
        result.firstFrame = first - dialogOpen;
        break;
    }
    if (result.firstFrame >= 0) {
        // The final picture: the first of the frames before the rest that
        // draw what the last of them draws.
        // Only a picture in the fitted view counts: while the window or
        // its view is not at its size, it is corrected and the program
        // given time to draw again (the same for every program).
        waitForRest(hud, 3.0, 60.0, process.processId());
        for (int step = 0; !calibrate && step < 8; ++step) {
            const double changedAt = keepFitted(window, true, hud);
            if (changedAt < 0)
                break;
            fittedAt = changedAt;
            waitForRest(hud, 3.0, 60.0, process.processId());
        }
        // The view the final picture was drawn in: provoking a frame resizes
        // the window, and a program's docks may share the size back otherwise.
        drawnIn = viewOf(window);
        const std::size_t last = hud.fps.size();
        provokeFrames(window, hud);
        if (last > 0 && hud.primitives.size() >= last && hud.seenAt[last - 1] > fittedAt) {
            std::size_t first = last - 1;
            // Overlays may vary a count by a few primitives.
            auto same = [&](std::size_t k) {
                return std::fabs(hud.primitives[k] - hud.primitives[last - 1]) <= 1e-3 * hud.primitives[last - 1];
            };
            while (first > 0 && same(first - 1) && hud.seenAt[first - 1] > fittedAt)
                --first;
            result.finalFrame = std::max(hud.seenAt[first] - dialogOpen, result.firstFrame);
        } else if (last > 0 && hud.seenAt[last - 1] <= fittedAt) {
            result.note = "no frame drawn in the fitted window";
        } else {
            result.note = "no primitive count for the last frame";
        }
    }
    if (!calibrate && !window.isEmpty()) {
        // The view the final picture was drawn in; a program may lay its
        // panels out anew after it took its window size, so the view is
        // fitted again for the orbit and the rest.
        const Geometry view = viewOf(window);
        result.viewWidth = drawnIn.width > 0 ? drawnIn.width : view.width;
        result.viewHeight = drawnIn.width > 0 ? drawnIn.height : view.height;
        if (result.firstFrame >= 0 && (view.width != kViewWidth || view.height != kViewHeight)) {
            mView = fitView(window, hud);
            result.orbitViewWidth = mView.width;
            result.orbitViewHeight = mView.height;
        } else {
            result.orbitViewWidth = view.width;
            result.orbitViewHeight = view.height;
        }
    }
    if (calibrate && window.isEmpty()) {
        result.note = "no window";
        orbit = false;
    } else if (calibrate) {
        // Fitted with the scene shown: a program may lay its panels out anew
        // once a file is open.
        mView = fitView(window, hud);
        mSizes[program.name] = mWindow;
        mSizes[program.name + "/view"] = mView;
        result.viewWidth = mView.width;
        result.viewHeight = mView.height;
        if (result.viewWidth != kViewWidth || result.viewHeight != kViewHeight)
            result.note = "the view could not be fitted";
        orbit = false;
    } else if (result.firstFrame < 0) {
        result.note = "the scene never showed";
    } else if (orbit) {
        sleep(3.0, hud);
        coverage = sceneCoverage(mView);
        const QString cx = QString::number(int(coverage.cx)), cy = QString::number(int(coverage.cy));
        // A window the program opened besides its main window (an error, a
        // crash report; not a tooltip) takes the input and draws the frames
        // that follow: such an orbit has no figure.
        auto windows = [&] {
            QStringList shown;
            const QStringList topLevel = topLevelWindows();
            for (const QString& w : xdotool({"search", "--onlyvisible", "--pid", pid}).split('\n')) {
                const Geometry g =
                    w.isEmpty() || w == window || !topLevel.contains(w) ? Geometry() : geometryOf(w);
                if (g.width >= 200 && g.height >= 100)
                    shown << w;
            }
            return shown;
        };
        const QStringList windowsBefore = windows();
        constexpr int kDrags = 5, kSteps = 40, kStep = 5;
        std::vector<std::pair<double, double>> drags;
        for (int d = 0; d < kDrags; ++d) {
            // Right then back left: 2 x 200 px in 80 moves of 5 px, 50 ms apart.
            QStringList path{"mousemove", cx, cy, "mousedown", "1"};
            for (int s = 0; s < 2 * kSteps; ++s)
                path << "sleep" << "0.05" << "mousemove_relative" << "--" << QString::number(s < kSteps ? kStep : -kStep)
                     << "0";
            path << "mouseup" << "1";
            const double begin = now();
            QProcess drag;
            drag.start("xdotool", path);
            while (!drag.waitForFinished(20))
                hud.poll(now());
            const double end = now();
            hud.poll(end);
            drags.emplace_back(begin, end);
            if (d + 1 < kDrags)
                sleep(0.5, hud);
        }
        // Every frame of a drag but its first, whose interval holds the
        // pause before it.
        for (const auto& [begin, end] : drags) {
            int inDrag = 0;
            for (std::size_t i = 0; i < hud.fps.size(); ++i)
                if (hud.seenAt[i] > begin && hud.seenAt[i] <= end + 0.05 && hud.fps[i] > 0)
                    if (++inDrag > 1) {
                        result.orbitMs.push_back(1000.0 / hud.fps[i]);
                        // The HUD gives a frame's count with the next frame.
                        if (i < hud.primitives.size())
                            result.orbitPoints.push_back(hud.primitives[i]);
                    }
        }
        if (!running(process.processId())) {
            result.note = "ended while orbiting";
            result.orbitMs.clear();
            result.orbitPoints.clear();
        } else if (const QStringList open = windows(); !open.isEmpty()) {
            result.note = QString("a window besides the main one %1 (\"%2\")")
                              .arg(windowsBefore.isEmpty() ? "opened while orbiting" : "was open")
                              .arg(xdotool({"getwindowname", open.front()}));
            result.orbitMs.clear();
            result.orbitPoints.clear();
        }
        const double stop = drags.back().second;
        sleep(program.refines ? 20.0 : 2.0, hud);
        if (program.refines) {
            // The count of the last frame comes with the next one.
            provokeFrames(window, hud);
            // The first frame after the stop that draws as much as any.
            const std::size_t n = std::min(hud.fps.size(), hud.primitives.size());
            double full = 0;
            for (std::size_t i = 0; i < n; ++i)
                if (hud.seenAt[i] > stop)
                    full = std::max(full, hud.primitives[i]);
            for (std::size_t i = 0; i < n; ++i)
                if (hud.seenAt[i] > stop && hud.primitives[i] >= full) {
                    result.restToFull = hud.seenAt[i] - stop;
                    break;
                }
        }
    } else if (!calibrate) {
        // Nothing moves over the window while it settles and rests.
        const QString offX = QString::number(mWindow.x + mWindow.width + 200);
        const QString offY = QString::number(mWindow.y + mWindow.height + 100);
        if (mIdleSeconds > 0)
            xdotool({"mousemove", offX, offY});
        // Long enough for a program that refines at rest to show everything.
        sleep(12.0, hud);
        if (mIdleSeconds > 0) {
            // The pointer rests over the 3-D view, over the panels (the
            // window's widest part beside the view) and off the window, a
            // third of the idle time each, after 2 s for what the move
            // itself draws.
            const Geometry w = mWindow, v = mView;
            const int left = v.x - w.x, right = w.x + w.width - (v.x + v.width);
            const int below = w.y + w.height - (v.y + v.height);
            QString panelX = QString::number(w.x + left / 2), panelY = QString::number(v.y + v.height / 2);
            if (right > left && right >= below) {
                panelX = QString::number(v.x + v.width + right / 2);
            } else if (below > left) {
                panelX = QString::number(v.x + v.width / 2);
                panelY = QString::number(v.y + v.height + below / 2);
            }
            const QStringList spots[kIdleSpots] = {
                {QString::number(v.x + v.width / 2), QString::number(v.y + v.height / 2)}, {panelX, panelY}, {offX, offY}};
            for (int k = 0; k < kIdleSpots; ++k) {
                xdotool({"mousemove", spots[k][0], spots[k][1]});
                sleep(2.0, hud);
                const double cpu = cpuSeconds(process.processId()), begin = now();
                hud.poll(begin);
                const std::size_t frames = hud.fps.size();
                sleep(mIdleSeconds / kIdleSpots, hud);
                result.idleCpuAt[k] = (cpuSeconds(process.processId()) - cpu) / (now() - begin);
                result.idleFramesAt[k] = double(hud.fps.size() - frames);
            }
            result.idleCpu = *std::max_element(result.idleCpuAt, result.idleCpuAt + kIdleSpots);
            result.idleFrames = *std::max_element(result.idleFramesAt, result.idleFramesAt + kIdleSpots);
            // A program that ended meanwhile (a peer stopping on a file) has
            // no idle figure.
            if (!running(process.processId())) {
                result.idleCpu = result.idleFrames = -1;
                std::fill(result.idleCpuAt, result.idleCpuAt + kIdleSpots, -1.0);
                std::fill(result.idleFramesAt, result.idleFramesAt + kIdleSpots, -1.0);
                result.note = "exited before the end of the idle time";
            }
        }
    }
    result.peakRssMb = peakRssMb(process.processId());
    for (qint64 child : processTree(process.processId()))
        if (child != process.processId())
            ::kill(pid_t(child), SIGTERM);
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    return result;
}

void printRow(const char* label, const std::vector<double>& ours, const std::vector<double>& a,
              const std::vector<double>& b, const char* unit)
{
    const double o = median(ours), pa = median(a), pb = median(b);
    const double better = std::fmin(pa, pb);
    std::printf("%-40s %10.3f %10.3f %10.3f %s   ratio %.2f\n", label, o, pa, pb, unit, o / better);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s SCENE_FOLDER VESK [runs] [LP_NUM_THREADS] [cloud|mesh|scene|sample|NAME.cvn] [idle]\n",
                     argv[0]);
        return 2;
    }
    const QString scene = QString::fromLocal8Bit(argv[1]);
    const QString vesk = QString::fromLocal8Bit(argv[2]);
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    const int threads = argc > 4 ? std::max(1, std::atoi(argv[4])) : 4;
    const QString only = argc > 5 ? QString::fromLocal8Bit(argv[5]) : QString();
    const bool idle = argc > 6 && QLatin1String(argv[6]) == QLatin1String("idle");
    QTemporaryDir scratch;
    Bench bench(scratch.path(), threads, idle ? 30.0 : 0.0);

    // meshlab reads the textured mesh as PLY (its OBJ reader of this release
    // stops on an assertion with large files), CloudCompare as OBJ (its PLY
    // reader drops the texture coordinates).
    const QString cloudPly = scene + "/cloud.ply", meshPly = scene + "/mesh.ply", meshObj = scene + "/mesh.obj";
    static const std::string cloudLabel = pointsLabel(cloudPly).toStdString();
    static const std::string sceneLabel = cloudLabel + " + 1 M textured triangles";
    struct Case {
        const char* key;
        const char* label;
        Program ours, meshlab, cloudCompare;
        bool orbit;
        // Ours orbited once more with every point drawn while moving (a
        // project holding the peers' points as regular points); none
        // without an executable.
        Program everyPoint = {};
    };
    const std::vector<Case> cases = {
        {"cloud", cloudLabel.c_str(),
         {"vesk", vesk, {scene + "/cloud.cvn"}, QString(), true},
         {"meshlab", "meshlab", {cloudPly}, QString(), false},
         {"CloudCompare", "CloudCompare", {cloudPly}, "Ply File Open", false},
         true,
         {"vesk-regular", vesk, {scene + "/cloud-regular.cvn"}, QString(), false}},
        {"mesh", "1 M textured triangles",
         {"vesk", vesk, {scene + "/mesh.cvn"}, QString(), false},
         {"meshlab", "meshlab", {meshPly}, QString(), false},
         {"CloudCompare", "CloudCompare", {meshObj}, QString(), false},
         false},
        {"scene", sceneLabel.c_str(),
         {"vesk", vesk, {scene + "/scene.cvn"}, QString(), true},
         {"meshlab", "meshlab", {cloudPly, meshPly}, QString(), false},
         {"CloudCompare", "CloudCompare", {cloudPly, meshObj}, "Ply File Open", false},
         false},
    };
    // The sample job's project (SCENE_FOLDER: its output folder) beside its
    // exports; only when asked for. Its muted greens and browns (chroma
    // from about 25) fill two sextants.
    std::vector<Case> all = cases;
    if (only == QLatin1String("sample")) {
        const QString dense = scene + "/sample-dense.ply", textured = scene + "/sample-textured.obj";
        // meshlab's OBJ reader stops on this mesh: it reads the PLY export.
        const QString texturedPly = scene + "/sample-textured.ply";
        Case sample{"sample", "the sample job's project",
                    {"vesk", vesk, {scene + "/sample.cvn"}, QString(), false, 2, 0.01, 20},
                    {"meshlab", "meshlab", {dense, QFile::exists(texturedPly) ? texturedPly : textured}, QString(), false, 2,
                     0.01, 20},
                    {"CloudCompare", "CloudCompare", {dense, textured}, "Ply File Open", false, 2, 0.01, 20},
                    false};
        all = {sample};
    } else if (only.endsWith(QLatin1String(".cvn"))) {
        // A batch job's project beside its exports.
        const QString base = scene + "/" + only.left(only.size() - 4);
        QStringList exports{base + "-dense.ply"}, meshlabExports{base + "-dense.ply"};
        if (QFile::exists(base + "-textured.obj"))
            exports << base + "-textured.obj";
        if (QFile::exists(base + "-textured.ply"))
            meshlabExports << base + "-textured.ply";
        else if (QFile::exists(base + "-textured.obj"))
            meshlabExports << base + "-textured.obj";
        // Stone and plaster: one hue sextant of weakly coloured pixels.
        static const std::string label = ("the project " + only).toStdString();
        Case project{"project", label.c_str(),
                     {"vesk", vesk, {scene + "/" + only}, QString(), false, 1, 0.003, 12},
                     {"meshlab", "meshlab", meshlabExports, QString(), false, 1, 0.003, 12},
                     {"CloudCompare", "CloudCompare", exports, "Ply File Open", false, 1, 0.003, 12},
                     false};
        all = {project};
    }
    for (const Case& c : all) {
        const bool project = only.endsWith(QLatin1String(".cvn")) && QLatin1String(c.key) == QLatin1String("project");
        if (!only.isEmpty() && only != QLatin1String(c.key) && !project)
            continue;
        std::map<QString, std::vector<Run>> runsOf;
        std::vector<const Program*> programs{&c.ours, &c.meshlab, &c.cloudCompare};
        const bool everyPoint = c.orbit && !c.everyPoint.executable.isEmpty();
        if (everyPoint && !QFile::exists(c.everyPoint.arguments.value(0))) {
            std::printf("%s | no %s (view_bench_scene writes it): no orbit with every point drawn\n", c.label,
                        qPrintable(c.everyPoint.arguments.value(0)));
        } else if (everyPoint) {
            programs.insert(programs.begin() + 1, &c.everyPoint);
        }
        // Each program's window fitted to the common view on this case.
        for (const Program* p : programs) {
            const Run run = bench.run(*p, false, true);
            std::printf("%s | %s fitted: view %d x %d %s\n", c.label, qPrintable(p->name), run.viewWidth,
                        run.viewHeight, qPrintable(run.note));
            std::fflush(stdout);
        }
        for (int r = 0; r < runs; ++r)
            for (const Program* p : programs) {
                // Orbit once per program; the other runs time the opening
                // (ours with every point drawn only orbits).
                if (p == &c.everyPoint && r > 0)
                    continue;
                const Run run = bench.run(*p, c.orbit && r == 0);
                runsOf[p->name].push_back(run);
                std::printf("%s | %s run %d: view %d x %d (then %d x %d), first frame %.2f s, final picture %.2f s, peak RSS %.0f MB, %zu orbit frames (median %.1f ms, "
                            "p95 %.1f ms, %.3f M points), rest to full %.2f s, idle CPU %.4f s/s (view %.4f, panels %.4f, off %.4f), idle frames %.0f %s\n",
                            c.label, qPrintable(p->name), r + 1, run.viewWidth, run.viewHeight, run.orbitViewWidth,
                            run.orbitViewHeight, run.firstFrame, run.finalFrame, run.peakRssMb, run.orbitMs.size(),
                            median(run.orbitMs), percentile(run.orbitMs, 0.95), median(run.orbitPoints) * 1e-6,
                            run.restToFull, run.idleCpu, run.idleCpuAt[0], run.idleCpuAt[1], run.idleCpuAt[2],
                            run.idleFrames, qPrintable(run.note));
                std::fflush(stdout);
            }
        auto column = [&](const QString& name, auto get) {
            std::vector<double> v;
            for (const Run& run : runsOf[name]) {
                const double x = get(run);
                if (std::isfinite(x) && x >= 0)
                    v.push_back(x);
            }
            return v;
        };
        std::printf("\n%s (median of %d runs; 3-D view %d x %d; columns: vesk, meshlab, CloudCompare)\n", c.label, runs,
                    kViewWidth, kViewHeight);
        auto first = [](const Run& r) { return r.firstFrame; };
        auto final = [](const Run& r) { return r.finalFrame; };
        auto rss = [](const Run& r) { return r.peakRssMb; };
        printRow("open to the final picture", column("vesk", final), column("meshlab", final),
                 column("CloudCompare", final), "s");
        printRow("open to first frame (partial)", column("vesk", first), column("meshlab", first),
                 column("CloudCompare", first), "s");
        printRow("peak RSS", column("vesk", rss), column("meshlab", rss), column("CloudCompare", rss), "MB");
        if (idle) {
            for (int k = 0; k < kIdleSpots; ++k) {
                auto cpuAt = [k](const Run& r) { return r.idleCpuAt[k]; };
                auto framesAt = [k](const Run& r) { return r.idleFramesAt[k]; };
                const std::string name = std::string("idle CPU, pointer ") + kIdleSpotNames[k] + " (goal 0.02)";
                printRow(name.c_str(), column("vesk", cpuAt), column("meshlab", cpuAt), column("CloudCompare", cpuAt),
                         "CPU-s/s");
                const std::string drawn = std::string("  frames drawn, pointer ") + kIdleSpotNames[k];
                printRow(drawn.c_str(), column("vesk", framesAt), column("meshlab", framesAt),
                         column("CloudCompare", framesAt), "");
            }
        }
        if (c.orbit) {
            auto orbitOf = [&](const QString& name) {
                return runsOf[name].empty() ? std::vector<double>() : runsOf[name][0].orbitMs;
            };
            const std::vector<double> o = orbitOf("vesk"), m = orbitOf("meshlab"), cc = orbitOf("CloudCompare");
            // What the user sees: ours draws only the regular points while
            // the camera moves.
            printRow("orbit frame time, level of detail", {median(o)}, {median(m)}, {median(cc)}, "ms");
            printRow("  95th percentile", {percentile(o, 0.95)}, {percentile(m, 0.95)}, {percentile(cc, 0.95)}, "ms");
            // Each orbit frame's time per million points (primitives) it drew.
            auto perMillion = [&](const QString& name) {
                if (runsOf[name].empty())
                    return double(NAN);
                const Run& run = runsOf[name][0];
                std::vector<double> v;
                // A program whose draws the HUD does not count (a few
                // primitives a frame) has no figure.
                for (std::size_t i = 0; i < run.orbitPoints.size(); ++i)
                    if (run.orbitPoints[i] >= 1000)
                        v.push_back(run.orbitMs[i] / (run.orbitPoints[i] * 1e-6));
                return median(v);
            };
            auto points = [&](const QString& name) {
                const double m = runsOf[name].empty() ? NAN : median(runsOf[name][0].orbitPoints);
                return m >= 1000 ? m * 1e-6 : NAN;
            };
            printRow("  points drawn per frame", {points("vesk")}, {points("meshlab")}, {points("CloudCompare")}, "M");
            printRow("  per 1 M points drawn", {perMillion("vesk")}, {perMillion("meshlab")},
                     {perMillion("CloudCompare")}, "ms");
            if (everyPoint && !runsOf[c.everyPoint.name].empty()) {
                // Ours on the same points held as regular points: every
                // point drawn while moving, as the peers draw the PLY file.
                const QString regular = c.everyPoint.name;
                const std::vector<double> e = orbitOf(regular);
                printRow("orbit frame time, every point drawn", {median(e)}, {median(m)}, {median(cc)}, "ms");
                printRow("  95th percentile", {percentile(e, 0.95)}, {percentile(m, 0.95)}, {percentile(cc, 0.95)},
                         "ms");
                printRow("  points drawn per frame", {points(regular)}, {points("meshlab")}, {points("CloudCompare")},
                         "M");
                // The check that the rows compare equal work: the orbit
                // frames that drew at least the file's points.
                const double cloudPoints = plyPoints(c.meshlab.arguments.value(0));
                auto drewAll = [&](const QString& name) {
                    if (runsOf[name].empty())
                        return QString("no run");
                    const std::vector<double>& drawn = runsOf[name][0].orbitPoints;
                    if (runsOf[name][0].orbitMs.empty() && !runsOf[name][0].note.isEmpty())
                        return "no orbit: " + runsOf[name][0].note;
                    if (drawn.empty())
                        return QString("no count (too few frames)");
                    if (median(drawn) < 1000)
                        return QString("not counted by the HUD");
                    const auto all = std::count_if(drawn.begin(), drawn.end(),
                                                   [&](double n) { return n >= cloudPoints; });
                    return QString("%1 of %2 frames").arg(all).arg(drawn.size());
                };
                std::printf("  orbit frames drawing all %.0f points: vesk %s, meshlab %s, CloudCompare %s\n", cloudPoints,
                            qPrintable(drewAll(regular)), qPrintable(drewAll("meshlab")),
                            qPrintable(drewAll("CloudCompare")));
            }
            std::printf("%-40s %10.3f s\n", "vesk: camera stop to all chunks",
                        runsOf["vesk"].empty() ? NAN : runsOf["vesk"][0].restToFull);
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    return 0;
}
