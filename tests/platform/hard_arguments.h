#pragma once

#include <string>
#include <utility>
#include <vector>

// Argument lists that are easy to get wrong on a Windows command line, with
// the command line each must give. The round-trip tests pass each list to a
// real child, which must receive it unchanged.
inline const std::vector<std::pair<std::vector<std::string>, std::string>> HARD_COMMAND_LINES = {
    {{"plain"}, R"(plain)"},
    {{"two words"}, R"("two words")"},
    {{""}, R"("")"},
    {{"a", "", "b"}, R"(a "" b)"},
    {{"tab\there"}, "\"tab\there\""},
    {{"line\nbreak"}, "line\nbreak"},
    {{R"(say "hi")"}, R"("say \"hi\"")"},
    {{R"(a"b)"}, R"(a\"b)"},
    {{R"(")"}, R"(\")"},
    {{R"(a\"b)"}, R"(a\\\"b)"},
    {{R"(a\\"b)"}, R"(a\\\\\"b)"},
    {{R"(C:\plain\path)"}, R"(C:\plain\path)"},
    {{R"(\\server\share)"}, R"(\\server\share)"},
    {{R"(ends\)"}, R"(ends\)"},
    {{R"(C:\Program Files\ends\)"}, R"("C:\Program Files\ends\\")"},
    {{R"(two at end\\)"}, R"("two at end\\\\")"},
    {{R"(\ "x)"}, R"("\ \"x")"},
    {{"孤岛 (TheIsland_WP)"}, "\"孤岛 (TheIsland_WP)\""},
    {{"服务器"}, R"(服务器)"},
    {{"TheIsland_WP?listen?SessionName=My Server?Port=7777?ServerPassword=?ServerAdminPassword=",
      "-WinLiveMaxPlayers=70"},
     R"("TheIsland_WP?listen?SessionName=My Server?Port=7777?ServerPassword=?ServerAdminPassword=" -WinLiveMaxPlayers=70)"},
    {{"-mods=12345,22333", "x y\\", "\\\""}, R"(-mods=12345,22333 "x y\\" \\\")"},
};
