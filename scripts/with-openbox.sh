#!/usr/bin/env bash
# Runs a command with Debian's openbox managing the windows of $DISPLAY, as on the
# LXDE/LXQt panel PCs many installations use, and stops openbox afterwards:
#   scripts/with-openbox.sh build/test-asan/tests/zet-tests-e2e --gtest_filter=...
set -euo pipefail
[ -n "${DISPLAY:-}" ] || { echo "with-openbox.sh: no DISPLAY" >&2; exit 2; }
command -v openbox >/dev/null || { echo "with-openbox.sh: openbox is missing (scripts/install-deps.sh installs it)" >&2; exit 2; }
openbox &
manager=$!
trap 'kill "$manager" 2>/dev/null || true; wait "$manager" 2>/dev/null || true' EXIT
# The manager has taken the screen when it names itself on the root window.
for _ in $(seq 300); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    kill -0 "$manager" 2>/dev/null || { echo "with-openbox.sh: openbox ended before it took the display" >&2; exit 2; }
    sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || { echo "with-openbox.sh: openbox did not take the display in 30 s" >&2; exit 2; }
"$@"
