/*
 * Builds a server tab over a configuration store in a temporary folder and checks what it shows,
 * what it stores and what it asks its owner for. Values go from the file or from preset texts into
 * the store, from there into the fields when the tab is built, and back into the store on each
 * edit; saving then writes the store's texts to the file. Preset texts and files therefore have to
 * be in place before the tab is built. Many tests guard the difference between a default that is
 * merely shown and a text that is stored. Others check layout, accessibility and the signals
 * behind the buttons.
 */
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
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "core/config/config_store.h"
#include "core/config/map_options.h"
#include "core/server/steamcmd_lock.h"
#include "core/servers/server.h"
#include "support/golden_config.h"
#include "support/system_kind.h"
#include "support/temp_app_dir.h"
#include "ui/named_child.h"

namespace {

using Kind = RecordingMessageBoxes::Kind;

// A server tab filling a page of its own, as its owner adds it, over a
// server in `dir` whose configuration (read from the folder's config.json)
// holds `texts` when the tab is built.
struct Tab {
    // The preset texts go into the store before the tab is built, because the tab fills its fields
    // at that moment. They take the place of what the folder's file says for the same keys.
    explicit Tab(TempAppDir& dir, std::initializer_list<std::pair<ConfigKey, QString>> texts = {})
        : server(dir.context, dir.context.paths, steamcmd), store(server.config_store()) {
        for (const auto& [key, text] : texts) store.set_text(key, text);
        tab = new ServerTab(server.context(), dir.boxes, store);
        auto* layout = new QVBoxLayout(&page);
        // Without margins the tab fills the page completely, as the layout tests expect. Adding it
        // to the layout also makes the page its parent, which then deletes it.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(tab);
    }
    QLineEdit* edit(const char* name) const { return named<QLineEdit>(tab, name); }
    QSpinBox* spin(const char* name) const { return named<QSpinBox>(tab, name); }
    QCheckBox* check(const char* name) const { return named<QCheckBox>(tab, name); }
    QPushButton* button(const char* name) const { return named<QPushButton>(tab, name); }
    QComboBox* map() const { return named<QComboBox>(tab, "map_combobox"); }

    SteamcmdLock steamcmd;
    Server server;
    // Refers into `server`, so it is declared after it. The page, and the tab with it, is
    // destroyed before both, so the tab does not outlive the store it writes to.
    ConfigStore& store;
    QWidget page;
    ServerTab* tab = nullptr;
};

const QString MODS_HINT = QStringLiteral("请输入模组ID例如：12345,22333  用英文逗号分隔");

// Types character by character, as the keyboard would (also Chinese).
void type_into_map(QComboBox* map, const QString& text) {
    // Sends key events that carry the character as text with an unknown key, so that characters
    // without a key code of their own arrive too. The line is cleared first, and each event is
    // handled before the next one is sent.
    QLineEdit* edit = map->lineEdit();
    edit->clear();
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
    }
}

// A delta of 120 is one notch of an ordinary wheel, and a negative one turns it towards the user.
// The event goes straight to the widget, whether or not the pointer is over it.
void turn_wheel(QWidget* widget, int delta) {
    QWheelEvent wheel(QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)), {}, QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
}

TEST(ServerTab, HasEveryFieldNamedByItsLabel) {
    TempAppDir dir;
    Tab t(dir);
    const std::pair<QString, QWidget*> fields[] = {
        {QStringLiteral("地图"), t.map()},
        {QStringLiteral("服务器名称"), t.edit("session_entry")},
        {QStringLiteral("游戏端口Port"), t.spin("port_entry")},
        {QStringLiteral("查询QueryPort"), t.spin("query_port_entry")},
        {QStringLiteral("RCONPort"), t.spin("rcon_port_entry")},
        {QStringLiteral("服务器密码"), t.edit("server_password_entry")},
        {QStringLiteral("管理员密码"), t.edit("admin_password_entry")},
        {QStringLiteral("最大人数"), t.edit("max_players_entry")},
        {QStringLiteral("Mods"), t.edit("mods_entry")},
        {QStringLiteral("集群ID"), t.edit("cluster_id_entry")},
        {QStringLiteral("集群文件夹"), t.edit("cluster_dir_entry")},
    };
    const QList<QLabel*> labels = t.tab->findChildren<QLabel*>();
    for (const auto& [name, field] : fields) {
        SCOPED_TRACE(name.toStdString());
        // Searches from the field to its label, so a label with the right text that is not tied to
        // the field by its buddy does not count. The buddy is also what gives assistive tools the
        // relation checked below.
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
        // A combo box's name is its text on Linux, and a spin box's its
        // value, where the relation names them.
        if (qobject_cast<QLineEdit*>(field)) {
            EXPECT_EQ(accessible->text(QAccessible::Name), name);
        }
    }
    // Both passwords are hidden while they are typed; an ordinary field is checked beside them for
    // contrast.
    EXPECT_EQ(t.edit("server_password_entry")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(t.edit("admin_password_entry")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(t.edit("session_entry")->echoMode(), QLineEdit::Normal);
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
    for (int i = 0; i < t.map()->count(); ++i) shown << t.map()->itemText(i);
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(t.map()->isEditable());
    ASSERT_EQ(MAP_OPTIONS.size(), 9);
    // Other tests rely on this position: they select index 4 and expect this map id.
    EXPECT_EQ(MAP_OPTIONS[4].map_id, QStringLiteral("Ragnarok_WP"));
}

TEST(ServerTab, HasTheButtonsAndEmptyReadoutLinesInTheSubduedColour) {
    TempAppDir dir;
    Tab t(dir);
    const std::pair<const char*, QString> buttons[] = {
        {"install_certs_button", QStringLiteral("安装证书")},
        {"cert_help_button", QStringLiteral("?")},
        {"save_button", QStringLiteral("保存配置")},
        {"update_button", QStringLiteral("下载/更新")},
        {"start_button", QStringLiteral("启动")},
        {"stop_button", QStringLiteral("停止")},
        {"restart_button", QStringLiteral("重启")},
        {"create_cluster_button", QStringLiteral("创建集群")},
        {"join_cluster_button", QStringLiteral("加入集群")},
        {"rcon_send_button", QStringLiteral("发送")},
        {"save_world_button", QStringLiteral("保存世界")},
        {"broadcast_button", QStringLiteral("广播")},
    };
    for (const auto& [name, text] : buttons) {
        EXPECT_EQ(t.button(name)->text(), text) << name;
        EXPECT_TRUE(t.button(name)->isEnabled()) << name;
    }
    // These lines are empty in a new tab, and other code gets at them through the accessors
    // compared below.
    for (QLabel* line : {t.tab->steamcmd_size_line(), t.tab->system_usage_line()}) {
        EXPECT_TRUE(line->text().isEmpty());
        EXPECT_EQ(line->font().pointSize(), 9);
        EXPECT_EQ(line->foregroundRole(), QPalette::PlaceholderText);
    }
    // The accessor and the object name have to lead to the same widget, since callers use either.
    EXPECT_EQ(t.tab->steamcmd_size_line(), named<QLabel>(t.tab, "steamcmd_size_label"));
    EXPECT_EQ(t.tab->system_usage_line(), named<QLabel>(t.tab, "system_info_label"));
    EXPECT_EQ(t.tab->status_line(), named<QLabel>(t.tab, "server_status_label"));
}

// Each button asks for its action once; the console's line goes as typed,
// trimmed, and is cleared; an empty one asks nothing.
TEST(ServerTab, TheButtonsAskForTheirActions) {
    TempAppDir dir;
    Tab t(dir);
    // Pairs each button with the signal it has to raise, as a pointer to member, so that one loop
    // can spy on them all.
    const std::pair<const char*, void (ServerTab::*)()> requests[] = {
        {"start_button", &ServerTab::start_requested},
        {"stop_button", &ServerTab::stop_requested},
        {"restart_button", &ServerTab::restart_requested},
        {"update_button", &ServerTab::update_requested},
        {"save_world_button", &ServerTab::save_world_requested},
        {"broadcast_button", &ServerTab::broadcast_requested},
        {"install_certs_button", &ServerTab::install_certs_requested},
        {"cert_help_button", &ServerTab::cert_help_requested},
        {"firewall_button", &ServerTab::firewall_rule_requested},
        {"admins_button", &ServerTab::admins_requested},
        {"whitelist_button", &ServerTab::whitelist_requested},
    };
    for (const auto& [name, request] : requests) {
        QSignalSpy spy(t.tab, request);
        t.button(name)->click();
        // Exactly one: a button connected twice would ask twice.
        EXPECT_EQ(spy.count(), 1) << name;
    }
    QSignalSpy commands(t.tab, &ServerTab::console_command_entered);
    // Typed with white space on both sides and sent with Return; the second command goes through
    // the button, so both ways of sending are covered.
    QTest::keyClicks(t.edit("rcon_command_entry"), QStringLiteral("  ListPlayers "));
    QTest::keyClick(t.edit("rcon_command_entry"), Qt::Key_Return);
    t.edit("rcon_command_entry")->setText(QStringLiteral("   "));
    t.button("rcon_send_button")->click();
    // Still one: the line of blanks asked for nothing, and it is left in the edit below, as a line
    // is cleared just when it is sent.
    ASSERT_EQ(commands.count(), 1);
    EXPECT_EQ(commands[0][0].toString(), QStringLiteral("ListPlayers"));
    EXPECT_EQ(t.edit("rcon_command_entry")->text(), QStringLiteral("   "));
}

// Only Windows has the prompt that the firewall's rule needs.
TEST(ServerTab, TheFirewallButtonSitsAboveTheCertificatesAndOnlyOnWindows) {
    TempAppDir dir;
    Tab t(dir);
    // Visibility and geometry mean something only once the page is shown and laid out, so the
    // layout tests show it first.
    t.page.show();
    QPushButton* button = t.button("firewall_button");
    EXPECT_EQ(button->text(), QStringLiteral("添加防火墙规则"));
    EXPECT_EQ(button->isVisible(), on_windows());
    if (on_windows()) {
        const QRect certs = t.button("install_certs_button")->geometry();
        EXPECT_EQ(button->geometry().left(), certs.left());
        EXPECT_LT(button->geometry().bottom(), certs.top());
        // The upper bound for its place: the button's lower edge lies below the top of the player
        // limit's field, so it sits beside the last fields and not higher up.
        EXPECT_GT(button->geometry().bottom(), t.edit("max_players_entry")->geometry().top());
    }
}

// The player lists' controls sit in cells the fields' column leaves free,
// beside the fields and above the firewall's button.
TEST(ServerTab, ThePlayerListsSitBesideTheFieldsAndMakeTheTabNoTaller) {
    TempAppDir dir;
    Tab t(dir);
    t.page.show();
    const std::pair<QAbstractButton*, QString> controls[] = {
        {t.button("admins_button"), QStringLiteral("管理员列表")},
        {t.button("whitelist_button"), QStringLiteral("白名单")},
        {t.check("exclusive_join_check"), QStringLiteral("仅允许白名单玩家加入")},
    };
    for (const auto& [control, text] : controls) {
        EXPECT_EQ(control->text(), text);
        EXPECT_TRUE(control->isVisible());
        // These controls may sit inside a container, where their own geometry is relative to that
        // container. Mapping to the tab gives coordinates that compare with the fields'.
        EXPECT_GT(control->mapTo(t.tab, QPoint()).x(), t.edit("session_entry")->geometry().right());
        EXPECT_LT(control->mapTo(t.tab, QPoint()).y(), t.edit("max_players_entry")->geometry().top());
    }
    EXPECT_EQ(t.button("admins_button")->mapTo(t.tab, QPoint()).y(),
              t.button("whitelist_button")->mapTo(t.tab, QPoint()).y());

    // The size the tab asks for with the controls is compared with the size without them: equal
    // values mean that they use space which was there anyway.
    const QSize with_lists = t.tab->sizeHint();
    // The two buttons are hidden through their common parent, so that the container's own spacing
    // goes as well.
    for (QWidget* control : std::initializer_list<QWidget*>{t.button("admins_button")->parentWidget(),
                                                            t.check("exclusive_join_check")})
        control->hide();
    // Recomputes the layout at once; otherwise the new size hint would wait for the event loop.
    t.tab->layout()->activate();
    EXPECT_EQ(t.tab->sizeHint().height(), with_lists.height());
    EXPECT_EQ(t.tab->sizeHint().width(), with_lists.width());
}

// The ports' boxes take the width of the column of fields, which the widest
// of them sets, rather than a width of their own.
TEST(ServerTab, ThePortBoxesFillTheColumnOfFields) {
    TempAppDir dir;
    Tab t(dir);
    t.page.show();
    const QRect session = t.edit("session_entry")->geometry();
    const QRect map = t.map()->geometry();
    for (const char* name : {"port_entry", "query_port_entry", "rcon_port_entry"}) {
        const QRect port = t.spin(name)->geometry();
        // The column's edges are taken from the map chooser and the name's field: the leftmost
        // left edge and the rightmost right edge. A port box with a width of its own would end
        // short of that.
        EXPECT_EQ(port.left(), std::min(map.left(), session.left())) << name;
        EXPECT_EQ(port.right(), std::max(map.right(), session.right())) << name;
        // The limits keep 0 and anything above 65535 out of the box, so a stored text beyond them
        // needs the special handling tested further down.
        EXPECT_EQ(t.spin(name)->minimum(), 1);
        EXPECT_EQ(t.spin(name)->maximum(), 65535);
    }
}

// The switches that are off unless the file says "true": the whitelist's and
// the start with the tool.
TEST(ServerTab, OffByDefaultSwitchesReachTheStoreAndAreSavedWithTheRest) {
    const struct {
        const char* check;
        ConfigKey key;
        QString text;
    } cases[] = {
        {"exclusive_join_check", ConfigKey::ExclusiveJoin, QStringLiteral("仅允许白名单玩家加入")},
        {"auto_start_check", ConfigKey::AutoStartServer, QStringLiteral("启动 Quorvane 时自动启动服务器")},
    };
    for (const auto& c : cases) {
        const QString name = config_name(c.key);
        SCOPED_TRACE(name.toStdString());
        TempAppDir dir;
        // The member's name comes from the key, so the file and the store are sure to speak of the
        // same setting.
        dir.write(QStringLiteral("utils/config.json"),
                  QStringLiteral(R"({"%1": "true"})").arg(name).toUtf8());
        Tab t(dir);
        QCheckBox* check = t.check(c.check);
        EXPECT_EQ(check->text(), c.text);
        EXPECT_TRUE(check->isChecked());
        // Off and on again: both directions have to reach the store as the words "false" and
        // "true", and the switch ends as it began, ready for the save.
        check->click();
        EXPECT_EQ(t.store.text(c.key), QStringLiteral("false"));
        check->click();
        EXPECT_EQ(t.store.text(c.key), QStringLiteral("true"));

        t.tab->save_config();
        EXPECT_TRUE(dir.read(QStringLiteral("utils/config.json"))
                        .contains(QStringLiteral("\"%1\": \"true\"").arg(name).toUtf8()));
        // Off unless the file says "true".
        for (const QString& off : {QStringLiteral("false"), QStringLiteral("yes"), QString()})
            EXPECT_FALSE(Tab(dir, {{c.key, off}}).check(c.check)->isChecked()) << off.toStdString();
    }
}

// Below the crash restart's switch, beside the action buttons.
TEST(ServerTab, TheStartWithTheToolSitsBelowTheCrashRestart) {
    TempAppDir dir;
    Tab t(dir);
    t.page.show();
    QCheckBox* auto_start = t.check("auto_start_check");
    QCheckBox* auto_restart = t.check("auto_restart_check");
    EXPECT_TRUE(auto_start->isVisible());
    const QPoint restart = auto_restart->mapTo(t.tab, QPoint());
    const QPoint start = auto_start->mapTo(t.tab, QPoint());
    EXPECT_EQ(start.x(), restart.x());
    // Starts at or below the lower edge of the crash restart's box, not merely below its top, so
    // that the two do not overlap.
    EXPECT_GE(start.y(), restart.y() + auto_restart->height());
    EXPECT_LE(start.y() + auto_start->height(), t.edit("rcon_command_entry")->geometry().top());
    // The columns above keep their places, and the tab fits the 900 pixels
    // the window gives it beside the list.
    EXPECT_LE(t.tab->sizeHint().width(), 900);
    const QPoint certs = t.button("install_certs_button")->mapTo(t.tab, QPoint());
    // Hiding the switch must not move the certificates' button, which shows that the row it adds
    // pushes nothing above it aside.
    auto_start->hide();
    t.tab->layout()->activate();
    EXPECT_EQ(t.button("install_certs_button")->mapTo(t.tab, QPoint()), certs);
}

TEST(ServerTab, DefaultsShowAndNothingChangesInTheStore) {
    TempAppDir dir;
    Tab t(dir);
    EXPECT_EQ(t.map()->currentText(), QStringLiteral("孤岛 (TheIsland_WP)"));
    EXPECT_EQ(t.edit("session_entry")->text(), QStringLiteral("QLX"));
    EXPECT_EQ(t.spin("port_entry")->text(), QStringLiteral("7777"));
    EXPECT_EQ(t.spin("query_port_entry")->text(), QStringLiteral("8888"));
    EXPECT_EQ(t.spin("rcon_port_entry")->text(), QStringLiteral("9999"));
    EXPECT_EQ(t.edit("server_password_entry")->text(), QString());
    EXPECT_EQ(t.edit("admin_password_entry")->text(), QString());
    EXPECT_EQ(t.edit("max_players_entry")->text(), QStringLiteral("70"));
    EXPECT_EQ(t.edit("mods_entry")->text(), QString());
    EXPECT_EQ(t.edit("mods_entry")->placeholderText(), MODS_HINT);
    EXPECT_TRUE(t.check("auto_restart_check")->isChecked());
    EXPECT_FALSE(t.check("exclusive_join_check")->isChecked());
    EXPECT_FALSE(t.check("auto_start_check")->isChecked());
    // The defaults are shown without being stored: the store stays empty, so building a tab alone
    // does not turn an absent member into a set one.
    EXPECT_EQ(t.store.texts(), ConfigTexts());
    EXPECT_TRUE(dir.log_lines.isEmpty());
}

// A member the file lacks shows its default; one it holds shows as it is,
// even when empty.
TEST(ServerTab, MissingMembersShowTheirDefaultsAndPresentOnesShowAsTheyAre) {
    TempAppDir dir;
    dir.write(QStringLiteral("utils/config.json"),
              R"({"map": "Ragnarok_WP", "session_name": "", "mods": "12345", "rcon_port": "27020"})");
    // The file has an empty name and no port at all. The name therefore shows as empty and not as
    // "QLX", while the port shows its default 7777.
    Tab t(dir);
    EXPECT_EQ(t.map()->currentText(), QStringLiteral("仙境 (Ragnarok_WP)"));
    EXPECT_EQ(t.map()->currentIndex(), 4);
    EXPECT_EQ(t.edit("session_entry")->text(), QString());
    EXPECT_EQ(t.edit("mods_entry")->text(), QStringLiteral("12345"));
    EXPECT_EQ(t.spin("port_entry")->value(), 7777);
    EXPECT_EQ(t.spin("rcon_port_entry")->value(), 27020);
    EXPECT_EQ(t.edit("max_players_entry")->text(), QStringLiteral("70"));
}

// A hand-edited port that is no number in 1-65535 cannot show in its box.
// The box shows the default and the log says so; the file's text stays in
// the store, so that a save does not replace it behind the operator's back
// and a start still refuses it, until the operator changes the box.
TEST(ServerTab, APortThatIsNoNumberShowsTheDefaultAndStaysUntilTheBoxIsChanged) {
    TempAppDir dir;
    // Creates the utils folder that the save below writes into. The file itself is empty and is
    // not the configuration.
    dir.write(QStringLiteral("utils/.keep"), "");
    // Two ways of not being a port: text that is no number, with a blank at its end, and an empty
    // text, which counts as set and so is reported too.
    Tab t(dir, {{ConfigKey::Port, QStringLiteral("abc ")}, {ConfigKey::QueryPort, QString()}});
    EXPECT_EQ(t.spin("port_entry")->value(), 7777);
    EXPECT_EQ(t.spin("query_port_entry")->value(), 8888);
    // The original text is quoted in the message, so the trailing blank and the empty text can be
    // seen. Building the tab logs one line for each such port.
    EXPECT_EQ(dir.log_lines, (QStringList{
                                 QStringLiteral("配置中的游戏端口Port \"abc \" 不是 1-65535 "
                                                "之间的整数，输入框显示默认值 7777，修改该项后才会替换原值"),
                                 QStringLiteral("配置中的查询QueryPort \"\" 不是 1-65535 "
                                                "之间的整数，输入框显示默认值 8888，修改该项后才会替换原值"),
                             }));
    EXPECT_EQ(t.store.text(ConfigKey::Port), QStringLiteral("abc "));
    // The box shows 7777, but the settings a start would use hold no port, so the shown default
    // does not pass for the operator's choice.
    EXPECT_EQ(t.store.settings().port, std::nullopt);
    t.tab->save_config();
    // The save writes the store's text, blank included, and not the number in the box.
    EXPECT_TRUE(dir.read(QStringLiteral("utils/config.json")).contains("\"port\": \"abc \""));

    // The first change of the box replaces the text in the store, and from then on both agree.
    t.spin("port_entry")->setValue(7778);
    EXPECT_EQ(t.store.text(ConfigKey::Port), QStringLiteral("7778"));
    EXPECT_EQ(t.store.settings().port, 7778);
}

// The operator types a port as in any field; the box takes digits only, up to 65535.
TEST(ServerTab, APortBoxTakesWhatTheOperatorTypes) {
    TempAppDir dir;
    Tab t(dir);
    QSpinBox* port = t.spin("port_entry");
    // Selects the default first, so that the typed digits replace it and are not added to it.
    port->selectAll();
    QTest::keyClicks(port, QStringLiteral("27015"));
    EXPECT_EQ(t.store.text(ConfigKey::Port), QStringLiteral("27015"));
    // After 27015 another digit would give 270159, which is beyond the limit, and "x" is no digit,
    // so both keys are refused and the store stays as it was.
    QTest::keyClicks(port, QStringLiteral("9x"));
    EXPECT_EQ(port->text(), QStringLiteral("27015"));
    EXPECT_EQ(t.store.text(ConfigKey::Port), QStringLiteral("27015"));
    port->selectAll();
    QTest::keyClicks(port, QStringLiteral("65536"));
    // The first four digits are taken and the last is refused, since 65536 is one too many. What
    // remains is 6553, and the store holds it already, as it follows the box key by key.
    EXPECT_EQ(port->text(), QStringLiteral("6553"));
    EXPECT_EQ(t.store.text(ConfigKey::Port), QStringLiteral("6553"));
}

TEST(ServerTab, MapTextBecomesAMapIdOnlyWhenItIsExactlyADisplayName) {
    TempAppDir dir;
    // A map outside the list is shown and kept as it is; the chooser does not fall back to its
    // first entry.
    Tab t(dir, {{ConfigKey::Map, QStringLiteral("Custom_WP")}});
    EXPECT_EQ(t.map()->currentText(), QStringLiteral("Custom_WP"));
    EXPECT_EQ(t.store.text(ConfigKey::Map), QStringLiteral("Custom_WP"));

    t.map()->setCurrentIndex(4);
    EXPECT_EQ(t.store.text(ConfigKey::Map), QStringLiteral("Ragnarok_WP"));

    // Only the last pair equals a display name, so only that one is turned into an id. A doubled
    // blank, other letter case or a leading blank is enough to keep the text as typed.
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
        type_into_map(t.map(), text);
        // Return is where an editable combo box would normally add the text to its list or
        // complete it, so the checks come after it.
        QTest::keyClick(t.map()->lineEdit(), Qt::Key_Return);
        EXPECT_EQ(t.map()->currentText(), text);
        EXPECT_EQ(t.store.text(ConfigKey::Map), map_id);
    }
    // The list still has its nine maps: none of the typed texts was added as an entry.
    EXPECT_EQ(t.map()->count(), 9);
}

// The turn scrolls the window instead.
TEST(ServerTab, TheWheelChangesNeitherTheMapNorAPort) {
    TempAppDir dir;
    Tab t(dir);
    t.page.show();
    // The turns do not cancel out. If the wheel worked, the map would go to index 1, back to 0 and
    // to 1 again, and the port would end at 7776, so the checks below would notice.
    for (const int delta : {-120, 120, -120}) {
        turn_wheel(t.map(), delta);
        turn_wheel(t.spin("port_entry"), delta);
    }
    EXPECT_EQ(t.map()->currentIndex(), 0);
    EXPECT_EQ(t.map()->currentText(), QStringLiteral("孤岛 (TheIsland_WP)"));
    EXPECT_EQ(t.spin("port_entry")->value(), 7777);
    EXPECT_EQ(t.store.texts(), ConfigTexts());
}

// The hint is the edit's placeholder: the focus changes nothing, and
// whatever is typed is the edit's text.
TEST(ServerTab, TheModsHintIsOnlyShownNeverHeld) {
    TempAppDir dir;
    Tab t(dir);
    QLineEdit* mods = t.edit("mods_entry");
    // Focus events are sent directly, so the result does not depend on whether the test's window
    // is active.
    for (const QEvent::Type type : {QEvent::FocusIn, QEvent::FocusOut, QEvent::FocusIn}) {
        QFocusEvent event(type, Qt::TabFocusReason);
        QApplication::sendEvent(mods, &event);
        EXPECT_EQ(mods->text(), QString());
    }
    EXPECT_EQ(mods->placeholderText(), MODS_HINT);
    QTest::keyClicks(mods, QStringLiteral("12345"));
    EXPECT_EQ(mods->text(), QStringLiteral("12345"));
    EXPECT_EQ(t.store.text(ConfigKey::Mods), QStringLiteral("12345"));
}

TEST(ServerTab, ModsAreTrimmedAndEverythingElseIsKeptAsTyped) {
    TempAppDir dir;
    Tab t(dir);
    // The ideographic and the no-break space count as white space and are trimmed; the zero-width
    // space and the byte order mark do not and stay. Blanks between two ids stay as well. Even the
    // hint's own text is stored when it is typed, since it is recognised by no comparison.
    const std::pair<QString, QString> mods[] = {
        {QStringLiteral(" \t12345,22333\u3000\u00A0\n"), QStringLiteral("12345,22333")},
        {QStringLiteral("\u200B12345\uFEFF"), QStringLiteral("\u200B12345\uFEFF")},
        {QStringLiteral("1, 2"), QStringLiteral("1, 2")},
        {QStringLiteral(" ") + MODS_HINT, MODS_HINT},
        {QStringLiteral("   "), QString()},
    };
    for (const auto& [typed, stored] : mods) {
        t.edit("mods_entry")->setText(typed);
        EXPECT_EQ(t.store.text(ConfigKey::Mods), stored);
    }
    // The other fields keep their outer blanks: a password or a name with a blank at its end is
    // stored exactly like that.
    t.edit("session_entry")->setText(QStringLiteral("  方舟 一号 "));
    t.edit("max_players_entry")->setText(QStringLiteral("70 "));
    t.edit("admin_password_entry")->setText(QStringLiteral(" secret "));
    EXPECT_EQ(t.store.text(ConfigKey::SessionName), QStringLiteral("  方舟 一号 "));
    EXPECT_EQ(t.store.text(ConfigKey::MaxPlayers), QStringLiteral("70 "));
    EXPECT_EQ(t.store.text(ConfigKey::AdminPassword), QStringLiteral(" secret "));
}

TEST(ServerTab, LongValuesAreNotCut) {
    TempAppDir dir;
    // 8000 times six characters and one more make 48,001, beyond the 32,767 a line edit takes by
    // default, so a field left at that limit would cut the text.
    const QString long_mods = QStringLiteral("12345,").repeated(8000) + QStringLiteral("1");
    Tab t(dir, {{ConfigKey::Mods, long_mods}, {ConfigKey::SessionName, long_mods}});
    EXPECT_EQ(t.edit("mods_entry")->text(), long_mods);
    EXPECT_EQ(t.edit("session_entry")->text(), long_mods);
    // Moves the cursor to the end without selecting, so the next key is added and does not replace
    // the text.
    t.edit("session_entry")->end(false);
    QTest::keyClicks(t.edit("session_entry"), QStringLiteral("2"));
    EXPECT_EQ(t.store.text(ConfigKey::SessionName), long_mods + u'2');
    EXPECT_EQ(t.store.text(ConfigKey::Mods), long_mods);
}

TEST(ServerTab, SaveWritesWhatTheTabShowsAndKeepsTheFields) {
    TempAppDir dir;
    // Holds a number and a null where texts are expected. Both are taken as their written form, so
    // the fields show "7777" and "null", and the save writes them as strings.
    dir.write(QStringLiteral("utils/config.json"),
              R"({"map": "Valguero_WP", "port": 7777, "max_players": null, "extra": "x"})");
    Tab t(dir);
    EXPECT_EQ(t.spin("port_entry")->text(), QStringLiteral("7777"));
    EXPECT_EQ(t.edit("max_players_entry")->text(), QStringLiteral("null"));
    t.edit("session_entry")->setText(QStringLiteral("方舟 一号"));

    QTest::mouseClick(t.button("save_button"), Qt::LeftButton);
    ASSERT_EQ(dir.boxes.shown.size(), 1u);
    EXPECT_EQ(dir.boxes.shown[0].kind, Kind::Information);
    EXPECT_EQ(dir.boxes.shown[0].text, QStringLiteral("配置已保存"));
    EXPECT_EQ(t.edit("mods_entry")->text(), QString());

    // The whole file is compared: CRLF endings, an indent of four blanks, the members in a fixed
    // order and each of these values as a string. Members the file lacked are written with their
    // defaults, and the edited name as its UTF-8 bytes.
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

// What a hand wrote and the operator did not touch is saved as it was, even
// where the fields would store it otherwise: a map by its display name,
// mods with white space around them, a switch neither "true" nor "false".
TEST(ServerTab, ASaveOfUntouchedFieldsWritesTheHandEditedTextsBack) {
    TempAppDir dir;
    // The file is complete and already in the form a save writes, so a save that changes nothing
    // must reproduce it byte for byte. The odd texts are the ones under test: the display name,
    // "07777", " 12345 ", "tru" and "no".
    const QByteArray file =
        "{\r\n"
        "    \"map\": \"\xE4\xBB\x99\xE5\xA2\x83 (Ragnarok_WP)\",\r\n"
        "    \"session_name\": \"QLX\",\r\n"
        "    \"port\": \"07777\",\r\n"
        "    \"query_port\": \"8888\",\r\n"
        "    \"rcon_port\": \"9999\",\r\n"
        "    \"server_password\": \"\",\r\n"
        "    \"admin_password\": \"\",\r\n"
        "    \"max_players\": \"70\",\r\n"
        "    \"mods\": \" 12345 \",\r\n"
        "    \"auto_restart_on_crash\": \"tru\",\r\n"
        "    \"save_wait_seconds\": \"120\",\r\n"
        "    \"exit_wait_seconds\": \"120\",\r\n"
        "    \"restart_times\": \"\",\r\n"
        "    \"restart_reminder_minutes\": \"15,5,1\",\r\n"
        "    \"restart_reminder_text\": \"\xE6\x9C\x8D\xE5\x8A\xA1\xE5\x99\xA8\xE5\xB0\x86\xE5\x9C\xA8 "
        "{minutes} "
        "\xE5\x88\x86\xE9\x92\x9F\xE5\x90\x8E\xE9\x87\x8D\xE5\x90\xAF\xEF\xBC\x8C\xE8\xAF\xB7\xE5\x8F\x8A\xE6"
        "\x97\xB6"
        "\xE4\xB8\x8B\xE7\xBA\xBF\",\r\n"
        "    \"auto_update_on_restart\": \"true\",\r\n"
        "    \"auto_check_updates\": \"false\",\r\n"
        "    \"update_check_interval_minutes\": \"60\",\r\n"
        "    \"auto_update_when_found\": \"false\",\r\n"
        "    \"backup_keep_count\": \"20\",\r\n"
        "    \"backup_interval_hours\": \"6\",\r\n"
        "    \"backup_before_update\": \"true\",\r\n"
        "    \"backup_before_restart\": \"false\",\r\n"
        "    \"cluster_id\": \"\",\r\n"
        "    \"cluster_dir\": \"\",\r\n"
        "    \"steamcmd_download_url\": "
        "\"https://steamcdn-a.akamaihd.net/client/installer/steamcmd.zip\",\r\n"
        "    \"ready_wait_minutes\": \"30\",\r\n"
        "    \"exclusive_join\": \"no\",\r\n"
        "    \"notify_webhook_url\": \"\",\r\n"
        "    \"notify_server_ready\": \"true\",\r\n"
        "    \"notify_server_stopped\": \"true\",\r\n"
        "    \"notify_server_crashed\": \"true\",\r\n"
        "    \"notify_auto_restart\": \"true\",\r\n"
        "    \"notify_update_done\": \"true\",\r\n"
        "    \"notify_update_or_backup_failed\": \"true\",\r\n"
        "    \"notify_restart_reminder\": \"true\",\r\n"
        "    \"notify_players\": \"false\",\r\n"
        "    \"auto_start_server\": \"false\"\r\n"
        "}";
    dir.write(QStringLiteral("utils/config.json"), file);
    Tab t(dir);
    EXPECT_EQ(t.map()->currentText(), QStringLiteral("仙境 (Ragnarok_WP)"));
    // The leading zero is still a valid number, so the box shows 7777 while the store keeps
    // "07777".
    EXPECT_EQ(t.spin("port_entry")->value(), 7777);
    EXPECT_EQ(t.edit("mods_entry")->text(), QStringLiteral(" 12345 "));
    // "tru" shows as on and the whitelist's "no" as off: a text that is neither word leaves each
    // switch at its own default.
    EXPECT_TRUE(t.check("auto_restart_check")->isChecked());
    EXPECT_FALSE(t.check("exclusive_join_check")->isChecked());
    // The start takes them as the fields would have stored them.
    EXPECT_EQ(t.store.settings().map, QStringLiteral("Ragnarok_WP"));
    EXPECT_EQ(t.store.settings().mods, QStringList{QStringLiteral("12345")});

    t.button("save_button")->click();
    EXPECT_EQ(dir.boxes.shown.at(0).text, QStringLiteral("配置已保存"));
    EXPECT_EQ(dir.read(QStringLiteral("utils/config.json")), file);

    // A touched field stores what it holds.
    t.check("auto_restart_check")->click();
    // Two clicks bring the box back to where it was, yet the store no longer holds "tru": a
    // touched switch writes one of its two words.
    t.check("auto_restart_check")->click();
    EXPECT_EQ(t.store.text(ConfigKey::AutoRestartOnCrash), QStringLiteral("true"));
}

TEST(ServerTab, EveryEditReachesTheStoreAndTheCrashRestartBoxIsSavedWithTheRest) {
    TempAppDir dir;
    dir.write(QStringLiteral("utils/config.json"), R"({"auto_restart_on_crash": "false"})");
    Tab t(dir);
    QCheckBox* auto_restart = t.check("auto_restart_check");
    EXPECT_EQ(auto_restart->text(), QStringLiteral("崩溃后自动重启"));
    EXPECT_FALSE(auto_restart->isChecked());
    EXPECT_FALSE(t.store.settings().auto_restart_on_crash);

    // The key is added behind the default "QLX", and the whole shown text goes into the store, not
    // just the typed part.
    QTest::keyClicks(t.edit("session_entry"), QStringLiteral("X"));
    EXPECT_EQ(t.store.text(ConfigKey::SessionName), QStringLiteral("QLXX"));
    auto_restart->click();
    EXPECT_TRUE(t.store.settings().auto_restart_on_crash);

    t.tab->save_config();
    EXPECT_TRUE(dir.read(QStringLiteral("utils/config.json")).contains("\"auto_restart_on_crash\": \"true\""));
    // A file without the member turns the restarts on, as a new tool has them.
    QFile::remove(dir.context.paths.config_file);
    // Built anew over the same folder, now without the file, so the box shows the default and not
    // the value that was saved a moment ago.
    EXPECT_TRUE(Tab(dir).check("auto_restart_check")->isChecked());
}

// RCON logins have failed with such passwords; the operator may keep it all the same.
TEST(ServerTab, SavingAnAdminPasswordBeyondEnglishCharactersWarnsAndSaves) {
    const QString warning = QStringLiteral("管理员密码含有非英文字符，RCON 可能无法登录");
    // The line runs between ASCII and everything else: an accented Latin letter warns as Chinese
    // does, while digits, punctuation, blanks and quotes do not. An empty password has nothing to
    // warn about.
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
        Tab t(dir);
        t.edit("admin_password_entry")->setText(password);
        QTest::mouseClick(t.button("save_button"), Qt::LeftButton);
        EXPECT_EQ(dir.log_lines.contains(warning), warns);
        // Just the box that confirms the save: the warning goes to the log and neither adds a box
        // nor holds up the save.
        ASSERT_EQ(dir.boxes.shown.size(), 1u);
        EXPECT_EQ(dir.boxes.shown[0].text, QStringLiteral("配置已保存"));
        // Read back from the file, so quotes, backslashes and characters beyond ASCII have to
        // survive the escaping as well.
        EXPECT_EQ(load_config(dir.context.paths.config_file)[ConfigKey::AdminPassword], password);
    }
}

TEST(ServerTab, AFailedSaveKeepsWhatWasTyped) {
    TempAppDir dir;
    // The tests whose saves succeed first write something below utils; here nothing is written,
    // and the save reports an error.
    Tab t(dir);
    t.edit("session_entry")->setText(QStringLiteral("typed"));
    t.tab->save_config();
    ASSERT_EQ(dir.boxes.shown.size(), 1u);
    EXPECT_EQ(dir.boxes.shown[0].kind, Kind::Error);
    EXPECT_TRUE(dir.boxes.shown[0].text.startsWith(QStringLiteral("保存配置失败：")));
    // The field is not loaded again after the failure, so the operator can try to save once more
    // without typing it anew.
    EXPECT_EQ(t.edit("session_entry")->text(), QStringLiteral("typed"));
}

// The tab fills whatever its owner puts it in; it touches no layout of its parent's.
TEST(ServerTab, LeavesItsParentsLayoutToItsOwner) {
    TempAppDir dir;
    SteamcmdLock steamcmd;
    Server server(dir.context, dir.context.paths, steamcmd);
    QWidget page;
    // Given its parent directly and without a layout, unlike the tab in the fixture, so that a
    // layout found on the page could only be the tab's doing.
    auto* tab = new ServerTab(server.context(), dir.boxes, server.config_store(), &page);
    EXPECT_EQ(tab->parentWidget(), &page);
    EXPECT_EQ(page.layout(), nullptr);
}

TEST(ServerTab, CreatingAClusterFillsANewIdAndTheFolderBesideTheServersAndEditsReachTheStore) {
    TempAppDir dir;
    dir.write(QStringLiteral("utils/config.json"), "{}");
    Tab t(dir);
    QLineEdit* cluster_id = t.edit("cluster_id_entry");
    QLineEdit* cluster_dir = t.edit("cluster_dir_entry");
    EXPECT_EQ(cluster_id->text(), QString());
    EXPECT_EQ(cluster_dir->text(), QString());

    QTest::mouseClick(t.button("create_cluster_button"), Qt::LeftButton);
    // Kept to check its length and the store, and to compare it with the id that the second click
    // makes.
    const QString id = cluster_id->text();
    EXPECT_EQ(id.size(), 16);
    EXPECT_EQ(cluster_dir->text(),
              QDir::toNativeSeparators(dir.context.paths.app_dir + QStringLiteral("/cluster")));
    // Filling by button has to reach the store just as typing does, or a save would write the old,
    // empty values.
    EXPECT_EQ(t.store.text(ConfigKey::ClusterId), id);
    EXPECT_EQ(t.store.text(ConfigKey::ClusterDir), cluster_dir->text());
    EXPECT_TRUE(dir.boxes.shown.empty());
    // Another cluster each time.
    QTest::mouseClick(t.button("create_cluster_button"), Qt::LeftButton);
    // A second click replaces the id even though one is set already.
    EXPECT_NE(cluster_id->text(), id);

    QTest::keyClicks(cluster_id, QStringLiteral("Z"));
    EXPECT_TRUE(t.store.text(ConfigKey::ClusterId).endsWith(u'Z'));
    t.tab->save_config();
    EXPECT_TRUE(dir.read(QStringLiteral("utils/config.json"))
                    .contains("\"cluster_id\": \"" + cluster_id->text().toUtf8() + "\""));
}

TEST(ServerTab, JoiningAClusterTakesBothValuesOfTheChosenServerWithACluster) {
    TempAppDir dir;
    Tab t(dir);
    int asked = 0;
    // The tab asks this function for the other servers when the button is pressed; the counter
    // shows how often.
    t.tab->set_cluster_choices([&] {
        ++asked;
        return std::vector<ClusterChoice>{
            {QStringLiteral("孤岛"), QStringLiteral("IslandCluster01"), QStringLiteral(R"(\\nas\ark\cluster)")},
            {QStringLiteral("焦土"), QString(), QString()},
            {QStringLiteral("仙境"), QStringLiteral("other"), QStringLiteral(R"(D:\ARK\其他 集群)")},
        };
    });

    // The recorder's answers in order: the second entry for the first question, then a cancel. The
    // index counts the offered entries. The server without a cluster is left out of them, so 1
    // means the third server given above and not the second.
    dir.boxes.choices = {1, std::nullopt};
    QTest::mouseClick(t.button("join_cluster_button"), Qt::LeftButton);
    ASSERT_EQ(dir.boxes.shown.size(), 1u);
    EXPECT_EQ(dir.boxes.shown[0].kind, Kind::Choice);
    EXPECT_EQ(dir.boxes.shown[0].title, QStringLiteral("加入集群"));
    EXPECT_EQ(dir.boxes.offered_items[0], (QStringList{QStringLiteral("孤岛"), QStringLiteral("仙境")}));
    // Both values come from the same server; an id with another server's folder would join
    // nothing.
    EXPECT_EQ(t.edit("cluster_id_entry")->text(), QStringLiteral("other"));
    EXPECT_EQ(t.edit("cluster_dir_entry")->text(), QStringLiteral(R"(D:\ARK\其他 集群)"));
    EXPECT_EQ(t.store.text(ConfigKey::ClusterDir), QStringLiteral(R"(D:\ARK\其他 集群)"));

    // Cancelled: the fields stay; the list is asked for again each time.
    QTest::mouseClick(t.button("join_cluster_button"), Qt::LeftButton);
    EXPECT_EQ(dir.boxes.shown.size(), 2u);
    // Asked again for the second click, even though that one was cancelled, so clusters set up in
    // the meantime are offered.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(t.edit("cluster_id_entry")->text(), QStringLiteral("other"));
}

TEST(ServerTab, JoiningWithNoOtherClusterSaysSoAndAsksNothing) {
    TempAppDir dir;
    // Without a function to ask, and with one that knows just a server without a cluster, the tab
    // has to behave the same.
    for (const bool provider : {false, true}) {
        Tab t(dir);
        if (provider)
            t.tab->set_cluster_choices([] { return std::vector<ClusterChoice>{{QStringLiteral("焦土"), {}, {}}}; });
        // The folder and its recorder serve both passes, so the first pass's box is cleared before
        // the second one counts.
        dir.boxes.shown.clear();
        QTest::mouseClick(t.button("join_cluster_button"), Qt::LeftButton);
        ASSERT_EQ(dir.boxes.shown.size(), 1u);
        EXPECT_EQ(dir.boxes.shown[0].kind, Kind::Information);
        EXPECT_EQ(dir.boxes.shown[0].text, QStringLiteral("没有已设置集群的其他服务器"));
        EXPECT_EQ(t.edit("cluster_id_entry")->text(), QString());
    }
}

}  // namespace
