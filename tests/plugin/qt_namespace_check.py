#!/usr/bin/env python3
"""Compiles every source of the plug-ins syntax-only as if Qt lived in the namespace QT, as the
host's Qt does, with each file's own flags from the build's compile commands. Fails on any
diagnostic, and when the method itself would not see a Qt name outside the namespace.

    qt_namespace_check.py BUILD_DIR TARGET...

Each TARGET is a plug-in (quarry64, quarry64_published, ...): its layers' objects are checked,
the generated meta-object and resource sources included.
"""
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

NAMESPACE_FLAG = "-DQT_NAMESPACE=QT"
LAYERS = ["base", "waitbox", "rules", "scan", "results", "options", "shell"]

# A Qt class declared outside the namespace: the check must report it.
MISPLACED_DECLARATION = """#include <QWidget>
class QWidget;
QWidget *widget();
"""


def command_line(entry):
    return entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])


def object_file(entry):
    if "output" in entry:
        return entry["output"]
    args = command_line(entry)
    return args[args.index("-o") + 1] if "-o" in args[:-1] else ""


def syntax_only(entry):
    """The entry's command line without launcher and output, checking syntax only."""
    args = command_line(entry)
    if os.path.basename(args[0]) == "ccache":
        args = args[1:]
    out, skip = [], False
    for arg in args:
        if skip:
            skip = False
        elif arg == "-o":
            skip = True
        elif arg != "-c":
            out.append(arg)
    return out + ["-fsyntax-only", NAMESPACE_FLAG]


def compile_text(entry, args):
    done = subprocess.run(args, cwd=entry["directory"], capture_output=True, text=True)
    return done.returncode, (done.stdout + done.stderr).strip()


def main():
    if len(sys.argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    build, targets = sys.argv[1], sys.argv[2:]
    with open(os.path.join(build, "compile_commands.json")) as f:
        commands = json.load(f)

    objects = re.compile(r"(^|/)CMakeFiles/(%s)_(%s)\.dir/" % ("|".join(map(re.escape, targets)), "|".join(LAYERS)))
    entries = [e for e in commands if objects.search(object_file(e))]
    for target in targets:
        for layer in LAYERS:
            marker = "CMakeFiles/%s_%s.dir/" % (target, layer)
            if not any(marker in object_file(e) for e in entries):
                print("no compile command for the layer %s of %s" % (layer, target))
                return 1

    for e in entries:
        if not any("qt6" in a for a in syntax_only(e)):
            print("%s: not compiled against the Qt 6 headers" % e["file"])
            return 1

    # The method first: a declaration outside the namespace, with the flags of a real source.
    with tempfile.TemporaryDirectory() as scratch:
        probe = os.path.join(scratch, "misplaced.cpp")
        with open(probe, "w") as f:
            f.write(MISPLACED_DECLARATION)
        args = [a if a != entries[0]["file"] else probe for a in syntax_only(entries[0])]
        if probe not in args:
            args.append(probe)
        status, text = compile_text(entries[0], args)
        if status == 0 and not text:
            print("a Qt class declared outside the namespace QT passes: the check sees nothing")
            return 1

    failed = False
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        results = list(pool.map(lambda e: (e["file"], compile_text(e, syntax_only(e))), entries))
    for source, (status, text) in results:
        if status != 0 or text:
            print("== %s\n%s" % (source, text))
            failed = True
    print("%d sources of %s compiled with %s%s" % (len(results), ", ".join(targets), NAMESPACE_FLAG,
                                                   ": diagnostics above" if failed else ", no diagnostic"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
