// Writes the first output's pixels, exactly as the compositor holds them, to standard output as
// a binary PPM picture. Through wlr-screencopy, with no scaling and no turning: a turned
// output's picture comes in the order of its mode's rows, which is what the tests compare.
// Usage: wayland_screencopy > shot.ppm
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "wlr-screencopy-unstable-v1-client.h"

namespace {

wl_shm* shm = nullptr;
wl_output* output = nullptr;
zwlr_screencopy_manager_v1* manager = nullptr;

void OnGlobal(void*, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
  if (std::strcmp(interface, wl_shm_interface.name) == 0)
    shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  else if (std::strcmp(interface, wl_output_interface.name) == 0 && !output)
    output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1));
  else if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0)
    manager = static_cast<zwlr_screencopy_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_screencopy_manager_v1_interface, version < 3 ? version : 3));
}
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener registryListener = {OnGlobal, OnGlobalRemove};

struct Frame {
  std::uint32_t format = 0, width = 0, height = 0, stride = 0;
  bool offered = false, described = false, ready = false, failed = false, upsideDown = false;
};

void OnBuffer(void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t width, std::uint32_t height,
              std::uint32_t stride) {
  auto* f = static_cast<Frame*>(data);
  f->format = format;
  f->width = width;
  f->height = height;
  f->stride = stride;
  f->offered = true;
}
void OnFlags(void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags) {
  static_cast<Frame*>(data)->upsideDown = flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT;
}
void OnReady(void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {
  static_cast<Frame*>(data)->ready = true;
}
void OnFailed(void* data, zwlr_screencopy_frame_v1*) { static_cast<Frame*>(data)->failed = true; }
void OnDamage(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void OnDmabuf(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {}
void OnBufferDone(void* data, zwlr_screencopy_frame_v1*) { static_cast<Frame*>(data)->described = true; }
const zwlr_screencopy_frame_v1_listener frameListener = {OnBuffer, OnFlags,  OnReady,     OnFailed,
                                                         OnDamage, OnDmabuf, OnBufferDone};

int Fail(const char* why) {
  std::fprintf(stderr, "wayland_screencopy: %s\n", why);
  return 1;
}

}  // namespace

int main() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return Fail("no compositor");
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registryListener, nullptr);
  wl_display_roundtrip(display);
  if (!manager || !shm || !output) return Fail("the compositor offers no screen copy of an output");
  const bool listed = wl_proxy_get_version(reinterpret_cast<wl_proxy*>(manager)) >= 3;
  Frame frame;
  zwlr_screencopy_frame_v1* copy = zwlr_screencopy_manager_v1_capture_output(manager, 0, output);
  zwlr_screencopy_frame_v1_add_listener(copy, &frameListener, &frame);
  while (!frame.failed && !(listed ? frame.described : frame.offered))
    if (wl_display_dispatch(display) < 0) return Fail("the connection broke");
  const bool blueFirst = frame.format == WL_SHM_FORMAT_XRGB8888 || frame.format == WL_SHM_FORMAT_ARGB8888;
  const bool redFirst = frame.format == WL_SHM_FORMAT_XBGR8888 || frame.format == WL_SHM_FORMAT_ABGR8888;
  if (frame.failed || !frame.offered || (!blueFirst && !redFirst)) return Fail("no picture in a known format");

  const std::size_t size = static_cast<std::size_t>(frame.stride) * frame.height;
  const int fd = memfd_create("wayland-screencopy", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) < 0) return Fail("no memory");
  void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) return Fail("no memory");
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(size));
  wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, static_cast<std::int32_t>(frame.width),
                                                static_cast<std::int32_t>(frame.height),
                                                static_cast<std::int32_t>(frame.stride), frame.format);
  zwlr_screencopy_frame_v1_copy(copy, buffer);
  while (!frame.ready && !frame.failed)
    if (wl_display_dispatch(display) < 0) return Fail("the connection broke");
  if (frame.failed) return Fail("the compositor refused the copy");

  std::printf("P6\n%u %u\n255\n", frame.width, frame.height);
  std::vector<std::uint8_t> row(frame.width * 3);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  for (std::uint32_t y = 0; y < frame.height; ++y) {
    const std::uint8_t* s = bytes + static_cast<std::size_t>(frame.upsideDown ? frame.height - 1 - y : y) * frame.stride;
    for (std::uint32_t x = 0; x < frame.width; ++x, s += 4) {
      row[x * 3] = blueFirst ? s[2] : s[0];
      row[x * 3 + 1] = s[1];
      row[x * 3 + 2] = blueFirst ? s[0] : s[2];
    }
    std::fwrite(row.data(), 1, row.size(), stdout);
  }
  return std::fflush(stdout) == 0 ? 0 : Fail("cannot write the picture");
}
