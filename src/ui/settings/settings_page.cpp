#include "ui/settings/settings_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QShortcut>
#include <QStringList>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "core/app/run_in_background.h"
#include "core/ini/ini_file.h"
#include "core/ini/number_text.h"
#include "core/ini/setting_check.h"
#include "platform/text_editor.h"
#include "ui/settings/setting_row.h"
#include "ui/settings/settings_scroll_area.h"
#include "ui/settings/settings_section.h"
#include "ui/settings/stat_table.h"
#include "ui/work_in_turns.h"

namespace {

const QString ERROR_TITLE = QStringLiteral("错误");

// What a writer run off the UI thread hands back: its result and the lines it
// logged, which reach the log panel on the UI thread.
struct BackgroundSave {
    IniSaveResult result;
    QStringList log_lines;
};

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

}  // namespace

SettingsPage::SettingsPage(AppContext& context, MessageBoxes& boxes, SettingsPageKind kind, QWidget* parent)
    : QWidget(parent), context_(context), boxes_(boxes), kind_(std::move(kind)) {
    setObjectName(kind_.name + QStringLiteral("_page"));
    scroll_area_ = new SettingsScrollArea(this);
    scroll_area_->setObjectName(kind_.name + QStringLiteral("_scroll_area"));
    scroll_area_->verticalScrollBar()->setObjectName(kind_.name + QStringLiteral("_scrollbar"));
    scroll_area_->widget()->setObjectName(kind_.name + QStringLiteral("_content"));

    auto* button_bar = new QWidget(this);
    button_bar->setObjectName(kind_.name + QStringLiteral("_button_bar"));
    auto* bar = new QHBoxLayout(button_bar);
    bar->setContentsMargins(5, 5, 5, 5);
    bar->setSpacing(10);
    const auto add_button = [&](const QString& text, const char* name, void (SettingsPage::*action)()) {
        auto* button = new QPushButton(text, button_bar);
        button->setObjectName(QString::fromLatin1(name));
        bar->addWidget(button);
        connect(button, &QPushButton::clicked, this, action);
        return button;
    };
    save_button_ = add_button(kind_.save_button_text, "save_button", &SettingsPage::save);
    add_button(QStringLiteral("重置为默认"), "reset_button", &SettingsPage::reset_to_defaults);
    add_button(QStringLiteral("用记事本打开"), "open_button", &SettingsPage::open_in_editor);
    add_button(QStringLiteral("从服务器配置载入"), "load_button", &SettingsPage::load_server_copy);
    bar->addStretch(1);

    auto* filter_bar = new QHBoxLayout;
    filter_bar->setContentsMargins(5, 5, 5, 5);
    filter_bar->setSpacing(10);
    search_edit_ = new QLineEdit(this);
    search_edit_->setObjectName(kind_.name + QStringLiteral("_search"));
    search_edit_->setPlaceholderText(QStringLiteral("搜索设置"));
    search_edit_->setAccessibleName(QStringLiteral("搜索设置"));
    search_edit_->setToolTip(QStringLiteral("按名称、键名或说明查找设置"));
    modified_only_check_ = new QCheckBox(QStringLiteral("仅显示已修改"), this);
    modified_only_check_->setObjectName(kind_.name + QStringLiteral("_modified_only"));
    modified_only_check_->setToolTip(QStringLiteral("只显示值与默认值不同的设置"));
    filter_bar->addWidget(search_edit_, 1);
    filter_bar->addWidget(modified_only_check_);
    connect(search_edit_, &QLineEdit::textChanged, this, &SettingsPage::apply_filter);
    // Ctrl+F anywhere in the window while this page is shown: the shortcut of
    // a page not on screen does not count.
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        search_edit_->setFocus(Qt::ShortcutFocusReason);
        search_edit_->selectAll();
    });
    connect(modified_only_check_, &QCheckBox::toggled, this, &SettingsPage::apply_filter);

    no_match_label_ = new QLabel(QStringLiteral("没有找到匹配的设置"), this);
    no_match_label_->setObjectName(kind_.name + QStringLiteral("_no_match_label"));
    no_match_label_->setAlignment(Qt::AlignCenter);
    no_match_label_->setVisible(false);

    auto* page_layout = new QVBoxLayout(this);
    page_layout->setContentsMargins(0, 0, 0, 0);
    page_layout->setSpacing(0);
    page_layout->addLayout(filter_bar);
    page_layout->addWidget(no_match_label_);
    page_layout->addWidget(scroll_area_, 1);
    auto* bar_row = new QHBoxLayout;
    bar_row->setContentsMargins(5, 5, 5, 0);
    bar_row->addWidget(button_bar);
    page_layout->addLayout(bar_row);
}

void SettingsPage::build_sections(const IniValueMap& values) {
    build_sections_in_pieces(values);
    finish_building();
}

void SettingsPage::build_sections_in_pieces(const IniValueMap& values) {
    if (built_) return;
    built_ = true;
    pending_values_ = values;
    for (const CatalogueSection& catalogue_section : *kind_.catalogue) {
        // Each widget is made in its parent: moving a finished widget there
        // would cost more than making it.
        auto* section = new SettingsSection(catalogue_section.title, scroll_area_->widget());
        scroll_area_->add_section(section);
        filter_.add_section(section);
        pending_.push_back({section, pending_.size(), &catalogue_section});
    }
    // A page already on screen (a tab shown before its turn came) is filled at once.
    if (isVisible()) {
        finish_building();
        return;
    }
    WorkInTurns::ui().add(this, [this] {
        build_next_row();
        return !pending_.empty();
    });
}

void SettingsPage::build_next_row() {
    if (pending_.empty()) return;
    PendingSection& pending = pending_.front();
    SettingsSection* section = pending.section;
    const std::vector<CatalogueOption>& options = pending.catalogue_section->options;
    std::size_t& i = pending.next_option;
    if (i < options.size() && !options[i].is_stat_cell()) {
        auto* row = new SettingRow(options[i], SettingRow::Form::Full, section->content_widget());
        section->add_row(row);
        add_row(row);
        filter_.add_row(pending.index, row);
        ++i;
    } else if (i < options.size()) {
        // The stat cells that stand together make one table.
        std::vector<const CatalogueOption*> cells;
        for (; i < options.size() && options[i].is_stat_cell(); ++i) cells.push_back(&options[i]);
        auto* table = new StatTable(cells, section->content_widget());
        section->add_row(table);
        for (SettingRow* cell : table->cells()) add_row(cell);
        filter_.add_table(pending.index, table);
    }
    if (i < options.size()) return;
    pending_.pop_front();
    if (pending_.empty()) emit rows_built();
}

void SettingsPage::finish_building() {
    // The rows are built in their order, so that rows() keeps its order.
    while (!pending_.empty()) build_next_row();
}

void SettingsPage::add_row(SettingRow* row) {
    const auto found = pending_values_.constFind(row->key());
    if (found != pending_values_.cend()) row->set_value(*found);
    rows_.push_back(row);
    rows_by_key_.insert(row->key(), row);
    connect(row, &SettingRow::edited, this, [this, row] { show_twins(row); });
}

void SettingsPage::show_twins(const SettingRow* edited) {
    // Without this the later row would decide the save and drop the edit.
    for (auto it = rows_by_key_.constFind(edited->key()); it != rows_by_key_.cend() && it.key() == edited->key();
         ++it)
        if (*it != edited) (*it)->show_value_of(*edited);
}

const std::vector<SettingRow*>& SettingsPage::rows() {
    finish_building();
    return rows_;
}

IniValueMap SettingsPage::values() {
    finish_building();
    IniValueMap values;
    for (const SettingRow* row : rows_) values.insert(row->key(), row->value_for_save());
    return values;
}

void SettingsPage::load_values(const IniValueMap& values) {
    finish_building();
    for (SettingRow* row : rows_) {
        const auto found = values.constFind(row->key());
        if (found != values.cend()) row->set_value(*found);
    }
}

void SettingsPage::showEvent(QShowEvent* event) {
    finish_building();
    // Its icon costs the start-up some 20 ms; the page is not on screen then.
    search_edit_->setClearButtonEnabled(true);
    QWidget::showEvent(event);
}

void SettingsPage::apply_filter() {
    finish_building();
    // One layout pass for the whole change, not one per row shown or hidden:
    // a row shown in a column on screen lays out at once every layout above
    // it. Out of sight while it changes, the column is laid out once, when it
    // is shown again, before anything is painted. Not while the focus is in
    // it, which hiding it would move.
    QWidget* content = scroll_area_->widget();
    const bool set_aside = content->isVisible() && !content->isAncestorOf(QApplication::focusWidget());
    content->setUpdatesEnabled(false);
    if (set_aside) content->hide();
    const bool any_shown = filter_.apply(search_edit_->text(), modified_only_check_->isChecked());
    no_match_label_->setVisible(!any_shown);
    if (set_aside) content->show();
    content->setUpdatesEnabled(true);
}

void SettingsPage::scroll_by_wheel(int delta) { scroll_area_->scroll_by_wheel(delta); }

void SettingsPage::wheelEvent(QWheelEvent* event) {
    scroll_by_wheel(event->angleDelta().y());
    event->accept();
}

void SettingsPage::save() {
    // One save at a time: two writers replacing the same files at once could
    // leave the server copy from one save and the working copy from the other.
    // A press meanwhile is ignored, as the disabled button shows; an edit made
    // during a save goes to the files with the next press.
    if (saving_) return;
    if (refuse_invalid_values()) return;
    saving_ = true;
    save_button_->setEnabled(false);
    run_writer(values());
}

// Each problem once, for the first row of its key: two rows of a key show one value.
bool SettingsPage::refuse_invalid_values() {
    finish_building();
    QStringList problems;
    QSet<QString> seen;
    for (const SettingRow* row : rows_) {
        if (seen.contains(row->key())) continue;
        seen.insert(row->key());
        if (const auto problem = setting_problem(row->option(), row->value())) problems << *problem;
    }
    if (problems.isEmpty()) return false;
    context_.log(QStringLiteral("%1未保存：%2 个设置的值无效").arg(kind_.subject).arg(problems.size()));
    boxes_.warning(QStringLiteral("无法保存"),
                   QStringLiteral("以下设置的值无效，%1未保存：\n\n%2").arg(kind_.subject, problems.join(QLatin1Char('\n'))));
    return true;
}

void SettingsPage::run_writer(const IniValueMap& values) {
    auto work = [writer = kind_.writer, values, paths = context_.paths] {
        BackgroundSave save;
        Log log;
        log.attach([&save](const QString& line) { save.log_lines.append(line); });
        try {
            save.result = writer(values, paths, log);
        } catch (...) {
            save.result = {};  // shown as a failed save, after the lines logged so far
        }
        return save;
    };
    run_in_background(this, std::move(work), [this, values](const BackgroundSave& save) {
        for (const QString& line : save.log_lines) context_.log(line);
        report_save(save.result, values);
        saving_ = false;
        save_button_->setEnabled(true);
        emit save_finished();
    });
}

void SettingsPage::report_save(const IniSaveResult& result, const IniValueMap& values) {
    if (result.count == SAVE_FILE_IN_USE) {
        boxes_.error(QStringLiteral("保存失败"),
                              QStringLiteral("%1 文件被其他程序占用！\n\n请先完成以下操作后重试：\n"
                                             "1. 停止游戏服务器\n2. 关闭可能打开 %1 的编辑器\n"
                                             "3. 确保没有其他程序正在使用该文件")
                                  .arg(kind_.file_name));
        return;
    }
    if (result.count <= 0 && result.added <= 0) {
        boxes_.error(ERROR_TITLE, kind_.failure_text);
        return;
    }
    const QString count_line = QStringLiteral("更新了 %1 个配置项").arg(result.count);
    const QString added_text =
        result.added > 0 ? QStringLiteral("新增了 %1 个配置项").arg(result.added) : QString();
    // One line for the log and the warning: "更新了 N 个配置项，新增了 M 个配置项".
    const QString counts = added_text.isEmpty() ? count_line : count_line + QStringLiteral("，") + added_text;
    // The server takes its copy only at a start, and writes its own settings
    // over it when it shuts down: the saved values go there again after that.
    const bool server_running = reapply_ && reapply_->server_running();
    if (server_running) reapply_->saved(kind_.file, values);
    if (result.server_copy_error) {
        // The server reads only its own copy: a plain success would hide that
        // it still runs with the old settings.
        boxes_.warning(QStringLiteral("警告"),
                                QStringLiteral("%1已保存到本地文件，%2\n但同步到服务器配置目录失败：%3\n"
                                               "服务器配置目录中的 %4 没有更新。")
                                    .arg(kind_.subject, counts, *result.server_copy_error, kind_.file_name));
    } else {
        QString text = QStringLiteral("%1已保存！\n%2").arg(kind_.subject, count_line);
        if (!added_text.isEmpty()) text += QLatin1Char('\n') + added_text;
        if (server_running) text += QStringLiteral("\n服务器正在运行：设置将在下次启动时生效。");
        boxes_.information(QStringLiteral("提示"), text);
    }
    context_.log(QStringLiteral("%1保存：%2").arg(kind_.subject, counts));
}

void SettingsPage::reset_to_defaults() {
    if (!boxes_.question(QStringLiteral("确认重置"),
                                  QStringLiteral("确定要重置所有配置为默认值吗？")))
        return;
    finish_building();
    for (SettingRow* row : rows_) row->reset_to_default();
    context_.log(kind_.reset_log_line);
}

void SettingsPage::load_server_copy() {
    // The server copy is small: read on the UI thread, as at start-up.
    const IniFileValues server = read_ini_file_values(kind_.server_path, *kind_.catalogue);
    if (!server.exists) {
        boxes_.warning(QStringLiteral("警告"),
                                QStringLiteral("未找到服务器配置文件：%1").arg(native(kind_.server_path)));
        return;
    }
    if (server.error) {
        boxes_.warning(QStringLiteral("警告"),
                                QStringLiteral("无法读取服务器配置文件：%1").arg(*server.error));
        return;
    }
    load_values(server.values);
    context_.log(QStringLiteral("已从服务器配置载入 %1：%2 个配置项（尚未保存）")
                     .arg(kind_.file_name)
                     .arg(server.values.size()));
}

void SettingsPage::open_in_editor() {
    QString path;
    if (QFileInfo::exists(kind_.server_path)) {
        path = native(kind_.server_path);
    } else if (QFileInfo::exists(kind_.local_path)) {
        path = native(kind_.local_path);
    } else {
        boxes_.error(ERROR_TITLE,
                              QStringLiteral("找不到 %1 文件\n服务器路径：%2\n项目路径：%3")
                                  .arg(kind_.file_name, native(kind_.server_path), native(kind_.local_path)));
        return;
    }
    if (const auto error = platform::open_in_text_editor(
            native(context_.paths.text_editor_program).toStdString(), path.toStdString())) {
        const QString description = QString::fromStdString(*error);
        context_.log(QStringLiteral("打开 %1 失败：%2").arg(kind_.file_name, description));
        boxes_.error(ERROR_TITLE,
                              QStringLiteral("无法打开 %1：%2").arg(kind_.file_name, description));
        return;
    }
    context_.log(QStringLiteral("已打开：%1").arg(path));
}
