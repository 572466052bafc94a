#!/usr/bin/env bash
# Writes docs/performance.md from the benchmarks' printed output, so that the
# figures in it are only ever a script's: a fixed explanation, then the last
# run of scripts/bench.sh and the last run of scripts/bench-desktop.sh, each
# with its command, date and machine. Sourced by those two scripts; run alone
# it rewrites the doc from a saved run's output:
#   scripts/perf-doc.sh measuring|desktop RUN_OUTPUT [DOC]
# RUN_OUTPUT is what the script printed: its first line "$ COMMAND", its
# second "Run on DATE ...", then the figures; those two and the lines that
# name the machine and corpus become a list. Markdown table lines ("| …")
# stay tables, lines indented by two spaces become list items, what a Google
# Benchmark program printed (from its first line of dashes, or its date line,
# to the next empty line) becomes a code block, other lines are text.

# Prints a run's output as Markdown.
perf_doc_render() {
  awk '
    function kind_of(line) {
      if (line ~ /^\|/) return "table"
      if (line ~ /^  [^ ]/) return "item"
      return "text"
    }
    function open_block(kind) {
      if (last != "" && last != "blank" && last != kind) print ""
      last = kind
    }
    # The command, date, machine and corpus as a list, a line an item.
    NR == 1 && /^\$ / { sub(/^\$ /, ""); print "- Command: `" $0 "`"; last = "item"; next }
    NR == 2 && /^Run on / || /^(Machine|Corpus): / { print "- " $0; last = "item"; next }
    fenced && /^$/ { print "```"; fenced = 0; print ""; last = "blank"; next }
    fenced { print; next }
    /^$/ { if (last != "blank") print ""; last = "blank"; next }
    # Google Benchmark prints its context (from a date line) to standard
    # error and its table between lines of dashes: either starts a block.
    /^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T/ || /^----------+$/ {
      open_block("code"); print "```text"; print; fenced = 1; next
    }
    {
      kind = kind_of($0)
      # A line that ends in a colon heads what follows: a paragraph of its own.
      if (kind == "text" && last == "text" && $0 ~ /:$/) print ""
      open_block(kind)
      if (kind == "item") { sub(/^  /, "- ") }
      print
    }
    END { if (fenced) print "```" }
  ' "$1"
}

# The generated part of DOC between its markers for SECTION, or nothing.
perf_doc_section() {
  local doc=$1 section=$2
  [ -f "$doc" ] || return 0
  awk -v begin="<!-- figures: $section -->" -v end="<!-- end of figures: $section -->" '
    $0 == end { inside = 0 }
    inside { print }
    $0 == begin { inside = 1 }
  ' "$doc"
}

# write_performance_doc SECTION RUN_OUTPUT [DOC]: replaces SECTION's figures
# (measuring: scripts/bench.sh; desktop: scripts/bench-desktop.sh) with
# RUN_OUTPUT's and keeps the other section's.
write_performance_doc() {
  local section=$1 output=$2 doc=${3:-}
  local measuring desktop
  [ -n "$doc" ] || doc=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/docs/performance.md
  case $section in
    measuring | desktop) ;;
    *)
      echo "write_performance_doc: no section '$section' (measuring or desktop)" >&2
      return 2
      ;;
  esac
  measuring=$(perf_doc_section "$doc" measuring)
  desktop=$(perf_doc_section "$doc" desktop)
  if [ "$section" = measuring ]; then
    measuring=$(perf_doc_render "$output")
  else
    desktop=$(perf_doc_render "$output")
  fi
  mkdir -p "$(dirname "$doc")"
  {
    perf_doc_header
    echo
    echo "## The last run of scripts/bench.sh"
    echo
    echo "<!-- figures: measuring -->"
    echo "${measuring:-(no run yet)}"
    echo "<!-- end of figures: measuring -->"
    echo
    echo "## The last run of scripts/bench-desktop.sh"
    echo
    echo "<!-- figures: desktop -->"
    echo "${desktop:-(no run yet)}"
    echo "<!-- end of figures: desktop -->"
  } >"$doc.tmp"
  mv "$doc.tmp" "$doc"
  echo "(figures written to $doc)" >&2
}

# The line that dates a run, printed second by both scripts.
perf_doc_run_line() {
  local cpu load
  cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo 2>/dev/null | head -n 1)
  load=$(cut -d ' ' -f 1-3 /proc/loadavg 2>/dev/null || true)
  echo "Run on $(date -u '+%Y-%m-%d %H:%M UTC'): ${cpu:-unknown processor}," \
    "load average ${load:-unknown} at the start."
}

perf_doc_header() {
  cat <<'EOF'
# Performance

This file is written by `scripts/bench.sh` and `scripts/bench-desktop.sh` at
the end of each run (through `scripts/perf-doc.sh`); edit the explanation in
`scripts/perf-doc.sh`, never the figures here. Nothing is asserted: speed and
memory are measured and printed, never checked by a timed test. Figures swing
with the machine's load by up to a factor of two between runs; the ratios
within one run are steadier, which is why every reader is paired with the
floor on the same files.

## What is measured

`scripts/bench.sh [--quick] [BUILD_DIR]` (about 10 minutes, 5 with `--quick`)
generates a corpus of 400 pictures from 21 distinct files: 200 camera-like
JPEGs of 4000×3000 with an EXIF block and a 320×240 thumbnail before the
frame header (turned, progressive, CMYK, one with an XMP block first, some
plain JFIF), 100 GIFs (animated ones too) and 100 BMPs (one top-down),
hard-linked into corpora of 1, 400, 4,000, 10,000 and 40,000 files.

- **Measuring pictures.** Every reader runs as one process over a corpus,
  paired in turn with the floor on the same files; the ratio is the median of
  the paired ratios. The floor (`vimbo-bench-floor`) is the benchmark's own
  bare header walk (open, read 4 KiB, walk, more by offset only when the frame
  header lies beyond, close); it and `vimbo-tags` read the names from a list
  file. The others: Qt's `QImageReader::size()` (which fails on top-down
  BMPs), ImageMagick's `identify -ping` and the npm package image-size
  (installed into `scripts/.bench-node/`). The 1-file row is per run, process
  start included (which dominates there); the others are per file.
- **The Web's formats.** A second corpus of 32 distinct files (PNG, lossy
  and lossless WebP, AVIF, HEIF, bare and contained JPEG XL, SVG, as cwebp,
  avifenc, heif-enc and cjxl write them), hard-linked into corpora of 4,000
  and 40,000 files, and the first corpus again: `vimbo-tags --html5` against
  the floor on as many threads as `vimbo-tags` measures on (open, one 4 KiB
  read, the format's walk, close; each helper thread with a table of open
  files of its own, as `vimbo-tags`' workers have), 21 pairs at 4,000 files
  and 11 at 40,000. Beside it the same floor with `--regular-only`, which
  also calls `fstat` between the open and the read and reads only regular
  files, as every reader of the program must; then image-size and
  `identify -ping` (given the files its ImageMagick has a reader for).
- **The window's drop.** On Xvfb + openbox a drag source releases the files
  on the list: the time from the release to the clipboard holding every
  snippet, and the longest the window left the window manager's ping
  (`_NET_WM_PING`, sent every 5 ms) unanswered. The drag source holds the
  list's bytes ready before the drag starts, as a file manager holds its
  selection (encoding 10,000 addresses only when the target asks added
  5–13 ms to every 10,000-file drop). The last column times `vimbo-tags` on
  the drop's own list of full paths, which the window opens; the measuring
  table uses names relative to the corpus folder, a shorter walk per file.
- **The drop handler alone** (`vimbo-bench-drop-handler`), headless on the
  in-memory platform: what the window's thread spends per picture.
- **The settings file's reader** (`vimbo-bench-settings-ini`) on 1 MiB of
  plain and of continued lines.
- **The preview** (`vimbo-bench-preview`) of a 4000×3000 picture decoded
  into the preview against the toolkit's whole-picture decode, one process
  per decode, with the peak resident memory of the whole process.

`scripts/bench-desktop.sh [BUILD_DIR [RUNS]]` measures the desktop program:
start to window shown, start to tray icon and idle resident memory against a
bare Qt window with a tray icon, a drop of 400 small pictures, and the
preview's decode.

## Targets

- `vimbo-tags`: at most 1.5× the floor per file at 400, 4,000 and 40,000
  files (its workers measure side by side what the floor walks one file
  after another), at most 3× for one file.
- `vimbo-tags --html5`, old formats and new: at most 1.2× the floor on as
  many threads at 4,000 and 40,000 files, and at least 20× faster than
  image-size on the same files.
- The window: no longer than 150 ms without answering the ping during a
  10,000-file drop, and no drag refused at any size; a 10,000-file drop at
  most 2× what `vimbo-tags` needs on the same files, 40,000 files at most
  4.5× the 10,000.
- Previews: at most 0.35× a full decode's peak memory, and no slower.

## Why the figures are what they are

- The threads of a process share one table of open files, and every open
  and close takes its lock: on a shared table eight threads opening files
  side by side spent 53% of their time waiting for it (a perf profile of
  the floor: `alloc_fd` and `file_close_fd` in the lock's slow path), and
  fifteen threads were slower than four. So `vimbo-tags`' workers each
  unshare the table when they start (`close_range` with
  `CLOSE_RANGE_UNSHARE`, keeping only the standard three), and the floor's
  helper threads do the same; with the lock gone, measuring scales to the
  machine's cores, and `vimbo-tags` goes up to sixteen workers. The
  window's workers unshare it too but stay at most eight (each worker stuck
  on a share that hangs keeps its thread for the program's life), and the
  end of a measuring is told on the timekeeping thread, which has the
  process's table: the window wakes its event loop through one of the
  process's own descriptors.
- The `fstat` that keeps the readers to regular files costs about a sixth
  of the floor's whole work per file (2.2 µs → 2.6 µs on one thread here):
  it is the larger part of what `vimbo-tags` needs beyond the bare floor,
  which the column "floor, regular files only" shows.
- Workers take files in runs that double while files answer fast (1, 2, 4,
  … up to 64), so that neighbouring files' answers are written by one
  thread and the workers do not meet at every file's bookkeeping; a slow
  file's queued run is taken back by the watcher for the other workers.

- A drop's handler runs only once every file is measured, so its time adds
  to the measuring's. In one traced 10,000-file drop: about 4 ms from the
  release to the drop event (the X drag-and-drop exchange), 5–15 ms until
  the list's bytes have come from the drag source, measuring as fast as
  `vimbo-tags` measures (open, `fstat`, one or two `pread`, close per file,
  on up to eight workers, each with a table of open files of its own, see
  below), the handler on the window's thread (8–15 ms with the list, the
  settings read and the measured sizes' lookup), and about 3 ms to bring
  the window forward and offer the clipboard.
- A progressive JPEG's decoder keeps every coefficient of the picture
  (about 34 MiB for 4000×3000) whatever size it decodes to, since each later
  scan refines the whole picture. Its preview comes instead from our own
  reader (`src/core/progressive_jpeg.*`), which decodes the DC scans (each
  block's average: the picture at an eighth, one 16-bit value per block and
  component, 0.5 MiB here), passes over the other scans and shrinks the
  result onto the preview. Components with half or a quarter of the
  picture's resolution on both axes (4:2:0 chroma) show in libjpeg's eighth
  at 2 or 4 pixels a block side, from their lowest frequencies too: for
  those the reader also decodes the detail scans, one row of blocks at a
  time, every such scan read side by side through a buffer of its own, and
  makes the same pixels as libjpeg's reduced inverse DCT. Pictures whose
  eighth is smaller than the preview, and files the reader gives up on, go
  through the decoder.
EOF
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  if [ $# -lt 2 ]; then
    echo "usage: $0 measuring|desktop RUN_OUTPUT [DOC]" >&2
    exit 2
  fi
  write_performance_doc "$@"
fi
