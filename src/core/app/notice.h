#pragma once

#include <QString>

// Something the operator should be told in a box: core says it, the window
// shows it. A refusal, a failure the operator waits for, an outcome.
struct Notice {
    enum class Kind { Information, Warning, Error };
    Kind kind = Kind::Information;
    QString title;
    QString text;

    static Notice information(QString title, QString text) { return {Kind::Information, std::move(title), std::move(text)}; }
    static Notice warning(QString text) { return {Kind::Warning, QStringLiteral("警告"), std::move(text)}; }
    static Notice error(QString text) { return {Kind::Error, QStringLiteral("错误"), std::move(text)}; }
};
