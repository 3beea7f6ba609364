/* Drops one file onto a window as a file manager does, speaking the XDND
 * protocol as the drag source.  usage: x11_drop WINDOW_ID FILE [X Y]
 * X and Y are the point in the window (its middle by default).
 * Exit 0 when the target took the drop, 1 otherwise. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>

static Display* dpy;
static Window source, target;
static Atom a_aware, a_enter, a_position, a_status, a_drop, a_finished, a_leave, a_selection, a_copy,
    a_urilist;
static char uri[8192];

static double now(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

static void send_message(Atom type, long l1, long l2, long l3, long l4) {
    XEvent ev;
    memset(&ev, 0, sizeof ev);
    ev.xclient.type = ClientMessage;
    ev.xclient.window = target;
    ev.xclient.message_type = type;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)source;
    ev.xclient.data.l[1] = l1;
    ev.xclient.data.l[2] = l2;
    ev.xclient.data.l[3] = l3;
    ev.xclient.data.l[4] = l4;
    XSendEvent(dpy, target, False, NoEventMask, &ev);
    XFlush(dpy);
}

static void answer_selection(XSelectionRequestEvent* req) {
    XEvent reply;
    memset(&reply, 0, sizeof reply);
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = req->requestor;
    reply.xselection.selection = req->selection;
    reply.xselection.target = req->target;
    reply.xselection.time = req->time;
    reply.xselection.property = None;
    if (req->target == a_urilist) {
        XChangeProperty(dpy, req->requestor, req->property, a_urilist, 8, PropModeReplace,
                        (unsigned char*)uri, (int)strlen(uri));
        reply.xselection.property = req->property;
    } else if (req->target == XInternAtom(dpy, "TARGETS", False)) {
        Atom targets[] = {a_urilist};
        XChangeProperty(dpy, req->requestor, req->property, XA_ATOM, 32, PropModeReplace,
                        (unsigned char*)targets, 1);
        reply.xselection.property = req->property;
    }
    XSendEvent(dpy, req->requestor, False, NoEventMask, &reply);
    XFlush(dpy);
}

/* Handles events until `until`; returns 1 on the awaited status/finish. */
static int pump(double until, int want_status, int* accepted) {
    while (now() < until) {
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == SelectionRequest) answer_selection(&ev.xselectionrequest);
            if (ev.type == ClientMessage && ev.xclient.message_type == a_status && want_status) {
                *accepted = (ev.xclient.data.l[1] & 1) != 0;
                return 1;
            }
            if (ev.type == ClientMessage && ev.xclient.message_type == a_finished && !want_status) {
                *accepted = (ev.xclient.data.l[1] & 1) != 0;
                return 1;
            }
        }
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(ConnectionNumber(dpy), &fds);
        struct timeval tv = {0, 20000};
        select(ConnectionNumber(dpy) + 1, &fds, NULL, NULL, &tv);
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        fprintf(stderr, "usage: x11_drop WINDOW_ID FILE [X Y]\n");
        return 2;
    }
    dpy = XOpenDisplay(NULL);
    if (!dpy) return 1;
    target = (Window)strtoul(argv[1], NULL, 0);
    snprintf(uri, sizeof uri, "file://%s\r\n", argv[2]);

    a_aware = XInternAtom(dpy, "XdndAware", False);
    a_enter = XInternAtom(dpy, "XdndEnter", False);
    a_position = XInternAtom(dpy, "XdndPosition", False);
    a_status = XInternAtom(dpy, "XdndStatus", False);
    a_drop = XInternAtom(dpy, "XdndDrop", False);
    a_finished = XInternAtom(dpy, "XdndFinished", False);
    a_leave = XInternAtom(dpy, "XdndLeave", False);
    a_selection = XInternAtom(dpy, "XdndSelection", False);
    a_copy = XInternAtom(dpy, "XdndActionCopy", False);
    a_urilist = XInternAtom(dpy, "text/uri-list", False);

    source = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(dpy, a_selection, source, CurrentTime);

    /* The point (the middle of the target unless given), in root coordinates. */
    XWindowAttributes attr;
    XGetWindowAttributes(dpy, target, &attr);
    int x = attr.width / 2, y = attr.height / 2;
    if (argc == 5) {
        x = atoi(argv[3]);
        y = atoi(argv[4]);
    }
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(dpy, target, DefaultRootWindow(dpy), x, y, &rx, &ry, &child);

    send_message(a_enter, 5L << 24, (long)a_urilist, 0, 0);
    int accepted = 0;
    double deadline = now() + 10;
    /* Move over the window a few times, as a hand does: the page sees
     * dragenter first and dragover on the moves after it. Each move waits for
     * its own status, so that the drop follows a move the window accepted. */
    for (int moves = 0; now() < deadline; ++moves) {
        send_message(a_position, 0, ((long)(rx + moves % 3) << 16) | ry, CurrentTime, (long)a_copy);
        accepted = 0;
        int got = pump(deadline, 1, &accepted);
        if (got && accepted && moves >= 4) break;
    }
    if (!accepted) {
        send_message(a_leave, 0, 0, 0, 0);
        fprintf(stderr, "x11_drop: the window did not accept the drag\n");
        return 1;
    }
    send_message(a_drop, 0, CurrentTime, 0, 0);
    int finished_ok = 0;
    int finished = pump(now() + 10, 0, &finished_ok);
    XCloseDisplay(dpy);
    if (!finished) {
        fprintf(stderr, "x11_drop: no XdndFinished\n");
        return 1;
    }
    return 0;
}
