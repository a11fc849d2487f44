#!/usr/bin/env bash
# The daily movie writer beside the ffmpeg tool: the same frames (FRAMES
# JPEG frames of 1280 x 720, default 1440), the same encoder settings
# (libx264, preset veryfast, crf 23, 4 threads, yuv420p, 1280 x 720), three
# interleaved runs each; prints the medians of frames per second and CPU
# seconds, their ratios, and the writer's memory above its level before the
# build.
#   bench/movies_vs_ffmpeg.sh [BUILD_DIR] [FRAMES]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
count="${2:-1440}"
work="$(mktemp -d /tmp/skyloom-movies-XXXXXX)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/frames"
ffmpeg -loglevel error -f lavfi -i "testsrc2=s=1280x720:r=8" -frames:v "$count" -q:v 3 \
  "$work/frames/webcam_%05d.jpg"

ours=() theirs=()
for run in 1 2 3; do
  ours+=("$("$build/bench/bench_movies" "$work/frames" "$work/ours.mp4" 4)")
  # The tool's user + system time and wall time, from its own report.
  t="$( { /usr/bin/env time -f "wall=%e cpu_user=%U cpu_sys=%S rss_peak_kb=%M" \
      ffmpeg -loglevel error -y -framerate 8 -i "$work/frames/webcam_%05d.jpg" -c:v libx264 -preset veryfast \
      -crf 23 -threads 4 -pix_fmt yuv420p -s 1280x720 -movflags +faststart "$work/theirs.mp4"; } 2>&1 | tail -1)"
  theirs+=("$t")
  echo "run $run: ours ${ours[-1]}"
  echo "run $run: ffmpeg $t"
done

python3 - "$count" "${ours[@]}" "${theirs[@]}" <<'PY'
import statistics, sys
count = int(sys.argv[1])
rows = [dict(kv.split("=") for kv in r.split()) for r in sys.argv[2:]]
ours, theirs = rows[:3], rows[3:]
frames = int(ours[0]["frames"])
our_fps = statistics.median(frames / float(r["wall"]) for r in ours)
their_fps = statistics.median(count / float(r["wall"]) for r in theirs)
our_cpu = statistics.median(float(r["cpu"]) for r in ours)
their_cpu = statistics.median(float(r["cpu_user"]) + float(r["cpu_sys"]) for r in theirs)
mem = statistics.median((int(r["rss_peak_kb"]) - int(r["rss_before_kb"])) / 1024 for r in ours)
print(f"frames {frames}: writer {our_fps:.1f} fps, {our_cpu:.1f} s CPU; ffmpeg {their_fps:.1f} fps, {their_cpu:.1f} s CPU")
print(f"fps ratio {our_fps / their_fps:.2f} (target >= 0.9), CPU ratio {our_cpu / their_cpu:.2f} (target <= 1.1)")
print(f"writer memory above the level before the build: {mem:.0f} MB (target <= 150)")
PY
