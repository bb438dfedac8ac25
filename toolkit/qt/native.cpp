// Pictures put straight into an X window through shared memory, bypassing Qt's backing store.
//
// Qt paints a window into a buffer of the window's size and then hands that buffer to the
// server. For a window that fills the screen that is a whole frame of fresh memory, touched
// page by page, and one more pass over every pixel; the picture it shows is already in
// memory, in rows. Here the rows are widened a band at a time into a little shared buffer
// that the server copies from, so the pixels go from the picture to the screen once.
#include "native.h"

#include <QRegion>
#include <QWidget>

#include <pthread.h>
#include <sched.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

#include "../mirror.h"
#include "../pixels.h"
#include "../widen.h"
#include "x11.h"

namespace qtbackend {

namespace {

// Two halves: the server copies from one while the next band is widened into the other.
constexpr std::size_t HalfBytes = std::size_t{1} << 20;

// The shared buffer that pictures pass through on their way to the server.
struct PaintBuffer {
  xcb_connection_t* connection = nullptr;
  std::uint8_t depth = 0;
  std::uint8_t* memory = nullptr;
  xcb_shm_seg_t segment = 0;
  bool pending[2] = {false, false};
  xcb_get_input_focus_cookie_t done[2] = {};  // answered once the server is through with a half
  bool warming = false;                        // the server is still filling the buffer once
  xcb_shm_get_image_cookie_t warm = {};
  bool usable = false;
  std::vector<std::uint8_t> row;  // one row of a picture shown right to left, turned back
};

// The shared buffer, made once Qt's connection is there; unusable where the server cannot
// take widened rows as they are or cannot share memory with the program.
PaintBuffer Open(xcb_connection_t* c) {
  PaintBuffer n;
  const std::optional<xserver::PixelLayout>& layout = RootLayout();
  if (!c || !layout || !layout->TakesWidenedRows()) return n;
  n.depth = static_cast<std::uint8_t>(layout->depth);
  // Asking a server for an extension it lacks would end the connection.
  const xcb_query_extension_reply_t* shared = xcb_get_extension_data(c, &xcb_shm_id);
  if (!shared || !shared->present) return n;
  if (!xserver::Reply(xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr))) return n;
  const int shm = shmget(IPC_PRIVATE, 2 * HalfBytes, IPC_CREAT | 0600);
  if (shm < 0) return n;
  void* memory = shmat(shm, nullptr, 0);
  // Marked for removal at once: it goes when both sides have detached, even after a crash.
  shmctl(shm, IPC_RMID, nullptr);
  if (memory == reinterpret_cast<void*>(-1)) return n;
  const xcb_shm_seg_t segment = xcb_generate_id(c);
  // A server on another machine cannot see the program's memory and says so here.
  if (const xserver::Reply error{
          xcb_request_check(c, xcb_shm_attach_checked(c, segment, static_cast<std::uint32_t>(shm), /*read_only=*/0))}) {
    shmdt(memory);
    return n;
  }
  n.connection = c;
  n.memory = static_cast<std::uint8_t*>(memory);
  n.segment = segment;
  n.usable = true;
  // A fresh shared buffer costs both sides a fault for each of its pages, more than the
  // pixels that pass through it cost; both are paid now, before the first paint needs
  // them. The server fills the buffer once (with the top of the screen, which nobody
  // sees), in its own time; the first paint waits for that before it writes.
  const xcb_screen_t* screen = QtScreen();
  const int width = screen->width_in_pixels;
  const int rows = std::min<int>(screen->height_in_pixels, static_cast<int>(2 * HalfBytes / (std::size_t(width) * 4)));
  if (width > 0 && rows > 0) {
    n.warm = xcb_shm_get_image(c, screen->root, 0, 0, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(rows),
                               /*plane_mask=*/~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment, /*offset=*/0);
    n.warming = true;
    xcb_flush(c);
  }
  return n;
}

// This side's pages are mapped by a thread that runs only on a core nothing else wants,
// while the forms are made. Nobody waits for it: a page it has not reached by the first
// paint is mapped by that paint's own write, as it would be anyway. The buffer stays
// mapped until the process ends, so the thread may run on as long as it likes.
void MapPages(std::uint8_t* memory, std::size_t bytes) {
  try {
    std::thread([memory, bytes] {
      const sched_param idle{};
      pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle);
      pixels::Prepare(memory, bytes);
    }).detach();
  } catch (const std::system_error&) {
  }
}

bool opened = false;
PaintBuffer buffer;

// Only Qt's X11 platform has X windows to put pixels into.
PaintBuffer& Buffer() {
  if (!opened) {
    buffer = Open(QtConnection());
    opened = true;
  }
  return buffer;
}

// Waits until the server has copied out of `half`; the other half may still be in use.
void WaitForCopy(PaintBuffer& n, int half) {
  if (!n.pending[half]) return;
  const xserver::Reply answer(xcb_get_input_focus_reply(n.connection, n.done[half], nullptr));
  n.pending[half] = false;
}

}  // namespace

void PrepareNativePainting() {
  if (opened) return;
  PaintBuffer& n = Buffer();
  if (n.usable) MapPages(n.memory, 2 * HalfBytes);
}

bool PaintsNatively() { return QtConnection() && Buffer().usable; }

void WidenShownBand(const QImage& picture, QPoint at, const QRect& band, bool reverseRows, bool reverseColumns,
                    std::vector<std::uint8_t>& turned, std::uint8_t* into) {
  const int width = band.width();
  // Shown right to left, the columns wanted are the mirror image of those asked for;
  // each row of them is turned back into a row of the band's width, then widened.
  const int column = reverseColumns ? picture.width() - (band.left() - at.x()) - width : band.left() - at.x();
  if (reverseColumns) turned.resize(static_cast<std::size_t>(width) * 3);
  for (int y = 0; y < band.height(); ++y) {
    const int shown = band.top() + y - at.y();
    const uchar* from =
        picture.constScanLine(reverseRows ? picture.height() - 1 - shown : shown) + static_cast<std::size_t>(column) * 3;
    if (reverseColumns) {
      CopyRows(turned.data(), 0, from, 0, width, 1, 3, /*reverse=*/true);
      from = turned.data();
    }
    WidenRow(reinterpret_cast<std::uint32_t*>(into + static_cast<std::size_t>(y) * width * 4), from, width);
  }
}

void PaintNatively(const QWidget* widget, const QImage& picture, QPoint at, const QRect& exposed, QColor background,
                   bool reverseRows, bool reverseColumns) {
  PaintBuffer& n = Buffer();
  if (!n.usable || exposed.isEmpty()) return;
  if (n.warming) {
    // The server must be done writing the buffer before it is written here.
    const xserver::Reply warmed(xcb_shm_get_image_reply(n.connection, n.warm, nullptr));
    n.warming = false;
  }
  const xcb_window_t window = static_cast<xcb_window_t>(widget->window()->winId());
  const xcb_gcontext_t gc = xcb_generate_id(n.connection);
  xcb_create_gc(n.connection, gc, window, 0, nullptr);

  const QRect shown = picture.isNull() ? QRect() : exposed.intersected(QRect(at, picture.size()));
  QRegion rest(exposed);
  rest -= shown;
  if (!rest.isEmpty()) {
    const std::uint32_t pixel = static_cast<std::uint32_t>(background.rgb()) & 0xFFFFFF;
    xcb_change_gc(n.connection, gc, XCB_GC_FOREGROUND, &pixel);
    for (const QRect& r : rest) {
      const xcb_rectangle_t box{static_cast<std::int16_t>(r.x()), static_cast<std::int16_t>(r.y()),
                                static_cast<std::uint16_t>(r.width()), static_cast<std::uint16_t>(r.height())};
      xcb_poly_fill_rectangle(n.connection, window, gc, 1, &box);
    }
  }

  if (!shown.isEmpty()) {
    const int w = shown.width();
    const std::size_t line = static_cast<std::size_t>(w) * 4;
    const int band = static_cast<int>(std::max<std::size_t>(1, HalfBytes / line));
    // A row wider than half the buffer is put a piece at a time.
    const int piece = static_cast<int>(std::min<std::size_t>(w, HalfBytes / 4));
    int half = 0;
    for (int left = shown.left(); left <= shown.right(); left += piece) {
      const int width = std::min(piece, shown.right() + 1 - left);
      for (int top = shown.top(); top <= shown.bottom(); top += band, half ^= 1) {
        const int rows = std::min(band, shown.bottom() + 1 - top);
        WaitForCopy(n, half);
        WidenShownBand(picture, at, QRect(left, top, width, rows), reverseRows, reverseColumns, n.row,
                       n.memory + half * HalfBytes);
        xcb_shm_put_image(n.connection, window, gc, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(rows),
                          0, 0, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(rows),
                          static_cast<std::int16_t>(left), static_cast<std::int16_t>(top), n.depth,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, /*send_event=*/0, n.segment,
                          static_cast<std::uint32_t>(half * HalfBytes));
        // A request the server answers only after the copy before it; sent at once, so that
        // the server copies this half while the next is widened.
        n.done[half] = xcb_get_input_focus(n.connection);
        n.pending[half] = true;
        xcb_flush(n.connection);
      }
    }
  }
  xcb_free_gc(n.connection, gc);
  xcb_flush(n.connection);
}

}  // namespace qtbackend
