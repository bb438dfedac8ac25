// The primary output on Wayland: its size in device pixels, and its pixels through the first way
// of reading it that the desktop offers.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <type_traits>

#include "../screen.h"
#include "connection.h"
#include "kwin.h"
#include "portal.h"
#include "reading.h"
#include "screencopy.h"
#include "wlr-screencopy-unstable-v1-client.h"

namespace platform::wayland {

class ScreenContext {
 public:
  const Output* output = nullptr;
};

int ScreenWidth();
int ScreenHeight();
std::string PrimaryOutput();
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

bool BlueFirst(std::uint32_t format) { return format == WL_SHM_FORMAT_XRGB8888 || format == WL_SHM_FORMAT_ARGB8888; }
bool RedFirst(std::uint32_t format) { return format == WL_SHM_FORMAT_XBGR8888 || format == WL_SHM_FORMAT_ABGR8888; }
bool KnownFormat(std::uint32_t format) { return BlueFirst(format) || RedFirst(format); }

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
  if (!KnownFormat(capture.format)) return failed("the compositor offers the picture only in an unknown pixel format");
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

  if (!CopyScreencopyPicture(static_cast<const std::uint8_t*>(memory.data), static_cast<int>(capture.width),
                             static_cast<int>(capture.height), static_cast<int>(capture.stride), capture.format,
                             capture.upsideDown, output.transform, area))
    return failed("the compositor offers the picture only in an unknown pixel format");
  return Reading::Done;
}

// The readers of an output, best first. One that the desktop does not offer, or that
// fails, hands on to the next; the reasons of those that failed make the error.
// FIXME: ext-image-copy-capture-v1 goes first, once the system's protocol files carry it.
struct ScreenReader {
  const char* name;
  Reading (*read)(Desktop& d, const Output& output, const Area& area, std::string& why);
};
const ScreenReader readers[] = {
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

Untransform Untransformed(std::int32_t transform, int width, int height) {
  // The compositor turns the seen picture by the transform's quarter turns counter-clockwise,
  // after mirroring it left to right for the flipped ones, to make the mode's rows; here the
  // quarter turns are undone first, then the mirroring.
  Untransform u{};
  switch (transform & 3) {
    case WL_OUTPUT_TRANSFORM_NORMAL: u = {0, 0, 1, 0, 0, 1}; break;
    case WL_OUTPUT_TRANSFORM_90: u = {0, height - 1, 0, -1, 1, 0}; break;
    case WL_OUTPUT_TRANSFORM_180: u = {width - 1, height - 1, -1, 0, 0, -1}; break;
    default: u = {width - 1, 0, 0, 1, -1, 0}; break;
  }
  if (transform & 4) {
    const int last = (transform % 2 == 1 ? height : width) - 1;
    u.x0 += u.columnX * last;
    u.y0 += u.columnY * last;
    u.columnX = -u.columnX;
    u.columnY = -u.columnY;
  }
  return u;
}

bool CopyScreencopyPicture(const std::uint8_t* bytes, int width, int height, int stride, std::uint32_t format,
                           bool upsideDown, std::int32_t transform, const Area& area) {
  if (!KnownFormat(format)) return false;
  const bool blueFirst = BlueFirst(format);
  const bool turned = transform % 2 == 1;
  const int seenWidth = turned ? height : width, seenHeight = turned ? width : height;
  const Untransform u = Untransformed(transform, width, height);
  // Steps in bytes through the rows as they lie in memory, bottom first where upside down.
  const std::ptrdiff_t rowStep = upsideDown ? -static_cast<std::ptrdiff_t>(stride) : stride;
  const std::ptrdiff_t stepColumn = std::ptrdiff_t{u.columnX} * 4 + u.columnY * rowStep;
  const std::ptrdiff_t stepRow = std::ptrdiff_t{u.rowX} * 4 + u.rowY * rowStep;
  const std::uint8_t* origin =
      bytes + std::ptrdiff_t{u.x0} * 4 + (upsideDown ? height - 1 - u.y0 : u.y0) * std::ptrdiff_t{stride};
  // The requested area, within the picture.
  const int left = std::max(0, area.x), right = std::min(area.x + area.width, seenWidth);
  const int top = std::max(0, area.y), bottom = std::min(area.y + area.height, seenHeight);
  const auto copy = [&](auto step) {
    for (int row = top; row < bottom; ++row) {
      const std::uint8_t* p = origin + row * stepRow + left * step;
      std::uint8_t* q = area.rows + (row - area.y) * area.stride + (left - area.x) * 3;
      for (int col = left; col < right; ++col, p += step, q += 3) {
        q[0] = blueFirst ? p[0] : p[2];
        q[1] = p[1];
        q[2] = blueFirst ? p[2] : p[0];
      }
    }
  };
  // An output as it stands has its rows' pixels side by side, a step the compiler can see.
  if (stepColumn == 4)
    copy(std::integral_constant<std::ptrdiff_t, 4>{});
  else
    copy(stepColumn);
  return true;
}

int ScreenWidth() { return Width(); }
int ScreenHeight() { return Height(); }
std::string PrimaryOutput() {
  const Desktop* d = Get();
  const Output* o = d ? Primary(*d) : nullptr;
  return o ? o->name : std::string();
}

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
  const Area area{x, y, width, height, rows, stride};
  std::string absent, failures;
  for (const ScreenReader& reader : readers) {
    std::string why;
    switch (reader.read(*d, *context->output, area, why)) {
      case Reading::Done:
        return;
      case Reading::NotOffered:
        absent += (absent.empty() ? "" : ", ") + std::string(reader.name);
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
