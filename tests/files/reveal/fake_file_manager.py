#!/usr/bin/python3
# A stand-in for the desktop's file manager on the session bus: it owns org.freedesktop.FileManager1,
# writes the URIs of each ShowItems call to the file named first, one a line, and answers the call. With
# "--fail" it answers every call with an error, as a file manager that cannot show the item does. It
# prints "ready" once it owns the name.
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.FileManager1"


class FileManager(dbus.service.Object):
    def __init__(self, bus, log, failing):
        super().__init__(bus, "/org/freedesktop/FileManager1")
        self.log = log
        self.failing = failing

    @dbus.service.method(NAME, in_signature="ass", out_signature="")
    def ShowItems(self, uris, startup_id):
        with open(self.log, "a") as out:
            for uri in uris:
                out.write(uri + "\n")
        if self.failing:
            raise dbus.exceptions.DBusException("cannot show that", name="org.example.Failed")


DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
name = dbus.service.BusName(NAME, bus)
manager = FileManager(bus, sys.argv[1], "--fail" in sys.argv[2:])
print("ready", flush=True)
GLib.MainLoop().run()
