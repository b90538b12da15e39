#include "core/config/tool_config.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include "core/app/atomic_file.h"
#include "core/app/message_boxes.h"
#include "platform/data_protection.h"

const QStringList CONFIG_KEYS = {
    QStringLiteral("map"),          QStringLiteral("session_name"),    QStringLiteral("port"),
    QStringLiteral("query_port"),   QStringLiteral("rcon_port"),       QStringLiteral("server_password"),
    QStringLiteral("admin_password"), QStringLiteral("max_players"),   QStringLiteral("mods"),
    QStringLiteral("auto_restart_on_crash"), QStringLiteral("save_wait_seconds"), QStringLiteral("exit_wait_seconds"),
};

const ToolConfig DEFAULT_CONFIG = {
    {QStringLiteral("map"), QStringLiteral("TheIsland_WP")},
    {QStringLiteral("session_name"), QStringLiteral("QLX")},
    {QStringLiteral("port"), QStringLiteral("7777")},
    {QStringLiteral("query_port"), QStringLiteral("8888")},
    {QStringLiteral("rcon_port"), QStringLiteral("9999")},
    {QStringLiteral("server_password"), QString()},
    {QStringLiteral("admin_password"), QString()},
    {QStringLiteral("max_players"), QStringLiteral("70")},
    {QStringLiteral("mods"), QString()},
    {QStringLiteral("auto_restart_on_crash"), QStringLiteral("true")},
    {QStringLiteral("save_wait_seconds"), QStringLiteral("120")},
    {QStringLiteral("exit_wait_seconds"), QStringLiteral("120")},
};

namespace {

const QStringList SEALED_KEYS = {QStringLiteral("server_password"), QStringLiteral("admin_password")};

// A hand-edited value that is not a string shows as its compact JSON text.
QString json_text(const QJsonValue& value) {
    if (value.isString()) return value.toString();
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

QString unsealed(const QString& value) {
    const std::string text = value.toStdString();
    if (!platform::looks_sealed(text)) return value;  // plain passwords are read as they are
    const auto plain = platform::unseal(text);
    return plain ? QString::fromStdString(*plain) : QString();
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

ToolConfig load_config(const QString& config_file) {
    QFile file(config_file);
    if (!QFileInfo(config_file).isFile() || !file.open(QIODevice::ReadOnly)) return DEFAULT_CONFIG;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError || bytes.startsWith("\xEF\xBB\xBF")) return DEFAULT_CONFIG;

    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) return DEFAULT_CONFIG;

    QJsonParseError parse_error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parse_error);
    if (parse_error.error != QJsonParseError::NoError || !document.isObject()) return DEFAULT_CONFIG;

    ToolConfig config;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) config.insert(it.key(), json_text(it.value()));
    for (const QString& key : SEALED_KEYS)
        if (config.contains(key)) config[key] = unsealed(config[key]);
    return config;
}

ConfigText config_file_text(const ToolConfig& config) {
    QStringList lines;
    for (const QString& key : CONFIG_KEYS) {
        // A member the configuration lacks is written with its default.
        QString value = config.value(key, DEFAULT_CONFIG.value(key));
        if (SEALED_KEYS.contains(key) && !value.isEmpty()) {
            const auto sealed = platform::seal(value.toStdString());
            if (!sealed.ok) return {{}, QString::fromStdString(sealed.error)};
            value = QString::fromStdString(sealed.sealed);
        }
        lines << QStringLiteral("    %1: %2").arg(json_string(key), json_string(value));
    }
    const QString body = QStringLiteral("{\r\n") + lines.join(QStringLiteral(",\r\n")) + QStringLiteral("\r\n}");
    return {body.toUtf8(), {}};
}

void save_config(const ToolConfig& config, const QString& config_file, MessageBoxes& boxes) {
    const ConfigText text = config_file_text(config);
    std::optional<QString> error;
    if (!text.error.isEmpty())
        error = text.error;
    else
        error = write_file_atomically(config_file, text.bytes);
    if (error)
        boxes.error(QStringLiteral("错误"), QStringLiteral("保存配置失败：%1").arg(*error));
    else
        boxes.information(QStringLiteral("提示"), QStringLiteral("配置已保存"));
}
