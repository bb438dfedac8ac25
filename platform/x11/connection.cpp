// The program's own X connection: the primary monitor, the pixel layout and screen reads.
#include "connection.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/randr.h>
#include <xcb/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "../display.h"

namespace platform::x11 {

namespace {

Desktop desktop;
bool tried = false;
std::string failure;

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <class T>
Reply<T> Wrap(T* p) {
  return Reply<T>(p, &std::free);
}

Rect FindPrimary(Desktop& d) {
  const Rect whole{0, 0, d.screen->width_in_pixels, d.screen->height_in_pixels};
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(d.connection, &xcb_randr_id);
  if (!ext || !ext->present) return whole;
  auto version = Wrap(xcb_randr_query_version_reply(d.connection, xcb_randr_query_version(d.connection, 1, 5), nullptr));
  if (!version || (version->major_version == 1 && version->minor_version < 5)) return whole;
  auto monitors =
      Wrap(xcb_randr_get_monitors_reply(d.connection, xcb_randr_get_monitors(d.connection, d.screen->root, 1), nullptr));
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
  const xcb_setup_t* setup = xcb_get_setup(d.connection);
  layout.depth = d.screen->root_depth;
  layout.msbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
  for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
    if (it.data->depth == layout.depth) {
      layout.bitsPerPixel = it.data->bits_per_pixel;
      layout.scanlinePad = it.data->scanline_pad;
    }
  for (auto depths = xcb_screen_allowed_depths_iterator(d.screen); depths.rem; xcb_depth_next(&depths))
    for (auto v = xcb_depth_visuals_iterator(depths.data); v.rem; xcb_visualtype_next(&v)) {
      if (v.data->visual_id != d.screen->root_visual) continue;
      const auto cls = v.data->_class;
      layout.trueColour = cls == XCB_VISUAL_CLASS_TRUE_COLOR || cls == XCB_VISUAL_CLASS_DIRECT_COLOR;
      layout.masks[0] = v.data->red_mask;
      layout.masks[1] = v.data->green_mask;
      layout.masks[2] = v.data->blue_mask;
    }
  if (!layout.trueColour && layout.depth <= 12) {
    // A colour-mapped screen: look every pixel value up in the default colour map once.
    const std::uint32_t count = 1u << layout.depth;
    std::vector<std::uint32_t> pixels(count);
    for (std::uint32_t i = 0; i < count; ++i) pixels[i] = i;
    auto colours = Wrap(xcb_query_colors_reply(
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
  auto version = Wrap(xcb_shm_query_version_reply(d.connection, xcb_shm_query_version(d.connection), nullptr));
  return version != nullptr;
}

bool Open() {
  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    const char* name = std::getenv("DISPLAY");
    failure = name && *name ? std::string("cannot open display ") + name : "no display: DISPLAY is not set";
    return false;
  }
  desktop.connection = c;
  desktop.screenNumber = screenNumber;
  auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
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

Desktop* Get() {
  if (!tried) {
    tried = true;
    if (!Open()) return nullptr;
  }
  return desktop.connection ? &desktop : nullptr;
}

void Sync(Desktop& d) { std::free(xcb_get_input_focus_reply(d.connection, xcb_get_input_focus(d.connection), nullptr)); }

std::vector<RawImage>& HiddenPictures() {
  static std::vector<RawImage> pictures;
  return pictures;
}

namespace {

int BytesPerLine(const PixelLayout& l, int width) {
  const int bits = width * l.bitsPerPixel;
  return (bits + l.scanlinePad - 1) / l.scanlinePad * l.scanlinePad / 8;
}

// Through a shared memory segment: one copy, no pixels through the socket.
bool FetchShared(Desktop& d, RawImage& image) {
  const std::size_t size = static_cast<std::size_t>(image.bytesPerLine) * image.area.height;
  const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
  if (id < 0) return false;
  void* memory = shmat(id, nullptr, SHM_RDONLY);
  // Marked for removal at once: it goes when both sides have detached, even after a crash.
  shmctl(id, IPC_RMID, nullptr);
  if (memory == reinterpret_cast<void*>(-1)) return false;
  bool ok = false;
  const xcb_shm_seg_t segment = xcb_generate_id(d.connection);
  xcb_generic_error_t* error = xcb_request_check(
      d.connection, xcb_shm_attach_checked(d.connection, segment, static_cast<std::uint32_t>(id), /*read_only=*/0));
  if (!error) {
    auto reply = Wrap(xcb_shm_get_image_reply(
        d.connection,
        xcb_shm_get_image(d.connection, d.screen->root, static_cast<std::int16_t>(image.area.x),
                          static_cast<std::int16_t>(image.area.y), static_cast<std::uint16_t>(image.area.width),
                          static_cast<std::uint16_t>(image.area.height), /*plane_mask=*/~0u,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, segment, /*offset=*/0),
        &error));
    if (reply) {
      const auto* bytes = static_cast<const std::uint8_t*>(memory);
      image.data.assign(bytes, bytes + size);
      ok = true;
    }
    xcb_shm_detach(d.connection, segment);
  }
  std::free(error);
  shmdt(memory);
  return ok;
}

// Through the socket, a band of rows at a time so that no reply grows too large.
void FetchPlain(Desktop& d, RawImage& image) {
  image.data.assign(static_cast<std::size_t>(image.bytesPerLine) * image.area.height, 0);
  const int band = std::max(1, (4 << 20) / std::max(1, image.bytesPerLine));
  for (int top = 0; top < image.area.height; top += band) {
    const int rows = std::min(band, image.area.height - top);
    auto reply = Wrap(xcb_get_image_reply(
        d.connection,
        xcb_get_image(d.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, d.screen->root, static_cast<std::int16_t>(image.area.x),
                      static_cast<std::int16_t>(image.area.y + top), static_cast<std::uint16_t>(image.area.width),
                      static_cast<std::uint16_t>(rows), /*plane_mask=*/~0u),
        nullptr));
    if (!reply) continue;
    const int length = xcb_get_image_data_length(reply.get());
    const std::size_t want = static_cast<std::size_t>(image.bytesPerLine) * rows;
    std::memcpy(image.data.data() + static_cast<std::size_t>(top) * image.bytesPerLine, xcb_get_image_data(reply.get()),
                std::min<std::size_t>(want, static_cast<std::size_t>(std::max(0, length))));
  }
}

}  // namespace

RawImage Fetch(Desktop& d, const Rect& area) {
  RawImage image;
  image.area = area.Intersection({0, 0, d.screen->width_in_pixels, d.screen->height_in_pixels});
  image.bytesPerLine = BytesPerLine(d.layout, image.area.width);
  if (image.area.width == 0) return image;
  if (d.shm && FetchShared(d, image)) return image;
  // A remote display cannot share memory with us; from then on, use the socket.
  d.shm = false;
  FetchPlain(d, image);
  return image;
}

}  // namespace platform::x11

bool platform::x11::Connect(std::string& reason) {
  if (x11::Get()) return true;
  reason = x11::failure;
  return false;
}
