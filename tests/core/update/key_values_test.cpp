/*
 * Pins down what the KeyValues reader and the two build id finders return for given texts, down to
 * the exact wording and line number of each refusal. Most tests run a table of texts through one
 * call and compare either the parsed entries, flattened to a short string, or the id together with
 * the error text. The reader comes first, since the finders pass its messages on inside their own.
 * Success means an empty error and refusal means no result, so the tests look at both sides.
 */
#include "core/update/key_values.h"

#include <QFile>

#include <gtest/gtest.h>

#include "support/qt_print.h"

namespace {

QString u(const char* utf8) { return QString::fromUtf8(utf8); }

// KEY_VALUES_FIXTURES has to be a string literal, as it is joined to "/" at compile time. A
// missing file is recorded as a failure and gives an empty text; ASSERT_TRUE can't be used in a
// function that returns a value.
QString fixture(const char* name) {
    QFile file(QStringLiteral(KEY_VALUES_FIXTURES "/") + QString::fromUtf8(name));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "fixture missing: " << name;
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// Expects text with bare LF breaks: an existing CRLF would become CR CR LF. The copy taken by
// value leaves the caller's text as it was.
QString with_crlf(QString text) { return text.replace(QStringLiteral("\n"), QStringLiteral("\r\n")); }

// The entries in a compact form: key=value, key{...}, separated by "; ".
QString flat(const std::vector<KeyValues>& entries) {
    // Recursion follows the nesting, and order and duplicates are kept, so a{b c} d "" becomes
    // "a{b=c}; d=". Nothing is escaped: a value holding braces appears as it is, as in "a={ } //
    // x".
    QStringList parts;
    for (const KeyValues& entry : entries)
        parts << (entry.is_block ? entry.key + u'{' + flat(entry.children) + u'}'
                                 : entry.key + u'=' + entry.value);
    return parts.join(QStringLiteral("; "));
}

// A steamcmd answer: two log lines, the app's block (its header on line 3)
// with the given body, and a log line after it.
QString steamcmd_answer(const char* body) {
    return u("Loading Steam API...OK\n"
             "AppID : 2430930, change number : 1/0, last change : Wed Jun 12 09:30:00 2024\n"
             "\"2430930\"\n"
             "{\n") +
           u(body) + u("}\nUnloading Steam API...OK\n");
}

// ---- reading ----------------------------------------------------------------

TEST(KeyValues, ReadsAManifestAsSteamcmdWritesItWithEitherLineBreak) {
    const QString lf = fixture("appmanifest_2430930.acf");
    for (const QString& text : {lf, with_crlf(lf)}) {
        const KeyValuesParse parsed = parse_key_values(text);
        ASSERT_EQ(parsed.error, QString());
        ASSERT_EQ(parsed.roots.size(), 1u);
        const KeyValues& state = parsed.roots[0];
        EXPECT_EQ(state.key, u("AppState"));
        ASSERT_TRUE(state.is_block);
        ASSERT_EQ(state.children.size(), 17u);
        EXPECT_EQ(state.children[0].key, u("appid"));
        EXPECT_EQ(state.children[16].key, u("MountedConfig"));
        EXPECT_EQ(state.value_at({u"name"}), u("ARK Survival Ascended Dedicated Server"));
        // The path is spelled in another letter case than the next one, so this also shows that
        // keys are matched without regard to case.
        EXPECT_EQ(state.value_at({u"installeddepots", u"2430931", u"MANIFEST"}), u("5512000000000000001"));
        EXPECT_EQ(state.value_at({u"InstalledDepots", u"2430931", u"size"}), u("12884901888"));
        // A path ending at a block, running through a value, or missing a step.
        EXPECT_EQ(state.value_at({u"InstalledDepots"}), std::nullopt);
        EXPECT_EQ(state.value_at({u"buildid", u"x"}), std::nullopt);
        EXPECT_EQ(state.value_at({u"InstalledDepots", u"1"}), std::nullopt);
        // child() gives a pointer, so the null check must stop the test before the next lines
        // follow it. An empty block still counts as a block.
        ASSERT_NE(state.child(u"UserConfig"), nullptr);
        EXPECT_TRUE(state.child(u"UserConfig")->is_block);
        EXPECT_TRUE(state.child(u"UserConfig")->children.empty());
    }
}

TEST(KeyValues, TokensCommentsAndConditions) {
    // Pairs of text and its flattened entries. What a bracketed token means depends on its place:
    // after a complete pair it is dropped, and between a key and a brace it is dropped too, but
    // right after a key with no block following it is the value. So "a" [$WIN32] alone gives
    // a=[$WIN32], while the same text followed by { "b" "c" } gives a{b=c}.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"// only a comment\n\n   \t", ""},
        {"\xEF\xBB\xBF\"a\" \"b\"", "a=b"},  // byte-order mark
        {"key value", "key=value"},
        {"\"a\"\n\"b\"", "a=b"},
        {"\"a\"{\"b\"\"c\"}\"d\"\"\"", "a{b=c}; d="},
        {"\"\" \"\"", "="},
        {"a\r\n{\r\n\tb c\r\n}\r\n", "a{b=c}"},
        {"a\n\n{\n}\nb c", "a{}; b=c"},
        {"a{b{c{}}}", "a{b{c{}}}"},
        {"\"a\" \"{ } // x\"", "a={ } // x"},
        {"\"a\" \"b\" // \"c\" \"d\"\n\"e\" f//g\nh i", "a=b; e=f; h=i"},
        {"a/b c/d", "a/b=c/d"},
        {"k \"x\"\"y\" z", "k=x; y=z"},
        {"dup 1\nDUP 2\ndup 3", "dup=1; DUP=2; dup=3"},
        // Conditions after a value or between a key and its block.
        {"\"a\" \"b\" [$WIN32]\n\"c\" \"d\" [!$X360]", "a=b; c=d"},
        {"\"a\" [$WIN32]\n{\n\"b\" \"c\"\n}", "a{b=c}"},
        // A bracketed token anywhere else is ordinary text.
        {"\"a\" [x]\n\"b\" \"c\"", "a=[x]; b=c"},
        {"\"a\" \"b\" \"[x]\" \"y\"", "a=b; [x]=y"},
        {"\"a\" [x] [y]", "a=[x]"},
        {"\"a\" [$WIN32]", "a=[$WIN32]"},
    };
    for (const auto& [text, expected] : cases) {
        const KeyValuesParse parsed = parse_key_values(u(text));
        EXPECT_EQ(parsed.error, QString()) << text;
        EXPECT_EQ(flat(parsed.roots), u(expected)) << text;
    }
}

TEST(KeyValues, EscapesInQuotedText) {
    // In the raw literals a backslash stands for itself, so C:\\Games holds two in the text and
    // one in the result. Only the value is compared, since the key is k throughout.
    const std::pair<const char*, const char*> cases[] = {
        {R"("k" "say \"hi\"")", "say \"hi\""},
        {R"("k" "C:\\Games\\ark")", "C:\\Games\\ark"},
        {R"("k" "a\nb\tc")", "a\nb\tc"},
        // Any other escape keeps its backslash.
        {R"("k" "Win64\ArkAscendedServer.exe \q")", "Win64\\ArkAscendedServer.exe \\q"},
        {"\"k\" \"two\nlines\"", "two\nlines"},
    };
    for (const auto& [text, expected] : cases) {
        const KeyValuesParse parsed = parse_key_values(u(text));
        ASSERT_EQ(parsed.error, QString()) << text;
        // The next line indexes the first root, so a wrong count has to end the test here.
        ASSERT_EQ(parsed.roots.size(), 1u) << text;
        EXPECT_EQ(parsed.roots[0].value, u(expected)) << text;
    }
}

TEST(KeyValues, RefusesBrokenTextNamingTheLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"\"a\" \"b\n", "第 1 行：引号没有闭合"},
        {"\"a\" \"b\"\n\"c\" \"d\\\"\n\n", "第 2 行：引号没有闭合"},
        {"\"a\" \"b\\", "第 1 行：引号没有闭合"},
        {"\"a\"\r\n\"b", "第 2 行：引号没有闭合"},
        {"\"a\" \"b\"\n}", "第 2 行：多出一个 }，前面没有与它对应的 {"},
        {"a\n{\n}\n}\n", "第 4 行：多出一个 }，前面没有与它对应的 {"},
        {"\"a\"\n{\n\"b\" \"c\"\n", "第 1 行：“a”块缺少结尾的 }"},
        {"a\n{\n  b\n  {\n    c d\n", "第 3 行：“b”块缺少结尾的 }"},
        {"\"a\" \"b\"\n\"c\"", "第 2 行：键“c”后面缺少值"},
        {"a\n{\n\"b\"\n}", "第 3 行：键“b”后面缺少值"},
        {"{ \"a\" \"b\" }", "第 1 行：{ 前面缺少键名"},
        {"\"a\" \"b\"\n{\n}", "第 2 行：{ 前面缺少键名"},
    };
    for (const auto& [text, expected] : cases) {
        const KeyValuesParse parsed = parse_key_values(u(text));
        EXPECT_EQ(parsed.error, u(expected)) << text;
        // Entries read before the error are thrown away as well: "a" "b" followed by a stray brace
        // gives no roots.
        EXPECT_TRUE(parsed.roots.empty()) << text;
    }
}

TEST(KeyValues, LimitsDepthEntriesAndSize) {
    const auto nested = [](int depth) {
        QString text;
        for (int i = 0; i < depth; ++i) text += QStringLiteral("k\n{\n");
        for (int i = 0; i < depth; ++i) text += QStringLiteral("}\n");
        return text;
    };
    EXPECT_EQ(parse_key_values(nested(KEY_VALUES_MAX_DEPTH)).error, QString());
    EXPECT_EQ(parse_key_values(nested(KEY_VALUES_MAX_DEPTH + 1)).error, u("第 130 行：块嵌套超过 64 层"));
    // Far deeper than any stack would take if the reader recursed.
    EXPECT_EQ(parse_key_values(QStringLiteral("a{").repeated(1'000'000)).error,
              u("第 1 行：块嵌套超过 64 层"));

    const auto entries = [](int count) { return QStringLiteral("k v\n").repeated(count); };
    EXPECT_EQ(parse_key_values(entries(KEY_VALUES_MAX_ENTRIES)).roots.size(),
              static_cast<std::size_t>(KEY_VALUES_MAX_ENTRIES));
    EXPECT_EQ(parse_key_values(entries(KEY_VALUES_MAX_ENTRIES + 1)).error,
              u("第 200001 行：条目超过 200000 个"));

    // Exactly the limit is still read and one more character is refused. Blanks hold no entries,
    // so no other limit can interfere.
    QString blank(KEY_VALUES_MAX_TEXT, u' ');
    EXPECT_EQ(parse_key_values(blank).error, QString());
    blank += u' ';
    EXPECT_EQ(parse_key_values(blank).error, u("文本超过 16 MiB，不像是 steamcmd 写出的内容"));
    QString error;
    // The finder words the size refusal itself instead of wrapping the reader's message.
    EXPECT_EQ(newest_public_build_id(blank, &error), std::nullopt);
    EXPECT_EQ(error, u("steamcmd 的输出超过 16 MiB，不再往下读"));
}

// ---- build ids --------------------------------------------------------------

TEST(InstalledBuildId, FromTheManifestWithEitherLineBreak) {
    const QString lf = fixture("appmanifest_2430930.acf");
    for (const QString& text : {lf, with_crlf(lf)}) {
        QString error;
        EXPECT_EQ(installed_build_id(text, &error), u("14857412"));
        EXPECT_EQ(error, QString());
    }
}

TEST(InstalledBuildId, RefusesManifestsWithoutAUsableBuildId) {
    // The id must be a value directly inside AppState: a block named buildid, or one nested in
    // InstalledDepots, counts as missing. A value that is there but unusable is quoted in the
    // message. That covers signs, blanks, an empty value, digits outside 0 to 9, and a run of 21
    // digits. Text the reader refuses keeps the reader's message, line number included, after the
    // finder's own prefix.
    const std::pair<const char*, const char*> cases[] = {
        {"\"AppState\"\n{\n\"appid\" \"2430930\"\n}\n",
         "安装清单 appmanifest_2430930.acf 里没有版本号（buildid）"},
        {"\"AppState\"\n{\n\"buildid\"\n{\n}\n}\n",
         "安装清单 appmanifest_2430930.acf 里没有版本号（buildid）"},
        {"\"AppState\"\n{\n\"InstalledDepots\" { \"buildid\" \"1\" }\n}\n",
         "安装清单 appmanifest_2430930.acf 里没有版本号（buildid）"},
        {"\"AppState\" { \"buildid\" \"12a4\" }",
         "安装清单 appmanifest_2430930.acf 里的版本号“12a4”不是数字"},
        {"\"AppState\" { \"buildid\" \"-1\" }", "安装清单 appmanifest_2430930.acf 里的版本号“-1”不是数字"},
        {"\"AppState\" { \"buildid\" \"\" }", "安装清单 appmanifest_2430930.acf 里的版本号“”不是数字"},
        {"\"AppState\" { \"buildid\" \" 42\" }", "安装清单 appmanifest_2430930.acf 里的版本号“ 42”不是数字"},
        {"\"AppState\" { \"buildid\" \"123456789012345678901\" }",
         "安装清单 appmanifest_2430930.acf 里的版本号“123456789012345678901”不是数字"},
        {"\"AppState\" { \"buildid\" \"١٢٣\" }", "安装清单 appmanifest_2430930.acf 里的版本号“١٢٣”不是数字"},
        {"\"AppState\" \"x\"\n\"Other\" { \"buildid\" \"1\" }",
         "安装清单 appmanifest_2430930.acf 里没有 AppState 块"},
        {"", "安装清单 appmanifest_2430930.acf 里没有 AppState 块"},
        {"\"AppState\"\n{\n\"buildid\" \"1\n}\n",
         "安装清单 appmanifest_2430930.acf 读不懂：第 3 行：引号没有闭合"},
    };
    for (const auto& [text, expected] : cases) {
        QString error;
        EXPECT_EQ(installed_build_id(u(text), &error), std::nullopt) << text;
        EXPECT_EQ(error, u(expected)) << text;
    }
    // The error pointer may be null on both the failing and the succeeding path.
    EXPECT_EQ(installed_build_id(u("x"), nullptr), std::nullopt);
    EXPECT_EQ(installed_build_id(u("appstate { BUILDID 7 }"), nullptr), u("7"));
}

TEST(NewestPublicBuildId, FromSteamcmdOutputBetweenLogLines) {
    const QString lf = fixture("app_info_print_2430930.txt");
    for (const QString& text : {lf, with_crlf(lf)}) {
        QString error;
        EXPECT_EQ(newest_public_build_id(text, &error), u("12345678"));
        EXPECT_EQ(error, QString());
    }
}

TEST(NewestPublicBuildId, FindsTheBlockAndIgnoresWhatSurroundsIt) {
    // The app's block starts at a line holding just the quoted id, with a brace as the next thing
    // after blank lines. In the second case the first such line is followed by more text and the
    // next has words after the id, so the third header is taken. Reading stops at the matching
    // brace, which is why the open quote and stray braces after it do no harm.
    const std::pair<QString, const char*> cases[] = {
        // Log lines after the block that would not read as KeyValues.
        {steamcmd_answer("\"depots\" { \"branches\" { \"public\" { \"buildid\" \"42\" } } }\n") +
             u("\"unterminated log line\n}}}\n"),
         "42"},
        // The app id in a log line, or a header line with no block after it.
        {u("\"2430930\"\n\"2430930\" is queued\nAppID : 2430930\n\"2430930\"\n\n  \t\n  {\n"
           "\"depots\"{\"branches\"{\"public\"{\"buildid\" \"7\"}}}\n}\n"),
         "7"},
        // The first block counts; letter case of keys does not matter.
        {steamcmd_answer("\"Depots\" { \"Branches\" { \"PUBLIC\" { \"BuildID\" \"1\" } } }\n") +
             steamcmd_answer("\"depots\" { \"branches\" { \"public\" { \"buildid\" \"2\" } } }\n"),
         "1"},
        // A "public" elsewhere in depots is not the public branch.
        {steamcmd_answer("\"depots\" { \"1\" { \"manifests\" { \"public\" { \"buildid\" \"9\" } } }\n"
                         "\"branches\" { \"public\" { \"buildid\" \"3\" } } }\n"),
         "3"},
    };
    for (const auto& [text, expected] : cases) {
        QString error;
        EXPECT_EQ(newest_public_build_id(text, &error), u(expected)) << text.toStdString();
        EXPECT_EQ(error, QString()) << text.toStdString();
    }
}

TEST(NewestPublicBuildId, RefusesOutputWithoutAUsableBuildId) {
    const std::pair<QString, const char*> cases[] = {
        {u("Loading Steam API...OK\nAppID : 2430930, change number : 1/0\nUnloading Steam API...OK\n"),
         "steamcmd 的输出里没有应用 2430930 的信息"},
        {u("\"2430930\" \"x\"\n{\n}\n"), "steamcmd 的输出里没有应用 2430930 的信息"},
        {u(""), "steamcmd 的输出里没有应用 2430930 的信息"},
        {steamcmd_answer("\"common\" { \"name\" \"x\" }\n"),
         "steamcmd 输出的应用 2430930 信息里没有 public 分支"},
        {steamcmd_answer("\"depots\" { \"branches\" { \"beta\" { \"buildid\" \"5\" } } }\n"),
         "steamcmd 输出的应用 2430930 信息里没有 public 分支"},
        {steamcmd_answer("\"depots\" { \"branches\" { \"public\" \"5\" } }\n"),
         "steamcmd 输出的应用 2430930 信息里没有 public 分支"},
        {steamcmd_answer("\"depots\" { \"branches\" { \"public\" { \"timeupdated\" \"5\" } } }\n"),
         "public 分支没有版本号（buildid）"},
        {steamcmd_answer("\"depots\" { \"branches\" { \"public\" { \"buildid\" \"12345678.1\" } } }\n"),
         "public 分支的版本号“12345678.1”不是数字"},
        {steamcmd_answer("\"depots\" { \"branches\" { \"public\" { \"buildid\" \"0x1F\" } } }\n"),
         "public 分支的版本号“0x1F”不是数字"},
        // Errors name lines of the whole output.
        {steamcmd_answer("\"depots\"\n{\n\"branches\" \"x\n"),
         "steamcmd 输出的应用 2430930 信息读不懂：第 7 行：引号没有闭合"},
        {u("log\n\"2430930\"\n{\n\"depots\"\n{\n"),
         "steamcmd 输出的应用 2430930 信息读不懂：第 4 行：“depots”块缺少结尾的 }"},
    };
    for (const auto& [text, expected] : cases) {
        QString error;
        EXPECT_EQ(newest_public_build_id(text, &error), std::nullopt) << text.toStdString();
        EXPECT_EQ(error, u(expected)) << text.toStdString();
    }
}

TEST(NewestPublicBuildId, ShowsOnlyTheStartOfALongBadValue) {
    // A bad value is quoted up to 40 characters and then cut with an ellipsis (U+2026), so broken
    // output can't flood the message.
    const QString long_value = QString(u'x').repeated(10'000);
    const QString text = u("\"2430930\"\n{\n\"depots\" { \"branches\" { \"public\" { \"buildid\" \"") +
                         long_value + u("\" } } }\n}\n");
    QString error;
    EXPECT_EQ(newest_public_build_id(text, &error), std::nullopt);
    EXPECT_EQ(error, u("public 分支的版本号“") + QString(u'x').repeated(40) + QChar(0x2026) + u("”不是数字"));
}

}  // namespace
