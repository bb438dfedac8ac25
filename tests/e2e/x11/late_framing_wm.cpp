// A small window manager that frames windows the way i3 does its floating ones, with the
// moment in between made long enough to land in.
//
// A window that asks to be mapped gets a frame at the place it asked for, already of its
// final size (an edge of 2 pixels, and a title bar that makes the top edge 20), and is put
// into the frame's top-left corner. Only a while later (the first argument, in ms) is it
// moved to its place inside the frame; what the client asks for meanwhile is done then.
// Until then a program that measures the frame sees no edge on the left or top. A request
// to move is honoured the way i3 honours it: the client goes where it asked, and the frame
// around it, laid out as it finally is.
//
// Windows that ask for no decoration (Motif hints) are mapped as they are. Focus goes to
// the window mapped last, and back to the last one still mapped when it goes.
#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace {

constexpr int kLeft = 2, kTop = 20, kRight = 2, kBottom = 2;

using Clock = std::chrono::steady_clock;

struct Client {
  xcb_window_t frame = XCB_NONE;  // none for an undecorated window
  bool laidOut = false;
  Clock::time_point due;
  int x = 0, y = 0, width = 1, height = 1;  // the client's place on the root
};

xcb_connection_t* c;
xcb_window_t root;
std::map<xcb_window_t, Client> clients;
std::vector<xcb_window_t> mapped;  // in the order they were mapped
xcb_atom_t motifHints;

xcb_atom_t Intern(const char* name) {
  auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
  const xcb_atom_t a = r ? r->atom : XCB_NONE;
  free(r);
  return a;
}

bool WantsDecoration(xcb_window_t w) {
  auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, motifHints, XCB_GET_PROPERTY_TYPE_ANY, 0, 5), nullptr);
  bool wants = true;
  if (r && r->format == 32 && xcb_get_property_value_length(r) >= 12) {
    const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r));
    if ((v[0] & 2) && v[2] == 0) wants = false;  // MWM_HINTS_DECORATIONS, none of them
  }
  free(r);
  return wants;
}

// Tells the client where it now is on the root, as ICCCM asks of a window manager.
void TellPlace(xcb_window_t w, const Client& cl) {
  xcb_configure_notify_event_t e{};
  e.response_type = XCB_CONFIGURE_NOTIFY;
  e.event = w;
  e.window = w;
  e.x = static_cast<std::int16_t>(cl.x);
  e.y = static_cast<std::int16_t>(cl.y);
  e.width = static_cast<std::uint16_t>(cl.width);
  e.height = static_cast<std::uint16_t>(cl.height);
  xcb_send_event(c, 0, w, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&e));
}

// Puts frame and client where `cl` says, the client inside the frame's edges.
void LayOut(xcb_window_t w, Client& cl) {
  if (cl.frame == XCB_NONE) {
    const std::uint32_t v[] = {std::uint32_t(cl.x), std::uint32_t(cl.y), std::uint32_t(cl.width),
                               std::uint32_t(cl.height)};
    xcb_configure_window(c, w, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, v);
    return;
  }
  const std::uint32_t f[] = {std::uint32_t(cl.x - kLeft), std::uint32_t(cl.y - kTop),
                             std::uint32_t(cl.width + kLeft + kRight), std::uint32_t(cl.height + kTop + kBottom)};
  xcb_configure_window(c, cl.frame, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, f);
  const std::uint32_t inside[] = {kLeft, kTop, std::uint32_t(cl.width), std::uint32_t(cl.height)};
  xcb_configure_window(c, w, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, inside);
  cl.laidOut = true;
  TellPlace(w, cl);
}

void Focus() {
  const xcb_window_t w = mapped.empty() ? root : mapped.back();
  xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
  if (!mapped.empty()) {
    const Client& cl = clients[w];
    const std::uint32_t above[] = {XCB_STACK_MODE_ABOVE};
    xcb_configure_window(c, cl.frame ? cl.frame : w, XCB_CONFIG_WINDOW_STACK_MODE, above);
  }
}

void Manage(xcb_window_t w, int laterMs) {
  auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
  if (!g) return;
  Client cl;
  cl.x = g->x;
  cl.y = g->y;
  cl.width = g->width;
  cl.height = g->height;
  free(g);
  if (WantsDecoration(w)) {
    cl.frame = xcb_generate_id(c);
    const std::uint32_t values[] = {0x303030, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT};
    // The frame is where the client asked to be, and already of its final size.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, cl.frame, root, std::int16_t(cl.x), std::int16_t(cl.y),
                      std::uint16_t(cl.width + kLeft + kRight), std::uint16_t(cl.height + kTop + kBottom), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    xcb_change_save_set(c, XCB_SET_MODE_INSERT, w);
    xcb_reparent_window(c, w, cl.frame, 0, 0);  // in the corner, for now
    cl.x += kLeft;  // where it goes once laid out
    cl.y += kTop;
    cl.due = Clock::now() + std::chrono::milliseconds(laterMs);
    xcb_map_window(c, cl.frame);
  }
  xcb_map_window(c, w);
  clients[w] = cl;
  mapped.push_back(w);
  Focus();
}

void Unmanage(xcb_window_t w, bool destroyed) {
  auto it = clients.find(w);
  if (it == clients.end()) return;
  if (it->second.frame != XCB_NONE) {
    if (!destroyed) {
      xcb_reparent_window(c, w, root, std::int16_t(it->second.x), std::int16_t(it->second.y));
      xcb_change_save_set(c, XCB_SET_MODE_DELETE, w);
    }
    xcb_destroy_window(c, it->second.frame);
  }
  clients.erase(it);
  mapped.erase(std::remove(mapped.begin(), mapped.end(), w), mapped.end());
  Focus();
}

void Configure(const xcb_configure_request_event_t* e) {
  auto it = clients.find(e->window);
  if (it == clients.end()) {
    // Not ours (yet): done as asked.
    std::vector<std::uint32_t> v;
    std::uint16_t mask = 0;
    const std::pair<std::uint16_t, std::uint32_t> fields[] = {
        {XCB_CONFIG_WINDOW_X, std::uint32_t(e->x)},          {XCB_CONFIG_WINDOW_Y, std::uint32_t(e->y)},
        {XCB_CONFIG_WINDOW_WIDTH, e->width},                 {XCB_CONFIG_WINDOW_HEIGHT, e->height},
        {XCB_CONFIG_WINDOW_BORDER_WIDTH, e->border_width},   {XCB_CONFIG_WINDOW_SIBLING, e->sibling},
        {XCB_CONFIG_WINDOW_STACK_MODE, e->stack_mode}};
    for (const auto& [bit, value] : fields)
      if (e->value_mask & bit) {
        mask |= bit;
        v.push_back(value);
      }
    xcb_configure_window(c, e->window, mask, v.data());
    return;
  }
  Client& cl = it->second;
  if (e->value_mask & XCB_CONFIG_WINDOW_X) cl.x = e->x;
  if (e->value_mask & XCB_CONFIG_WINDOW_Y) cl.y = e->y;
  if (e->value_mask & XCB_CONFIG_WINDOW_WIDTH) cl.width = e->width;
  if (e->value_mask & XCB_CONFIG_WINDOW_HEIGHT) cl.height = e->height;
  // Asked before it is laid out, the client is laid out when it is due, as asked then.
  if (cl.frame == XCB_NONE || cl.laidOut) LayOut(e->window, cl);
}

}  // namespace

int main(int argc, char** argv) {
  const int laterMs = argc > 1 ? std::atoi(argv[1]) : 300;
  c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return 1;
  root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const std::uint32_t mask[] = {XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
  if (xcb_generic_error_t* err = xcb_request_check(c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, mask))) {
    std::fprintf(stderr, "another window manager runs\n");
    free(err);
    return 1;
  }
  motifHints = Intern("_MOTIF_WM_HINTS");
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) {
    // The next client still in its frame's corner decides how long to wait.
    int wait = -1;
    const auto now = Clock::now();
    for (auto& [w, cl] : clients)
      if (cl.frame != XCB_NONE && !cl.laidOut) {
        if (cl.due <= now) {
          LayOut(w, cl);
          continue;
        }
        const int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(cl.due - now).count()) + 1;
        wait = wait < 0 ? ms : std::min(wait, ms);
      }
    xcb_flush(c);
    xcb_generic_event_t* ev = xcb_poll_for_event(c);
    if (!ev) {
      if (xcb_connection_has_error(c)) return 0;
      pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
      poll(&p, 1, wait);
      continue;
    }
    switch (ev->response_type & 0x7f) {
      case XCB_MAP_REQUEST: {
        const auto* e = reinterpret_cast<xcb_map_request_event_t*>(ev);
        if (!clients.count(e->window)) Manage(e->window, laterMs);
        break;
      }
      case XCB_CONFIGURE_REQUEST:
        Configure(reinterpret_cast<xcb_configure_request_event_t*>(ev));
        break;
      case XCB_UNMAP_NOTIFY: {
        Unmanage(reinterpret_cast<xcb_unmap_notify_event_t*>(ev)->window, false);
        break;
      }
      case XCB_DESTROY_NOTIFY:
        Unmanage(reinterpret_cast<xcb_destroy_notify_event_t*>(ev)->window, true);
        break;
      default:
        break;
    }
    free(ev);
  }
}
