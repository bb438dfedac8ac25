// One owner for what libxcb hands over to be freed: replies, errors and events.
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace xserver {

// libxcb allocates each reply with malloc and leaves freeing it to the caller.
struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};

// A reply, freed when it goes out of scope; null when the request failed. Written
// `Reply name(xcb_..._reply(...))`, the type follows from the reply.
template <class T>
class Reply : public std::unique_ptr<T, FreeReply> {
 public:
  using std::unique_ptr<T, FreeReply>::unique_ptr;
};
template <class T>
Reply(T*) -> Reply<T>;

// The atom of `name`; XCB_ATOM_NONE when the request fails or, with `onlyIfExists`, when no
// client has made the atom yet.
xcb_atom_t InternAtom(xcb_connection_t* c, const char* name, bool onlyIfExists = false);

// Waits until the server has handled every request sent on `c` so far.
void Sync(xcb_connection_t* c);

}  // namespace xserver
