#!/usr/bin/env python3
"""Makes src/case_folding_table.inc, the simple case foldings of Unicode's
CaseFolding.txt (statuses C and S: one character for one, as Windows
compares names), from the data file Debian's unicode-data installs.

    case_folding.py [--data CaseFolding.txt] [--table case_folding_table.inc] [--check]

With --check it writes nothing and tells whether the table is what it would
write: exit status 0 when it is, 1 when not, 77 when there is no data file.
"""
import argparse
import re
import sys
from pathlib import Path

DATA = Path("/usr/share/unicode/CaseFolding.txt")
TABLE = Path(__file__).resolve().parent.parent / "src" / "case_folding_table.inc"
SKIPPED = 77  # CTest's SKIP_RETURN_CODE for this check
LINE = re.compile(r"^([0-9A-F]{4,6}); ([CFST]); ([0-9A-F ]+); # (.*)$")


def foldings(text):
    """(code, folded code, name) of each C and S line, in the order of the codes."""
    found = []
    for number, line in enumerate(text.splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        match = LINE.match(line)
        if not match:
            raise ValueError("line %d is no case folding: %r" % (number, line))
        code, status, mapping, name = match.groups()
        if status in "CS":
            found.append((int(code, 16), int(mapping, 16), name))
    found.sort()
    codes = [code for code, _, _ in found]
    if len(set(codes)) != len(codes):
        raise ValueError("a character with two simple foldings")
    return found


def table(text):
    version = next((line[2:].strip() for line in text.splitlines() if line.startswith("# CaseFolding-")),
                   "CaseFolding.txt")
    lines = ["// Made by cmake/case_folding.py from %s, statuses C and S: do not edit." % version,
             "// Each character that folds, in order of the code, and what it folds to."]
    lines += ["{0x%04X, 0x%04X},  // %s" % entry for entry in foldings(text)]
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--data", type=Path, default=DATA)
    parser.add_argument("--table", type=Path, default=TABLE)
    parser.add_argument("--check", action="store_true", help="compare with the table instead of writing it")
    options = parser.parse_args()
    if not options.data.is_file():
        print("no %s (Debian's unicode-data)" % options.data, file=sys.stderr)
        return SKIPPED if options.check else 1
    made = table(options.data.read_text(encoding="utf-8"))
    if not options.check:
        options.table.write_text(made, encoding="utf-8", newline="\n")
        return 0
    if not options.table.is_file() or options.table.read_text(encoding="utf-8") != made:
        print("%s is not what %s gives: make it again with %s" % (options.table, options.data, __file__),
              file=sys.stderr)
        return 1
    print("%s is what %s gives" % (options.table, options.data))
    return 0


if __name__ == "__main__":
    sys.exit(main())
