'''systemd-logind as python-dbusmock's logind template plays it, on a system whose policy lets no
program hold off the suspend of a closed lid: every lock that names handle-lid-switch is refused.'''

import dbus

from dbusmock.templates import logind
from dbusmock.templates.logind import *  # noqa: F401,F403 pylint: disable=wildcard-import,unused-wildcard-import


@dbus.service.method(logind.MAIN_IFACE, in_signature='ssss', out_signature='h')
def Inhibit(self, what, who, why, mode):  # pylint: disable=function-redefined
    if 'handle-lid-switch' in what.split(':'):
        raise dbus.exceptions.DBusException('Access denied to handle-lid-switch',
                                            name='org.freedesktop.DBus.Error.AccessDenied')
    return logind.Inhibit(self, what, who, why, mode)
