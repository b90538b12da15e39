#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <map>

#include "support/temp_app_dir.h"
#include "ui/settings/setting_row.h"
#include "ui/settings/settings_page.h"
#include "ui/settings/settings_section.h"

namespace {

QString u(const char* utf8) { return QString::fromUtf8(utf8); }

CatalogueOption plain(const char* key, const char* label, IniValue default_value, const char* description) {
    CatalogueOption option{u(key), u(label), std::move(default_value), u("ServerSettings")};
    option.description = u(description);
    return option;
}

CatalogueOption cell(const char* table, const char* table_label, int index, const char* stat) {
    CatalogueOption option{QStringLiteral("%1[%2]").arg(u(table)).arg(index), u(table_label) + u(stat), 1.0,
                           u("ServerSettings")};
    option.description = u("每级增长");
    option.stat_table = u(table);
    option.table_label = u(table_label);
    option.stat_index = index;
    option.stat_name = u(stat);
    return option;
}

// Three sections: plain rows, a text row and a stat table of two columns.
const OptionCatalogue& catalogue() {
    static const OptionCatalogue options = {
        {u("经验"),
         {plain("KillXPMultiplier", "击杀经验倍率", 1.0, "击杀生物获得的经验"),
          plain("bAllowFlyerSpeedLeveling", "飞行速度升级", false, "允许飞行生物提升移动速度")}},
        {u("消息"), {plain("Message", "每日消息", QString(), "玩家进入时看到的文字")}},
        {u("属性"),
         {cell("PerA", "野生", 0, "生命"), cell("PerA", "野生", 5, "水分"), cell("PerB", "驯服", 0, "生命"),
          cell("PerB", "驯服", 5, "水分")}},
    };
    return options;
}

class SettingsFilter : public ::testing::Test {
protected:
    SettingsFilter() {
        const auto no_writer = [](const IniValueMap&, const PathTable&, const Log&) {
            return IniSaveResult{};
        };
        page = new SettingsPage(dir.context, dir.boxes,
                                {QStringLiteral("t"), &catalogue(), QStringLiteral("GameUserSettings.ini"),
                                 QStringLiteral("用户设置"), QStringLiteral("保存"), QString(), QString(),
                                 QString(), QString(), no_writer, IniFileKind::GameUserSettings},
                                &parent);
        IniValueMap values;
        values.insert(u("bAllowFlyerSpeedLeveling"), u("True"));
        values.insert(u("PerB[5]"), 2.0);
        page->build_sections(values);
        sections = page->findChildren<SettingsSection*>();
    }
    void search(const char* text) {
        auto* field = page->findChild<QLineEdit*>(QStringLiteral("t_search"));
        field->clear();
        // One character at a time, as typed (keyClicks knows no Chinese).
        for (const QChar c : u(text)) field->insert(QString(c));
    }
    void modified_only(bool on) {
        page->findChild<QCheckBox*>(QStringLiteral("t_modified_only"))->setChecked(on);
    }
    // The keys of the rows the filter shows, in order, whether their sections are open or not.
    QStringList shown() {
        QStringList keys;
        for (SettingRow* row : page->rows()) {
            const bool in_table = row->parentWidget()->objectName() == QLatin1String("stat_table");
            if (!row->isHidden() && !(in_table && row->parentWidget()->isHidden()) &&
                !sections[section_of(row)]->isHidden())
                keys << row->key();
        }
        return keys;
    }
    std::vector<bool> hidden() const {
        std::vector<bool> out;
        for (const SettingsSection* s : sections) out.push_back(s->isHidden());
        return out;
    }
    qsizetype section_of(const SettingRow* row) const {
        for (qsizetype i = 0; i < sections.size(); ++i)
            if (sections[i]->isAncestorOf(row)) return i;
        return -1;
    }
    std::vector<bool> expanded() const {
        std::vector<bool> out;
        for (const SettingsSection* s : sections) out.push_back(s->is_expanded());
        return out;
    }
    bool no_match_shown() const {
        return !page->findChild<QLabel*>(QStringLiteral("t_no_match_label"))->isHidden();
    }

    TempAppDir dir;
    QWidget parent;
    SettingsPage* page = nullptr;
    QList<SettingsSection*> sections;
};

TEST_F(SettingsFilter, SearchFindsLabelKeyOrDescriptionInAnyCaseAndWidth) {
    struct Case {
        const char* text;
        QStringList keys;
    };
    const QStringList all = {u("KillXPMultiplier"), u("bAllowFlyerSpeedLeveling"),
                             u("Message"),          u("PerA[0]"),
                             u("PerA[5]"),          u("PerB[0]"),
                             u("PerB[5]")};
    const Case cases[] = {
        {"击杀经验", {u("KillXPMultiplier")}},             // label
        {"killxp", {u("KillXPMultiplier")}},               // key, other letter case
        {"ＫＩＬＬＸＰ", {u("KillXPMultiplier")}},         // full-width letters
        {"  飞行生物 ", {u("bAllowFlyerSpeedLeveling")}},  // description, spaces around
        {"水分", {u("PerA[5]"), u("PerB[5]")}},            // a stat: its line in every column
        {"驯服",
         {u("PerA[0]"), u("PerA[5]"), u("PerB[0]"), u("PerB[5]")}},  // a column title: its lines whole
        {"pera[5]", {u("PerA[5]"), u("PerB[5]")}},
        {"", all},
    };
    for (const Case& c : cases) {
        search(c.text);
        EXPECT_EQ(shown(), c.keys) << c.text;
    }
}

TEST_F(SettingsFilter, ASearchOpensTheSectionsThatMatchHidesTheRestAndClearingRestoresThem) {
    sections[2]->set_expanded(true);  // opened by the operator before searching
    search("消息");
    EXPECT_EQ(hidden(), (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(sections[1]->is_expanded());
    EXPECT_FALSE(no_match_shown());
    search("经验");
    EXPECT_EQ(hidden(), (std::vector<bool>{false, true, true}));
    EXPECT_TRUE(sections[0]->is_expanded());
    search("没有这个设置");
    EXPECT_EQ(hidden(), (std::vector<bool>{true, true, true}));
    EXPECT_TRUE(no_match_shown());
    search("");
    EXPECT_FALSE(no_match_shown());
    EXPECT_EQ(expanded(), (std::vector<bool>{false, false, true}));
    for (const SettingsSection* s : sections) EXPECT_FALSE(s->isHidden());
}

TEST_F(SettingsFilter, ModifiedOnlyShowsValuesThatAreAnotherSettingThanTheDefault) {
    modified_only(true);
    EXPECT_EQ(shown(), (QStringList{u("bAllowFlyerSpeedLeveling"), u("PerA[5]"), u("PerB[5]")}));
    EXPECT_EQ(hidden(), (std::vector<bool>{false, true, false}));
    EXPECT_TRUE(sections[0]->is_expanded());
    EXPECT_TRUE(sections[2]->is_expanded());
    // Together with a search: both must hold.
    search("飞行");
    EXPECT_EQ(shown(), QStringList{u("bAllowFlyerSpeedLeveling")});
    search("");
    // An edit back to the default shows once the filter is asked again.
    auto* edit = page->findChild<SettingRow*>(u("PerB[5]"))->findChild<QLineEdit*>(QStringLiteral("entry"));
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("1.0"));
    modified_only(false);
    modified_only(true);
    EXPECT_EQ(shown(), QStringList{u("bAllowFlyerSpeedLeveling")});
    modified_only(false);
    EXPECT_EQ(shown().size(), 7);
    EXPECT_EQ(expanded(), (std::vector<bool>{false, false, false}));
}

// Counts the moves of the widgets it watches.
class MoveCounter : public QObject {
public:
    std::map<const QObject*, int> moves;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Move) ++moves[watched];
        return false;
    }
};

// A row shown in a section on screen would lay out the page at once, the rows
// below it moving each time: a search that shows many rows would move each
// row as often as rows are shown above it. Laid out once for the change, a
// row moves when its column is laid out and when the scroll area then gives
// the column its new size.
TEST(SettingsFilterOnScreen, ASearchMovesEachRowTwiceAtMost) {
    OptionCatalogue options(1);
    options[0].title = u("倍率");
    for (int i = 0; i < 40; ++i)
        options[0].options.push_back(
            plain(qPrintable(QStringLiteral("Key%1").arg(i)), i % 2 ? "甲倍率" : "乙倍率", 1.0, "说明"));
    TempAppDir dir;
    QWidget window;
    window.resize(700, 500);
    const auto no_writer = [](const IniValueMap&, const PathTable&, const Log&) { return IniSaveResult{}; };
    auto* page = new SettingsPage(
        dir.context, dir.boxes,
        {QStringLiteral("t"), &options, QStringLiteral("Game.ini"), QStringLiteral("游戏配置"),
         QStringLiteral("保存"), QString(), QString(), QString(), QString(), no_writer, IniFileKind::GameIni},
        &window);
    page->resize(window.size());
    page->build_sections({});
    page->findChild<SettingsSection*>()->set_expanded(true);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* field = page->findChild<QLineEdit*>(QStringLiteral("t_search"));
    // Every posted layout request of a change handled, however busy the machine.
    const auto settle = [] {
        for (int round = 0; round < 10; ++round) QCoreApplication::processEvents();
    };
    field->setText(u("甲"));
    settle();

    MoveCounter counter;
    for (SettingRow* row : page->rows()) row->installEventFilter(&counter);
    field->clear();  // shows the 20 rows hidden, one above the other
    settle();
    int most = 0;
    for (const auto& [row, moves] : counter.moves) most = std::max(most, moves);
    EXPECT_LE(most, 2);
    for (SettingRow* row : page->rows()) EXPECT_TRUE(row->isVisible()) << row->key().toStdString();
}

}  // namespace
