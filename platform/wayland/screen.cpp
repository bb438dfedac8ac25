// The primary output on Wayland: its size in device pixels, and its pixels through the first way
// of reading it that the desktop offers.
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include "../screen.h"
#include "connection.h"
#include "kwin.h"
#include "portal.h"
#include "reading.h"
#include "wlr-screencopy-unstable-v1-client.h"

namespace platform::wayland {

class ScreenContext {
 public:
  const Output* output = nullptr;
};

int ScreenWidth();
int ScreenHeight();
ScreenContext* GetScreenContext();
void ReleaseScreenContext(ScreenContext* context);
void CopyScreen(ScreenContext* context, int x, int y, int width, int height, std::uint8_t* rows,
                std::ptrdiff_t stride);

namespace {

bool Turned(const Output& o) {
  // A quarter turn either way, mirrored or not, swaps the mode's sides.
  return o.transform % 2 == 1;
}

int Width() {
  const Desktop* d = Get();
  const Output* o = d ? Primary(*d) : nullptr;
  return o ? (Turned(*o) ? o->height : o->width) : 0;
}

int Height() {
  const Desktop* d = Get();
  const Output* o = d ? Primary(*d) : nullptr;
  return o ? (Turned(*o) ? o->width : o->height) : 0;
}

// One picture of an output as the compositor sends it.
struct Capture {
  std::uint32_t format = 0, width = 0, height = 0, stride = 0;
  bool offered = false, described = false, ready = false, failed = false, upsideDown = false;
};

void OnBuffer(void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t width, std::uint32_t height,
              std::uint32_t stride) {
  auto* c = static_cast<Capture*>(data);
  c->format = format;
  c->width = width;
  c->height = height;
  c->stride = stride;
  c->offered = true;
}
void OnFlags(void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags) {
  static_cast<Capture*>(data)->upsideDown = flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT;
}
void OnReady(void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {
  static_cast<Capture*>(data)->ready = true;
}
void OnFailed(void* data, zwlr_screencopy_frame_v1*) { static_cast<Capture*>(data)->failed = true; }
void OnDamage(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void OnDmabuf(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {}
void OnBufferDone(void* data, zwlr_screencopy_frame_v1*) { static_cast<Capture*>(data)->described = true; }

const zwlr_screencopy_frame_v1_listener frameListener = {OnBuffer, OnFlags,  OnReady,     OnFailed,
                                                         OnDamage, OnDmabuf, OnBufferDone};

// Shared memory the compositor writes the picture into.
struct Memory {
  int fd = -1;
  void* data = MAP_FAILED;
  std::size_t size = 0;
  ~Memory() {
    if (data != MAP_FAILED) munmap(data, size);
    if (fd >= 0) close(fd);
  }
};

// Dispatches until `done` holds; false when the connection broke first.
template <class Done>
bool DispatchUntil(Desktop& d, Done done) {
  while (!done())
    if (wl_display_dispatch(d.display) < 0) return false;
  return true;
}

[[noreturn]] void Fail(const std::string& why) { throw std::runtime_error("Cannot read the screen: " + why + "."); }

// Reads the output through wlroots' screen copy: exact device pixels, in a few milliseconds.
Reading ReadThroughScreencopy(Desktop& d, const Output& output, const Area& area, std::string& why) {
  if (!d.screencopy || !d.shm) return Reading::NotOffered;
  const auto failed = [&why](const char* reason) {
    why = reason;
    return Reading::Failed;
  };
  Capture capture;
  zwlr_screencopy_frame_v1* frame =
      zwlr_screencopy_manager_v1_capture_output(d.screencopy, /*overlay_cursor=*/0, output.output);
  zwlr_screencopy_frame_v1_add_listener(frame, &frameListener, &capture);
  struct Destroy {
    zwlr_screencopy_frame_v1* frame;
    ~Destroy() { zwlr_screencopy_frame_v1_destroy(frame); }
  } destroy{frame};
  // From version 3 on, the compositor ends its list of buffer kinds with buffer_done.
  const bool listed = d.screencopyVersion >= 3;
  if (!DispatchUntil(d, [&] { return capture.failed || (listed ? capture.described : capture.offered); }))
    return failed("the Wayland compositor closed the connection");
  if (capture.failed || !capture.offered) return failed("the compositor refused to copy the screen");
  const bool blueFirst = capture.format == WL_SHM_FORMAT_XRGB8888 || capture.format == WL_SHM_FORMAT_ARGB8888;
  const bool redFirst = capture.format == WL_SHM_FORMAT_XBGR8888 || capture.format == WL_SHM_FORMAT_ABGR8888;
  if (!blueFirst && !redFirst) return failed("the compositor offers the picture only in an unknown pixel format");
  if (capture.stride < capture.width * 4 || capture.height == 0)
    return failed("the compositor described a malformed picture");

  Memory memory;
  memory.size = static_cast<std::size_t>(capture.stride) * capture.height;
  memory.fd = memfd_create("vorlix-screen", MFD_CLOEXEC);
  if (memory.fd < 0 || ftruncate(memory.fd, static_cast<off_t>(memory.size)) < 0)
    return failed("no memory for the picture");
  memory.data = mmap(nullptr, memory.size, PROT_READ | PROT_WRITE, MAP_SHARED, memory.fd, 0);
  if (memory.data == MAP_FAILED) return failed("no memory for the picture");
  wl_shm_pool* pool = wl_shm_create_pool(d.shm, memory.fd, static_cast<std::int32_t>(memory.size));
  wl_buffer* buffer =
      wl_shm_pool_create_buffer(pool, 0, static_cast<std::int32_t>(capture.width), static_cast<std::int32_t>(capture.height),
                                static_cast<std::int32_t>(capture.stride), capture.format);
  wl_shm_pool_destroy(pool);
  zwlr_screencopy_frame_v1_copy(frame, buffer);
  const bool answered = DispatchUntil(d, [&] { return capture.ready || capture.failed; });
  wl_buffer_destroy(buffer);
  if (!answered) return failed("the Wayland compositor closed the connection");
  if (capture.failed) return failed("the compositor refused to copy the screen");

  // The requested area, within what the compositor sent.
  const int x = area.x, y = area.y;
  const int right = std::min<int>(x + area.width, static_cast<int>(capture.width));
  const int bottom = std::min<int>(y + area.height, static_cast<int>(capture.height));
  const auto* bytes = static_cast<const std::uint8_t*>(memory.data);
  for (int row = std::max(0, y); row < bottom; ++row) {
    const int from = capture.upsideDown ? static_cast<int>(capture.height) - 1 - row : row;
    const std::uint8_t* s = bytes + static_cast<std::size_t>(from) * capture.stride;
    std::uint8_t* t = area.rows + (row - y) * area.stride;
    for (int col = std::max(0, x); col < right; ++col) {
      const std::uint8_t* p = s + static_cast<std::size_t>(col) * 4;
      std::uint8_t* q = t + (col - x) * 3;
      q[0] = blueFirst ? p[0] : p[2];
      q[1] = p[1];
      q[2] = blueFirst ? p[2] : p[0];
    }
  }
  return Reading::Done;
}

// The ways of reading an output, best first. One that the desktop does not offer, or that
// fails, hands on to the next; the reasons of those that failed make the error.
// FIXME: ext-image-copy-capture-v1 goes first, once the system's protocol files carry it.
struct Way {
  const char* name;
  Reading (*read)(Desktop& d, const Output& output, const Area& area, std::string& why);
};
const Way ways[] = {
    {"wlr-screencopy", ReadThroughScreencopy},
    {"KWin's ScreenShot2",
     [](Desktop&, const Output& output, const Area& area, std::string& why) {
       return ReadThroughKWin(output.name, area, why);
     }},
    {"the screenshot portal",
     [](Desktop& d, const Output& output, const Area& area, std::string& why) {
       return ReadThroughPortal(d, output, area, why);
     }},
};

}  // namespace

int ScreenWidth() { return Width(); }
int ScreenHeight() { return Height(); }

ScreenContext* GetScreenContext() {
  const Desktop* d = Get();
  return new ScreenContext{d ? Primary(*d) : nullptr};
}

void ReleaseScreenContext(ScreenContext* context) { delete context; }

void CopyScreen(ScreenContext* context, int x, int y, int width, int height, std::uint8_t* rows,
                std::ptrdiff_t stride) {
  Desktop* d = Get();
  if (!d || !context || !context->output) Fail("there is no output to read");
  if (width <= 0 || height <= 0) return;
  // FIXME: a turned output sends its picture unturned through wlr-screencopy; it is copied as sent.
  const Area area{x, y, width, height, rows, stride};
  std::string absent, failures;
  for (const Way& way : ways) {
    std::string why;
    switch (way.read(*d, *context->output, area, why)) {
      case Reading::Done:
        return;
      case Reading::NotOffered:
        absent += (absent.empty() ? "" : ", ") + std::string(way.name);
        break;
      case Reading::Failed:
        failures += (failures.empty() ? "" : "; ") + why;
        break;
    }
  }
  if (!failures.empty()) Fail(failures);
  Fail("this Wayland compositor offers programs no way to copy the screen (it has none of: " + absent + ")");
}

}  // namespace platform::wayland
