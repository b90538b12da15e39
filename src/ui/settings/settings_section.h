#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

// One titled section of a settings page: a grey header strip with an arrow
// and a bold title, and below it the section's rows, shown only while the
// section is expanded. Only the arrow and the title answer a left click.
// Rows keep their values while the section is collapsed.
//
// Its children are named "header", "indicator_label", "title_label" and
// "content" (the rows' parent).
class SettingsSection : public QWidget {
    Q_OBJECT
public:
    // Starts collapsed.
    explicit SettingsSection(const QString& title, QWidget* parent = nullptr);

    QString title() const;
    bool is_expanded() const { return expanded_; }
    void set_expanded(bool expanded);
    void toggle() { set_expanded(!expanded_); }

    // The rows' parent. A row made with it as its parent is built in place:
    // adding it moves nothing.
    QWidget* content_widget() const { return content_; }
    // Adds `row` below the rows added so far.
    void add_row(QWidget* row);

signals:
    void expanded_changed(bool expanded);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* indicator_label_ = nullptr;
    QLabel* title_label_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* rows_layout_ = nullptr;
    bool expanded_ = false;
};
