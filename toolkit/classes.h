// The base classes every component derives from, and the toolkit's shared enumerations.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// A native window, as the desktop names it; opaque outside the backends.
using WindowHandle = std::uintptr_t;

class TObject {
 public:
  virtual ~TObject() = default;
};

// An error raised by the toolkit itself; its message is what the standard error box shows.
class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The system could not provide a resource, such as the memory for a bitmap.
class EOutOfResources : public Exception {
 public:
  using Exception::Exception;
};

enum TCloseAction { caNone, caHide, caFree, caMinimize };

using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TKeyPressEvent = std::function<void(TObject* Sender, char& Key)>;

enum TCursor { crDefault, crArrow, crHelp, crHandPoint };

// Colours in the classic 0x00BBGGRR layout.
using TColor = std::uint32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clWindowText = 0x80000008;  // the system's window text colour
constexpr TColor clBtnFace = 0x8000000F;     // the system's dialog face colour

// Owns components and destroys them with itself.
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  std::string Name;
  TComponent* Owner() const { return owner_; }
  const std::vector<TComponent*>& Components() const { return components_; }
  TComponent* FindComponent(const std::string& name) const;
  // Destroys the owned components, newest first.
  void DestroyComponents();

 private:
  TComponent* owner_;
  std::vector<TComponent*> components_;
};
