#pragma once

#include <QString>

#include <deque>
#include <vector>

#include "ui/message_boxes.h"

// Records every box instead of showing it; questions take the queued answers
// (No when none is queued), text inputs the queued texts (cancelled when none
// is queued).
class RecordingMessageBoxes : public MessageBoxes {
public:
    enum class Kind { Information, Warning, Error, Question, TextInput };
    struct Box {
        Kind kind;
        QString title;
        QString text;
    };

    std::vector<Box> shown;
    std::deque<bool> answers;
    std::deque<std::optional<QString>> texts;

    void information(const QString& title, const QString& text) override { record(Kind::Information, title, text); }
    void warning(const QString& title, const QString& text) override { record(Kind::Warning, title, text); }
    void error(const QString& title, const QString& text) override { record(Kind::Error, title, text); }
    bool question(const QString& title, const QString& text) override {
        record(Kind::Question, title, text);
        if (answers.empty()) return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::optional<QString> text_input(const QString& title, const QString& label) override {
        record(Kind::TextInput, title, label);
        if (texts.empty()) return std::nullopt;
        const bool cancelled = !texts.front().has_value();
        const QString text = texts.front().value_or(QString());
        texts.pop_front();
        if (cancelled) return std::nullopt;
        return text;
    }

private:
    void record(Kind kind, const QString& title, const QString& text) { shown.push_back({kind, title, text}); }
};
