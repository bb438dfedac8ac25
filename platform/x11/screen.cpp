// The primary screen on X11: the RandR primary monitor, read through the program's own connection.
#include "screen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/ipc.h>
#include <sys/mman.h>
#include <unistd.h>
#include <sys/shm.h>
#include <xcb/randr.h>
#include <xcb/shm.h>

#include "conversion.h"
#include "xserver/reply.h"

namespace platform::x11 {

class ScreenContext {
 public:
  x11::Rect monitor;
};

int ScreenWidth() {
  x11::Desktop* d = x11::ConnectedDesktop();
  return d ? d->primary.width : 0;
}

int ScreenHeight() {
  x11::Desktop* d = x11::ConnectedDesktop();
  return d ? d->primary.height : 0;
}

ScreenContext* GetScreenContext() {
  x11::Desktop* d = x11::ConnectedDesktop();
  return new ScreenContext{d ? d->primary : x11::Rect{}};
}

void ReleaseScreenContext(ScreenContext* context) { delete context; }

namespace {

// How the grab reaches the rows: the server writes a band of lines at a time into one of a
// few small buffers, while the program converts the band before it from another. The
// buffers are used over and over, so their pages are mapped once, and no buffer the size
// of the screen is made, touched or zeroed on either side; a fresh page costs more than a
// line of pixels does to convert.
constexpr std::size_t BandBytes = std::size_t{256} << 10;
constexpr int Buffers = 4;

int BandOf(std::size_t bytesPerLine) { return static_cast<int>(std::max<std::size_t>(1, BandBytes / bytesPerLine)); }

// Through shared memory; false when the server cannot share memory with the program.
bool ReadShared(x11::Desktop& d, const x11::Rect& area, std::uint8_t* rows, std::ptrdiff_t stride) {
  const std::size_t line = BytesPerLine(d.layout, area.width);
  const int band = BandOf(line), bands = (area.height + band - 1) / band;
  const std::size_t size = line * static_cast<std::size_t>(band);
  struct Segment {
    const std::uint8_t* memory = nullptr;
    xcb_shm_seg_t id = 0;
  };
  std::vector<Segment> segments;
  for (int i = 0; i < std::min(Buffers, bands); ++i) {
    const int shm = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (shm < 0) break;
    void* memory = shmat(shm, nullptr, SHM_RDONLY);
    // Marked for removal at once: it goes when both sides have detached, even after a crash.
    shmctl(shm, IPC_RMID, nullptr);
    if (memory == reinterpret_cast<void*>(-1)) break;
    const Segment s{static_cast<const std::uint8_t*>(memory), xcb_generate_id(d.connection)};
    const xserver::Reply error(xcb_request_check(
        d.connection, xcb_shm_attach_checked(d.connection, s.id, static_cast<std::uint32_t>(shm), /*read_only=*/0)));
    if (error) {
      shmdt(memory);
      break;
    }
    segments.push_back(s);
  }
  if (segments.empty()) return false;
  const int count = static_cast<int>(segments.size());
  std::vector<xcb_shm_get_image_cookie_t> cookies(bands);
  auto ask = [&](int i) {
    const int top = i * band, lines = std::min(band, area.height - top);
    cookies[i] = xcb_shm_get_image(d.connection, d.screen->root, static_cast<std::int16_t>(area.x),
                                   static_cast<std::int16_t>(area.y + top), static_cast<std::uint16_t>(area.width),
                                   static_cast<std::uint16_t>(lines), /*plane_mask=*/~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                                   segments[i % count].id, /*offset=*/0);
  };
  for (int i = 0; i < std::min(count, bands); ++i) ask(i);
  bool ok = true;
  for (int i = 0; i < bands; ++i) {
    xcb_generic_error_t* failed = nullptr;
    const xserver::Reply image(xcb_shm_get_image_reply(d.connection, cookies[i], &failed));
    const xserver::Reply error(failed);
    const int top = i * band, lines = std::min(band, area.height - top);
    if (error) {
      ok = false;
    } else {
      Convert(d.layout, segments[i % count].memory, line, 0, area.width, lines, rows + top * stride, stride);
    }
    // Only now is this buffer free for the band after next.
    if (i + count < bands) ask(i + count);
  }
  for (const Segment& s : segments) {
    xcb_shm_detach(d.connection, s.id);
    shmdt(s.memory);
  }
  return ok;
}

// Through the connection itself, a few bands ahead of the one being converted.
void ReadSent(x11::Desktop& d, const x11::Rect& area, std::uint8_t* rows, std::ptrdiff_t stride) {
  const std::size_t line = BytesPerLine(d.layout, area.width);
  const int band = BandOf(line), bands = (area.height + band - 1) / band;
  std::vector<xcb_get_image_cookie_t> cookies(bands);
  auto ask = [&](int i) {
    const int top = i * band, lines = std::min(band, area.height - top);
    cookies[i] = xcb_get_image(d.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, d.screen->root,
                               static_cast<std::int16_t>(area.x), static_cast<std::int16_t>(area.y + top),
                               static_cast<std::uint16_t>(area.width), static_cast<std::uint16_t>(lines),
                               /*plane_mask=*/~0u);
  };
  for (int i = 0; i < std::min(Buffers, bands); ++i) ask(i);
  for (int i = 0; i < bands; ++i) {
    const xserver::Reply reply(xcb_get_image_reply(d.connection, cookies[i], nullptr));
    if (i + Buffers < bands) ask(i + Buffers);
    const int top = i * band, lines = std::min(band, area.height - top);
    if (!reply) continue;
    const std::size_t length = static_cast<std::size_t>(std::max(0, xcb_get_image_data_length(reply.get())));
    if (length < line * lines) continue;
    Convert(d.layout, xcb_get_image_data(reply.get()), line, 0, area.width, lines, rows + top * stride, stride);
  }
}

// Xwayland keeps no picture of the desktop on its root window: it refuses a read or
// answers with nothing but zeros, which must not pass for the user's screen. True for such
// a read, all zeros from a server whose monitors are named after Xwayland, as it names them.
bool BlankFromXwayland(x11::Desktop& d, const x11::Rect& area, const std::uint8_t* rows, std::ptrdiff_t stride) {
  for (int y = 0; y < area.height; ++y) {
    const std::uint8_t* row = rows + y * stride;
    if (std::any_of(row, row + std::size_t(area.width) * 3, [](std::uint8_t b) { return b != 0; })) return false;
  }
  const xserver::Reply monitors(
      xcb_randr_get_monitors_reply(d.connection, xcb_randr_get_monitors(d.connection, d.screen->root, 1), nullptr));
  bool xwayland = false;
  if (monitors)
    for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem && !xwayland;
         xcb_randr_monitor_info_next(&it)) {
      const xserver::Reply name(
          xcb_get_atom_name_reply(d.connection, xcb_get_atom_name(d.connection, it.data->name), nullptr));
      if (name) {
        const std::string text(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get()));
        xwayland = text.rfind("XWAYLAND", 0) == 0;
      }
    }
  return xwayland;
}

// Whether [at, at + bytes) is anonymous, private, writable memory of this process, as the
// system lists it: pages moved there replace it, which must change nothing but its bytes.
bool PrivateMemory(const std::uint8_t* at, std::size_t bytes) {
  std::FILE* maps = std::fopen("/proc/self/maps", "re");
  if (!maps) return false;
  const auto first = reinterpret_cast<std::uintptr_t>(at), last = first + bytes;
  std::uintptr_t covered = first;
  char line[512];
  while (covered < last && std::fgets(line, sizeof line, maps)) {
    unsigned long start = 0, end = 0, offset = 0, inode = 0;
    char perms[5] = {};
    unsigned int major = 0, minor = 0;
    int name = 0;
    if (std::sscanf(line, "%lx-%lx %4s %lx %x:%x %lu %n", &start, &end, perms, &offset, &major, &minor, &inode, &name) < 7)
      continue;
    if (end <= covered || start > covered) continue;
    const bool anonymous = inode == 0 && (line[name] == '\n' || line[name] == '\0');
    if (!anonymous || std::strcmp(perms, "rw-p") != 0) break;
    covered = end;
  }
  std::fclose(maps);
  return covered >= last;
}

// Memory for a picture of the whole monitor, mapped on its own in huge pages where the
// system has them: a fresh page costs more to map than its pixels cost to convert, and a
// huge page is mapped once for every 512 small ones. It goes straight back when let go.
class PictureMemory {
 public:
  PictureMemory() = default;
  explicit PictureMemory(std::size_t bytes) {
    constexpr std::size_t huge = std::size_t{2} << 20;
    size_ = (bytes + huge - 1) & ~(huge - 1);
    void* memory = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    // Only advice: where there are no huge pages, small ones serve.
    madvise(memory, size_, MADV_HUGEPAGE);
    data_ = static_cast<std::uint8_t*>(memory);
  }
  PictureMemory(PictureMemory&& o) noexcept : data_(std::exchange(o.data_, nullptr)), size_(o.size_) {}
  PictureMemory& operator=(PictureMemory&& o) noexcept {
    if (this != &o) {
      Free();
      data_ = std::exchange(o.data_, nullptr);
      size_ = o.size_;
    }
    return *this;
  }
  ~PictureMemory() { Free(); }
  std::uint8_t* Data() const { return data_; }

  // The page hand-over (platform/screen.h, toolkit/pixels.h): hands the first `bytes` over
  // to `into` by moving the pages themselves, not their bytes: `into` then holds them, and
  // what it held goes. Only where `into` is whole pages of the program's own private memory;
  // false, with nothing changed, elsewhere.
  bool HandPagesTo(std::uint8_t* into, std::size_t bytes) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t whole = bytes / page * page;
    if (!data_ || whole == 0 || bytes > size_ || reinterpret_cast<std::uintptr_t>(into) % page != 0 ||
        !PrivateMemory(into, whole))
      return false;
    if (mremap(data_, whole, whole, MREMAP_MAYMOVE | MREMAP_FIXED, into) == MAP_FAILED) return false;
    // The last part page is copied: the page it lies in is not all `into`'s.
    std::memcpy(into + whole, data_ + whole, bytes - whole);
    munmap(data_ + whole, size_ - whole);
    data_ = nullptr;
    return true;
  }

 private:
  void Free() {
    if (data_) munmap(data_, size_);
    data_ = nullptr;
  }
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// The monitor as the user saw it, read before anything of the program showed or any panel
// was hidden, already in the grab's own rows; the grab of that area hands it out and lets
// it go.
struct KeptScreen {
  x11::Rect area;
  std::size_t stride = 0;
  PictureMemory rows;
  bool shared = true;  // read through shared memory, which then works
};
KeptScreen kept;

KeptScreen Read(x11::Desktop& d, const x11::Rect& monitor) {
  KeptScreen k;
  const x11::Rect area = monitor.Intersection({0, 0, d.screen->width_in_pixels, d.screen->height_in_pixels});
  if (area.width == 0) return k;
  // Rows of whole 32-bit words, as bitmaps lay them out, so that the grab can take them as they are.
  const std::size_t stride = (static_cast<std::size_t>(area.width) * 3 + 3) & ~std::size_t{3};
  // Left as it comes: every byte is written by the read.
  PictureMemory rows(stride * area.height);
  if (!rows.Data()) return k;
  if (!d.shm || !ReadShared(d, area, rows.Data(), static_cast<std::ptrdiff_t>(stride))) {
    k.shared = false;
    ReadSent(d, area, rows.Data(), static_cast<std::ptrdiff_t>(stride));
  }
  k.area = area;
  k.stride = stride;
  k.rows = std::move(rows);
  return k;
}

// The first picture is read beside the toolkit's start, which takes longer than the read
// itself; the program's first request for the screen waits for it.
struct EarlyRead {
  std::thread thread;
  // A program that ends before it asks for the screen still waits for the read.
  ~EarlyRead() {
    if (thread.joinable()) thread.join();
  }
} early;
x11::Rect earlyMonitor;

void Settle(x11::Desktop& d) {
  if (!early.thread.joinable()) return;
  early.thread.join();
  if (!kept.shared) d.shm = false;
}

// Starts reading the primary monitor on a thread of its own, to be kept as below; a
// KeepScreen or grab that follows waits for it.
void KeepScreenEarly(x11::Desktop& d) {
  if (early.thread.joinable()) return;
  earlyMonitor = d.primary;
  // The thread only reads the connection's fixed facts and talks over the connection,
  // which is safe from any thread; the results wait in `kept` until Settle.
  early.thread = std::thread([&d] { kept = Read(d, earlyMonitor); });
}

// Keeps `monitor` for the next grab of the screen, which takes it instead of what the
// screen shows by then: the early read of it where there is one, else a read made now.
void KeepScreen(x11::Desktop& d, const x11::Rect& monitor) {
  Settle(d);
  if (kept.rows.Data() && kept.area == monitor.Intersection({0, 0, d.screen->width_in_pixels, d.screen->height_in_pixels}))
    return;
  kept = Read(d, monitor);
  if (!kept.shared) d.shm = false;
}

}  // namespace

void ReadPrimaryAhead() {
  if (x11::Desktop* d = x11::ConnectedDesktop()) KeepScreenEarly(*d);
}

void KeepPrimary() {
  if (x11::Desktop* d = x11::ConnectedDesktop()) KeepScreen(*d, d->primary);
}

void DropKeptScreen() {
  if (x11::Desktop* d = x11::ConnectedDesktop()) Settle(*d);
  kept = KeptScreen{};
}

void CopyScreen(ScreenContext* context, int x, int y, int width, int height, std::uint8_t* rows,
                std::ptrdiff_t stride) {
  x11::Desktop* d = x11::ConnectedDesktop();
  if (!d || !context || width <= 0 || height <= 0) return;
  // Only the monitor the context stands for; pixels beyond it stay as they were.
  const x11::Rect& m = context->monitor;
  const x11::Rect wanted = x11::Rect{m.x + x, m.y + y, width, height}.Intersection(m);
  const x11::Rect area = wanted.Intersection({0, 0, d->screen->width_in_pixels, d->screen->height_in_pixels});
  if (area.width == 0) return;
  std::uint8_t* first = rows + (area.y - (m.y + y)) * stride + (area.x - (m.x + x)) * 3;
  // The picture kept before anything changed is what the user saw; a fresh read is not.
  Settle(*d);
  const std::size_t bytes = kept.stride * static_cast<std::size_t>(kept.area.height);
  if (kept.rows.Data() && area == kept.area && first == rows && stride == static_cast<std::ptrdiff_t>(kept.stride) &&
      kept.rows.HandPagesTo(rows, bytes)) {
    // The whole picture, in the very layout asked for: its pages become the rows (the page
    // hand-over).
    DropKeptScreen();
  } else if (kept.rows.Data() && kept.area.Intersection(area) == area) {
    for (int y = 0; y < area.height; ++y)
      std::memcpy(first + y * stride,
                  kept.rows.Data() + static_cast<std::size_t>(area.y - kept.area.y + y) * kept.stride +
                      static_cast<std::size_t>(area.x - kept.area.x) * 3,
                  static_cast<std::size_t>(area.width) * 3);
    DropKeptScreen();
  } else if (!d->shm || !ReadShared(*d, area, first, stride)) {
    // A remote display cannot share memory with the program; from then on, use the connection.
    d->shm = false;
    ReadSent(*d, area, first, stride);
  }
  if (BlankFromXwayland(*d, area, first, stride))
    throw std::runtime_error("Cannot read the screen: this X server runs under a Wayland compositor (Xwayland) "
                             "and holds no picture of the desktop.");
}

}  // namespace platform::x11
