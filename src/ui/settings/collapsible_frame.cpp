/*
 * Builds a header strip and a content frame into the parent's column and shows or hides the
 * content when the arrow or title is pressed. The labels have no click signal, so their mouse
 * presses reach toggle through an event filter. toggle flips expanded_, from which both the arrow
 * and the content's visibility are set, then has the scroll area's content resized a moment later.
 */
#include "ui/settings/collapsible_frame.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/settings/settings_scroll_tabs.h"

namespace {

const QString COLLAPSED_ARROW = QStringLiteral("▶");
const QString EXPANDED_ARROW = QStringLiteral("▼");
constexpr int FONT_POINT_SIZE = 10;

QFont section_font(bool bold) {
    QFont font;
    font.setPointSize(FONT_POINT_SIZE);
    font.setBold(bold);
    return font;
}

void fill_background(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    // Without this a plain child widget would not paint its palette's window colour.
    widget->setAutoFillBackground(true);
}

// Sections with the same parent share one column: the first call makes it, later ones find it and
// append below.
QVBoxLayout* column_layout(QWidget* parent) {
    if (auto* layout = qobject_cast<QVBoxLayout*>(parent->layout())) return layout;
    auto* layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

}  // namespace

CollapsibleFrame::CollapsibleFrame(QWidget* parent, const QString& title, bool default_expanded,
                                   QScrollArea* scroll_area)
    : parent_frame(parent), title(title), scroll_area_(scroll_area), expanded_(default_expanded) {
    QVBoxLayout* column = column_layout(parent);
    const QColor header_grey(QStringLiteral("#d0d0d0"));

    header_frame = new QWidget(parent);
    header_frame->setObjectName(QStringLiteral("header_frame"));
    fill_background(header_frame, header_grey);
    // The base starts without a parent because the header does not exist until here. The content
    // frame belongs to `parent`, so deleting the header alone leaves it behind.
    setParent(header_frame);
    column->addSpacing(10);
    column->addWidget(header_frame);

    auto* header_layout = new QHBoxLayout(header_frame);
    header_layout->setContentsMargins(5, 3, 0, 3);
    header_layout->setSpacing(0);

    indicator_label = new QLabel(expanded_ ? EXPANDED_ARROW : COLLAPSED_ARROW, header_frame);
    indicator_label->setObjectName(QStringLiteral("indicator_label"));
    indicator_label->setFont(section_font(false));
    // A fixed width keeps the title from shifting when one arrow replaces the other.
    indicator_label->setFixedWidth(QFontMetrics(indicator_label->font()).horizontalAdvance(QLatin1Char('0')) *
                                   2);
    title_label = new QLabel(title, header_frame);
    title_label->setObjectName(QStringLiteral("title_label"));
    title_label->setFont(section_font(true));
    for (QLabel* label : {indicator_label, title_label}) {
        fill_background(label, header_grey);
        label->setCursor(Qt::PointingHandCursor);
        label->installEventFilter(this);
        header_layout->addWidget(label);
    }
    header_layout->addStretch(1);

    content_frame = new QWidget(parent);
    content_frame->setObjectName(QStringLiteral("content_frame"));
    fill_background(content_frame, QColor(QStringLiteral("#f5f5f5")));
    // The side margins sit in a wrapping row, outside the content frame, so the light fill stops
    // 10 px short of the parent's edges.
    auto* content_row = new QHBoxLayout;
    content_row->setContentsMargins(10, 0, 10, 0);
    content_row->addWidget(content_frame);
    column->addLayout(content_row);
    content_frame->setVisible(expanded_);
}

void CollapsibleFrame::toggle() {
    expanded_ = !expanded_;
    indicator_label->setText(expanded_ ? EXPANDED_ARROW : COLLAPSED_ARROW);
    content_frame->setVisible(expanded_);
    if (scroll_area_ != nullptr) {
        // Showing or hiding a widget only schedules a new layout, so the size is taken after a
        // delay. The scroll area is the timer's context and the lambda holds a QPointer instead of
        // `this`, so either the area or this section may be destroyed in the meantime.
        QTimer::singleShot(CONTENT_RESIZE_DELAY_MS, scroll_area_.data(),
                           [area = scroll_area_] { resize_scroll_content(area.data()); });
    }
}

// A double click toggles once, since Qt reports its second press as MouseButtonDblClick. Returning
// true keeps the press from the label and the header behind it; all other events pass through.
bool CollapsibleFrame::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        (watched == indicator_label || watched == title_label)) {
        toggle();
        return true;
    }
    return false;
}
