// Atoms and round trips, on any connection.
#include "reply.h"

#include <cstdint>
#include <cstring>

namespace xserver {

xcb_atom_t InternAtom(xcb_connection_t* c, const char* name, bool onlyIfExists) {
  const Reply reply(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, onlyIfExists ? 1 : 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

void Sync(xcb_connection_t* c) {
  // Any request with a reply would do: once this cheap one is answered, every earlier request has
  // been handled, and the reply is freed unread.
  const Reply answer(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

}  // namespace xserver
