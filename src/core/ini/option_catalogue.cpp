#include "core/ini/option_catalogue.h"

#include <initializer_list>

namespace {

CatalogueOption row(const char* key, const char* label, IniValue default_value) {
    return {QString::fromUtf8(key), QString::fromUtf8(label), std::move(default_value), {}};
}

CatalogueSection section(const char* title, std::initializer_list<CatalogueOption> options) {
    return {QString::fromUtf8(title), options};
}

// A default written without a decimal point is a whole number, and stays one.
WholeNumber whole(qint64 value) { return WholeNumber(value); }

// An option that belongs to another INI section than the rest of its file.
CatalogueOption in_ini_section(const char* ini_section, CatalogueOption option) {
    option.ini_section = QString::fromUtf8(ini_section);
    return option;
}

// The catalogue, each option without a section of its own in `ini_section`.
OptionCatalogue in_ini_section(const char* ini_section, OptionCatalogue catalogue) {
    for (CatalogueSection& section : catalogue)
        for (CatalogueOption& option : section.options)
            if (option.ini_section.isEmpty()) option.ini_section = QString::fromUtf8(ini_section);
    return catalogue;
}

}  // namespace

// clang-format off
const OptionCatalogue GAME_CONFIG_OPTIONS = in_ini_section("/Script/ShooterGame.ShooterGameMode", {
    section("经验倍率", {
        row("KillXPMultiplier",          "击杀经验倍率", 1.0),
        row("HarvestXPMultiplier",       "收获经验倍率", 1.0),
        row("CraftXPMultiplier",         "制作经验倍率", 1.0),
        row("GenericXPMultiplier",       "通用经验倍率", 1.0),
        row("SpecialXPMultiplier",       "特殊经验倍率", 1.0),
        row("ExplorerNoteXPMultiplier",  "探索笔记经验倍率", 1.0),
        row("BossKillXPMultiplier",      "BOSS击杀经验倍率", 1.0),
        row("AlphaKillXPMultiplier",     "阿尔法击杀经验倍率", 1.0),
        row("WildKillXPMultiplier",      "野生恐龙击杀经验倍率", 1.0),
        row("CaveKillXPMultiplier",      "洞穴击杀经验倍率", 1.0),
        row("TamedKillXPMultiplier",     "驯服恐龙击杀经验倍率", 1.0),
        row("UnclaimedKillXPMultiplier", "无主击杀经验倍率", 1.0),
    }),
    section("收获设置", {
        row("DinoHarvestingDamageMultiplier",      "恐龙收获伤害倍率", 1.0),
        row("PlayerHarvestingDamageMultiplier",    "玩家收获伤害倍率", 1.0),
        row("CropGrowthSpeedMultiplier",           "农作物生长速度", 1.0),
        row("CropDecaySpeedMultiplier",            "农作物腐烂速度", 1.0),
        row("LayEggIntervalMultiplier",            "下蛋间隔", 1.0),
        row("PoopIntervalMultiplier",              "排便间隔", 1.0),
        row("CustomRecipeEffectivenessMultiplier", "自定义配方效果", 1.0),
        row("CustomRecipeSkillMultiplier",         "自定义配方技能", 1.0),
        row("CraftingSkillBonusMultiplier",        "制作技能奖励", 1.0),
        row("HarvestAmountMultiplier",             "收获资源倍率", 1.0),
        row("HarvestHealthMultiplier",             "收获生命倍率", 1.0),
    }),
    section("恐龙宝宝", {
        row("BabyMatureSpeedMultiplier",                   "宝宝成熟速度", 1.0),
        row("BabyImprintingStatScaleMultiplier",           "宝宝印记属性缩放", 1.0),
        row("EggHatchSpeedMultiplier",                     "蛋孵化速度", 1.0),
        row("BabyFoodConsumptionSpeedMultiplier",          "宝宝食物消耗速度", 1.0),
        row("MatingIntervalMultiplier",                    "交配间隔", 1.0),
        row("BabyCuddleIntervalMultiplier",                "宝宝抚摸间隔", 1.0),
        row("BabyCuddleGracePeriodMultiplier",             "宝宝抚摸宽限期", 1.0),
        row("BabyCuddleLoseImprintQualitySpeedMultiplier", "宝宝印记减少速度", 1.0),
        row("BabyAgeSpeedMultiplier",                      "宝宝成长速度", 1.0),
    }),
    section("资源与消耗", {
        row("GlobalSpoilingTimeMultiplier",            "全局腐烂时间倍率", 1.0),
        row("GlobalItemDecompositionTimeMultiplier",   "全局物品分解时间", 1.0),
        row("GlobalCorpseDecompositionTimeMultiplier", "全局尸体分解时间", 1.0),
        row("FuelConsumptionIntervalMultiplier",       "燃料消耗间隔", 1.0),
        row("ResourceNoReplenishRadiusPlayers",        "玩家资源不刷新半径", 1.0),
        row("ResourceNoReplenishRadiusStructures",     "建筑资源不刷新半径", 1.0),
        row("ResourcesRespawnPeriodMultiplier",        "资源刷新周期", 1.0),
        row("ItemStackSizeMultiplier",                 "物品堆叠倍率", 1.0),
    }),
    section("PVP设置", {
        row("PvPZoneStructureDamageMultiplier",      "PVP区域建筑伤害", 1.0),
        row("StructureDamageRepairCooldown",         "建筑伤害修复冷却", 1.0),
        row("IncreasePvPRespawnIntervalCheckPeriod", "PVP复活间隔检查周期", whole(300)),
        row("IncreasePvPRespawnIntervalMultiplier",  "PVP复活间隔倍数", 1.0),
        row("IncreasePvPRespawnIntervalBaseAmount",  "PVP复活间隔基础值", 60.0),
        row("bDisableFriendlyFire",                  "禁用友军伤害", false),
        row("bAutoPvETimer",                         "自动PVE计时器", false),
        row("bPvEAllowTribeWar",                     "允许部落战", true),
    }),
    section("恐龙属性", {
        row("DinoTurretDamageMultiplier",              "恐龙炮台伤害", 1.0),
        row("PerLevelStatsMultiplier_DinoWild[0]",     "野生恐龙生命", 1.0),
        row("PerLevelStatsMultiplier_DinoWild[1]",     "野生恐龙耐力", 1.0),
        row("PerLevelStatsMultiplier_DinoWild[2]",     "野生恐龙氧气", 1.0),
        row("PerLevelStatsMultiplier_DinoWild[3]",     "野生恐龙食物", 1.0),
        row("PerLevelStatsMultiplier_DinoWild[4]",     "野生恐龙重量", 1.0),
        row("PerLevelStatsMultiplier_DinoWild[5]",     "野生恐龙近战伤害", 1.0),
        row("PerLevelStatsMultiplier_DinoWild[6]",     "野生恐龙移动速度", 1.0),
        row("PerLevelStatsMultiplier_DinoWild[7]",     "野生恐龙眩晕", 1.0),
        row("PerLevelStatsMultiplier_DinoTamed[0]",    "驯服恐龙生命", 1.0),
        row("PerLevelStatsMultiplier_DinoTamed[1]",    "驯服恐龙耐力", 1.0),
        row("PerLevelStatsMultiplier_DinoTamed[2]",    "驯服恐龙氧气", 1.0),
        row("PerLevelStatsMultiplier_DinoTamed[3]",    "驯服恐龙食物", 1.0),
        row("PerLevelStatsMultiplier_DinoTamed[4]",    "驯服恐龙重量", 1.0),
        row("PerLevelStatsMultiplier_DinoTamed[5]",    "驯服恐龙近战伤害", 1.0),
        row("PerLevelStatsMultiplier_DinoTamed[6]",    "驯服恐龙移动速度", 1.0),
        row("PerLevelStatsMultiplier_DinoTamed[7]",    "驯服恐龙眩晕", 1.0),
        row("PerLevelStatsMultiplier_DinoTamedAdd[5]", "驯服恐龙近战伤害加成", 0.0),
    }),
    section("玩家属性", {
        row("PerLevelStatsMultiplier_Player[0]", "玩家生命", 1.0),
        row("PerLevelStatsMultiplier_Player[1]", "玩家耐力", 1.0),
        row("PerLevelStatsMultiplier_Player[2]", "玩家氧气", 1.0),
        row("PerLevelStatsMultiplier_Player[3]", "玩家食物", 1.0),
        row("PerLevelStatsMultiplier_Player[4]", "玩家重量", 1.0),
        row("PerLevelStatsMultiplier_Player[5]", "玩家近战伤害", 1.0),
        row("PerLevelStatsMultiplier_Player[6]", "玩家移动速度", 1.0),
        row("PerLevelStatsMultiplier_Player[7]", "玩家制作速度", 1.0),
        row("PerLevelStatsMultiplier_Player[8]", "玩家生命值加成", 0.0),
        row("OverrideMaxExperiencePointsPlayer", "玩家最大经验上限", whole(0)),
        row("OverrideMaxExperiencePointsDino",   "恐龙最大经验上限", whole(0)),
    }),
    section("建筑与结构", {
        row("StructureDamageMultiplier",                     "建筑伤害倍率", 1.0),
        row("StructureResistanceMultiplier",                 "建筑抗性倍率", 1.0),
        row("TurretDamageMultiplier",                        "炮台伤害倍率", 1.0),
        row("TurretDamageMultiplierDinoRiders",              "炮台对骑乘恐龙伤害", 1.0),
        row("TurretDamageMultiplierDinoWild",                "炮台对野生恐龙伤害", 1.0),
        row("TurretDamageMultiplierTamedDinos",              "炮台对驯服恐龙伤害", 1.0),
        row("bAutoDestroyStructures",                        "自动销毁过期建筑", false),
        row("AutoDestroyStructuresFastDecayDelaySeconds",    "快速衰减延迟", whole(0)),
        row("AutoDestroyStructuresFastDecayDurationSeconds", "快速衰减持续时间", whole(0)),
        row("AutoDestroyStructuresDecayDelaySeconds",        "衰减延迟", whole(0)),
        row("AutoDestroyStructuresDecayDurationSeconds",     "衰减持续时间", whole(0)),
        row("MaxStructuresInRange",                          "范围内最大建筑数", whole(10500)),
        row("bAllowStructurePickup",                         "允许拾取建筑", true),
        row("StructurePickupAfterDamageDelaySeconds",        "建筑拾取延迟时间", whole(600)),
    }),
    section("战利品", {
        row("SupplyCrateLootQualityMultiplier", "空投箱战利品质量", 1.0),
        row("FishingLootQualityMultiplier",     "钓鱼战利品质量", 1.0),
        row("bDisableLootCrates",               "禁用战利品箱", false),
        row("LootQualityMultiplier",            "战利品质量倍率", 1.0),
    }),
    section("其他设置", {
        row("bUseCorpseLocator",               "使用尸体定位器", true),
        row("bPvEAllowTribeWar",               "允许部落战", true),
        row("bDisableFriendlyFire",            "禁用友军伤害", false),
        row("bAutoPvETimer",                   "自动PVE计时器", false),
        row("MaxNumberOfPlayersInTribe",       "部落最大人数", whole(0)),
        row("PhotoModeRangeLimit",             "拍照模式范围限制", whole(3000)),
        row("bAllowUnlimitedRespecs",          "允许无限重置点", true),
        row("bAllowSpeedLeveling",             "允许速度升级", false),
        row("bAllowFlyerSpeedLeveling",        "允许飞行速度升级", false),
        row("bAllowCaveBuilding",              "允许在洞穴建建筑", false),
        row("bAllowCaveBuildingPvE",           "PVE允许洞穴建建筑", false),
        row("bAllowPlatformSaddleMultiFloors", "允许平台鞍多层建筑", true),
        row("bDisableDinoRiding",              "禁用骑乘恐龙", false),
        row("bDisableDinoTaming",              "禁用驯服恐龙", false),
        row("bDisableWeatherEffects",          "禁用天气效果", false),
        row("bDisableTemperatureEffects",      "禁用温度效果", false),
    }),
});

const OptionCatalogue GAME_USER_SETTINGS_OPTIONS = in_ini_section("ServerSettings", {
    section("基础服务器设置", {
        row("DifficultyOffset",                                         "难度偏移", 0.2),
        row("ServerHardcore",                                           "硬核模式", false),
        row("ServerPVE",                                                "PVE模式", false),
        row("AdminLogging",                                             "管理员日志", false),
        row("AutoSavePeriodMinutes",                                    "自动保存间隔(分钟)", whole(15)),
        row("RCONServerGameLogBuffer",                                  "RCON日志缓冲", whole(600)),
        row("MaxTamedDinos",                                            "最大驯服恐龙数", whole(5000)),
        row("MaxTamedDinos_SoftTameLimit",                              "软驯服限制", whole(5000)),
        row("MaxTamedDinos_SoftTameLimit_CountdownForDeletionDuration", "软限制删除倒计时", whole(604800)),
        row("TheMaxStructuresInRange",                                  "范围内最大建筑数", whole(10500)),
        in_ini_section("/Script/Engine.GameSession",
                       row("MaxPlayers",                        "最大玩家数", whole(70))),
        row("KickIdlePlayersPeriod",                                    "踢出空闲玩家时间", whole(3600)),
        row("TribeNameChangeCooldown",                                  "部落名称更改冷却", whole(15)),
    }),
    section("游戏玩法设置", {
        row("XPMultiplier",                        "经验倍率", 1.0),
        row("TamingSpeedMultiplier",               "驯服速度倍率", 1.0),
        row("HarvestAmountMultiplier",             "采集资源倍率", 1.0),
        row("PlayerDamageMultiplier",              "玩家伤害倍率", 1.0),
        row("HarvestHealthMultiplier",             "采集生命倍率", 1.0),
        row("ResourcesRespawnPeriodMultiplier",    "资源刷新周期", 1.0),
        row("ItemStackSizeMultiplier",             "物品堆叠倍率", 1.0),
        row("CraftingSkillBonusMultiplier",        "制作技能加成", 1.0),
        row("SupplyCrateLootQualityMultiplier",    "空投品质倍率", 1.0),
        row("CryoHospitalHoursToRegenHP",          "低温仓回血时间(小时)", whole(1)),
        row("CryoHospitalHoursToRegenFood",        "低温仓回食物时间(小时)", whole(24)),
        row("CryoHospitalHoursToDrainTorpor",      "低温仓清醒时间(小时)", whole(1)),
        row("CryoHospitalMatingCooldownReduction", "低温仓交配冷却减少", whole(2)),
    }),
    section("玩家设置", {
        row("PlayerCharacterHealthRecoveryMultiplier", "玩家生命恢复", 1.0),
        row("PlayerCharacterFoodDrainMultiplier",      "玩家食物消耗", 1.0),
        row("PlayerCharacterWaterDrainMultiplier",     "玩家水分消耗", 1.0),
        row("PlayerCharacterStaminaDrainMultiplier",   "玩家耐力消耗", 1.0),
        row("OxygenSwimSpeedStatMultiplier",           "氧气游泳速度", 1.0),
        row("ImplantSuicideCD",                        "自杀冷却(秒)", whole(28800)),
        row("bAllowSpeedLeveling",                     "允许速度升级", false),
        row("bAllowFlyerSpeedLeveling",                "允许飞行速度升级", false),
        row("AllowThirdPersonPlayer",                  "允许第三人称", true),
    }),
    section("恐龙设置", {
        row("DinoCharacterHealthRecoveryMultiplier", "恐龙生命恢复", 1.0),
        row("DinoCharacterFoodDrainMultiplier",      "恐龙食物消耗", 1.0),
        row("DinoCharacterStaminaDrainMultiplier",   "恐龙耐力消耗", 1.0),
        row("AllowRaidDinoFeeding",                  "允许突袭恐龙喂食", true),
        row("AllowFlyerCarryPvE",                    "PVE允许飞行携带", true),
        row("ForceAllowCaveFlyers",                  "强制允许洞穴飞行", true),
        row("DisableImprintDinoBuff",                "禁用恐龙印记buff", false),
        row("AllowAnyoneBabyImprintCuddle",          "允许任何人抚摸宝宝", false),
        row("PvPDinoDecay",                          "PVP恐龙衰减", false),
    }),
    section("建筑设置", {
        row("StructurePickupBuildDurationMultiplier",     "建筑拾取时间倍率", 1.0),
        row("StructurePickupDismantleDurationMultiplier", "建筑拆除时间倍率", 1.0),
        row("PvEZoneStructuresRespawnPeriodMultiplier",   "PVE区域建筑刷新周期", 1.0),
        row("FastDecayPeriodMultiplier",                  "快速衰减周期", 1.0),
        row("bAllowGlobalBaseDecay",                      "允许全局建筑衰减", true),
        row("bPassiveDefensesIgnoreDurability",           "被动防御忽略耐久度", false),
        row("bStructuresRespawnOutline",                  "建筑重生轮廓", false),
    }),
    section("聊天和消息设置", {
        row("GlobalVoiceChat",            "全局语音聊天", false),
        row("ProximityChat",              "附近聊天", false),
        row("AllowCrosshairs",            "显示十字准星", true),
        row("ShowDamageNumbers",          "显示伤害数字", true),
        row("bDisableShowHexagonOverlay", "禁用六边形覆盖", false),
        row("AllowMessageWriting",        "允许消息写作", true),
        row("ServerPings",                "服务器pings", false),
        row("bShowPlayerNameCrossplay",   "显示跨平台玩家名", true),
    }),
    section("安全和疾病设置", {
        row("PreventDiseases",               "预防疾病", true),
        row("bPreventSpawnWithDisease",      "防止疾病生成", true),
        row("bDisableFoodWaterRequirements", "禁用食物水分需求", false),
        row("bDisableTorpor",                "禁用昏迷", false),
    }),
    section("世界和环境设置", {
        row("PvPGamma",                   "PVP伽马值", 0.0),
        row("PvEDifficultyGamma",         "PVE难度伽马", 0.0),
        row("bDisableWeatherFogEffects",  "禁用天气雾效果", false),
        row("bDisableWeatherWindEffects", "禁用天气风力效果", false),
    }),
    section("下载和上传设置", {
        row("PreventDownloadItems",              "阻止下载物品", false),
        row("PreventDownloadCharacters",         "阻止下载角色", false),
        row("PreventDownloadDinos",              "阻止下载恐龙", false),
        row("PreventDownloadSurvivors",          "阻止下载幸存者", false),
        row("NoTributeDownloads",                "禁止tribute下载", false),
        row("TributeItemExpirationSeconds",      "Tribute物品过期时间", whole(86400)),
        row("TributeDinoExpirationSeconds",      "Tribute恐龙过期时间", whole(86400)),
        row("TributeCharacterExpirationSeconds", "Tribute角色过期时间", whole(86400)),
        row("bPreventUploadSurvivors",           "阻止上传幸存者", false),
        row("bPreventUploadDinos",               "阻止上传恐龙", false),
        row("bPreventUploadItems",               "阻止上传物品", false),
        row("bAllowUploadMap",                   "允许上传地图", false),
    }),
    section("自动设置", {
        row("KickIdlePlayersPeriod",     "踢出空闲玩家时间", whole(3600)),
        row("AutoSavePeriodMinutes",     "自动保存间隔(分钟)", 15.0),
        row("RCONServerGameLogBuffer",   "RCON日志缓冲", whole(600)),
        row("DisablePvPGamma",           "禁用PVP伽马", false),
        row("EnablePvPGamma",            "启用PVP伽马", true),
        row("PreventOfflinePvP",         "防止离线PVP", false),
        row("PreventOfflinePvPInterval", "防止离线PVP间隔", 30.0),
    }),
});
// clang-format on
