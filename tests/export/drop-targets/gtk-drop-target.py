#!/usr/bin/python3
# A GTK 3 program that takes file drops the way GTK programs do (a drop destination for
# text/uri-list with the copy action).
# Usage: gtk-drop-target.py TITLE X Y WIDTH HEIGHT
# Prints "ready X Y WIDTH HEIGHT" (its place on the screen) once shown, then for a drop one
# "action=" line and one "uri=" line per line of the text/uri-list it received, and quits.
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def main():
    title, x, y, width, height = sys.argv[1], *map(int, sys.argv[2:6])
    window = Gtk.Window(title=title)
    window.set_default_size(width, height)
    window.move(x, y)
    window.connect("destroy", Gtk.main_quit)
    window.drag_dest_set(Gtk.DestDefaults.ALL, [Gtk.TargetEntry.new("text/uri-list", 0, 0)], Gdk.DragAction.COPY)

    def received(widget, context, px, py, data, info, time):
        raw = bytes(data.get_data()).decode("utf-8", "replace")
        print("action=%d" % int(context.get_selected_action()))
        for line in raw.split("\n"):
            line = line.strip("\r")
            if line:
                print("uri=" + line)
        sys.stdout.flush()
        GLib.timeout_add(300, Gtk.main_quit)

    def report():
        _, ox, oy = window.get_window().get_origin()
        allocation = window.get_allocation()
        print("ready %d %d %d %d" % (ox, oy, allocation.width, allocation.height))
        sys.stdout.flush()
        return False

    # The window manager places a window before it is mapped: once mapped, it stays put.
    window.connect("drag-data-received", received)
    window.connect("map-event", lambda *args: GLib.timeout_add(300, report) and False)
    window.show_all()
    GLib.timeout_add(180000, Gtk.main_quit)
    Gtk.main()


main()
