/*
 * Acts on another program's windows over an X connection of its own. The constructor opens the
 * connection and the methods reach it through D(), which turns the stored void pointer back into a
 * Display, so the header needs no Xlib include. Pointer and key input is faked through XTEST,
 * while focus, size and closing use ordinary requests and events. Xlib buffers requests, so those
 * without a reply are followed by a flush or a sync.
 */
#include "support/XClient.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <bit>
#include <stdexcept>

namespace Testing {

namespace {
Display* D(void* p) {
    return static_cast<Display*>(p);
}

// Shifts the masked bits down by the mask's trailing zeros: pixel 0x123456 with mask 0xFF00 gives
// 0x3400, then 0x34. An empty mask is answered first, since its zero count would be the full width
// of the type, an undefined shift.
std::uint32_t Channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    return static_cast<std::uint32_t>((pixel & mask) >> std::countr_zero(mask)) & 0xFF;
}

// The program under test makes and drops windows of its own while this client looks at them: a
// window gone between listing and asking is an error reply, which Xlib's default handler answers by
// ending the process. Here it only makes the request fail.
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}
}  // namespace

XClient::XClient() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) throw std::runtime_error("cannot connect to the X server");
    int event, error, major, minor;
    if (!XTestQueryExtension(d, &event, &error, &major, &minor)) {
        // The destructor does not run when the constructor throws, so the connection is closed
        // here.
        XCloseDisplay(d);
        throw std::runtime_error("the X server has no XTEST extension");
    }
    m_display = d;
    // The handler is set for the whole process, not for this connection alone.
    XSetErrorHandler(&IgnoreXError);
}

XClient::~XClient() {
    XCloseDisplay(D(m_display));
}

unsigned long XClient::FindWindow(const std::string& title) {
    Display* d = D(m_display);
    ::Window root, parent, *children = nullptr;
    unsigned int count = 0;
    unsigned long found = 0;
    // Lists the root's direct children only, from the bottom of the stack to the top, so of
    // several windows with one title the lowest is found.
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(d, children[i], &name) && name) {
            if (title == name) found = children[i];
            XFree(name);
        }
    }
    if (children) XFree(children);
    return found;
}

std::vector<std::uint32_t> XClient::ReadPixels(unsigned long window, int width, int height) {
    Display* d = D(m_display);
    XImage* image = XGetImage(d, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    // The image is null when the request fails, for instance when the window is not viewable or
    // the rectangle reaches outside it.
    if (!image) throw std::runtime_error("XGetImage failed");
    std::vector<std::uint32_t> pixels;
    pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned long p = XGetPixel(image, x, y);
            // The masks come from the image, so the result is 0xRRGGBB whatever the server's
            // channel order: 0x12, 0x34 and 0x56 make 0x123456.
            pixels.push_back(Channel(p, image->red_mask) << 16 | Channel(p, image->green_mask) << 8 |
                             Channel(p, image->blue_mask));
        }
    }
    XDestroyImage(image);
    return pixels;
}

void XClient::Size(unsigned long window, int& width, int& height) {
    XWindowAttributes a;
    XGetWindowAttributes(D(m_display), window, &a);
    width = a.width;
    height = a.height;
}

void XClient::MovePointer(unsigned long window, int x, int y) {
    Display* d = D(m_display);
    int rootX = 0, rootY = 0;
    ::Window child;
    // XTEST takes screen positions: with the window's origin at (100, 50), its pixel (3, 4)
    // becomes (103, 54).
    XTranslateCoordinates(d, window, DefaultRootWindow(d), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(d, DefaultScreen(d), rootX, rootY, CurrentTime);
    XFlush(d);
}

void XClient::Button(int button, bool down) {
    XTestFakeButtonEvent(D(m_display), static_cast<unsigned>(button), down, CurrentTime);
    XFlush(D(m_display));
}

void XClient::Key(const std::string& keysym, bool down) {
    Display* d = D(m_display);
    KeySym sym = XStringToKeysym(keysym.c_str());
    // A keycode names a physical key without its modifiers, so a shifted character needs Shift_L
    // held down by the caller.
    KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
    if (code == 0) throw std::runtime_error("the X server's keyboard has no key " + keysym);
    XTestFakeKeyEvent(d, code, down, CurrentTime);
    XFlush(d);
}

void XClient::Tap(const std::string& keysym) {
    Key(keysym, true);
    Key(keysym, false);
}

void XClient::Focus(unsigned long window) {
    XSetInputFocus(D(m_display), window, RevertToParent, CurrentTime);
    // Waits until the server has handled the request, so input faked afterwards meets the new
    // focus.
    XSync(D(m_display), False);
}

void XClient::Resize(unsigned long window, int width, int height) {
    XResizeWindow(D(m_display), window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    // On return the server has handled the request, but the program may not yet have reacted to
    // it.
    XSync(D(m_display), False);
}

void XClient::RequestClose(unsigned long window) {
    Display* d = D(m_display);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    // This only asks: the program gets the message and closes the window itself.
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window.
    XSendEvent(d, window, False, NoEventMask, &e);
    XFlush(d);
}

}  // namespace Testing
