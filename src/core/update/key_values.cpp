/*
 * Reads steamcmd's KeyValues text and takes build ids and download sizes from it. Characters
 * become tokens in Lexer, Tokens adds a short look-ahead, and parse turns them into a tree of
 * KeyValues with its own stack of open blocks. The lookups at the end walk that tree by key. For
 * app_info_print output, app_info_block first finds where the app's block starts among the log
 * lines, then parses from there and stops after that one entry. Errors come back as text naming a
 * line, never together with a partly read tree.
 */
#include "core/update/key_values.h"

#include <QStringList>

#include <array>
#include <utility>

namespace {

QString at_line(int line, const QString& what) {
    // The free text goes in last, so a "%1" that it quotes from the input is not taken for a place
    // marker.
    return QString::fromUtf8("第 %1 行：%2").arg(line).arg(what);
}

// A value as it may be shown in a message: cut short, on one line.
QString shown(const QString& value) {
    constexpr qsizetype SHOWN = 40;
    // A value of 40 characters stays whole; one of 41 shows its first 40 and an ellipsis.
    QString text = value.size() > SHOWN ? value.first(SHOWN) + QChar(0x2026) : value;
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control) c = QChar(u' ');
    return text;
}

// The kind, not the text, tells whether there is a token: "" in quotes is a Text token with empty
// text. `quoted` matters only to is_condition, and `line` is the line on which the token starts.
struct Token {
    enum Kind { Text, Open, Close, End, Failed };
    Kind kind = End;
    QString text;
    bool quoted = false;
    int line = 0;
};

// Cuts the text into tokens. At the end of the text it keeps giving End, and
// after an error it keeps giving Failed.
class Lexer {
public:
    Lexer(QStringView text, int first_line) : text_(text), line_(first_line) {
        if (text_.startsWith(QChar(0xFEFF))) at_ = 1;
    }

    Token next() {
        // error_ doubles as the failed state: once it is set nothing more is read.
        if (!error_.isEmpty()) return {Token::Failed, {}, false, line_};
        skip_blanks_and_comments();
        if (at_ >= text_.size()) return {Token::End, {}, false, line_};
        const QChar c = text_[at_];
        if (c == u'{') {
            ++at_;
            return {Token::Open, {}, false, line_};
        }
        if (c == u'}') {
            ++at_;
            return {Token::Close, {}, false, line_};
        }
        if (c == u'"') return quoted();
        return bare();
    }

    const QString& error() const { return error_; }

private:
    bool comment_starts_at(qsizetype at) const {
        return at + 1 < text_.size() && text_[at] == u'/' && text_[at + 1] == u'/';
    }

    // A comment is skipped up to its line break but not past it, so the next turn of the loop
    // counts that line.
    void skip_blanks_and_comments() {
        while (at_ < text_.size()) {
            const QChar c = text_[at_];
            if (c == u'\n') {
                ++line_;
                ++at_;
            } else if (c.isSpace()) {
                ++at_;
            } else if (comment_starts_at(at_)) {
                while (at_ < text_.size() && text_[at_] != u'\n') ++at_;
            } else {
                return;
            }
        }
    }

    Token quoted() {
        // A quoted string may run over several lines. Its token carries the line of the opening
        // quote, since line_ has moved on by the time the string closes.
        const int opened_on = line_;
        ++at_;
        QString value;
        while (at_ < text_.size()) {
            const QChar c = text_[at_++];
            if (c == u'"') return {Token::Text, std::move(value), true, opened_on};
            if (c == u'\n') ++line_;
            if (c != u'\\') {
                value += c;
                continue;
            }
            // A backslash as the very last character has nothing to escape, so the string counts
            // as unclosed.
            if (at_ >= text_.size()) break;
            const QChar escaped = text_[at_++];
            if (escaped == u'"' || escaped == u'\\') {
                value += escaped;
            } else if (escaped == u'n') {
                value += u'\n';
            } else if (escaped == u't') {
                value += u'\t';
            } else {
                // An unknown escape keeps both characters: \g stays \g. When the second one is a
                // line break it was taken here and not by the check above, so it has to be counted
                // here.
                if (escaped == u'\n') ++line_;
                value += c;
                value += escaped;
            }
        }
        error_ = at_line(opened_on, QString::fromUtf8("引号没有闭合"));
        return {Token::Failed, {}, false, opened_on};
    }

    // next() has already ruled out each character that would stop this loop, so at least one
    // character is taken and the lexer moves forward. A single "/" belongs to the run: a/b is one
    // token, while a//b is "a" and a comment.
    Token bare() {
        const qsizetype start = at_;
        while (at_ < text_.size()) {
            const QChar c = text_[at_];
            if (c.isSpace() || c == u'{' || c == u'}' || c == u'"' || comment_starts_at(at_)) break;
            ++at_;
        }
        return {Token::Text, text_.sliced(start, at_ - start).toString(), false, line_};
    }

    QStringView text_;
    qsizetype at_ = 0;
    int line_;
    QString error_;
};

// The lexer with two tokens of look-ahead, enough to tell a condition before
// a "{" from a bracketed value.
class Tokens {
public:
    Tokens(QStringView text, int first_line) : lexer_(text, first_line) {}

    // n is 0 or 1, as ahead_ holds two tokens. The reference is good only until the next take(),
    // which shifts them.
    const Token& peek(std::size_t n) {
        while (count_ <= n) ahead_[count_++] = lexer_.next();
        return ahead_[n];
    }

    Token take() {
        if (count_ == 0) return lexer_.next();
        // What stays behind in ahead_[1] is stale, but count_ keeps it from being read before
        // peek() fills it again.
        Token token = std::move(ahead_[0]);
        ahead_[0] = std::move(ahead_[1]);
        --count_;
        return token;
    }

    const QString& error() const { return lexer_.error(); }

private:
    Lexer lexer_;
    std::array<Token, 2> ahead_;
    std::size_t count_ = 0;
};

// Quotes make the difference: [$WIN32] is a condition, "[$WIN32]" is plain text. The size check
// comes first because front() and back() need a text that is not empty.
bool is_condition(const Token& token) {
    return token.kind == Token::Text && !token.quoted && token.text.size() >= 2 &&
           token.text.front() == u'[' && token.text.back() == u']';
}

// Reads entries from the text; with first_entry_only it stops once the first
// top-level entry is complete and leaves whatever follows unread.
KeyValuesParse parse(QStringView text, int first_line, bool first_entry_only) {
    KeyValuesParse out;
    if (text.size() > KEY_VALUES_MAX_TEXT) {
        out.error = QString::fromUtf8("文本超过 %1 MiB，不像是 steamcmd 写出的内容")
                        .arg(KEY_VALUES_MAX_TEXT / (1024 * 1024));
        return out;
    }

    Tokens tokens(text, first_line);
    const auto fail = [&out](int line, const QString& what) {
        out.roots.clear();
        out.error = at_line(line, what);
    };
    // The lexer's message already names its line, so it is passed on without going through
    // at_line.
    const auto lexer_failed = [&out, &tokens] {
        out.roots.clear();
        out.error = tokens.error();
    };

    // The blocks still open, innermost last, with the line of each one's key.
    // An open block sits at the end of its parent's list, and only the
    // innermost block's list grows, so these pointers stay valid.
    struct OpenBlock {
        KeyValues* entry;
        int line;
    };
    std::vector<OpenBlock> open;
    // Looked up anew for each entry, since the list to fill changes whenever a block opens or
    // closes.
    const auto current_list = [&]() -> std::vector<KeyValues>& {
        return open.empty() ? out.roots : open.back().entry->children;
    };
    int entries = 0;

    for (;;) {
        // Tested before the next token is taken. The closing brace is taken without looking ahead,
        // so log text after the block, even with an unclosed quote in it, is never cut into
        // tokens.
        if (first_entry_only && open.empty() && !out.roots.empty()) return out;
        Token token = tokens.take();
        switch (token.kind) {
            case Token::Failed:
                lexer_failed();
                return out;
            case Token::End:
                if (!open.empty()) {
                    // The innermost open block is the one named, with the line of its key; the end
                    // of the text would say little about where the brace is missing.
                    const KeyValues& block = *open.back().entry;
                    fail(open.back().line, QString::fromUtf8("“%1”块缺少结尾的 }").arg(shown(block.key)));
                }
                return out;
            case Token::Close:
                if (open.empty()) {
                    fail(token.line, QString::fromUtf8("多出一个 }，前面没有与它对应的 {"));
                    return out;
                }
                open.pop_back();
                continue;
            case Token::Open:
                fail(token.line, QString::fromUtf8("{ 前面缺少键名"));
                return out;
            case Token::Text:
                break;
        }

        // Text entries and blocks count alike, at every depth. Exactly KEY_VALUES_MAX_ENTRIES are
        // accepted; the next one fails.
        if (++entries > KEY_VALUES_MAX_ENTRIES) {
            fail(token.line, QString::fromUtf8("条目超过 %1 个").arg(KEY_VALUES_MAX_ENTRIES));
            return out;
        }
        KeyValues entry;
        entry.key = std::move(token.text);
        // The brace decides. In: key [$WIN32] { the bracketed token is dropped and the block
        // follows. In: key [abc] next, with no brace, [abc] is the value and "next" becomes the
        // following key.
        if (is_condition(tokens.peek(0)) && tokens.peek(1).kind == Token::Open) tokens.take();
        Token value = tokens.take();
        if (value.kind == Token::Failed) {
            lexer_failed();
            return out;
        }
        if (value.kind == Token::Text) {
            entry.value = std::move(value.text);
            current_list().push_back(std::move(entry));
            // The condition is dropped without being evaluated, so the entry before it is kept
            // whichever system it names.
            if (is_condition(tokens.peek(0))) tokens.take();
        } else if (value.kind == Token::Open) {
            // Checked before the new block is pushed: with 64 blocks open, a 65th is refused.
            if (open.size() >= static_cast<std::size_t>(KEY_VALUES_MAX_DEPTH)) {
                fail(value.line, QString::fromUtf8("块嵌套超过 %1 层").arg(KEY_VALUES_MAX_DEPTH));
                return out;
            }
            entry.is_block = true;
            std::vector<KeyValues>& list = current_list();
            list.push_back(std::move(entry));
            // The pointer is taken after the push, from the entry's final place in the list.
            open.push_back({&list.back(), token.line});
        } else {
            fail(token.line, QString::fromUtf8("键“%1”后面缺少值").arg(shown(entry.key)));
            return out;
        }
    }
}

// The id stays text and is never turned into a number, so 20 digits cannot overflow. Comparing
// with '0' to '9' also refuses digits of other scripts, which QChar::isDigit would accept.
bool is_build_id(const QString& value) {
    if (value.isEmpty() || value.size() > 20) return false;
    for (const QChar c : value)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// Lets a caller set the message and return in one statement. *error is written only on failure, so
// success is told by the returned value and not by an empty message.
std::optional<QString> refuse(QString* error, const QString& why) {
    if (error) *error = why;
    return std::nullopt;
}

}  // namespace

const KeyValues* KeyValues::child(QStringView wanted) const {
    for (const KeyValues& entry : children)
        if (QStringView(entry.key).compare(wanted, Qt::CaseInsensitive) == 0) return &entry;
    return nullptr;
}

// A text entry on the way has no children, so the next step finds nothing there. An empty path
// gives this entry's own value.
std::optional<QString> KeyValues::value_at(std::initializer_list<QStringView> path) const {
    const KeyValues* at = this;
    for (const QStringView step : path) {
        at = at->child(step);
        if (!at) return std::nullopt;
    }
    if (at->is_block) return std::nullopt;
    return at->value;
}

KeyValuesParse parse_key_values(QStringView text) { return parse(text, 1, false); }

std::optional<QString> installed_build_id(const QString& manifest_text, QString* error) {
    const QString file = QStringLiteral("appmanifest_%1.acf").arg(SERVER_APP_ID);
    const KeyValuesParse parsed = parse_key_values(manifest_text);
    if (!parsed.error.isEmpty())
        return refuse(error, QString::fromUtf8("安装清单 %1 读不懂：%2").arg(file, parsed.error));

    const KeyValues* state = nullptr;
    for (const KeyValues& root : parsed.roots) {
        // A root named AppState that holds text instead of a block is passed over, and the search
        // goes on.
        if (root.is_block && QStringView(root.key).compare(u"AppState", Qt::CaseInsensitive) == 0) {
            state = &root;
            break;
        }
    }
    if (!state) return refuse(error, QString::fromUtf8("安装清单 %1 里没有 AppState 块").arg(file));
    const auto build_id = state->value_at({u"buildid"});
    if (!build_id) return refuse(error, QString::fromUtf8("安装清单 %1 里没有版本号（buildid）").arg(file));
    if (!is_build_id(*build_id))
        return refuse(error,
                      QString::fromUtf8("安装清单 %1 里的版本号“%2”不是数字").arg(file, shown(*build_id)));
    return build_id;
}

namespace {

std::optional<KeyValues> refuse_block(QString* error, const QString& why) {
    if (error) *error = why;
    return std::nullopt;
}

// The app's block in what app_info_print printed, parsed; nothing (with
// *error) when there is none or it cannot be read.
std::optional<KeyValues> app_info_block(const QString& steamcmd_output, QString* error) {
    // Checked here as well as in parse(), which sees only the part from the block on, while the
    // search below goes through the whole output.
    if (steamcmd_output.size() > KEY_VALUES_MAX_TEXT)
        return refuse_block(error, QString::fromUtf8("steamcmd 的输出超过 %1 MiB，不再往下读")
                                 .arg(KEY_VALUES_MAX_TEXT / (1024 * 1024)));

    // Find the line holding only "2430930" whose next non-blank line holds
    // only "{".
    const QString header = QStringLiteral("\"%1\"").arg(SERVER_APP_ID);
    const QStringView output(steamcmd_output);
    qsizetype block_start = -1;
    int block_line = 0;
    qsizetype candidate = -1;
    int candidate_line = 0;
    qsizetype line_start = 0;
    int line = 1;
    while (line_start <= output.size()) {
        qsizetype line_end = output.indexOf(u'\n', line_start);
        if (line_end < 0) line_end = output.size();
        const QStringView text = output.sliced(line_start, line_end - line_start).trimmed();
        if (candidate >= 0 && !text.isEmpty()) {
            if (text == u"{") {
                block_start = candidate;
                block_line = candidate_line;
                break;
            }
            // Some other text followed the candidate, so it was no header. This comes before the
            // header test, so that a second header line right after a first can become the new
            // candidate.
            candidate = -1;
        }
        if (text == header) {
            candidate = line_start;
            candidate_line = line;
        }
        line_start = line_end + 1;
        ++line;
    }
    if (block_start < 0)
        return refuse_block(error, QString::fromUtf8("steamcmd 的输出里没有应用 %1 的信息").arg(SERVER_APP_ID));

    // Parsing starts at the header line, and its number goes along so that errors count lines from
    // the start of the output.
    const KeyValuesParse parsed = parse(output.sliced(block_start), block_line, true);
    if (!parsed.error.isEmpty())
        return refuse_block(
            error,
            QString::fromUtf8("steamcmd 输出的应用 %1 信息读不懂：%2").arg(SERVER_APP_ID, parsed.error));

    if (parsed.roots.empty())
        return refuse_block(error, QString::fromUtf8("steamcmd 的输出里没有应用 %1 的信息").arg(SERVER_APP_ID));
    return parsed.roots.front();
}

}  // namespace

std::optional<QString> newest_public_build_id(const QString& steamcmd_output, QString* error) {
    const std::optional<KeyValues> block = app_info_block(steamcmd_output, error);
    if (!block) return std::nullopt;
    const KeyValues& app = *block;
    // Stays null when any step of the path is missing, so one check covers them all.
    const KeyValues* branch = nullptr;
    if (const KeyValues* depots = app.child(u"depots"))
        if (const KeyValues* branches = depots->child(u"branches")) branch = branches->child(u"public");
    if (!branch || !branch->is_block)
        return refuse(error,
                      QString::fromUtf8("steamcmd 输出的应用 %1 信息里没有 public 分支").arg(SERVER_APP_ID));
    const auto build_id = branch->value_at({u"buildid"});
    if (!build_id) return refuse(error, QString::fromUtf8("public 分支没有版本号（buildid）"));
    if (!is_build_id(*build_id))
        return refuse(error, QString::fromUtf8("public 分支的版本号“%1”不是数字").arg(shown(*build_id)));
    return build_id;
}

std::optional<qint64> public_depots_size(const QString& steamcmd_output) {
    // The reason for a failure is dropped: the caller learns only that the size is not known.
    const std::optional<KeyValues> block = app_info_block(steamcmd_output, nullptr);
    if (!block) return std::nullopt;
    const KeyValues* depots = block->child(u"depots");
    if (!depots || !depots->is_block) return std::nullopt;
    qint64 total = 0;
    bool found = false;
    // "branches" sits among the depots too; it falls out below because it has no manifests →
    // public → size. An oslist of "windows,macos" counts, "linux" does not, and an empty one does.
    for (const KeyValues& depot : depots->children) {
        if (!depot.is_block) continue;
        // Depots for other systems are not downloaded onto this one.
        if (const auto systems = depot.value_at({u"config", u"oslist"});
            systems && !systems->isEmpty() && !systems->contains(QStringLiteral("windows"), Qt::CaseInsensitive))
            continue;
        const auto size = depot.value_at({u"manifests", u"public", u"size"});
        if (!size) continue;
        bool ok = false;
        const qint64 bytes = size->toLongLong(&ok);
        // A terabyte is far beyond any server build: a size above it is not believed.
        if (!ok || bytes < 0 || bytes > (qint64(1) << 40)) continue;
        // Cannot overflow: at most 200,000 entries of 2^40 bytes each make about 2.2e17, far below
        // the limit of qint64.
        total += bytes;
        found = true;
    }
    // Tells "no size given" apart from sizes that add up to 0, which are returned as 0.
    if (!found) return std::nullopt;
    return total;
}
