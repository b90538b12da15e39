# Sourced by scripts/smoke-windows and scripts/windows-screenshots: runs the
# packed Windows build under Wine on a virtual display of its own (Xvfb), in a
# fresh Wine prefix below the caller's work folder. Nothing outside that folder
# is written: Wine's menu builder, Mono and Gecko are switched off.
#
#   wine_session_start WORK WIDTHxHEIGHT [BACKGROUND]
#                                          display + prefix; sets DISPLAY and WINEPREFIX.
#                                          With BACKGROUND ("R G B"), programs run in a Wine
#                                          desktop of the display's size in that colour, which
#                                          draws window frames (the display has no window manager)
#   unpack_zip ZIP FOLDER                  the zip's contents into FOLDER (UTF-8 names)
#   start_quorvane FOLDER LOG              starts FOLDER/Quorvane.exe; sets QUORVANE_PID
#   wait_for_window TITLE SECONDS          prints the X window id once a window of that
#                                          exact title is shown; fails when Quorvane ended
#                                          or crashed before, or after SECONDS (it runs in
#                                          a subshell: the caller waits for QUORVANE_PID)
#   wine_session_stop                      ends Wine and the display (also on exit)

WINE_SESSION_XVFB_PID=""
QUORVANE_PID=""

wine_session_stop() {
    if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
        wineserver -k >/dev/null 2>&1 || true
        wineserver -w >/dev/null 2>&1 || true
    fi
    if [ -n "$WINE_SESSION_XVFB_PID" ]; then
        kill "$WINE_SESSION_XVFB_PID" 2>/dev/null || true
        wait "$WINE_SESSION_XVFB_PID" 2>/dev/null || true
        WINE_SESSION_XVFB_PID=""
    fi
}

wine_session_start() {
    local work="$1" size="$2" background="${3:-}" display_file
    mkdir -p "$work"
    trap wine_session_stop EXIT

    # Xvfb picks a free display number and writes it to fd 3 when it is ready.
    display_file="$work/display"
    : >"$display_file"
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$display_file" >"$work/xvfb.log" 2>&1 &
    WINE_SESSION_XVFB_PID=$!
    local waited=0
    until [ -s "$display_file" ]; do
        if ! kill -0 "$WINE_SESSION_XVFB_PID" 2>/dev/null; then
            echo "Xvfb did not start:" >&2
            cat "$work/xvfb.log" >&2
            return 1
        fi
        sleep 0.1
        waited=$((waited + 1))
        [ "$waited" -lt 300 ] || { echo "Xvfb did not start in 30 s" >&2; return 1; }
    done
    export DISPLAY=":$(head -n1 "$display_file")"

    export WINEPREFIX="$work/wineprefix" WINEARCH=win64 WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    rm -rf "$WINEPREFIX"
    wineboot --init >"$work/wineboot.log" 2>&1
    wineserver -w
    # Without Wine's own fonts the dialog fonts have no glyphs; these give them
    # (and Chinese text) WenQuanYi Micro Hei.
    local font
    for font in "Tahoma" "MS Shell Dlg" "MS Shell Dlg 2"; do
        wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
            /v "$font" /t REG_SZ /d "WenQuanYi Micro Hei" /f >>"$work/wineboot.log" 2>&1
    done
    # A crash ends the program with a back trace on its error output instead of
    # a dialog that would keep it alive.
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >>"$work/wineboot.log" 2>&1
    if [ -n "$background" ]; then
        # The desktop draws the caption buttons with Marlett (Debian's fonts-wine).
        if [ -f /usr/share/wine/fonts/marlett.ttf ]; then
            cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
        fi
        wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /t REG_SZ /d Default /f >>"$work/wineboot.log" 2>&1
        wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /t REG_SZ /d "$size" /f >>"$work/wineboot.log" 2>&1
        wine reg add 'HKCU\Control Panel\Colors' /v Background /t REG_SZ /d "$background" /f >>"$work/wineboot.log" 2>&1
    fi
    wineserver -w
}

unpack_zip() {
    rm -rf "$2"
    mkdir -p "$2"
    python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$1" "$2"
}

start_quorvane() {
    local folder="$1" log="$2"
    # Wine's own errors about loading modules (a missing DLL) go to the log too.
    (cd "$folder" && WINEDEBUG=-all,err+module exec wine ./Quorvane.exe </dev/null >"$log" 2>&1) &
    QUORVANE_PID=$!
}

wait_for_window() {
    local title="$1" seconds="$2" started=$SECONDS wid pattern
    pattern="^$(printf '%s' "$title" | sed 's/[][\.*^$+?(){}|]/\\&/g')\$"
    while [ $((SECONDS - started)) -lt "$seconds" ]; do
        wid="$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n1 || true)"
        if [ -n "$wid" ]; then
            echo "$wid"
            return 0
        fi
        if ! kill -0 "$QUORVANE_PID" 2>/dev/null; then
            echo "Quorvane.exe ended before its window \"$title\" appeared" >&2
            return 1
        fi
        if xdotool search --onlyvisible --name '^(Program Error|程序错误)' >/dev/null 2>&1; then
            echo "Wine shows a crash dialog" >&2
            return 1
        fi
        sleep 0.5
    done
    echo "No window \"$title\" within $seconds s" >&2
    return 1
}
