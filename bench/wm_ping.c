/* Pings a window the way a window manager does (_NET_WM_PING) every INTERVAL ms for SECONDS,
 * and prints each answer's delay in milliseconds, one a line, then "longest N" and "lost N":
 * how long the window's program left its user waiting for it to answer at all.
 *   wm_ping WINDOW_ID SECONDS INTERVAL_MS
 * A ping not answered within a second is counted as lost and the next one is sent. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double nowMs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: wm_ping WINDOW_ID SECONDS INTERVAL_MS\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display)
        return 1;
    const Window window = (Window)strtoul(argv[1], NULL, 0);
    const double seconds = atof(argv[2]);
    const int interval = atoi(argv[3]);
    const Window root = DefaultRootWindow(display);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    /* The answer comes back to the root window, sent to whoever watches its structure or
     * redirects its substructure (the window manager); both masks are watched. */
    XSelectInput(display, root, StructureNotifyMask | SubstructureNotifyMask);
    const double end = nowMs() + seconds * 1e3;
    double longest = 0;
    int lost = 0;
    unsigned long stamp = 1;
    while (nowMs() < end) {
        XEvent event = {0};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long)ping;
        event.xclient.data.l[1] = (long)stamp;
        event.xclient.data.l[2] = (long)window;
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
        const double sent = nowMs();
        int answered = 0;
        while (!answered && nowMs() - sent < 1000) {
            while (XPending(display)) {
                XEvent reply;
                XNextEvent(display, &reply);
                if (reply.type == ClientMessage && reply.xclient.message_type == protocols &&
                    (Atom)reply.xclient.data.l[0] == ping &&
                    (unsigned long)reply.xclient.data.l[1] == stamp)
                    answered = 1;
            }
            if (!answered) {
                struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
                poll(&fd, 1, 5);
            }
        }
        if (answered) {
            const double delay = nowMs() - sent;
            printf("%.1f\n", delay);
            if (delay > longest)
                longest = delay;
        } else {
            ++lost;
        }
        ++stamp;
        const double next = sent + interval;
        while (nowMs() < next)
            poll(NULL, 0, 1);
    }
    printf("longest %.1f\nlost %d\n", longest, lost);
    XCloseDisplay(display);
    return 0;
}
