#!/usr/bin/env python3
"""Reads the report window of process PID through AT-SPI, as a screen reader
does: every control must have a Japanese name, and the page view must read
as the text of its page in reading order, named by which page it is.
Prints what it found; exits 0 when all holds, 1 otherwise."""
import re
import sys
import time

import pyatspi

JAPANESE = re.compile("[\u3000-\u30ff\u4e00-\u9fff\uff00-\uffef]")
CONTROLS = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_SPIN_BUTTON,
    pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_DOCUMENT_FRAME,
    pyatspi.ROLE_LABEL, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_MENU, pyatspi.ROLE_SCROLL_BAR,
}


def find_application(pid, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            try:
                if app is not None and app.get_process_id() == pid and app.childCount > 0:
                    return app
            except Exception:  # an application going away while listed
                pass
        time.sleep(0.3)
    return None


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    for i in range(node.childCount):
        yield from walk(node.getChildAtIndex(i), depth + 1)


def main():
    pid = int(sys.argv[1])
    app = find_application(pid, 30)
    if app is None:
        print("no accessible application for process", pid)
        return 1
    failures = []
    document = None
    controls = 0
    for node in walk(app):
        role = node.getRole()
        showing = node.getState().contains(pyatspi.STATE_SHOWING)
        if role == pyatspi.ROLE_DOCUMENT_FRAME:
            document = node
        if role not in CONTROLS or not showing:
            continue
        name = node.name or ""
        if role == pyatspi.ROLE_LABEL and not name:
            continue  # an empty status line says nothing
        controls += 1
        print(f"{node.getRoleName()}: {name!r}")
        if not JAPANESE.search(name):
            failures.append(f"{node.getRoleName()} without a Japanese name: {name!r}")
    if controls < 15:
        failures.append(f"only {controls} controls seen")
    if document is None:
        failures.append("no document frame (the page view)")
    else:
        text = document.queryText()
        content = text.getText(0, text.characterCount)
        print(f"page view {document.name!r}: {content!r}")
        if document.name != "10 ページ中 1 ページ目":
            failures.append(f"page view named {document.name!r}")
        positions = [content.find(f"タイトル{i}") for i in range(1, 5)]
        if min(positions) < 0 or positions != sorted(positions) or "タイトル5" in content:
            failures.append("the page text is not page 1 in reading order")
    combo = [n for n in walk(app) if n.getRole() == pyatspi.ROLE_COMBO_BOX]
    if not any(n.name == "倍率" for n in combo):
        failures.append("no combo box named 倍率: " + ", ".join(repr(n.name) for n in combo))
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
