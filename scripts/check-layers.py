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
sub-folders follow the same rule as the operations (no cycles). Prints every back-edge and
every cycle with the file and line that make it, and exits 1 when there is any.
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


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    root = os.path.normpath(root)
    problems = []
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
    print("layers: no back-edge, no cycle")
    return 0


if __name__ == "__main__":
    sys.exit(main())
