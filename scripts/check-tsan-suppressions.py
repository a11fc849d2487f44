#!/usr/bin/env python3
"""Refuses a ThreadSanitizer suppressions file whose entries are wider than
they need to be (scripts/test-tsan.sh and bench/tsan_program.sh run it first):

- a `race:` entry naming a function matches that function anywhere in either
  stack, so it hides every race of code running under it (a slot, a
  callback): it is taken only with a comment line in its reason saying why
  the top frame is not enough, starting "# Why not race_top:";
- an entry naming a whole library (`called_from_lib:libfoo.so.1`,
  `mutex:libfoo.so.1`, any kind) hides whatever that library's frames touch:
  it is taken only under a reason comment.

An entry's reason is the block of comment lines right above it, or above the
run of entries it closes (entries that share one reason follow each other
without a blank line).

  scripts/check-tsan-suppressions.py FILE
Prints each refused entry as FILE:LINE: why, and exits 1 if there is one."""
import re
import sys

WHY_NOT_TOP = "# Why not race_top:"


def whole_library(pattern):
    return re.search(r"(^|/)lib[^/]*\.so(\.\d+)*$", pattern) is not None


def refusals(lines):
    reason = []  # the comment block above the current run of entries
    in_entries = False
    for number, raw in enumerate(lines, 1):
        line = raw.strip()
        if not line:
            reason, in_entries = [], False
            continue
        if line.startswith("#"):
            if in_entries:
                reason, in_entries = [], False
            reason.append(line)
            continue
        in_entries = True
        kind, _, pattern = line.partition(":")
        if not pattern:
            yield number, f"not an entry of the form kind:pattern: {line}"
        elif whole_library(pattern) and not reason:
            yield number, f"{line} names a whole library without a reason comment above it"
        elif kind == "race" and not whole_library(pattern) and not any(r.startswith(WHY_NOT_TOP) for r in reason):
            yield number, (f"{line} matches the function anywhere in either stack: use race_top:{pattern}, "
                           f"or say why the top frame is not enough in a line starting \"{WHY_NOT_TOP}\"")


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    path = sys.argv[1]
    with open(path, encoding="utf-8") as f:
        found = list(refusals(f.read().splitlines()))
    for number, why in found:
        print(f"{path}:{number}: {why}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
