#!/usr/bin/python3
# A Qt program that takes file drops the way Qt programs do (it accepts the action Qt proposes).
# Usage: qt-drop-target.py TITLE X Y WIDTH HEIGHT
# Prints "ready X Y WIDTH HEIGHT" (its place on the screen) once shown, then for a drop one
# "action=" line and one "uri=" line per line of the text/uri-list it received, and quits.
import sys

from PyQt5 import QtCore, QtWidgets


class DropTarget(QtWidgets.QWidget):
    def __init__(self, title):
        super().__init__()
        self.setWindowTitle(title)
        self.setAcceptDrops(True)

    def dragEnterEvent(self, event):
        if event.mimeData().hasFormat("text/uri-list"):
            event.acceptProposedAction()

    def dragMoveEvent(self, event):
        if event.mimeData().hasFormat("text/uri-list"):
            event.acceptProposedAction()

    def dropEvent(self, event):
        raw = bytes(event.mimeData().data("text/uri-list")).decode("utf-8", "replace")
        event.acceptProposedAction()
        print("action=%d" % int(event.dropAction()))
        for line in raw.split("\n"):
            line = line.strip("\r")
            if line:
                print("uri=" + line)
        sys.stdout.flush()
        QtCore.QTimer.singleShot(300, QtWidgets.QApplication.quit)

    def report(self):
        # The window manager places a window before it is mapped: once exposed, it stays put.
        handle = self.windowHandle()
        if handle is None or not handle.isExposed():
            QtCore.QTimer.singleShot(100, self.report)
            return
        origin = self.mapToGlobal(QtCore.QPoint(0, 0))
        print("ready %d %d %d %d" % (origin.x(), origin.y(), self.width(), self.height()))
        sys.stdout.flush()


def main():
    title, x, y, width, height = sys.argv[1], *map(int, sys.argv[2:6])
    app = QtWidgets.QApplication(sys.argv[:1])
    target = DropTarget(title)
    target.setGeometry(x, y, width, height)
    target.show()
    QtCore.QTimer.singleShot(300, target.report)
    QtCore.QTimer.singleShot(180000, app.quit)
    app.exec_()


main()
