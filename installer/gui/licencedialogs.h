#pragma once

#include <gtk/gtk.h>

#include <string>

// The licence dialog over the English text, with the language list of ./eula.
GtkWidget* create_eula(const std::string& text);

// The link dialog over the text of ./eulaurl.txt, with a link to the maker's
// licence page.
GtkWidget* create_eula_url(const std::string& text);

// True once the user has pressed "Accept" in either dialog.
bool licenceAccepted();

// Shows the licence the package has (the dialog, else the link dialog) and
// waits for the user. True when accepted, or when the package has none.
bool askForLicence();
