"""The program's form files, read for the places and sizes of its boxes' controls, so a
test that clicks a control finds it where the form file puts it."""

import os
import re

RESOURCES = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.dirname(os.path.abspath(__file__))))), "resources")


class FormObject:
    def __init__(self, name, cls):
        self.name, self.cls = name, cls
        self.values = {}
        self.children = []

    def child(self, name):
        for c in self.children:
            if c.name == name:
                return c
        raise KeyError(f"no control {name!r} in {self.name}")

    def __getitem__(self, key):
        return self.values[key]


def read_form(file_name):
    """The top object of resources/`file_name`, with its integer and quoted values.

    Only what the tests read is understood: objects, `Name = 123` and `Name = 'text'`;
    anything else is skipped (lists and sets span lines the reader steps over).
    """
    stack, top = [], None
    with open(os.path.join(RESOURCES, file_name), encoding="latin-1") as f:
        for line in f:
            text = line.strip()
            m = re.match(r"^object (\w+): (\w+)$", text)
            if m:
                obj = FormObject(*m.groups())
                if stack:
                    stack[-1].children.append(obj)
                else:
                    top = obj
                stack.append(obj)
                continue
            if text == "end" and stack:
                stack.pop()
                continue
            m = re.match(r"^([\w.]+) = (-?\d+|'[^']*')$", text)
            if m and stack:
                value = m.group(2)
                stack[-1].values[m.group(1)] = (int(value) if value[0] != "'"
                                                else value[1:-1])
    if top is None:
        raise ValueError(f"{file_name} holds no form")
    return top


def client_size(form):
    return (form["ClientWidth"], form["ClientHeight"])


def middle(control):
    """A control's middle, in its form's client coordinates."""
    return (control["Left"] + control["Width"] // 2, control["Top"] + control["Height"] // 2)


def just_inside(control, by=6):
    """A point a few pixels into the control from its top-left corner: a label's text
    may be a little narrower than the form file says, so its middle may miss it."""
    return (control["Left"] + by, control["Top"] + by)
