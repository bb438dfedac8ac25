// Bevels on Win32: window-less, drawn by their form with the system's own edges.
#include <windows.h>

#include "../bevel.h"
#include "../form.h"
#include "peer.h"

void TBevel::CreatePeer() { peer_ = new Peer; }

namespace win32backend {

void PaintBevel(const TBevel& bevel, HDC dc) {
  if (!bevel.Visible) return;
  RECT r = DeviceRect(bevel);
  const bool raised = bevel.Style == bsRaised;
  // A box is one line each way, light above and to the left when raised; the lines and
  // frames are etched (lowered) or bumped (raised), two lines deep.
  const UINT edge = raised ? EDGE_BUMP : EDGE_ETCHED;
  switch (bevel.Shape) {
    case bsBox: DrawEdge(dc, &r, raised ? BDR_RAISEDINNER : BDR_SUNKENINNER, BF_RECT); break;
    case bsFrame: DrawEdge(dc, &r, edge, BF_RECT); break;
    case bsTopLine: DrawEdge(dc, &r, edge, BF_TOP); break;
    case bsBottomLine: DrawEdge(dc, &r, edge, BF_BOTTOM); break;
    case bsLeftLine: DrawEdge(dc, &r, edge, BF_LEFT); break;
    case bsRightLine: DrawEdge(dc, &r, edge, BF_RIGHT); break;
    case bsSpacer: break;
  }
}

}  // namespace win32backend
