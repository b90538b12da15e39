/*
 * Carries the settings from config.json to ConfigTexts and back. Both directions walk
 * CONFIG_TABLE, so a member of the file outside the table is gone after the next save. Reading
 * checks the bytes as a file, as UTF-8 and as JSON, and stops with a reason at the first check
 * that fails; only then are members taken and passwords unsealed. Writing seals the passwords and
 * builds the whole text in memory before the file is touched. A password's sealed form is kept
 * beside its plain text, so a save can write it back without sealing again.
 */
#include "core/config/tool_config.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include "core/app/atomic_file.h"
#include "platform/data_protection.h"

// save_config does not call this, so a caller that wants the checks has to ask before saving.
std::optional<QString> config_save_problem(const ConfigTexts& texts) {
    for (const ConfigMember& member : CONFIG_TABLE) {
        // A member without a check takes any text.
        if (!member.save_problem) continue;
        if (QString problem = member.save_problem(texts[member.key]); !problem.isEmpty()) return problem;
    }
    return std::nullopt;
}

namespace {

// A hand-edited value that is not a string shows as its compact JSON text.
QString json_text(const QJsonValue& value) {
    if (value.isString()) return value.toString();
    // The value is wrapped in an array to make a whole document, and the brackets are then cut
    // off: 8080 becomes [8080], then 8080.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

// A sealed password as this account unseals it; nothing when it cannot.
std::optional<QString> unsealed(const QString& sealed) {
    const auto plain = platform::unseal(sealed.toStdString());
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
    const auto unusable = [](const QString& reason) { return LoadedConfig{{}, reason, {}}; };
    const QFileInfo info(config_file);
    if (!info.exists()) return {};
    if (!info.isFile()) return unusable(QStringLiteral("不是文件"));
    QFile file(config_file);
    if (!file.open(QIODevice::ReadOnly)) return unusable(QStringLiteral("无法打开文件：") + file.errorString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return unusable(QStringLiteral("读取失败：") + file.errorString());
    // Windows editors start UTF-8 files with a byte-order mark.
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);

    // Stateless makes a character cut off at the end of the file an error, instead of holding it
    // back for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding runs when the result is converted to QString, so hasError() can be asked only
    // after this line.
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
    for (const ConfigMember& member : CONFIG_TABLE) {
        const auto found = object.constFind(config_name(member.key));
        if (found == object.constEnd()) continue;
        const QString text = json_text(*found);
        // Plain passwords are read as they are.
        if (member.type != ConfigType::Password || !platform::looks_sealed(text.toStdString())) {
            loaded.texts.set(member.key, text);
        } else if (const auto plain = unsealed(text)) {
            loaded.texts.set_sealed(member.key, *plain, text);
        } else {
            loaded.texts.set(member.key, QString());
            loaded.unsealable_keys << member.key;
        }
    }
    return loaded;
}

ConfigTexts load_config(const QString& config_file) { return read_config_file(config_file).texts; }

ConfigText config_file_text(const ConfigTexts& texts) {
    QStringList lines;
    for (const ConfigMember& member : CONFIG_TABLE) {
        QString value = texts[member.key];
        if (member.left_out_when_empty && value.isEmpty()) continue;
        // An empty password is written as an empty string and never sealed.
        if (member.type == ConfigType::Password && !value.isEmpty()) {
            // The sealed form wins over the plain text, so a changed password must have lost its
            // old sealed form before it gets here.
            if (!texts.sealed(member.key).isEmpty()) {
                value = texts.sealed(member.key);
            } else {
                const auto sealed = platform::seal(value.toStdString());
                // One failed seal gives up the whole text, so no password is written in plain or
                // dropped.
                if (!sealed.ok) return {{}, QString::fromStdString(sealed.error)};
                value = QString::fromStdString(sealed.sealed);
            }
        }
        lines << QStringLiteral("    %1: %2").arg(json_string(config_name(member.key)), json_string(value));
    }
    const QString body = QStringLiteral("{\r\n") + lines.join(QStringLiteral(",\r\n")) + QStringLiteral("\r\n}");
    return {body.toUtf8(), {}};
}

Notice save_config(const ConfigTexts& texts, const QString& config_file) {
    const ConfigText text = config_file_text(texts);
    std::optional<QString> error;
    // When sealing failed, nothing is written and the existing file stays as it was.
    if (!text.error.isEmpty())
        error = text.error;
    else
        error = write_file_atomically(config_file, text.bytes);
    if (error) return {Notice::Kind::Error, QStringLiteral("错误"), QStringLiteral("保存配置失败：%1").arg(*error)};
    return {Notice::Kind::Information, QStringLiteral("提示"), QStringLiteral("配置已保存")};
}
