#pragma once

#include <QPlainTextEdit>

// The read-only log panel: 95 characters by 12 lines, wrapping, always showing
// its newest line.
class LogPanel : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit LogPanel(QWidget* parent = nullptr);

    // Appends the message and one line break, then scrolls to the end.
    void append_line(const QString& message);

    QSize sizeHint() const override;
};
