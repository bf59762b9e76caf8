# Sourced first by the tools/*.sh scripts: strict mode, $root (the source
# tree), step NAME to say what the script is doing, and on any failure a
# message with that step and the command that failed, never a silent exit.
# Scripts register their clean-up with at_exit, not with their own EXIT trap.
set -Eeuo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
script_name=$(realpath --relative-to="$root" "$0")
step_name="start"
failure_told=""

# step NAME: the part of the script now running, named in a failure message.
step() {
  step_name=$*
  echo "$script_name: $*"
}

# fail MESSAGE: ends the script with MESSAGE for a failure it found itself.
fail() {
  echo "$script_name: FAILED in step \"$step_name\": $*" >&2
  failure_told=1
  exit 1
}

exit_commands=()
# at_exit COMMAND...: runs COMMAND when the script ends, however it ends.
at_exit() {
  local quoted
  printf -v quoted '%q ' "$@"
  exit_commands+=("$quoted")
}

on_error() {
  local status=$1 line=$2 command=$3
  [ -z "$failure_told" ] || return 0
  failure_told=1
  echo "$script_name: FAILED in step \"$step_name\" (line $line, exit status $status): $command" >&2
}
on_exit() {
  local status=$? command
  for command in "${exit_commands[@]}"; do eval "$command" || true; done
  if [ "$status" -ne 0 ] && [ -z "$failure_told" ]; then
    echo "$script_name: FAILED in step \"$step_name\" (exit status $status)" >&2
  fi
}
trap 'on_error $? $LINENO "$BASH_COMMAND"' ERR
trap on_exit EXIT
