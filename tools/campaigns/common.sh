# Sourced by the campaign scripts: the build they run in and what the tests
# recorded.

# Builds TARGET without sanitizers in build-campaign/, so that a long run is
# fast and its memory is the program's own.
campaign_build() {
  cmake -S . -B build-campaign -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDASHVIEW_SANITIZE=OFF >/dev/null
  cmake --build build-campaign --target "$1"
}

# Runs a test binary with its arguments, showing every message but the
# library's log, its report in build-campaign/NAME.xml; non-zero when a case
# failed.
campaign_run() {
  local name=$1
  shift
  local status=0
  "$@" --gtest_output="xml:build-campaign/$name.xml" |
    grep -vE '^\[(JEKT|INFO|ERROR|WARN)|^\[ RUN|^\[       OK' || status=1
  grep -q '<failure' "build-campaign/$name.xml" && status=1
  return "$status"
}

# The sum of a property the tests of build-campaign/NAME.xml recorded.
campaign_total() {
  grep -o "name=\"$2\" value=\"[-0-9.]*\"" "build-campaign/$1.xml" | sed 's/.*value="//; s/"$//' |
    awk '{s += $1} END {print s + 0}'
}
