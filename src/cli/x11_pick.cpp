/*
 * Lets the user click a point on an X11 screen and gives back the colour of the pixel there.
 * PickOnX11 loads libxcb at run time into a table of function pointers, connects, grabs the
 * pointer and keyboard, and waits for a click or key that ends the pick. The helpers call the
 * library through the shared pointer lib, so it has to be set before they run. Destructors release
 * the grabs and the connection on the way out.
 */
#include <dlfcn.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "cli/screen_pick.h"

namespace vimbo::cli {
namespace {

// libxcb, loaded for a pick only: every other use of vimbo-tags (measuring
// many thousand files, say) then starts without it and the libraries it
// needs, a good part of a short run's start.
#define VIMBO_XCB_FUNCTIONS(X)           \
  X(close_font)                          \
  X(connect)                             \
  X(connection_has_error)                \
  X(create_glyph_cursor)                 \
  X(depth_next)                          \
  X(depth_visuals_iterator)              \
  X(disconnect)                          \
  X(flush)                               \
  X(format_next)                         \
  X(generate_id)                         \
  X(get_image)                           \
  X(get_image_data)                      \
  X(get_image_data_length)               \
  X(get_image_reply)                     \
  X(get_keyboard_mapping)                \
  X(get_keyboard_mapping_keysyms)        \
  X(get_keyboard_mapping_keysyms_length) \
  X(get_keyboard_mapping_reply)          \
  X(get_setup)                           \
  X(grab_keyboard)                       \
  X(grab_keyboard_reply)                 \
  X(grab_pointer)                        \
  X(grab_pointer_reply)                  \
  X(open_font)                           \
  X(screen_allowed_depths_iterator)      \
  X(screen_next)                         \
  X(setup_pixmap_formats_iterator)       \
  X(setup_roots_iterator)                \
  X(ungrab_keyboard)                     \
  X(ungrab_pointer)                      \
  X(visualtype_next)                     \
  X(wait_for_event)

// decltype takes each field's type from the header without using the function, so the program
// needs no link to libxcb.
struct Xcb {
#define VIMBO_XCB_FIELD(name) decltype(&::xcb_##name) name = nullptr;
  VIMBO_XCB_FUNCTIONS(VIMBO_XCB_FIELD)
#undef VIMBO_XCB_FIELD
};

// The library's functions, or null when it cannot be loaded.
const Xcb* LoadXcb() {
  // The static is initialised once, so a failed load is remembered too and not tried again. The
  // library stays open, which keeps the pointers valid.
  static const Xcb* const loaded = []() -> const Xcb* {
    void* const library = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    static Xcb functions;
// One missing function fails the whole load, so a caller with a non-null table can use its entries
// unchecked.
#define VIMBO_XCB_LOAD(name)                                                                   \
  functions.name = reinterpret_cast<decltype(functions.name)>(::dlsym(library, "xcb_" #name)); \
  if (functions.name == nullptr) return nullptr;
    VIMBO_XCB_FUNCTIONS(VIMBO_XCB_LOAD)
#undef VIMBO_XCB_LOAD
    return &functions;
  }();
  return loaded;
}

const Xcb* lib = nullptr;  // set by PickOnX11 before anything else

constexpr std::uint32_t kEscapeKeysym = 0xff1b;
constexpr std::uint16_t kCrosshairGlyph = 34;  // in the standard cursor font

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Replies from libxcb are allocated with malloc and belong to the caller, hence free as the
// deleter. For a null reply unique_ptr calls nothing.
template <typename T>
Reply<T> Owned(T* reply) {
  return Reply<T>(reply, &std::free);
}

PickOutcome Failed(std::string message) {
  PickOutcome outcome;
  outcome.message = std::move(message);
  return outcome;
}

// The screen names its root visual only by id, so the visuals of each depth are searched for the
// entry that holds the channel masks. The result points into the connection's setup data: it must
// not be freed, nor used after disconnecting.
xcb_visualtype_t* RootVisual(const xcb_screen_t* screen) {
  for (auto depths = lib->screen_allowed_depths_iterator(screen); depths.rem;
       lib->depth_next(&depths)) {
    for (auto visuals = lib->depth_visuals_iterator(depths.data); visuals.rem;
         lib->visualtype_next(&visuals)) {
      if (visuals.data->visual_id == screen->root_visual) return visuals.data;
    }
  }
  return nullptr;
}

// Depth and storage size can differ: a pixel of depth 24 is often stored in 32 bits. A depth
// without a listed format gives 0, which ReadPixel refuses.
int BitsPerPixel(const xcb_setup_t* setup, std::uint8_t depth) {
  for (auto formats = lib->setup_pixmap_formats_iterator(setup); formats.rem;
       lib->format_next(&formats)) {
    if (formats.data->depth == depth) return formats.data->bits_per_pixel;
  }
  return 0;
}

// The channel of pixel under mask, scaled to 0-255.
int Channel(std::uint32_t pixel, std::uint32_t mask) {
  // Without a set bit the loop below would have nothing to stop at.
  if (mask == 0) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  // The largest value the channel can hold; adding half of it rounds to the nearest. With a 10-bit
  // mask it is 1023, so 512 becomes (130560 + 511) / 1023 = 128.
  const std::uint32_t top = mask >> shift;
  return static_cast<int>((((pixel & mask) >> shift) * 255 + top / 2) / top);
}

// A key event carries a keycode, whose meaning depends on the keyboard layout, so the server is
// asked for that key's keysyms. Without a reply the key counts as not Escape and the pick goes on.
bool IsEscape(xcb_connection_t* connection, xcb_keycode_t keycode) {
  const auto mapping = Owned(lib->get_keyboard_mapping_reply(
      connection, lib->get_keyboard_mapping(connection, keycode, 1), nullptr));
  if (!mapping) return false;
  const xcb_keysym_t* keysyms = lib->get_keyboard_mapping_keysyms(mapping.get());
  const int count = lib->get_keyboard_mapping_keysyms_length(mapping.get());
  for (int i = 0; i < count; ++i) {
    if (keysyms[i] == kEscapeKeysym) return true;
  }
  return false;
}

// The pixel at (x, y) of the root window, as the screen shows it.
PickOutcome ReadPixel(xcb_connection_t* connection, const xcb_setup_t* setup,
                      const xcb_screen_t* screen, int x, int y) {
  const xcb_visualtype_t* visual = RootVisual(screen);
  const int bits = BitsPerPixel(setup, screen->root_depth);
  if (!visual || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR || (bits != 24 && bits != 32)) {
    return Failed(
        "the screen's pixels are not in a format that can be read (true colour, 24 "
        "or 32 bits)");
  }
  xcb_generic_error_t* error = nullptr;
  const auto image = Owned(lib->get_image_reply(
      connection,
      lib->get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, static_cast<int16_t>(x),
                     static_cast<int16_t>(y), 1, 1, ~0u),
      &error));
  std::free(error);
  // The loop below reads bits / 8 bytes, so shorter data is refused.
  if (!image || lib->get_image_data_length(image.get()) < bits / 8) {
    return Failed("the screen could not be read at that point");
  }
  const std::uint8_t* data = lib->get_image_data(image.get());
  std::uint32_t pixel = 0;
  const int bytes = bits / 8;
  for (int i = 0; i < bytes; ++i) {
    // Bytes are taken from the most significant down, whichever order the server uses. With 32
    // bits stored least significant first, 30 20 10 00 is read from index 3 to 0 and gives
    // 0x00102030.
    const int at = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST ? bytes - 1 - i : i;
    pixel = (pixel << 8) | data[at];
  }
  PickOutcome outcome;
  outcome.kind = PickOutcome::Kind::kPicked;
  outcome.color = {Channel(pixel, visual->red_mask), Channel(pixel, visual->green_mask),
                   Channel(pixel, visual->blue_mask)};
  return outcome;
}

}  // namespace

PickOutcome PickOnX11(const char* display) {
  lib = LoadXcb();
  if (lib == nullptr) return Failed("cannot load libxcb.so.1, which the pick on X11 needs");
  int screenNumber = 0;
  // xcb_connect gives an object even when it fails, so the error has to be asked for separately
  // and the object still disconnected. A null display makes it use the DISPLAY variable.
  const auto connection = std::unique_ptr<xcb_connection_t, decltype(Xcb::disconnect)>(
      lib->connect(display, &screenNumber), lib->disconnect);
  if (lib->connection_has_error(connection.get())) {
    return Failed(std::string("cannot open the X display ") + (display ? display : ""));
  }
  xcb_connection_t* c = connection.get();
  const xcb_setup_t* setup = lib->get_setup(c);
  auto screens = lib->setup_roots_iterator(setup);
  for (int i = 0; i < screenNumber && screens.rem; ++i) lib->screen_next(&screens);
  const xcb_screen_t* screen = screens.data;

  const xcb_font_t font = lib->generate_id(c);
  lib->open_font(c, font, 6, "cursor");
  const xcb_cursor_t cursor = lib->generate_id(c);
  // In the cursor font a shape's mask is the glyph after it, hence the + 1. The font can be closed
  // straight away, as the cursor does not depend on it.
  lib->create_glyph_cursor(c, cursor, font, font, kCrosshairGlyph, kCrosshairGlyph + 1, 0, 0, 0,
                           0xffff, 0xffff, 0xffff);
  lib->close_font(c, font);

  // A button held down elsewhere or a menu that is open keeps the pointer a
  // moment longer: the grab is asked for again for up to a second.
  bool grabbed = false;
  for (int attempt = 0; attempt < 20 && !grabbed; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto pointer = Owned(lib->grab_pointer_reply(
        c,
        lib->grab_pointer(c, 0, screen->root, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC,
                          XCB_GRAB_MODE_ASYNC, XCB_NONE, cursor, XCB_CURRENT_TIME),
        nullptr));
    grabbed = pointer && pointer->status == XCB_GRAB_STATUS_SUCCESS;
  }
  if (!grabbed) return Failed("another program holds the pointer");
  // This result is not tested after the loop: if the keyboard stays held elsewhere, the pick goes
  // on and the right button still cancels it.
  bool keyboard = false;
  for (int attempt = 0; attempt < 20 && !keyboard; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto reply =
        Owned(lib->grab_keyboard_reply(c,
                                       lib->grab_keyboard(c, 0, screen->root, XCB_CURRENT_TIME,
                                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                       nullptr));
    keyboard = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
  }
  // The grab ends with every way out of here, before the colour is written.
  struct Ungrab {
    xcb_connection_t* c;
    // ungrab is declared after connection and so destroyed before it, while c is still open. The
    // flush sends the two requests, which xcb otherwise keeps in its buffer.
    ~Ungrab() {
      lib->ungrab_pointer(c, XCB_CURRENT_TIME);
      lib->ungrab_keyboard(c, XCB_CURRENT_TIME);
      lib->flush(c);
    }
  } ungrab{c};
  std::fputs("vimbo-tags: click the colour to pick; Esc or the right button cancels\n", stderr);
  std::fflush(stderr);

  // This outcome stands when wait_for_event gives null, as it does once the connection breaks.
  PickOutcome outcome = Failed("the X display closed");
  while (const auto event = Owned(lib->wait_for_event(c))) {
    // The top bit only marks an event sent by another client; the rest is the type.
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == XCB_BUTTON_PRESS) {
      const auto* press = reinterpret_cast<const xcb_button_press_event_t*>(event.get());
      if (press->detail == 1) {
        outcome = ReadPixel(c, setup, screen, press->root_x, press->root_y);
        break;
      }
      // Any other button, the wheel's included, leaves the loop waiting.
      if (press->detail == 3) {
        outcome.kind = PickOutcome::Kind::kCancelled;
        break;
      }
    } else if (type == XCB_KEY_PRESS) {
      const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event.get());
      if (IsEscape(c, key->detail)) {
        outcome.kind = PickOutcome::Kind::kCancelled;
        break;
      }
    }
  }
  return outcome;
}

}  // namespace vimbo::cli
