# Sourced by the whole-program ten-year scripts after `build` is set (the
# build folder): checks the programs they need, starts the fake WeatherLink
# Live of the tests on a loopback address and writes ten years of minutes
# and the station's settings into "$work/home", a fresh folder removed with
# the device when the script exits. Run from the source tree's root.
for exe in "$build/skyloom" "$build/bench/bench_startup"; do
  [ -x "$exe" ] || { echo "build $exe first"; exit 2; }
done
work="$(mktemp -d)"
device_pid=""
cleanup() {
  if [ -n "$device_pid" ]; then kill "$device_pid" 2> /dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
# London's time zone unless TZ is set; SKYLOOM_BENCH_NO_TZ=1: no TZ, as in a
# desktop session (the system's zone).
if [ -n "${SKYLOOM_BENCH_NO_TZ:-}" ]; then unset TZ; else export TZ="${TZ:-Europe/London}"; fi
export QT_QPA_PLATFORM=offscreen
# The scripts' Python imports bench/skyloom_client.py.
export PYTHONPATH="$PWD/bench${PYTHONPATH:+:$PYTHONPATH}"

mkdir -p "$work/state"
python3 tests/peers/fake_weatherlink_live.py --fixtures tests/fixtures/quillet --state "$work/state" \
  > "$work/device.out" 2> "$work/device.err" &
device_pid=$!
for _ in $(seq 300); do grep -q '^READY' "$work/device.out" 2> /dev/null && break; sleep 0.2; done
address="$(sed -n 's/^READY //p' "$work/device.out")"
[ -n "$address" ] || { echo "the fake device did not start: $(cat "$work/device.out" "$work/device.err")"; exit 2; }

"$build/bench/bench_startup" --generate "$work/home" "$address"
