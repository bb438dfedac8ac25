// A visual's pixel layout, from the facts the server gave when the connection was made.
#include "layout.h"

namespace xserver {

// Every condition must hold: a 24-bit visual whose server stores pixels in 32 bits qualifies, but
// 24 bits a pixel or MSB-first order does not.
bool PixelLayout::TakesWidenedRows() const {
  return visualClass == XCB_VISUAL_CLASS_TRUE_COLOR && masks[0] == 0xFF0000 && masks[1] == 0xFF00 &&
         masks[2] == 0xFF && !msbFirst && (depth == 24 || depth == 32) && bitsPerPixel == 32;
}

std::optional<PixelLayout> LayoutOfVisual(const xcb_setup_t* setup, xcb_visualid_t visual) {
  // Searches every screen's depths; the first visual with the id decides, and its depth comes from
  // the list holding it.
  for (auto s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s))
    for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d))
      for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
        if (v.data->visual_id != visual) continue;
        PixelLayout layout;
        layout.depth = d.data->depth;
        layout.msbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
        layout.visualClass = v.data->_class;
        layout.trueColour = layout.visualClass == XCB_VISUAL_CLASS_TRUE_COLOR ||
                            layout.visualClass == XCB_VISUAL_CLASS_DIRECT_COLOR;
        layout.masks[0] = v.data->red_mask;
        layout.masks[1] = v.data->green_mask;
        layout.masks[2] = v.data->blue_mask;
        // Pixel size and row padding come from the first pixmap format of that depth; with none,
        // the whole search ends empty.
        for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
          if (f.data->depth == layout.depth) {
            layout.bitsPerPixel = f.data->bits_per_pixel;
            layout.scanlinePad = f.data->scanline_pad;
            return layout;
          }
        return std::nullopt;
      }
  return std::nullopt;
}

}  // namespace xserver
