// The progress window. The parse runs on the one thread of the program, so the window
// only draws when the run reports progress: each report lets pending window events run.
#include "tools/feldrix/gtk/CProgressDlg.h"

#include <gdk/gdkkeysyms.h>

#include "tools/feldrix/Messages.h"
#include "tools/feldrix/gtk/MessageBox.h"
#include "tools/feldrix/gtk/WindowLife.h"

namespace feldrix::gui {

namespace {

void pump()
{
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
}

}  // namespace

CProgressDlg::CProgressDlg(ProgressMode mode, const std::string& bmecatPath)
    : m_mode(mode), m_bmecatPath(bmecatPath)
{
}

CProgressDlg::~CProgressDlg()
{
    if (m_window) {
        gtk_widget_destroy(m_window);
        pump();
    }
}

void CProgressDlg::Create()
{
    bool upload = m_mode == ProgressMode::Upload;
    m_text = LoadMessage(upload ? 172 : 174);
    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(m_window);
    gtk_window_set_title(window, LoadMessage(upload ? 173 : 175).c_str());
    gtk_window_set_icon(window, ApplicationIcon(48));
    gtk_window_set_deletable(window, FALSE);
    gtk_window_set_resizable(window, FALSE);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    gtk_widget_set_name(m_window, "feldrix-progress");

    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 16);
    g_object_set(row, "margin", 14, nullptr);
    m_animation = gtk_spinner_new();
    gtk_widget_set_size_request(m_animation, 40, 40);
    gtk_spinner_start(GTK_SPINNER(m_animation));
    gtk_box_pack_start(GTK_BOX(row), m_animation, FALSE, FALSE, 0);
    GtkWidget* lines = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    GtkWidget* label = gtk_label_new(m_text.c_str());
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 50);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    m_counts = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(m_counts), 0);
    gtk_box_pack_start(GTK_BOX(lines), label, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(lines), m_counts, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), lines, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(m_window), row);

    // Neither Enter nor Escape nor the window's close closes it.
    g_signal_connect(m_window, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* key, gpointer) -> gboolean {
                         return key->keyval == GDK_KEY_Return || key->keyval == GDK_KEY_KP_Enter ||
                                key->keyval == GDK_KEY_Escape || key->keyval == GDK_KEY_Cancel;
                     }),
                     nullptr);
    g_signal_connect(m_window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                         return TRUE;
                     }),
                     nullptr);
    // Destroyed from outside (a window manager, an ending session), the window takes its
    // widgets with it: the run goes on without showing its counts.
    DestroyWithItsWindow(m_window);
    g_signal_connect(m_window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                         auto* dialog = static_cast<CProgressDlg*>(self);
                         dialog->m_window = nullptr;
                         dialog->m_animation = nullptr;
                         dialog->m_counts = nullptr;
                     }),
                     this);
    Update(ProgressCounts());
    gtk_widget_show_all(m_window);
    pump();
}

std::string CProgressDlg::CountsText() const
{
    return m_counts ? gtk_label_get_text(GTK_LABEL(m_counts)) : "";
}

void CProgressDlg::Update(const ProgressCounts& c)
{
    if (!m_window)
        return;
    // Ten redraws a second keep the animation moving without slowing the parse.
    gint64 now = g_get_monotonic_time();
    if (m_lastUpdate != 0 && now - m_lastUpdate < 100000)
        return;
    m_lastUpdate = now;
    std::string counts = std::to_string(c.sections) + " " + LoadMessage(240) + ", " + std::to_string(c.articles) +
                         " " + LoadMessage(241) + ", " + std::to_string(c.maps) + " " + LoadMessage(242);
    gtk_label_set_text(GTK_LABEL(m_counts), counts.c_str());
    pump();
}

}  // namespace feldrix::gui
