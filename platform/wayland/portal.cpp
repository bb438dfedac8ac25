// The grab through the desktop portal: a non-interactive Screenshot request, its answer on the
// session bus, and the picture file it names, read with libpng and deleted.
#include "portal.h"

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <vector>

#include "bus.h"

namespace platform::wayland {

namespace {

using bus::Bus;
using bus::Message;
using bus::Slot;
using bus::Error;

// The well-known bus name that the Screenshot call goes to; the request's Response signal is
// matched by path and interface only.
const char* const kPortal = "org.freedesktop.portal.Desktop";

// The portal's answer to one request.
struct Answer {
  // Set by OnResponse before it reads anything, so that the wait loop in ReadThroughPortal ends
  // even on a signal it cannot read.
  bool given = false;
  // Starts at 2, a code that ReadThroughPortal reports as not allowed, so an unread answer never
  // counts as success.
  std::uint32_t response = 2;
  std::string uri;
};

// Handles the Request object's Response signal: it reads the response code, then walks the a{sv}
// results for "uri" and skips every other entry. It always returns 0, so sd-bus takes the signal
// as handled whether or not its body could be read.
int OnResponse(sd_bus_message* m, void* data, sd_bus_error*) {
  auto& answer = *static_cast<Answer*>(data);
  answer.given = true;
  if (sd_bus_message_read(m, "u", &answer.response) < 0) {
    // The read may have failed partway, so the code is set back to the value the caller treats as
    // not allowed.
    answer.response = 2;
    return 0;
  }
  if (sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "{sv}") < 0) return 0;
  while (sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, "sv") > 0) {
    const char* key = nullptr;
    if (sd_bus_message_read(m, "s", &key) < 0) return 0;
    const char* value = nullptr;
    // Only a "uri" whose variant holds a string is taken; any other entry, or a "uri" of another
    // type, falls to the skip.
    if (key && std::string(key) == "uri" && sd_bus_message_read(m, "v", "s", &value) >= 0) {
      answer.uri = value ? value : "";
    } else if (sd_bus_message_skip(m, "v") < 0) {
      return 0;
    }
    if (sd_bus_message_exit_container(m) < 0) return 0;
  }
  return 0;
}

// The request object the portal will answer on: its path is made of the caller's unique
// name and the token the caller chose, so that the answer can be listened for before asking.
std::string RequestPath(const char* unique, const std::string& token) {
  // For example, unique name ":1.42" and token "vorlix1234" become
  // "/org/freedesktop/portal/desktop/request/1_42/vorlix1234". A null name gives an empty sender
  // part.
  std::string sender = unique && *unique == ':' ? unique + 1 : (unique ? unique : "");
  std::replace(sender.begin(), sender.end(), '.', '_');
  return "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
}

// Removes the file the portal wrote once the picture has been read from it, or not.
struct RemoveFile {
  // Empty when the URI named no local file; then nothing is unlinked.
  std::string path;
  ~RemoveFile() {
    if (!path.empty()) unlink(path.c_str());
  }
};

// The largest picture taken in, against a file that claims more than any desktop has.
constexpr int kLargest = 1 << 15;

Reading ReadPicture(const std::string& path, const Desktop& desktop, const Output& output, const Area& area,
                    std::string& why) {
  // libpng's simplified API needs the structure zeroed and its version set before the first call.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    why = "the desktop's screenshot " + path + " cannot be read (" + image.message + ")";
    return Reading::Failed;
  }
  // From here on, every return frees libpng's reading state.
  struct Free {
    png_image* image;
    ~Free() { png_image_free(image); }
  } free{&image};
  if (image.width == 0 || image.height == 0 || image.width > kLargest || image.height > kLargest) {
    why = "the desktop's screenshot has an implausible size";
    return Reading::Failed;
  }
  // libpng converts whatever the file holds to three bytes a pixel in blue, green, red order, the
  // layout that CopyFromPicture reads and that Area wants.
  image.format = PNG_FORMAT_BGR;
  const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(image.width) * 3;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(stride) * image.height);
  // A positive row stride means the first row in memory is the picture's top row; a null
  // background is passed, and no colour map.
  if (!png_image_finish_read(&image, nullptr, pixels.data(), static_cast<png_int_32>(stride), nullptr)) {
    why = std::string("the desktop's screenshot cannot be decoded (") + image.message + ")";
    return Reading::Failed;
  }
  const int width = static_cast<int>(image.width), height = static_cast<int>(image.height);
  // The picture covers the whole desktop, so this output's part is found first, then scaled into
  // device pixels while copying.
  const Placement place = PlaceInPicture(desktop, output, width, height);
  return CopyFromPicture(pixels.data(), width, height, stride, place, area, why) ? Reading::Done : Reading::Failed;
}

// These errors mean nothing on the bus offers the portal's Screenshot method, which the caller
// reports as NotOffered rather than as a refusal.
bool Unknown(const sd_bus_error& e) {
  return sd_bus_error_has_name(&e, SD_BUS_ERROR_SERVICE_UNKNOWN) ||
         sd_bus_error_has_name(&e, SD_BUS_ERROR_NAME_HAS_NO_OWNER) ||
         sd_bus_error_has_name(&e, SD_BUS_ERROR_UNKNOWN_METHOD) ||
         sd_bus_error_has_name(&e, SD_BUS_ERROR_UNKNOWN_INTERFACE) ||
         sd_bus_error_has_name(&e, SD_BUS_ERROR_UNKNOWN_OBJECT);
}

}  // namespace

Reading ReadThroughPortal(const Desktop& desktop, const Output& output, const Area& area, std::string& why) {
  Bus bus;
  if (sd_bus_open_user(&bus.bus) < 0) {
    why = "there is no session bus to ask the desktop portal on";
    return Reading::NotOffered;
  }
  const char* unique = nullptr;
  if (sd_bus_get_unique_name(bus.bus, &unique) < 0) {
    why = "the session bus gave the program no name";
    return Reading::Failed;
  }
  // The token is the same for every request made by one process; with pid 1234 it is "vorlix1234".
  const std::string token = "vorlix" + std::to_string(getpid());
  std::string path = RequestPath(unique, token);
  Answer answer;
  Slot listening;
  // The match is made before the call, so that a Response sent at once, before the call returns,
  // is not missed.
  if (sd_bus_match_signal(bus.bus, &listening.slot, nullptr, path.c_str(), "org.freedesktop.portal.Request",
                          "Response", OnResponse, &answer) < 0) {
    why = "the program cannot listen on the session bus";
    return Reading::Failed;
  }
  Error error;
  Message reply;
  // Not interactive: no dialog to frame the picture. GNOME asks the user once whether
  // programs may take screenshots, then answers at once.
  const int called = sd_bus_call_method(bus.bus, kPortal, "/org/freedesktop/portal/desktop",
                                        "org.freedesktop.portal.Screenshot", "Screenshot", &error.error,
                                        &reply.message, "sa{sv}", "", 2, "handle_token", "s", token.c_str(),
                                        "interactive", "b", 0);
  if (called < 0) {
    if (Unknown(error.error)) {
      why = "no desktop portal offers a screenshot";
      return Reading::NotOffered;
    }
    why = std::string("the desktop portal refused a screenshot (") +
          (error.error.message ? error.error.message : "no reason given") + ")";
    return Reading::Failed;
  }
  const char* handle = nullptr;
  // The reply carries the path of the request object that the Response signal will come from.
  if (sd_bus_message_read(reply.message, "o", &handle) < 0 || !handle) {
    why = "the desktop portal answered the screenshot request in an unknown form";
    return Reading::Failed;
  }
  // Portals older than the token name the request object themselves.
  Slot listeningThere;
  // The first match stays in place; both feed the same Answer, so whichever path the signal comes
  // on ends the wait.
  if (path != handle) {
    path = handle;
    if (sd_bus_match_signal(bus.bus, &listeningThere.slot, nullptr, path.c_str(), "org.freedesktop.portal.Request",
                            "Response", OnResponse, &answer) < 0) {
      why = "the program cannot listen on the session bus";
      return Reading::Failed;
    }
  }
  // The user may be answering GNOME's one-time question meanwhile; the portal gives up on
  // that question by itself well within this time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (!answer.given) {
    // A positive result means a message was handled, so the loop checks again without waiting;
    // zero means the queue is empty.
    const int r = sd_bus_process(bus.bus, nullptr);
    if (r < 0) {
      why = "the session bus closed while the desktop portal took the screenshot";
      return Reading::Failed;
    }
    if (r > 0) continue;
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) {
      why = "the desktop portal did not answer the screenshot request";
      return Reading::Failed;
    }
    // It waits at most the time left, in microseconds, then the loop checks the deadline again.
    if (sd_bus_wait(bus.bus, static_cast<std::uint64_t>(
                                 std::chrono::duration_cast<std::chrono::microseconds>(left).count())) < 0) {
      why = "the session bus closed while the desktop portal took the screenshot";
      return Reading::Failed;
    }
  }
  // This is made before the response is checked, so the portal's file is deleted on every return
  // below, cancellation included.
  RemoveFile remove{PathOfFileUri(answer.uri)};
  if (answer.response == 1) {
    why = "the screenshot was cancelled";
    return Reading::Failed;
  }
  // Any other nonzero code, 2 among them, is reported as not allowed.
  if (answer.response != 0) {
    why = "the desktop did not allow programs to take screenshots";
    return Reading::Failed;
  }
  if (remove.path.empty()) {
    why = "the desktop portal named no local file for the screenshot";
    return Reading::Failed;
  }
  return ReadPicture(remove.path, desktop, output, area, why);
}

Placement PlaceInPicture(const Desktop& desktop, const Output& output, int width, int height) {
  Placement place;
  // Odd transforms are quarter turns, so a 1920x1080 mode with transform 1 is 1080x1920 in device
  // pixels.
  const bool turned = output.transform % 2 == 1;
  place.deviceWidth = turned ? output.height : output.width;
  place.deviceHeight = turned ? output.width : output.height;
  // The bounds of the whole layout, in the compositor's logical units.
  int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
  for (const auto& o : desktop.outputs) {
    // Outputs without a logical size take no part in the layout's bounds.
    if (o->logicalWidth <= 0 || o->logicalHeight <= 0) continue;
    left = std::min(left, o->x);
    top = std::min(top, o->y);
    right = std::max(right, o->x + o->logicalWidth);
    bottom = std::max(bottom, o->y + o->logicalHeight);
  }
  if (output.logicalWidth <= 0 || output.logicalHeight <= 0 || right <= left || bottom <= top) {
    // Without the layout, the picture is taken to be of this one output.
    place.width = width;
    place.height = height;
    return place;
  }
  // For example, two 1920x1080 logical outputs side by side, in a 7680x2160 picture: sx =
  // 7680/3840 = 2, so the right one is placed at left 3840 with width 3840.
  const double sx = static_cast<double>(width) / (right - left);
  const double sy = static_cast<double>(height) / (bottom - top);
  place.left = static_cast<int>(std::lround((output.x - left) * sx));
  place.top = static_cast<int>(std::lround((output.y - top) * sy));
  place.width = static_cast<int>(std::lround(output.logicalWidth * sx));
  place.height = static_cast<int>(std::lround(output.logicalHeight * sy));
  return place;
}

bool CopyFromPicture(const std::uint8_t* pixels, int width, int height, std::ptrdiff_t stride,
                     const Placement& place, const Area& area, std::string& why) {
  // The whole place is checked against the picture once, so the loops below need no bounds checks
  // on the picture side.
  if (place.width <= 0 || place.height <= 0 || place.deviceWidth <= 0 || place.deviceHeight <= 0 ||
      place.left < 0 || place.top < 0 || place.left + place.width > width || place.top + place.height > height) {
    why = "the desktop's screenshot does not hold the whole output";
    return false;
  }
  // The area is clipped to the output's device size here and to zero by the loop starts; pixels of
  // the area outside the output stay as they were.
  const int right = std::min(area.x + area.width, place.deviceWidth);
  const int bottom = std::min(area.y + area.height, place.deviceHeight);
  for (int row = std::max(0, area.y); row < bottom; ++row) {
    // This is the nearest picture row at or above, worked in long long so the product cannot
    // overflow int: place.height 1080 over deviceHeight 2160 takes row 101 from picture row top +
    // 50. Equal sizes copy one to one.
    const int from = place.top + static_cast<int>(static_cast<long long>(row) * place.height / place.deviceHeight);
    const std::uint8_t* s = pixels + from * stride;
    // Rows of the target count from area.y, so the area's own first row is its row 0.
    std::uint8_t* t = area.rows + (row - area.y) * area.stride;
    for (int col = std::max(0, area.x); col < right; ++col) {
      const int x = place.left + static_cast<int>(static_cast<long long>(col) * place.width / place.deviceWidth);
      const std::uint8_t* p = s + static_cast<std::ptrdiff_t>(x) * 3;
      std::uint8_t* q = t + static_cast<std::ptrdiff_t>(col - area.x) * 3;
      q[0] = p[0];
      q[1] = p[1];
      q[2] = p[2];
    }
  }
  return true;
}

std::string PathOfFileUri(const std::string& uri) {
  const std::string scheme = "file://";
  if (uri.compare(0, scheme.size(), scheme) != 0) return {};
  std::string rest = uri.substr(scheme.size());
  // Only this machine's files: an empty host or localhost.
  if (rest.compare(0, 9, "localhost") == 0) rest.erase(0, 9);
  if (rest.empty() || rest[0] != '/') return {};
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string path;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    // A '%' without two hex digits after it is kept as it stands.
    if (rest[i] == '%' && i + 2 < rest.size() && hex(rest[i + 1]) >= 0 && hex(rest[i + 2]) >= 0) {
      const char c = static_cast<char>(hex(rest[i + 1]) * 16 + hex(rest[i + 2]));
      // A path with a zero byte in it names no file.
      if (c == '\0') return {};
      path += c;
      i += 2;
    } else if (rest[i] == '?' || rest[i] == '#') {
      break;
    } else {
      path += rest[i];
    }
  }
  return path;
}

}  // namespace platform::wayland
