// The taskbar on X11: every dock window on the primary monitor, hidden by unmapping it.
#include "taskbar.h"

#include <algorithm>
#include <vector>

#include <xcb/xcb_icccm.h>

#include "connection.h"
#include "screen.h"
#include "xserver/reply.h"
#include "xserver/window_manager.h"

namespace platform::x11 {

namespace {

// The docks this run has hidden, to be shown again at its end.
std::vector<xcb_window_t> hidden;

using xserver::Reply;
using xserver::WindowManager;

// Every window that may be a dock: the window manager's client list, the root's children
// and their children (a dock framed by the window manager, or a desktop without one).
std::vector<xcb_window_t> Candidates(x11::Desktop& d) {
  std::vector<xcb_window_t> windows;
  xcb_ewmh_get_windows_reply_t clients;
  if (xcb_ewmh_get_client_list_reply(&d.ewmh, xcb_ewmh_get_client_list(&d.ewmh, d.screenNumber), &clients, nullptr)) {
    windows.assign(clients.windows, clients.windows + clients.windows_len);
    xcb_ewmh_get_windows_reply_wipe(&clients);
  }
  const Reply tree(xcb_query_tree_reply(d.connection, xcb_query_tree(d.connection, d.screen->root), nullptr));
  if (tree) {
    const xcb_window_t* top = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    std::vector<xcb_query_tree_cookie_t> cookies;
    for (int i = 0; i < count; ++i) {
      windows.push_back(top[i]);
      cookies.push_back(xcb_query_tree(d.connection, top[i]));
    }
    for (auto cookie : cookies) {
      const Reply sub(xcb_query_tree_reply(d.connection, cookie, nullptr));
      if (!sub) continue;
      const xcb_window_t* children = xcb_query_tree_children(sub.get());
      windows.insert(windows.end(), children, children + xcb_query_tree_children_length(sub.get()));
    }
  }
  std::sort(windows.begin(), windows.end());
  windows.erase(std::unique(windows.begin(), windows.end()), windows.end());
  return windows;
}

// The mapped dock windows that lie on the primary monitor, with where they are.
std::vector<std::pair<xcb_window_t, x11::Rect>> Docks(x11::Desktop& d) {
  const std::vector<xcb_window_t> windows = Candidates(d);
  std::vector<xcb_get_property_cookie_t> types;
  for (xcb_window_t w : windows) types.push_back(xcb_ewmh_get_wm_window_type(&d.ewmh, w));
  std::vector<xcb_window_t> docks;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    xcb_ewmh_get_atoms_reply_t type;
    if (!xcb_ewmh_get_wm_window_type_reply(&d.ewmh, types[i], &type, nullptr)) continue;
    if (std::find(type.atoms, type.atoms + type.atoms_len, d.ewmh._NET_WM_WINDOW_TYPE_DOCK) != type.atoms + type.atoms_len)
      docks.push_back(windows[i]);
    xcb_ewmh_get_atoms_reply_wipe(&type);
  }
  std::vector<std::pair<xcb_window_t, x11::Rect>> found;
  for (xcb_window_t w : docks) {
    const Reply attributes(
        xcb_get_window_attributes_reply(d.connection, xcb_get_window_attributes(d.connection, w), nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
    const Reply geometry(xcb_get_geometry_reply(d.connection, xcb_get_geometry(d.connection, w), nullptr));
    const Reply origin(xcb_translate_coordinates_reply(
        d.connection, xcb_translate_coordinates(d.connection, w, d.screen->root, 0, 0), nullptr));
    if (!geometry || !origin) continue;
    const x11::Rect r{origin->dst_x, origin->dst_y, geometry->width, geometry->height};
    // Docks on other monitors are not this program's business.
    if (r.Intersects(d.primary)) found.emplace_back(w, r);
  }
  return found;
}

// The window managers that, each for reasons of its own, list a window kept off the taskbar
// in their task switchers, or let it be minimised with nothing to bring it back, unless told
// more than the states every window manager reads.
WindowManager ManagerOf(x11::Desktop& d) { return xserver::RunningWindowManager(d.connection, d.screen->root); }

// Mutter (GNOME Shell) lists every dialog that has no shown parent of its own in its task
// switcher and its overview; a utility window it never lists. Openbox lists every dialog,
// and draws a minimise button on every window but toolbars and menus, whatever the Motif
// hints say; a toolbar keeps its title and close box and is left out of the switcher when
// it skips the taskbar. KWin lets every dialog be minimised, and a utility window only when
// it belongs to a window that is not shown (see LetBoxStandAlone). The dialog stays a dialog for every
// other window manager, which takes the first type it knows.
void KeepDialogOffSwitcher(x11::Desktop& d, xcb_window_t window) {
  const WindowManager manager = ManagerOf(d);
  if (manager != WindowManager::Mutter && manager != WindowManager::Openbox && manager != WindowManager::KWin) return;
  xcb_ewmh_get_atoms_reply_t type;
  if (!xcb_ewmh_get_wm_window_type_reply(&d.ewmh, xcb_ewmh_get_wm_window_type(&d.ewmh, window), &type, nullptr)) return;
  std::vector<xcb_atom_t> types(type.atoms, type.atoms + type.atoms_len);
  xcb_ewmh_get_atoms_reply_wipe(&type);
  if (types.empty() || types.front() != d.ewmh._NET_WM_WINDOW_TYPE_DIALOG) return;
  types.insert(types.begin(), manager == WindowManager::Openbox ? d.ewmh._NET_WM_WINDOW_TYPE_TOOLBAR
                                                          : d.ewmh._NET_WM_WINDOW_TYPE_UTILITY);
  xcb_ewmh_set_wm_window_type(&d.ewmh, window, static_cast<std::uint32_t>(types.size()), types.data());
}

// KWin lists every window in its switcher, skipping the taskbar or not, unless the window
// asks to skip the switcher in a state of KWin's own.
xcb_atom_t SkipSwitcherState(x11::Desktop& d) {
  if (ManagerOf(d) != WindowManager::KWin) return XCB_ATOM_NONE;
  static const xcb_atom_t atom = xserver::InternAtom(d.connection, "_KDE_NET_WM_STATE_SKIP_SWITCHER");
  return atom;
}

// Openbox and xfwm4 list every modal window in their switchers, skipping the taskbar or
// not. The toolkit marks a modal window so as it maps it, and keeps it modal among the
// program's own windows itself; the window manager is asked to drop the mark once it
// manages the window, which it has by the time it reads this request.
void DropModalMark(x11::Desktop& d, xcb_window_t window) {
  const WindowManager manager = ManagerOf(d);
  if (manager != WindowManager::Openbox && manager != WindowManager::Xfwm4) return;
  xcb_ewmh_get_atoms_reply_t state;
  if (!xcb_ewmh_get_wm_state_reply(&d.ewmh, xcb_ewmh_get_wm_state(&d.ewmh, window), &state, nullptr)) return;
  const bool modal = std::find(state.atoms, state.atoms + state.atoms_len, d.ewmh._NET_WM_STATE_MODAL) !=
                     state.atoms + state.atoms_len;
  xcb_ewmh_get_atoms_reply_wipe(&state);
  if (modal)
    xcb_ewmh_request_change_wm_state(&d.ewmh, d.screenNumber, window, XCB_EWMH_WM_STATE_REMOVE,
                                     d.ewmh._NET_WM_STATE_MODAL, 0, XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
}

// KWin lets a window that belongs to no shown window of its program be minimised, whatever
// its type (the toolkit says a box with no owner belongs to the program's unmapped group
// leader), and hides a utility window that belongs to another window whenever some other
// program is active. A box is therefore said to belong to no window at all: a utility window
// of its own KWin neither minimises nor hides. One whose owner is kept above other windows,
// as KWin kept it while it belonged to it, is kept above them itself; the toolkit still keeps
// it modal over its owner.
void LetBoxStandAlone(x11::Desktop& d, xcb_window_t window) {
  if (ManagerOf(d) != WindowManager::KWin) return;
  xcb_window_t owner = XCB_WINDOW_NONE;
  if (!xcb_icccm_get_wm_transient_for_reply(d.connection, xcb_icccm_get_wm_transient_for(d.connection, window),
                                            &owner, nullptr) ||
      owner == XCB_WINDOW_NONE)
    return;
  bool ownerAbove = false;
  xcb_ewmh_get_atoms_reply_t state;
  if (xcb_ewmh_get_wm_state_reply(&d.ewmh, xcb_ewmh_get_wm_state(&d.ewmh, owner), &state, nullptr)) {
    ownerAbove = std::find(state.atoms, state.atoms + state.atoms_len, d.ewmh._NET_WM_STATE_ABOVE) !=
                 state.atoms + state.atoms_len;
    xcb_ewmh_get_atoms_reply_wipe(&state);
  }
  xcb_delete_property(d.connection, window, XCB_ATOM_WM_TRANSIENT_FOR);
  if (!ownerAbove) return;
  // Told as the box is being mapped: KWin reads the property if it has not managed the
  // window yet, and the request if it has.
  std::vector<xcb_atom_t> own;
  if (xcb_ewmh_get_wm_state_reply(&d.ewmh, xcb_ewmh_get_wm_state(&d.ewmh, window), &state, nullptr)) {
    own.assign(state.atoms, state.atoms + state.atoms_len);
    xcb_ewmh_get_atoms_reply_wipe(&state);
  }
  if (std::find(own.begin(), own.end(), d.ewmh._NET_WM_STATE_ABOVE) == own.end()) {
    own.push_back(d.ewmh._NET_WM_STATE_ABOVE);
    xcb_ewmh_set_wm_state(&d.ewmh, window, static_cast<std::uint32_t>(own.size()), own.data());
  }
  xcb_ewmh_request_change_wm_state(&d.ewmh, d.screenNumber, window, XCB_EWMH_WM_STATE_ADD,
                                   d.ewmh._NET_WM_STATE_ABOVE, 0, XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
}

}  // namespace

void HideTaskbar() {
  x11::Desktop* d = x11::ConnectedDesktop();
  if (!d) return;
  // Once a panel goes, the desktop changes under it (a tiling window manager fills the
  // panel's place, desktop icons move, shadows go): the program has kept the screen as the
  // user saw it before this (platform::KeepScreen), for the grab that follows.
  const auto docks = Docks(*d);
  for (const auto& dock : docks) {
    const xcb_window_t window = dock.first;
    // In the save-set, the server maps the dock again by itself should this program end
    // any other way than through ShowTaskbar: the desktop always comes back.
    xcb_change_save_set(d->connection, XCB_SET_MODE_INSERT, window);
    // Told when the dock goes away: its id may then be given to another client's window.
    const std::uint32_t events[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_change_window_attributes(d->connection, window, XCB_CW_EVENT_MASK, events);
    xcb_unmap_window(d->connection, window);
    hidden.push_back(window);
  }
  x11::Sync(*d);
}

namespace {

// The hidden docks that were destroyed since they were hidden (their panel ended, or
// restarted with windows of its own), as the server has told this connection.
std::vector<xcb_window_t> Destroyed(x11::Desktop& d) {
  x11::Sync(d);
  std::vector<xcb_window_t> gone;
  while (const Reply event{xcb_poll_for_event(d.connection)}) {
    if ((event->response_type & 0x7F) == XCB_DESTROY_NOTIFY)
      gone.push_back(reinterpret_cast<const xcb_destroy_notify_event_t*>(event.get())->window);
  }
  return gone;
}

bool IsDock(x11::Desktop& d, xcb_window_t window) {
  xcb_ewmh_get_atoms_reply_t type;
  if (!xcb_ewmh_get_wm_window_type_reply(&d.ewmh, xcb_ewmh_get_wm_window_type(&d.ewmh, window), &type, nullptr))
    return false;
  const bool dock =
      std::find(type.atoms, type.atoms + type.atoms_len, d.ewmh._NET_WM_WINDOW_TYPE_DOCK) != type.atoms + type.atoms_len;
  xcb_ewmh_get_atoms_reply_wipe(&type);
  return dock;
}

}  // namespace

void ShowTaskbar() {
  x11::Desktop* d = x11::ConnectedDesktop();
  if (!d) return;
  const std::vector<xcb_window_t> gone = Destroyed(*d);
  for (xcb_window_t window : hidden) {
    // Only what is still the dock that was hidden: a window that now has its id belongs
    // to somebody else, and a panel that came back by itself is already shown.
    if (std::find(gone.begin(), gone.end(), window) != gone.end() || !IsDock(*d, window)) continue;
    const std::uint32_t none[] = {XCB_EVENT_MASK_NO_EVENT};
    xcb_change_window_attributes(d->connection, window, XCB_CW_EVENT_MASK, none);
    xcb_map_window(d->connection, window);
    xcb_change_save_set(d->connection, XCB_SET_MODE_DELETE, window);
  }
  hidden.clear();
  x11::DropKeptScreen();
  x11::Sync(*d);
}

void KeepOffTaskbar(WindowHandle handle) {
  x11::Desktop* d = x11::ConnectedDesktop();
  if (!d || !handle) return;
  const auto window = static_cast<xcb_window_t>(handle);
  std::vector<xcb_atom_t> wanted = {d->ewmh._NET_WM_STATE_SKIP_TASKBAR, d->ewmh._NET_WM_STATE_SKIP_PAGER};
  if (const xcb_atom_t skipSwitcher = SkipSwitcherState(*d)) wanted.push_back(skipSwitcher);
  const Reply attributes(
      xcb_get_window_attributes_reply(d->connection, xcb_get_window_attributes(d->connection, window), nullptr));
  if (!attributes) return;
  if (attributes->map_state == XCB_MAP_STATE_UNMAPPED) {
    // Before the window is first mapped the state is the client's own property to set.
    std::vector<xcb_atom_t> state;
    xcb_ewmh_get_atoms_reply_t current;
    if (xcb_ewmh_get_wm_state_reply(&d->ewmh, xcb_ewmh_get_wm_state(&d->ewmh, window), &current, nullptr)) {
      state.assign(current.atoms, current.atoms + current.atoms_len);
      xcb_ewmh_get_atoms_reply_wipe(&current);
    }
    // Written only when something is missing: told again after the toolkit has asked for the
    // map, the window manager may be writing the state itself by now.
    const std::size_t had = state.size();
    for (xcb_atom_t a : wanted)
      if (std::find(state.begin(), state.end(), a) == state.end()) state.push_back(a);
    if (state.size() != had)
      xcb_ewmh_set_wm_state(&d->ewmh, window, static_cast<std::uint32_t>(state.size()), state.data());
    KeepDialogOffSwitcher(*d, window);
  } else {
    // A mapped window asks the window manager, two states at a time.
    for (std::size_t i = 0; i < wanted.size(); i += 2)
      xcb_ewmh_request_change_wm_state(&d->ewmh, d->screenNumber, window, XCB_EWMH_WM_STATE_ADD, wanted[i],
                                       i + 1 < wanted.size() ? wanted[i + 1] : xcb_atom_t{XCB_ATOM_NONE},
                                       XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
  }
  DropModalMark(*d, window);
  LetBoxStandAlone(*d, window);
  x11::Sync(*d);
}

}  // namespace platform::x11
