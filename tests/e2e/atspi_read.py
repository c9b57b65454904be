# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads the program's windows as a screen reader does, through AT-SPI.

  atspi_read.py tree APP        every showing element: depth, role, name, text, value
  atspi_read.py unnamed APP     showing elements without a name (exit 1 if any)
  atspi_read.py extents APP ROLE NAME [CHILD]   "x y width height" on the screen of that
                                            element, or of its child numbered CHILD (from 0)
  atspi_read.py word-at-end APP ROLE NAME   "start end word": the word at the end of that
                                            element's text, asked as a screen reader asks it
  atspi_read.py windows APP      every window of the application, shown or not: role and name
  atspi_read.py menu APP SECONDS        waits for a pop-up menu to open and prints its lines
  atspi_read.py activated APP SECONDS   waits for a window of the application to be told to be
                                        the active window and prints "role|name" of it

Run with Debian's /usr/bin/python3, which has pyatspi.
"""
import sys

import pyatspi
from gi.repository import GLib

# Holders that say nothing of their own: a screen reader passes over them.
SILENT_ROLES = {"filler", "separator", "application"}


def application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == name:
            return app
    sys.exit(f"no application {name} on the accessibility bus")


def text_of(element):
    try:
        return element.queryText().getText(0, -1)
    except NotImplementedError:
        return ""


def value_of(element):
    try:
        value = element.queryValue()
        return f"{value.currentValue:g} of {value.minimumValue:g}..{value.maximumValue:g}"
    except NotImplementedError:
        return ""


def showing(root):
    """Every showing element under root, with its depth."""
    stack = [(root, 0)]
    while stack:
        element, depth = stack.pop()
        if element is None:
            continue
        if depth > 0 and not element.getState().contains(pyatspi.STATE_SHOWING):
            continue
        yield element, depth
        for i in reversed(range(element.childCount)):
            stack.append((element.getChildAtIndex(i), depth + 1))


def main():
    command, app_name = sys.argv[1], sys.argv[2]
    if command == "menu":
        wait_for_menu(app_name, float(sys.argv[3]))
        return
    if command == "activated":
        wait_for_activation(app_name, float(sys.argv[3]))
        return
    app = application(app_name)
    if command == "tree":
        for element, depth in showing(app):
            print(f"{depth}|{element.getRoleName()}|{element.name}|{text_of(element)}|{value_of(element)}")
    elif command == "unnamed":
        unnamed = [f"{e.getRoleName()} at depth {d}" for e, d in showing(app)
                   if e.getRoleName() not in SILENT_ROLES and not e.name.strip()]
        print("\n".join(unnamed))
        sys.exit(1 if unnamed else 0)
    elif command == "extents":
        role, name = sys.argv[3], sys.argv[4]
        for element, _ in showing(app):
            if element.getRoleName() == role and element.name == name:
                if len(sys.argv) > 5:
                    element = element.getChildAtIndex(int(sys.argv[5]))
                    if element is None:
                        sys.exit(f"{role} {name!r} has no child {sys.argv[5]}")
                box = element.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                print(box.x, box.y, box.width, box.height)
                return
        sys.exit(f"no {role} named {name!r}")
    elif command == "word-at-end":
        role, name = sys.argv[3], sys.argv[4]
        for element, _ in showing(app):
            if element.getRoleName() == role and element.name == name:
                text = element.queryText()
                word, start, end = text.getTextAtOffset(text.characterCount,
                                                        pyatspi.TEXT_BOUNDARY_WORD_START)
                print(start, end, word)
                return
        sys.exit(f"no {role} named {name!r}")
    elif command == "windows":
        for i in range(app.childCount):
            window = app.getChildAtIndex(i)
            print(f"{window.getRoleName()}|{window.name}")
    else:
        sys.exit(f"no command {command}")


def wait_for_menu(app_name, seconds):
    """Prints the name and lines of the first pop-up menu of the application shown from now on."""
    found = []

    def on_showing(event):
        menu = event.source
        if (event.detail1 == 1 and menu.getRoleName() == "popup menu"
                and event.host_application.name == app_name and not found):
            found.append(menu.name)
            for i in range(menu.childCount):
                line = menu.getChildAtIndex(i)
                found.append(f"{line.getRoleName()}|{line.name}")
            pyatspi.Registry.stop()

    pyatspi.Registry.registerEventListener(on_showing, "object:state-changed:showing")
    GLib.timeout_add(int(seconds * 1000), pyatspi.Registry.stop)
    print("listening", flush=True)
    pyatspi.Registry.start()
    if not found:
        sys.exit("no menu opened")
    print("\n".join(found), flush=True)


def wait_for_activation(app_name, seconds):
    """Prints role and name of the first window of the application told to be active from now on."""
    found = []

    def on_activate(event):
        if event.host_application.name == app_name and not found:
            found.append(f"{event.source.getRoleName()}|{event.source.name}")
            pyatspi.Registry.stop()

    pyatspi.Registry.registerEventListener(on_activate, "window:activate")
    GLib.timeout_add(int(seconds * 1000), pyatspi.Registry.stop)
    print("listening", flush=True)
    pyatspi.Registry.start()
    if not found:
        sys.exit("no window activated")
    print(found[0], flush=True)


if __name__ == "__main__":
    main()
