"""The window manager and panel of the tests' own X desktop: openbox and tint2, each with
a configuration of its own in the desktop's temporary folder, so nothing from the user's
own setup leaks in.
"""

import os

from processes import DesktopError, spawn, wait_until

_OPENBOX_RC = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <resistance><strength>0</strength><screen_edge_strength>0</screen_edge_strength></resistance>
  <focus>
    <focusNew>yes</focusNew>
    <followMouse>no</followMouse>
    <focusLast>yes</focusLast>
  </focus>
  <placement>
    <policy>Smart</policy>
    <center>no</center>
    <monitor>Primary</monitor>
    <primaryMonitor>1</primaryMonitor>
  </placement>
  <theme>
    <name>Clearlooks</name>
    <titleLayout>NLIMC</titleLayout>
    <keepBorder>yes</keepBorder>
    <animateIconify>no</animateIconify>
  </theme>
  <desktops><number>1</number><popupTime>0</popupTime></desktops>
  <resize><drawContents>yes</drawContents><popupShow>Never</popupShow></resize>
  <applications/>
  <keyboard>
    <keybind key="A-Tab">
      <action name="NextWindow">
        <finalactions><action name="Focus"/><action name="Raise"/><action name="Unshade"/></finalactions>
      </action>
    </keybind>
  </keyboard>
  <mouse>
    <dragThreshold>8</dragThreshold>
    <doubleClickTime>200</doubleClickTime>
    <screenEdgeWarpTime>0</screenEdgeWarpTime>
    <context name="Client">
      <mousebind button="Left" action="Press">
        <action name="Focus"/><action name="Raise"/>
      </mousebind>
    </context>
    <context name="Titlebar">
      <mousebind button="Left" action="Press">
        <action name="Focus"/><action name="Raise"/>
      </mousebind>
    </context>
    <context name="Close">
      <mousebind button="Left" action="Press">
        <action name="Focus"/><action name="Raise"/>
      </mousebind>
      <mousebind button="Left" action="Click">
        <action name="Close"/>
      </mousebind>
    </context>
  </mouse>
  <menu><hideDelay>0</hideDelay></menu>
</openbox_config>
"""

# The panel is deliberately loud: a solid blue bar with an orange text block
# at its left end, so a screen grab that lost it (or mirrored it) shows.
_TINT2RC = """# Background 1: the panel itself.
rounded = 0
border_width = 0
background_color = #1f5fd0 100
border_color = #000000 0

# Background 2: the text block and task buttons.
rounded = 0
border_width = 2
background_color = #f09a10 100
border_color = #ffffff 100

panel_items = ET
panel_monitor = all
panel_position = bottom center horizontal
panel_size = 100% 30
panel_margin = 0 0
panel_padding = 4 3 6
panel_background_id = 1
panel_layer = top
panel_dock = 0
wm_menu = 0
strut_policy = follow_size
autohide = 0
disable_transparency = 1
mouse_effects = 0
font_shadow = 0

execp = new
execp_command = echo 'Test desktop panel'
execp_interval = 0
execp_continuous = 0
execp_has_icon = 0
execp_cache_icon = 0
execp_centered = 1
execp_font = DejaVu Sans Bold 10
execp_font_color = #101010 100
execp_padding = 8 2
execp_background_id = 2
execp_tooltip =

taskbar_mode = single_desktop
taskbar_padding = 0 0 4
taskbar_background_id = 0
taskbar_active_background_id = 0
taskbar_name = 0
task_text = 1
task_icon = 0
task_centered = 1
task_tooltip = 0
task_maximum_size = 160 24
task_padding = 4 2 4
task_font = DejaVu Sans 9
task_font_color = #000000 100
task_background_id = 2
task_active_background_id = 2
"""


def start_openbox(d):
    """Start openbox on desktop `d` and wait until it manages the screen."""
    rc = os.path.join(d.tmp, "openbox-rc.xml")
    with open(rc, "w") as f:
        f.write(_OPENBOX_RC)
    log = os.path.join(d.tmp, "openbox.log")
    wm = spawn(["openbox", "--config-file", rc, "--sm-disable"], log, env=d.env)

    def wm_ready():
        if wm.poll() is not None:
            raise DesktopError("openbox exited early:\n" + d.log("openbox.log"))
        return d.window_ids("_NET_SUPPORTING_WM_CHECK")
    wait_until(wm_ready, timeout=15, what="openbox to manage the screen")
    return wm


def start_tint2(d, expected=1):
    """Start tint2 on desktop `d` and wait for `expected` panels (one per monitor);
    (process, its dock windows)."""
    rc = os.path.join(d.tmp, "tint2rc")
    with open(rc, "w") as f:
        f.write(_TINT2RC)
    panel = spawn(["tint2", "-c", rc], os.path.join(d.tmp, "tint2.log"), env=d.env)
    found = []

    def panels_mapped():
        if panel.poll() is not None:
            raise DesktopError("tint2 exited early:\n" + d.log("tint2.log"))
        found[:] = [w for w in d.find_windows(cls="^tint2$")
                    if "_NET_WM_WINDOW_TYPE_DOCK" in d.atoms(w, "_NET_WM_WINDOW_TYPE")
                    and d.is_viewable(w)]
        return list(found) if len(found) >= expected else None
    docks = wait_until(panels_mapped, timeout=15, what=f"{expected} tint2 panel(s) mapped",
                       seen=lambda: f"{len(found)} mapped")
    return panel, docks
