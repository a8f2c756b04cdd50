#!/usr/bin/env bash
# scripts/check-interface-layers on small trees: the shell may include any
# folder and a feature Common/ and the folders below it; a feature that
# includes the shell or another feature fails, named with its line. Only the
# shell looks children up, casts to itself or the render document, climbs to
# the main window or uses the application object and its windows; elsewhere
# each fails, named with its line. Only the job runner starts work on
# another thread.
set -euo pipefail
script="$1"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/src/Interface/{Shell,Common,Panels,Wizards,ProjectSetup,PhotoViews}
printf 'class MainWindow : public QMainWindow {\n    struct Options {};\n};\n' > "$tree/src/Interface/Shell/MainWindow.h"
printf '#include "Interface/Panels/A.h"\n#include "Interface/Common/B.h"\n' > "$tree/src/Interface/Shell/S.cpp"
printf '#include "Interface/Common/B.h"\n#include "Interface/PhotoViews/V.h"\n' > "$tree/src/Interface/Panels/A.cpp"
printf '#include "Interface/ProjectSetup/P.h"\n' > "$tree/src/Interface/Wizards/W.cpp"
python3 "$script" "$tree" > /dev/null

printf '#include "Interface/Shell/MainWindow.h"\n' > "$tree/src/Interface/Wizards/Bad.cpp"
printf '\n#include "Interface/Wizards/W.h"\n' > "$tree/src/Interface/ProjectSetup/Bad.cpp"
if python3 "$script" "$tree" 2> "$tree/err"; then
  echo "crossed layers passed" >&2; exit 1
fi
grep -q 'src/Interface/Wizards/Bad.cpp:1: Wizards/ includes Shell/' "$tree/err"
grep -q 'src/Interface/ProjectSetup/Bad.cpp:2: ProjectSetup/ includes Wizards/' "$tree/err"
[ "$(grep -c 'includes' "$tree/err")" = 2 ]
rm "$tree/src/Interface/Wizards/Bad.cpp" "$tree/src/Interface/ProjectSetup/Bad.cpp"

# The shell may reach itself; a comment that names a pattern is no use.
shellOnly=(
  'auto* bar = window->findChild<QToolBar*>("FilesToolBar");'
  'auto* dock = window->findChild<QDockWidget *>("MeasurementsDock");'
  'mRender = dynamic_cast<RenderDocument*>(&services.context().viewport());'
  'qApp->setStyleSheet(sheet);'
  'QCoreApplication::instance()->installEventFilter(this);'
  'qobject_cast<QApplication*>(QApplication::instance())->setFont(font);'
  'auto* render = static_cast<RenderDocument*>(&services.context().viewport());'
  'auto* render = (RenderDocument*)&context.viewport();'
  'if (auto* main = qobject_cast<QMainWindow*>(window())) main->statusBar();'
  'auto* main = dynamic_cast<const QMainWindow *>(parent);'
  'auto* shell = static_cast<MainWindow*>(services.window());'
  'QWidget* bar = services.window()->findChild<QWidget*>("ToolsToolBar");'
  'auto* menus = window()->findChild<QMenuBar*>();'
  'for (auto* dialog : parent->findChildren<QDialog*>()) dialog->close();'
  'auto* shown = findChild<QObject *>(QStringLiteral("StatsWindow"));'
  'if (action->objectName() == name) return action;'
  'QWidget* top = QApplication::activeWindow();'
  'for (QWidget* w : QApplication::topLevelWidgets()) w->hide();'
  'QWidget* focus = QApplication::focusWidget();'
  'connect(qGuiApp, &QGuiApplication::lastWindowClosed, this, &X::stop);'
  'QWidget* main = parentWidget()->parentWidget();'
  'QWidget* main = parentWidget() ? parentWidget()->window() : nullptr;'
  'const QWidget* owner = window()->parentWidget();'
  'QMetaObject::invokeMethod(wizard()->parentWidget(), "close");'
)
for line in "${shellOnly[@]}"; do
  printf '%s\n' "$line" > "$tree/src/Interface/Shell/S.cpp"
  printf '// not %s\n' "$line" > "$tree/src/Interface/Panels/A.cpp"
  python3 "$script" "$tree" > /dev/null || { echo "the shell or a comment refused: $line" >&2; exit 1; }
  for folder in Common Panels; do
    printf '#include <QWidget>\n  %s\n' "$line" > "$tree/src/Interface/$folder/Bad.cpp"
    if python3 "$script" "$tree" 2> "$tree/err"; then
      echo "passed in $folder/: $line" >&2; exit 1
    fi
    grep -q "src/Interface/$folder/Bad.cpp:2: " "$tree/err" || { cat "$tree/err" >&2; exit 1; }
    rm "$tree/src/Interface/$folder/Bad.cpp"
  done
done

# A feature may name a shell class's nested type, use its own widgets and
# parents, and ask the application for what is no window.
allowed=(
  'Options options = Options::defaults(); auto* spin = static_cast<QSpinBox*>(widget);'
  'auto* layout = static_cast<QVBoxLayout*>(mTable->parentWidget()->layout());'
  'auto* dialog = qobject_cast<QDialog*>(parentWidget());'
  'QString name = QCoreApplication::applicationName(); QApplication::clipboard()->setText(text);'
  'const int mode = modeOf(QGuiApplication::keyboardModifiers());'
)
for line in "${allowed[@]}"; do
  printf '#include <QWidget>\n  %s\n' "$line" > "$tree/src/Interface/Panels/Bad.cpp"
  python3 "$script" "$tree" 2> "$tree/err" > /dev/null || { echo "refused in Panels/: $line" >&2; cat "$tree/err" >&2; exit 1; }
done
rm "$tree/src/Interface/Panels/Bad.cpp"

# Work on another thread starts only in the job runner, the shell included;
# asking which thread runs is allowed everywhere.
threads=(
  '#include <QtConcurrent/QtConcurrentRun>'
  'QFuture<int> future = QtConcurrent::run([] { return 1; });'
  'auto* watcher = new QFutureWatcher<LoadingResult>(this);'
  'QFutureSynchronizer<void> loads;'
  'class Loader : public QThread {'
  'auto* thread = new QThread(this);'
  'QThread* thread = QThread::create([] {});'
  'QThread worker;'
  'worker->moveToThread(thread);'
  'QThread::msleep(100);'
  'std::thread([] {}).detach();'
  'auto done = std::async(std::launch::async, [] {});'
  'class Task : public QRunnable {'
)
printf 'QFuture<void> future = QtConcurrent::run(work);\nauto* watcher = new QFutureWatcher<void>(receiver);\n' \
  > "$tree/src/Interface/Common/JobRunner.cpp"
python3 "$script" "$tree" > /dev/null || { echo "the job runner refused" >&2; exit 1; }
for line in "${threads[@]}"; do
  for folder in Common Panels Shell; do
    printf '#include <QWidget>\n  %s\n' "$line" > "$tree/src/Interface/$folder/Bad.cpp"
    if python3 "$script" "$tree" 2> "$tree/err"; then
      echo "passed in $folder/: $line" >&2; exit 1
    fi
    grep -q "src/Interface/$folder/Bad.cpp:2: " "$tree/err" || { cat "$tree/err" >&2; exit 1; }
    rm "$tree/src/Interface/$folder/Bad.cpp"
  done
done
for line in 'if (QThread::currentThread() != thread()) return;' 'QThread* mGuiThread = QThread::currentThread();' \
  'class QThread;' '#include <QThread>' '// QtConcurrent::run is not used here'; do
  printf '#include <QWidget>\n%s\n' "$line" > "$tree/src/Interface/Panels/Bad.cpp"
  python3 "$script" "$tree" 2> "$tree/err" > /dev/null || { echo "refused in Panels/: $line" >&2; cat "$tree/err" >&2; exit 1; }
done
rm "$tree/src/Interface/Panels/Bad.cpp"
echo ok
