#!/usr/bin/env python3
"""Checks the #include lines of the sources against the library graph.

The graph is the one the build makes (CMake writes it to
<build>/library-graph.txt): per source folder its target and the engine and
game libraries that target links. A file may include headers of its own
folder and of the libraries its target builds on (directly or through
others). Besides that:

- nothing under engine/ includes a game or test header, and no engine
  library links a game library;
- the libraries form no cycle;
- every source folder under engine/ and every game folder has a library;
- every component type a library defines (ENGINE_REGISTER_COMPONENT) is
  registered by that library's Register.cpp (or, for a type local to one
  file, by that file), and nothing registers from a static initialiser.

Exits 1 and lists every fault found.
"""
import argparse
import os
import re
import sys

GAME_FOLDERS = ["core", "services", "online", "vehicles", "ghosts", "world", "ads", "menus", "level", "app"]
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
COMPONENT = re.compile(r"^\s*ENGINE_REGISTER_COMPONENT\((\w+)\)", re.M)
# A namespace-scope flag set by running a lambda: registration at static
# initialisation, which only happens when something else pulls the file in.
STATIC_INIT = re.compile(r"^\s*(\[\[maybe_unused\]\]\s*)?(static\s+)?const\s+bool\s+\w+\s*=\s*\[", re.M)


def read_graph(path):
    folders = {}  # folder -> target
    links = {}  # target -> direct library links
    provides = {}  # target -> source stems built from other folders
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) < 3:
                continue
            folder, target, kind, rest = parts[0], parts[1], parts[2], parts[3:]
            if kind == "links":
                if folder != "-":
                    folders[folder] = target
                links[target] = rest
            elif kind == "provides":
                provides[target] = set(rest)
    return folders, links, provides


def closure(target, links):
    seen, todo = set(), [target]
    while todo:
        for dep in links.get(todo.pop(), []):
            if dep not in seen:
                seen.add(dep)
                todo.append(dep)
    return seen


def find_cycle(links):
    state = {}

    def visit(node, path):
        state[node] = 1
        for dep in links.get(node, []):
            if state.get(dep) == 1:
                return path + [node, dep]
            if dep not in state:
                found = visit(dep, path + [node])
                if found:
                    return found
        state[node] = 2
        return None

    for node in sorted(links):
        if node not in state:
            found = visit(node, [])
            if found:
                return found[found.index(found[-1]):]
    return None


def module_folders(root):
    """Source folders that must have a library: engine/<module> and the game folders."""
    out = []
    engine = os.path.join(root, "engine")
    for name in sorted(os.listdir(engine)):
        if os.path.isdir(os.path.join(engine, name)):
            out.append("engine/" + name)
    out += [d for d in GAME_FOLDERS if os.path.isdir(os.path.join(root, d))]
    return out


def owner(path, folders):
    best = None
    for folder in folders:
        if path.startswith(folder + "/") and (best is None or len(folder) > len(best)):
            best = folder
    return best


def sources(root, folder):
    for dirpath, _, files in os.walk(os.path.join(root, folder)):
        for name in sorted(files):
            if name.endswith((".cpp", ".h")):
                yield os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True, help="source tree")
    parser.add_argument("--graph", required=True, help="library-graph.txt from the build")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    folders, links, provides = read_graph(args.graph)
    faults = []

    modules = module_folders(root)
    for folder in modules:
        if folder not in folders and any(sources(root, folder)):
            faults.append(f"{folder}/: no library builds it (add a CMakeLists.txt that makes one)")
    for folder, target in sorted(folders.items()):
        if folder.startswith("engine/"):
            for dep in links.get(target, []):
                if not dep.startswith("engine_"):
                    faults.append(f"{target} (engine) links the game library {dep}")
    cycle = find_cycle(links)
    if cycle:
        faults.append("the libraries link in a cycle: " + " -> ".join(cycle))

    known = sorted(set(modules) | set(folders))
    for folder, target in sorted(folders.items()):
        reach = closure(target, links)
        stems = set()
        for lib in reach | {target}:
            stems |= provides.get(lib, set())
        is_engine = folder.startswith("engine/")
        is_test = folder.startswith(("tests/", "bench/"))
        for path in sources(root, folder):
            if owner(path, folders) != folder:
                continue  # belongs to a nested folder with its own target
            text = open(os.path.join(root, path), encoding="utf-8", errors="replace").read()
            for lineno, include in ((text.count("\n", 0, m.start()) + 1, m.group(1)) for m in INCLUDE.finditer(text)):
                where = f"{path}:{lineno}: #include \"{include}\""
                if "/" not in include:
                    continue  # beside the file
                if include.startswith(("tests/", "bench/")):
                    if not is_test:
                        faults.append(f"{where}: only tests include test headers")
                    continue
                inc = owner(include, known)
                if inc is None or inc == folder:
                    continue
                if is_engine and not inc.startswith("engine/"):
                    faults.append(f"{where}: engine/ includes a game header")
                    continue
                inc_target = folders.get(inc)
                if inc_target in reach or include.rsplit(".", 1)[0] in stems:
                    continue
                faults.append(f"{where}: {target} does not build on {inc_target or inc + '/ (no library)'}")

    # Component types are known to scenes only once their library registers them.
    for folder in modules:
        if folder not in folders or folder == "app":
            continue
        register = os.path.join(root, folder, "Register.cpp")
        listed = open(register).read() if os.path.exists(register) else ""
        for path in sources(root, folder):
            text = open(os.path.join(root, path), encoding="utf-8", errors="replace").read()
            for m in STATIC_INIT.finditer(text):
                lineno = text.count("\n", 0, m.start()) + 1
                faults.append(f"{path}:{lineno}: registers from a static initialiser; call it from {folder}/Register.cpp")
            for m in COMPONENT.finditer(text):
                needle = re.compile(r"\bRegister\((\w+::)*%s::StaticType\(\)\)" % m.group(1))
                if not needle.search(listed) and not needle.search(text):
                    faults.append(f"{path}: component {m.group(1)} is not registered by {folder}/Register.cpp")

    for fault in faults:
        print(fault)
    if faults:
        print(f"depcheck: {len(faults)} fault(s)")
        return 1
    print(f"depcheck: {len(folders)} folders follow the library graph")
    return 0


if __name__ == "__main__":
    sys.exit(main())
