#!/usr/bin/env python3
"""BlueZ faked on a private system bus, for the Bluetooth discovery tests.

Usage: fake_bluez.py SCENARIO_JSON
  {"bluez": true,                              # false: a bus without BlueZ
   "adapters": [{"name": "hci0", "powered": true}],
   "devices": [{"adapter": "hci0", "address": "00:11:22:33:44:55",
                "name": "TR-380", "alias": "Line 2", "paired": true,
                "uuids": ["00001101-0000-1000-8000-00805f9b34fb"]}]}
Prints the bus address on one line once everything is in place, then serves
until stdin closes or SIGTERM comes; the bus and the mock end with it.
"""
import json
import os
import signal
import subprocess
import sys

import dbus
import dbusmock

DEVICE = 'org.bluez.Device1'
ADAPTER = 'org.bluez.Adapter1'


def populate(bus, scenario):
    bluez = bus.get_object('org.bluez', '/')
    mock = dbus.Interface(bluez, 'org.bluez.Mock')
    for adapter in scenario.get('adapters', []):
        path = mock.AddAdapter(adapter['name'], adapter.get('system_name', adapter['name']))
        if not adapter.get('powered', True):
            props = dbus.Interface(bus.get_object('org.bluez', path), dbusmock.MOCK_IFACE)
            props.UpdateProperties(ADAPTER, {'Powered': dbus.Boolean(False, variant_level=1)})
    for device in scenario.get('devices', []):
        path = mock.AddDevice(device['adapter'], device['address'], device.get('name', ''))
        update = {
            'Paired': dbus.Boolean(device.get('paired', False), variant_level=1),
            'UUIDs': dbus.Array(device.get('uuids', []), signature='s', variant_level=1),
            'Alias': dbus.String(device.get('alias', device.get('name', '')), variant_level=1),
        }
        props = dbus.Interface(bus.get_object('org.bluez', path), dbusmock.MOCK_IFACE)
        props.UpdateProperties(DEVICE, update)


def main():
    scenario = json.loads(sys.argv[1]) if len(sys.argv) > 1 else {}
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    test = dbusmock.DBusTestCase
    test.start_system_bus()
    server = None
    try:
        bus = test.get_dbus(system_bus=True)
        if scenario.get('bluez', True):
            server, _ = test.spawn_server_template('bluez5', {}, stdout=subprocess.DEVNULL)
            populate(bus, scenario)
        print(os.environ['DBUS_SYSTEM_BUS_ADDRESS'], flush=True)
        sys.stdin.read()
    finally:
        if server:
            server.terminate()
            server.wait()
        test.tearDownClass()


if __name__ == '__main__':
    main()
