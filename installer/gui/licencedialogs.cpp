/*
 * Asks for consent to the licence and waits for the answer: askForLicence builds a dialog from the
 * English text or, failing that, from the link text, then runs gtk_main until the accept button or
 * the closing of the window quits it. The answer travels through m_beula, which acceptEULA sets
 * before it quits the loop. In the dialog with the language list, choosing an entry reads the file
 * of that name and replaces the text in the view.
 */
#include "licencedialogs.h"

#include "gtkhelpers.h"
#include "installertexts.h"
#include "licencedirectory.h"
#include "licencelanguages.h"
#include "textfile.h"

#include <cstdio>
#include <optional>

namespace {

// Starts false and is set by acceptEULA alone; nothing here puts it back, so both dialogs share
// one answer.
bool m_beula = false;

void showText(GtkWidget* textView, const std::string& text)
{
    const std::string shown = displayable(text);
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(textView)), shown.c_str(), -1);
}

GtkWidget* newTextView(const std::string& text)
{
    GtkWidget* textView = gtk_text_view_new();
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(textView), GTK_WRAP_WORD);
    gtk_text_view_set_editable(GTK_TEXT_VIEW(textView), FALSE);
    showText(textView, text);
    return textView;
}

GtkWidget* newLicenceDialog(int width, int height)
{
    // The default icon has to be in place before the dialog is created and shown.
    useInstallerIcon();
    GtkWidget* dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dialog), InstallerTexts::kDialogTitle);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_default_size(GTK_WINDOW(dialog), width, height);
    // Closing the dialog leaves the licence not accepted.
    g_signal_connect(dialog, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    return dialog;
}

void acceptEULA(GtkWidget*, gpointer dialog)
{
    m_beula = true;
    // Hidden, not destroyed: destruction would run the dialog's "destroy" handler and call
    // gtk_main_quit a second time for one gtk_main.
    gtk_widget_hide_all(GTK_WIDGET(dialog));
    gtk_main_quit();
}

GtkWidget* newAcceptButton(GtkWidget* dialog)
{
    GtkWidget* button = gtk_button_new_with_label(InstallerTexts::kAcceptButton);
    gtk_widget_set_can_default(button, TRUE);
    g_signal_connect(button, "clicked", G_CALLBACK(acceptEULA), dialog);
    return button;
}

void selectEULA(GtkComboBox* languages, gpointer textView)
{
    // Null when no entry is active. Otherwise the string belongs to this function, which frees it
    // once the path has been built from it.
    gchar* language = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(languages));
    if (!language)
        return;
    printf(InstallerTexts::kDisplayEula, language);
    // Standard output may be buffered when it is not a terminal; flushing brings the line out
    // before the file is read.
    fflush(stdout);
    const TextFile file = readTextFile(std::string(InstallerTexts::kEulaDirectory) + '/' + language);
    g_free(language);
    // A file that cannot be read leaves the text shown before.
    if (file.status == TextFile::Status::Read)
        showText(GTK_WIDGET(textView), file.text);
}

void fillLanguages(GtkWidget* languages)
{
    // Each English text is selected as it is listed, so the last one stays.
    int index = 0;
    for (const std::string& name : licenceLanguages(regularFileNames(InstallerTexts::kEulaDirectory))) {
        // The row must exist before it can be made active, and index counts the rows added so far:
        // with "Deutsch", "English" and "Polski" the call selects row 1.
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(languages), name.c_str());
        if (isEnglishLicence(name))
            gtk_combo_box_set_active(GTK_COMBO_BOX(languages), index);
        ++index;
    }
}

}  // namespace

GtkWidget* create_eula(const std::string& text)
{
    GtkWidget* dialog = newLicenceDialog(600, 600);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));

    GtkWidget* languages = gtk_combo_box_text_new();
    gtk_box_pack_start(GTK_BOX(content), languages, FALSE, FALSE, 0);

    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_container_set_border_width(GTK_CONTAINER(scrolled), 10);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC, GTK_POLICY_ALWAYS);
    GtkWidget* textView = newTextView(text);
    gtk_container_add(GTK_CONTAINER(scrolled), textView);
    gtk_box_pack_start(GTK_BOX(content), scrolled, TRUE, TRUE, 0);

    GtkWidget* accept = newAcceptButton(dialog);
    gtk_box_pack_start(GTK_BOX(content), accept, FALSE, FALSE, 0);
    // GTK takes a default widget only when it can be one, which newAcceptButton sets, and when it
    // already sits inside a window, so this follows the packing.
    gtk_widget_grab_default(accept);

    // Connected before the list is filled, so that selecting an English entry there already runs
    // selectEULA, which prints its name and loads its text. The view must exist by now because it
    // is the handler's data.
    g_signal_connect(languages, "changed", G_CALLBACK(selectEULA), textView);
    fillLanguages(languages);

    for (GtkWidget* widget : {languages, textView, scrolled, accept, dialog})
        gtk_widget_show(widget);
    return dialog;
}

GtkWidget* create_eula_url(const std::string& text)
{
    GtkWidget* dialog = newLicenceDialog(400, 100);
    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));

    // The separators keep their room but are never shown.
    gtk_box_pack_start(GTK_BOX(content), gtk_hseparator_new(), FALSE, TRUE, 5);
    GtkWidget* textView = newTextView(text);
    gtk_box_pack_start(GTK_BOX(content), textView, TRUE, TRUE, 0);
    GtkWidget* link = gtk_link_button_new(SETUPGAUGE_EULA_URL);
    gtk_box_pack_start(GTK_BOX(content), link, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(content), gtk_hseparator_new(), FALSE, TRUE, 5);
    GtkWidget* accept = newAcceptButton(dialog);
    gtk_box_pack_start(GTK_BOX(content), accept, FALSE, FALSE, 0);
    gtk_widget_grab_default(accept);

    for (GtkWidget* widget : {textView, link, accept, dialog})
        gtk_widget_show(widget);
    return dialog;
}

bool licenceAccepted()
{
    return m_beula;
}

bool askForLicence()
{
    std::optional<std::string> text;
    takeTextFile(readTextFile(InstallerTexts::kEnglishEula), text);
    // Tests that a text is present, not that it has content: an empty text still opens the dialog.
    if (text) {
        create_eula(*text);
        // Returns only after gtk_main_quit, by which time m_beula holds the answer.
        gtk_main();
        return m_beula;
    }
    takeTextFile(readTextFile(InstallerTexts::kEulaUrlText), text);
    if (text) {
        create_eula_url(*text);
        gtk_main();
        return m_beula;
    }
    fputs(InstallerTexts::kEulaNotFound, stdout);
    return true;
}
