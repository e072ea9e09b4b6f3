#!/usr/bin/env bash
# Lays out what the Windows installer and the portable zip ship:
#
#   stage.sh STAGE_DIR STRIP DEPS_PREFIX PROGRAM.exe...
#
# STAGE_DIR/ZET Configurator/   the programs (stripped with STRIP), the user guide
#                               (guide/guide.html with its pictures, from docs/guide.md),
#                               LICENSE.txt (the programs' licence) and
#                               THIRD-PARTY-NOTICES.txt (the libraries linked into the
#                               programs, each with its copyright file from Debian)
# STAGE_DIR/payload.nsh         the NSIS macros ZET_INSTALL_FILES and ZET_REMOVE_FILES,
#                               which install and remove exactly these files
#
# DEPS_PREFIX is the folder of the cross-built libraries (scripts/windows/build-deps.sh),
# whose VERSIONS file names the source version of each. Texts are written with CR LF
# line ends, as Windows' Notepad expects them.
set -euo pipefail

[ $# -ge 4 ] || { sed -n '2,/^set -euo/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//' >&2; exit 2; }
stage=$1 strip=$2 deps=$3
shift 3
root=$(cd "$(dirname "$0")/../.." && pwd)
folder_name="ZET Configurator"
payload=$stage/$folder_name

rm -rf "$stage"
mkdir -p "$payload"

for program in "$@"; do
    cp "$program" "$payload/"
    "$strip" "$payload/$(basename "$program")"
done

/usr/bin/python3 "$root/packaging/windows/guide-html.py" "$root/docs/guide.md" "$payload/guide"

with_crlf() {
    sed -e 's/\r$//' -e 's/$/\r/' "$@"
}

with_crlf "$root/LICENSE" > "$payload/LICENSE.txt"

# ---- The libraries' notices ----------------------------------------------------

# The version of a cross-built library, as build-deps.sh recorded it.
built_version() {
    awk -v name="$1" '$1 == name { print $2 }' "$deps/VERSIONS"
}

installed_version() {
    dpkg-query -W -f='${Version}' "$1"
}

# notice TITLE SOURCE_PACKAGE VERSION PACKAGE_WITH_THE_COPYRIGHT_FILE
notice() {
    local copyright=/usr/share/doc/$4/copyright
    [ -n "$3" ] || { echo "stage.sh: no version of $2" >&2; exit 1; }
    [ -s "$copyright" ] || { echo "stage.sh: no $copyright" >&2; exit 1; }
    printf '\n%s\n%s\n%s\n\n' "================================================================================" \
        "$1: Debian source package $2, version $3" "(the text of $copyright)"
    cat "$copyright"
}

notices() {
    cat <<EOF
Конфигуратор ЗЕТ: библиотеки в составе программ и их лицензии
Third-party software in the ZET Configurator programs and its licences

Конфигуратор ЗЕТ — свободная программа: её можно распространять и изменять на
условиях GNU General Public License версии 3 или (по вашему выбору) любой более
поздней версии; текст лицензии — в файле LICENSE.txt. Программа поставляется
БЕЗ КАКИХ-ЛИБО ГАРАНТИЙ.

Программы zet-configurator.exe, zet-access-code.exe и zet-ports.exe собраны
статически: в них входят библиотеки, перечисленные ниже. У каждой указаны версия
её исходного кода (пакет Debian) и её файл copyright из Debian 12: авторские
права и тексты лицензий. Так же собрана консольная программа zet-cli.exe; в неё
входят ещё libmodbus, libmosquitto, OpenSSL и nanopb.

The programs are linked statically with the libraries below. For each, the
version of its source (a Debian source package) and its Debian copyright file
follow: the copyright notices and the licence texts.

This software is based in part on the work of the Independent JPEG Group.

Исходный код программы можно получить у её поставщика
(ZET configurator developers <zet-configurator@zet.example>); исходный код
библиотек — пакеты Debian названных версий.
EOF
    notice "JUCE 7 (juce_core, juce_data_structures, juce_events, juce_graphics, juce_gui_basics, juce_gui_extra)" \
        juce "$(installed_version juce-modules-source)" juce-modules-source
    notice libsodium libsodium "$(built_version libsodium)" libsodium-dev
    notice libpng libpng1.6 "$(built_version libpng1.6)" libpng-dev
    notice libjpeg-turbo libjpeg-turbo "$(built_version libjpeg-turbo)" libjpeg62-turbo-dev
    notice zlib libz-mingw-w64 "$(built_version zlib)" libz-mingw-w64-dev
    notice "nlohmann json" nlohmann-json3 "$(built_version nlohmann-json)" nlohmann-json3-dev
    notice libmodbus libmodbus "$(built_version libmodbus)" libmodbus5
    notice "libmosquitto (the MQTT client library)" mosquitto "$(built_version mosquitto)" libmosquitto1
    notice "OpenSSL (libssl, libcrypto)" openssl "$(built_version openssl)" libssl3
    notice "nanopb (its runtime, compiled into zet-cli.exe)" nanopb "$(installed_version nanopb)" nanopb
}

notices | with_crlf > "$payload/THIRD-PARTY-NOTICES.txt"

# ---- The NSIS file lists ---------------------------------------------------------

windows_path() {
    printf '%s' "${1//\//\\}"
}

{
    echo "; Made by packaging/windows/stage.sh: the files of \"$folder_name\"."
    echo '!macro ZET_INSTALL_FILES'
    (cd "$payload" && find . -type d | sort) | while read -r dir; do
        dir=${dir#.}
        echo "  SetOutPath \"\$INSTDIR$(windows_path "$dir")\""
        (cd "$payload$dir" && find . -maxdepth 1 -type f | sort) | while read -r file; do
            echo "  File \"\${PAYLOAD}$(windows_path "$dir/${file#./}")\""
        done
    done
    echo '!macroend'
    echo '!macro ZET_REMOVE_FILES'
    (cd "$payload" && find . -type f | sort) | while read -r file; do
        echo "  Delete \"\$INSTDIR\\$(windows_path "${file#./}")\""
    done
    (cd "$payload" && find . -mindepth 1 -type d | sort -r) | while read -r dir; do
        echo "  RMDir \"\$INSTDIR\\$(windows_path "${dir#./}")\""
    done
    echo '!macroend'
} > "$stage/payload.nsh"
