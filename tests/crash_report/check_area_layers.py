#!/usr/bin/env python3
"""The crash-report library's areas form a layered graph: every include of a file in
crash_report/<area>/ names its own area or one its scryer_area(... DEPENDS ...) reaches, the
DEPENDS have no cycle, and no source file sits directly in crash_report/.
Usage: check_area_layers.py <repository root>. Prints each breach and exits 1 when there is one."""
import os
import re
import sys


def read_areas(library):
    areas = {}
    for name in sorted(os.listdir(library)):
        lists = os.path.join(library, name, 'CMakeLists.txt')
        if not os.path.isfile(lists):
            continue
        text = open(lists, encoding='utf-8').read()
        m = re.search(r'scryer_area\(\s*(\w+)((?:[ \t]+DEPENDS(?:[ \t]+\w+)+)?)', text)
        if m:
            words = m.group(2).split()
            areas[m.group(1)] = set(words[1:])
    return areas


def reach(areas, start, path=()):
    """Every area start depends on, directly or not; raises on a cycle."""
    if start in path:
        raise ValueError('cycle: ' + ' -> '.join(path + (start,)))
    out = set()
    for d in areas.get(start, ()):
        out.add(d)
        out |= reach(areas, d, path + (start,))
    return out


def main(root):
    library = os.path.join(root, 'crash_report')
    breaches = []
    areas = read_areas(library)
    for name in os.listdir(library):
        if name.endswith(('.cpp', '.h', '.c')):
            breaches.append(f'crash_report/{name}: a source file outside the area folders')
    for area, deps in areas.items():
        for d in deps:
            if d not in areas:
                breaches.append(f'crash_report/{area}: DEPENDS names no area "{d}"')
    try:
        allowed = {a: reach(areas, a) | {a} for a in areas}
    except ValueError as e:
        print(f'crash_report: {e}')
        return 1
    include = re.compile(r'^\s*#\s*include\s+"crash_report/(\w+)/')
    for area in areas:
        for folder, _, files in os.walk(os.path.join(library, area)):
            for f in sorted(files):
                if not f.endswith(('.cpp', '.h', '.c', '.rc')):
                    continue
                path = os.path.join(folder, f)
                for number, line in enumerate(open(path, encoding='latin-1'), 1):
                    m = include.match(line)
                    if m and m.group(1) not in allowed[area]:
                        rel = os.path.relpath(path, root)
                        breaches.append(f'{rel}:{number}: area "{area}" includes a header of "{m.group(1)}", '
                                        f'which it does not depend on')
    for b in breaches:
        print(b)
    print(f'{len(areas)} areas, {len(breaches)} breaches')
    return 1 if breaches else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else '.'))
