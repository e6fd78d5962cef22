#!/usr/bin/env bash
# The command line's end-to-end table of the Linux build (kovrel_cli_tests)
# against kovrel-format.exe under Wine. Left out, each for its reason:
# - running as another user (setpriv), files of another owner and links
#   planted beside a script, permissions, FIFOs (a settings file
#   that never ends among them), devices, hard
#   links made by ln, a closed standard input, a terminal, /dev/full: POSIX
#   only, and Windows has its own table (cli_windows_test.sh);
# - a file's Unix owner, mode and extended attributes after -i: Wine's
#   ReplaceFileW makes a new Unix file (on Windows it keeps the ACL,
#   attributes and streams, which cli_windows_test.sh checks);
# - a file name with a line break, which Windows does not allow;
# - git: Wine's Windows has no git.exe;
# - ICU's names of encodings (ibm-943): Windows names its code pages;
# - messages that quote the system's error text or the .editorconfig path
#   as Windows writes it (Z:\...), and a document whose .editorconfig is
#   found by its Linux path.
set -euo pipefail
linux_build=${1:?usage: $0 LINUX_BUILD KOVREL_FORMAT_EXE}
exe=${2:?usage: $0 LINUX_BUILD KOVREL_FORMAT_EXE}
tests=$linux_build/tests/kovrel_cli_tests
if [[ ! -x $tests ]]; then
  echo "no Linux build with tests in $linux_build (make test builds it): skipped"
  exit 77
fi
here=$(cd "$(dirname "$0")" && pwd)
export KOVREL_FORMAT_UNDER_TEST=$here/wine-format.sh KOVREL_WINDOWS_FORMAT=$exe
export KOVREL_WINE=${KOVREL_WINE:-wine64}
# No display: a console program needs none.
unset DISPLAY
excluded=(
  CliTest.InputThatCannotBeReadIsAnErrorAndNothingIsWritten
  CliTest.EncodingsKeepEveryByteJassReads
  CliTest.AnOutputThatCannotBeWrittenIsAnError
  CliTest.ReadingATerminalSaysSoAndCtrlCEndsItAtOnce
  ScriptTree.DiffsApplyWithPatch
  ScriptTree.OneFileGoesToStandardOutputAndKeepsPermissions
  ScriptTree.InPlaceKeepsWhatTheFileIsBesidesItsBytes
  ScriptTree.BadFilesAreLeftAsTheyWereAndTheOthersAreFormatted
  ScriptTree.OnlyRegularFilesAreRewritten
  ScriptTree.FoldersThatCannotBeReadOrWrittenAreNamedAndTheRestGoesOn
  ScriptTree.SettingsThatCannotBeTrustedLeaveTheFilesAlone
  ScriptTree.NoRunWaitsOnASettingsFileSwappedForAFifo
  ScriptTree.AWriteThroughCutShortLeavesTheOldTextNamed
  ScriptTree.OutsideARepositoryGitSaysWhy
  ScriptTree.StandardKeysReadAsEditorConfigReadsThem
  ScriptTree.TheDocumentsPathChoosesItsEditorConfig
  ScriptTree.TheOutlineOfDeepNestingIsCutAtADepth
  ScriptTree.PlantedCopiesAreNeverOfferedAsARestore
  'GitTree.*'
)
filter=-$(IFS=:; echo "${excluded[*]}")
# Each case starts Wine once and most of its time is that start: the cases
# run as shards side by side, one a core (two at least, four at most), so
# that a busy machine stays well inside the time limit. (Each case's files
# are named by its process, so shards share nothing.)
shards=$(nproc 2>/dev/null || echo 2)
(( shards < 2 )) && shards=2
(( shards > 4 )) && shards=4
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
pids=()
for (( k = 0; k < shards; k++ )); do
  GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$k \
    "$tests" --gtest_brief=1 "--gtest_filter=$filter" > "$logs/$k" 2>&1 &
  pids+=($!)
done
status=0
for (( k = 0; k < shards; k++ )); do
  wait "${pids[$k]}" || status=1
  cat "$logs/$k"
done
exit $status
