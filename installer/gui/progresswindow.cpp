/*
 * Works through the install script with timers on the GTK main loop. The line timer takes one step
 * per tick and applies it to the window or starts a block; a reading block sets busy, which holds
 * the line timer back while a second timer collects the output. The other two kinds of block are
 * run to their end within the tick and need no flag. All handlers share one heap-allocated
 * ProgressState, which destroy deletes before it quits the main loop.
 */
#include "progresswindow.h"

#include "gtkhelpers.h"
#include "installertexts.h"
#include "scriptoutput.h"

#include <vector>

namespace {

// One step per tick sets the pace: 40 lines without blocks take at least 2 seconds, while a whole
// block costs a single tick plus its running time.
constexpr guint kLineIntervalMs = 50;
constexpr guint kOutputIntervalMs = 100;
// A block silent for longer than this makes the bar pulse.
constexpr gint64 kQuietSeconds = 2;

void setText(GtkWidget* label, const std::string& text)
{
    // Set as plain text, not markup, so "<" or "&" in a command's output appears as it is.
    gtk_label_set_text(GTK_LABEL(label), displayable(text).c_str());
}

void showFraction(ProgressState* state)
{
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(state->bar), state->fraction);
}

void destroy(ProgressState* state)
{
    // Disconnected first, because after an exit directive the window still exists, and its later
    // destruction would otherwise call back with a deleted state.
    g_signal_handlers_disconnect_by_data(state->window, state);
    state->pipe.reset();  // waits for the block's shell
    // A timer left running would fire with a deleted state. An id of 0 means there is no timer to
    // remove, so each callback that ends its own timer must clear the id.
    if (state->outputTimer)
        g_source_remove(state->outputTimer);
    if (state->lineTimer)
        g_source_remove(state->lineTimer);
    delete state;
    gtk_main_quit();
}

void onWindowDestroyed(GtkWidget*, gpointer state)
{
    destroy(static_cast<ProgressState*>(state));
}

gboolean Bash_Output_timeout(gpointer data)
{
    auto* state = static_cast<ProgressState*>(data);
    const gint64 now = g_get_monotonic_time();
    std::vector<std::string> lines;
    const bool ended = state->pipe->readOutput(lines, false);
    if (!lines.empty()) {
        printOutputLines(lines);
        state->lastOutput = now;
        // When one tick brings several lines, all of them are printed but only the last reaches
        // the label.
        setText(state->label, lines.back());
        showFraction(state);
    }
    if (ended) {
        state->pipe.reset();
        state->busy = false;
        setText(state->label, "");
        // Setting the fraction also takes the bar out of pulsing, back to the script's last
        // progress value.
        showFraction(state);
        // Returning FALSE removes this timer, so the id is cleared to keep destroy from removing a
        // source that is gone.
        state->outputTimer = 0;
        return FALSE;
    }
    // Both times are cut to whole seconds before subtracting: output at 10.9 s makes the bar pulse
    // from 13.0 s, since 13 - 10 is 3, but output at 10.0 s does so only from 13.0 s as well.
    if (lines.empty() && now / G_USEC_PER_SEC - state->lastOutput / G_USEC_PER_SEC > kQuietSeconds)
        gtk_progress_bar_pulse(GTK_PROGRESS_BAR(state->bar));
    return TRUE;
}

// The reading runner: the block's output is read by the output timer.
void Bash(ProgressState* state, const std::string& command)
{
    state->pipe = BlockProcess::start(command, BlockOutput::Read);
    if (!state->pipe)
        return;  // the block is dropped; the script goes on
    state->busy = true;
    state->lastOutput = g_get_monotonic_time();
    state->outputTimer = g_timeout_add(kOutputIntervalMs, Bash_Output_timeout, state);
}

void runBlock(ProgressState* state, const ScriptStep& step)
{
    const std::string command = shellCommandFor(step.text);
    switch (step.runner) {
    case BlockRunner::Reading:
        Bash(state, command);
        break;
    case BlockRunner::Nowait:
        // Drained rather than left to a closed pipe, which would kill the block.
        runBlockToEnd(command, BlockOutput::Discard);
        break;
    case BlockRunner::Blocking:
        runBlockToEnd(command, BlockOutput::Inherit);
        break;
    }
}

void enterEndState(ProgressState* state)
{
    gtk_progress_bar_set_text(GTK_PROGRESS_BAR(state->bar), " ");
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(state->bar), 1.0);
    gtk_button_set_label(GTK_BUTTON(state->okButton), InstallerTexts::kFinishedButton);
    // The button was left hidden when the window was built, so it first appears here.
    gtk_widget_show(state->okButton);
}

gboolean progress_timeout(gpointer data)
{
    auto* state = static_cast<ProgressState*>(data);
    // Keeps the timer but takes no line, so directives after a reading block wait until its output
    // has ended.
    if (state->busy)
        return TRUE;
    const ScriptStep step = state->script.takeStep();
    switch (step.kind) {
    case ScriptStep::Kind::Nothing:
        break;
    case ScriptStep::Kind::SetTitle:
        gtk_window_set_title(GTK_WINDOW(state->window), displayable(step.text).c_str());
        gtk_widget_show(state->window);
        break;
    case ScriptStep::Kind::SetText:
        gtk_progress_bar_set_text(GTK_PROGRESS_BAR(state->bar), displayable(step.text).c_str());
        gtk_widget_show(state->bar);
        break;
    case ScriptStep::Kind::SetProgress:
        // Kept in the state as well, because the output timer needs it to restore the bar after
        // pulsing.
        state->fraction = step.fraction;
        showFraction(state);
        gtk_widget_show(state->bar);
        break;
    case ScriptStep::Kind::RunBlock:
        runBlock(state, step);
        break;
    case ScriptStep::Kind::Exit:
        state->lineTimer = 0;  // this tick's FALSE removes it
        // The state is deleted by this call, so the function must return without reaching the end
        // test below, which reads it.
        destroy(state);
        return FALSE;
    }
    // The end comes once the script is used up and no block is left running.
    if (state->script.isUsedUp() && !state->busy) {
        // If the script ends with a reading block, busy postpones this: the timer keeps ticking,
        // and the first tick after the block takes an empty step and arrives here.
        enterEndState(state);
        state->lineTimer = 0;
        return FALSE;
    }
    return TRUE;
}

GtkWidget* inLeftAlignment(GtkWidget* child)
{
    // Placed at the top left; the child is stretched to the full width but keeps its own height.
    GtkWidget* alignment = gtk_alignment_new(0, 0, 1, 0);
    gtk_container_add(GTK_CONTAINER(alignment), child);
    return alignment;
}

}  // namespace

ProgressState* create_progress(std::string script)
{
    // Owned by the callbacks, not the caller: destroy deletes it, and the returned pointer must
    // not be used after that.
    auto* state = new ProgressState(std::move(script));

    useInstallerIcon();
    state->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(state->window);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(window, TRUE);
    gtk_window_set_resizable(window, TRUE);
    gtk_window_set_default_size(window, 300, 100);
    gtk_window_set_title(window, InstallerTexts::kProgressTitle);
    gtk_container_set_border_width(GTK_CONTAINER(window), 0);
    g_signal_connect(state->window, "destroy", G_CALLBACK(onWindowDestroyed), state);

    GtkWidget* box = gtk_vbox_new(FALSE, 5);
    gtk_container_set_border_width(GTK_CONTAINER(box), 10);
    gtk_container_add(GTK_CONTAINER(window), box);

    state->bar = gtk_progress_bar_new();
    gtk_progress_bar_set_text(GTK_PROGRESS_BAR(state->bar), " ");
    gtk_progress_bar_set_orientation(GTK_PROGRESS_BAR(state->bar), GTK_PROGRESS_LEFT_TO_RIGHT);
    GtkWidget* barAlignment = inLeftAlignment(state->bar);
    gtk_box_pack_start(GTK_BOX(box), barAlignment, TRUE, TRUE, 0);

    state->label = gtk_label_new(" ");
    gtk_misc_set_alignment(GTK_MISC(state->label), 0, 0);
    gtk_label_set_justify(GTK_LABEL(state->label), GTK_JUSTIFY_LEFT);
    gtk_label_set_width_chars(GTK_LABEL(state->label), 30);
    gtk_label_set_max_width_chars(GTK_LABEL(state->label), 30);
    gtk_label_set_line_wrap(GTK_LABEL(state->label), FALSE);
    gtk_label_set_selectable(GTK_LABEL(state->label), FALSE);
    GtkWidget* labelAlignment = inLeftAlignment(state->label);
    gtk_box_pack_start(GTK_BOX(box), labelAlignment, FALSE, FALSE, 0);

    state->okButton = gtk_button_new_with_label(InstallerTexts::kProgressButton);
    gtk_widget_set_can_default(state->okButton, TRUE);
    gtk_box_pack_start(GTK_BOX(box), state->okButton, FALSE, FALSE, 0);
    gtk_widget_grab_default(state->okButton);
    // Swapped, so gtk_widget_destroy receives the window instead of the button. The window's
    // "destroy" signal then leads through onWindowDestroyed to the same cleanup as closing it by
    // hand.
    g_signal_connect_swapped(state->okButton, "clicked", G_CALLBACK(gtk_widget_destroy), state->window);

    state->lineTimer = g_timeout_add(kLineIntervalMs, progress_timeout, state);
    // The OK button is missing from this list on purpose: it stays hidden until enterEndState.
    for (GtkWidget* widget : {box, barAlignment, state->bar, labelAlignment, state->label, state->window})
        gtk_widget_show(widget);
    return state;
}
