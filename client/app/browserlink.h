#pragma once

class QUrl;

// Hands a link from the update server to the desktop's browser or mail
// program. Only http, https and mailto links go: anything else (file:,
// relative or absolute paths) could open or run something on this machine,
// so it is logged and refused. The one gate of every HTML view's links.
// True when the desktop took the link.
bool openInBrowser(const QUrl& link);
