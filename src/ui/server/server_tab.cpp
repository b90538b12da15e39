#include "ui/server/server_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <limits>

#include "core/app/app_context.h"
#include "core/app/white_space.h"
#include "core/config/config_store.h"
#include "core/config/map_options.h"
#include "platform/elevated_run.h"
#include "ui/show_notice.h"

const QString mods_placeholder = QStringLiteral("请输入模组ID例如：12345,22333  用英文逗号分隔");

namespace {

// RCON logins have failed with such passwords.
bool outside_printable_ascii(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() > 0x7E; });
}

// The wheel must not change the map while the operator scrolls the window.
class MapComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }
};

// Width of `chars` digits in the widget's font plus `extra` for frames.
int chars_wide(const QWidget* widget, int chars, int extra) {
    return widget->fontMetrics().horizontalAdvance(QString(chars, QLatin1Char('0'))) + extra;
}

// Object names are the ones earlier versions gave these widgets ("port_entry",
// ...): scripts that drive the window find the fields by them.
QLineEdit* new_edit(const char* name) {
    auto* edit = new QLineEdit;
    edit->setObjectName(QLatin1StringView(name));
    // Nothing typed or loaded may be cut off (the default limit is 32767).
    edit->setMaxLength(std::numeric_limits<int>::max());
    edit->setFixedWidth(chars_wide(edit, 45, 10));
    return edit;
}

QPushButton* new_button(const QString& text, const char* name, int chars) {
    auto* button = new QPushButton(text);
    button->setObjectName(QLatin1StringView(name));
    button->setFixedWidth(chars_wide(button, chars, 16));
    return button;
}

QLabel* new_readout_line(const char* name) {
    auto* label = new QLabel;
    label->setObjectName(QLatin1StringView(name));
    QFont font = label->font();
    font.setPointSize(9);
    label->setFont(font);
    // "gray" as a style sheet names it (#808080), through the palette: a
    // style sheet would bring the style sheet machinery into start-up.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(QStringLiteral("gray")));
    label->setPalette(palette);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

// A check box's member as the file holds it.
QString switch_text(const QCheckBox* check) {
    return check->isChecked() ? QStringLiteral("true") : QStringLiteral("false");
}

void set_text_colour(QLineEdit* edit, const char* colour) {
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Text, QColor(QLatin1StringView(colour)));
    edit->setPalette(palette);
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

}  // namespace

ServerTab::ServerTab(AppContext& context, MessageBoxes& boxes, ConfigStore& store, QWidget* page)
    : QWidget(page), context_(context), boxes_(boxes), store_(store) {
    setObjectName(QStringLiteral("server_tab"));
    auto* page_layout = new QVBoxLayout(page);
    page_layout->setContentsMargins(0, 0, 0, 0);
    page_layout->addWidget(this);

    // 6 px beside and 5 px above and below every label and field.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 5, 6, 5);
    grid->setHorizontalSpacing(12);
    // Rows a little closer than they once were, so the cluster's row makes
    // the tab no taller than it was without it.
    grid->setVerticalSpacing(7);

    map_combobox = new MapComboBox;
    map_combobox->setObjectName(QStringLiteral("map_combobox"));
    map_combobox->setEditable(true);
    // Typed text stays exactly as typed: no completion, no new entries.
    map_combobox->setCompleter(nullptr);
    map_combobox->setInsertPolicy(QComboBox::NoInsert);
    map_combobox->setFocusPolicy(Qt::StrongFocus);
    map_combobox->lineEdit()->setMaxLength(std::numeric_limits<int>::max());
    for (const MapOption& option : MAP_OPTIONS) map_combobox->addItem(option.display_name);
    map_combobox->setFixedWidth(chars_wide(map_combobox, 43, 30));

    session_edit = new_edit("session_entry");
    port_edit = new_edit("port_entry");
    query_port_edit = new_edit("query_port_entry");
    rcon_port_edit = new_edit("rcon_port_entry");
    server_password_edit = new_edit("server_password_entry");
    server_password_edit->setEchoMode(QLineEdit::Password);
    admin_password_edit = new_edit("admin_password_entry");
    admin_password_edit->setEchoMode(QLineEdit::Password);
    max_players_edit = new_edit("max_players_entry");
    mods_edit = new_edit("mods_entry");
    mods_edit->installEventFilter(this);
    cluster_id_edit = new_edit("cluster_id_entry");
    cluster_dir_edit = new_edit("cluster_dir_entry");

    const std::pair<const char*, QWidget*> rows[] = {
        {"地图", map_combobox},
        {"服务器名称", session_edit},
        {"游戏端口Port", port_edit},
        {"查询QueryPort", query_port_edit},
        {"RCONPort", rcon_port_edit},
        {"服务器密码", server_password_edit},
        {"管理员密码", admin_password_edit},
        {"最大人数", max_players_edit},
        {"Mods", mods_edit},
    };
    int row = 0;
    for (const auto& [text, field] : rows) {
        auto* label = new QLabel(QString::fromUtf8(text));
        label->setMinimumWidth(chars_wide(label, 14, 0));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Keyboard and screen-reader users get the field's name from its label.
        // (found among the field's siblings, so both sit directly in the grid).
        label->setBuddy(field);
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1, Qt::AlignCenter);
        ++row;
    }

    install_certs_button = new_button(QStringLiteral("安装证书"), "install_certs_button", 8);
    cert_help_button = new_button(QStringLiteral("?"), "cert_help_button", 1);
    grid->addWidget(install_certs_button, 8, 2, Qt::AlignCenter);
    grid->addWidget(cert_help_button, 8, 3, Qt::AlignCenter);
    // Above the certificate's buttons, beside the player limit: the columns
    // keep their widths.
    firewall_button = new_button(QStringLiteral("添加防火墙规则"), "firewall_button", 14);
    grid->addWidget(firewall_button, 7, 2, 1, 3, Qt::AlignLeft | Qt::AlignVCenter);
    firewall_button->setVisible(platform::elevation_available());
    // Above it the player lists, in cells the fields' column leaves free. No
    // taller than the fields beside them, they make the tab no taller.
    admins_button = new_button(QStringLiteral("管理员列表"), "admins_button", 10);
    whitelist_button = new_button(QStringLiteral("白名单"), "whitelist_button", 6);
    exclusive_join_check = new QCheckBox(QStringLiteral("仅允许白名单玩家加入"));
    exclusive_join_check->setObjectName(QStringLiteral("exclusive_join_check"));
    for (QWidget* control :
         std::initializer_list<QWidget*>{admins_button, whitelist_button, exclusive_join_check})
        control->setMaximumHeight(session_edit->sizeHint().height());
    grid->addWidget(button_row({admins_button, whitelist_button}, 6), 5, 2, 1, 3,
                    Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(exclusive_join_check, 6, 2, 1, 3, Qt::AlignLeft | Qt::AlignVCenter);

    // Both cluster fields share one row, the ID's edit narrower: a row more
    // would make the window taller than a 768-pixel screen holds. A layout,
    // not a widget, holds them, so they stay siblings of their labels.
    auto* cluster_id_label = new QLabel(QStringLiteral("集群ID"));
    cluster_id_label->setMinimumWidth(chars_wide(cluster_id_label, 14, 0));
    cluster_id_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cluster_id_label->setBuddy(cluster_id_edit);
    grid->addWidget(cluster_id_label, 9, 0);
    auto* cluster_dir_label = new QLabel(QStringLiteral("集群文件夹"));
    cluster_dir_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cluster_dir_label->setBuddy(cluster_dir_edit);
    auto* cluster_fields = new QHBoxLayout;
    cluster_fields->setSpacing(12);
    // Nothing in the row may grow: the window's extra width goes where it went before.
    for (QWidget* widget : std::initializer_list<QWidget*>{cluster_id_edit, cluster_dir_label, cluster_dir_edit})
        widget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    cluster_id_edit->setFixedWidth(chars_wide(cluster_id_edit, 16, 10));
    // Together as wide as the fields above.
    cluster_dir_edit->setFixedWidth(cluster_dir_edit->maximumWidth() - cluster_id_edit->maximumWidth() -
                                    cluster_dir_label->sizeHint().width() - 2 * cluster_fields->spacing());
    cluster_fields->addWidget(cluster_id_edit);
    cluster_fields->addWidget(cluster_dir_label);
    cluster_fields->addWidget(cluster_dir_edit);
    grid->addLayout(cluster_fields, 9, 1, Qt::AlignCenter);

    create_cluster_button = new_button(QStringLiteral("创建集群"), "create_cluster_button", 8);
    join_cluster_button = new_button(QStringLiteral("加入集群"), "join_cluster_button", 8);
    grid->addWidget(button_row({create_cluster_button, join_cluster_button}, 6), 9, 2, 1, 3,
                    Qt::AlignLeft | Qt::AlignVCenter);
    connect(create_cluster_button, &QPushButton::clicked, this, &ServerTab::create_cluster);
    connect(join_cluster_button, &QPushButton::clicked, this, &ServerTab::join_cluster);

    save_button = new_button(QStringLiteral("保存配置"), "save_button", 14);
    update_button = new_button(QStringLiteral("下载/更新"), "update_button", 14);
    start_button = new_button(QStringLiteral("启动"), "start_button", 14);
    stop_button = new_button(QStringLiteral("停止"), "stop_button", 14);
    restart_button = new_button(QStringLiteral("重启"), "restart_button", 14);
    grid->addWidget(button_row({save_button, update_button, start_button, stop_button, restart_button}, 10,
                               QMargins(0, 5, 0, 5)),
                    10, 0, 1, 2, Qt::AlignCenter);
    connect(save_button, &QPushButton::clicked, this, &ServerTab::save_config_wrapper);

    auto_restart_check = new QCheckBox(QStringLiteral("崩溃后自动重启"));
    auto_restart_check->setObjectName(QStringLiteral("auto_restart_check"));
    // Both switches of when the server starts by itself, one above the other
    // beside the action buttons: side by side they would widen the window.
    auto_start_check = new QCheckBox(QStringLiteral("启动 Quorvane 时自动启动服务器"));
    auto_start_check->setObjectName(QStringLiteral("auto_start_check"));
    auto* start_switches = new QVBoxLayout;
    start_switches->setSpacing(0);
    start_switches->addWidget(auto_restart_check);
    start_switches->addWidget(auto_start_check);
    grid->addLayout(start_switches, 10, 2, 1, 3, Qt::AlignLeft | Qt::AlignVCenter);

    auto* rcon_label = new QLabel(QStringLiteral("RCON命令"));
    rcon_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rcon_command_edit = new_edit("rcon_command_entry");
    rcon_label->setBuddy(rcon_command_edit);
    grid->addWidget(rcon_label, 11, 0);
    grid->addWidget(rcon_command_edit, 11, 1, Qt::AlignCenter);
    rcon_send_button = new_button(QStringLiteral("发送"), "rcon_send_button", 4);
    save_world_button = new_button(QStringLiteral("保存世界"), "save_world_button", 8);
    broadcast_button = new_button(QStringLiteral("广播"), "broadcast_button", 4);
    grid->addWidget(button_row({rcon_send_button, save_world_button, broadcast_button}, 6), 11, 2, 1, 3,
                    Qt::AlignLeft);

    server_status_label = new QLabel;
    server_status_label->setObjectName(QStringLiteral("server_status_label"));
    server_status_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(server_status_label, 12, 0, 1, 5, Qt::AlignLeft);
    work_progress_bar = new QProgressBar;
    work_progress_bar->setObjectName(QStringLiteral("work_progress_bar"));
    work_progress_bar->setVisible(false);
    work_progress_bar->setMinimumWidth(320);
    grid->addWidget(work_progress_bar, 13, 2, 1, 3, Qt::AlignLeft);

    steamcmd_size_label = new_readout_line("steamcmd_size_label");
    system_info_label = new_readout_line("system_info_label");
    grid->addWidget(steamcmd_size_label, 13, 0, 1, 2, Qt::AlignLeft);
    grid->addWidget(system_info_label, 14, 0, 1, 2, Qt::AlignLeft);

    // The grid keeps its natural size in the top-left corner.
    grid->setRowStretch(15, 1);

    load_values(store_.current());
    for (QLineEdit* edit : {session_edit, port_edit, query_port_edit, rcon_port_edit, server_password_edit,
                             admin_password_edit, max_players_edit, mods_edit, cluster_id_edit, cluster_dir_edit})
        connect(edit, &QLineEdit::textChanged, this, &ServerTab::update_store);
    connect(map_combobox, &QComboBox::currentTextChanged, this, &ServerTab::update_store);
    for (QCheckBox* check : {auto_restart_check, exclusive_join_check, auto_start_check})
        connect(check, &QCheckBox::toggled, this, &ServerTab::update_store);
    grid->setColumnStretch(5, 1);
}

void ServerTab::show_progress(const QString& text, int percent) {
    if (text.isEmpty()) {
        work_progress_bar->setVisible(false);
        return;
    }
    // An unknown share shows as a busy bar; the text says what runs.
    work_progress_bar->setRange(0, percent < 0 ? 0 : 100);
    if (percent >= 0) work_progress_bar->setValue(percent);
    work_progress_bar->setFormat(text);
    work_progress_bar->setTextVisible(true);
    work_progress_bar->setVisible(true);
}

void ServerTab::load_values(const ToolConfig& config) {
    const auto value = [&](ConfigKey key) { return config_value(config, key); };
    const QString map_text = map_text_for_id(value(ConfigKey::Map));
    const int index = map_combobox->findText(map_text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0) map_combobox->setCurrentIndex(index);
    map_combobox->setEditText(map_text);

    session_edit->setText(value(ConfigKey::SessionName));
    port_edit->setText(value(ConfigKey::Port));
    query_port_edit->setText(value(ConfigKey::QueryPort));
    rcon_port_edit->setText(value(ConfigKey::RconPort));
    server_password_edit->setText(value(ConfigKey::ServerPassword));
    admin_password_edit->setText(value(ConfigKey::AdminPassword));
    max_players_edit->setText(value(ConfigKey::MaxPlayers));
    show_mods(value(ConfigKey::Mods));
    cluster_id_edit->setText(value(ConfigKey::ClusterId));
    cluster_dir_edit->setText(value(ConfigKey::ClusterDir));
    auto_restart_check->setChecked(config_switch(config, ConfigKey::AutoRestartOnCrash));
    exclusive_join_check->setChecked(config_switch(config, ConfigKey::ExclusiveJoin));
    auto_start_check->setChecked(config_switch(config, ConfigKey::AutoStartServer));
    update_store();
}

// The tab's fields replace their keys; keys set elsewhere stay as they are.
void ServerTab::update_store() {
    ToolConfig config = store_.current();
    const ToolConfig fields = values();
    for (auto it = fields.begin(); it != fields.end(); ++it) config[it.key()] = it.value();
    store_.set_current(config);
}

ToolConfig ServerTab::values() const {
    const QString mods = mods_edit->text();
    return {
        {config_name(ConfigKey::Map), map_id_for_text(map_combobox->currentText())},
        {config_name(ConfigKey::SessionName), session_edit->text()},
        {config_name(ConfigKey::Port), port_edit->text()},
        {config_name(ConfigKey::QueryPort), query_port_edit->text()},
        {config_name(ConfigKey::RconPort), rcon_port_edit->text()},
        {config_name(ConfigKey::ServerPassword), server_password_edit->text()},
        {config_name(ConfigKey::AdminPassword), admin_password_edit->text()},
        {config_name(ConfigKey::MaxPlayers), max_players_edit->text()},
        {config_name(ConfigKey::Mods), trim_white_space(mods == mods_placeholder ? QString() : mods)},
        {config_name(ConfigKey::AutoRestartOnCrash), switch_text(auto_restart_check)},
        {config_name(ConfigKey::ClusterId), cluster_id_edit->text()},
        {config_name(ConfigKey::ClusterDir), cluster_dir_edit->text()},
        {config_name(ConfigKey::ExclusiveJoin), switch_text(exclusive_join_check)},
        {config_name(ConfigKey::AutoStartServer), switch_text(auto_start_check)},
    };
}

void ServerTab::save_config_wrapper() {
    update_store();
    if (outside_printable_ascii(admin_password_edit->text()))
        context_.log(QStringLiteral("管理员密码含有非英文字符，RCON 可能无法登录"));
    show_notice(boxes_, store_.save(context_.log));
}

void ServerTab::set_cluster_choices(std::function<std::vector<ClusterChoice>()> provider) {
    cluster_choices_ = std::move(provider);
}

// A cluster of its own; the servers that are to share it join it afterwards.
void ServerTab::create_cluster() {
    cluster_id_edit->setText(new_cluster_id());
    cluster_dir_edit->setText(default_cluster_dir(context_.paths.app_dir));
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
    cluster_id_edit->setText(choice.cluster_id);
    cluster_dir_edit->setText(choice.cluster_dir);
}

bool ServerTab::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mods_edit) {
        if (event->type() == QEvent::FocusIn) {
            on_mods_focus_in();
        } else if (event->type() == QEvent::FocusOut &&
                   static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
            // The edit's own context menu takes the focus for a moment; the
            // placeholder must not appear under a paste from it.
            on_mods_focus_out();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ServerTab::on_mods_focus_in() {
    if (mods_edit->text() != mods_placeholder) return;
    mods_edit->clear();
    set_text_colour(mods_edit, "black");
}

void ServerTab::on_mods_focus_out() {
    if (mods_edit->text().isEmpty()) show_mods(QString());
}

void ServerTab::show_mods(const QString& mods) {
    mods_edit->setText(mods.isEmpty() ? mods_placeholder : mods);
    set_text_colour(mods_edit, mods.isEmpty() ? "grey" : "black");
}
