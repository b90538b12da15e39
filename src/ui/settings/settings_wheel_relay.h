#pragma once

#include <QHash>
#include <QObject>

#include <functional>

class QAbstractScrollArea;
class QTabWidget;
class QWidget;

// Wheel turns over the parts of a window around its settings pages (the tab
// bar, the log, the credit line) scroll the settings page on show, as turns
// over the page itself do; while another page is shown they change nothing.
// Nothing outside the page turns with them: no tab is switched by the wheel.
class SettingsWheelRelay : public QObject {
    Q_OBJECT
public:
    // `tabs` tells which page is shown; the relay lives as long as it does.
    explicit SettingsWheelRelay(QTabWidget* tabs);
    // The same where the tabs on show change (one set per server): `shown_tabs`
    // tells which are on show now, or none.
    SettingsWheelRelay(QObject* parent, std::function<QTabWidget*()> shown_tabs);

    // Turns over `widget`, and those its children pass on to it, go to the
    // page and no further.
    void take_turns_over(QWidget* widget);
    // Turns over `view` scroll it as usual and, once, the page as well.
    void share_turns_over(QAbstractScrollArea* view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // How a watched widget treats a turn over it.
    enum class Role { Take, Share, ViewFrame };

    void watch(QWidget* widget, Role role);
    void scroll_page(int delta);

    std::function<QTabWidget*()> shown_tabs_;
    QHash<const QObject*, Role> roles_;
};
