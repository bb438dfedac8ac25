// The pointer and the keyboard of a Wayland desktop under test, for the desktop's whole life.
//
// Started as the desktop starts, before any program under test, it makes its devices once: a
// virtual pointer and a virtual keyboard on a wlroots compositor (sway), KWin's fake input
// device on KWin. Every client that binds the seat afterwards finds a pointer and a keyboard
// there already, and nothing has to wait for clients to take up a new device.
//
// It reads one request a line on its standard input and answers each with one line, "ok" or
// "error WHY", once the compositor has handled the request's events (a round trip: the
// compositor handles requests in order, and has passed their events on to the clients by then):
//   click X Y W H   a left click at (X, Y) of a layout W by H logical pixels (KWin takes the
//                   point as it is, in its own logical pixels)
//   key NAME        presses and releases one key, by its keysym's name (Escape, Return, x,
//                   space) or as shift, ctrl, alt or super
// Its first line, once the devices are on the seat, is "ready"; it ends at the end of its input.
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "fake-input-client.h"
#include "virtual-keyboard-unstable-v1-client.h"
#include "wlr-virtual-pointer-unstable-v1-client.h"

namespace {

constexpr std::uint32_t kLeftButton = 0x110;  // BTN_LEFT
// xkb counts keys from 8, the kernel from 0.
constexpr std::uint32_t kEvdevOffset = 8;

std::uint32_t Now() {
  using namespace std::chrono;
  return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

struct XkbDeleter {
  void operator()(xkb_context* c) const { xkb_context_unref(c); }
  void operator()(xkb_keymap* k) const { xkb_keymap_unref(k); }
  void operator()(xkb_state* s) const { xkb_state_unref(s); }
};

// A US keyboard, as a desktop that was told nothing else has: the keys' names are looked up
// in it, and the wlroots keyboard hands it to the compositor.
class Keymap {
 public:
  bool Make() {
    context_.reset(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    if (!context_) return false;
    const xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
    keymap_.reset(xkb_keymap_new_from_names(context_.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap_) return false;
    state_.reset(xkb_state_new(keymap_.get()));
    return state_ != nullptr;
  }

  xkb_keymap* keymap() const { return keymap_.get(); }
  xkb_state* state() const { return state_.get(); }

  // The xkb key that gives the keysym named `name` with no modifier held, or 0.
  xkb_keycode_t Find(const std::string& name) const {
    static const std::map<std::string, std::string> kModifiers = {
        {"shift", "Shift_L"}, {"ctrl", "Control_L"}, {"alt", "Alt_L"}, {"super", "Super_L"}};
    const auto alias = kModifiers.find(name);
    const std::string& keysymName = alias == kModifiers.end() ? name : alias->second;
    xkb_keysym_t wanted = xkb_keysym_from_name(keysymName.c_str(), XKB_KEYSYM_NO_FLAGS);
    if (wanted == XKB_KEY_NoSymbol) wanted = xkb_keysym_from_name(keysymName.c_str(), XKB_KEYSYM_CASE_INSENSITIVE);
    if (wanted == XKB_KEY_NoSymbol) return 0;
    struct Search {
      xkb_keysym_t wanted;
      xkb_keycode_t found;
    } search = {wanted, 0};
    xkb_keymap_key_for_each(
        keymap_.get(),
        [](xkb_keymap* keymap, xkb_keycode_t key, void* data) {
          auto& s = *static_cast<Search*>(data);
          const xkb_keysym_t* syms = nullptr;
          if (s.found == 0 && xkb_keymap_key_get_syms_by_level(keymap, key, 0, 0, &syms) == 1 && syms[0] == s.wanted)
            s.found = key;
        },
        &search);
    return search.found;
  }

 private:
  std::unique_ptr<xkb_context, XkbDeleter> context_;
  std::unique_ptr<xkb_keymap, XkbDeleter> keymap_;
  std::unique_ptr<xkb_state, XkbDeleter> state_;
};

// What the two kinds of compositor are told for a click and a key.
class Devices {
 public:
  virtual ~Devices() = default;
  virtual void Click(double x, double y, std::uint32_t width, std::uint32_t height) = 0;
  virtual void Key(xkb_keycode_t key) = 0;
};

// wlroots: a virtual pointer and a virtual keyboard of the seat.
class Wlroots : public Devices {
 public:
  Wlroots(zwlr_virtual_pointer_v1* pointer, zwp_virtual_keyboard_v1* keyboard, Keymap& keymap)
      : pointer_(pointer), keyboard_(keyboard), keymap_(keymap) {}

  // Hands the keymap to the compositor, in a file it can map.
  bool SendKeymap() {
    std::unique_ptr<char, decltype(&std::free)> text(xkb_keymap_get_as_string(keymap_.keymap(), XKB_KEYMAP_FORMAT_TEXT_V1),
                                                     &std::free);
    if (!text) return false;
    const std::size_t size = std::strlen(text.get()) + 1;
    const int fd = memfd_create("vorlix-test-keymap", MFD_CLOEXEC);
    if (fd < 0 || write(fd, text.get(), size) != static_cast<ssize_t>(size)) return false;
    zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, static_cast<std::uint32_t>(size));
    close(fd);
    return true;
  }

  void Click(double x, double y, std::uint32_t width, std::uint32_t height) override {
    zwlr_virtual_pointer_v1_motion_absolute(pointer_, Now(), static_cast<std::uint32_t>(x),
                                            static_cast<std::uint32_t>(y), width, height);
    zwlr_virtual_pointer_v1_frame(pointer_);
    zwlr_virtual_pointer_v1_button(pointer_, Now(), kLeftButton, WL_POINTER_BUTTON_STATE_PRESSED);
    zwlr_virtual_pointer_v1_frame(pointer_);
    zwlr_virtual_pointer_v1_button(pointer_, Now(), kLeftButton, WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(pointer_);
  }

  // wlroots passes a virtual keyboard's modifiers on as the client states them, so this
  // keeps the keyboard's state as a real keyboard would and states it after each key.
  void Key(xkb_keycode_t key) override {
    Send(key, WL_KEYBOARD_KEY_STATE_PRESSED, XKB_KEY_DOWN);
    Send(key, WL_KEYBOARD_KEY_STATE_RELEASED, XKB_KEY_UP);
  }

 private:
  void Send(xkb_keycode_t key, std::uint32_t state, xkb_key_direction direction) {
    zwp_virtual_keyboard_v1_key(keyboard_, Now(), key - kEvdevOffset, state);
    if (xkb_state_update_key(keymap_.state(), key, direction) == 0) return;
    xkb_state* s = keymap_.state();
    zwp_virtual_keyboard_v1_modifiers(keyboard_, xkb_state_serialize_mods(s, XKB_STATE_MODS_DEPRESSED),
                                      xkb_state_serialize_mods(s, XKB_STATE_MODS_LATCHED),
                                      xkb_state_serialize_mods(s, XKB_STATE_MODS_LOCKED),
                                      xkb_state_serialize_layout(s, XKB_STATE_LAYOUT_EFFECTIVE));
  }

  zwlr_virtual_pointer_v1* pointer_;
  zwp_virtual_keyboard_v1* keyboard_;
  Keymap& keymap_;
};

// KWin: its fake input device, which keeps the keyboard's state itself.
class KWinFakeInput : public Devices {
 public:
  explicit KWinFakeInput(org_kde_kwin_fake_input* input) : input_(input) {}

  void Click(double x, double y, std::uint32_t, std::uint32_t) override {
    org_kde_kwin_fake_input_pointer_motion_absolute(input_, wl_fixed_from_double(x), wl_fixed_from_double(y));
    org_kde_kwin_fake_input_button(input_, kLeftButton, WL_POINTER_BUTTON_STATE_PRESSED);
    org_kde_kwin_fake_input_button(input_, kLeftButton, WL_POINTER_BUTTON_STATE_RELEASED);
  }

  void Key(xkb_keycode_t key) override {
    org_kde_kwin_fake_input_keyboard_key(input_, key - kEvdevOffset, WL_KEYBOARD_KEY_STATE_PRESSED);
    org_kde_kwin_fake_input_keyboard_key(input_, key - kEvdevOffset, WL_KEYBOARD_KEY_STATE_RELEASED);
  }

 private:
  org_kde_kwin_fake_input* input_;
};

struct Globals {
  wl_seat* seat = nullptr;
  zwlr_virtual_pointer_manager_v1* pointers = nullptr;
  zwp_virtual_keyboard_manager_v1* keyboards = nullptr;
  org_kde_kwin_fake_input* fakeInput = nullptr;
};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
  auto& g = *static_cast<Globals*>(data);
  const auto bind = [&](const wl_interface* which, std::uint32_t highest) {
    return wl_registry_bind(registry, name, which, version < highest ? version : highest);
  };
  if (std::strcmp(interface, wl_seat_interface.name) == 0 && !g.seat)
    g.seat = static_cast<wl_seat*>(bind(&wl_seat_interface, 1));
  else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
    g.pointers = static_cast<zwlr_virtual_pointer_manager_v1*>(bind(&zwlr_virtual_pointer_manager_v1_interface, 1));
  else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
    g.keyboards = static_cast<zwp_virtual_keyboard_manager_v1*>(bind(&zwp_virtual_keyboard_manager_v1_interface, 1));
  else if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0)
    g.fakeInput = static_cast<org_kde_kwin_fake_input*>(bind(&org_kde_kwin_fake_input_interface, 4));
}
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

void Answer(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

int Fail(const std::string& why) {
  Answer("error " + why);
  return 1;
}

}  // namespace

int main() {
  Keymap keymap;
  if (!keymap.Make()) return Fail("no US keymap from xkbcommon");
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return Fail("no compositor");
  Globals g;
  wl_registry_add_listener(wl_display_get_registry(display), &kRegistryListener, &g);
  wl_display_roundtrip(display);

  std::unique_ptr<Devices> devices;
  if (g.fakeInput) {
    // KWin lets the device drive the desktop once it is authenticated, for its whole life.
    org_kde_kwin_fake_input_authenticate(g.fakeInput, "Vorlix tests", "drives the desktop under test");
    devices = std::make_unique<KWinFakeInput>(g.fakeInput);
  } else if (g.pointers && g.keyboards && g.seat) {
    auto wlroots = std::make_unique<Wlroots>(zwlr_virtual_pointer_manager_v1_create_virtual_pointer(g.pointers, g.seat),
                                             zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(g.keyboards, g.seat),
                                             keymap);
    if (!wlroots->SendKeymap()) return Fail("the keymap could not be handed over");
    devices = std::move(wlroots);
  } else {
    return Fail("the compositor gives this program neither virtual devices nor a fake input device");
  }
  if (wl_display_roundtrip(display) < 0) return Fail("the compositor refused the devices");
  Answer("ready");

  for (std::string line; std::getline(std::cin, line);) {
    std::istringstream words(line);
    std::string what;
    words >> what;
    if (what == "click") {
      double x = 0, y = 0;
      std::uint32_t width = 0, height = 0;
      if (!(words >> x >> y >> width >> height) || width == 0 || height == 0) {
        Answer("error usage: click X Y WIDTH HEIGHT");
        continue;
      }
      devices->Click(x, y, width, height);
    } else if (what == "key") {
      std::string name;
      words >> name;
      const xkb_keycode_t key = keymap.Find(name);
      if (key == 0) {
        Answer("error no key of a US keyboard gives " + name + " alone");
        continue;
      }
      // Press and release go in one message to the compositor, which hands them to the client
      // together: a release that came late would let the client repeat the key.
      devices->Key(key);
    } else {
      Answer("error unknown request " + what);
      continue;
    }
    if (wl_display_roundtrip(display) < 0) return Fail("the compositor went away");
    Answer("ok");
  }
  wl_display_disconnect(display);
  return 0;
}
