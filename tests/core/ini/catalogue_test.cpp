#include "core/ini/option_catalogue.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include "support/qt_print.h"

namespace {

std::vector<int> section_sizes(const OptionCatalogue& catalogue) {
    std::vector<int> sizes;
    for (const auto& section : catalogue) sizes.push_back(static_cast<int>(section.options.size()));
    return sizes;
}

QStringList titles(const OptionCatalogue& catalogue) {
    QStringList out;
    for (const auto& section : catalogue) out << section.title;
    return out;
}

// Keys that stand in more than one section, in catalogue order.
QStringList repeated_keys(const OptionCatalogue& catalogue) {
    QStringList seen;
    QStringList repeated;
    for (const auto& section : catalogue) {
        QSet<QString> in_section;
        for (const auto& option : section.options) {
            EXPECT_FALSE(in_section.contains(option.key))
                << "twice in one section: " << option.key.toStdString();
            in_section.insert(option.key);
            if (seen.contains(option.key)) repeated << option.key;
            seen << option.key;
        }
    }
    return repeated;
}

QSet<QString> keys(const OptionCatalogue& catalogue) {
    QSet<QString> out;
    for (const auto& section : catalogue)
        for (const auto& option : section.options) out.insert(option.key);
    return out;
}

const CatalogueOption& find(const OptionCatalogue& catalogue, const QString& title, const QString& key) {
    for (const auto& section : catalogue) {
        if (section.title != title) continue;
        for (const auto& option : section.options)
            if (option.key == key) return option;
    }
    ADD_FAILURE() << "no " << key.toStdString() << " in " << title.toStdString();
    static const CatalogueOption none;
    return none;
}

TEST(OptionCatalogue, GameIniShape) {
    EXPECT_EQ(section_sizes(GAME_CONFIG_OPTIONS), (std::vector<int>{12, 11, 9, 8, 8, 18, 11, 14, 4, 16}));
    EXPECT_EQ(
        titles(GAME_CONFIG_OPTIONS),
        QString::fromUtf8(
            "经验倍率,收获设置,恐龙宝宝,资源与消耗,PVP设置,恐龙属性,玩家属性,建筑与结构,战利品,其他设置")
            .split(QLatin1Char(',')));
    EXPECT_EQ(
        repeated_keys(GAME_CONFIG_OPTIONS),
        QString::fromUtf8("bPvEAllowTribeWar,bDisableFriendlyFire,bAutoPvETimer").split(QLatin1Char(',')));
    EXPECT_EQ(keys(GAME_CONFIG_OPTIONS).size(), 108);
}

TEST(OptionCatalogue, GameUserSettingsShape) {
    EXPECT_EQ(section_sizes(GAME_USER_SETTINGS_OPTIONS), (std::vector<int>{13, 13, 9, 9, 7, 8, 4, 4, 12, 7}));
    EXPECT_EQ(titles(GAME_USER_SETTINGS_OPTIONS),
              QString::fromUtf8("基础服务器设置,游戏玩法设置,玩家设置,恐龙设置,建筑设置,聊天和消息设置,"
                                "安全和疾病设置,世界和环境设置,下载和上传设置,自动设置")
                  .split(QLatin1Char(',')));
    EXPECT_EQ(repeated_keys(GAME_USER_SETTINGS_OPTIONS),
              QString::fromUtf8("KickIdlePlayersPeriod,AutoSavePeriodMinutes,RCONServerGameLogBuffer")
                  .split(QLatin1Char(',')));
    EXPECT_EQ(keys(GAME_USER_SETTINGS_OPTIONS).size(), 83);
}

TEST(OptionCatalogue, KeysAreIniKeysAndDefaultsAreNeverText) {
    const QRegularExpression key_form(QStringLiteral("^[A-Za-z0-9_]+(\\[[0-9]\\])?$"));
    for (const auto* catalogue : {&GAME_CONFIG_OPTIONS, &GAME_USER_SETTINGS_OPTIONS}) {
        for (const auto& section : *catalogue) {
            for (const auto& option : section.options) {
                EXPECT_TRUE(key_form.match(option.key).hasMatch()) << option.key.toStdString();
                EXPECT_FALSE(option.label.isEmpty()) << option.key.toStdString();
                EXPECT_FALSE(std::holds_alternative<QString>(option.default_value))
                    << option.key.toStdString();
            }
        }
    }
}

TEST(OptionCatalogue, EachKeyKnowsItsIniSection) {
    for (const auto& section : GAME_CONFIG_OPTIONS)
        for (const auto& option : section.options)
            EXPECT_EQ(option.ini_section, QStringLiteral("/Script/ShooterGame.ShooterGameMode"))
                << option.key.toStdString();
    for (const auto& section : GAME_USER_SETTINGS_OPTIONS)
        for (const auto& option : section.options)
            EXPECT_EQ(option.ini_section, option.key == QStringLiteral("MaxPlayers")
                                              ? QStringLiteral("/Script/Engine.GameSession")
                                              : QStringLiteral("ServerSettings"))
                << option.key.toStdString();
}

TEST(OptionCatalogue, SharedKeysOfTheTwoFiles) {
    QStringList shared = keys(GAME_CONFIG_OPTIONS).intersect(keys(GAME_USER_SETTINGS_OPTIONS)).values();
    shared.sort();
    EXPECT_EQ(shared,
              QStringLiteral("CraftingSkillBonusMultiplier,HarvestAmountMultiplier,HarvestHealthMultiplier,"
                             "ItemStackSizeMultiplier,ResourcesRespawnPeriodMultiplier,"
                             "SupplyCrateLootQualityMultiplier,bAllowFlyerSpeedLeveling,bAllowSpeedLeveling")
                  .split(QLatin1Char(',')));
}

TEST(OptionCatalogue, SampleOfLabelsAndDefaults) {
    struct Case {
        const OptionCatalogue* catalogue;
        const char* title;
        const char* key;
        const char* label;
        IniValue default_value;
    };
    const auto u = [](const char* s) { return QString::fromUtf8(s); };
    const Case cases[] = {
        {&GAME_CONFIG_OPTIONS, "经验倍率", "KillXPMultiplier", "击杀经验倍率", 1.0},
        {&GAME_CONFIG_OPTIONS, "PVP设置", "IncreasePvPRespawnIntervalCheckPeriod", "PVP复活间隔检查周期",
         WholeNumber(300)},
        {&GAME_CONFIG_OPTIONS, "PVP设置", "IncreasePvPRespawnIntervalBaseAmount", "PVP复活间隔基础值", 60.0},
        {&GAME_CONFIG_OPTIONS, "PVP设置", "bPvEAllowTribeWar", "允许部落战", true},
        {&GAME_CONFIG_OPTIONS, "恐龙属性", "PerLevelStatsMultiplier_DinoTamedAdd[5]", "驯服恐龙近战伤害加成",
         0.0},
        {&GAME_CONFIG_OPTIONS, "玩家属性", "PerLevelStatsMultiplier_Player[8]", "玩家生命值加成", 0.0},
        {&GAME_CONFIG_OPTIONS, "玩家属性", "OverrideMaxExperiencePointsDino", "恐龙最大经验上限",
         WholeNumber(0)},
        {&GAME_CONFIG_OPTIONS, "建筑与结构", "MaxStructuresInRange", "范围内最大建筑数", WholeNumber(10500)},
        {&GAME_CONFIG_OPTIONS, "其他设置", "bDisableFriendlyFire", "禁用友军伤害", false},
        {&GAME_CONFIG_OPTIONS, "其他设置", "PhotoModeRangeLimit", "拍照模式范围限制", WholeNumber(3000)},
        {&GAME_CONFIG_OPTIONS, "其他设置", "bDisableTemperatureEffects", "禁用温度效果", false},
        {&GAME_USER_SETTINGS_OPTIONS, "基础服务器设置", "DifficultyOffset", "难度偏移", 0.2},
        {&GAME_USER_SETTINGS_OPTIONS, "基础服务器设置", "AutoSavePeriodMinutes", "自动保存间隔(分钟)",
         WholeNumber(15)},
        {&GAME_USER_SETTINGS_OPTIONS, "自动设置", "AutoSavePeriodMinutes", "自动保存间隔(分钟)", 15.0},
        {&GAME_USER_SETTINGS_OPTIONS, "基础服务器设置",
         "MaxTamedDinos_SoftTameLimit_CountdownForDeletionDuration", "软限制删除倒计时", WholeNumber(604800)},
        {&GAME_USER_SETTINGS_OPTIONS, "游戏玩法设置", "HarvestAmountMultiplier", "采集资源倍率", 1.0},
        {&GAME_USER_SETTINGS_OPTIONS, "游戏玩法设置", "CryoHospitalHoursToRegenFood",
         "低温仓回食物时间(小时)", WholeNumber(24)},
        {&GAME_USER_SETTINGS_OPTIONS, "恐龙设置", "DisableImprintDinoBuff", "禁用恐龙印记buff", false},
        {&GAME_USER_SETTINGS_OPTIONS, "聊天和消息设置", "ServerPings", "服务器pings", false},
        {&GAME_USER_SETTINGS_OPTIONS, "世界和环境设置", "PvPGamma", "PVP伽马值", 0.0},
        {&GAME_USER_SETTINGS_OPTIONS, "下载和上传设置", "TributeCharacterExpirationSeconds",
         "Tribute角色过期时间", WholeNumber(86400)},
        {&GAME_USER_SETTINGS_OPTIONS, "自动设置", "EnablePvPGamma", "启用PVP伽马", true},
        {&GAME_USER_SETTINGS_OPTIONS, "自动设置", "PreventOfflinePvPInterval", "防止离线PVP间隔", 30.0},
    };
    for (const Case& c : cases) {
        const CatalogueOption& option = find(*c.catalogue, u(c.title), u(c.key));
        EXPECT_EQ(option.label, u(c.label)) << c.key;
        EXPECT_TRUE(option.default_value == c.default_value) << c.key;
    }
}

TEST(OptionCatalogue, FirstAndLastRowsOfEachCatalogue) {
    EXPECT_EQ(GAME_CONFIG_OPTIONS.front().options.front().key, QStringLiteral("KillXPMultiplier"));
    EXPECT_EQ(GAME_CONFIG_OPTIONS.back().options.back().key, QStringLiteral("bDisableTemperatureEffects"));
    EXPECT_EQ(GAME_USER_SETTINGS_OPTIONS.front().options.front().key, QStringLiteral("DifficultyOffset"));
    EXPECT_EQ(GAME_USER_SETTINGS_OPTIONS.back().options.back().key,
              QStringLiteral("PreventOfflinePvPInterval"));
}

}  // namespace
