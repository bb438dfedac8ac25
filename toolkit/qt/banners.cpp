// Whether the window manager shows banners over full-screen windows, by the window manager it is.
#include "banners.h"

#include "x11.h"

namespace qtbackend {

bool BannersAboveFullScreen() {
  // Mutter composites the windows it manages into one group and draws the shell's banners
  // above that group, and windows that bypass it into a group above the banners. KWin stacks
  // urgent banners above the full-screen layer, and windows that bypass it above every layer.
  // xfwm4 stacks only what it manages, and XFCE's banners bypass it; a window that bypasses
  // it too can go above them.
  using xserver::WindowManager;
  const WindowManager manager = RunningWindowManager();
  return manager == WindowManager::Mutter || manager == WindowManager::KWin || manager == WindowManager::Xfwm4;
}

}  // namespace qtbackend
