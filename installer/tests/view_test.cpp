// The progress window and the licence dialog, driven in this process on a
// real GTK, checked through their widgets.
#include "licencedialogs.h"
#include "testdeadline.h"
#include "progresswindow.h"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// The longest that one wait may last. It only matters when a test fails, since a wait ends as soon
// as its condition holds.
const guint kWaitMs = static_cast<guint>(testDeadlineMs());

enum class LoopEnd
{
    Held,
    Quit,
    TimedOut
};

// Runs the main loop until `done` holds, the loop is quit by the code under
// test, or a long time has passed, and says which came first.
LoopEnd runLoop(const std::function<bool()>& done)
{
    // Shared by the two timer callbacks through a plain pointer. It lives on this stack frame, so
    // neither timer may outlast the function.
    struct Wait
    {
        const std::function<bool()>* done;
        bool held = false;
        bool timedOut = false;
    } wait{&done};
    // Looks at the condition every 10 ms from inside the loop, so the code under test keeps
    // getting its own events in between.
    const guint check = g_timeout_add(
        10,
        [](gpointer data) -> gboolean {
            auto* wait = static_cast<Wait*>(data);
            wait->held = (*wait->done)();
            if (wait->held)
                gtk_main_quit();
            // FALSE takes the timer out of the loop, so it stays only while the condition has not
            // held.
            return !wait->held;
        },
        &wait);
    const guint limit = g_timeout_add(
        kWaitMs,
        [](gpointer data) -> gboolean {
            static_cast<Wait*>(data)->timedOut = true;
            gtk_main_quit();
            return FALSE;
        },
        &wait);
    gtk_main();
    // A timer that ended the wait has already removed itself by returning FALSE, and its id must
    // not be removed twice. The other one is still active and would write to the dead Wait in a
    // later loop.
    if (!wait.held)
        g_source_remove(check);
    if (!wait.timedOut)
        g_source_remove(limit);
    if (wait.held)
        return LoopEnd::Held;
    // With neither flag set, something other than the two timers quit the loop, which can only be
    // the code under test.
    return wait.timedOut ? LoopEnd::TimedOut : LoopEnd::Quit;
}

// Whether `done` came to hold before the loop ended.
bool runUntil(const std::function<bool()>& done)
{
    return runLoop(done) == LoopEnd::Held;
}

// Whether the code under test quit the loop before the time ran out.
bool runUntilQuit()
{
    // The condition never holds, so only a quit or the time limit can end this loop.
    return runLoop([] { return false; }) == LoopEnd::Quit;
}

// The stream is a temporary and closes at the end of the statement, so the contents are written
// out before the function returns. Empty contents still create the file, which letGo() relies on.
void writeFile(const std::string& path, const std::string& contents)
{
    std::ofstream(path, std::ios::binary) << contents;
}

std::string workingDirectory()
{
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? buffer : "";
}

std::string barText(const ProgressState* state)
{
    const gchar* text = gtk_progress_bar_get_text(GTK_PROGRESS_BAR(state->bar));
    // GTK returns null for a bar without text, and a std::string cannot be built from that.
    return text ? text : "";
}

std::string labelText(const ProgressState* state)
{
    return gtk_label_get_text(GTK_LABEL(state->label));
}

bool isVisible(GtkWidget* widget)
{
    return gtk_widget_get_visible(widget);
}

// Destroys a window inside the main loop, as closing it would; the window's
// own handler then quits the loop.
void destroyInLoop(GtkWidget* window)
{
    // The idle callback runs once the loop has started, so the quit that follows has a running
    // loop to end. FALSE keeps it from destroying the window a second time.
    g_idle_add(
        [](gpointer widget) -> gboolean {
            gtk_widget_destroy(GTK_WIDGET(widget));
            return FALSE;
        },
        window);
    EXPECT_TRUE(runUntilQuit());
}

// The state must not be used after this call, so it comes last in a test.
void closeWindow(ProgressState* state)
{
    destroyInLoop(state->window);  // frees the state
}

class ProgressWindowView : public testing::Test
{
protected:
    // A block line that waits until the test lets it go on.
    std::string waitForGo(const std::string& name = "go") const
    {
        // The shell looks for the file every 0.05 seconds. This holds the block open, so a test
        // can inspect the window in the middle of a run. The path is absolute but unquoted, so the
        // working directory must have no blanks in its name.
        return "while [ ! -e " + m_directory + name + " ]; do sleep 0.05; done";
    }
    void letGo(const std::string& name = "go") const { writeFile(m_directory + name, ""); }

    void TearDown() override
    {
        // A file left behind would let the next test's block run straight through. Not every test
        // creates both, and unlink() on a missing one does no harm.
        for (const char* name : {"go", "go-again"})
            unlink((m_directory + name).c_str());
    }

    std::string m_directory = workingDirectory() + "/";
};

TEST_F(ProgressWindowView, ShowsDirectivesAndTheBlocksLastLine)
{
    ProgressState* state = create_progress(
        "#title=Product Setup\n#text=Copying files\n#progress=0.4\n"
        "#script_start\necho first line\necho second line\n"
        + waitForGo() + "\n#script_end\n");
    // The directives are worked off in the main loop, which has not run yet, so the window still
    // has its first title.
    EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(state->window))), "Installing...");
    // The blank at the end stands for the line feed that the block printed. Once this line shows,
    // the directives before the block have been carried out too.
    ASSERT_TRUE(runUntil([&] { return labelText(state) == "second line "; }));
    EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(state->window))), "Product Setup");
    EXPECT_EQ(barText(state), "Copying files");
    EXPECT_DOUBLE_EQ(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(state->bar)), 0.4);
    // The script is used up, but the block still runs: no end yet.
    EXPECT_FALSE(isVisible(state->okButton));

    letGo();
    ASSERT_TRUE(runUntil([&] { return isVisible(state->okButton); }));
    EXPECT_EQ(std::string(gtk_button_get_label(GTK_BUTTON(state->okButton))), "OK");
    // The end replaces what the script set: the text becomes a blank, the bar goes from 0.4 to
    // full, and the last output line is cleared.
    EXPECT_EQ(barText(state), " ");
    EXPECT_DOUBLE_EQ(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(state->bar)), 1.0);
    EXPECT_EQ(labelText(state), "");
    closeWindow(state);
}

TEST_F(ProgressWindowView, ProgressThatIsNoNumberEmptiesTheBar)
{
    // The bar is first set to 0.5, so that the 0.0 found later must come from "half" and not from
    // a bar that was never moved. The waiting block keeps the end from filling it.
    ProgressState* state = create_progress("#progress=0.5\n#progress=half\n#script_start\necho waiting\n" + waitForGo()
                                           + "\n#script_end\n");
    ASSERT_TRUE(runUntil([&] { return labelText(state) == "waiting "; }));
    EXPECT_DOUBLE_EQ(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(state->bar)), 0.0);
    letGo();
    ASSERT_TRUE(runUntil([&] { return isVisible(state->okButton); }));
    closeWindow(state);
}

TEST_F(ProgressWindowView, QuietBlockMakesTheBarPulseUntilItsNextLine)
{
    // The block waits twice. The first wait prints nothing and brings on the pulsing; the second
    // keeps the block alive after "awake", so the fraction can be checked before the end sets it
    // to 1.
    ProgressState* state = create_progress("#progress=0.3\n#script_start\n" + waitForGo() + "\necho awake\n"
                                           + waitForGo("go-again") + "\n#script_end\n");
    // Reads the widget's own field, which is set while the bar pulses and cleared when a fraction
    // is set.
    ASSERT_TRUE(runUntil([&] { return GTK_PROGRESS(state->bar)->activity_mode; }));
    letGo();
    ASSERT_TRUE(runUntil([&] { return labelText(state) == "awake "; }));
    EXPECT_FALSE(GTK_PROGRESS(state->bar)->activity_mode);
    // Pulsing must not lose the progress: the bar returns to the 0.3 set before the block.
    EXPECT_DOUBLE_EQ(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(state->bar)), 0.3);
    letGo("go-again");
    ASSERT_TRUE(runUntil([&] { return isVisible(state->okButton); }));
    closeWindow(state);
}

TEST_F(ProgressWindowView, LastLineWithoutLineFeedStillCounts)
{
    ProgressState* state = create_progress("#text=first\n#title=Last Title");
    ASSERT_TRUE(runUntil([&] { return isVisible(state->okButton); }));
    EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(state->window))), "Last Title");
    closeWindow(state);
}

TEST_F(ProgressWindowView, ExitDirectiveQuitsWithoutTheEnd)
{
    // Keeps only the window, because the state cannot be reached any more after the exit.
    GtkWidget* window = create_progress("#title=Before\n#Setupgauge_Exit\n#title=After\n")->window;
    // The state is gone once the loop is quit; the window is left as the
    // directive found it.
    ASSERT_TRUE(runUntilQuit());
    // "After" would show here if the script had gone on past the exit directive.
    EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(window))), "Before");
    gtk_widget_destroy(window);
}

TEST_F(ProgressWindowView, TakesThePackagesIcon)
{
    GdkPixbuf* icon = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 48, 48);
    gdk_pixbuf_fill(icon, 0x3060a0ff);
    // The icon is written to the working directory under a relative name, and has to exist before
    // create_progress() is called.
    ASSERT_TRUE(gdk_pixbuf_save(icon, "tavisto-48x48.png", "png", nullptr, nullptr));
    g_object_unref(icon);

    ProgressState* state = create_progress("#title=With icon\n");
    GList* icons = gtk_window_get_default_icon_list();
    ASSERT_EQ(g_list_length(icons), 1u);
    EXPECT_EQ(gdk_pixbuf_get_width(GDK_PIXBUF(icons->data)), 48);
    // The list belongs to the caller, but the icons in it do not, so only the list is freed.
    g_list_free(icons);
    unlink("tavisto-48x48.png");
    ASSERT_TRUE(runUntil([&] { return isVisible(state->okButton); }));
    closeWindow(state);
}

// The combo box's entries, in order.
std::vector<std::string> languagesOf(GtkComboBox* languages)
{
    std::vector<std::string> names;
    GtkTreeModel* model = gtk_combo_box_get_model(languages);
    GtkTreeIter entry;
    for (gboolean valid = gtk_tree_model_get_iter_first(model, &entry); valid;
         valid = gtk_tree_model_iter_next(model, &entry)) {
        gchar* name = nullptr;
        // The model hands out a copy of the string in column 0, which is freed once it is in the
        // vector.
        gtk_tree_model_get(model, &entry, 0, &name, -1);
        names.emplace_back(name);
        g_free(name);
    }
    return names;
}

// Finds the first widget of a type below `parent`.
GtkWidget* findWidget(GtkWidget* parent, GType type)
{
    // Searches depth first and tests `parent` itself before its children. The result is null when
    // nothing below matches.
    if (G_TYPE_CHECK_INSTANCE_TYPE(parent, type))
        return parent;
    if (!GTK_IS_CONTAINER(parent))
        return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(parent));
    GtkWidget* found = nullptr;
    for (GList* child = children; child && !found; child = child->next)
        found = findWidget(GTK_WIDGET(child->data), type);
    g_list_free(children);
    return found;
}

std::string shownText(GtkWidget* dialog)
{
    // The dialog must contain a text view, as the result of the search is used unchecked.
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(findWidget(dialog, GTK_TYPE_TEXT_VIEW)));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    std::string result(text);
    g_free(text);
    return result;
}

class LicenceDialogView : public testing::Test
{
protected:
    // Lays out one folder entry per rule: two English names, one in lower case, an empty file, a
    // name that is not UTF-8, and a directory. The last two must not show up in the list.
    void SetUp() override
    {
        mkdir("eula", 0700);
        writeFile("eula/English", "English licence");
        writeFile("eula/deutsch", "Deutsche Lizenz");
        writeFile("eula/English (UK)", "British licence");
        writeFile("eula/Empty", "");
        writeFile(
            "eula/Fran\xe7"
            "ais",
            "Latin-1 name");
        mkdir("eula/Folder", 0700);
    }

    void TearDown() override
    {
        for (const char* name : {"English", "deutsch", "English (UK)", "Empty",
                                 "Fran\xe7"
                                 "ais"})
            unlink((std::string("eula/") + name).c_str());
        // rmdir() removes only empty directories, so the files and the inner folder go before
        // "eula" itself.
        rmdir("eula/Folder");
        rmdir("eula");
    }
};

TEST_F(LicenceDialogView, ListsTheLicenceFilesAndShowsTheLastEnglishOne)
{
    GtkWidget* dialog = create_eula("Text read at start");
    EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(dialog))), "License Agreement");
    auto* languages = GTK_COMBO_BOX(findWidget(dialog, GTK_TYPE_COMBO_BOX));
    EXPECT_EQ(languagesOf(languages), (std::vector<std::string>{"deutsch", "Empty", "English", "English (UK)"}));
    // Entries 2 and 3 both hold "English"; the last one is chosen, and its file replaces the text
    // passed to create_eula().
    EXPECT_EQ(gtk_combo_box_get_active(languages), 3);
    EXPECT_EQ(shownText(dialog), "British licence");

    gtk_combo_box_set_active(languages, 0);
    // Changing the active entry runs the dialog's handler within the call, so the new text can be
    // checked without running the loop.
    EXPECT_EQ(shownText(dialog), "Deutsche Lizenz");
    // An empty file cannot be read: the text stays.
    gtk_combo_box_set_active(languages, 1);
    EXPECT_EQ(shownText(dialog), "Deutsche Lizenz");
    EXPECT_FALSE(licenceAccepted());
    destroyInLoop(dialog);
}

TEST_F(LicenceDialogView, ShowsTextThatIsNoUtf8)
{
    GtkWidget* dialog = create_eula_url("Lizenz f\xfcr alle");
    // The byte fc is no valid UTF-8 on its own. It is shown as the replacement character U+FFFD,
    // spelt ef bf bd, and the text around it is kept.
    EXPECT_EQ(shownText(dialog), "Lizenz f\xef\xbf\xbdr alle");
    GtkWidget* link = findWidget(dialog, GTK_TYPE_LINK_BUTTON);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(std::string(gtk_link_button_get_uri(GTK_LINK_BUTTON(link))), SETUPGAUGE_EULA_URL);
    destroyInLoop(dialog);
}

}  // namespace
