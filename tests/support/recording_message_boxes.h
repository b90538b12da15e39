#pragma once

#include <QString>

#include <deque>
#include <vector>

#include "ui/message_boxes.h"

// Records every box instead of showing it; questions take the queued answers
// (No when none is queued), text inputs the queued texts and choices the
// queued indexes (cancelled when none is queued). A text input records its
// initial text in `initial_texts`, a choice its items in `offered_items`.
class RecordingMessageBoxes : public MessageBoxes {
public:
    enum class Kind { Information, Warning, Error, Question, TextInput, Choice };
    struct Box {
        Kind kind;
        QString title;
        QString text;
    };

    std::vector<Box> shown;
    std::deque<bool> answers;
    std::deque<std::optional<QString>> texts;
    std::vector<QString> initial_texts;
    std::deque<std::optional<int>> choices;
    std::vector<QStringList> offered_items;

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

    std::optional<QString> text_input(const QString& title, const QString& label, const QString& initial) override {
        record(Kind::TextInput, title, label);
        initial_texts.push_back(initial);
        if (texts.empty()) return std::nullopt;
        const bool cancelled = !texts.front().has_value();
        const QString text = texts.front().value_or(QString());
        texts.pop_front();
        if (cancelled) return std::nullopt;
        return text;
    }

    std::optional<int> choose_item(const QString& title, const QString& label, const QStringList& items) override {
        record(Kind::Choice, title, label);
        offered_items.push_back(items);
        if (choices.empty()) return std::nullopt;
        const std::optional<int> choice = choices.front();
        choices.pop_front();
        return choice;
    }

private:
    void record(Kind kind, const QString& title, const QString& text) { shown.push_back({kind, title, text}); }
};
