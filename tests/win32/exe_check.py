#!/usr/bin/python3
"""What vorlix.exe is, read from the file alone: format, imports, version record, icon,
forms, logo and manifest.

Usage: exe_check.py EXE RESOURCES_DIR {i686|x86_64}
"""
import struct
import sys
import unittest
import xml.etree.ElementTree as ET

import pefile

EXE, RESOURCES, PROCESSOR = sys.argv[1:4]

# The DLLs that every Windows from 7 on carries itself.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "shell32.dll", "comctl32.dll", "ole32.dll",
               "advapi32.dll", "msvcrt.dll"}
# The desktop calls the program makes itself, each by its single-byte name.
DESKTOP_CALLS = {
    "user32.dll": {"SetWindowLongA", "FindWindowA", "ShowWindow", "GetSystemMetrics", "GetActiveWindow", "GetDC",
                   "ReleaseDC"},
    "gdi32.dll": {"BitBlt"},
    "shell32.dll": {"ShellExecuteA"},
}
LANG_EN_US = 0x0409
# Functions that Windows 8 to 11 added: imported by name, any of them would keep the program
# from starting on Windows 7. The DPI functions among them the program looks up at run time.
NEWER_THAN_WINDOWS_7 = {
    # Windows 8 and 8.1
    "GetSystemTimePreciseAsFileTime", "GetCurrentThreadStackLimits", "WaitOnAddress", "WakeByAddressSingle",
    "WakeByAddressAll", "CreateFile2", "PrefetchVirtualMemory", "DiscardVirtualMemory", "SetProcessMitigationPolicy",
    "GetProcessMitigationPolicy", "CreateFileMappingFromApp", "MapViewOfFileFromApp", "GetPointerInfo",
    "GetPointerType", "EnableMouseInPointer", "InitializeTouchInjection", "InjectTouchInput", "GetDpiForMonitor",
    "SetProcessDpiAwareness", "GetProcessDpiAwareness", "GetScaleFactorForMonitor",
    "LogicalToPhysicalPointForPerMonitorDPI", "PhysicalToLogicalPointForPerMonitorDPI",
    # Windows 10 and 11
    "GetDpiForWindow", "GetDpiForSystem", "GetSystemDpiForProcess", "GetSystemMetricsForDpi",
    "AdjustWindowRectExForDpi", "SystemParametersInfoForDpi", "EnableNonClientDpiScaling",
    "SetProcessDpiAwarenessContext", "SetThreadDpiAwarenessContext", "GetThreadDpiAwarenessContext",
    "GetWindowDpiAwarenessContext", "GetAwarenessFromDpiAwarenessContext", "AreDpiAwarenessContextsEqual",
    "IsValidDpiAwarenessContext", "GetDpiFromDpiAwarenessContext", "SetThreadDescription", "GetThreadDescription",
    "VirtualAlloc2", "MapViewOfFile3", "GetSystemCpuSetInformation", "SetThreadSelectedCpuSets",
    "GetDpiForShellUIComponent", "OpenThemeDataForDpi",
}
# The Windows icon group, in its order: the hand-placed 256-colour 32 x 32 image first, which
# the program itself shows and older systems take, then the true-colour ones, 256 as PNG.
ICON_IMAGES = [(32, 8), (16, 32), (48, 32), (256, 32)]


def read(name, mode="rb"):
    with open(f"{RESOURCES}/{name}", mode) as f:
        return f.read()


def version_ini():
    entries = {}
    for line in read("version.ini", "r").splitlines():
        if "=" in line and not line.startswith(";"):
            key, value = line.split("=", 1)
            entries[key] = value
    return entries


class Executable(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(EXE)
        cls.resources = {}
        for kind in cls.pe.DIRECTORY_ENTRY_RESOURCE.entries:
            for entry in kind.directory.entries:
                for language in entry.directory.entries:
                    rva, size = language.data.struct.OffsetToData, language.data.struct.Size
                    cls.resources.setdefault(kind.id if kind.name is None else str(kind.name), {})[
                        entry.id if entry.name is None else str(entry.name)] = (
                        language.id, cls.pe.get_data(rva, size))

    def resource(self, kind, name):
        found = self.resources.get(kind, {}).get(name)
        self.assertIsNotNone(found, f"no resource {name} of type {kind}")
        return found[1]

    def test_format(self):
        pe = self.pe
        if PROCESSOR == "x86_64":
            self.assertEqual(pe.FILE_HEADER.Machine, pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"])
            self.assertEqual(pe.OPTIONAL_HEADER.Magic, pefile.OPTIONAL_HEADER_MAGIC_PE_PLUS)
        else:
            self.assertEqual(pe.FILE_HEADER.Machine, pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_I386"])
            self.assertEqual(pe.OPTIONAL_HEADER.Magic, pefile.OPTIONAL_HEADER_MAGIC_PE)
        self.assertEqual(pe.OPTIONAL_HEADER.Subsystem, pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"])

    def test_hardening(self):
        """Loaded anywhere (ASLR, with the relocations it needs), no code run from data,
        no section both writable and executable, and stack canaries (libssp's report
        linked in)."""
        pe, header = self.pe, self.pe.OPTIONAL_HEADER
        self.assertTrue(header.IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE, "no ASLR")
        self.assertTrue(header.IMAGE_DLLCHARACTERISTICS_NX_COMPAT, "no DEP")
        if PROCESSOR == "x86_64":
            self.assertTrue(header.IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA, "no 64-bit ASLR")
        self.assertFalse(pe.FILE_HEADER.IMAGE_FILE_RELOCS_STRIPPED, "relocations stripped")
        relocations = header.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"]]
        self.assertGreater(relocations.Size, 0, "no relocations")
        for section in pe.sections:
            name = section.Name.rstrip(b"\0").decode()
            self.assertFalse(section.IMAGE_SCN_MEM_WRITE and section.IMAGE_SCN_MEM_EXECUTE,
                             f"{name} is writable and executable")
        with open(EXE, "rb") as f:
            self.assertIn(b"*** stack smashing detected ***", f.read(), "no stack protector")

    def test_imports(self):
        imported = {}
        for dll in self.pe.DIRECTORY_ENTRY_IMPORT:
            imported[dll.dll.decode().lower()] = {i.name.decode() for i in dll.imports if i.name}
        self.assertLessEqual(set(imported), SYSTEM_DLLS, "only system DLLs, nothing to ship beside the file")
        for dll, calls in DESKTOP_CALLS.items():
            self.assertLessEqual(calls, imported.get(dll, set()), dll)
        newer = {f"{dll}!{name}" for dll, names in imported.items() for name in names & NEWER_THAN_WINDOWS_7}
        self.assertEqual(newer, set(), "functions Windows 7 lacks, imported by name")

    def test_version_record(self):
        expected = version_ini()
        fixed = self.pe.VS_FIXEDFILEINFO[0]
        self.assertEqual((fixed.FileVersionMS, fixed.FileVersionLS), (0x00010000, 0))
        self.assertEqual((fixed.ProductVersionMS, fixed.ProductVersionLS), (0x00010000, 0))
        self.assertEqual(self.resources[pefile.RESOURCE_TYPE["RT_VERSION"]][1][0], LANG_EN_US)
        tables, translations = [], []
        for info in self.pe.FileInfo[0]:
            if info.Key == b"StringFileInfo":
                tables += info.StringTable
            elif info.Key == b"VarFileInfo":
                translations += [v.entry[b"Translation"] for v in info.Var]
        self.assertEqual(translations, ["0x0409 0x04e4"])
        self.assertEqual([t.LangID for t in tables], [b"040904E4"])
        strings = {k.decode(): v.decode("cp1252") for k, v in tables[0].entries.items()}
        named = {"ProductName": "Vorlix", "InternalName": "vorlix.exe", "OriginalFilename": "vorlix.exe",
                 "CompanyName": "Marbrin Software, Inc.", "LegalTrademarks": "None.", "FileVersion": "1.0.0.0",
                 "ProductVersion": "1.0.0.0"}
        for key, value in named.items():
            self.assertEqual(strings.get(key), value, key)
        for key in ("FileDescription", "LegalCopyright", "Comments", "Email", "Website"):
            self.assertEqual(strings.get(key), expected[key], key)
        self.assertEqual(set(strings), set(expected) - {"Translation"})

    def test_icon(self):
        groups = self.resources[pefile.RESOURCE_TYPE["RT_GROUP_ICON"]]
        self.assertEqual(list(groups), ["VORLIX.ICO"], "one icon, so the one Explorer shows")
        group = groups["VORLIX.ICO"][1]
        ico = read("vorlix.ico")
        count = int.from_bytes(group[4:6], "little")
        self.assertEqual(count, int.from_bytes(ico[4:6], "little"))
        sizes = []
        for i in range(count):
            entry, file_entry = group[6 + 14 * i:20 + 14 * i], ico[6 + 16 * i:22 + 16 * i]
            self.assertEqual(entry[:8], file_entry[:8])
            width, height, colours, bits = entry[0] or 256, entry[1] or 256, entry[2], int.from_bytes(entry[6:8], "little")
            self.assertEqual((width, colours), (height, 0), "square, 256 colours or more")
            sizes.append((width, bits))
            image = self.resource(pefile.RESOURCE_TYPE["RT_ICON"], int.from_bytes(entry[12:14], "little"))
            size, offset = int.from_bytes(file_entry[8:12], "little"), int.from_bytes(file_entry[12:16], "little")
            self.assertEqual(image, ico[offset:offset + size])
            # The large image as PNG, which Windows Vista and later read; the others as bitmaps
            # of the size and depth their entry names.
            if width == 256:
                self.assertEqual(image[:8], b"\x89PNG\r\n\x1a\n", "the 256 x 256 image as PNG")
                self.assertEqual(struct.unpack(">II", image[16:24]), (256, 256))
            else:
                header = struct.unpack("<IiiHH", image[:16])
                self.assertEqual((header[1], header[2], header[4]), (width, 2 * width, bits), f"{width} x {width}")
        self.assertEqual(sizes, ICON_IMAGES, "the icon's images: (size, bits per pixel)")

    def test_forms_and_logo(self):
        rcdata = pefile.RESOURCE_TYPE["RT_RCDATA"]
        for name, file in (("TFRMMAIN", "main.dfm"), ("TFRMSPLASH", "splash.dfm"),
                           ("TFRMCOPYRIGHT", "copyright.dfm")):
            self.assertEqual(self.resource(rcdata, name), read(file), name)
        self.assertEqual(self.resource(pefile.RESOURCE_TYPE["RT_BITMAP"], "LOGO.BMP"), read("logo.bmp")[14:])

    def test_manifest(self):
        manifests = self.resources[pefile.RESOURCE_TYPE["RT_MANIFEST"]]
        self.assertEqual(list(manifests), [1], "one manifest, the one a process is created with")
        root = ET.fromstring(manifests[1][1])
        ns = {"v1": "urn:schemas-microsoft-com:asm.v1", "v3": "urn:schemas-microsoft-com:asm.v3",
              "ws2005": "http://schemas.microsoft.com/SMI/2005/WindowsSettings",
              "ws2016": "http://schemas.microsoft.com/SMI/2016/WindowsSettings"}
        awareness = root.find("v3:application/v3:windowsSettings/ws2016:dpiAwareness", ns)
        self.assertIsNotNone(awareness)
        self.assertEqual(awareness.text.split(",")[0].strip(), "PerMonitorV2")
        # Windows before 10 read only the older setting: per monitor where they can.
        self.assertEqual(root.find("v3:application/v3:windowsSettings/ws2005:dpiAware", ns).text, "true/pm")
        controls = [a.attrib for a in root.findall("v1:dependency/v1:dependentAssembly/v1:assemblyIdentity", ns)]
        self.assertIn(("Microsoft.Windows.Common-Controls", "6.0.0.0", "6595b64144ccf1df"),
                      [(a["name"], a["version"], a["publicKeyToken"]) for a in controls])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
