/*
 * Gives libzip's error codes a Chinese text and tells damaged contents from other failures. Both
 * text functions share one table, and a code without an entry there falls back to libzip's own
 * wording. The damage test keeps a separate list, so a newly handled code has to be considered in
 * both switches.
 */
#include "core/zip/zip_error_text.h"

#include <cstring>

namespace {

// Null means that there is no translation. The texts are literals, so the caller frees nothing.
const char* chinese_text(int zip_code) {
    switch (zip_code) {
        case ZIP_ER_NOZIP:
            return "不是完整的 zip 文件";
        case ZIP_ER_INCONS:
            return "文件的目录与内容不一致";
        case ZIP_ER_CRC:
            return "校验和不符";
        case ZIP_ER_ZLIB:
        case ZIP_ER_COMPRESSED_DATA:
            return "压缩数据无法解开";
        case ZIP_ER_EOF:
            return "文件提前结束";
        case ZIP_ER_COMPNOTSUPP:
            return "不支持的压缩方式";
        case ZIP_ER_ENCRNOTSUPP:
        case ZIP_ER_NOPASSWD:
        case ZIP_ER_WRONGPASSWD:
            return "内容已加密";
        case ZIP_ER_MULTIDISK:
            return "分卷 zip 文件";
        case ZIP_ER_MEMORY:
            return "内存不足";
        case ZIP_ER_CANCELLED:
            return "已取消";
        case ZIP_ER_NOENT:
            return "文件不存在";
        case ZIP_ER_OPEN:
            return "无法打开";
        case ZIP_ER_READ:
            return "读取出错";
        case ZIP_ER_WRITE:
            return "写入出错";
        case ZIP_ER_SEEK:
        case ZIP_ER_TELL:
            return "定位出错";
        case ZIP_ER_TMPOPEN:
            return "无法创建临时文件";
        case ZIP_ER_RENAME:
            return "无法重命名临时文件";
        case ZIP_ER_CLOSE:
            return "无法关闭文件";
        case ZIP_ER_REMOVE:
            return "无法删除文件";
        default:
            return nullptr;
    }
}

}  // namespace

QString zip_error_text(zip_error_t* error) {
    const char* text = chinese_text(zip_error_code_zip(error));
    // The returned string belongs to the error object; fromUtf8 copies it.
    if (!text) return QString::fromUtf8(zip_error_strerror(error));
    QString result = QString::fromUtf8(text);
    // Only some codes carry an errno: a failed open reads "无法打开：" and then the system's reason.
    // strerror answers in the local encoding, unlike the UTF-8 literals here.
    if (zip_error_system_type(error) == ZIP_ET_SYS && zip_error_code_system(error) != 0)
        result += QStringLiteral("：") + QString::fromLocal8Bit(std::strerror(zip_error_code_system(error)));
    return result;
}

QString zip_error_text(int zip_code) {
    zip_error_t error;
    zip_error_init_with_code(&error, zip_code);
    // Taken before zip_error_fini, which releases what the error object holds.
    const QString text = zip_error_text(&error);
    zip_error_fini(&error);
    return text;
}

bool zip_error_is_damage(const zip_error_t* error) {
    switch (zip_error_code_zip(error)) {
        case ZIP_ER_NOZIP:
        case ZIP_ER_INCONS:
        case ZIP_ER_CRC:
        case ZIP_ER_ZLIB:
        case ZIP_ER_COMPRESSED_DATA:
        case ZIP_ER_EOF:
        // An unsupported method, encryption and a split archive count as damage too: the file can
        // be read, but its contents cannot be used.
        case ZIP_ER_COMPNOTSUPP:
        case ZIP_ER_ENCRNOTSUPP:
        case ZIP_ER_NOPASSWD:
        case ZIP_ER_WRONGPASSWD:
        case ZIP_ER_MULTIDISK:
            return true;
        default:
            return false;
    }
}
