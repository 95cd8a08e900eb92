/* painted: runs a command and prints, in milliseconds, how long after its start the last
 * drawing into a window mapped since then happened (X DAMAGE), once drawing has stopped for
 * QUIET_MS. Mapping is not enough: a program can map early and paint late. The command is
 * then sent SIGTERM and reaped.
 *   painted QUIET_MS command [argument...]
 * Build: cc -O2 -o painted painted.c -lX11 -lXdamage */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

#define MAX_WINDOWS 4096
static Window mapped[MAX_WINDOWS];
static int mapped_count;

static int was_mapped(Window w) {
    for (int i = 0; i < mapped_count; ++i)
        if (mapped[i] == w)
            return 1;
    return 0;
}

static int ignore_errors(Display *d, XErrorEvent *e) {
    (void)d;
    (void)e;
    return 0; /* a window may be gone before its damage object is made */
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: painted QUIET_MS command [argument...]\n");
        return 2;
    }
    const double quiet = atof(argv[1]);
    Display *display = XOpenDisplay(NULL);
    int event_base, error_base;
    if (!display || !XDamageQueryExtension(display, &event_base, &error_base)) {
        fprintf(stderr, "painted: no display with the DAMAGE extension\n");
        return 2;
    }
    XSetErrorHandler(ignore_errors);
    Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    /* Windows made before the start (a resident program's menu) are watched as well. */
    Window parent, *children = NULL;
    unsigned count = 0;
    if (XQueryTree(display, root, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i)
            XDamageCreate(display, children[i], XDamageReportRawRectangles);
        XFree(children);
    }
    XSync(display, False);
    const double start = now_ms();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    double last = -1;
    const int fd = ConnectionNumber(display);
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            const double at = now_ms();
            if (event.type == CreateNotify) {
                XDamageCreate(display, event.xcreatewindow.window, XDamageReportRawRectangles);
            } else if (event.type == MapNotify && mapped_count < MAX_WINDOWS) {
                mapped[mapped_count++] = event.xmap.window;
            } else if (event.type == event_base + XDamageNotify) {
                const XDamageNotifyEvent *damage = (const XDamageNotifyEvent *)&event;
                if (was_mapped(damage->drawable))
                    last = at;
            }
        }
        const double wait = last < 0 ? 10000 - (now_ms() - start) : quiet - (now_ms() - last);
        if (wait <= 0)
            break;
        struct pollfd one = {fd, POLLIN, 0};
        poll(&one, 1, (int)wait + 1);
    }
    kill(pid, SIGTERM);
    waitpid(pid, NULL, 0);
    if (last < 0) {
        fprintf(stderr, "painted: nothing was painted within 10 s\n");
        return 1;
    }
    printf("%.2f\n", last - start);
    return 0;
}
