#!/usr/bin/env python3
"""The route file's mode, owner, group and extended attributes across a run
of the built vorla on a directory drive, as the superuser and as the user
nobody (by setpriv, when this runs as root): a replaced route file keeps
the old one's mode and extended attributes (user.* and the access ACL), and
its owner and group where the process may set them; where it may not set
the group, the group's permissions are dropped. A route file DOS may not
delete (mode 444) stays, and the new file the run leaves gets the mode the
umask gives.

Usage: kept_attributes_test.py VORLA
"""

import errno
import os
import shutil
import struct
import subprocess
import sys
import tempfile

from route_drive import REPLACED, RouteDrive, make_route_text, report, skip

NOBODY = 65534
UMASK = 0o022
USER_NOTE = "user.route-note"
ACCESS_ACL = "system.posix_acl_access"
DEFAULT_ACL = "system.posix_acl_default"

failures = []


def access_acl(owner, named_user, named, other):
    """A POSIX access ACL as the kernel keeps it in its extended attribute:
    the owner, one named user and the others, with the named user's
    permissions as the mask and none for the group."""
    entries = [(0x01, owner, 0xFFFFFFFF), (0x02, named, named_user), (0x04, 0, 0xFFFFFFFF),
               (0x10, named, 0xFFFFFFFF), (0x20, other, 0xFFFFFFFF)]
    return struct.pack("<I", 2) + b"".join(struct.pack("<HHI", *entry) for entry in entries)


# Each case: its name; whether vorla runs as nobody; the route file's mode,
# owner and group; the drive directory's set-group-ID group, or None; the
# extended attributes on the route file; and the mode, owner and group the
# route file has afterwards. A mode of None afterwards: the route file stays
# (DOS may not delete it).
ROOT_CASES = [
    ("600 of another user", False, 0o600, 1000, 1000, None, {}, 0o600, 1000, 1000),
    ("640 of another user and group", False, 0o640, 1000, 1001, None, {}, 0o640, 1000, 1001),
    ("664 of root and a group", False, 0o664, 0, 1001, None, {}, 0o664, 0, 1001),
    ("444, which DOS may not delete", False, 0o444, 1000, 1000, None, {}, None, None, None),
    ("640 in a set-group-ID directory of another group", False, 0o640, 1000, 1003, 1002, {},
     0o640, 1000, 1003),
    ("600 with an ACL and a user attribute", False, 0o600, 1000, 1000, None,
     {ACCESS_ACL: access_acl(6, 1234, 4, 0), USER_NOTE: b"kept"}, 0o640, 1000, 1000),
    # The directory's default ACL would give the new file an ACL of its own.
    ("600 without an ACL in a directory with a default ACL", False, 0o600, 1000, 1000, None,
     {ACCESS_ACL: None}, 0o600, 1000, 1000),
]
USER_CASES = [
    ("600", True, 0o600, NOBODY, NOBODY, None, {}, 0o600, NOBODY, NOBODY),
    ("640", True, 0o640, NOBODY, NOBODY, None, {}, 0o640, NOBODY, NOBODY),
    ("664", True, 0o664, NOBODY, NOBODY, None, {}, 0o664, NOBODY, NOBODY),
    ("444, which DOS may not delete", True, 0o444, NOBODY, NOBODY, None, {}, None, None, None),
    ("640 of a group the user is not in", True, 0o640, NOBODY, 0, None, {}, 0o600, NOBODY,
     NOBODY),
    ("640 in a set-group-ID directory of a group the user is not in", True, 0o640, NOBODY,
     NOBODY, 0, {}, 0o640, NOBODY, NOBODY),
    ("600 with an ACL and a user attribute", True, 0o600, NOBODY, NOBODY, None,
     {ACCESS_ACL: access_acl(6, 1234, 4, 0), USER_NOTE: b"kept"}, 0o640, NOBODY, NOBODY),
]


def attributes_of(path, names):
    found = {}
    for name in names:
        try:
            found[name] = os.getxattr(path, name)
        except OSError:
            pass
    return found


def run_case(vorla, scratch, case):
    (name, as_nobody, mode, uid, gid, setgid_group, xattrs, after_mode, after_uid,
     after_gid) = case
    label = "%s%s" % ("as nobody: " if as_nobody else "as root: ", name)
    drive = RouteDrive(os.path.join(scratch, "c%d" % len(os.listdir(scratch))),
                       make_route_text(2000, 7))
    os.chmod(drive.root, 0o755)
    if as_nobody:
        for directory in (drive.root, os.path.join(drive.root, "zul"), drive.system):
            os.chown(directory, NOBODY, NOBODY)
    if setgid_group is not None:
        os.chown(drive.system, -1, setgid_group)
        os.chmod(drive.system, 0o2777 if as_nobody else 0o2775)
    os.chown(drive.route, uid, gid)
    os.chmod(drive.route, mode)
    for attribute, value in xattrs.items():
        try:
            if value is None:
                # None: the attribute the route file lacks, given to its
                # directory as its default ACL.
                os.setxattr(drive.system, DEFAULT_ACL, access_acl(7, 1234, 7, 5))
            else:
                os.setxattr(drive.route, attribute, value)
        except OSError as error:
            if error.errno in (errno.ENOTSUP, errno.EOPNOTSUPP):
                print("%s: skipped, the file system has no %s" % (label, attribute))
                return
            raise
    before = attributes_of(drive.route, xattrs)
    command = [vorla, *drive.args()]
    if as_nobody:
        command = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups",
                   *command]
    result = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, preexec_fn=lambda: os.umask(UMASK))
    state = drive.state()
    if after_mode is None:
        # Refused by DOS: the route file as it was, the new file with the
        # umask's mode.
        if result.returncode == 0 or not state.startswith("intact"):
            failures.append("%s: ended with %d and left %s" % (label, result.returncode, state))
            return
        new_mode = os.stat(drive.new).st_mode & 0o7777
        if new_mode != 0o666 & ~UMASK:
            failures.append("%s: hroute.new has mode %o" % (label, new_mode))
        return
    if result.returncode != 0 or state != REPLACED:
        failures.append("%s: ended with %d and left %s (%s)" %
                        (label, result.returncode, state, result.stderr.decode().strip()))
        return
    status = os.stat(drive.route)
    got = (status.st_mode & 0o7777, status.st_uid, status.st_gid)
    if got != (after_mode, after_uid, after_gid):
        failures.append("%s: hroute.sys is %o %d:%d, expected %o %d:%d" %
                        (label, *got, after_mode, after_uid, after_gid))
    if attributes_of(drive.route, xattrs) != before:
        failures.append("%s: the extended attributes became %s" %
                        (label, attributes_of(drive.route, xattrs)))


def main():
    vorla = sys.argv[1]
    cases = list(USER_CASES) if os.geteuid() != 0 else ROOT_CASES + USER_CASES
    if os.geteuid() == 0 and shutil.which("setpriv") is None:
        print("setpriv not installed: the cases as nobody skipped")
        cases = ROOT_CASES
    if os.geteuid() != 0:
        # As an ordinary user, the cases run as this user, with its own ids.
        me, group = os.geteuid(), os.getegid()
        cases = [(name, False, mode, me, group if gid == NOBODY else gid, setgid, xattrs,
                  after_mode, me, group if after_gid == NOBODY else after_gid)
                 for (name, _, mode, _, gid, setgid, xattrs, after_mode, _, after_gid) in cases
                 if gid in (NOBODY,) and setgid in (None,)]
    with tempfile.TemporaryDirectory() as scratch:
        os.chmod(scratch, 0o755)
        for case in cases:
            run_case(vorla, scratch, case)
    return report(failures, "%d cases: the route file kept its mode, owner, group and extended "
                  "attributes where the process may set them" % len(cases))


if __name__ == "__main__":
    if not os.path.exists(sys.argv[1]):
        skip("no vorla")
    sys.exit(main())
