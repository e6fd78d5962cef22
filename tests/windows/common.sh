# Shared by the Windows tests' scripts: failures counted, a wait for a sign
# with a deadline, and the verdict.
failures=0

fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# until_true SECONDS COMMAND...: runs the command until it succeeds or the
# deadline passes.
until_true() {
  local deadline=$((SECONDS + $1))
  shift
  while ! "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

finish() {
  if ((failures > 0)); then
    echo "$failures failed"
    exit 1
  fi
  echo "all passed"
}
