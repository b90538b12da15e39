/*
 * Shows log text that grows at its end and asks the layout for a size counted in characters, which
 * sizeHint turns into pixels from the current font.
 */
#include "ui/log_panel.h"

#include <QScrollBar>
#include <QTextCursor>

namespace {
constexpr int COLUMNS = 95;
constexpr int LINES = 12;
}  // namespace

LogPanel::LogPanel(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("log_panel"));
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The height stays at that of sizeHint, while the width may grow.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("日志"));
}

void LogPanel::append_line(const QString& message) {
    // Read-only bars the operator's typing, not edits made through a document cursor.
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(message + QLatin1Char('\n'));
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

QSize LogPanel::sizeHint() const {
    const QFontMetrics metrics(font());
    const int frame = 2 * frameWidth();
    const int margins = 2 * static_cast<int>(document()->documentMargin());
    // The digit 0 stands for the average character; the scroll bar is always visible, so its width
    // is added.
    const int width = metrics.horizontalAdvance(QLatin1Char('0')) * COLUMNS + margins + frame +
                      verticalScrollBar()->sizeHint().width();
    const int height = metrics.lineSpacing() * LINES + margins + frame;
    return {width, height};
}
