"""Writing rules: byte strings in both byte orders, texts, and conditions."""

import struct

FORMATS = {1: "B", 2: "H", 4: "I", 8: "Q"}


def packed(values, width, order="<"):
    return struct.pack(order + FORMATS[width] * len(values), *values)


def hex_string(data):
    return "{ " + " ".join("%02X" % b for b in data) + " }"


def escaped(data):
    return "".join("\\x%02X" % b for b in data)


class Rule:
    def __init__(self, name, tags, description):
        self.name, self.tags, self.description = name, tags.split(), description
        self.strings = []
        self.condition = "any of them"
        self.imports = set()
        self.reason = ""

    def because(self, reason):
        """One line over the rule: the evidence it needs and why that evidence is enough."""
        assert "\n" not in reason and reason.endswith("."), reason
        self.reason = reason
        return self

    def hex(self, ident, data, private=False):
        self.strings.append("$%s = %s%s" % (ident, hex_string(data), " private" if private else ""))
        return self

    def wild(self, ident, pattern, data):
        """A hex string: the pattern (with wildcards) followed by data."""
        self.strings.append("$%s = { %s }" % (ident, " ".join([pattern] + ["%02X" % b for b in data])))
        return self

    def text(self, ident, text, modifiers="ascii wide"):
        self.strings.append('$%s = "%s" %s' % (ident, text, modifiers))
        return self

    def regex(self, ident, pattern):
        self.strings.append("$%s = /%s/" % (ident, pattern))
        return self

    def numbers(self, values, width, prefix=""):
        """$<prefix>le and $<prefix>be: the values as an array in each byte order."""
        if width == 1:
            return self.hex(prefix + "bytes", bytes(values))
        if max(values) < 256:
            # Numbers below 256 read the same in both orders once the zero padding at the ends is
            # left out: one string, which would otherwise match a second time one byte aside.
            return self.hex(prefix + "either", packed(values, width, "<")[: 1 - width])
        self.hex(prefix + "le", packed(values, width, "<"))
        return self.hex(prefix + "be", packed(values, width, ">"))

    def also(self, condition):
        self.condition += " or\n" + condition
        return self

    def when(self, condition):
        self.condition = condition
        return self

    def render(self):
        lines = ["// " + self.reason, "rule %s : %s" % (self.name, " ".join(self.tags)), "{", "    meta:",
                 '        description = "%s"' % self.description.replace('"', '\\"'), "    strings:"]
        lines += ["        " + s for s in self.strings]
        lines += ["    condition:"] + ["        " + c for c in self.condition.split("\n")] + ["}"]
        return "\n".join(lines)


def table(name, tags, description, values, width):
    """An array of numbers, in either byte order."""
    bits = 8 * width * len(values) if max(values) >= 256 else 8 * len(values)
    return Rule(name, tags, description).numbers(values, width).because(
        "Needs %d entries of the table in a row, in either byte order: %d bits of it, which no other data "
        "holds by chance." % (len(values), bits))


def together(name, tags, description, values, width):
    """Several constants, each anywhere in the block, all in the same byte order."""
    rule = Rule(name, tags, description).because(
        "Needs all %d constants anywhere in the segment, in one byte order: %d bits that together mark this "
        "algorithm." % (len(values), 8 * width * len(values)))
    for i, v in enumerate(values):
        rule.hex("le%d" % i, packed([v], width, "<"))
    for i, v in enumerate(values):
        rule.hex("be%d" % i, packed([v], width, ">"))
    return rule.when("all of ($le*) or all of ($be*)")


def single(name, tags, description, values, width):
    """Single constants that are specific on their own, in either byte order."""
    rule = Rule(name, tags, description).because(
        "Needs one %d-bit constant that only this algorithm uses: that many bits do not turn up by chance."
        % (8 * width))
    for i, v in enumerate(values):
        rule.hex("le%d" % i, packed([v], width, "<")).hex("be%d" % i, packed([v], width, ">"))
    return rule


def near(name, tags, description, centre, others, width, reach, centre_too=()):
    """A constant with one of up to two other constants of the same algorithm within reach bytes, in
    either byte order: 64 bits of evidence at least, where one constant alone would be too little.
    Each of centre_too may stand in for the centre."""
    rule = Rule(name, tags, description).because(
        "Needs the constant with one of its partners within %d bytes, in one byte order: %d bits in one "
        "place, as code keeps them and random bytes never give." % (reach, 2 * width))
    rule.imports.add("area")
    w = width // 8
    conditions = []
    for n, value in enumerate([centre] + list(centre_too)):
        partners = [o for o in others if o != value][:2]
        partners += partners[:1] * (2 - len(partners))  # one partner: found once of two is enough
        for order, suffix in (("<", "le"), (">", "be")):
            ident = "%s%d" % (suffix, n)
            rule.hex(ident, packed([value], w, order))
            conditions.append('for any i in (1..#%s) : (area.scan(@%s[i], %d, 2, %d, "%s"))'
                              % (ident, ident, width, reach, escaped(packed(partners, w, order))))
    return rule.when(" or\n".join(conditions))


def immediates(name, tags, description, values, width, reach, centre=0, partner=None):
    """Constants that code builds one by one (mov r/m, imm): values[centre] anywhere, and all but
    one of the others within reach bytes of it, in any order. A place where the values lie side by
    side as a table is left to the table rules. With a partner, a centre right next to that 32-bit
    value is taken as half of a 64-bit constant of another algorithm and passed over."""
    rule = Rule(name, tags, description).because(
        "Needs all but one of its %d values within %d bytes of one of them and not as a table: how code "
        "builds the state, %d bits that no other code holds." % (len(values), reach, width * (len(values) - 1)))
    rule.imports.add("area")
    w = width // 8
    others = values[:centre] + values[centre + 1:]
    conditions = []
    for order, suffix in (("<", "le"), (">", "be")):
        rule.hex(suffix, packed([values[centre]], w, order))
        rule.hex("table_" + suffix, packed(values, w, order), private=True)
        shift = " - %d" % (centre * w) if centre else ""
        guard = "not $table_%s at @%s[i]%s" % (suffix, suffix, shift)
        if partner is not None:
            rule.hex("partner_" + suffix, packed([partner], 4, order), private=True)
            guard += " and\n    not $partner_%s at @%s[i] - 4 and not $partner_%s at @%s[i] + 4" % ((suffix,) * 4)
        conditions.append('for any i in (1..#%s) : (%s and\n    area.scan(@%s[i], %d, %d, %d, "%s"))'
                          % (suffix, guard, suffix, width, len(others), reach, escaped(packed(others, w, order))))
    return rule.when(" or\n".join(conditions))
