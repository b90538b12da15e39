#pragma once

#include <QObject>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QWidget>

// Resizes a settings tab's scroll area content to what it now asks for, which
// sets how far the tab scrolls. Safe before the content is set in the area.
void resize_scroll_content(QScrollArea* scroll_area);

// The scroll areas of the two settings tabs and the routing of the mouse
// wheel. Each tab's scroll area holds its content widget, which keeps the size
// its content asks for (no stretching, no horizontal scroll); the area's
// vertical bar is the tab's scroll bar.
//
// Each page stays empty until its first layout pass (100 ms after a tab
// change, or after the window is resized or moved for the user settings tab),
// which sets the content in the scroll area and, when the page is shown, puts
// the scroll area and the button bar in the page's layout.
//
// The tabs are told apart by their page widgets, not their indices, so other
// pages may sit anywhere in the tab widget.
class SettingsScrollTabs : public QObject {
    Q_OBJECT
public:
    static constexpr int LAYOUT_DELAY_MS = 100;

    // Creates both scaffolds (nothing placed yet) and starts taking the mouse
    // wheel of every widget of `window`.
    SettingsScrollTabs(QWidget* window, QTabWidget* tabs, QWidget* game_page,
                       QWidget* usersettings_page);

    // Starts the layout passes: resizes and moves of the window schedule the
    // user settings pass, tab changes the pass of the tab selected.
    void connect_layout_triggers();

    void update_game_layout();
    void update_usersettings_layout();
    void on_tab_changed(int index);
    // Scrolls the selected settings tab by trunc(-delta / 120) units of a tenth
    // of its visible height; any other tab is left alone.
    void scroll_by_wheel(int delta);

    QScrollArea* game_scroll_area = nullptr;
    QScrollBar* game_scrollbar = nullptr;
    QWidget* game_content = nullptr;
    QWidget* game_button_bar = nullptr;
    bool game_initialized = false;

    QScrollArea* usersettings_scroll_area = nullptr;
    QScrollBar* usersettings_scrollbar = nullptr;
    QWidget* usersettings_content = nullptr;
    QWidget* usersettings_button_bar = nullptr;
    bool usersettings_initialized = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Scaffold {
        QWidget* page;
        QScrollArea*& scroll_area;
        QScrollBar*& scrollbar;
        QWidget*& content;
        QWidget*& button_bar;
        bool& initialized;
    };

    void create_scaffold(Scaffold tab, const QString& prefix);
    void run_layout_pass(Scaffold tab, bool resize_content);
    void schedule(void (SettingsScrollTabs::*pass)());
    bool handle_wheel(QWidget* receiver, QWheelEvent* event);
    bool scrolls_by_itself(QWidget* receiver) const;
    QScrollArea* scroll_area_of(const QWidget* page) const;

    Scaffold game_tab();
    Scaffold usersettings_tab();

    QWidget* window_;
    QTabWidget* tabs_;
    QWidget* game_page_;
    QWidget* usersettings_page_;
    bool triggers_connected_ = false;
    bool forwarding_wheel_ = false;
};
