/*
 * Wraps GLib and GTK calls for the installer's windows and frees the string or error the library
 * allocates, so callers have nothing to release.
 */
#include "gtkhelpers.h"

#include "installertexts.h"

#include <gtk/gtk.h>

std::string displayable(std::string_view text)
{
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string result(valid);
    g_free(valid);
    return result;
}

void useInstallerIcon()
{
    GError* error = nullptr;
    if (!gtk_window_set_default_icon_from_file(InstallerTexts::kWindowIcon, &error))
        g_error_free(error);  // a package without an icon keeps GTK's own
}
