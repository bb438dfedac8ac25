// The program's own X connection: the primary monitor and the pixel layout, learned once.
#include "connection.h"

#include <X11/Xauth.h>
#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/randr.h>
#include <xcb/shm.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "../display.h"
#include "xserver/reply.h"

namespace platform::x11 {

namespace {

Desktop desktop;
bool tried = false;
std::string failure;

using xserver::Reply;

Rect FindPrimary(Desktop& d) {
  const Rect whole{0, 0, d.screen->width_in_pixels, d.screen->height_in_pixels};
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(d.connection, &xcb_randr_id);
  if (!ext || !ext->present) return whole;
  const Reply version(
      xcb_randr_query_version_reply(d.connection, xcb_randr_query_version(d.connection, 1, 5), nullptr));
  if (!version || (version->major_version == 1 && version->minor_version < 5)) return whole;
  const Reply monitors(
      xcb_randr_get_monitors_reply(d.connection, xcb_randr_get_monitors(d.connection, d.screen->root, 1), nullptr));
  if (!monitors) return whole;
  // The primary monitor, or the first when none is marked primary.
  Rect first{}, chosen{};
  bool haveFirst = false, havePrimary = false;
  for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem; xcb_randr_monitor_info_next(&it)) {
    const Rect r{it.data->x, it.data->y, it.data->width, it.data->height};
    if (r.width <= 0 || r.height <= 0) continue;
    if (!haveFirst) first = r, haveFirst = true;
    if (it.data->primary && !havePrimary) chosen = r, havePrimary = true;
  }
  if (havePrimary) return chosen;
  return haveFirst ? first : whole;
}

PixelLayout FindLayout(Desktop& d) {
  PixelLayout layout;
  // The root visual is there: a display without it was turned down on connecting.
  if (const auto root = xserver::LayoutOfVisual(xcb_get_setup(d.connection), d.screen->root_visual))
    static_cast<xserver::PixelLayout&>(layout) = *root;
  if (!layout.trueColour && layout.depth <= 12) {
    // A colour-mapped screen: look every pixel value up in the default colour map once.
    const std::uint32_t count = 1u << layout.depth;
    std::vector<std::uint32_t> pixels(count);
    for (std::uint32_t i = 0; i < count; ++i) pixels[i] = i;
    const Reply colours(xcb_query_colors_reply(
        d.connection, xcb_query_colors(d.connection, d.screen->default_colormap, count, pixels.data()), nullptr));
    layout.palette.assign(count, 0);
    if (colours) {
      const xcb_rgb_t* rgb = xcb_query_colors_colors(colours.get());
      const int n = std::min<int>(xcb_query_colors_colors_length(colours.get()), static_cast<int>(count));
      for (int i = 0; i < n; ++i)
        layout.palette[i] = (rgb[i].red >> 8) << 16 | (rgb[i].green >> 8) << 8 | (rgb[i].blue >> 8);
    }
  }
  return layout;
}

bool ShmWorks(Desktop& d) {
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(d.connection, &xcb_shm_id);
  if (!ext || !ext->present) return false;
  const Reply version(xcb_shm_query_version_reply(d.connection, xcb_shm_query_version(d.connection), nullptr));
  return version != nullptr;
}

// A display name or a server's words come from outside and may hold anything; what is
// not plain printable text is shown escaped, so that it cannot break or colour the line.
std::string Printable(std::string_view text) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') out += ch;
    else if (byte == '\\') out += "\\\\";
    else if (byte == '\n') out += "\\n";
    else if (byte == '\t') out += "\\t";
    else out += {'\\', 'x', digits[byte >> 4], digits[byte & 0xF]};
  }
  return out;
}

// A server that takes the connection but never answers would keep the program waiting for
// ever, before it has shown or hidden anything; it is given a few seconds.
constexpr auto kAnswerTime = std::chrono::seconds(5);

struct Attempt {
  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
  xcb_connection_t* connection = nullptr;
  int screenNumber = 0;
};

// Connects on a thread of its own, so that the wait can end. `answered` is false when the
// server has not answered in time; a connection that comes after that is left to the end
// of the process, which follows at once.
xcb_connection_t* ConnectInTime(int& screenNumber, bool& answered) {
  auto attempt = std::make_shared<Attempt>();
  try {
    std::thread([attempt] {
      int screen = 0;
      xcb_connection_t* c = xcb_connect(nullptr, &screen);
      const std::lock_guard hold(attempt->lock);
      attempt->connection = c;
      attempt->screenNumber = screen;
      attempt->finished = true;
      attempt->done.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    answered = true;
    return xcb_connect(nullptr, &screenNumber);
  }
  std::unique_lock hold(attempt->lock);
  answered = attempt->done.wait_for(hold, kAnswerTime, [&] { return attempt->finished; });
  if (!answered) return nullptr;
  screenNumber = attempt->screenNumber;
  return attempt->connection;
}

// libxcb writes a server's reason for refusing the connection straight to stderr. It is
// caught here instead, so that the program can give it in its own one line.
xcb_connection_t* ConnectQuietly(int& screenNumber, std::string& refusal, bool& answered) {
  int ends[2];
  const int saved = dup(STDERR_FILENO);
  const bool catching = saved >= 0 && pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0;
  if (catching) {
    dup2(ends[1], STDERR_FILENO);
    close(ends[1]);
  }
  xcb_connection_t* c = ConnectInTime(screenNumber, answered);
  if (catching) {
    dup2(saved, STDERR_FILENO);
    char buffer[512];
    ssize_t n;
    while ((n = read(ends[0], buffer, sizeof buffer)) > 0 && refusal.size() < 4096) refusal.append(buffer, n);
    close(ends[0]);
  }
  if (saved >= 0) close(saved);
  const auto end = refusal.find_last_not_of(std::string_view(" \t\r\n\0", 5));
  refusal.erase(end == std::string::npos ? 0 : end + 1);
  return c;
}

// A display the program cannot draw on is turned down before anything on it is touched.
std::string Undrawable(const xcb_setup_t* setup, const xcb_screen_t* screen) {
  const auto root = xserver::LayoutOfVisual(setup, screen->root_visual);
  if (!root) return "the display has no visual for its root window";
  return RefusedColours(root->visualClass, root->depth);
}

bool Open() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) {
    failure = "no display: DISPLAY is not set";
    return false;
  }
  const std::string shown = Printable(name);
  // An authority file that is no file (a device, a pipe, a folder) would be read for ever:
  // libXau takes an endless run of zeros for endless empty entries.
  if (const char* authority = XauFileName()) {
    struct stat info {};
    if (stat(authority, &info) == 0 && !S_ISREG(info.st_mode)) {
      failure = "the X authority file " + Printable(authority) + " is not a plain file";
      return false;
    }
  }
  int screenNumber = 0;
  std::string refusal;
  bool answered = false;
  xcb_connection_t* c = ConnectQuietly(screenNumber, refusal, answered);
  if (!answered) {
    failure = "the X server of display " + shown + " does not answer";
    return false;
  }
  if (const int error = xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    if (error == XCB_CONN_CLOSED_PARSE_ERR)
      failure = "DISPLAY is not a display name: " + shown;
    else if (error == XCB_CONN_CLOSED_INVALID_SCREEN)
      failure = "display " + shown + " has no such screen";
    else if (!refusal.empty())
      failure = "the X server of display " + shown + " refused the connection: " + Printable(refusal);
    else
      failure = "cannot open display " + shown;
    return false;
  }
  auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) {
    xcb_disconnect(c);
    failure = "display " + shown + " has no such screen";
    return false;
  }
  if (const std::string why = Undrawable(xcb_get_setup(c), it.data); !why.empty()) {
    xcb_disconnect(c);
    failure = "display " + shown + ": " + why;
    return false;
  }
  desktop.connection = c;
  desktop.screenNumber = screenNumber;
  desktop.screen = it.data;
  xcb_prefetch_extension_data(c, &xcb_randr_id);
  xcb_prefetch_extension_data(c, &xcb_shm_id);
  xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(c, &desktop.ewmh);
  xcb_ewmh_init_atoms_replies(&desktop.ewmh, cookies, nullptr);
  desktop.primary = FindPrimary(desktop);
  desktop.layout = FindLayout(desktop);
  desktop.shm = ShmWorks(desktop);
  return true;
}

}  // namespace

Rect Rect::Intersection(const Rect& o) const {
  const int left = std::max(x, o.x), top = std::max(y, o.y);
  const int right = std::min(x + width, o.x + o.width), bottom = std::min(y + height, o.y + o.height);
  if (right <= left || bottom <= top) return {};
  return {left, top, right - left, bottom - top};
}

Desktop* ConnectedDesktop() {
  if (!tried) {
    tried = true;
    if (!Open()) return nullptr;
  }
  return desktop.connection ? &desktop : nullptr;
}

bool Lost() {
  // A round trip: a server that is there answers it; one that is going never does, and the
  // connection ends as soon as its end of the socket closes.
  if (!desktop.connection) return false;
  Sync(desktop);
  return xcb_connection_has_error(desktop.connection) != 0;
}

void Sync(Desktop& d) { xserver::Sync(d.connection); }

}  // namespace platform::x11

bool platform::x11::Connect(std::string& reason) {
  if (x11::ConnectedDesktop()) return true;
  reason = x11::failure;
  return false;
}
