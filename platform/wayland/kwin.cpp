// KWin's org.kde.KWin.ScreenShot2 service: a picture of one output, written by KWin into a pipe.
#include "kwin.h"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "bus.h"

namespace platform::wayland {

namespace {

using bus::Bus;
using bus::Message;
using bus::Slot;

// Long enough for a software renderer on a busy machine.
constexpr std::uint64_t callTimeout = 30'000'000;  // microseconds
// Larger than any output's picture; a description beyond it is malformed.
constexpr std::uint64_t largestPicture = std::uint64_t(1) << 30;

// QImage's numbers for the pixel formats KWin sends.
enum QImageFormat : std::uint32_t {
  RGB32 = 4,
  ARGB32 = 5,
  ARGB32Premultiplied = 6,
  RGB888 = 13,
  RGBX8888 = 16,
  RGBA8888 = 17,
  RGBA8888Premultiplied = 18,
  BGR888 = 29,
};

struct Descriptor {
  int fd = -1;
  ~Descriptor() { Close(); }
  void Close() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
};

// What KWin says of the picture it writes.
struct Description {
  std::string type;
  std::uint32_t width = 0, height = 0, stride = 0, format = 0;
};

bool ReadResults(sd_bus_message* reply, Description& d) {
  if (sd_bus_message_enter_container(reply, 'a', "{sv}") < 0) return false;
  for (;;) {
    int r = sd_bus_message_enter_container(reply, 'e', "sv");
    if (r < 0) return false;
    if (r == 0) break;
    const char* key = nullptr;
    const char* contents = nullptr;
    if (sd_bus_message_read(reply, "s", &key) < 0 || sd_bus_message_peek_type(reply, nullptr, &contents) < 0)
      return false;
    const std::string name = key ? key : "";
    const std::string kind = contents ? contents : "";
    std::uint32_t* number = name == "width"    ? &d.width
                            : name == "height" ? &d.height
                            : name == "stride" ? &d.stride
                            : name == "format" ? &d.format
                                               : nullptr;
    if (number && kind == "u") {
      r = sd_bus_message_read(reply, "v", "u", number);
    } else if (name == "type" && kind == "s") {
      const char* type = nullptr;
      r = sd_bus_message_read(reply, "v", "s", &type);
      if (r >= 0 && type) d.type = type;
    } else {
      r = sd_bus_message_skip(reply, "v");
    }
    if (r < 0 || sd_bus_message_exit_container(reply) < 0) return false;
  }
  return sd_bus_message_exit_container(reply) >= 0;
}

// The answer to the call, once it has come.
struct Answer {
  sd_bus_message* reply = nullptr;
  ~Answer() { sd_bus_message_unref(reply); }
};

int OnAnswer(sd_bus_message* reply, void* data, sd_bus_error*) {
  static_cast<Answer*>(data)->reply = sd_bus_message_ref(reply);
  return 0;
}

// Milliseconds from now until the bus wants attention again (sd-bus counts a call's time-out
// there), at most `cap`.
int PollTimeout(sd_bus* bus, int cap) {
  std::uint64_t until = 0;
  if (sd_bus_get_timeout(bus, &until) < 0 || until == UINT64_MAX) return cap;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const std::uint64_t current = static_cast<std::uint64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
  if (until <= current) return 0;
  return static_cast<int>(std::min<std::uint64_t>((until - current + 999) / 1000, cap));
}

bool NoSuchService(const char* error) {
  static const char* const absent[] = {"org.freedesktop.DBus.Error.ServiceUnknown",
                                       "org.freedesktop.DBus.Error.NameHasNoOwner",
                                       "org.freedesktop.DBus.Error.UnknownObject",
                                       "org.freedesktop.DBus.Error.UnknownInterface",
                                       "org.freedesktop.DBus.Error.UnknownMethod"};
  return error && std::any_of(std::begin(absent), std::end(absent), [error](const char* a) { return !std::strcmp(a, error); });
}

}  // namespace

bool CopyKWinPicture(const std::uint8_t* bytes, std::size_t size, std::uint32_t width, std::uint32_t height,
                     std::uint32_t stride, std::uint32_t format, const Area& area, std::string& why) {
  std::uint32_t depth = 0;
  switch (format) {
    case RGB32: case ARGB32: case ARGB32Premultiplied: case RGBX8888: case RGBA8888: case RGBA8888Premultiplied:
      depth = 4;
      break;
    case RGB888: case BGR888:
      depth = 3;
      break;
    default:
      why = "KWin sent the picture in a pixel format unknown here (" + std::to_string(format) + ")";
      return false;
  }
  const std::uint64_t total = static_cast<std::uint64_t>(stride) * height;
  if (width == 0 || height == 0 || stride / depth < width || total > largestPicture || total > size) {
    why = "KWin described a picture that its data do not match";
    return false;
  }
  // The wanted area, within the picture.
  const std::int64_t left = std::max(0, area.x), top = std::max(0, area.y);
  const std::int64_t right = std::min<std::int64_t>(std::int64_t(area.x) + area.width, width);
  const std::int64_t bottom = std::min<std::int64_t>(std::int64_t(area.y) + area.height, height);
  for (std::int64_t row = top; row < bottom; ++row) {
    const std::uint8_t* s = bytes + static_cast<std::size_t>(row) * stride;
    std::uint8_t* t = area.rows + (row - area.y) * area.stride;
    for (std::int64_t col = left; col < right; ++col) {
      const std::uint8_t* p = s + static_cast<std::size_t>(col) * depth;
      std::uint8_t* q = t + (col - area.x) * 3;
      if (format == RGB32 || format == ARGB32 || format == ARGB32Premultiplied) {
        // 0xAARRGGBB as a number in the machine's own byte order.
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        q[0] = static_cast<std::uint8_t>(v);
        q[1] = static_cast<std::uint8_t>(v >> 8);
        q[2] = static_cast<std::uint8_t>(v >> 16);
      } else if (format == BGR888) {
        q[0] = p[0];
        q[1] = p[1];
        q[2] = p[2];
      } else {
        // Red, green, blue in this order in memory.
        q[0] = p[2];
        q[1] = p[1];
        q[2] = p[0];
      }
    }
  }
  return true;
}

Reading ReadThroughKWin(const std::string& output, const Area& area, std::string& why) {
  Bus bus;
  if (sd_bus_open_user(&bus.bus) < 0) return Reading::NotOffered;

  int ends[2];
  if (pipe2(ends, O_CLOEXEC) < 0) {
    why = "no pipe for KWin's picture";
    return Reading::Failed;
  }
  Descriptor in{ends[0]}, out{ends[1]};
  fcntl(in.fd, F_SETFL, fcntl(in.fd, F_GETFL) | O_NONBLOCK);

  // The message carries a copy of the pipe's writing end, which goes when the message has
  // been sent and let go; KWin's copy is then the only one left, and the pipe ends when KWin
  // has written the whole picture.
  Answer answer;
  Slot slot;
  {
    Message call;
    int r = sd_bus_message_new_method_call(bus.bus, &call.message, "org.kde.KWin", "/org/kde/KWin/ScreenShot2",
                                           "org.kde.KWin.ScreenShot2", "CaptureScreen");
    // On a desktop without KWin nothing is to be started for the call's sake.
    if (r >= 0) r = sd_bus_message_set_auto_start(call.message, 0);
    if (r >= 0) r = sd_bus_message_append(call.message, "s", output.c_str());
    // One picture pixel per device pixel, also at fractional scales; no pointer in the picture.
    if (r >= 0)
      r = sd_bus_message_append(call.message, "a{sv}", 2, "native-resolution", "b", 1, "include-cursor", "b", 0);
    if (r >= 0) r = sd_bus_message_append(call.message, "h", out.fd);
    out.Close();
    if (r >= 0) r = sd_bus_call_async(bus.bus, &slot.slot, call.message, OnAnswer, &answer, callTimeout);
    if (r < 0) {
      why = std::string("cannot ask KWin for a screenshot (") + std::strerror(-r) + ")";
      return Reading::Failed;
    }
  }

  // KWin may write the picture before it answers or after: the pipe is read all along, so
  // that neither side waits for the other. The picture is whole when the pipe ends or when
  // as many bytes have come as KWin's answer describes.
  std::vector<std::uint8_t> bytes;
  Description d;
  bool described = false, ended = false;
  for (;;) {
    int r;
    while ((r = sd_bus_process(bus.bus, nullptr)) > 0) {
    }
    if (r < 0) {
      why = "the session bus closed the connection";
      return Reading::Failed;
    }
    if (answer.reply && !described) {
      if (sd_bus_message_is_method_error(answer.reply, nullptr)) {
        const sd_bus_error* error = sd_bus_message_get_error(answer.reply);
        if (error && NoSuchService(error->name)) return Reading::NotOffered;
        const std::string reason = error && error->message ? error->message : "no reason given";
        // KWin names this error NoAuthorized; later versions may spell it right.
        if (error && error->name && std::strstr(error->name, "Authorized"))
          why = "KWin refused the screenshot (" + reason +
                "); KWin allows it only to a program installed with its desktop entry";
        else
          why = "KWin did not take the screenshot (" + reason + ")";
        return Reading::Failed;
      }
      if (!ReadResults(answer.reply, d)) {
        why = "KWin's answer could not be read";
        return Reading::Failed;
      }
      if (d.type != "raw") {
        why = "KWin sent the picture in a form unknown here (" + d.type + ")";
        return Reading::Failed;
      }
      described = true;
    }
    if (described && (ended || bytes.size() >= static_cast<std::uint64_t>(d.stride) * d.height)) break;
    pollfd watched[2] = {{sd_bus_get_fd(bus.bus), static_cast<short>(sd_bus_get_events(bus.bus)), 0},
                         {in.fd, POLLIN, 0}};
    const int waited = poll(watched, ended ? 1 : 2, PollTimeout(bus.bus, 30'000));
    if (waited < 0 && errno != EINTR) {
      why = "cannot wait for KWin's picture";
      return Reading::Failed;
    }
    // Once KWin has answered, the picture must keep coming.
    if (waited == 0 && described) {
      why = "KWin stopped sending the picture";
      return Reading::Failed;
    }
    if (!ended && (watched[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      std::uint8_t chunk[65536];
      for (;;) {
        const ssize_t got = read(in.fd, chunk, sizeof chunk);
        if (got > 0) {
          if (bytes.size() + static_cast<std::size_t>(got) > largestPicture) {
            why = "KWin sent more than any picture holds";
            return Reading::Failed;
          }
          bytes.insert(bytes.end(), chunk, chunk + got);
          continue;
        }
        if (got == 0) {
          ended = true;
          break;
        }
        if (errno == EINTR) continue;
        // A broken pipe ends the picture too; what came is checked against KWin's answer.
        if (errno != EAGAIN) ended = true;
        break;
      }
    }
  }
  return CopyKWinPicture(bytes.data(), bytes.size(), d.width, d.height, d.stride, d.format, area, why)
             ? Reading::Done
             : Reading::Failed;
}

}  // namespace platform::wayland
