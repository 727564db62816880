#!/usr/bin/env python3
"""Presses buttons of a running program through the accessibility bus, as
assistive technology does:

    press-button.py <pid> <button name>...

Looks in the accessibility tree of the program with that process id for a
push button of each name in turn and runs its first action (a click).
Exits 0 once all are pressed; 1 when one did not show within a minute (a
bound for a broken run, not a timing), printing what it saw of the tree.
"""
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# Deeper than any window of ours; a bound for a broken tree.
MAX_DEPTH = 80


def walk(node, depth=0):
    if node is None or depth > MAX_DEPTH:
        return
    yield node, depth
    try:
        count = node.get_child_count()
    except GLib.Error:
        return
    for index in range(count):
        try:
            child = node.get_child_at_index(index)
        except GLib.Error:
            continue
        yield from walk(child, depth + 1)


def application(pid):
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(index)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except GLib.Error:
            continue
    return None


def describe(app):
    lines = []
    for node, depth in walk(app):
        try:
            lines.append("  " * depth + f"{node.get_role_name()} {node.get_name()!r}")
        except GLib.Error:
            pass
    return "\n".join(lines[:400])


def press(pid, name, limit):
    end = time.monotonic() + limit
    app = None
    while time.monotonic() < end:
        app = application(pid)
        for node, _ in walk(app):
            try:
                if node.get_role() == Atspi.Role.PUSH_BUTTON and node.get_name() == name:
                    Atspi.Action.do_action(node, 0)
                    return True
            except GLib.Error:
                continue
        time.sleep(0.2)
    print(f"no button {name!r} in the program {pid}'s tree:", file=sys.stderr)
    print(describe(app) if app is not None else "(the program is not on the accessibility bus)", file=sys.stderr)
    return False


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    pid = int(sys.argv[1])
    for name in sys.argv[2:]:
        if not press(pid, name, 60.0):
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
