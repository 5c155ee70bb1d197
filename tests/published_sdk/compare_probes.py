#!/usr/bin/env python3
"""Runs the SDK probe built against sdk/ (OWN) and the one built against the published headers
(PUBLISHED) and fails on every fact in which they differ. Only the interface version (700 here,
900 there) and the spellings of ea_t and wchar16_t, which each probe prints first, may differ.

    compare_probes.py OWN PUBLISHED
"""
import re
import subprocess
import sys

INTERFACE_VERSIONS = {"own": "700", "published": "900"}
KINDS = ["size", "offset", "slot", "constant", "type"]


def facts(program):
    out = subprocess.run([program], capture_output=True, text=True, check=True).stdout
    parsed = {}
    for text in out.splitlines():
        kind, rest = text.split(" ", 1)
        what, value = rest.split(": ", 1)
        parsed[(kind, what)] = value
    return parsed


def respelled(text, spellings):
    """text with each spelling in spellings (from -> to) replaced where it is a whole type name."""
    for old in sorted(spellings, key=len, reverse=True):
        whole = r"(?<!\w)(?<!unsigned )(?<!signed )(?<!long )(?<!short )%s(?!\w| long| int)" % re.escape(old)
        text = re.sub(whole, spellings[old], text)
    return text


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    own, published = facts(sys.argv[1]), facts(sys.argv[2])
    spellings = {published[("spelling", n)]: own[("spelling", n)] for n in ("ea_t", "wchar16_t")}

    failures = []
    for side, probe in (("own", own), ("published", published)):
        kinds = {kind for kind, _ in probe}
        failures += ["the %s probe prints no %s" % (side, k) for k in KINDS if k not in kinds]
        failures += ["%s: %s is not a virtual function" % (side, what)
                     for (kind, what), value in probe.items() if kind == "slot" and value == "-1"]
        version = probe.get(("constant", "IDP_INTERFACE_VERSION"))
        if version != INTERFACE_VERSIONS[side]:
            failures.append("%s: interface version %s, not %s" % (side, version, INTERFACE_VERSIONS[side]))

    for key in sorted(set(own) | set(published)):
        kind, what = key
        if kind == "spelling" or key == ("constant", "IDP_INTERFACE_VERSION"):
            continue
        if key not in own or key not in published:
            failures.append("%s %s: only in the %s probe" % (kind, what, "own" if key in own else "published"))
            continue
        theirs = respelled(published[key], spellings) if kind == "type" else published[key]
        if own[key] != theirs:
            failures.append("%s %s: %s in sdk/, %s in the published SDK" % (kind, what, own[key], published[key]))

    for failure in failures:
        print(failure)
    if failures:
        return 1
    print("%d facts agree (ea_t: %s here, %s there; wchar16_t: %s here, %s there)" % (
        len(own) - 2, own[("spelling", "ea_t")], published[("spelling", "ea_t")],
        own[("spelling", "wchar16_t")], published[("spelling", "wchar16_t")]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
