#!/usr/bin/env python3
"""Writes cmake/unity-groups.cmake: the source files that compile together.

The ci build compiles each group of a library or test executable as one
translation unit (DRAVIK_UNITY), so the headers every file includes
(GoogleTest, Qt, nlohmann-json, fmt, the areas' own) and the sanitizers'
instrumentation of their templates are compiled once per group instead of
once per file. Files keep private helpers with the same names (kNow, GB,
folder()); this script puts together only files that compile together: it
tries groups of up to --size files in name order and moves a file that
fails to compile beside the others into a later group.

Run from the source folder after `cmake --preset ci`:
    scripts/unity-groups.py [--size N] [--jobs N] [--only REGEX]
--only regroups the targets it matches and keeps the others' groups.
A file that no group names (a new one) compiles on its own.
"""
import argparse, collections, json, os, re, shlex, subprocess, sys, tempfile
from concurrent.futures import ThreadPoolExecutor

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = os.path.join(root, 'build', 'ci')
output = os.path.join(root, 'cmake', 'unity-groups.cmake')


def targets(only):
    """{target: [(file, compile arguments)]} of the areas and their tests."""
    out = collections.defaultdict(list)
    for entry in json.load(open(os.path.join(build, 'compile_commands.json'))):
        args = shlex.split(entry['command'])
        target = os.path.basename(args[args.index('-o') + 1].split('.dir/')[0])
        path = entry['file']
        if not re.fullmatch(only, target):
            continue
        if path.startswith(os.path.join(build, '') ) and '/unity/' in path:
            # A group of an earlier run: its files, with the same flags.
            members = [os.path.normpath(os.path.join(os.path.dirname(path), m))
                       for m in re.findall(r'#include "([^"]+)"', open(path).read())]
        elif re.match(re.escape(root) + r'/(src|tests)/', path):
            members = [path]
        else:
            continue
        i = args.index('-o')
        flags = [a for a in args[1:i] + args[i + 2:] if a not in ('-c', path)]
        for member in members:
            text = open(member, encoding='utf-8').read()
            # moc runs over a file of its own; it keeps its own translation unit.
            if 'Q_OBJECT' not in text and '.moc"' not in text and 'moc_' not in text:
                out[target].append((member, [args[0]] + flags))
    for target, files in out.items():
        # A file with flags of its own (a definition only it gets) stays alone.
        common = collections.Counter(tuple(f) for _, f in files).most_common(1)[0][0]
        out[target] = [(p, f) for p, f in files if tuple(f) == common]
    return out


def failing(files, flags):
    """The files of a group that the compiler names in an error."""
    with tempfile.NamedTemporaryFile('w', suffix='.cpp', delete=False) as unit:
        unit.write(''.join('#include "%s"\n' % f for f in files))
    try:
        run = subprocess.run(flags + ['-Wno-subobject-linkage', '-fsyntax-only', unit.name],
                             cwd=build, capture_output=True, text=True)
    finally:
        os.unlink(unit.name)
    if run.returncode == 0:
        return []
    named = [f for f in files if re.search(re.escape(f) + r':\d+:\d+: error', run.stderr)]
    # An error in a shared header: drop the last file and try again.
    return named or files[-1:]


def group(files, size):
    if not files:
        return []
    flags = files[0][1]
    pool, groups = sorted(f for f, _ in files), []
    while len(pool) > 1:
        batches, pool = [pool[i:i + size] for i in range(0, len(pool), size)], []
        for batch in batches:
            while len(batch) > 1:
                bad = failing(batch, flags)
                if not bad:
                    break
                # Keep the first file; the others it clashed with go on.
                bad = [f for f in bad if f != batch[0]] or batch[-1:]
                batch = [f for f in batch if f not in bad]
                pool += bad
            if len(batch) > 1:
                groups.append(batch)
        pool.sort()
    return groups


def existing():
    groups, target = {}, None
    if os.path.exists(output):
        for line in open(output):
            if line.startswith('set(DRAVIK_UNITY_GROUPS_'):
                target = line.strip()[len('set(DRAVIK_UNITY_GROUPS_'):]
                groups[target] = []
            elif line.startswith('  "') and target:
                groups[target].append(line.strip().strip('"').split(' '))
    return groups


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--size', type=int, default=10)
    parser.add_argument('--jobs', type=int, default=4)
    # The test support libraries are small and shared: one unit per file.
    parser.add_argument('--only', default=r'dravik_(?!\w*test_(support|main)$)\w+')
    options = parser.parse_args()
    found = targets(options.only)
    results = {t: g for t, g in existing().items() if not re.fullmatch(options.only, t)}
    with ThreadPoolExecutor(options.jobs) as pool:
        grouped = pool.map(lambda t: group(found[t], options.size), found)
        for target, groups in zip(found, grouped):
            results[target] = [[os.path.relpath(f, root) for f in g] for g in groups]
    lines = ['# Written by scripts/unity-groups.py: the files each target compiles as',
             '# one translation unit in the ci build (DRAVIK_UNITY), relative to the',
             '# source folder. A file no group names compiles on its own; run the',
             '# script again when a group stops compiling or many files were added.']
    for target in sorted(results):
        if not results[target]:
            continue
        lines.append('set(DRAVIK_UNITY_GROUPS_%s' % target)
        lines += ['  "%s"' % ' '.join(g) for g in results[target]]
        lines.append(')')
    open(output, 'w').write('\n'.join(lines) + '\n')
    print(sum(len(g) for r in results.values() for g in r), 'files in',
          sum(len(r) for r in results.values()), 'groups', file=sys.stderr)


if __name__ == '__main__':
    main()
