#!/usr/bin/python3
"""A desktop drop target, as a GTK-based DAW's track area is: a GTK 3 window that accepts
text/uri-list drops over XDND and turns each URI into a path with GLib, as such hosts do.

    drop-target.py OUTPUT X Y WIDTH HEIGHT

Once the window is on screen it writes OUTPUT.ready with its position and size on screen as
JSON. While a drag moves over it, once it has answered the drag source, it makes OUTPUT.over.
Each drop then appends one JSON line to OUTPUT: "uris", the URIs exactly as received, and
"paths", one entry per URI: {"path": ...} when GLib accepted it, {"error": ...} when not.
"""

import json
import os
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def decode(uri):
    try:
        path, _host = GLib.filename_from_uri(uri)
    except GLib.Error as error:
        return {"error": error.message}
    # The exact bytes on disk, read back as UTF-8: a mismatch shows as replacement characters.
    return {"path": os.fsencode(path).decode("utf-8", errors="replace")}


def received(_widget, context, _x, _y, data, _info, time, output):
    raw = data.get_data() or b""
    uris = [line for line in raw.decode("utf-8", errors="replace").split("\r\n") if line and not line.startswith("#")]
    record = {"uris": uris, "paths": [decode(uri) for uri in uris]}
    with open(output, "a", encoding="utf-8") as f:
        f.write(json.dumps(record, ensure_ascii=False) + "\n")


def dragged_over(widget, _context, _x, _y, _time, output):
    # GTK has answered the source by now; the answer leaves for the X server before the file says
    # so, so a release made after the file appears reaches the source after the answer.
    widget.get_display().flush()
    with open(output + ".over", "w", encoding="utf-8"):
        pass
    return True


def announce(window, _event, output):
    x, y = window.get_window().get_origin()[1:]
    width, height = window.get_size()
    with open(output + ".part", "w", encoding="utf-8") as f:
        json.dump({"x": x, "y": y, "width": width, "height": height}, f)
    os.replace(output + ".part", output + ".ready")
    return False


def main():
    output = sys.argv[1]
    x, y, width, height = (int(v) for v in sys.argv[2:6])

    window = Gtk.Window(title="Drop target")
    window.set_default_size(width, height)
    window.move(x, y)
    window.drag_dest_set(Gtk.DestDefaults.ALL, [Gtk.TargetEntry.new("text/uri-list", 0, 0)],
                         Gdk.DragAction.COPY)
    window.connect("drag-data-received", received, output)
    window.connect("drag-motion", dragged_over, output)
    window.connect("map-event", announce, output)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
