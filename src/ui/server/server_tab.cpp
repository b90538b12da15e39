#include "ui/server/server_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <limits>

#include "core/app/app_context.h"
#include "core/app/white_space.h"
#include "core/config/config_store.h"
#include "core/config/config_values.h"
#include "core/config/map_options.h"
#include "platform/elevated_run.h"
#include "ui/bound_fields.h"
#include "ui/show_notice.h"

namespace {

// RCON logins have failed with such passwords.
bool outside_printable_ascii(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() > 0x7E; });
}

// The wheel must not change the map or a port while the operator scrolls the
// window: the turn goes on to the window.
class MapComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }
};

class PortSpinBox : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

protected:
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }
};

// Width of `chars` digits in the widget's font plus `extra` for frames.
int chars_wide(const QWidget* widget, int chars, int extra) {
    return widget->fontMetrics().horizontalAdvance(QString(chars, QLatin1Char('0'))) + extra;
}

QLineEdit* new_edit(const char* name) {
    auto* edit = new QLineEdit;
    edit->setObjectName(QLatin1StringView(name));
    // Nothing typed or loaded may be cut off (the default limit is 32767).
    edit->setMaxLength(std::numeric_limits<int>::max());
    edit->setFixedWidth(chars_wide(edit, 45, 10));
    return edit;
}

QComboBox* new_map_chooser(const char* name) {
    auto* combo = new MapComboBox;
    combo->setObjectName(QLatin1StringView(name));
    combo->setEditable(true);
    // Typed text stays exactly as typed: no completion, no new entries.
    combo->setCompleter(nullptr);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setFocusPolicy(Qt::StrongFocus);
    combo->lineEdit()->setMaxLength(std::numeric_limits<int>::max());
    for (const MapOption& option : MAP_OPTIONS) combo->addItem(option.display_name);
    combo->setFixedWidth(chars_wide(combo, 43, 30));
    return combo;
}

// As wide as the column of fields it sits in.
QSpinBox* new_port_box(const char* name) {
    auto* spin = new PortSpinBox;
    spin->setObjectName(QLatin1StringView(name));
    spin->setRange(1, PORT_MAX);
    spin->setFocusPolicy(Qt::StrongFocus);
    return spin;
}

QPushButton* new_button(const QString& text, const char* name, int chars) {
    auto* button = new QPushButton(text);
    button->setObjectName(QLatin1StringView(name));
    button->setFixedWidth(chars_wide(button, chars, 16));
    return button;
}

QCheckBox* new_check(ConfigKey key, const char* name) {
    auto* check = new QCheckBox(config_label(key));
    check->setObjectName(QLatin1StringView(name));
    return check;
}

// A small line in the palette's subdued text colour.
QLabel* new_readout_line(const char* name) {
    auto* label = new QLabel;
    label->setObjectName(QLatin1StringView(name));
    QFont font = label->font();
    font.setPointSize(9);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

// A label in front of its field, which it names for keyboard and
// screen-reader users (found among the field's siblings, so both sit
// directly in the grid).
QLabel* new_field_label(ConfigKey key, QWidget* field) {
    auto* label = new QLabel(config_label(key));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setBuddy(field);
    return label;
}

// `buttons` side by side in a row of their own, `spacing` apart.
QWidget* button_row(std::initializer_list<QPushButton*> buttons, int spacing, QMargins margins = {}) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    for (QPushButton* button : buttons) layout->addWidget(button);
    return row;
}

enum class FieldKind { Map, Text, Password, Port, ModIds };

struct FieldRow {
    ConfigKey key;
    const char* object_name;
    FieldKind kind;
};

// The fields above the cluster's, one row each, under their labels from CONFIG_TABLE.
constexpr FieldRow FIELD_ROWS[] = {
    {ConfigKey::Map, "map_combobox", FieldKind::Map},
    {ConfigKey::SessionName, "session_entry", FieldKind::Text},
    {ConfigKey::Port, "port_entry", FieldKind::Port},
    {ConfigKey::QueryPort, "query_port_entry", FieldKind::Port},
    {ConfigKey::RconPort, "rcon_port_entry", FieldKind::Port},
    {ConfigKey::ServerPassword, "server_password_entry", FieldKind::Password},
    {ConfigKey::AdminPassword, "admin_password_entry", FieldKind::Password},
    {ConfigKey::MaxPlayers, "max_players_entry", FieldKind::Text},
    {ConfigKey::Mods, "mods_entry", FieldKind::ModIds},
};

// A field of `row` and how it stands for its member.
BoundField new_field(const FieldRow& row) {
    switch (row.kind) {
        case FieldKind::Map:
            return {row.key, new_map_chooser(row.object_name), &map_text_for_id, &map_id_for_text};
        case FieldKind::Port:
            return {row.key, new_port_box(row.object_name)};
        case FieldKind::Password: {
            QLineEdit* edit = new_edit(row.object_name);
            edit->setEchoMode(QLineEdit::Password);
            return {row.key, edit};
        }
        case FieldKind::ModIds: {
            QLineEdit* edit = new_edit(row.object_name);
            edit->setPlaceholderText(QStringLiteral("请输入模组ID例如：12345,22333  用英文逗号分隔"));
            return {row.key, edit, nullptr, &trim_white_space};
        }
        case FieldKind::Text:
            break;
    }
    return {row.key, new_edit(row.object_name)};
}

}  // namespace

ServerTab::ServerTab(AppContext& context, MessageBoxes& boxes, ConfigStore& store, QWidget* parent)
    : QWidget(parent), context_(context), boxes_(boxes), store_(store) {
    setObjectName(QStringLiteral("server_tab"));

    // 6 px beside and 5 px above and below every label and field.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 5, 6, 5);
    grid->setHorizontalSpacing(12);
    // Rows a little closer than they once were, so the cluster's row makes
    // the tab no taller than it was without it.
    grid->setVerticalSpacing(7);

    std::vector<BoundField> fields;
    int row = 0;
    for (const FieldRow& field_row : FIELD_ROWS) {
        const BoundField field = new_field(field_row);
        QLabel* label = new_field_label(field_row.key, field.field);
        label->setMinimumWidth(chars_wide(label, 14, 0));
        grid->addWidget(label, row, 0);
        // A port's box fills the column, which the other fields' widths set.
        grid->addWidget(field.field, row, 1,
                        field_row.kind == FieldKind::Port ? Qt::AlignVCenter : Qt::AlignCenter);
        fields.push_back(field);
        ++row;
    }
    admin_password_edit_ = findChild<QLineEdit*>(QStringLiteral("admin_password_entry"));
    const int field_height = findChild<QLineEdit*>(QStringLiteral("session_entry"))->sizeHint().height();

    auto* install_certs_button = new_button(QStringLiteral("安装证书"), "install_certs_button", 8);
    auto* cert_help_button = new_button(QStringLiteral("?"), "cert_help_button", 1);
    grid->addWidget(install_certs_button, 8, 2, Qt::AlignCenter);
    grid->addWidget(cert_help_button, 8, 3, Qt::AlignCenter);
    // Above the certificate's buttons, beside the player limit: the columns
    // keep their widths.
    auto* firewall_button = new_button(QStringLiteral("添加防火墙规则"), "firewall_button", 14);
    grid->addWidget(firewall_button, 7, 2, 1, 3, Qt::AlignLeft | Qt::AlignVCenter);
    firewall_button->setVisible(platform::elevation_available());
    // Above it the player lists, in cells the fields' column leaves free. No
    // taller than the fields beside them, they make the tab no taller.
    auto* admins_button = new_button(QStringLiteral("管理员列表"), "admins_button", 10);
    auto* whitelist_button = new_button(QStringLiteral("白名单"), "whitelist_button", 6);
    QCheckBox* exclusive_join_check = new_check(ConfigKey::ExclusiveJoin, "exclusive_join_check");
    for (QWidget* control :
         std::initializer_list<QWidget*>{admins_button, whitelist_button, exclusive_join_check})
        control->setMaximumHeight(field_height);
    grid->addWidget(button_row({admins_button, whitelist_button}, 6), 5, 2, 1, 3,
                    Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(exclusive_join_check, 6, 2, 1, 3, Qt::AlignLeft | Qt::AlignVCenter);

    // Both cluster fields share one row, the ID's edit narrower: a row more
    // would make the window taller than a 768-pixel screen holds. A layout,
    // not a widget, holds them, so they stay siblings of their labels.
    cluster_id_edit_ = new_edit("cluster_id_entry");
    cluster_dir_edit_ = new_edit("cluster_dir_entry");
    QLabel* cluster_id_label = new_field_label(ConfigKey::ClusterId, cluster_id_edit_);
    cluster_id_label->setMinimumWidth(chars_wide(cluster_id_label, 14, 0));
    grid->addWidget(cluster_id_label, 9, 0);
    QLabel* cluster_dir_label = new_field_label(ConfigKey::ClusterDir, cluster_dir_edit_);
    auto* cluster_fields = new QHBoxLayout;
    cluster_fields->setSpacing(12);
    // Nothing in the row may grow: the window's extra width goes where it went before.
    for (QWidget* widget :
         std::initializer_list<QWidget*>{cluster_id_edit_, cluster_dir_label, cluster_dir_edit_})
        widget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    cluster_id_edit_->setFixedWidth(chars_wide(cluster_id_edit_, 16, 10));
    // Together as wide as the fields above.
    cluster_dir_edit_->setFixedWidth(cluster_dir_edit_->maximumWidth() - cluster_id_edit_->maximumWidth() -
                                     cluster_dir_label->sizeHint().width() - 2 * cluster_fields->spacing());
    cluster_fields->addWidget(cluster_id_edit_);
    cluster_fields->addWidget(cluster_dir_label);
    cluster_fields->addWidget(cluster_dir_edit_);
    grid->addLayout(cluster_fields, 9, 1, Qt::AlignCenter);

    auto* create_cluster_button = new_button(QStringLiteral("创建集群"), "create_cluster_button", 8);
    auto* join_cluster_button = new_button(QStringLiteral("加入集群"), "join_cluster_button", 8);
    grid->addWidget(button_row({create_cluster_button, join_cluster_button}, 6), 9, 2, 1, 3,
                    Qt::AlignLeft | Qt::AlignVCenter);

    auto* save_button = new_button(QStringLiteral("保存配置"), "save_button", 14);
    auto* update_button = new_button(QStringLiteral("下载/更新"), "update_button", 14);
    auto* start_button = new_button(QStringLiteral("启动"), "start_button", 14);
    auto* stop_button = new_button(QStringLiteral("停止"), "stop_button", 14);
    auto* restart_button = new_button(QStringLiteral("重启"), "restart_button", 14);
    grid->addWidget(button_row({save_button, update_button, start_button, stop_button, restart_button}, 10,
                               QMargins(0, 5, 0, 5)),
                    10, 0, 1, 2, Qt::AlignCenter);

    // Both switches of when the server starts by itself, one above the other
    // beside the action buttons: side by side they would widen the window.
    QCheckBox* auto_restart_check = new_check(ConfigKey::AutoRestartOnCrash, "auto_restart_check");
    QCheckBox* auto_start_check = new_check(ConfigKey::AutoStartServer, "auto_start_check");
    auto* start_switches = new QVBoxLayout;
    start_switches->setSpacing(0);
    start_switches->addWidget(auto_restart_check);
    start_switches->addWidget(auto_start_check);
    grid->addLayout(start_switches, 10, 2, 1, 3, Qt::AlignLeft | Qt::AlignVCenter);

    auto* console_label = new QLabel(QStringLiteral("RCON命令"));
    console_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    console_command_edit_ = new_edit("rcon_command_entry");
    console_label->setBuddy(console_command_edit_);
    grid->addWidget(console_label, 11, 0);
    grid->addWidget(console_command_edit_, 11, 1, Qt::AlignCenter);
    auto* console_send_button = new_button(QStringLiteral("发送"), "rcon_send_button", 4);
    auto* save_world_button = new_button(QStringLiteral("保存世界"), "save_world_button", 8);
    auto* broadcast_button = new_button(QStringLiteral("广播"), "broadcast_button", 4);
    grid->addWidget(button_row({console_send_button, save_world_button, broadcast_button}, 6), 11, 2, 1, 3,
                    Qt::AlignLeft);

    status_line_ = new QLabel;
    status_line_->setObjectName(QStringLiteral("server_status_label"));
    status_line_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(status_line_, 12, 0, 1, 5, Qt::AlignLeft);
    work_progress_bar_ = new QProgressBar;
    work_progress_bar_->setObjectName(QStringLiteral("work_progress_bar"));
    work_progress_bar_->setVisible(false);
    work_progress_bar_->setMinimumWidth(320);
    grid->addWidget(work_progress_bar_, 13, 2, 1, 3, Qt::AlignLeft);

    steamcmd_size_line_ = new_readout_line("steamcmd_size_label");
    system_usage_line_ = new_readout_line("system_info_label");
    grid->addWidget(steamcmd_size_line_, 13, 0, 1, 2, Qt::AlignLeft);
    grid->addWidget(system_usage_line_, 14, 0, 1, 2, Qt::AlignLeft);

    // The grid keeps its natural size in the top-left corner.
    grid->setRowStretch(15, 1);
    grid->setColumnStretch(5, 1);

    fields.push_back({ConfigKey::ClusterId, cluster_id_edit_});
    fields.push_back({ConfigKey::ClusterDir, cluster_dir_edit_});
    fields.push_back({ConfigKey::AutoRestartOnCrash, auto_restart_check});
    fields.push_back({ConfigKey::ExclusiveJoin, exclusive_join_check});
    fields.push_back({ConfigKey::AutoStartServer, auto_start_check});
    for (const QString& line : bind_fields(store_, fields)) context_.log(line);

    connect(create_cluster_button, &QPushButton::clicked, this, &ServerTab::create_cluster);
    connect(join_cluster_button, &QPushButton::clicked, this, &ServerTab::join_cluster);
    connect(save_button, &QPushButton::clicked, this, &ServerTab::save_config);
    connect(console_send_button, &QPushButton::clicked, this, &ServerTab::send_console_command);
    connect(console_command_edit_, &QLineEdit::returnPressed, this, &ServerTab::send_console_command);
    const std::pair<QPushButton*, void (ServerTab::*)()> requests[] = {
        {start_button, &ServerTab::start_requested},
        {stop_button, &ServerTab::stop_requested},
        {restart_button, &ServerTab::restart_requested},
        {update_button, &ServerTab::update_requested},
        {save_world_button, &ServerTab::save_world_requested},
        {broadcast_button, &ServerTab::broadcast_requested},
        {install_certs_button, &ServerTab::install_certs_requested},
        {cert_help_button, &ServerTab::cert_help_requested},
        {firewall_button, &ServerTab::firewall_rule_requested},
        {admins_button, &ServerTab::admins_requested},
        {whitelist_button, &ServerTab::whitelist_requested},
    };
    for (const auto& [button, request] : requests) connect(button, &QPushButton::clicked, this, request);
}

void ServerTab::show_progress(const QString& text, int percent) {
    if (text.isEmpty()) {
        work_progress_bar_->setVisible(false);
        return;
    }
    // An unknown share shows as a busy bar; the text says what runs.
    work_progress_bar_->setRange(0, percent < 0 ? 0 : 100);
    if (percent >= 0) work_progress_bar_->setValue(percent);
    work_progress_bar_->setFormat(text);
    work_progress_bar_->setTextVisible(true);
    work_progress_bar_->setVisible(true);
}

void ServerTab::save_config() {
    if (outside_printable_ascii(admin_password_edit_->text()))
        context_.log(QStringLiteral("管理员密码含有非英文字符，RCON 可能无法登录"));
    show_notice(boxes_, store_.save(context_.log));
}

void ServerTab::send_console_command() {
    const QString command = console_command_edit_->text().trimmed();
    if (command.isEmpty()) return;
    console_command_edit_->clear();
    emit console_command_entered(command);
}

void ServerTab::set_cluster_choices(std::function<std::vector<ClusterChoice>()> provider) {
    cluster_choices_ = std::move(provider);
}

// A cluster of its own; the servers that are to share it join it afterwards.
void ServerTab::create_cluster() {
    cluster_id_edit_->setText(new_cluster_id());
    cluster_dir_edit_->setText(default_cluster_dir(context_.paths.app_dir));
}

void ServerTab::join_cluster() {
    std::vector<ClusterChoice> offered;
    if (cluster_choices_) {
        for (ClusterChoice& choice : cluster_choices_())
            if (!choice.cluster_id.isEmpty()) offered.push_back(std::move(choice));
    }
    if (offered.empty()) {
        boxes_.information(QStringLiteral("提示"), QStringLiteral("没有已设置集群的其他服务器"));
        return;
    }
    QStringList names;
    for (const ClusterChoice& choice : offered) names << choice.server_name;
    const auto chosen = boxes_.choose_item(QStringLiteral("加入集群"), QStringLiteral("选择要加入其集群的服务器："), names);
    if (!chosen || *chosen < 0 || *chosen >= static_cast<int>(offered.size())) return;
    const ClusterChoice& choice = offered[static_cast<std::size_t>(*chosen)];
    cluster_id_edit_->setText(choice.cluster_id);
    cluster_dir_edit_->setText(choice.cluster_dir);
}
