#include "core/ini/ini_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <future>
#include <system_error>

#include "core/app/app_context.h"
#include "core/app/atomic_file.h"
#include "core/app/white_space.h"
#include "core/ini/ini_rewrite.h"
#include "core/ini/ini_text.h"
#include "core/ini/number_text.h"
#include "core/ini/setting_check.h"

namespace {

// The description of a file that is not UTF-8, which no system call reports.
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

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

// The bytes of a file that must be UTF-8, or why it cannot be used.
ReadBytes read_utf8_file(const QString& path) {
    ReadBytes read = read_file(path);
    // As strict as decode_utf8, without building the text.
    if (read.error.isEmpty() && !read.bytes.isValidUtf8()) read.error = text(NOT_UTF8);
    return read;
}

struct CatalogueDefault {
    QString key;
    IniValue value;
    QString ini_section;
};

// Each key of the catalogue once, in catalogue order, with the default and
// section of its later row, the row that decides on save.
std::vector<CatalogueDefault> catalogue_defaults(const OptionCatalogue& catalogue) {
    std::vector<CatalogueDefault> defaults;
    QHash<QString, std::size_t> index;
    for (const CatalogueSection& section : catalogue) {
        for (const CatalogueOption& option : section.options) {
            const auto found = index.constFind(option.key);
            if (found == index.cend()) {
                index.insert(option.key, defaults.size());
                defaults.push_back({option.key, option.default_value, option.ini_section});
            } else {
                defaults[*found] = {option.key, option.default_value, option.ini_section};
            }
        }
    }
    return defaults;
}

void log_server_copy_failure(const QString& description, const Log& log) {
    log(text("同步到服务器目录失败：") + description);
}

// Puts new bytes, written and flushed beside the server copy, in its place.
std::optional<QString> commit_server_copy(PreparedFileReplacement& prepared, const Log& log) {
    if (const auto failure = commit_file_replacement(prepared)) {
        log_server_copy_failure(failure->description, log);
        return failure->description;
    }
    log(text("已同步到服务器配置目录"));
    return std::nullopt;
}

// Writes `bytes` over the server copy.
std::optional<QString> replace_server_copy(const QByteArray& bytes, const QString& server_copy,
                                           const Log& log) {
    PreparedFileReplacement prepared = prepare_file_replacement(server_copy, bytes);
    return commit_server_copy(prepared, log);
}

// A rewrite of `bytes` written and flushed beside `path`, not yet in its
// place. The rewrite goes to the file as it is worked out: the new text is
// never whole in memory. Its counts are known even when the writing failed.
struct PreparedRewrite {
    RewriteCounts counts;
    PreparedFileReplacement prepared;
};

PreparedRewrite prepare_rewrite(const QString& path, const QByteArray& bytes, const IniValueMap& values,
                                const std::vector<IniKeyToAdd>& additions, KeptLineBreaks kept) {
    PreparedRewrite rewrite;
    bool rewritten = false;
    rewrite.prepared = prepare_file_replacement(path, [&](const std::function<void(QByteArrayView)>& write) {
        rewrite.counts = rewrite_ini_into(bytes, values, additions, kept, write);
        rewritten = true;
    });
    // Refused before a byte was written: counted all the same.
    if (!rewritten) rewrite.counts = rewrite_ini_into(bytes, values, additions, kept, [](QByteArrayView) {});
    return rewrite;
}

// An existing server copy with `values` written into it, every other byte
// kept, written and flushed beside it; not yet in its place.
struct ServerCopyEdit {
    QString read_error;  // empty when the copy was read
    PreparedRewrite edit;
};

ServerCopyEdit prepare_server_copy_edit(const QString& server_copy, const IniValueMap& values,
                                        const std::vector<IniKeyToAdd>& additions) {
    const ReadBytes read = read_utf8_file(server_copy);
    if (!read.error.isEmpty()) return {read.error, {}};
    return {{}, prepare_rewrite(server_copy, read.bytes, values, additions, KeptLineBreaks::AsTheyAre)};
}

// Puts an edit in place; a copy that could not be read or is not UTF-8 stays as it is.
IniSaveResult finish_server_copy_edit(ServerCopyEdit edit, const Log& log) {
    if (!edit.read_error.isEmpty()) {
        log_server_copy_failure(edit.read_error, log);
        return {0, edit.read_error};
    }
    if (auto failure = commit_server_copy(edit.edit.prepared, log)) return {0, std::move(failure)};
    return {edit.edit.counts.count, std::nullopt, edit.edit.counts.added};
}

// Writes `values` into an existing server copy, keeping every other byte.
IniSaveResult edit_server_copy(const QString& server_copy, const IniValueMap& values,
                               const std::vector<IniKeyToAdd>& additions, const Log& log) {
    return finish_server_copy_edit(prepare_server_copy_edit(server_copy, values, additions), log);
}

// A value with a line break would write a line of its own into the file: the
// tabs refuse it before saving, and the writers refuse the whole save should
// one come through anyway.
bool refuse_broken_lines(const IniValueMap& values, const QString& name, const Log& log) {
    const auto key = key_breaking_its_line(values);
    if (key) log(text("保存 ") + name + text(" 失败：") + *key + text(" 的值包含换行"));
    return key.has_value();
}

// Only a file is edited; anything else in its place (a folder) is left to the
// replacement, which refuses it and leaves it whole.
bool server_copy_to_edit(const QString& server_copy) { return QFileInfo(server_copy).isFile(); }

bool same_file(const QString& a, const QString& b) {
    const QString canonical_a = QFileInfo(a).canonicalFilePath();
    return !canonical_a.isEmpty() && canonical_a == QFileInfo(b).canonicalFilePath();
}

IniSaveResult save_all(IniFileKind file, const IniValueMap& values, const PathTable& paths, const Log& log) {
    const QString name = ini_file_name(file);
    const QString working_copy = ini_working_copy_path(file, paths);
    const QString server_copy = ini_server_copy_path(file, paths);
    // The Game.ini writer logs its stages in detail.
    const bool detailed = file == IniFileKind::GameIni;
    if (refuse_broken_lines(values, name, log)) return {};
    if (detailed) {
        log(text("开始保存游戏配置..."));
        log(name + text(" 路径: ") + native(working_copy));
    }
    if (!QFileInfo::exists(working_copy)) {
        log(text("错误：找不到 ") + name + text(" 文件：") + native(working_copy));
        return {};
    }
    const std::vector<IniKeyToAdd> additions = keys_to_add(values, ini_catalogue(file));
    // The server copy is read, rewritten, written beside itself and flushed
    // to the disk on another thread, begun first, while the same is done with
    // the working copy: the two flushes overlap.
    // The server copy is replaced, and anything of it logged, only once the
    // working copy is in place; should that fail, its new bytes are dropped.
    // A server copy that is the working copy itself (through a link) is read
    // only after that, as it must be.
    std::future<ServerCopyEdit> server_edit;
    if (server_copy_to_edit(server_copy) && !same_file(server_copy, working_copy)) {
        try {
            server_edit = std::async(std::launch::async, [&server_copy, &values, &additions] {
                return prepare_server_copy_edit(server_copy, values, additions);
            });
        } catch (const std::system_error&) {
            // No thread to be had: the server copy is edited after the working copy.
        }
    }
    const ReadBytes read = read_utf8_file(working_copy);
    if (!read.error.isEmpty()) {
        log(text("读取 ") + name + text(" 失败：") + read.error);
        return {};
    }
    PreparedRewrite working =
        prepare_rewrite(working_copy, read.bytes, values, additions, KeptLineBreaks::CrLf);
    const RewriteCounts& rewritten = working.counts;
    const QString count = QString::number(rewritten.count);
    if (detailed) {
        log(text("成功读取 ") + name + text("，准备更新 ") + count + text(" 个配置项"));
        log(text("尝试写入 ") + name + text("..."));
    }
    if (const auto failure = commit_file_replacement(working.prepared)) {
        log(text("写入 ") + name + text(" 失败：") + failure->description);
        if (detailed)
            log(text("错误类型: ") + QString::fromLatin1(platform::file_error_kind_name(failure->kind)));
        return {failure->kind == platform::FileErrorKind::InUse ? SAVE_FILE_IN_USE : 0, std::nullopt};
    }
    QString updated = text("已更新 ") + name + text("：") + count + text(" 个配置项");
    if (rewritten.added > 0)
        updated += text("，新增 ") + QString::number(rewritten.added) + text(" 个配置项");
    log(updated);

    const QString server_folder = QFileInfo(server_copy).path();
    if (const auto failure = platform::create_folders(server_folder.toStdString())) {
        log(text("保存 ") + name + text(" 失败：") + QString::fromStdString(failure->description));
        return {};
    }
    // A missing server copy becomes the working copy just written.
    std::optional<QString> server_copy_error;
    if (server_edit.valid()) {
        server_copy_error = finish_server_copy_edit(server_edit.get(), log).server_copy_error;
    } else if (server_copy_to_edit(server_copy)) {
        server_copy_error = edit_server_copy(server_copy, values, additions, log).server_copy_error;
    } else {
        PreparedRewrite copy =
            prepare_rewrite(server_copy, read.bytes, values, additions, KeptLineBreaks::CrLf);
        server_copy_error = commit_server_copy(copy.prepared, log);
    }
    return {rewritten.count, server_copy_error, rewritten.added};
}

}  // namespace

QString ini_file_name(IniFileKind file) {
    return file == IniFileKind::GameIni ? QStringLiteral("Game.ini") : QStringLiteral("GameUserSettings.ini");
}

const OptionCatalogue& ini_catalogue(IniFileKind file) {
    return file == IniFileKind::GameIni ? game_ini_catalogue() : game_user_settings_catalogue();
}

QString ini_working_copy_path(IniFileKind file, const PathTable& paths) {
    return file == IniFileKind::GameIni ? paths.game_ini_path : paths.game_user_settings_path;
}

QString ini_server_copy_path(IniFileKind file, const PathTable& paths) {
    return file == IniFileKind::GameIni ? paths.game_ini_server_path : paths.game_user_settings_server_path;
}

IniFileValues read_ini_file_values(const QString& path, const OptionCatalogue& catalogue) {
    if (!QFileInfo::exists(path)) return {};
    const ReadBytes read = read_file(path);
    if (!read.error.isEmpty()) return {true, {}, read.error};
    const auto decoded = decode_utf8(read.bytes);
    if (!decoded) return {true, {}, text(NOT_UTF8)};
    return {true, read_catalogue_values(*decoded, catalogue), std::nullopt};
}

IniValueMap read_ini_values(const QString& path, const OptionCatalogue& catalogue) {
    return read_ini_file_values(path, catalogue).values;
}

QStringList keys_set_differently(const IniValueMap& a, const IniValueMap& b,
                                 const OptionCatalogue& catalogue) {
    QStringList keys;
    for (const CatalogueDefault& option : catalogue_defaults(catalogue)) {
        if (!same_setting(a.value(option.key, option.value), b.value(option.key, option.value)))
            keys << option.key;
    }
    return keys;
}

QStringList server_copy_differences(IniFileKind file, const IniValueMap& working_values,
                                    const PathTable& paths) {
    const IniFileValues server = read_ini_file_values(ini_server_copy_path(file, paths), ini_catalogue(file));
    if (!server.exists || server.error) return {};
    return keys_set_differently(server.values, working_values, ini_catalogue(file));
}

std::vector<IniKeyToAdd> keys_to_add(const IniValueMap& values, const OptionCatalogue& catalogue) {
    std::vector<IniKeyToAdd> additions;
    for (const CatalogueDefault& option : catalogue_defaults(catalogue)) {
        const auto value = values.constFind(option.key);
        if (value == values.cend() || same_setting(*value, option.value)) continue;
        if (trim_white_space(written_form(*value)).isEmpty()) continue;
        additions.push_back({option.key, option.ini_section});
    }
    return additions;
}

IniValueMap parse_game_ini(const PathTable& paths) {
    return read_ini_values(paths.game_ini_path, game_ini_catalogue());
}

IniValueMap parse_game_user_settings(const PathTable& paths) {
    return read_ini_values(paths.game_user_settings_path, game_user_settings_catalogue());
}

IniSaveResult write_game_ini(const IniValueMap& values, const PathTable& paths, const Log& log) {
    return save_all(IniFileKind::GameIni, values, paths, log);
}

IniSaveResult write_game_user_settings(const IniValueMap& values, const PathTable& paths, const Log& log) {
    return save_all(IniFileKind::GameUserSettings, values, paths, log);
}

IniSaveResult write_values_to_server_copy(IniFileKind file, const IniValueMap& values, const PathTable& paths,
                                          const Log& log) {
    const QString server_copy = ini_server_copy_path(file, paths);
    if (const auto key = key_breaking_its_line(values)) {
        const QString description = *key + text(" 的值包含换行");
        log_server_copy_failure(description, log);
        return {0, description};
    }
    const std::vector<IniKeyToAdd> additions = keys_to_add(values, ini_catalogue(file));
    if (server_copy_to_edit(server_copy)) return edit_server_copy(server_copy, values, additions, log);

    const QString working_copy = ini_working_copy_path(file, paths);
    const ReadBytes read = read_utf8_file(working_copy);
    if (!read.error.isEmpty()) {
        const QString description = text("读取 ") + ini_file_name(file) + text(" 失败：") + read.error;
        log_server_copy_failure(description, log);
        return {0, description};
    }
    if (const auto failure = platform::create_folders(QFileInfo(server_copy).path().toStdString())) {
        const QString description = QString::fromStdString(failure->description);
        log_server_copy_failure(description, log);
        return {0, description};
    }
    const RewrittenIni rewritten = rewrite_ini(read.bytes, values, additions, KeptLineBreaks::CrLf);
    if (auto failure = replace_server_copy(rewritten.utf8, server_copy, log)) return {0, std::move(failure)};
    return {rewritten.count, std::nullopt, rewritten.added};
}

int save_all_game_ini(const IniValueMap& values, const AppContext& context) {
    return write_game_ini(values, context.paths, context.log).count;
}

int save_all_game_user_settings(const IniValueMap& values, const AppContext& context) {
    return write_game_user_settings(values, context.paths, context.log).count;
}

std::optional<QString> write_missing_server_copies(const PathTable& paths, const Log& log) {
    for (const IniFileKind file : {IniFileKind::GameIni, IniFileKind::GameUserSettings}) {
        const QString server_copy = ini_server_copy_path(file, paths);
        const QString working_copy = ini_working_copy_path(file, paths);
        if (QFileInfo::exists(server_copy) || !QFileInfo(working_copy).isFile()) continue;
        const ReadBytes read = read_file(working_copy);
        std::optional<QString> failure;
        if (!read.error.isEmpty())
            failure = text("读取 ") + ini_file_name(file) + text(" 失败：") + read.error;
        else if (const auto folder = platform::create_folders(QFileInfo(server_copy).path().toStdString()))
            failure = QString::fromStdString(folder->description);
        else
            failure = write_file_atomically(server_copy, read.bytes);
        if (failure)
            return text("无法写入服务器配置 ") + ini_file_name(file) + text("：") + *failure;
        log(text("服务器配置中没有 ") + ini_file_name(file) + text("，已从本地副本写入：") + native(server_copy));
    }
    return std::nullopt;
}
