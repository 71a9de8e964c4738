#!/usr/bin/env python3
"""Fails when an include runs against the layers of src/.

The core layers, lowest first, each may include only itself and the layers before it:

    platform <- config <- encoder <- card <- datastore <- operations <- gui

Operations are the folders of desk actions (frontdesk, admin, app, ...): any folder of src/
that is not a named layer. They may include each other, but not in a cycle. The key interface
(keyservice) sits on top of the operations: it may use them, none of them may use it (only the
screens may). Qt Network belongs to the key interface's link alone (src/keyservice/net/): the
rest of the core links no network. Everything below
src/gui/ is the screen layer; nothing outside src/gui/ may include it, and inside it the
sub-folders follow the same rule as the operations (no cycles).

tools/ holds programs on the core: none includes a screen (src/gui). In tests/, a test program
that does not link the screens (no tolvane_gui or Qt6::Widgets in its LIBS) is a core test: none
of its sources, nor the test headers they include, includes a screen or a Qt Widgets header
(a fixture shared with core tests stays free of widgets; screen tests add them on top).

Prints every back-edge and every cycle with the file and line that make it, and exits 1 when
there is any.
"""

import os
import re
import sys
from collections import defaultdict

CORE = ["platform", "config", "encoder", "card", "datastore"]
OPERATIONS_RANK = len(CORE)
GUI_RANK = OPERATIONS_RANK + 1
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
NETWORK = re.compile(r'^\s*#\s*include\s+<(QtNetwork/|QTcp|QUdp|QHostAddress|QNetwork|QSsl|QLocalServer|QLocalSocket)')
TOP_OPERATIONS = {"keyservice"}


def unit_of(path):
    """The layer unit of a path relative to src/: 'card', 'frontdesk', 'gui/frontdesk'."""
    parts = path.split("/")
    if parts[0] == "gui":
        return "gui/" + parts[1] if len(parts) > 2 else "gui"
    return parts[0] if len(parts) > 1 else ""


def rank(unit):
    if unit.startswith("gui"):
        return GUI_RANK
    if unit in CORE:
        return CORE.index(unit)
    return OPERATIONS_RANK


def find_cycles(edges):
    """Strongly connected components with more than one unit (Tarjan)."""
    index, low, stack, on_stack, result = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in edges[v]:
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                result.append(sorted(component))

    for v in list(edges):
        if v not in index:
            visit(v)
    return result


WIDGET_LIBS = {"tolvane_gui", "Qt6::Widgets", "Qt6::PrintSupport"}
ANGLE_INCLUDE = re.compile(r'^\s*#\s*include\s+<([^>]+)>')
QT_WIDGET_MODULES = ("QtWidgets", "QtPrintSupport")


def qt_widget_headers():
    """The class headers of Qt Widgets and Qt PrintSupport (<QWidget>, <QLineEdit>, ...)."""
    names = set()
    for base in ("/usr/include/x86_64-linux-gnu/qt6", "/usr/include/qt6", "/usr/include/aarch64-linux-gnu/qt6"):
        for module in QT_WIDGET_MODULES:
            folder = os.path.join(base, module)
            if os.path.isdir(folder):
                names.update(n for n in os.listdir(folder) if n.startswith("Q") and "." not in n)
    return names


def includes_of(path):
    """(line number, quoted include, angle include) of each #include line of a file."""
    out = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m:
                out.append((number, m.group(1), None))
                continue
            m = ANGLE_INCLUDE.match(line)
            if m:
                out.append((number, None, m.group(1)))
    return out


def check_tools(repo, src):
    problems = []
    tools = os.path.join(repo, "tools")
    for folder, _, files in os.walk(tools):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, name)
            for number, quoted, _ in includes_of(path):
                if quoted and quoted.startswith("gui/") and os.path.exists(os.path.join(src, quoted)):
                    rel = os.path.relpath(path, repo)
                    problems.append(f"{rel}:{number}: a tool includes the screen {quoted}: tools are programs on the core")
    return problems


def test_programs(tests):
    """{test name: (folder, [source files], [libraries])} from the tolvane_add_test calls."""
    programs = {}
    call = re.compile(r"tolvane_add(?:_engine)?_test\(([^)]*)\)", re.S)
    for folder, _, files in os.walk(tests):
        if "CMakeLists.txt" not in files:
            continue
        with open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8") as f:
            text = re.sub(r"#[^\n]*", "", f.read())
        for m in call.finditer(text):
            words = m.group(1).split()
            if not words or words[0].startswith("$") or words[0] == "name":
                continue
            name, rest = words[0], words[1:]
            libs = rest[rest.index("LIBS") + 1:] if "LIBS" in rest else []
            sources = rest[: rest.index("LIBS")] if "LIBS" in rest else rest
            programs[name] = (folder, [s for s in sources if s.endswith((".cpp", ".h"))], libs)
    return programs


def check_tests(repo, src):
    problems = []
    tests = os.path.join(repo, "tests")
    widget_headers = qt_widget_headers()
    seen = set()

    def walk(path, chain):
        """Widget includes reached from a test file through the test headers it includes."""
        found = []
        for number, quoted, angle in includes_of(path):
            where = f"{os.path.relpath(path, repo)}:{number}"
            if angle and (angle.split("/")[0] in QT_WIDGET_MODULES or angle in widget_headers):
                found.append(f"{where}: <{angle}>")
            if not quoted:
                continue
            if quoted.startswith("gui/") and os.path.exists(os.path.join(src, quoted)):
                found.append(f"{where}: {quoted}")
                continue
            for base in (os.path.dirname(path), tests):
                candidate = os.path.normpath(os.path.join(base, quoted))
                if os.path.exists(candidate) and candidate.startswith(tests):
                    if candidate not in chain:
                        found.extend(walk(candidate, chain | {candidate}))
                    break
        return found

    for name, (folder, sources, libs) in sorted(test_programs(tests).items()):
        if WIDGET_LIBS.intersection(libs):
            continue
        for source in sources:
            path = os.path.join(folder, source)
            if not os.path.exists(path):
                continue
            for hit in walk(path, {path}):
                if (name, hit) not in seen:
                    seen.add((name, hit))
                    problems.append(f"{hit}: {name} is a core test (links no widgets) and includes a widget")
    return problems


def main():
    repo = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    root = os.path.join(repo, "src")
    problems = check_tools(repo, root) + check_tests(repo, root)
    edges = defaultdict(set)
    where = {}
    for folder, _, files in os.walk(root):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp", ".h.in")):
                continue
            path = os.path.relpath(os.path.join(folder, name), root)
            source = unit_of(path)
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    if NETWORK.match(line) and not (path.startswith("keyservice/net/") or source.startswith("gui")):
                        problems.append(f"{path}:{number}: the network is for the key interface's link (keyservice/net) only")
                    m = INCLUDE.match(line)
                    if not m or "/" not in m.group(1):
                        continue
                    target = unit_of(m.group(1))
                    if not os.path.exists(os.path.join(root, m.group(1))):
                        continue  # generated headers and the like
                    if target == source:
                        continue
                    if target in TOP_OPERATIONS and not source.startswith("gui"):
                        problems.append(f"{path}:{number}: {source} includes {m.group(1)}: only the screens use the key interface")
                        continue
                    if rank(target) > rank(source):
                        problems.append(f"{path}:{number}: {source} includes {m.group(1)} of {target}, a layer above it")
                    elif rank(target) == rank(source):
                        edges[source].add(target)
                        where.setdefault((source, target), f"{path}:{number}")
                    edges.setdefault(target, set())
    for cycle in find_cycles(edges):
        links = [f"{a} -> {b} ({where[(a, b)]})" for a in cycle for b in cycle if (a, b) in where]
        problems.append("cycle between " + ", ".join(cycle) + ": " + "; ".join(links))
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} include(s) against the layers")
        return 1
    print("layers: no back-edge, no cycle; tools and core tests include no screen")
    return 0


if __name__ == "__main__":
    sys.exit(main())
