#!/usr/bin/python3
"""LICENSE grants what the program's own disclaimer says, in the same words, and the
metainfo names that licence.

Usage: licence_check.py SOURCE_DIR
"""
import os
import re
import sys
import unittest
import xml.etree.ElementTree as ET

SOURCE = sys.argv[1]


def words(text):
    return " ".join(text.split())


def disclaimer():
    """The disclaimer box's text: the strings of its memo, joined as the form joins them."""
    with open(os.path.join(SOURCE, "resources", "copyright.dfm"), encoding="cp1252") as f:
        form = f.read()
    # The list ends with the first string that a closing bracket follows on its line.
    lines = re.search(r"Lines\.Strings = \((.*?')\)\s*$", form, re.S | re.M).group(1)
    return words(" ".join(s.replace("''", "'") for s in re.findall(r"'((?:[^']|'')*)'", lines)))


class Licence(unittest.TestCase):
    def test_terms_are_the_disclaimers(self):
        with open(os.path.join(SOURCE, "LICENSE")) as f:
            paragraphs = f.read().split("\n\n")
        self.assertEqual(paragraphs[0], "Vorlix\nCopyright (C) 2026 Marbrin Software, Inc.")
        text = disclaimer()
        self.assertIn("Vorlix is Copyright (C) 2026 Marbrin Software, Inc.", text)
        for paragraph in paragraphs[1:]:
            self.assertIn(words(paragraph), text)

    def test_metainfo_names_it(self):
        root = ET.parse(os.path.join(SOURCE, "resources", "example.marbrin.Vorlix.metainfo.xml")).getroot()
        self.assertEqual(root.findtext("project_license"), "LicenseRef-Vorlix")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
