#pragma once

#include <QObject>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QWidget>

// Sets the scroll region of a settings tab's canvas to what its content now
// needs (the inner frame's own size). Safe before the inner frame is placed.
void refresh_scroll_region(QScrollArea* canvas);

// The scrolling frames of the two settings tabs and the routing of the mouse
// wheel. A scroll area stands for canvas, scroll bar and inner frame: its
// vertical bar is the tab's scroll bar and its widget the inner frame, which
// keeps the size its content asks for (no stretching, no horizontal scroll).
//
// Each page stays empty until its first layout pass (100 ms after a tab
// change, or after a configure event of the window for the user settings tab),
// which places the inner frame in the canvas and, when the page is shown, the
// canvas and the button bar in the page.
class SettingsScrollTabs : public QObject {
    Q_OBJECT
public:
    static constexpr int LAYOUT_DELAY_MS = 100;
    static constexpr int GAME_TAB_INDEX = 1;
    static constexpr int USERSETTINGS_TAB_INDEX = 2;

    // Creates both scaffolds (nothing placed yet) and starts taking the mouse
    // wheel of every widget of `window`.
    SettingsScrollTabs(QWidget* window, QTabWidget* tabs, QWidget* game_page,
                       QWidget* usersettings_page);

    // Starts the layout passes: configure events of the window schedule the
    // user settings pass, tab changes the pass of the tab selected.
    void bind_layout_triggers();

    void update_game_layout();
    void update_usersettings_layout();
    void on_tab_changed(int index);
    // Scrolls the selected settings tab by trunc(-delta / 120) units of a tenth
    // of its visible height; the server tab is left alone.
    void on_mousewheel(int delta);

    QScrollArea* game_canvas = nullptr;
    QScrollBar* game_scrollbar = nullptr;
    QWidget* game_scrollable_frame = nullptr;
    QWidget* game_btn_frame = nullptr;
    bool game_initialized = false;

    QScrollArea* usersettings_canvas = nullptr;
    QScrollBar* usersettings_scrollbar = nullptr;
    QWidget* usersettings_scrollable_frame = nullptr;
    QWidget* usersettings_btn_frame = nullptr;
    bool usersettings_initialized = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Scaffold {
        QWidget* page_frame;
        QScrollArea*& canvas;
        QScrollBar*& scrollbar;
        QWidget*& scrollable_frame;
        QWidget*& btn_frame;
        bool& initialized;
    };

    void create_scaffold(Scaffold tab, const QString& prefix);
    void run_layout_pass(Scaffold tab, bool refresh_region);
    void schedule(void (SettingsScrollTabs::*pass)());
    bool handle_wheel(QWidget* receiver, QWheelEvent* event);
    bool scrolls_by_itself(QWidget* receiver) const;

    Scaffold game_tab();
    Scaffold usersettings_tab();

    QWidget* window_;
    QTabWidget* tabs_;
    QWidget* game_page_;
    QWidget* usersettings_page_;
    bool triggers_bound_ = false;
    bool forwarding_wheel_ = false;
};
