#!/usr/bin/env bash
# Checks a built Debian package the way a user's machine meets it:
#   scripts/check-package.sh PACKAGE.deb TEST-BUILD-FOLDER
# lintian (errors fail), the desktop entry, the AppStream metadata and the manual pages
# through their validators, then the unpacked configurator and simulator under Xvfb
# (the whole-program test of TEST-BUILD-FOLDER run against the unpacked programs:
# the main window appears with the desktop entry's window class, the chosen port opens
# and the platforms arrive). It also checks that the package's version, its changelog
# and its AppStream release agree, that every tool's --help works and names only
# options its manual page describes, and, from the dynamic loader's log of that run
# and of zet-cli --help, that every library the programs loaded (also those opened at run time, which the
# computed dependencies cannot see) belongs to a package the .deb depends on. The
# gateway's systemd unit must be in the package, pass `systemd-analyze verify` (where
# systemd is installed) and stay disabled: no maintainer script, link or preset enables it.
set -euo pipefail
deb=$1
tests=$2

with_display() {
    if [ -n "${DISPLAY:-}" ]; then
        "$@"
    else
        xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
    fi
}

echo "-- package: $deb"
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'
echo "-- lintian"
lintian --fail-on error "$deb"

# Every temporary folder and file goes into this list, removed at the end.
temporaries=()
trap 'rm -rf "${temporaries[@]}"' EXIT
root=$(mktemp -d)
temporaries+=("$root")
dpkg-deb -x "$deb" "$root"

echo "-- desktop entry, AppStream metadata, manual pages"
desktop-file-validate "$root"/usr/share/applications/*.desktop
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml
for page in "$root"/usr/share/man/man1/*.1.gz; do
    errors=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$page" 2>&1 >/dev/null || echo "man failed")
    if [ -n "$errors" ]; then
        echo "$(basename "$page"): $errors"
        exit 1
    fi
    echo "$(basename "$page"): renders"
done
for program in zet-configurator zet-terminal-sim zet-ports zet-access-code zet-cli; do
    test -x "$root/usr/bin/$program" || { echo "missing /usr/bin/$program"; exit 1; }
done
# The console tools' Russian texts, where gettext looks for them.
test -f "$root/usr/share/locale/ru/LC_MESSAGES/zet-configurator.mo" || { echo "missing the tools' Russian catalogue"; exit 1; }

echo "-- the gateway's systemd unit, disabled until an administrator enables it"
unit=usr/lib/systemd/system/zet-gateway@.service
test -f "$root/$unit" || { echo "missing /$unit"; exit 1; }
control=$(mktemp -d)
temporaries+=("$control")
dpkg-deb -e "$deb" "$control"
grep -qx '/etc/default/zet-gateway' "$control/conffiles" 2>/dev/null || { echo "/etc/default/zet-gateway is not a conffile"; exit 1; }
if command -v systemd-analyze >/dev/null; then
    # In a root of the package's files and the machine's own units (the targets the unit
    # orders itself after), so that its program is the package's; any complaint fails.
    unit_root=$(mktemp -d)
    temporaries+=("$unit_root")
    mkdir -p "$unit_root/usr/lib/systemd"
    cp -a /usr/lib/systemd/system "$unit_root/usr/lib/systemd/"
    cp -a "$root/." "$unit_root/"
    complaints=$(systemd-analyze --root="$unit_root" verify --man=no zet-gateway@COM1.service 2>&1) \
        || { echo "systemd-analyze verify: $complaints"; exit 1; }
    [ -z "$complaints" ] || { echo "systemd-analyze verify: $complaints"; exit 1; }
    echo "zet-gateway@COM1.service: systemd-analyze verify passes"
else
    echo "zet-gateway@.service: systemd-analyze not installed, its verify skipped"
fi
for script in preinst postinst prerm postrm; do
    if [ -e "$control/$script" ] && grep -Eq 'systemctl|deb-systemd|zet-gateway' "$control/$script"; then
        echo "the maintainer script $script enables or starts the gateway"
        exit 1
    fi
done
enabling=$(cd "$root" && find . -path './etc/systemd/*' -o -path './usr/lib/systemd/system-preset/*' -o -path '*.wants/*')
[ -z "$enabling" ] || { echo "the package enables a unit: $enabling"; exit 1; }
echo "zet-gateway@.service: in the package, enabled by no maintainer script, link or preset"
# The gateway's libraries, which zet-cli links (the computed dependencies name them).
for library in libmodbus5 libmosquitto1; do
    dpkg-deb -f "$deb" Depends | tr ',' '\n' | grep -q "^ *$library\b" || { echo "the package does not depend on $library"; exit 1; }
done
echo "the gateway's libraries are dependencies: libmodbus5, libmosquitto1"

echo "-- versions: the package, its changelog and its AppStream release"
version=$(dpkg-deb -f "$deb" Version)
changelog=$(mktemp)
temporaries+=("$changelog")
gzip -dc "$root"/usr/share/doc/zet-configurator/changelog.Debian.gz > "$changelog"
changelog_version=$(dpkg-parsechangelog -l "$changelog" -S Version)
changelog_date=$(date -u -d "@$(dpkg-parsechangelog -l "$changelog" -S Timestamp)" +%F)
release=$(grep -o '<release [^>]*>' "$root"/usr/share/metainfo/*.metainfo.xml | head -n 1)
release_version=$(sed -n 's/.* version="\([^"]*\)".*/\1/p' <<< "$release")
release_date=$(sed -n 's/.* date="\([^"]*\)".*/\1/p' <<< "$release")
echo "package $version, changelog $changelog_version of $changelog_date, AppStream release $release_version of $release_date"
if [ "$version" != "$changelog_version" ] || [ "${version%-*}" != "$release_version" ] \
   || [ "$changelog_date" != "$release_date" ]; then
    echo "the package's version, its changelog's newest entry and its AppStream release disagree"
    exit 1
fi

echo "-- every tool's --help, and every option it names in its manual page"
for program in zet-terminal-sim zet-ports zet-access-code zet-cli; do
    help=$("$root/usr/bin/$program" --help) || { echo "$program --help exits with $?"; exit 1; }
    if [ "$program" = zet-cli ]; then
        # Its options are in the help of each of its commands.
        for command in "ports" "status" "table read" "table write" "clock sync" "journal read" "history" "report" "gateway"; do
            # shellcheck disable=SC2086 # the command's words
            help+=$'\n'$("$root/usr/bin/zet-cli" $command --help) || { echo "zet-cli $command --help exits with $?"; exit 1; }
        done
    fi
    page=$(MANWIDTH=200 LC_ALL=C.UTF-8 man -l "$root/usr/share/man/man1/$program.1.gz" 2>/dev/null)
    for option in $(grep -o -- '--[a-z][a-z-]*' <<< "$help" | sort -u); do
        grep -q -- "$option" <<< "$page" || { echo "$program: $option is not in its manual page"; exit 1; }
    done
    echo "$program --help: exit 0, its options in the manual page"
done

echo "-- the unpacked configurator with the unpacked simulator (the loader's log kept)"
loader_log=$(mktemp -d)
temporaries+=("$loader_log")
ZET_PROGRAM_DIR="$root/usr/bin" with_display env LD_DEBUG=libs LD_DEBUG_OUTPUT="$loader_log/ld" \
    "$tests/tests/zet-tests-e2e" --gtest_filter='Application.OperatorChoosesTheSimulatorsPortAndSeesThePlatforms'
# zet-cli, with the gateway's libraries, under the same log.
env LD_DEBUG=libs LD_DEBUG_OUTPUT="$loader_log/ld" "$root/usr/bin/zet-cli" --help >/dev/null

echo "-- every library the unpacked programs loaded comes with the package's dependencies"
# The packages the .deb depends on, directly or through their own dependencies (every
# alternative counted; recommendations are not dependencies).
depends=$(dpkg-deb -f "$deb" Depends | tr ',|' '\n\n' | sed 's/(.*)//; s/:any//; s/[[:space:]]//g' | grep -v '^$' | sort -u)
closure=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
              --no-replaces --no-enhances $depends | grep -v '^ ' | tr -d '<>' | sort -u)
# The package that holds a file, with merged /usr: dpkg knows each file under one of its names.
owner_of() {
    local candidate found
    for candidate in "$1" "/usr$1" "${1#/usr}" "$(readlink -f "$1")"; do
        found=$(dpkg-query -S "$candidate" 2>/dev/null | grep -v '^diversion' | head -n 1 | cut -d: -f1 || true)
        if [ -n "$found" ]; then
            echo "$found"
            return 0
        fi
    done
    return 1
}
logs=$(grep -l "transferring control: $root/usr/bin/" "$loader_log"/ld.* || true)
[ -n "$logs" ] || { echo "no loader log of the unpacked programs"; exit 1; }
missing=0
for library in $(sed -n 's/.*calling init: \(\/.*\)$/\1/p' $logs | sort -u); do
    case "$library" in "$root"/*) continue ;; esac
    package=$(owner_of "$library") || { echo "$library belongs to no package"; missing=1; continue; }
    if ! grep -qx -- "$package" <<< "$closure"; then
        echo "$library comes from $package, which the package does not depend on"
        missing=1
    fi
done
[ "$missing" = 0 ] || exit 1
echo "$(sed -n 's/.*calling init: \(\/.*\)$/\1/p' $logs | sort -u | wc -l) libraries loaded, all from dependencies"
