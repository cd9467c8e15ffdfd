# SPDX-License-Identifier: MIT
"""What the flow files of an outbound name, worked out apart from the program.

The line rule: a line ends at CR (0x0D); an LF right behind that CR belongs
to it; the end of the file ends a line too; no other byte means anything.
The mark and base rule: the mark is the first ".WUX" of a line (byte-exact);
the base is the eight bytes right in front of it, or nothing when fewer than
eight stand there; a base without "\\", "/" and ":" names the file base +
".WUX" in the outbound, found whatever the letter case of a to z.
A line longer than the free part of the string space is not seen whole, and
then nothing is deleted.
"""

FORBIDDEN = set(b'"*+,/:;<=>?[\\]|') | {0x20, 0x7F} | set(range(0x20))

# The string space all of a run's strings share. The run's own strings (its
# argument, the outbound's path, a flow file's full name) take less than
# OWN_STRINGS bytes of it, so a line up to STRING_SPACE - OWN_STRINGS bytes
# is always seen whole and one longer than STRING_SPACE never is; in between
# the length of the outbound's path decides.
STRING_SPACE = 32768
OWN_STRINGS = 2048


def lines(data, room=None):
    out = []
    at = 0
    while at < len(data):
        end = data.find(b"\r", at)
        if end < 0:
            end = len(data)
        line = data[at:end]
        out.append(line if room is None else line[:room])
        at = end
        if at < len(data):
            at += 1
            if at < len(data) and data[at] == 0x0A:
                at += 1
    return out


def mention(line):
    """(mentions ".WUX", the base when it names a file, else None)."""
    mark = line.find(b".WUX")
    if mark < 0:
        return False, None
    base = line[mark - 8:mark] if mark >= 8 else b""
    if any(c in b"\\/:" for c in base):
        return True, None
    return True, base


def upper(name):
    return bytes(c & ~0x20 if 0x61 <= c <= 0x7A else c for c in name)


def is_short_name(name):
    """A host name the program can see: a valid 8.3 name."""
    base, dot, ext = name.partition(b".")
    if not 1 <= len(base) <= 8 or len(ext) > 3 or (dot and not ext) or b"." in ext:
        return False
    return not any(c in FORBIDDEN for c in base + ext)


def named(flow_files, room=None):
    """(upper-case names the flow files name, whether any line mentions .WUX),
    from the first `room` bytes of each line (all of it by default)."""
    names, any_mention = set(), False
    for data in flow_files:
        for line in lines(data, room):
            mentions, base = mention(line)
            any_mention |= mentions
            if base is not None and len(base) == 8:
                names.add(upper(base) + b".WUX")
    return names, any_mention



def seen(flow_files):
    """How a run sees the flow files: (every line seen whole, some line
    mentions .WUX in the part of it that is seen); None when a line comes so
    close to the end of the string space that the path's length decides."""
    longest = max((len(line) for data in flow_files for line in lines(data)), default=0)
    whole = longest <= STRING_SPACE - OWN_STRINGS
    if not whole and longest <= STRING_SPACE:
        return None
    _, surely_mentioned = named(flow_files, STRING_SPACE - OWN_STRINGS)
    _, maybe_mentioned = named(flow_files, STRING_SPACE)
    if surely_mentioned != maybe_mentioned:
        return None
    return whole, surely_mentioned
