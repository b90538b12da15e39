#pragma once

#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

class MessageBoxes;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class ServerLogFollower;
struct ServerLogLines;

// The server's own log as it grows: the lines its follower keeps, then each
// batch it reads, appended a thousand rows a turn of the event loop, each
// turn's in one edit, so that the window answers meanwhile even when a read
// brings tens of thousands; the view follows the end unless the operator has
// scrolled away from it. The filter shows only the kept
// lines that hold its text (in any letter case), and the matching lines of
// each later batch. A new log file starts the view over.
class ServerLogView : public QWidget {
    Q_OBJECT
public:
    // About 3 ms of a text document's work on a desktop machine.
    static constexpr qsizetype ROWS_PER_TURN = 1000;

    ServerLogView(ServerLogFollower& log, MessageBoxes& boxes, QWidget* parent = nullptr);

    QLineEdit* filter_edit = nullptr;
    QPushButton* open_folder_button = nullptr;
    QPlainTextEdit* text = nullptr;

    // Opens a folder in the system's file manager; tests put their own here.
    std::function<void(const QString& folder)> open_folder;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void start_over();
    void add(const ServerLogLines& added);
    void show_kept_lines();
    // The next turn's rows of the lines waiting; the turn after it is asked for
    // while more wait.
    void show_waiting();
    std::uint64_t first_kept() const;
    bool shown(const QString& line) const;
    // Takes the `dropped` oldest shown lines out and appends `lines` (the
    // log's lines `numbers`), as one edit; the view stays at the end, or on
    // the lines the operator looks at.
    void change_text(qsizetype dropped, const QStringList& lines, const std::vector<std::uint64_t>& numbers);
    void open_log_folder();

    ServerLogFollower& log_;
    MessageBoxes& boxes_;
    QString filter_;
    // The view is at the end and stays there as lines come.
    bool following_ = true;
    bool changing_ = false;
    // Lines of this log so far; the kept ones are the last KEPT_LINES.
    std::uint64_t lines_seen_ = 0;
    // The number of each line shown, oldest first: one a row.
    std::deque<std::uint64_t> shown_lines_;
    // Lines read, newer than those shown, that have not been through the filter yet.
    struct Waiting {
        QString line;
        std::uint64_t number;
    };
    std::deque<Waiting> waiting_;
    bool show_posted_ = false;
};
