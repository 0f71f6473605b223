// The start-up benchmark's floor for the libraries the program paints with: the bare X11
// window, but painted as the program paints its frames (a back buffer filled and given one
// line of text through Pango and fontconfig, then copied to the window through Cairo's
// X11 surface). What it costs over the bare X11 program is what those libraries alone cost.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo-xlib.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <unistd.h>

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    const int screen = DefaultScreen(display);
    const int width = 1020, height = 600;
    const Window window =
        XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, width, height, 0, 0, 0);
    XClassHint hint{const_cast<char*>("bare"), const_cast<char*>("BARE_TOOLKIT_WINDOW")};
    XSetClassHint(display, window, &hint);
    XSelectInput(display, window, ExposureMask);
    XMapWindow(display, window);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != Expose || event.xexpose.count != 0)
            continue;
        cairo_surface_t* buffer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cairo_t* cr = cairo_create(buffer);
        cairo_set_source_rgb(cr, 0x1D / 255.0, 0x1D / 255.0, 0x1D / 255.0);
        cairo_paint(cr);
        PangoLayout* layout = pango_cairo_create_layout(cr);
        PangoFontDescription* font = pango_font_description_from_string("Sans 9");
        pango_layout_set_font_description(layout, font);
        pango_font_description_free(font);
        pango_layout_set_text(layout, "File  Edit  Options  Help", -1);
        cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
        cairo_move_to(cr, 8, 4);
        pango_cairo_show_layout(cr, layout);
        g_object_unref(layout);
        cairo_destroy(cr);

        cairo_surface_t* target =
            cairo_xlib_surface_create(display, window, DefaultVisual(display, screen), width, height);
        cr = cairo_create(target);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, buffer, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(target);
        XFlush(display);
        cairo_surface_destroy(target);
        cairo_surface_destroy(buffer);
        break;
    }
    pause();
    return 0;
}
