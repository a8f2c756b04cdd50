#!/usr/bin/env bash
# scripts/check-interface-layers on small trees: the shell may include any
# folder and a feature Common/ and the folders below it; a feature that
# includes the shell or another feature fails, named with its line. Only the
# shell looks tool bars and docks up, downcasts the viewport or uses the
# application object; elsewhere each fails, named with its line.
set -euo pipefail
script="$1"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/src/Interface/{Shell,Common,Panels,Wizards,ProjectSetup,PhotoViews}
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
echo ok
