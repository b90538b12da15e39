#include "ui/server/server_log_view.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include "core/app/printable_text.h"
#include "core/server/server_log.h"
#include "ui/message_boxes.h"

ServerLogView::ServerLogView(ServerLogFollower& log, MessageBoxes& boxes, QWidget* parent)
    : QWidget(parent),
      open_folder([](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); }),
      log_(log),
      boxes_(boxes) {
    setObjectName(QStringLiteral("server_log_view"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* filter_label = new QLabel(QStringLiteral("筛选"));
    filter_edit = new QLineEdit;
    filter_edit->setObjectName(QStringLiteral("server_log_filter"));
    filter_label->setBuddy(filter_edit);
    open_folder_button = new QPushButton(QStringLiteral("打开日志文件夹"));
    open_folder_button->setObjectName(QStringLiteral("open_log_folder_button"));
    row->addWidget(filter_label);
    row->addWidget(filter_edit, 1);
    row->addWidget(open_folder_button);
    layout->addLayout(row);

    text = new QPlainTextEdit;
    text->setObjectName(QStringLiteral("server_log_text"));
    text->setAccessibleName(QStringLiteral("服务器日志"));
    text->setReadOnly(true);
    // One row a line, as the server wrote it: a long line scrolls sideways.
    // It also makes a scroll bar step one line, which keeps the operator's
    // place countable when old lines go.
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Nothing is typed here; an undo history would keep every line ever shown.
    text->document()->setUndoRedoEnabled(false);
    text->setMaximumBlockCount(ServerLogFollower::KEPT_LINES);
    layout->addWidget(text, 1);

    connect(filter_edit, &QLineEdit::textChanged, this, [this](const QString& filter) {
        filter_ = filter;
        following_ = true;
        show_kept_lines();
    });
    connect(open_folder_button, &QPushButton::clicked, this, &ServerLogView::open_log_folder);
    connect(&log_, &ServerLogFollower::file_started, this, &ServerLogView::start_over);
    connect(&log_, &ServerLogFollower::lines_added, this, &ServerLogView::add);

    QScrollBar* bar = text->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        if (!changing_) following_ = value == bar->maximum();
    });
    // A view resized or shown again keeps to the end while it follows.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar] {
        if (following_ && !changing_) bar->setValue(bar->maximum());
    });

    lines_seen_ = log_.recent_lines().size();
    show_kept_lines();
}

void ServerLogView::showEvent(QShowEvent* event) {
    // Its icon is looked up in the icon themes, tens of milliseconds the
    // first time; the view is built out of sight, and this costs only once.
    filter_edit->setClearButtonEnabled(true);
    QWidget::showEvent(event);
}

void ServerLogView::start_over() {
    lines_seen_ = 0;
    following_ = true;
    waiting_.clear();
    change_text(static_cast<qsizetype>(shown_lines_.size()), {}, {});
}

void ServerLogView::add(const ServerLogLines& added) {
    const QStringList& lines = added.lines;
    const std::uint64_t first = lines_seen_;
    lines_seen_ += static_cast<std::uint64_t>(lines.size());
    const std::uint64_t kept_from = first_kept();
    for (qsizetype i = static_cast<qsizetype>(std::max(first, kept_from) - first); i < lines.size(); ++i)
        waiting_.push_back({lines[i], first + static_cast<std::uint64_t>(i)});
    // Lines still waiting to be shown may be no longer among the kept ones.
    while (!waiting_.empty() && waiting_.front().number < kept_from) waiting_.pop_front();
    show_waiting();
}

void ServerLogView::show_kept_lines() {
    const std::deque<QString>& kept = log_.recent_lines();
    const std::uint64_t first = lines_seen_ - kept.size();
    waiting_.clear();
    for (std::size_t i = 0; i < kept.size(); ++i) waiting_.push_back({kept[i], first + i});
    change_text(static_cast<qsizetype>(shown_lines_.size()), {}, {});
    show_waiting();
}

void ServerLogView::show_waiting() {
    QStringList lines;
    std::vector<std::uint64_t> numbers;
    while (!waiting_.empty() && lines.size() < ROWS_PER_TURN) {
        Waiting next = std::move(waiting_.front());
        waiting_.pop_front();
        QString line = printable_text(next.line);
        if (!shown(line)) continue;
        lines << std::move(line);
        numbers.push_back(next.number);
    }
    const std::uint64_t kept_from = first_kept();
    const auto dropped =
        static_cast<qsizetype>(std::find_if(shown_lines_.begin(), shown_lines_.end(),
                                            [&](std::uint64_t n) { return n >= kept_from; }) -
                               shown_lines_.begin());
    if (dropped > 0 || !lines.isEmpty()) change_text(dropped, lines, numbers);
    if (!waiting_.empty() && !show_posted_) {
        show_posted_ = true;
        QTimer::singleShot(0, this, [this] {
            show_posted_ = false;
            show_waiting();
        });
    }
}

std::uint64_t ServerLogView::first_kept() const {
    return lines_seen_ - std::min<std::uint64_t>(lines_seen_, ServerLogFollower::KEPT_LINES);
}

bool ServerLogView::shown(const QString& line) const {
    return filter_.isEmpty() || line.contains(filter_, Qt::CaseInsensitive);
}

void ServerLogView::change_text(qsizetype dropped, const QStringList& lines,
                                const std::vector<std::uint64_t>& numbers) {
    QScrollBar* bar = text->verticalScrollBar();
    const int place = bar->value();
    changing_ = true;
    // One edit for the whole turn's rows: the document lays itself out once,
    // not a line at a time.
    QTextCursor cursor(text->document());
    cursor.beginEditBlock();
    if (dropped >= static_cast<qsizetype>(shown_lines_.size())) {
        cursor.select(QTextCursor::Document);
        cursor.removeSelectedText();
        shown_lines_.clear();
    } else if (dropped > 0) {
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, static_cast<int>(dropped));
        cursor.removeSelectedText();
        shown_lines_.erase(shown_lines_.begin(), shown_lines_.begin() + dropped);
    }
    if (!numbers.empty()) {
        // An empty document is one empty row already: the first line goes into it.
        QString joined = lines.join(QLatin1Char('\n'));
        if (!shown_lines_.empty()) joined.prepend(QLatin1Char('\n'));
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(joined);
        shown_lines_.insert(shown_lines_.end(), numbers.begin(), numbers.end());
    }
    cursor.endEditBlock();
    // The operator's place is counted in rows: the rows above it that went
    // take it up by as many.
    bar->setValue(following_ ? bar->maximum() : std::max(0, place - static_cast<int>(dropped)));
    changing_ = false;
}

void ServerLogView::open_log_folder() {
    const QString folder = QFileInfo(log_.path()).absolutePath();
    if (!QFileInfo(folder).isDir()) {
        boxes_.information(QStringLiteral("提示"),
                           QStringLiteral("日志文件夹不存在：%1").arg(QDir::toNativeSeparators(folder)));
        return;
    }
    open_folder(QDir::toNativeSeparators(folder));
}
