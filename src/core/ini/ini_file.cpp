#include "core/ini/ini_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/app/app_context.h"
#include "core/app/atomic_file.h"
#include "core/ini/ini_rewrite.h"
#include "core/ini/ini_text.h"

namespace {

// The description of a working copy that is not UTF-8, which no system call reports.
const char* const NOT_UTF8 = "文件不是有效的 UTF-8 文本";

struct ReadBytes {
    QByteArray bytes;
    QString error;  // empty on success
};

ReadBytes read_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {{}, file.errorString()};
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return {{}, file.errorString()};
    return {std::move(bytes), {}};
}

// What differs between the two writers: the file's name in the log, and
// whether it logs its stages in detail (the Game.ini writer does).
struct Writer {
    QString file_name;
    bool detailed;
};

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

// The server copy gets the bytes just written to the working copy, which are
// its text with every line break CR LF already.
std::optional<QString> copy_to_server(const QByteArray& bytes, const QString& server_copy, const Log& log) {
    if (const auto failure = replace_file_atomically(server_copy, bytes)) {
        log(text("同步到服务器目录失败：") + failure->description);
        return failure->description;
    }
    log(text("已同步到服务器配置目录"));
    return std::nullopt;
}

IniSaveResult save_all(const Writer& writer, const IniValueMap& values, const QString& working_copy,
                       const QString& server_copy, const Log& log) {
    const QString& name = writer.file_name;
    if (writer.detailed) {
        log(text("开始保存游戏配置..."));
        log(name + text(" 路径: ") + native(working_copy));
    }
    if (!QFileInfo::exists(working_copy)) {
        log(text("错误：找不到 ") + name + text(" 文件：") + native(working_copy));
        return {};
    }
    ReadBytes read = read_file(working_copy);
    // As strict as decode_utf8, without building the text.
    if (read.error.isEmpty() && !read.bytes.isValidUtf8()) read.error = text(NOT_UTF8);
    if (!read.error.isEmpty()) {
        log(text("读取 ") + name + text(" 失败：") + read.error);
        return {};
    }
    const RewrittenIni rewritten = rewrite_key_lines(read.bytes, values);
    const QString count = QString::number(rewritten.count);
    if (writer.detailed) {
        log(text("成功读取 ") + name + text("，准备更新 ") + count + text(" 个配置项"));
        log(text("尝试写入 ") + name + text("..."));
    }
    if (const auto failure = replace_file_atomically(working_copy, rewritten.utf8)) {
        log(text("写入 ") + name + text(" 失败：") + failure->description);
        if (writer.detailed)
            log(text("错误类型: ") + QString::fromLatin1(platform::file_error_kind_name(failure->kind)));
        return {failure->kind == platform::FileErrorKind::InUse ? SAVE_FILE_IN_USE : 0, std::nullopt};
    }
    log(text("已更新 ") + name + text("：") + count + text(" 个配置项"));

    const QString server_folder = QFileInfo(server_copy).path();
    if (const auto failure = platform::create_folders(server_folder.toStdString())) {
        log(text("保存 ") + name + text(" 失败：") + QString::fromStdString(failure->description));
        return {};
    }
    return {rewritten.count, copy_to_server(rewritten.utf8, server_copy, log)};
}

}  // namespace

IniValueMap read_ini_values(const QString& path, const OptionCatalogue& catalogue) {
    const ReadBytes read = read_file(path);
    if (!read.error.isEmpty()) return {};
    const auto text = decode_utf8(read.bytes);
    if (!text) return {};
    return read_catalogue_values(*text, catalogue);
}

IniValueMap parse_game_ini(const PathTable& paths) {
    return read_ini_values(paths.GAME_INI_PATH, GAME_CONFIG_OPTIONS);
}

IniValueMap parse_game_user_settings(const PathTable& paths) {
    return read_ini_values(paths.GAME_USER_SETTINGS_PATH, GAME_USER_SETTINGS_OPTIONS);
}

IniSaveResult write_game_ini(const IniValueMap& values, const PathTable& paths, const Log& log) {
    return save_all({QStringLiteral("Game.ini"), true}, values, paths.GAME_INI_PATH,
                    paths.GAME_INI_SERVER_PATH, log);
}

IniSaveResult write_game_user_settings(const IniValueMap& values, const PathTable& paths, const Log& log) {
    return save_all({QStringLiteral("GameUserSettings.ini"), false}, values, paths.GAME_USER_SETTINGS_PATH,
                    paths.GAME_USER_SETTINGS_SERVER_PATH, log);
}

int save_all_game_ini(const IniValueMap& values, const AppContext& context) {
    return write_game_ini(values, context.paths, context.log).count;
}

int save_all_game_user_settings(const IniValueMap& values, const AppContext& context) {
    return write_game_user_settings(values, context.paths, context.log).count;
}
