#!/usr/bin/env python3
"""scripts/check-library-layers on small trees: a library includes and links
what its README's rule names and everything below those; an include or a
dependency outside the rule fails, named at its file and line, and so does
an include its target does not link, a README without a rule, and a name
that stands only in the rule's aside.
   library-layers.py CHECK_SCRIPT"""
import os
import subprocess
import sys
import tempfile

CHECK = sys.argv[1]


def write(root, path, text):
    path = os.path.join(root, path)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def library(root, name, rule, deps, source="", readme_rest=""):
    write(root, f"src/{name}/README.md", f"# {name}\n\n{rule}\n{readme_rest}")
    write(root, f"src/{name}/CMakeLists.txt", f"vesk_add_library({name} UNITY DEPS {deps} Qt5::Core)\n")
    write(root, f"src/{name}/A.cpp", source)


def tree(root):
    """Core at the bottom, Engine above it, Model above Engine; Top names
    Model, so it sees everything below."""
    library(root, "Core", "May include: the C++ standard library.", "")
    library(root, "Engine", "May include: `Core`, Eigen.", "Core", '#include "Core/C.h"\n')
    library(root, "Side", "May include: Core.", "Core")
    library(root, "Model", "May include: Engine (its results); no widget (the\nwidgets are in Top).", "Engine",
            '#include "Engine/E.h"\n')
    library(root, "Top", "May include: Model and what it may include, Qt Widgets.\nNever Side.", "Model",
            '#include "Model/M.h"\n#include "Core/C.h"\n#include <QWidget>\n')
    write(root, "src/App/README.md", "# App\n\nMay include: every library of the project.\n")
    write(root, "src/App/CMakeLists.txt", "add_executable(app main.cpp)\n")
    write(root, "src/App/main.cpp", '#include "Top/T.h"\n#include "Side/S.h"\n')


def run(root):
    result = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
    return result.returncode, result.stderr


failures = []
CASES = [
    # (what, file, text, the offence's text or None for allowed)
    ("a library included below a named one", "src/Top/B.cpp", '#include "Engine/E.h"\n', None),
    ("a library outside the rule", "src/Engine/B.cpp", '\n#include "Side/S.h"\n',
     "src/Engine/B.cpp:2: Engine includes Side/"),
    ("a library above", "src/Engine/B.cpp", '#include <Model/M.h>\n', "src/Engine/B.cpp:1: Engine includes Model/"),
    ("a name only in the rule's aside", "src/Model/B.cpp", '#include "Top/T.h"\n',
     "src/Model/B.cpp:1: Model includes Top/"),
    ("a name in a later sentence", "src/Top/B.cpp", '#include "Side/S.h"\n', "src/Top/B.cpp:1: Top includes Side/"),
    ("a dependency outside the rule", "src/Engine/CMakeLists.txt", "vesk_add_library(Engine DEPS Core Side)\n",
     "src/Engine/CMakeLists.txt: Engine depends on Side"),
    ("an include its target does not link", "src/Model/CMakeLists.txt", "vesk_add_library(Model DEPS Core)\n",
     "src/Model/A.cpp:1: Model includes Engine/ but its target does not link it"),
    ("a README without a rule", "src/Side/README.md", "# Side\n\nDepends on Core.\n",
     "src/Side/README.md: no 'May include:' rule"),
]

with tempfile.TemporaryDirectory() as root:
    tree(root)
    status, err = run(root)
    if status != 0:
        failures.append("the allowed tree refused:\n" + err)
    for what, path, text, offence in CASES:
        full = os.path.join(root, path)
        saved = open(full, encoding="utf-8").read() if os.path.exists(full) else None
        write(root, path, text)
        status, err = run(root)
        if offence is None and status != 0:
            failures.append(f"{what}: refused\n{err}")
        if offence is not None and (status == 0 or offence not in err):
            failures.append(f"{what}: not refused as '{offence}'\n{err}")
        if saved is None:
            os.remove(full)
        else:
            write(root, path, saved)

if failures:
    sys.stderr.write("\n".join(failures) + "\n")
    sys.exit(1)
print(f"{len(CASES) + 1} passed, 0 failed")
