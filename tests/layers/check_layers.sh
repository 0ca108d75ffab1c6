#!/usr/bin/env bash
# Fails when a source file includes a header of a layer above its own, or one its layer must
# not see. The layers, lowest first: base, link, platform (and its Qt window layer
# platform/qt), alarms, comm and settings, the match report and robots (the overview of every
# robot and the robots' profiles), session, ui, app; res/resource_ids.h (the numbers of the
# pictures and of the files' keys) may be included by the layers that name them; the artwork
# generator (tools/artgen) draws with res/art. The views (ui/) see the layers below the session only through it: they reach the
# session, the alarm rules' types, res/ and the Qt window layer. orvane-tool (tools/) runs the
# session's core, which builds without Qt. tests/, bench/ and fuzz/ may include anything.
#
# The link, the alarm rules and the sources of the stream (comm/) speak signals and return
# results: none may include what shows a box (base/message_box.h) or the resource numbers
# (res/); the settings files and the session show nothing either. Everything below the
# session builds without Qt at all but the preferences (QSettings), and the session holds no
# widget.
# Usage: check_layers.sh ROOT   (prints every offending include)
set -u
root=${1:?usage: check_layers.sh ROOT}
cd "$root" || exit 2

# Allowed include prefixes of each folder (matched against the quoted include path).
allowed() {
    case "$1" in
        base) echo "base/" ;;
        link) echo "base/ link/" ;;
        platform) echo "base/ platform/[^q] res/resource_ids.h" ;;
        platform/qt) echo "base/ platform/ res/resource_ids.h" ;;
        alarms) echo "base/ link/ platform/[^q] alarms/" ;;
        comm) echo "base/ link/ platform/[^q] comm/" ;;
        settings) echo "base/ link/ platform/[^q] settings/ res/resource_ids.h" ;;
        report) echo "base/ link/ platform/[^q] alarms/ comm/ report/" ;;
        robots) echo "base/ link/ platform/[^q] alarms/ comm/ settings/ robots/" ;;
        session) echo "base/ link/ platform/[^q] alarms/ comm/ settings/ report/ robots/ session/" ;;
        res) echo "base/ res/" ;;
        tools) echo "base/ link/ platform/[^q] alarms/ comm/ settings/ report/ robots/ session/ res/resource_ids.h tools/" ;;
        tools/artgen) echo "base/ res/art/ tools/artgen/" ;;
        ui) echo "base/ platform/qt/ alarms/ session/ res/ ui/" ;;
        app) echo "base/ link/ platform/ alarms/ comm/ settings/ report/ robots/ session/ res/ ui/ app/" ;;
    esac
}

# Headers a folder must not include although their layer lies below it.
forbidden() {
    case "$1" in
        link | alarms | comm | settings | report | robots | session) echo "base/message_box.h" ;;
    esac
}

# Folders that build without Qt: no <Q...> or <Qt...> header, whatever includes it.
qt_free="base link platform alarms comm settings report robots"

status=0
for layer in base link platform platform/qt alarms comm settings report robots session res tools tools/artgen ui app; do
    [ -d "$layer" ] || continue
    patterns=$(allowed "$layer")
    denied=$(forbidden "$layer")
    depth=""
    # platform's and tools' own files exclude those of platform/qt and tools/artgen, which
    # have their own rules.
    [ "$layer" = platform ] && depth="-path platform/qt -prune -o"
    [ "$layer" = tools ] && depth="-path tools/artgen -prune -o"
    # shellcheck disable=SC2086
    files=$(find "$layer" $depth \( -name '*.h' -o -name '*.cpp' \) -print)
    for file in $files; do
        while IFS= read -r line; do
            path=${line#*\"}
            path=${path%%\"*}
            case "$path" in */*) ;; *) continue ;; esac  # a sibling header of the same folder
            ok=0
            for p in $patterns; do
                # shellcheck disable=SC2053
                if [[ "$path" == $p* ]]; then ok=1; break; fi
            done
            for d in $denied; do
                if [ "$path" = "$d" ]; then ok=0; fi
            done
            if [ $ok -eq 0 ]; then
                echo "$file includes \"$path\", which lies above its layer or out of its reach ($layer)"
                status=1
            fi
        done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]+"' "$file")
        # The preferences are QSettings: the one Qt part of the settings, built with the window.
        case "$file" in settings/preferences.*) qt_ok=1 ;; *) qt_ok=0 ;; esac
        case " $qt_free " in
            *" $layer "*)
                [ $qt_ok -eq 1 ] && continue
                while IFS= read -r line; do
                    header=${line#*<}
                    header=${header%%>*}
                    echo "$file includes <$header>, and $layer/ builds without Qt"
                    status=1
                done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(Qt?[A-Z]|Qt|q[a-z0-9_]+\.h>)' "$file")
                ;;
        esac
        # The session holds models and timers (Qt Core), never a widget.
        if [ "$layer" = session ] &&
            grep -qE '^[[:space:]]*#[[:space:]]*include[[:space:]]+<Q(Widget|Dialog|Label|Menu|MessageBox|Action|Painter|Pixmap|Application)' "$file"; then
            echo "$file includes a Qt widget or painting header ($layer)"
            status=1
        fi
    done
done
exit $status
