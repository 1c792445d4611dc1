#pragma once

#include "blockprocess.h"
#include "scriptinterpreter.h"

#include <gtk/gtk.h>

#include <memory>
#include <string>

// The progress window and the script it works through, one line every 50 ms.
struct ProgressState
{
    explicit ProgressState(std::string scriptText) : script(std::move(scriptText)) {}

    GtkWidget* window = nullptr;
    GtkWidget* bar = nullptr;
    GtkWidget* okButton = nullptr;
    GtkWidget* label = nullptr;  // the block's last output line
    double fraction = 0;         // the last "#progress=" value
    guint lineTimer = 0;
    bool busy = false;  // a block's output is being read
    std::unique_ptr<BlockProcess> pipe;
    guint outputTimer = 0;
    gint64 lastOutput = 0;  // monotonic time of the last output line, or of the block's start
    ScriptInterpreter script;
};

// Builds the window and starts the line timer. The state lives until the
// window is closed or the script's exit directive comes; then the main loop
// is quit.
ProgressState* create_progress(std::string script);
