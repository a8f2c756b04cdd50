#!/usr/bin/env python3
"""scripts/check-interface-layers on small trees: the shell may include any
folder and a feature Common/ and the folders below it; a feature that
includes the shell or another feature fails, named with its line. Only the
shell looks children up, casts to itself or the render document, climbs to
the main window or uses the application object and its windows; elsewhere
each fails, named with its line. Only the job runner starts work on
another thread (a pool task, pthread_create and OpenMP included). Code is
read across lines, without comments and string literals. The check runs
in this process, once per tree state.
   interface-layers.py CHECK_SCRIPT"""
import contextlib
import importlib.machinery
import importlib.util
import io
import os
import sys
import tempfile

loader = importlib.machinery.SourceFileLoader("check_interface_layers", sys.argv[1])
spec = importlib.util.spec_from_loader(loader.name, loader)
check = importlib.util.module_from_spec(spec)
loader.exec_module(check)


def run(tree):
    """The check's status and what it wrote on stderr."""
    err = io.StringIO()
    saved = sys.argv, os.getcwd()
    sys.argv = [sys.argv[1], tree]
    try:
        with contextlib.redirect_stdout(io.StringIO()), contextlib.redirect_stderr(err):
            status = check.main()
    finally:
        sys.argv = saved[0]
        os.chdir(saved[1])
    return status, err.getvalue()


def fail(message, err=""):
    sys.stderr.write(message + "\n" + err)
    sys.exit(1)


def write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


with tempfile.TemporaryDirectory() as tree:
    src = os.path.join(tree, "src", "Interface")
    for folder in ("Shell", "Common", "Panels", "Wizards", "ProjectSetup", "PhotoViews"):
        os.makedirs(os.path.join(src, folder))

    def at(relative):
        return os.path.join(src, relative)

    def refused_at(line, folder):
        """A feature's file with the line fails, named at the line."""
        write(at(f"{folder}/Bad.cpp"), f"#include <QWidget>\n  {line}\n")
        status, err = run(tree)
        if status == 0:
            fail(f"passed in {folder}/: {line}")
        if f"src/Interface/{folder}/Bad.cpp:2: " not in err:
            fail(f"not named at its line in {folder}/: {line}", err)
        os.remove(at(f"{folder}/Bad.cpp"))

    def allowed_in_panels(text):
        write(at("Panels/Bad.cpp"), text)
        status, err = run(tree)
        if status != 0:
            fail(f"refused in Panels/: {text}", err)

    write(at("Shell/MainWindow.h"), "class MainWindow : public QMainWindow {\n    struct Options {};\n};\n")
    write(at("Shell/S.cpp"), '#include "Interface/Panels/A.h"\n#include "Interface/Common/B.h"\n')
    write(at("Panels/A.cpp"), '#include "Interface/Common/B.h"\n#include "Interface/PhotoViews/V.h"\n')
    write(at("Wizards/W.cpp"), '#include "Interface/ProjectSetup/P.h"\n')
    status, err = run(tree)
    if status != 0:
        fail("the allowed includes refused", err)

    write(at("Wizards/Bad.cpp"), '#include "Interface/Shell/MainWindow.h"\n')
    write(at("ProjectSetup/Bad.cpp"), '\n#include "Interface/Wizards/W.h"\n')
    status, err = run(tree)
    if status == 0:
        fail("crossed layers passed")
    for expected in ("src/Interface/Wizards/Bad.cpp:1: Wizards/ includes Shell/",
                     "src/Interface/ProjectSetup/Bad.cpp:2: ProjectSetup/ includes Wizards/"):
        if expected not in err:
            fail(f"not reported: {expected}", err)
    if sum(1 for line in err.splitlines() if "includes" in line) != 2:
        fail("other than two crossings reported", err)
    os.remove(at("Wizards/Bad.cpp"))
    os.remove(at("ProjectSetup/Bad.cpp"))

    # The shell may reach itself; a comment that names a pattern is no use.
    shell_only = [
        'auto* bar = window->findChild<QToolBar*>("FilesToolBar");',
        'auto* dock = window->findChild<QDockWidget *>("MeasurementsDock");',
        'mRender = dynamic_cast<RenderDocument*>(&services.context().viewport());',
        'qApp->setStyleSheet(sheet);',
        'QCoreApplication::instance()->installEventFilter(this);',
        'qobject_cast<QApplication*>(QApplication::instance())->setFont(font);',
        'auto* render = static_cast<RenderDocument*>(&services.context().viewport());',
        'auto* render = (RenderDocument*)&context.viewport();',
        'if (auto* main = qobject_cast<QMainWindow*>(window())) main->statusBar();',
        'auto* main = dynamic_cast<const QMainWindow *>(parent);',
        'auto* shell = static_cast<MainWindow*>(services.window());',
        'QWidget* bar = services.window()->findChild<QWidget*>("ToolsToolBar");',
        'auto* menus = window()->findChild<QMenuBar*>();',
        'for (auto* dialog : parent->findChildren<QDialog*>()) dialog->close();',
        'auto* shown = findChild<QObject *>(QStringLiteral("StatsWindow"));',
        'if (action->objectName() == name) return action;',
        'QWidget* top = QApplication::activeWindow();',
        'for (QWidget* w : QApplication::topLevelWidgets()) w->hide();',
        'QWidget* focus = QApplication::focusWidget();',
        'connect(qGuiApp, &QGuiApplication::lastWindowClosed, this, &X::stop);',
        'QWidget* main = parentWidget()->parentWidget();',
        'QWidget* main = parentWidget() ? parentWidget()->window() : nullptr;',
        'const QWidget* owner = window()->parentWidget();',
        'QMetaObject::invokeMethod(wizard()->parentWidget(), "close");',
        'auto* shell = static_cast<\n      MainWindow*>(services.window());',
        'auto* render = dynamic_cast<RenderDocument\n      *>(&services.context().viewport());',
        'auto* main = qobject_cast<const\n  QMainWindow*>(parent);',
    ]
    for line in shell_only:
        write(at("Shell/S.cpp"), line + "\n")
        write(at("Panels/A.cpp"), f"// not {line}\n")
        status, err = run(tree)
        if status != 0:
            fail(f"the shell or a comment refused: {line}", err)
        for folder in ("Common", "Panels"):
            refused_at(line, folder)

    # A feature may name a shell class's nested type, use its own widgets and
    # parents, and ask the application for what is no window.
    for line in [
        'Options options = Options::defaults(); auto* spin = static_cast<QSpinBox*>(widget);',
        'auto* layout = static_cast<QVBoxLayout*>(mTable->parentWidget()->layout());',
        'auto* dialog = qobject_cast<QDialog*>(parentWidget());',
        'QString name = QCoreApplication::applicationName(); QApplication::clipboard()->setText(text);',
        'const int mode = modeOf(QGuiApplication::keyboardModifiers());',
    ]:
        allowed_in_panels(f"#include <QWidget>\n  {line}\n")
    os.remove(at("Panels/Bad.cpp"))

    # Work on another thread starts only in the job runner, the shell included;
    # asking which thread runs is allowed everywhere.
    threads = [
        '#include <QtConcurrent/QtConcurrentRun>',
        'QFuture<int> future = QtConcurrent::run([] { return 1; });',
        'auto* watcher = new QFutureWatcher<LoadingResult>(this);',
        'QFutureSynchronizer<void> loads;',
        'class Loader : public QThread {',
        'auto* thread = new QThread(this);',
        'QThread* thread = QThread::create([] {});',
        'QThread worker;',
        'worker->moveToThread(thread);',
        'QThread::msleep(100);',
        'std::thread([] {}).detach();',
        'auto done = std::async(std::launch::async, [] {});',
        'class Task : public QRunnable {',
        'QThreadPool::globalInstance()->start([] {});',
        'QThreadPool::globalInstance()\n      ->tryStart(task);',
        'QThreadPool pool; pool.start(task);',
        'pthread_create(&thread, nullptr, run, nullptr);',
        '#pragma omp parallel for',
        '_Pragma("omp parallel for") for (int i = 0; i < n; ++i) {}',
        'std::\n  thread([] {}).detach();',
    ]
    write(at("Common/JobRunner.cpp"),
          "QFuture<void> future = QtConcurrent::run(work);\nauto* watcher = new QFutureWatcher<void>(receiver);\n")
    status, err = run(tree)
    if status != 0:
        fail("the job runner refused", err)
    for line in threads:
        for folder in ("Common", "Panels", "Shell"):
            refused_at(line, folder)
    for line in ['if (QThread::currentThread() != thread()) return;', 'QThread* mGuiThread = QThread::currentThread();',
                 'class QThread;', '#include <QThread>', '// QtConcurrent::run is not used here',
                 '/* not started here:\n   QThreadPool::globalInstance()->start(task); */',
                 'log(tr("std::thread is not used; #pragma omp neither"));',
                 'const char* help = R"(pthread_create(&t, nullptr, f, nullptr))";',
                 'QThreadPool::globalInstance()->releaseThread();']:
        allowed_in_panels(f"#include <QWidget>\n{line}\n")
    os.remove(at("Panels/Bad.cpp"))
print("ok")
