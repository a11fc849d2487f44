# Sourced by the scripts that run the program against the fake WeatherLink
# Live. start_fake_station WORK starts it with its state in WORK/peer, sets
# peer_pid (for the caller's clean-up) and station (its address), and leaves
# station empty when it did not start or has no loopback address to offer.
start_fake_station() {
  local work="$1"
  mkdir -p "$work/peer"
  python3 tests/peers/fake_weatherlink_live.py --fixtures tests/fixtures/quillet --state "$work/peer" \
    > "$work/peer/out" 2> "$work/peer/err" &
  peer_pid=$!
  station=""
  for _ in $(seq 1 600); do
    if grep -q '^READY ' "$work/peer/out" 2>/dev/null; then
      station="$(sed -n 's/^READY //p' "$work/peer/out" | head -n1)"
      break
    fi
    if grep -q '^UNAVAILABLE' "$work/peer/out" 2>/dev/null || ! kill -0 "$peer_pid" 2>/dev/null; then
      break
    fi
    sleep 0.1
  done
}
