#pragma once

#include <QString>

// What the operator is to be told in a box: a refusal, a failure someone
// waits for, an outcome. The core decides what it says; the window shows it
// (core code never opens a box itself).
struct Notice {
    enum class Kind { Information, Warning, Error };
    Kind kind = Kind::Information;
    QString title;
    QString text;

    static Notice information(QString title, QString text) { return {Kind::Information, std::move(title), std::move(text)}; }
    static Notice warning(QString text) { return {Kind::Warning, QStringLiteral("警告"), std::move(text)}; }
    static Notice error(QString text) { return {Kind::Error, QStringLiteral("错误"), std::move(text)}; }

    friend bool operator==(const Notice&, const Notice&) = default;
};
