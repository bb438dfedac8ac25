// Opening an address on Windows: the shell's "open" verb, as for a double-click on a link.
#include "../shell.h"

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

namespace platform {

void OpenAddress(const std::string& address) {
  // The shell may hand the address to an extension that needs COM on this thread; once is
  // enough, and a thread that already has it keeps its own.
  static const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  (void)com;
  ShellExecuteA(/*hwnd=*/nullptr, "open", address.c_str(), /*parameters=*/nullptr, /*directory=*/nullptr,
                SW_SHOWNORMAL);
}

}  // namespace platform
