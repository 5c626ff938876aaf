#include "support/XErrors.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstdio>

namespace
{
// JUCE asks which window has the focus, then asks the server about that window. On a display
// shared by tests running side by side, it may be another test's window, closed in between: the
// second question then fails with BadWindow, which Xlib's default handler answers by ending the
// process, after the test itself has passed.
int report (Display*, XErrorEvent* error)
{
    std::fprintf (stderr, "X error %d on request %d.%d for resource 0x%lx, ignored\n", (int) error->error_code,
                  (int) error->request_code, (int) error->minor_code, error->resourceid);
    return 0;
}
} // namespace

void reportXErrorsInsteadOfEnding()
{
    // The library JUCE loads, so that the handler is the one its display connection uses.
    if (auto* xlib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
    {
        using Handler = int (*) (Display*, XErrorEvent*);

        if (auto* setHandler = reinterpret_cast<Handler (*) (Handler)> (dlsym (xlib, "XSetErrorHandler")))
            setHandler (report);
    }
}
