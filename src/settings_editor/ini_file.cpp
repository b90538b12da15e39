/*
 * Reads known settings from INI files and saves changed ones in two stages: the working copy is
 * rewritten first, then its content goes to the server's configuration folder. Both public savers
 * run through save_all and differ in their paths and their Writer. The result is the number of
 * rewritten items, 0 when a stage before the final copy fails, or SAVE_FILE_IN_USE when the
 * working copy is held by another program.
 */
#include "settings_editor/ini_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/app_context.h"
#include "app/atomic_file.h"
#include "settings_editor/ini_text.h"

namespace {

// The description of a working copy that is not UTF-8, which no system call reports.
const char* const NOT_UTF8 = "文件不是有效的 UTF-8 文本";

// An empty file is a success with empty text, so callers must test error and not text.
struct ReadText {
    QString text;
    QString error;  // empty on success
};

ReadText read_utf8_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {{}, file.errorString()};
    const QByteArray bytes = file.readAll();
    // readAll returns what it got even when reading breaks off, so the error state is checked
    // before a partial text can pass for the whole file.
    if (file.error() != QFileDevice::NoError) return {{}, file.errorString()};
    auto text = decode_utf8(bytes);
    if (!text) return {{}, QString::fromUtf8(NOT_UTF8)};
    return {*text, {}};
}

// What differs between the two writers: the file's name in the log, and
// whether it logs its stages in detail (the Game.ini writer does).
struct Writer {
    QString file_name;
    bool detailed;
};

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

// Takes the text from the disk again, so the server gets what the working copy really holds, with
// its lines split and joined anew. A failure is only logged: save_all still returns its count.
void copy_to_server(const QString& working_copy, const QString& server_copy, const Log& log) {
    const ReadText again = read_utf8_file(working_copy);
    // Stays empty when the reading failed, and the message then uses the read error.
    std::optional<FileWriteFailure> failure;
    if (again.error.isEmpty())
        failure = replace_file_atomically(server_copy, join_ini_lines(split_ini_lines(again.text)).toUtf8());
    if (!again.error.isEmpty() || failure) {
        log(text("同步到服务器目录失败：") + (failure ? failure->description : again.error));
        return;
    }
    log(text("已同步到服务器配置目录"));
}

int save_all(const Writer& writer, const IniValueMap& values, const QString& working_copy,
             const QString& server_copy, const Log& log) {
    const QString& name = writer.file_name;
    if (writer.detailed) {
        log(text("开始保存游戏配置..."));
        log(name + text(" 路径: ") + native(working_copy));
    }
    // A missing working copy is reported and not created, since saving rewrites the lines of an
    // existing text.
    if (!QFileInfo::exists(working_copy)) {
        log(text("错误：找不到 ") + name + text(" 文件：") + native(working_copy));
        return 0;
    }
    const ReadText read = read_utf8_file(working_copy);
    if (!read.error.isEmpty()) {
        log(text("读取 ") + name + text(" 失败：") + read.error);
        return 0;
    }
    const RewrittenIni rewritten = rewrite_key_lines(read.text, values);
    const QString count = QString::number(rewritten.count);
    if (writer.detailed) {
        log(text("成功读取 ") + name + text("，准备更新 ") + count + text(" 个配置项"));
        log(text("尝试写入 ") + name + text("..."));
    }
    if (const auto failure = replace_file_atomically(working_copy, rewritten.text.toUtf8())) {
        log(text("写入 ") + name + text(" 失败：") + failure->description);
        if (writer.detailed)
            log(text("错误类型: ") + QString::fromLatin1(platform::file_error_kind_name(failure->kind)));
        // Only this failure has its own result, so that a caller can tell a file in use from the
        // rest.
        return failure->kind == platform::FileErrorKind::InUse ? SAVE_FILE_IN_USE : 0;
    }
    log(text("已更新 ") + name + text("：") + count + text(" 个配置项"));

    const QString server_folder = QFileInfo(server_copy).path();
    // The working copy already holds the new values here; a failure returns 0 but does not take
    // them back.
    if (const auto failure = platform::create_folders(server_folder.toStdString())) {
        log(text("保存 ") + name + text(" 失败：") + QString::fromStdString(failure->description));
        return 0;
    }
    copy_to_server(working_copy, server_copy, log);
    return rewritten.count;
}

}  // namespace

IniValueMap read_ini_values(const QString& path, const OptionCatalogue& catalogue) {
    const ReadText read = read_utf8_file(path);
    // An unreadable file gives an empty map and no log line.
    if (!read.error.isEmpty()) return {};
    return read_catalogue_values(read.text, catalogue);
}

IniValueMap parse_game_ini(const PathTable& paths) {
    return read_ini_values(paths.GAME_INI_PATH, GAME_CONFIG_OPTIONS);
}

IniValueMap parse_game_user_settings(const PathTable& paths) {
    return read_ini_values(paths.GAME_USER_SETTINGS_PATH, GAME_USER_SETTINGS_OPTIONS);
}

int save_all_game_ini(const IniValueMap& values, const AppContext& context) {
    return save_all({QStringLiteral("Game.ini"), true}, values, context.paths.GAME_INI_PATH,
                    context.paths.GAME_INI_SERVER_PATH, context.log);
}

int save_all_game_user_settings(const IniValueMap& values, const AppContext& context) {
    return save_all({QStringLiteral("GameUserSettings.ini"), false}, values,
                    context.paths.GAME_USER_SETTINGS_PATH, context.paths.GAME_USER_SETTINGS_SERVER_PATH,
                    context.log);
}
