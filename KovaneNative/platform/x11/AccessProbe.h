#pragma once

// What the X session lets this program do, asked afresh on every call.

namespace kovane::native::x11 {

// The display named by $DISPLAY accepts a connection and hands out the pixels of its root window.
bool screenCaptureAllowed();

// The display offers XInput 2, whose raw key events the keystroke monitor listens to.
bool rawKeyEventsOffered();

}  // namespace kovane::native::x11
