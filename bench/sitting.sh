#!/usr/bin/env bash
# One sitting of the speed comparison: the peers (the plain vectorised loop
# and pixman) before, our benchmark, the peers after, then a table of the
# workloads with the ratios to the peers measured in the same sitting.
#
#   bench/sitting.sh                    # uses build/bench/display-bench
#   BUILD_DIR=build-x bench/sitting.sh
#   MAIN_BENCH=/path/to/main/build/bench/display-bench bench/sitting.sh
#                                       # also measures W6 of another build
#                                       # (today's main) for the W6 goal
# Knobs: PEERS (the peers' folder, default ../shared/peers beside the
# repository, or /work/shared/peers), RUNS (timed runs of each case, 4),
# RUN_SECS (seconds a run lasts at least, 0.4), OUT (folder for the raw
# output, default a fresh one under /tmp). The peers are copied and built
# outside the repository (they need libpixman-1-dev).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-build}
case $BUILD_DIR in /*) ;; *) BUILD_DIR=$here/$BUILD_DIR ;; esac
BENCH=$BUILD_DIR/bench/display-bench
RUNS=${RUNS:-4}
RUN_SECS=${RUN_SECS:-0.4}
OUT=${OUT:-$(mktemp -d /tmp/sitting.XXXXXX)}
PEERS=${PEERS:-}
if [ -z "$PEERS" ]; then
    for candidate in "$here/../shared/peers" "$here/../../shared/peers" /work/shared/peers; do
        if [ -f "$candidate/common.h" ]; then PEERS=$candidate; break; fi
    done
fi
[ -x "$BENCH" ] || { echo "no $BENCH: build the display-bench target first" >&2; exit 1; }
[ -n "$PEERS" ] && [ -f "$PEERS/common.h" ] || { echo "peers not found: set PEERS" >&2; exit 1; }
bash "$(dirname "$0")/../scripts/setup.sh" bench

# The peers, built once in a copy of their own.
peerbuild=/tmp/sitting-peers-$(id -u)
mkdir -p "$peerbuild"
cp -r "$PEERS"/. "$peerbuild"/
make -s -C "$peerbuild" bin/ref_vec bin/peer_pixman >&2
mkdir -p "$OUT/peer-frames"

echo "sitting: $(date -u '+%Y-%m-%d %H:%M:%S UTC'), $(nproc) cores, raw output in $OUT" >&2
peers() {  # $1: before or after
    echo "# peers $1 $(date -u +%H:%M:%S) load $(cut -d' ' -f1-3 /proc/loadavg)" >> "$OUT/load.txt"
    for program in ref_vec peer_pixman; do
        echo "== $program ($1)" >&2
        BENCH_RUNS=$RUNS BENCH_RUN_SECS=$RUN_SECS BENCH_OUT="$OUT/peer-frames" \
            "$peerbuild/bin/$program" 1 2 3 4 5 | sed "s/^RESULT|/RESULT|$1|/" >> "$OUT/peers.txt"
    done
}

: > "$OUT/peers.txt"
: > "$OUT/load.txt"
peers before
filter='BM_(W1_Sprites|W2_RotatedScaledLinear|W3_Text|W3_Threads|W4_UploadOpaque|W5_TranslucentFills|W6_GameFrame|W6_Stages|W7_TextureChurn)'
if [ -n "${MAIN_BENCH:-}" ]; then
    echo "== W6 of $MAIN_BENCH" >&2
    echo "# main $(date -u +%H:%M:%S) load $(cut -d' ' -f1-3 /proc/loadavg)" >> "$OUT/load.txt"
    (cd "$(dirname "$MAIN_BENCH")" && "$MAIN_BENCH" --benchmark_filter='BM_W6_GameFrame' \
        --benchmark_repetitions="$RUNS" --benchmark_min_time="$RUN_SECS" --benchmark_min_warmup_time=0.2 \
        --benchmark_format=json > "$OUT/main.json")
fi
echo "== display-bench" >&2
echo "# ours $(date -u +%H:%M:%S) load $(cut -d' ' -f1-3 /proc/loadavg)" >> "$OUT/load.txt"
(cd "$BUILD_DIR" && "$BENCH" --benchmark_filter="$filter" --benchmark_repetitions="$RUNS" \
    --benchmark_min_time="$RUN_SECS" --benchmark_min_warmup_time=0.2 --benchmark_format=json > "$OUT/ours.json")
peers after
echo "# end $(date -u +%H:%M:%S) load $(cut -d' ' -f1-3 /proc/loadavg)" >> "$OUT/load.txt"

python3 - "$OUT" <<'EOF'
import json, statistics, sys, os
out = sys.argv[1]

peer = {}  # (when, peer, variant, workload) -> median fps
for line in open(os.path.join(out, "peers.txt")):
    f = line.rstrip("\n").split("|")
    if f[0] == "RESULT":
        peer[(f[1], f[2], f[3], f[4])] = float(f[5])

def runs(path, times=False):
    """name -> list of per-repetition values (fps, or ms per frame; always
    ms per frame with times)."""
    if not os.path.exists(path):
        return {}
    result = {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("run_type") != "iteration":
            continue
        name = b["run_name"] if "run_name" in b else b["name"]
        if "fps" in b and not times:
            value = b["fps"]
        else:
            scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
            value = b["real_time"] * scale
        result.setdefault(name, []).append(value)
    return result

ours = runs(os.path.join(out, "ours.json"))
ours_ms = runs(os.path.join(out, "ours.json"), times=True)
main = runs(os.path.join(out, "main.json"))

def our(name):
    for key, values in ours.items():
        if key.startswith(name):
            return values
    return []

def fmt(v, digits=1):
    return "—" if v is None else f"{v:,.{digits}f}"

def peers_of(p, variant, w):
    return peer.get(("before", p, variant, w)), peer.get(("after", p, variant, w))

rows = []
def ratio_row(w, label, name, comparisons):
    """comparisons: (peer label, peer, variant, goal ratio)."""
    values = our(name)
    med = statistics.median(values) if values else None
    cells, verdicts = [], []
    for plabel, p, variant, goal in comparisons:
        before, after = peers_of(p, variant, w)
        if med is None or not before or not after:
            cells.append(f"{plabel} {fmt(before)} / {fmt(after)}")
            verdicts.append("?")
            continue
        lo, hi = med / max(before, after), med / min(before, after)
        # Runs that hold the goal against the faster of the peer's two figures.
        held = sum(1 for v in values if v / max(before, after) >= goal)
        cells.append(f"{plabel} {fmt(before)} / {fmt(after)}: {lo:.2f}–{hi:.2f}× (goal ≥ {goal}×)")
        verdicts.append(f"{'yes' if lo >= goal else 'no'} ({held} of {len(values)} runs)")
    runs_text = ", ".join(fmt(v) for v in values)
    rows.append((label, f"{fmt(med)} ({runs_text})", "; ".join(cells), "; ".join(verdicts)))

ratio_row("W1", "W1 10k sprites", "BM_W1_Sprites", [("loop", "ref-c++", "vec-O3-native", 2.0)])
ratio_row("W2", "W2 2k rotated bilinear", "BM_W2_RotatedScaledLinear",
          [("pixman", "pixman", "OVER+transform-bilinear", 5.0)])
ratio_row("W3", "W3 20k glyphs, DrawString", "BM_W3_Text",
          [("loop", "ref-c++", "vec-O3-native", 1.2), ("pixman a8", "pixman", "OVER-solid+a8-mask", 1.2)])
ratio_row("W4", "W4 upload + opaque 1024×768", "BM_W4_UploadOpaque", [("pixman", "pixman", "memcpy+SRC", 1.0)])
ratio_row("W5", "W5 1k translucent fills", "BM_W5_TranslucentFills",
          [("pixman", "pixman", "fill_rectangles-OVER", 2.5)])

def our_ms(name):
    for key, values in ours_ms.items():
        if key.startswith(name):
            return values
    return []

def ms_row(label, name, goal_text, check):
    one, two = our_ms(name + "/threads:1"), our_ms(name + "/threads:2")
    m1 = statistics.median(one) if one else None
    m2 = statistics.median(two) if two else None
    text = f"2 threads {fmt(m2, 2)} ms ({', '.join(fmt(v, 2) for v in two)}); 1 thread {fmt(m1, 2)} ms"
    rows.append((label, text, goal_text, check(m1, m2)))

main6 = main.get("BM_W6_GameFrame/threads:2/real_time", [])
main6_med = statistics.median(main6) if main6 else None
def w6_check(m1, m2):
    parts = []
    if m1 and m2:
        parts.append(f"2/1 threads {m2 / m1:.2f} ({'yes' if m2 <= 0.6 * m1 else 'no'}, goal ≤ 0.6)")
    if main6_med and m2:
        parts.append(f"vs main's {main6_med:.2f} ms: {m2 / main6_med:.2f} ({'yes' if m2 <= 0.5 * main6_med else 'no'}, goal ≤ 0.5)")
    else:
        parts.append("main not measured (MAIN_BENCH)")
    return "; ".join(parts)
ms_row("W6 game frame", "BM_W6_GameFrame", "2 threads ≤ 0.5× main's, ≤ 0.6× 1 thread", w6_check)
def no_loss(m1, m2):
    return "?" if not (m1 and m2) else f"2/1 threads {m2 / m1:.2f} ({'yes' if m2 <= m1 else 'no'})"
ms_row("W7 texture churn", "BM_W7_TextureChurn", "2 threads ≤ 1 thread", no_loss)
ms_row("W3 with 1 and 2 threads forced", "BM_W3_Threads", "2 threads ≤ 1 thread", no_loss)

print()
print("| workload | ours, median (runs), fps or ms/frame | peers before / after: ratio | met? |")
print("|---|---|---|---|")
for r in rows:
    print("| " + " | ".join(r) + " |")
# Where W6's time goes: the medians of the stage counters, ms per frame.
stages = {}
for b in json.load(open(os.path.join(out, "ours.json")))["benchmarks"]:
    if b.get("run_type") == "iteration" and b["name"].startswith("BM_W6_Stages"):
        threads = b["name"].split("threads:")[1].split("/")[0]
        for key, value in b.items():
            if key.endswith("_ms"):
                stages.setdefault(threads, {}).setdefault(key, []).append(value)
if stages:
    names = ["background", "sprites", "primitives", "text", "boxes", "end"]
    print()
    print("W6 by stage, ms per frame (median): wall / CPU of the drawing thread; the worker's CPU")
    print("| threads | " + " | ".join(names) + " | worker CPU |")
    print("|---|" + "---|" * (len(names) + 1))
    for threads in sorted(stages):
        c = stages[threads]
        med = lambda k: statistics.median(c[k]) if k in c else float("nan")
        cells = [f"{med(n + '_ms'):.3f} / {med('cpu_' + n + '_ms'):.3f}" for n in names]
        print(f"| {threads} | " + " | ".join(cells) + f" | {med('cpu_worker_ms'):.3f} |")

print()
print("Load (1, 5, 15 min) during the sitting:")
print(open(os.path.join(out, "load.txt")).read().rstrip())
EOF
