#!/usr/bin/env python3
"""The folders' notes as a rule. Each source folder's README says, on its "May use:" line, what the folder's code may include. Fails
on a quoted include of a header of the program's own that lies outside the folder and outside what its
note allows."""
import os, re, sys

root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCES = ('.cpp', '.h')
TOP = ('app', 'core')

def folders():
    for top in TOP:
        for d, _, files in os.walk(os.path.join(root, top)):
            if 'README.md' in files and any(f.endswith(SOURCES) for f in files):
                yield os.path.relpath(d, root)

def headers():
    found = {}
    for top in TOP:
        for d, _, files in os.walk(os.path.join(root, top)):
            for f in files:
                if f.endswith('.h'):
                    found.setdefault(f, set()).add(os.path.relpath(d, root))
    return found

def allowed(folder):
    note = os.path.join(root, folder, 'README.md')
    if not os.path.exists(note):
        return None
    text = open(note, encoding='utf-8').read()
    m = re.search(r'May use:(.*?)(?:\n\n|\Z)', text, re.S)
    if not m:
        return None
    words = re.split(r'\bUsed by\b', m.group(1))[0]
    allow = set(re.findall(r'\b((?:app|core)(?:/[a-z_]+)*)', words))
    if re.search(r'every app folder', words):
        allow.add('app')
    return allow

def inside(path, prefix):
    return path == prefix or path.startswith(prefix + '/')

def main():
    where = headers()
    problems = []
    for folder in folders():
        allow = allowed(folder)
        if allow is None:
            problems.append(f'{folder}/README.md: no "May use:" line')
            continue
        # A platform room may use what its parent folder may, and the parent's headers.
        if os.path.basename(os.path.dirname(folder)) == 'platform' or folder.endswith(('/posix', '/windows')):
            parent = os.path.dirname(folder)
            allow |= (allowed(parent) or set()) | {parent}
        for f in os.listdir(os.path.join(root, folder)):
            if not f.endswith(SOURCES):
                continue
            for n, line in enumerate(open(os.path.join(root, folder, f), encoding='utf-8'), 1):
                m = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
                if not m or m.group(1).startswith(('ui_', 'moc_')):
                    continue
                name = os.path.basename(m.group(1))
                homes = where.get(name)
                if not homes:
                    continue  # not one of the program's own headers
                if any(h == folder or any(inside(h, a) for a in allow) for h in homes):
                    continue
                # Files of a platform room are the interfaces' implementations: its parent's are its own.
                if any(h == os.path.dirname(folder) for h in homes):
                    continue
                problems.append(f'{folder}/{f}:{n}: includes {m.group(1)} ({", ".join(sorted(homes))}), '
                                f'which its README does not allow')
    for p in problems:
        print(p)
    print(f'{len(problems)} includes outside the folders\' notes')
    return 1 if problems else 0

sys.exit(main())
