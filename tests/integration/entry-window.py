#!/usr/bin/python3
"""Another program on the desktop: a small GTK window holding one text entry. Prints "ready" once
shown, then the entry's whole text after every change, one line each ("text:" and the text).

usage: entry-window.py TITLE X Y"""

import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402


def main():
    title, x, y = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    window = Gtk.Window(title=title)
    window.set_default_size(320, 60)
    window.move(x, y)
    entry = Gtk.Entry()
    entry.connect("changed", lambda field: print("text:" + field.get_text(), flush=True))
    window.add(entry)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    print("ready", flush=True)
    Gtk.main()
    return 0


if __name__ == "__main__":
    sys.exit(main())
