#include "core/config/tool_config.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include "core/app/atomic_file.h"
#include "platform/data_protection.h"

const QStringList CONFIG_KEYS = [] {
    QStringList keys;
    for (const ConfigMember& member : CONFIG_TABLE) keys << config_name(member.key);
    return keys;
}();

const ToolConfig DEFAULT_CONFIG = [] {
    ToolConfig config;
    for (const ConfigMember& member : CONFIG_TABLE) config.insert(config_name(member.key), config_default(member.key));
    return config;
}();

QString config_value(const ToolConfig& config, ConfigKey key) {
    const auto found = config.constFind(config_name(key));
    return found != config.cend() ? *found : config_default(key);
}

bool config_switch(const ToolConfig& config, ConfigKey key) {
    const QString text = config_value(config, key);
    if (config_member(key).type == ConfigType::SwitchOffOnlyWhenFalse) return text != QStringLiteral("false");
    return text == QStringLiteral("true");
}

std::chrono::seconds config_seconds(const ToolConfig& config, ConfigKey key) {
    bool ok = false;
    const int seconds = config_value(config, key).toInt(&ok);
    if (ok && seconds >= 1 && seconds <= 86'400) return std::chrono::seconds(seconds);
    return std::chrono::seconds(config_default(key).toInt());
}

std::optional<QString> config_save_problem(const ToolConfig& config) {
    for (const ConfigMember& member : CONFIG_TABLE) {
        if (!member.save_problem) continue;
        if (QString problem = member.save_problem(config_value(config, member.key)); !problem.isEmpty())
            return problem;
    }
    return std::nullopt;
}

namespace {

// A hand-edited value that is not a string shows as its compact JSON text.
QString json_text(const QJsonValue& value) {
    if (value.isString()) return value.toString();
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

// Plain passwords are read as they are; a sealed one this account cannot
// unseal gives nothing.
std::optional<QString> unsealed(const QString& value) {
    const std::string text = value.toStdString();
    if (!platform::looks_sealed(text)) return value;
    const auto plain = platform::unseal(text);
    if (!plain) return std::nullopt;
    return QString::fromStdString(*plain);
}

QString json_string(const QString& text) {
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"': out += QStringLiteral("\\\""); break;
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        case u'\t': out += QStringLiteral("\\t"); break;
        case u'\b': out += QStringLiteral("\\b"); break;
        case u'\f': out += QStringLiteral("\\f"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += u'"';
    return out;
}

}  // namespace

LoadedConfig read_config_file(const QString& config_file) {
    const auto unusable = [](const QString& reason) { return LoadedConfig{DEFAULT_CONFIG, reason, {}}; };
    const QFileInfo info(config_file);
    if (!info.exists()) return {DEFAULT_CONFIG, {}, {}};
    if (!info.isFile()) return unusable(QStringLiteral("不是文件"));
    QFile file(config_file);
    if (!file.open(QIODevice::ReadOnly)) return unusable(QStringLiteral("无法打开文件：") + file.errorString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return unusable(QStringLiteral("读取失败：") + file.errorString());
    // Windows editors start UTF-8 files with a byte-order mark.
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);

    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) return unusable(QStringLiteral("文件不是 UTF-8 文本"));

    QJsonParseError parse_error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parse_error);
    if (parse_error.error != QJsonParseError::NoError)
        return unusable(QStringLiteral("JSON 格式错误（第 %1 个字符附近：%2）")
                            .arg(parse_error.offset + 1)
                            .arg(parse_error.errorString()));
    if (!document.isObject()) return unusable(QStringLiteral("内容不是 JSON 对象"));

    LoadedConfig loaded;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) loaded.config.insert(it.key(), json_text(it.value()));
    for (const ConfigMember& member : CONFIG_TABLE) {
        const QString key = config_name(member.key);
        if (member.type != ConfigType::Password || !loaded.config.contains(key)) continue;
        const auto plain = unsealed(loaded.config[key]);
        loaded.config[key] = plain.value_or(QString());
        if (!plain) loaded.unsealable_keys << key;
    }
    return loaded;
}

ToolConfig load_config(const QString& config_file) { return read_config_file(config_file).config; }

ConfigText config_file_text(const ToolConfig& config) {
    QStringList lines;
    for (const ConfigMember& member : CONFIG_TABLE) {
        // A member the configuration lacks is written with its default.
        QString value = config_value(config, member.key);
        if (member.type == ConfigType::Password && !value.isEmpty()) {
            const auto sealed = platform::seal(value.toStdString());
            if (!sealed.ok) return {{}, QString::fromStdString(sealed.error)};
            value = QString::fromStdString(sealed.sealed);
        }
        lines << QStringLiteral("    %1: %2").arg(json_string(config_name(member.key)), json_string(value));
    }
    const QString body = QStringLiteral("{\r\n") + lines.join(QStringLiteral(",\r\n")) + QStringLiteral("\r\n}");
    return {body.toUtf8(), {}};
}

Notice save_config(const ToolConfig& config, const QString& config_file) {
    const ConfigText text = config_file_text(config);
    std::optional<QString> error;
    if (!text.error.isEmpty())
        error = text.error;
    else
        error = write_file_atomically(config_file, text.bytes);
    if (error) return {Notice::Kind::Error, QStringLiteral("错误"), QStringLiteral("保存配置失败：%1").arg(*error)};
    return {Notice::Kind::Information, QStringLiteral("提示"), QStringLiteral("配置已保存")};
}
