#!/usr/bin/python3
"""The Debian package and the release folder, read from the files alone.

Usage: deb_check.py DIST ROOT SOURCE   (ROOT: the package unpacked with dpkg -x)
"""
import hashlib
import os
import re
import subprocess
import sys
import unittest

DIST, ROOT, SOURCE = sys.argv[1:4]

# Every file the package installs, and nothing else.
FILES = {
    "usr/bin/vorlix",
    "usr/share/applications/vorlix.desktop",
    "usr/share/metainfo/example.marbrin.Vorlix.metainfo.xml",
    "usr/share/man/man6/vorlix.6.gz",
    "usr/share/doc/vorlix/changelog.gz",
    "usr/share/doc/vorlix/copyright",
    "usr/share/lintian/overrides/vorlix",
    *(f"usr/share/icons/hicolor/{n}x{n}/apps/vorlix.png" for n in (32, 48, 64, 128, 256)),
}


def run(*argv):
    return subprocess.run(argv, check=True, capture_output=True, text=True).stdout


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        debs = [n for n in os.listdir(DIST) if n.endswith(".deb")]
        assert len(debs) == 1, debs
        cls.deb = os.path.join(DIST, debs[0])
        cls.fields = {}
        for line in run("dpkg-deb", "-f", cls.deb).splitlines():
            if not line.startswith(" "):
                key, value = line.split(":", 1)
                cls.fields[key] = value.strip()

    def test_fields(self):
        version = run("dpkg-parsechangelog", "-l", os.path.join(SOURCE, "packaging", "changelog"), "-S", "Version")
        self.assertEqual(os.path.basename(self.deb), f"vorlix_{version.strip()}_amd64.deb")
        f = self.fields
        self.assertEqual((f["Package"], f["Architecture"], f["Section"]), ("vorlix", "amd64", "misc"))
        self.assertEqual(f["Recommends"], "fonts-wine, xdg-utils")
        depends = [d.strip() for d in f["Depends"].split(",")]
        names = [d.split()[0] for d in depends]
        for needed in ("libc6", "libqt6gui6", "libqt6widgets6", "libxcb1", "libwayland-client0", "qt6-wayland"):
            self.assertIn(needed, names)
        self.assertEqual([n for n in names if n.endswith("-dev")], [], "no development package")
        # Qt's platform classes hold only with the Qt the program was built against.
        self.assertTrue(any(re.fullmatch(r"qt6-base-abi \(= [0-9.]+\)", d) for d in depends), depends)

    def test_files(self):
        listed = set()
        for line in run("dpkg-deb", "-c", self.deb).splitlines():
            mode, owner, _, _, _, path = line.split(None, 5)
            self.assertEqual(owner, "root/root", path)
            path = path[2:]
            if mode.startswith("d"):
                self.assertEqual(mode, "drwxr-xr-x", path)
            else:
                self.assertEqual(mode, "-rwxr-xr-x" if path == "usr/bin/vorlix" else "-rw-r--r--", path)
                listed.add(path)
        self.assertEqual(listed, FILES)

    def test_binary_stripped_and_hardened(self):
        program = os.path.join(ROOT, "usr/bin/vorlix")
        sections = run("readelf", "-S", "-W", program)
        self.assertNotIn(".symtab", sections)
        self.assertNotRegex(sections, r"\.debug_", "no debugging information")
        # PIE, stack protector, FORTIFY, read-only relocations, immediate binding, stack clash
        # protection. Not control-flow protection: Debian 12's C library start files carry no
        # marking of it, so no program linked with them can.
        report = subprocess.run(["hardening-check", "--nocfprotection", program], capture_output=True, text=True)
        self.assertEqual(report.returncode, 0, report.stdout + report.stderr)

    def test_desktop_entry_names_the_installed_program(self):
        with open(os.path.join(ROOT, "usr/share/applications/vorlix.desktop")) as f:
            self.assertIn("\nExec=/usr/bin/vorlix\n", f.read())

    def test_copyright_is_the_licence(self):
        def words(text):
            return " ".join(text.split())
        with open(os.path.join(SOURCE, "LICENSE")) as f:
            terms = f.read().split("\n", 3)[3]
        with open(os.path.join(ROOT, "usr/share/doc/vorlix/copyright")) as f:
            copyright = f.read()
        self.assertIn("License: LicenseRef-Vorlix", copyright)
        self.assertIn(words(terms), words(copyright.replace("\n .\n", "\n")))

    def test_lintian_pedantic(self):
        report = subprocess.run(["lintian", "--pedantic", "--tag-display-limit", "0", self.deb],
                                capture_output=True, text=True)
        bad = [line for line in report.stdout.splitlines() if line[:2] in ("E:", "W:")]
        self.assertEqual(bad, [], report.stdout + report.stderr)

    def test_release_folder(self):
        names = sorted(os.listdir(DIST))
        self.assertEqual(names, sorted(["SHA256SUMS", "vorlix.exe", os.path.basename(self.deb)]))
        with open(os.path.join(DIST, "SHA256SUMS")) as f:
            sums = dict(reversed(line.split()) for line in f.read().splitlines())
        self.assertEqual(set(sums), set(names) - {"SHA256SUMS"})
        for name, digest in sums.items():
            with open(os.path.join(DIST, name), "rb") as f:
                self.assertEqual(hashlib.sha256(f.read()).hexdigest(), digest, name)
        with open(os.path.join(DIST, "vorlix.exe"), "rb") as f:
            head = f.read(4096)
        pe = int.from_bytes(head[0x3C:0x40], "little")
        self.assertEqual(head[pe:pe + 6], b"PE\0\0\x4c\x01", "a PE file for Intel 80386")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
