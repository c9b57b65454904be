#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A StatusNotifierItem host of the tests' own, on the session bus the test
started: it owns org.kde.StatusNotifierWatcher with a host registered, and
works the items that register with it as a desktop's tray would.

  sni_host.py serve ITEMS_FILE     the watcher and host; each item that
                                   registers is appended to ITEMS_FILE as
                                   "service path"
  sni_host.py property ITEM NAME   prints a property of the item
  sni_host.py tooltip ITEM         prints the tool tip's title and text
  sni_host.py call ITEM METHOD     calls Activate or ContextMenu at (0, 0) and
                                   prints how long the answer took, in ms
  sni_host.py activation-token ITEM TOKEN
                                   hands the item a Wayland activation token, as
                                   hosts on Wayland do before Activate
  sni_host.py menu ITEM            prints the exported menu, one
                                   "id<TAB>type<TAB>label" line per item, after
                                   AboutToShowGroup on its root
  sni_host.py menu-property ITEM NAME
                                   prints a property of the exported menu
  sni_host.py click ITEM ID...     sends each menu item ID a "clicked" event in
                                   one EventGroup and prints the ids not found
  sni_host.py about-to-show ITEM ID...
                                   AboutToShowGroup: prints the ids needing an
                                   update, then the ids not found
  sni_host.py get-property ITEM ID NAME
                                   GetProperty of a menu item; prints its value,
                                   or the D-Bus error's name
  sni_host.py watch-menu FILE      appends each LayoutUpdated and
                                   ItemsPropertiesUpdated that any menu on the
                                   bus sends to FILE, one line each, until ended

The menu is worked as hosts built on libdbusmenu-glib (xfce4-panel, waybar,
Ubuntu's and MATE's panels) work it: protocol version 3, events and
about-to-show sent only as EventGroup and AboutToShowGroup.

ITEM is the "service path" line from ITEMS_FILE.
"""
import sys
import time

from gi.repository import Gio, GLib

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""
ITEM_INTERFACE = "org.kde.StatusNotifierItem"
MENU_INTERFACE = "com.canonical.dbusmenu"
TIMEOUT_MS = 5000


def serve(items_file):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    items = []
    hosts = []

    def on_call(connection, sender, path, interface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            service = params.unpack()[0]
            # An item may name itself by its path only: the sender is its service.
            if service.startswith("/"):
                service, item_path = sender, service
            else:
                item_path = "/StatusNotifierItem"
            items.append(service)
            with open(items_file, "a") as out:
                out.write(f"{service} {item_path}\n")
            connection.emit_signal(None, path, interface, "StatusNotifierItemRegistered",
                                   GLib.Variant("(s)", (service,)))
        elif method == "RegisterStatusNotifierHost":
            hosts.append(params.unpack()[0])
            connection.emit_signal(None, path, interface, "StatusNotifierHostRegistered", None)
        invocation.return_value(None)

    def on_get(connection, sender, path, interface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", items)
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", bool(hosts))
        return GLib.Variant("i", 0)

    node = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML)
    bus.register_object("/StatusNotifierWatcher", node.interfaces[0], on_call, on_get, None)
    # The host that shows the items is this process itself.
    hosts.append(f"org.kde.StatusNotifierHost-{GLib.get_real_time()}")
    reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "RequestName", GLib.Variant("(su)", ("org.kde.StatusNotifierWatcher", 4)),
                          GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, TIMEOUT_MS, None)
    if reply.unpack()[0] != 1:
        sys.exit("sni_host: the watcher's name is taken")
    print("ready", flush=True)
    GLib.MainLoop().run()


def call(item, interface, method, args, reply_type=None):
    service, path = item.split(" ", 1)
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    return bus.call_sync(service, path, interface, method, args,
                         GLib.VariantType(reply_type) if reply_type else None,
                         Gio.DBusCallFlags.NONE, TIMEOUT_MS, None)


def item_property(item, name):
    reply = call(item, "org.freedesktop.DBus.Properties", "Get",
                 GLib.Variant("(ss)", (ITEM_INTERFACE, name)), "(v)")
    return reply.unpack()[0]


def menu_item(item):
    service, _ = item.split(" ", 1)
    return f"{service} {item_property(item, 'Menu')}"


def menu_call(item, method, args, reply_type):
    return call(menu_item(item), MENU_INTERFACE, method, args, reply_type).unpack()


def watch_menu(out_file):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def on_signal(connection, sender, object_path, interface, signal, params):
        with open(out_file, "a") as out:
            if signal == "LayoutUpdated":
                revision, parent = params.unpack()
                out.write(f"LayoutUpdated {revision} {parent}\n")
            elif signal == "ItemsPropertiesUpdated":
                updated, removed = params.unpack()
                for item_id, properties in updated:
                    label = properties.get("label", properties.get("type", ""))
                    out.write(f"ItemsPropertiesUpdated {item_id} {label}\n")

    bus.signal_subscribe(None, MENU_INTERFACE, None, None, None, Gio.DBusSignalFlags.NONE,
                         on_signal)
    print("ready", flush=True)
    GLib.MainLoop().run()


def main():
    command = sys.argv[1]
    if command == "serve":
        serve(sys.argv[2])
    elif command == "property":
        print(item_property(sys.argv[2], sys.argv[3]))
    elif command == "tooltip":
        _, _, title, text = item_property(sys.argv[2], "ToolTip")
        print(title)
        print(text)
    elif command == "call":
        start = time.monotonic()
        call(sys.argv[2], ITEM_INTERFACE, sys.argv[3], GLib.Variant("(ii)", (0, 0)))
        print(round((time.monotonic() - start) * 1000))
    elif command == "activation-token":
        call(sys.argv[2], ITEM_INTERFACE, "ProvideXdgActivationToken",
             GLib.Variant("(s)", (sys.argv[3],)))
    elif command == "menu":
        menu_call(sys.argv[2], "AboutToShowGroup", GLib.Variant("(ai)", ([0],)), "(aiai)")
        revision, layout = menu_call(sys.argv[2], "GetLayout", GLib.Variant("(iias)", (0, -1, [])),
                                     "(u(ia{sv}av))")
        for child_id, properties, _ in layout[2]:
            kind = properties.get("type", "standard")
            print(f"{child_id}\t{kind}\t{properties.get('label', '')}")
    elif command == "menu-property":
        print(call(menu_item(sys.argv[2]), "org.freedesktop.DBus.Properties", "Get",
                   GLib.Variant("(ss)", (MENU_INTERFACE, sys.argv[3])), "(v)").unpack()[0])
    elif command == "click":
        events = [(int(item_id), "clicked", GLib.Variant("i", 0), int(time.time()))
                  for item_id in sys.argv[3:]]
        (not_found,) = menu_call(sys.argv[2], "EventGroup", GLib.Variant("(a(isvu))", (events,)),
                                 "(ai)")
        for item_id in not_found:
            print(item_id)
    elif command == "about-to-show":
        ids = [int(item_id) for item_id in sys.argv[3:]]
        updates, not_found = menu_call(sys.argv[2], "AboutToShowGroup",
                                       GLib.Variant("(ai)", (ids,)), "(aiai)")
        print(" ".join(map(str, updates)))
        print(" ".join(map(str, not_found)))
    elif command == "get-property":
        try:
            (value,) = menu_call(sys.argv[2], "GetProperty",
                                 GLib.Variant("(is)", (int(sys.argv[3]), sys.argv[4])), "(v)")
            print(value)
        except GLib.Error as error:
            print(Gio.DBusError.get_remote_error(error))
    elif command == "watch-menu":
        watch_menu(sys.argv[2])
    else:
        sys.exit(f"sni_host: no command {command}")


if __name__ == "__main__":
    main()
