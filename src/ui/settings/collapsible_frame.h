#pragma once

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QWidget>

// One titled section of a settings tab: a grey header strip with an arrow and
// a bold title, and below it the frame of the section's rows, shown only while
// the section is expanded. Only the arrow and the title answer a left click.
//
// It lives as long as its header strip (its QObject parent). The rows built in
// the content frame keep their values while the section is collapsed.
class CollapsibleFrame : public QObject {
    Q_OBJECT
public:
    static constexpr int CONTENT_RESIZE_DELAY_MS = 100;

    // Builds the section at the bottom of `parent`, whose layout must be a
    // vertical box (one is made when it has none). `scroll_area`, when given,
    // has its content resized after each toggle, so it scrolls to the new end.
    CollapsibleFrame(QWidget* parent, const QString& title, bool default_expanded = false,
                     QScrollArea* scroll_area = nullptr);

    void toggle();
    QWidget* get_content_frame() const { return content_frame; }
    bool is_expanded() const { return expanded_; }

    QWidget* const parent_frame;
    const QString title;
    QWidget* header_frame = nullptr;
    QLabel* indicator_label = nullptr;
    QLabel* title_label = nullptr;
    QWidget* content_frame = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QScrollArea> scroll_area_;
    bool expanded_;
};
