#!/usr/bin/env bash
# kovrel-format.exe under Wine, as the Linux tests start kovrel-format.
exec "${KOVREL_WINE:-wine64}" "$KOVREL_WINDOWS_FORMAT" "$@"
