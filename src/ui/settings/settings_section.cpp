/*
 * Builds a collapsible block: a header strip with an arrow and a title above a content widget that
 * holds the rows. A left press on either label comes in through the event filter and flips the
 * state by way of set_expanded(), which changes the arrow, the content's visibility and the flag
 * together and then emits expanded_changed. Rows are only shown or hidden with their parent, never
 * rebuilt.
 */
#include "ui/settings/settings_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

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

// Setting the palette colour alone is not enough: a plain child widget paints its Window colour
// only with autoFillBackground on.
void fill_background(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

}  // namespace

SettingsSection::SettingsSection(const QString& title, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The header a shade darker than the window (#d0d0d0 on Windows' grey),
    // the rows a shade lighter.
    const QColor header_grey = palette().color(QPalette::Window).darker(115);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("header_frame"));
    fill_background(header, header_grey);
    column->addSpacing(10);
    column->addWidget(header);

    auto* header_layout = new QHBoxLayout(header);
    header_layout->setContentsMargins(5, 3, 0, 3);
    header_layout->setSpacing(0);

    indicator_label_ = new QLabel(COLLAPSED_ARROW, header);
    indicator_label_->setObjectName(QStringLiteral("indicator_label"));
    indicator_label_->setFont(section_font(false));
    // A fixed width of two digits keeps the title from shifting when one arrow replaces the other.
    indicator_label_->setFixedWidth(
        QFontMetrics(indicator_label_->font()).horizontalAdvance(QLatin1Char('0')) * 2);
    title_label_ = new QLabel(title, header);
    title_label_->setObjectName(QStringLiteral("title_label"));
    title_label_->setFont(section_font(true));
    for (QLabel* label : {indicator_label_, title_label_}) {
        fill_background(label, header_grey);
        label->setCursor(Qt::PointingHandCursor);
        // The labels' mouse presses arrive in eventFilter() below, so no QLabel subclass is
        // needed.
        label->installEventFilter(this);
        header_layout->addWidget(label);
    }
    header_layout->addStretch(1);

    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("content_frame"));
    fill_background(content_, palette().color(QPalette::AlternateBase));
    rows_layout_ = new QVBoxLayout(content_);
    // 2 px above the first row and below the last.
    rows_layout_->setContentsMargins(0, 2, 0, 2);
    rows_layout_->setSpacing(4);
    auto* content_row = new QHBoxLayout;
    content_row->setContentsMargins(10, 0, 10, 0);
    content_row->addWidget(content_);
    column->addLayout(content_row);
    // Must agree with expanded_ starting as false, since set_expanded(false) would return early
    // and leave the rows showing. A hidden widget takes no room in its layout, so the section
    // shrinks to its header.
    content_->setVisible(false);
}

QString SettingsSection::title() const { return title_label_->text(); }

void SettingsSection::set_expanded(bool expanded) {
    // Setting the present state again emits nothing, so listeners hear of real changes only.
    if (expanded == expanded_) return;
    expanded_ = expanded;
    indicator_label_->setText(expanded_ ? EXPANDED_ARROW : COLLAPSED_ARROW);
    content_->setVisible(expanded_);
    // Comes last, so that a listener finds is_expanded() and the content's visibility already up
    // to date.
    emit expanded_changed(expanded_);
}

void SettingsSection::add_row(QWidget* row) { rows_layout_->addWidget(row); }

bool SettingsSection::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        (watched == indicator_label_ || watched == title_label_)) {
        toggle();
        // Ends the press here; the label itself never receives it.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
