#include "ui/server/server_tab.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFocusEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

#include "core/config/config_store.h"
#include "core/config/map_options.h"
#include "core/servers/server.h"
#include "core/server/steamcmd_lock.h"
#include "support/golden_config.h"
#include "support/system_kind.h"
#include "support/temp_app_dir.h"

namespace {

using Kind = RecordingMessageBoxes::Kind;

// The defaults of the keys the tab's fields hold: the first ten members, the
// cluster's two, the whitelist's switch and the start with the tool. The stop waits and the
// maintenance settings are set elsewhere.
ToolConfig tab_defaults() {
    ToolConfig config;
    for (const QString& key : CONFIG_KEYS.mid(0, 10)) config[key] = DEFAULT_CONFIG.value(key);
    for (const ConfigKey key :
         {ConfigKey::ClusterId, ConfigKey::ClusterDir, ConfigKey::ExclusiveJoin, ConfigKey::AutoStartServer})
        config[config_name(key)] = config_default(key);
    return config;
}

// A server tab on a page of its own over a server in `dir`, filled from a configuration.
struct Tab {
    explicit Tab(TempAppDir& dir, const ToolConfig& config = DEFAULT_CONFIG)
        : server(dir.context, dir.context.paths, steamcmd),
          store(server.config_store()),
          tab(new ServerTab(server.context(), dir.boxes, store, &page)) {
        tab->load_values(config);
    }
    SteamcmdLock steamcmd;
    Server server;
    ConfigStore& store;
    QWidget page;
    ServerTab* tab;
};

const QColor GREY(QStringLiteral("grey"));
const QColor BLACK(QStringLiteral("black"));

QColor text_colour(const QLineEdit* edit) { return edit->palette().color(QPalette::Text); }

void focus(QWidget* widget, QEvent::Type type, Qt::FocusReason reason = Qt::TabFocusReason) {
    QFocusEvent event(type, reason);
    QApplication::sendEvent(widget, &event);
}

// Types character by character, as the keyboard would (also Chinese).
void type_into_map(ServerTab* tab, const QString& text) {
    QLineEdit* edit = tab->map_combobox->lineEdit();
    edit->clear();
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
    }
}

TEST(ServerTab, HasEveryFieldNamedByItsLabel) {
    TempAppDir dir;
    Tab t(dir);
    const std::pair<QString, QWidget*> fields[] = {
        {QStringLiteral("地图"), t.tab->map_combobox},
        {QStringLiteral("服务器名称"), t.tab->session_edit},
        {QStringLiteral("游戏端口Port"), t.tab->port_edit},
        {QStringLiteral("查询QueryPort"), t.tab->query_port_edit},
        {QStringLiteral("RCONPort"), t.tab->rcon_port_edit},
        {QStringLiteral("服务器密码"), t.tab->server_password_edit},
        {QStringLiteral("管理员密码"), t.tab->admin_password_edit},
        {QStringLiteral("最大人数"), t.tab->max_players_edit},
        {QStringLiteral("Mods"), t.tab->mods_edit},
        {QStringLiteral("集群ID"), t.tab->cluster_id_edit},
        {QStringLiteral("集群文件夹"), t.tab->cluster_dir_edit},
    };
    const QList<QLabel*> labels = t.tab->findChildren<QLabel*>();
    for (const auto& [name, field] : fields) {
        SCOPED_TRACE(name.toStdString());
        const auto label =
            std::find_if(labels.begin(), labels.end(), [&](QLabel* l) { return l->buddy() == field; });
        ASSERT_NE(label, labels.end());
        EXPECT_EQ((*label)->text(), name);
        EXPECT_TRUE((*label)->alignment() & Qt::AlignRight);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field);
        ASSERT_NE(accessible, nullptr);
        const auto relations = accessible->relations(QAccessible::Label);
        ASSERT_EQ(relations.size(), 1);
        EXPECT_EQ(relations[0].first->object(), *label);
        // A combo box's name is its text on Linux, where the relation names it.
        if (field != t.tab->map_combobox) {
            EXPECT_EQ(accessible->text(QAccessible::Name), name);
        }
    }
    EXPECT_EQ(t.tab->server_password_edit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(t.tab->admin_password_edit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(t.tab->session_edit->echoMode(), QLineEdit::Normal);
}

TEST(ServerTab, MapChooserListsTheMapsInOrderAndIsEditable) {
    TempAppDir dir;
    Tab t(dir);
    const QStringList expected = {
        QStringLiteral("孤岛 (TheIsland_WP)"),    QStringLiteral("焦土 (ScorchedEarth_WP)"),
        QStringLiteral("畸变 (Aberration_WP)"),   QStringLiteral("灭绝 (Extinction_WP)"),
        QStringLiteral("仙境 (Ragnarok_WP)"),     QStringLiteral("莱坦尼娅 (LostColony_WP)"),
        QStringLiteral("瓦尔盖罗 (Valguero_WP)"), QStringLiteral("中心岛 (TheCenter_WP)"),
        QStringLiteral("Astraeos (Astraeos_WP)"),
    };
    QStringList shown;
    for (int i = 0; i < t.tab->map_combobox->count(); ++i) shown << t.tab->map_combobox->itemText(i);
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(t.tab->map_combobox->isEditable());
    ASSERT_EQ(MAP_OPTIONS.size(), 9);
    EXPECT_EQ(MAP_OPTIONS[4].map_id, QStringLiteral("Ragnarok_WP"));
}

TEST(ServerTab, HasTheButtonsAndEmptyReadoutLines) {
    TempAppDir dir;
    Tab t(dir);
    const std::pair<QPushButton*, QString> buttons[] = {
        {t.tab->install_certs_button, QStringLiteral("安装证书")},
        {t.tab->cert_help_button, QStringLiteral("?")},
        {t.tab->save_button, QStringLiteral("保存配置")},
        {t.tab->update_button, QStringLiteral("下载/更新")},
        {t.tab->start_button, QStringLiteral("启动")},
        {t.tab->stop_button, QStringLiteral("停止")},
        {t.tab->restart_button, QStringLiteral("重启")},
        {t.tab->create_cluster_button, QStringLiteral("创建集群")},
        {t.tab->join_cluster_button, QStringLiteral("加入集群")},
    };
    for (const auto& [button, text] : buttons) {
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), text);
        EXPECT_TRUE(button->isEnabled());
        EXPECT_EQ(t.tab->findChild<QPushButton*>(button->objectName()), button);
    }
    for (QLabel* line : {t.tab->steamcmd_size_label, t.tab->system_info_label}) {
        EXPECT_TRUE(line->text().isEmpty());
        EXPECT_EQ(line->font().pointSize(), 9);
    }
    EXPECT_EQ(t.tab->findChild<QLineEdit*>(QStringLiteral("mods_entry")), t.tab->mods_edit);
    EXPECT_EQ(t.tab->findChild<QComboBox*>(QStringLiteral("map_combobox")), t.tab->map_combobox);
}

// Only Windows has the prompt that the firewall's rule needs.
TEST(ServerTab, TheFirewallButtonSitsAboveTheCertificatesAndOnlyOnWindows) {
    TempAppDir dir;
    Tab t(dir);
    t.page.show();
    QPushButton* button = t.tab->firewall_button;
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("添加防火墙规则"));
    EXPECT_EQ(t.tab->findChild<QPushButton*>(QStringLiteral("firewall_button")), button);
    EXPECT_EQ(button->isVisible(), on_windows());
    if (on_windows()) {
        const QRect certs = t.tab->install_certs_button->geometry();
        EXPECT_EQ(button->geometry().left(), certs.left());
        EXPECT_LT(button->geometry().bottom(), certs.top());
        EXPECT_GT(button->geometry().bottom(), t.tab->max_players_edit->geometry().top());
    }
}

// The player lists' controls sit in cells the fields' column leaves free,
// beside the fields and above the firewall's button.
TEST(ServerTab, ThePlayerListsSitBesideTheFieldsAndMakeTheTabNoTaller) {
    TempAppDir dir;
    Tab t(dir);
    t.page.show();
    const std::pair<QAbstractButton*, QString> controls[] = {
        {t.tab->admins_button, QStringLiteral("管理员列表")},
        {t.tab->whitelist_button, QStringLiteral("白名单")},
        {t.tab->exclusive_join_check, QStringLiteral("仅允许白名单玩家加入")},
    };
    for (const auto& [control, text] : controls) {
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->text(), text);
        EXPECT_EQ(t.tab->findChild<QAbstractButton*>(control->objectName()), control);
        EXPECT_TRUE(control->isVisible());
        EXPECT_GT(control->mapTo(t.tab, QPoint()).x(), t.tab->session_edit->geometry().right());
        EXPECT_LT(control->mapTo(t.tab, QPoint()).y(), t.tab->max_players_edit->geometry().top());
    }
    EXPECT_EQ(t.tab->admins_button->mapTo(t.tab, QPoint()).y(),
              t.tab->whitelist_button->mapTo(t.tab, QPoint()).y());

    const QSize with_lists = t.tab->sizeHint();
    for (QWidget* control : std::initializer_list<QWidget*>{t.tab->admins_button->parentWidget(),
                                                           t.tab->exclusive_join_check})
        control->hide();
    t.tab->layout()->activate();
    EXPECT_EQ(t.tab->sizeHint().height(), with_lists.height());
    EXPECT_EQ(t.tab->sizeHint().width(), with_lists.width());
}

// The switches that are off unless the file says "true": the whitelist's and
// the start with the tool.
TEST(ServerTab, OffByDefaultSwitchesReachTheStoreAndAreSavedWithTheRest) {
    struct Case {
        QCheckBox* ServerTab::* check;
        ConfigKey key;
        QString text;
    };
    const Case cases[] = {
        {&ServerTab::exclusive_join_check, ConfigKey::ExclusiveJoin, QStringLiteral("仅允许白名单玩家加入")},
        {&ServerTab::auto_start_check, ConfigKey::AutoStartServer,
         QStringLiteral("启动 Quorvane 时自动启动服务器")},
    };
    for (const Case& c : cases) {
        const QString name = config_name(c.key);
        SCOPED_TRACE(name.toStdString());
        TempAppDir dir;
        dir.write(QStringLiteral("utils/config.json"),
                  QStringLiteral(R"({"%1": "true"})").arg(name).toUtf8());
        Tab t(dir, load_config(dir.context.paths.config_file));
        QCheckBox* check = t.tab->*c.check;
        EXPECT_EQ(check->text(), c.text);
        EXPECT_TRUE(check->isChecked());
        check->click();
        EXPECT_EQ(t.store.value(c.key), QStringLiteral("false"));
        check->click();
        EXPECT_EQ(t.store.value(c.key), QStringLiteral("true"));
        EXPECT_EQ(t.tab->values()[name], QStringLiteral("true"));

        t.tab->save_config_wrapper();
        EXPECT_TRUE(dir.read(QStringLiteral("utils/config.json"))
                        .contains(QStringLiteral("\"%1\": \"true\"").arg(name).toUtf8()));
        // Off unless the file says "true".
        const ToolConfig odd = {{name, QStringLiteral("yes")}};
        for (const ToolConfig& off : {ToolConfig{}, odd})
            EXPECT_FALSE((Tab(dir, off).tab->*c.check)->isChecked());
    }
}

// Below the crash restart's switch, beside the action buttons.
TEST(ServerTab, TheStartWithTheToolSitsBelowTheCrashRestart) {
    TempAppDir dir;
    Tab t(dir);
    t.page.show();
    EXPECT_TRUE(t.tab->auto_start_check->isVisible());
    const QPoint restart = t.tab->auto_restart_check->mapTo(t.tab, QPoint());
    const QPoint start = t.tab->auto_start_check->mapTo(t.tab, QPoint());
    EXPECT_EQ(start.x(), restart.x());
    EXPECT_GE(start.y(), restart.y() + t.tab->auto_restart_check->height());
    EXPECT_LE(start.y() + t.tab->auto_start_check->height(),
              t.tab->rcon_command_edit->geometry().top());
    // The columns above keep their places, and the tab fits the 900 pixels
    // the window gives it beside the list.
    EXPECT_LE(t.tab->sizeHint().width(), 900);
    const QPoint certs = t.tab->install_certs_button->mapTo(t.tab, QPoint());
    t.tab->auto_start_check->hide();
    t.tab->layout()->activate();
    EXPECT_EQ(t.tab->install_certs_button->mapTo(t.tab, QPoint()), certs);
}

TEST(ServerTab, DefaultsShowAndReadBackUnchanged) {
    TempAppDir dir;
    Tab t(dir, load_config(dir.context.paths.config_file));
    EXPECT_EQ(t.tab->map_combobox->currentText(), QStringLiteral("孤岛 (TheIsland_WP)"));
    EXPECT_EQ(t.tab->session_edit->text(), QStringLiteral("QLX"));
    EXPECT_EQ(t.tab->port_edit->text(), QStringLiteral("7777"));
    EXPECT_EQ(t.tab->query_port_edit->text(), QStringLiteral("8888"));
    EXPECT_EQ(t.tab->rcon_port_edit->text(), QStringLiteral("9999"));
    EXPECT_EQ(t.tab->server_password_edit->text(), QString());
    EXPECT_EQ(t.tab->admin_password_edit->text(), QString());
    EXPECT_EQ(t.tab->max_players_edit->text(), QStringLiteral("70"));
    EXPECT_EQ(t.tab->mods_edit->text(), QStringLiteral("请输入模组ID例如：12345,22333  用英文逗号分隔"));
    EXPECT_EQ(text_colour(t.tab->mods_edit), GREY);
    EXPECT_EQ(t.tab->values(), tab_defaults());
}

TEST(ServerTab, MissingKeysGetFallbacksAndPresentOnesShowAsTheyAre) {
    TempAppDir dir;
    const ToolConfig partial = {{QStringLiteral("map"), QStringLiteral("Ragnarok_WP")},
                                {QStringLiteral("session_name"), QString()},
                                {QStringLiteral("port"), QStringLiteral("abc ")},
                                {QStringLiteral("mods"), QStringLiteral("12345")},
                                {QStringLiteral("extra"), QStringLiteral("dropped")}};
    Tab t(dir, partial);
    EXPECT_EQ(t.tab->map_combobox->currentText(), QStringLiteral("仙境 (Ragnarok_WP)"));
    EXPECT_EQ(t.tab->session_edit->text(), QString());
    EXPECT_EQ(t.tab->mods_edit->text(), QStringLiteral("12345"));
    EXPECT_EQ(text_colour(t.tab->mods_edit), BLACK);

    ToolConfig expected = tab_defaults();
    expected[QStringLiteral("map")] = QStringLiteral("Ragnarok_WP");
    expected[QStringLiteral("session_name")] = QString();
    expected[QStringLiteral("port")] = QStringLiteral("abc ");
    expected[QStringLiteral("mods")] = QStringLiteral("12345");
    EXPECT_EQ(t.tab->values(), expected);
}

TEST(ServerTab, MapTextBecomesAMapIdOnlyWhenItIsExactlyADisplayName) {
    TempAppDir dir;
    Tab t(dir, {{QStringLiteral("map"), QStringLiteral("Custom_WP")}});
    EXPECT_EQ(t.tab->map_combobox->currentText(), QStringLiteral("Custom_WP"));
    EXPECT_EQ(t.tab->values()[QStringLiteral("map")], QStringLiteral("Custom_WP"));

    t.tab->map_combobox->setCurrentIndex(4);
    EXPECT_EQ(t.tab->values()[QStringLiteral("map")], QStringLiteral("Ragnarok_WP"));

    const std::pair<QString, QString> typed[] = {
        {QStringLiteral("Ragnarok_WP"), QStringLiteral("Ragnarok_WP")},
        {QStringLiteral("仙境  (Ragnarok_WP)"), QStringLiteral("仙境  (Ragnarok_WP)")},
        {QStringLiteral("仙境 (ragnarok_wp)"), QStringLiteral("仙境 (ragnarok_wp)")},
        {QStringLiteral(" 仙境 (Ragnarok_WP)"), QStringLiteral(" 仙境 (Ragnarok_WP)")},
        // No completion: what is typed is what is stored.
        {QStringLiteral("Astraeos"), QStringLiteral("Astraeos")},
        {QStringLiteral("焦土 (ScorchedEarth_WP)"), QStringLiteral("ScorchedEarth_WP")},
    };
    for (const auto& [text, map_id] : typed) {
        SCOPED_TRACE(text.toStdString());
        type_into_map(t.tab, text);
        QTest::keyClick(t.tab->map_combobox->lineEdit(), Qt::Key_Return);
        EXPECT_EQ(t.tab->map_combobox->currentText(), text);
        EXPECT_EQ(t.tab->values()[QStringLiteral("map")], map_id);
    }
    EXPECT_EQ(t.tab->map_combobox->count(), 9);
}

TEST(ServerTab, TheWheelDoesNotChangeTheMap) {
    TempAppDir dir;
    Tab t(dir);
    t.page.show();
    for (const int delta : {-120, 120, -120}) {
        QWheelEvent wheel(QPointF(5, 5), t.tab->map_combobox->mapToGlobal(QPointF(5, 5)), {},
                          QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(t.tab->map_combobox, &wheel);
    }
    EXPECT_EQ(t.tab->map_combobox->currentIndex(), 0);
    EXPECT_EQ(t.tab->map_combobox->currentText(), QStringLiteral("孤岛 (TheIsland_WP)"));
}

TEST(ServerTab, ModsPlaceholderFollowsTheFocus) {
    TempAppDir dir;
    Tab t(dir);
    QLineEdit* mods = t.tab->mods_edit;

    focus(mods, QEvent::FocusIn);
    EXPECT_EQ(mods->text(), QString());
    EXPECT_EQ(text_colour(mods), BLACK);
    focus(mods, QEvent::FocusOut);
    EXPECT_EQ(mods->text(), mods_placeholder);
    EXPECT_EQ(text_colour(mods), GREY);

    // The edit's context menu takes the focus only for a moment.
    focus(mods, QEvent::FocusIn);
    focus(mods, QEvent::FocusOut, Qt::PopupFocusReason);
    EXPECT_EQ(mods->text(), QString());

    mods->setText(QStringLiteral("   "));
    focus(mods, QEvent::FocusOut);
    focus(mods, QEvent::FocusIn);
    EXPECT_EQ(mods->text(), QStringLiteral("   "));
    EXPECT_EQ(t.tab->values()[QStringLiteral("mods")], QString());

    mods->setText(QStringLiteral("12345"));
    focus(mods, QEvent::FocusOut);
    focus(mods, QEvent::FocusIn);
    EXPECT_EQ(mods->text(), QStringLiteral("12345"));
}

TEST(ServerTab, ModsAreTrimmedAndEverythingElseIsKeptAsTyped) {
    TempAppDir dir;
    Tab t(dir);
    const std::pair<QString, QString> mods[] = {
        {mods_placeholder, QString()},
        {QStringLiteral(" \t12345,22333\u3000\u00A0\n"), QStringLiteral("12345,22333")},
        {QStringLiteral("\u200B12345\uFEFF"), QStringLiteral("\u200B12345\uFEFF")},
        {QStringLiteral("1, 2"), QStringLiteral("1, 2")},
        {QStringLiteral(" ") + mods_placeholder, mods_placeholder},
    };
    for (const auto& [typed, stored] : mods) {
        t.tab->mods_edit->setText(typed);
        EXPECT_EQ(t.tab->values()[QStringLiteral("mods")], stored);
    }
    t.tab->session_edit->setText(QStringLiteral("  方舟 一号 "));
    t.tab->port_edit->setText(QStringLiteral("77 77\t"));
    t.tab->admin_password_edit->setText(QStringLiteral(" secret "));
    const ToolConfig config = t.tab->values();
    EXPECT_EQ(config[QStringLiteral("session_name")], QStringLiteral("  方舟 一号 "));
    EXPECT_EQ(config[QStringLiteral("port")], QStringLiteral("77 77\t"));
    EXPECT_EQ(config[QStringLiteral("admin_password")], QStringLiteral(" secret "));
    EXPECT_EQ(config.keys(), tab_defaults().keys());
}

TEST(ServerTab, LongValuesAreNotCut) {
    TempAppDir dir;
    const QString long_mods = QStringLiteral("12345,").repeated(8000) + QStringLiteral("1");
    Tab t(dir, {{QStringLiteral("mods"), long_mods}, {QStringLiteral("session_name"), long_mods}});
    EXPECT_EQ(t.tab->values()[QStringLiteral("mods")], long_mods);
    EXPECT_EQ(t.tab->values()[QStringLiteral("session_name")], long_mods);
}

TEST(ServerTab, SaveWritesWhatTheTabShowsAndKeepsTheFields) {
    TempAppDir dir;
    dir.write(QStringLiteral("utils/config.json"),
              R"({"map": "Valguero_WP", "port": 7777, "max_players": null, "extra": "x"})");
    Tab t(dir, load_config(dir.context.paths.config_file));
    EXPECT_EQ(t.tab->port_edit->text(), QStringLiteral("7777"));
    EXPECT_EQ(t.tab->max_players_edit->text(), QStringLiteral("null"));
    t.tab->session_edit->setText(QStringLiteral("方舟 一号"));

    QTest::mouseClick(t.tab->save_button, Qt::LeftButton);
    ASSERT_EQ(dir.boxes.shown.size(), 1u);
    EXPECT_EQ(dir.boxes.shown[0].kind, Kind::Information);
    EXPECT_EQ(dir.boxes.shown[0].text, QStringLiteral("配置已保存"));
    EXPECT_EQ(t.tab->mods_edit->text(), mods_placeholder);

    const QByteArray expected =
        "{\r\n"
        "    \"map\": \"Valguero_WP\",\r\n"
        "    \"session_name\": \"\xE6\x96\xB9\xE8\x88\x9F \xE4\xB8\x80\xE5\x8F\xB7\",\r\n"
        "    \"port\": \"7777\",\r\n"
        "    \"query_port\": \"8888\",\r\n"
        "    \"rcon_port\": \"9999\",\r\n"
        "    \"server_password\": \"\",\r\n"
        "    \"admin_password\": \"\",\r\n"
        "    \"max_players\": \"null\",\r\n"
        "    \"mods\": \"\",\r\n"
        + CONFIG_JSON_DEFAULT_TAIL;
    EXPECT_EQ(dir.read(QStringLiteral("utils/config.json")), expected);
}

TEST(ServerTab, EveryEditReachesTheStoreAndTheCrashRestartBoxIsSavedWithTheRest) {
    TempAppDir dir;
    dir.write(QStringLiteral("utils/config.json"), R"({"auto_restart_on_crash": "false"})");
    Tab t(dir, load_config(dir.context.paths.config_file));
    EXPECT_EQ(t.tab->auto_restart_check->text(), QStringLiteral("崩溃后自动重启"));
    EXPECT_FALSE(t.tab->auto_restart_check->isChecked());
    EXPECT_FALSE(t.store.auto_restart_on_crash());

    QTest::keyClicks(t.tab->session_edit, QStringLiteral("X"));
    EXPECT_EQ(t.store.value(QStringLiteral("session_name")), QStringLiteral("QLXX"));
    t.tab->auto_restart_check->click();
    EXPECT_TRUE(t.store.auto_restart_on_crash());

    t.tab->save_config_wrapper();
    EXPECT_TRUE(dir.read(QStringLiteral("utils/config.json")).contains("\"auto_restart_on_crash\": \"true\""));
    // A file without the key turns the restarts on, as a new tool has them.
    EXPECT_TRUE(Tab(dir, {}).tab->auto_restart_check->isChecked());
}

// RCON logins have failed with such passwords; the operator may keep it all the same.
TEST(ServerTab, SavingAnAdminPasswordBeyondEnglishCharactersWarnsAndSaves) {
    const QString warning = QStringLiteral("管理员密码含有非英文字符，RCON 可能无法登录");
    const std::pair<QString, bool> cases[] = {
        {QStringLiteral("密码123"), true},
        {QStringLiteral("pässword"), true},
        {QStringLiteral("Ab1!~ {}\\\"'"), false},
        {QString(), false},
    };
    for (const auto& [password, warns] : cases) {
        SCOPED_TRACE(password.toStdString());
        TempAppDir dir;
        dir.write(QStringLiteral("utils/config.json"), "{}");
        Tab t(dir, load_config(dir.context.paths.config_file));
        t.tab->admin_password_edit->setText(password);
        QTest::mouseClick(t.tab->save_button, Qt::LeftButton);
        EXPECT_EQ(dir.log_lines.contains(warning), warns);
        ASSERT_EQ(dir.boxes.shown.size(), 1u);
        EXPECT_EQ(dir.boxes.shown[0].text, QStringLiteral("配置已保存"));
        EXPECT_EQ(load_config(dir.context.paths.config_file).value(QStringLiteral("admin_password")), password);
    }
}

TEST(ServerTab, AFailedSaveKeepsWhatWasTyped) {
    TempAppDir dir;
    Tab t(dir);
    t.tab->session_edit->setText(QStringLiteral("typed"));
    t.tab->save_config_wrapper();
    ASSERT_EQ(dir.boxes.shown.size(), 1u);
    EXPECT_EQ(dir.boxes.shown[0].kind, Kind::Error);
    EXPECT_TRUE(dir.boxes.shown[0].text.startsWith(QStringLiteral("保存配置失败：")));
    EXPECT_EQ(t.tab->session_edit->text(), QStringLiteral("typed"));
}

TEST(ServerTab, CreatingAClusterFillsANewIdAndTheFolderBesideTheServersAndEditsReachTheStore) {
    TempAppDir dir;
    dir.write(QStringLiteral("utils/config.json"), "{}");
    Tab t(dir);
    EXPECT_EQ(t.tab->cluster_id_edit->text(), QString());
    EXPECT_EQ(t.tab->cluster_dir_edit->text(), QString());

    QTest::mouseClick(t.tab->create_cluster_button, Qt::LeftButton);
    const QString id = t.tab->cluster_id_edit->text();
    EXPECT_EQ(id.size(), 16);
    EXPECT_EQ(t.tab->cluster_dir_edit->text(),
              QDir::toNativeSeparators(dir.context.paths.app_dir + QStringLiteral("/cluster")));
    EXPECT_EQ(t.store.value(QStringLiteral("cluster_id")), id);
    EXPECT_EQ(t.store.value(QStringLiteral("cluster_dir")), t.tab->cluster_dir_edit->text());
    EXPECT_TRUE(dir.boxes.shown.empty());
    // Another cluster each time.
    QTest::mouseClick(t.tab->create_cluster_button, Qt::LeftButton);
    EXPECT_NE(t.tab->cluster_id_edit->text(), id);

    QTest::keyClicks(t.tab->cluster_id_edit, QStringLiteral("Z"));
    EXPECT_TRUE(t.store.value(QStringLiteral("cluster_id")).endsWith(u'Z'));
    t.tab->save_config_wrapper();
    EXPECT_TRUE(dir.read(QStringLiteral("utils/config.json"))
                    .contains("\"cluster_id\": \"" + t.tab->cluster_id_edit->text().toUtf8() + "\""));
}

TEST(ServerTab, JoiningAClusterTakesBothValuesOfTheChosenServerWithACluster) {
    TempAppDir dir;
    Tab t(dir);
    int asked = 0;
    t.tab->set_cluster_choices([&] {
        ++asked;
        return std::vector<ClusterChoice>{
            {QStringLiteral("孤岛"), QStringLiteral("IslandCluster01"), QStringLiteral(R"(\\nas\ark\cluster)")},
            {QStringLiteral("焦土"), QString(), QString()},
            {QStringLiteral("仙境"), QStringLiteral("other"), QStringLiteral(R"(D:\ARK\其他 集群)")},
        };
    });

    dir.boxes.choices = {1, std::nullopt};
    QTest::mouseClick(t.tab->join_cluster_button, Qt::LeftButton);
    ASSERT_EQ(dir.boxes.shown.size(), 1u);
    EXPECT_EQ(dir.boxes.shown[0].kind, Kind::Choice);
    EXPECT_EQ(dir.boxes.shown[0].title, QStringLiteral("加入集群"));
    EXPECT_EQ(dir.boxes.offered_items[0], (QStringList{QStringLiteral("孤岛"), QStringLiteral("仙境")}));
    EXPECT_EQ(t.tab->cluster_id_edit->text(), QStringLiteral("other"));
    EXPECT_EQ(t.tab->cluster_dir_edit->text(), QStringLiteral(R"(D:\ARK\其他 集群)"));
    EXPECT_EQ(t.store.value(QStringLiteral("cluster_dir")), QStringLiteral(R"(D:\ARK\其他 集群)"));

    // Cancelled: the fields stay; the list is asked for again each time.
    QTest::mouseClick(t.tab->join_cluster_button, Qt::LeftButton);
    EXPECT_EQ(dir.boxes.shown.size(), 2u);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(t.tab->cluster_id_edit->text(), QStringLiteral("other"));
}

TEST(ServerTab, JoiningWithNoOtherClusterSaysSoAndAsksNothing) {
    TempAppDir dir;
    for (const bool provider : {false, true}) {
        Tab t(dir);
        if (provider)
            t.tab->set_cluster_choices([] { return std::vector<ClusterChoice>{{QStringLiteral("焦土"), {}, {}}}; });
        dir.boxes.shown.clear();
        QTest::mouseClick(t.tab->join_cluster_button, Qt::LeftButton);
        ASSERT_EQ(dir.boxes.shown.size(), 1u);
        EXPECT_EQ(dir.boxes.shown[0].kind, Kind::Information);
        EXPECT_EQ(dir.boxes.shown[0].text, QStringLiteral("没有已设置集群的其他服务器"));
        EXPECT_EQ(t.tab->cluster_id_edit->text(), QString());
    }
}

}  // namespace
