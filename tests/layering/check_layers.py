#!/usr/bin/env python3
"""Checks that the driver's modules include only the modules below them, so dependencies run one way."""
import pathlib
import re
import sys

# Each module and the modules it may include besides itself.
ALLOWED = {
    "platform": {"resources"},
    "dbase": {"platform"},
    "quorin": {"platform"},
    "info": {"platform"},
    "convert": {"info", "platform"},
    "table": {"convert", "dbase", "quorin", "platform"},
    "sql": {"table", "convert", "info", "platform"},
    "setup": {"platform", "resources"},
    "driver": {"sql", "table", "setup", "convert", "info", "platform", "resources"},
    "odbc3": {"driver", "sql", "table", "convert", "info", "platform"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([A-Za-z0-9_]+)/', re.M)


def main():
    root = pathlib.Path(sys.argv[1]) / "qrnodbc"
    wrong = []
    for module, allowed in ALLOWED.items():
        for path in sorted((root / module).rglob("*")):
            if path.suffix not in (".h", ".cpp", ".c", ".inc"):
                continue
            for target in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
                if target != module and target not in allowed:
                    wrong.append(f"{path.relative_to(root)} includes {target}/")
    unknown = sorted(p.name for p in root.iterdir() if p.is_dir() and p.name not in ALLOWED and p.name != "resources")
    for name in unknown:
        wrong.append(f"module {name}/ has no place in the layer list")
    for line in wrong:
        print(line)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
