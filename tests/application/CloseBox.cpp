/*
 * Asks a window of another process to close, over a display connection of its own. It searches the
 * window tree again and again until a viewable window with the wanted process id and title start
 * turns up, then sends it the client message and returns without waiting for the window to go. The
 * search is recursive and reads window properties as raw bytes.
 */
#include "CloseBox.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

// Other tests share the display: their windows may vanish while the tree is
// walked. Xlib's default handler ends the process on the BadWindow that
// follows; a vanished window is simply not the one looked for.
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// One property of a window as bytes, empty when it has none.
std::string Property(Display* display, Window window, Atom name, Atom type) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // The length 1024 counts 32-bit units, so at most 4096 bytes are read. A property stored under
    // another type yields no items and so an empty string.
    if (XGetWindowProperty(display, window, name, 0, 1024, False, type, &actualType, &format, &count, &after,
                           &data) != Success ||
        data == nullptr) {
        return {};
    }
    // Xlib hands out format 32 items as C longs: on 64-bit Linux one process id takes 8 bytes, not
    // 4. FindWindow's size check relies on this.
    const size_t bytes = count * static_cast<size_t>(format == 32 ? sizeof(long) : format / 8);
    std::string value(reinterpret_cast<const char*>(data), bytes);
    XFree(data);
    return value;
}

Window FindWindow(Display* display, Window under, pid_t pid, const std::string& titleStart) {
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    const Atom nameAtom = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, under, &root, &parent, &children, &count) == 0) {
        return None;
    }
    Window found = None;
    for (unsigned int i = 0; i < count && found == None; ++i) {
        const std::string owner = Property(display, children[i], pidAtom, XA_CARDINAL);
        XWindowAttributes attributes{};
        // The process id alone is not enough, as one process may own several windows. rfind from
        // position 0 tests for a prefix only.
        if (owner.size() >= sizeof(long) && *reinterpret_cast<const long*>(owner.data()) == pid &&
            Property(display, children[i], nameAtom, utf8).rfind(titleStart, 0) == 0 &&
            XGetWindowAttributes(display, children[i], &attributes) != 0 &&
            attributes.map_state == IsViewable) {
            found = children[i];
        } else {
            // A window manager may put a top-level window inside a frame of its own, so the search
            // goes down into windows that do not match.
            found = FindWindow(display, children[i], pid, titleStart);
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

}  // namespace

bool PressCloseBox(pid_t pid, const std::string& titleStart) {
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) {
        return false;
    }
    XSetErrorHandler(&IgnoreXError);
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    Window window = None;
    while ((window = FindWindow(display.get(), DefaultRootWindow(display.get()), pid, titleStart)) == None) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With NoEventMask the event goes to the client that created the window.
    XSendEvent(display.get(), window, False, NoEventMask, &event);
    XFlush(display.get());
    return true;
}
