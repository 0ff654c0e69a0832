#!/usr/bin/env python3
"""Reads the message dictionary files, checks them, and writes the class
declarations and field tables of the message library.

A dictionary file holds one family:

    # one line saying what the family is
    family market 2
    message 3565 M_SeriesSched
        nEndDate        date        205
        maTrmPeriod     messages    4569    M_Period
    message 3566 M_SeriesSchedB same-fields-as M_SeriesSched
    message 3567 M_SeriesSchedC same-fields-as M_SeriesSched plus
        iCount          integer     383

The field kinds are integer, double, string, date, boolean, integers,
doubles, message and messages; the last two name the member class (of the
sub-message, or of the array's elements). Fields are listed in ascending tag
order; a message whose order is intended otherwise says so with
"fields-in-given-order" after its class name.

A twin, "same-fields-as <class>", has the fields of a message defined before
it (earlier in its file or in a family of a lower subsystem) and lists none of
its own; with "plus" it adds the fields listed under it, each put in the
source's list by its tag. The generator writes the twin's header and table
from the source's list. A twin's source is never a twin itself: name the
original.

    msggen.py check [--stamp FILE] FILE ...
        checks the whole dictionary; the stamp is written on success.
    msggen.py dictionary --out DIR [--stamp FILE] FILE ...
        checks the whole dictionary and writes, per family,
        DIR/<family>/: one header per class, <family>.h and
        <family>_classes.cpp; DIR/msg_dictionary.cpp: the labels and
        tags, and the registry of every class; and DIR/msg_catalog.cpp: the
        catalogue of classes by number and by name, for the add-ons beside
        the library. Only outputs whose text changed are rewritten; the
        stamp is written on success.
    msggen.py family --out DIR --family FILE [--test] [--dictionary FILE ...]
        checks and writes one family against a dictionary that is checked
        already; --test marks a test-only family, whose message numbers lie
        apart from the product's.
    msggen.py python-stub --out FILE --base FILE FILE ...
        checks the whole dictionary and writes the type stubs (.pyi) of the
        Python module msglib: the hand-written part (--base,
        python/msglib_stub_base.pyi) with a class per message, its fields
        typed, put in at its marker line.
    msggen.py outputs FILE ...
        lists the files that the two above write for each family, relative
        to DIR, in subsystem order, without checking: a bad line is passed
        over, so that a file being edited lists what it can.
    msggen.py tags FILE ...
        lists every tag in use, ascending, with its labels and the line that
        gives it first.
    msggen.py free-tags [--near N] [--count K] FILE ...
        lists the K (5) tags that no field uses nearest to N, or, without N,
        the K above the highest tag in use.
    msggen.py free-numbers [--near N] [--count K] FILE ...
        lists the K (5) message numbers of 1..9999 that no message uses
        nearest to N, or, without N, the K above the highest in use.

Every error of every file is reported in one run, each once, as
"file:line: error: ...", by file in subsystem order and by line. A line that
cannot be read is left out, a message line with its field lines; the check of
the whole dictionary then runs over the rest.
"""

import argparse
import os
import re
import sys
from collections import Counter

KINDS = {
    # kind: (label prefix, C++ member type or None for message kinds, engine kind)
    "integer": ("i", "CInt", "Int"),
    "double": ("d", "CDbl", "Dbl"),
    "string": ("s", "CString", "Str"),
    "date": ("n", "CDate", "Date"),
    "boolean": ("b", "CBool", "Bool"),
    "integers": ("ia", "CIntArray", "IntArray"),
    "doubles": ("da", "CDblArray", "DblArray"),
    "message": ("m", None, "Msg"),
    "messages": ("ma", None, "MsgArray"),
}
PREFIX_KIND = {prefix: kind for kind, (prefix, _, _) in KINDS.items()}
# The list form of an item shares the tag of its single form.
SINGLE_FORM = {"ia": "i", "da": "d", "ma": "m"}
ORDER_MARK = "fields-in-given-order"
TWIN_MARK, PLUS_MARK = "same-fields-as", "plus"
MESSAGE_LINE = f"message <number> <class name> [{ORDER_MARK} | {TWIN_MARK} <class name> [{PLUS_MARK}]]"
PRODUCT_NUMBERS = (1, 9999)
# Test-only families are numbered apart, so that they never meet a product
# message; the generator allows this range for them only.
TEST_NUMBERS = (10001, 19999)


class DictionaryError(Exception):
    pass


class Field:
    def __init__(self, label, kind, tag, member, where):
        self.label, self.kind, self.tag, self.member, self.where = label, kind, tag, member, where


class Message:
    def __init__(self, number, name, given_order, family, where, twin_of=None, adds=False):
        self.number, self.name, self.given_order = number, name, given_order
        self.family, self.where = family, where
        # A twin's source class, and whether it adds fields to the source's.
        self.twin_of, self.adds = twin_of, adds
        # The field rows written under the message line; `fields` is its whole
        # list, which check() fills for a twin.
        self.written = []
        self.fields = [] if twin_of else self.written


class Family:
    def __init__(self, name, subsystem, path):
        self.name, self.subsystem, self.path = name, subsystem, path
        self.messages = []
        self.test = False


def fail(where, text):
    raise DictionaryError(f"{where[0]}:{where[1]}: error: {text}")


def label_prefix(label):
    m = re.match(r"([a-z]+)[A-Z0-9]", label)
    return m.group(1) if m else None


def parse_file(path, errors=None, broken=None):
    """Reads one family file; a file without a good family line gives None.
    Every bad line is an error of its own, added to `errors` (or passed over
    without them: a listing of a file being edited names what it can), and
    left out: a bad message line with the field lines under it, which are
    read only for their own faults. The class names that bad message lines
    give, and those of a file without a family, go to `broken`, so that the
    check does not report as missing a class whose line is reported already."""
    family = message = None
    # Where the lines go that belong to no family or message that could be
    # read: they are read for their faults, and then dropped.
    nowhere_family = Family("", 0, path)
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for number, raw in enumerate(lines, 1):
        words = raw.split("#", 1)[0].split()
        try:
            family, message = parse_line(raw, (path, number), family, message)
        except DictionaryError as e:
            if errors is not None:
                errors.append(str(e))
            if family is None:
                # Reported once: the other lines are read as if the family
                # line were good.
                family = nowhere_family
            if words[:1] == ["message"] or (message is not None and message.twin_of and not message.adds):
                if words[:1] == ["message"] and len(words) > 2 and broken is not None:
                    broken.add(words[2])
                message = Message(0, "", False, nowhere_family, (path, number))
    if family is None:
        if errors is not None:
            errors.append(f"{path}:1: error: the file must begin with 'family <name> <subsystem number>'")
        return None
    if family is nowhere_family:
        if broken is not None:
            broken.update(m.name for m in family.messages)
        return None
    return family


def parse_line(raw, where, family, message):
    """Adds one line to the family read so far; returns the family and the
    message that the next field line belongs to."""
    line = raw.split("#", 1)[0].rstrip()
    if not line.strip():
        return family, message
    words = line.split()
    if words[0] == "family":
        if family is not None:
            fail(where, "a file holds one family")
        if len(words) != 3 or not words[2].isdigit() or not re.fullmatch(r"[a-z][a-z0-9_]*", words[1]):
            fail(where, "expected 'family <name> <subsystem number>'")
        return Family(words[1], int(words[2]), where[0]), None
    if family is None:
        fail(where, "the file must begin with 'family <name> <subsystem number>'")
    if words[0] == "message":
        mark = words[3:]
        is_twin = mark[:1] == [TWIN_MARK] and len(mark) in (2, 3) and mark[2:] in ([], [PLUS_MARK])
        if len(words) < 3 or not re.fullmatch(r"-?\d+", words[1]) or not (mark in ([], [ORDER_MARK]) or is_twin):
            fail(where, f"expected '{MESSAGE_LINE}'")
        if not re.fullmatch(r"M_[A-Za-z0-9_]+", words[2]) or words[2].endswith("_Array"):
            fail(where, f"class name '{words[2]}' must be M_ followed by the type's name")
        message = Message(int(words[1]), words[2], mark == [ORDER_MARK], family, where,
                          mark[1] if is_twin else None, mark[2:] == [PLUS_MARK])
        family.messages.append(message)
        return family, message
    if not raw[:1].isspace():
        fail(where, "expected 'message' or an indented field line")
    if message is None:
        fail(where, "field line before the first message")
    if message.twin_of and not message.adds:
        fail(where, f"{message.name} has the fields of {message.twin_of} and lists none of its own; "
                    f"end its message line with '{PLUS_MARK}' to add fields to them")
    if len(words) not in (3, 4) or not re.fullmatch(r"-?\d+", words[2]):
        fail(where, "expected '<label> <kind> <tag> [<member class>]'")
    label, kind, tag = words[0], words[1], int(words[2])
    if kind not in KINDS:
        fail(where, f"unknown kind '{kind}' (one of: {', '.join(KINDS)})")
    if not re.fullmatch(r"[A-Za-z][A-Za-z0-9_]*", label):
        fail(where, f"label '{label}' is not an identifier")
    if tag <= 0:
        fail(where, f"tag {tag} of '{label}' must be positive")
    is_message_kind = KINDS[kind][1] is None
    if is_message_kind and len(words) != 4:
        fail(where, f"field '{label}' of kind {kind} must name its member class")
    if not is_message_kind and len(words) == 4:
        fail(where, f"field '{label}' of kind {kind} takes no member class")
    message.written.append(Field(label, kind, tag, words[3] if is_message_kind else None, where))
    return family, message


def check(families, targets=None, broken=()):
    """Checks the families, ordered by subsystem, as one dictionary, fills
    each twin's fields, and returns the errors, each once. With `targets`,
    only those families are checked; the others are taken as checked already
    and give only the classes, numbers and labels that the targets refer to,
    their tags outweighing the targets'. A class named in `broken`, whose
    line could not be read, is no missing class."""
    errors = []

    def error(where, text):
        errors.append(f"{where[0]}:{where[1]}: error: {text}")

    classes, numbers, family_names = {}, {}, {}
    everywhere = {m.name: m for f in families for m in f.messages}
    settled = {field for f in families if targets is not None and f not in targets
               for m in f.messages for field in m.written}
    tag_rows, owner_rows = agreed_tags(families, settled)
    for family in families:
        if family.name in family_names and (targets is None or family in targets):
            error((family.path, 1), f"family '{family.name}' is already defined in {family_names[family.name]}")
        family_names.setdefault(family.name, family.path)
    for family in families:
        checked = targets is None or family in targets
        low, high = (TEST_NUMBERS if family.test else PRODUCT_NUMBERS)
        for message in family.messages:
            if checked:
                if not low <= message.number <= high:
                    error(message.where, f"message number {message.number} is outside {low}..{high}")
                if message.name in classes:
                    first = classes[message.name].where
                    error(message.where, f"class {message.name} is already defined at {first[0]}:{first[1]}")
                if message.number in numbers:
                    first = numbers[message.number]
                    error(message.where, f"message number {message.number} is already used by "
                                         f"{first.name} at {first.where[0]}:{first.where[1]}")
            text = twin_error(message, classes, everywhere, broken)
            if text and checked:
                error(message.where, text)
            # A twin's rows from its source were checked there; they count
            # here only as the labels and tags that its own rows meet.
            labels_here, previous, written = set(), None, set(message.written)
            for field in message.fields if checked else ():
                if field in written:
                    text = field_error(field, tag_rows, owner_rows, previous, message, labels_here, classes,
                                       everywhere, family, broken)
                    if text:
                        error(field.where, text)
                labels_here.add(field.label)
                previous = field
            classes.setdefault(message.name, message)
            numbers.setdefault(message.number, message)
    return errors


def twin_error(message, classes, everywhere, broken=()):
    """Gives a twin the fields of its source, the rows it adds put in by tag,
    and returns the fault of its message line, or None. `classes` holds the
    messages defined before it."""
    if message.twin_of is None:
        return None
    name, source = message.twin_of, classes.get(message.twin_of)
    shown = f"{message.name} has the fields of {name}"
    if name == message.name:
        return f"{shown}: a message cannot take its own fields"
    if source is None:
        return None if name in broken and name not in everywhere else \
            f"{shown}, which {not_before(name, message.family, everywhere)}"
    if source.twin_of is not None:
        return f"{shown}, which has those of {source.twin_of}: name {source.twin_of}"
    if message.adds and not message.written:
        return f"{message.name} adds no field to those of {name}; drop '{PLUS_MARK}'"
    message.fields = with_rows(source.fields, message.written)
    return None


def with_rows(fields, added):
    """The fields with the added rows put in by tag: each after the fields,
    from where the one before it stands, whose tags are not above its own."""
    merged, at = [], 0
    for row in added:
        while at < len(fields) and fields[at].tag <= row.tag:
            merged.append(fields[at])
            at += 1
        merged.append(row)
    return merged + fields[at:]


def item_key(label):
    """The single and list forms of one item (mX, maX) share a tag: both give
    the single form's label."""
    prefix = label_prefix(label) or ""
    return SINGLE_FORM.get(prefix, prefix) + label[len(prefix):]


def agreed_tags(families, settled):
    """For each item, the rows that give its tag; for each tag, the rows of
    the items that own it: one row when a majority decides.

    An item's tag is the one that more of its rows give than any other; a
    tag belongs to the item with more rows giving it than any other item,
    counting only the rows of items that have a tag and give it. So a line
    that was changed, which disagrees with the rest, is the one reported,
    wherever it comes. When two or more tags of an item (or items of a tag)
    tie for the most rows, as two lines that disagree one to one do, nothing
    decides which is right: the first row of each tied value is returned, in
    the order of the families; every row of that item (or tag) is then
    reported, naming a row that gives another tag (or item), and such an
    item owns no tag. The `settled` rows (of families checked already)
    outvote the rest. Only written rows vote: a twin's copy of its source's
    rows is no second line."""
    rows = [field for f in families for m in f.messages for field in m.written]
    by_item = {}
    for field in rows:
        by_item.setdefault(item_key(field.label), []).append(field)
    tag_rows = {item: majority(fields, lambda f: f.tag, settled) for item, fields in by_item.items()}
    by_tag = {}
    for field in rows:
        agreed = tag_rows[item_key(field.label)]
        if len(agreed) == 1 and field.tag == agreed[0].tag:
            by_tag.setdefault(field.tag, []).append(field)
    owner_rows = {tag: majority(fields, lambda f: item_key(f.label), settled) for tag, fields in by_tag.items()}
    return tag_rows, owner_rows


def majority(rows, value, settled):
    """The first of the rows whose value most rows share: one row, or one per
    value when several values have the most rows alike."""
    voters = [row for row in rows if row in settled] or rows
    counts = Counter(value(row) for row in voters)
    most = max(counts.values())
    firsts = {}
    for row in voters:
        if counts[value(row)] == most:
            firsts.setdefault(value(row), row)
    return list(firsts.values())


def undecided(agreed):
    return "; no majority of its lines decides which is right" if len(agreed) > 1 else ""


def field_error(field, tag_rows, owner_rows, previous, message, labels_here, classes, everywhere, family,
                broken=()):
    """The first fault of one field row, or None: one error per row."""
    prefix = label_prefix(field.label)
    if prefix != KINDS[field.kind][0]:
        shown = f"the prefix of kind {PREFIX_KIND[prefix]}" if prefix in PREFIX_KIND else "no kind's prefix"
        return f"label '{field.label}' has {shown} but is declared {field.kind} (prefix '{KINDS[field.kind][0]}')"
    if field.label in labels_here:
        return f"label '{field.label}' appears twice in {message.name}"
    agreed = tag_rows[item_key(field.label)]
    other = next((row for row in agreed if row.tag != field.tag), None)
    if other is not None:
        return (f"label '{field.label}' has tag {field.tag} here but "
                f"'{other.label}' has tag {other.tag} at {other.where[0]}:{other.where[1]}" + undecided(agreed))
    owners = owner_rows[field.tag]
    other = next((row for row in owners if item_key(row.label) != item_key(field.label)), None)
    if other is not None:
        return (f"tag {field.tag} of '{field.label}' is {'also' if len(owners) > 1 else 'already'} the tag of "
                f"'{other.label}' at {other.where[0]}:{other.where[1]}" + undecided(owners))
    if previous is not None and not message.given_order and field.tag <= previous.tag:
        return (f"field '{field.label}' (tag {field.tag}) does not follow '{previous.label}' (tag {previous.tag}) "
                f"at {previous.where[0]}:{previous.where[1]} in ascending tag order; "
                f"add '{ORDER_MARK}' to the message line if this order is intended")
    if field.member is not None and field.member not in classes:
        if field.member in broken and field.member not in everywhere:
            return None
        return f"member class {field.member} of '{field.label}' {not_before(field.member, family, everywhere)}"
    return None


def not_before(name, family, everywhere):
    """Why the class `name`, which a message of `family` names, is not
    defined before it."""
    later = everywhere.get(name)
    if later is None:
        return "does not exist"
    if later.family is family:
        return f"is defined later in this file (line {later.where[1]}); define it first"
    return f"belongs to family '{later.family.name}' (subsystem {later.family.subsystem}), which comes after this one"


def distinct(paths):
    """The paths without a file named again (under any spelling): a file
    named twice is one family, read once."""
    first = {}
    for path in paths:
        first.setdefault(os.path.realpath(path), path)
    return list(first.values())


def load(paths, test_paths=(), broken=None):
    """Reads the files; returns the families that could be read and every
    error of every file. The class names of lines that could not be read go
    to `broken`."""
    families, errors = [], []
    for path in distinct(list(paths) + list(test_paths)):
        family = parse_file(path, errors, broken)
        if family is None:
            continue
        family.test = path in test_paths
        families.append(family)
    families.sort(key=lambda f: f.subsystem)
    for a, b in zip(families, families[1:]):
        if a.subsystem == b.subsystem:
            errors.append(f"{b.path}:1: error: subsystem {b.subsystem} is also the family '{a.name}' of {a.path}")
    for family in families:
        if os.path.splitext(os.path.basename(family.path))[0] != family.name:
            errors.append(f"{family.path}:1: error: family '{family.name}' must live in a file named "
                          f"{family.name}.msgdef")
    return families, errors


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    if os.path.dirname(path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(path + ".tmp", path)


def header_text(message, classes, source):
    includes = []
    for field in message.fields:
        if field.member:
            include = f"{classes[field.member].family.name}/{field.member}.h"
            if include not in includes:
                includes.append(include)
    n, a = message.name, message.name + "_Array"
    out = [f"// {n}: message {message.number}. Generated from {source}; do not edit.",
           "#pragma once", "", '#include "framework/MsgClass.h"']
    out += [f'#include "{i}"' for i in includes]
    width = max([len(member_type(f)) for f in message.fields] + [0])
    out += ["", f"class MSGLIB_API {n} : public MsgClass<{n}> {{", "public:"]
    out += [f"    {member_type(f).ljust(width)} {f.label};" for f in message.fields]
    if message.fields:
        out.append("")
    out += [f"    {n}() noexcept;", f"    ~{n}() override;", "", "    static const MsgClassInfo ClassInfo;", "};", "",
            f"class MSGLIB_API {a} : public MsgArray<{n}, {a}> {{", "public:", "    using MsgArray::MsgArray;", "};",
            ""]
    return "\n".join(out)


def member_type(field):
    if field.kind == "messages":
        return field.member + "_Array"
    return field.member or KINDS[field.kind][1]


def output_names(family):
    """The files written for a family, in its folder: a header per class, the
    family's header and its source."""
    return [f"{m.name}.h" for m in family.messages] + [f"{family.name}.h", f"{family.name}_classes.cpp"]


def family_outputs(family, classes, source):
    *class_headers, family_header, family_source = output_names(family)
    files = {name: header_text(m, classes, source) for name, m in zip(class_headers, family.messages)}
    files[family_header] = "\n".join(
        [f"// Every class of the family {family.name}. Generated from {source}; do not edit.", "#pragma once", ""]
        + [f'#include "{family.name}/{m.name}.h"' for m in family.messages] + [""])
    body = [f"// Field tables and classes of the family {family.name}. Generated from {source}; do not edit.",
            '#include "framework/MsgClassDefine.h"', f'#include "{family.name}/{family.name}.h"', ""]
    for m in family.messages:
        fields, labels = f"kFields_{m.name}", f"kLabels_{m.name}"
        if m.fields:
            body.append(f"static const MsgField {fields}[] = {{")
            body += [f"    MSGLIB_FIELD({m.name}, {f.label}, {KINDS[f.kind][2]}, {f.tag})," for f in m.fields]
            body.append("};")
            body.append(f"static const char *const {labels}[] = {{")
            body += [f'    "{f.label}",' for f in m.fields]
            body.append("};")
        else:
            fields = labels = "nullptr"
        body.append(f'constinit const MsgClassInfo {m.name}::ClassInfo = {{{m.number}, "{m.name}", {len(m.name)}, "{m.name}_Array", '
                    f"{fields}, {labels}, {len(m.fields)}, &msglib::Create<{m.name}>, "
                    f"&msglib::CreateArray<{m.name}_Array>}};")
        body.append(f"{m.name}::{m.name}() noexcept = default;")
        body.append(f"{m.name}::~{m.name}() = default;")
        body.append("")
    body.append(f"// The family's classes, for the registry of every class.")
    entries = [f"&{m.name}::ClassInfo" for m in family.messages] or ["nullptr"]
    body.append(f"extern const MsgClassInfo *const {registry_name(family)}[] = {{")
    body += [f"    {e}," for e in entries]
    body += ["};", ""]
    files[family_source] = "\n".join(body)
    return files


def registry_name(family):
    return f"kClassesOf_{family.name}"


def dictionary_outputs(families):
    """The dictionary's labels and tags, and the registry of every class."""
    tags = {}
    for family in families:
        for message in family.messages:
            for field in message.fields:
                tags.setdefault(field.label, field.tag)
    labels = sorted(tags, key=lambda s: s.encode())
    out = ["// The dictionary's labels and tags, and every class of the library. Generated from the dictionary",
           "// files; do not edit.",
           '#include "framework/MsgClassRegistry.h"', "", "namespace {", "",
           "// Sorted by label, for the call library's dictionary.", "constexpr CMsgDicLabel kLabels[] = {"]
    out += [f'    {{"{label}", {tags[label]}}},' for label in labels]
    if not labels:
        out.append('    {"", 0},')
    out += ["};", "", "} // namespace", "",
            f"CMsgDic *MA_GetMsgDic() {{",
            f"    static CMsgDic dictionary(kLabels, {len(labels)});",
            "    return &dictionary;",
            "}", ""]
    out += [f"extern const MsgClassInfo *const {registry_name(f)}[];" for f in families]
    out += ["", "const MsgFamilyClasses kMsgFamilies[] = {"]
    out += [f'    {{"{f.name}", {registry_name(f)}, {len(f.messages)}}},' for f in families]
    if not families:
        out.append('    {"", nullptr, 0},')
    out += ["};", f"const int kMsgFamilyCount = {len(families)};", ""]
    return {"msg_dictionary.cpp": "\n".join(out)}


def tag_listing(families):
    """Every tag in use, ascending: its labels and the line that gives it
    first, in subsystem order."""
    uses = {}
    for family in families:
        for message in family.messages:
            for field in message.written:
                labels, _ = uses.setdefault(field.tag, (set(), field.where))
                labels.add(field.label)
    shown = {tag: " ".join(sorted(labels)) for tag, (labels, _) in uses.items()}
    width = max(map(len, shown.values()), default=0)
    return [f"{tag:>5}  {shown[tag]:<{width}}  {where[0]}:{where[1]}" for tag, (_, where) in sorted(uses.items())]


def free_tags(families, near, count):
    """The `count` tags that no field uses nearest to `near`, ascending; without
    `near`, the first above the highest tag in use."""
    used = {field.tag for f in families for m in f.messages for field in m.written}
    return nearest_free(used, near, count, 1, None)


def free_numbers(families, near, count):
    """The `count` message numbers in 1..9999 that no message uses nearest to
    `near`, ascending; without `near`, the first above the highest in use
    there. A test-only family's numbers lie outside and change nothing."""
    low, high = PRODUCT_NUMBERS
    used = {m.number for f in families for m in f.messages if low <= m.number <= high}
    return nearest_free(used, near, count, low, high)


def nearest_free(used, near, count, low, high):
    """The `count` values of low..high (no upper bound for None) outside
    `used` nearest to `near`, ascending, or the first above the highest used
    without `near`: fewer where the range runs out."""
    inside = (lambda value: low <= value) if high is None else (lambda value: low <= value <= high)
    if near is None:
        start = max(used, default=low - 1) + 1
        return [value for value in range(start, start + count) if inside(value)]
    free, step = [], 0
    reach = max(abs(near - low), abs(near - high)) if high is not None else None
    while len(free) < count and (reach is None or step <= reach):
        free += [value for value in sorted({near - step, near + step}) if inside(value) and value not in used]
        step += 1
    return sorted(free[:count])


def catalogue_outputs(families):
    """The catalogue that the add-ons beside the library (JSON, the command-
    line tool, the Python module) search: every class, ordered by number,
    and the order of their names. It refers to the classes' own tables."""
    messages = sorted((m for f in families for m in f.messages), key=lambda m: m.number)
    by_name = sorted(range(len(messages)), key=lambda i: messages[i].name.encode())
    out = ["// Every class of the library by number and by name, for the add-ons beside it. Generated from the",
           "// dictionary files; do not edit.", '#include "MsgCatalogRows.h"']
    out += [f'#include "{f.name}/{f.name}.h"' for f in families]
    out += ["", "const MsgCatalogRow kMsgCatalogRows[] = {"]
    out += [f"    MSGLIB_CATALOG_ROW({m.name})," for m in messages]
    if not messages:
        out.append("    {nullptr, 0, nullptr},")
    out += ["};", "", "const std::uint16_t kMsgCatalogNameOrder[] = {"]
    out += [f"    {i}, // {messages[i].name}" for i in by_name] or ["    0,"]
    out += ["};", "", f"const int kMsgCatalogRowCount = {len(messages)};", ""]
    return {"msg_catalog.cpp": "\n".join(out)}


# Per kind: the type a field is annotated with, and the type that the
# constructor's keyword argument for it takes; {m} is the member class.
PYTHON_FIELD_TYPES = {
    "integer": ("_Int", "_IntLike | None"),
    "double": ("_Double", "_DoubleLike | None"),
    "string": ("_Value[str]", "str | None"),
    "date": ("_Value[str]", "str | None"),
    "boolean": ("_Bool", "_BoolLike | None"),
    "integers": ("_Ints", "_Values[_IntLike] | None"),
    "doubles": ("_Doubles", "_Values[_DoubleLike] | None"),
    "message": ("_Member[{m}]", "{m} | dict[str, Any] | None"),
    "messages": ("_Members[{m}]", "Iterable[{m} | dict[str, Any]] | None"),
}


# The line of the stub's hand-written part (python/msglib_stub_base.pyi) where
# the message classes go.
PYTHON_STUB_MARKER = "# msggen.py: the message classes and new()'s overloads by class name\n"


def python_stub_text(families, base):
    """The type stubs of the Python module: its own types, written by hand in
    `base`, with a class per message, whose fields editors complete and mypy
    checks, and new() with an overload per class name, put in at the marker
    line."""
    head, _, tail = base.partition(PYTHON_STUB_MARKER)
    out = []
    messages = [m for f in families for m in f.messages]
    for message in messages:
        out.append(f"class {message.name}(Message):")
        keywords = []
        for field in message.fields:
            reads, takes = (t.format(m=field.member) for t in PYTHON_FIELD_TYPES[field.kind])
            out.append(f"    {field.label}: {reads}")
            keywords.append(f"{field.label}: {takes} = ...")
        # Keyword-only, as at run time.
        arguments = ", ".join(["self", "*"] + keywords) if keywords else "self"
        out += [f"    def __init__({arguments}) -> None: ...", ""]
    for message in messages:
        out.append("@_overload")
        out.append(f'def new(__name_or_number: Literal["{message.name}"]) -> {message.name}: ...')
    return head + "\n".join(out) + "\n" + tail


def report(errors, families=()):
    """Prints each error once, by file in subsystem order (files without a
    family last) and by line; returns the exit code."""
    rank = {family.path: i for i, family in enumerate(families)}

    def where(text):
        found = re.match(r"(.*?):(\d+): error: ", text)
        return (rank.get(found.group(1), len(rank)), int(found.group(2))) if found else (len(rank), 0)

    for text in sorted(dict.fromkeys(errors), key=where):
        print(text, file=sys.stderr)
    return 1 if errors else 0


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    check_only = sub.add_parser("check")
    check_only.add_argument("--stamp", help="written after every successful run")
    check_only.add_argument("files", nargs="+")
    listing = sub.add_parser("outputs")
    listing.add_argument("files", nargs="+")
    tags = sub.add_parser("tags")
    tags.add_argument("files", nargs="+")
    free = sub.add_parser("free-tags")
    free.add_argument("--near", type=int, help="the tag to look around (default: above the highest in use)")
    free.add_argument("--count", type=int, default=5)
    free.add_argument("files", nargs="+")
    numbers = sub.add_parser("free-numbers")
    numbers.add_argument("--near", type=int, help="the number to look around (default: above the highest in use)")
    numbers.add_argument("--count", type=int, default=5)
    numbers.add_argument("files", nargs="+")
    whole = sub.add_parser("dictionary")
    whole.add_argument("--out", required=True)
    whole.add_argument("--stamp", help="written after every successful run")
    whole.add_argument("files", nargs="+")
    stub = sub.add_parser("python-stub")
    stub.add_argument("--out", required=True)
    stub.add_argument("--base", required=True, help="the stub's hand-written part (python/msglib_stub_base.pyi)")
    stub.add_argument("files", nargs="+")
    fam = sub.add_parser("family")
    fam.add_argument("--out", required=True)
    fam.add_argument("--family", required=True)
    fam.add_argument("--dictionary", nargs="*", default=[], help="the other families, checked already")
    fam.add_argument("--test", action="store_true",
                     help=f"a test-only family, numbered in {TEST_NUMBERS[0]}..{TEST_NUMBERS[1]}")
    fam.add_argument("--source-name", help="how the generated files name their source")
    fam.add_argument("--stamp", help="written after every successful run")
    args = parser.parse_args(argv)
    try:
        if args.command == "outputs":
            families = [parse_file(path) for path in distinct(args.files)]
            for family in sorted(filter(None, families), key=lambda f: f.subsystem):
                for name in output_names(family):
                    print(f"{family.name}/{name}")
            return 0
        if args.command in ("tags", "free-tags", "free-numbers"):
            families, errors = load(args.files)
            if errors:
                return report(errors, families)
            if args.command == "tags":
                lines = tag_listing(families)
            elif args.command == "free-tags":
                lines = free_tags(families, args.near, args.count)
            else:
                lines = free_numbers(families, args.near, args.count)
            print("\n".join(map(str, lines)))
            return 0
        # Every error of every file in one run: the check runs over what
        # could be read, even when some lines could not.
        broken = set()
        if args.command == "python-stub":
            families, errors = load(args.files, broken=broken)
            errors += check(families, broken=broken)
            if errors:
                return report(errors, families)
            with open(args.base, encoding="utf-8") as f:
                base = f.read()
            if PYTHON_STUB_MARKER not in base:
                print(f"msggen: {args.base} has no line {PYTHON_STUB_MARKER.strip()!r}", file=sys.stderr)
                return 1
            write_if_changed(args.out, python_stub_text(families, base))
            return 0
        if args.command in ("check", "dictionary"):
            families, errors = load(args.files, broken=broken)
            errors += check(families, broken=broken)
            if errors:
                return report(errors, families)
        if args.command == "dictionary":
            classes = {m.name: m for f in families for m in f.messages}
            for family in families:
                source = os.path.basename(family.path)
                for name, text in family_outputs(family, classes, source).items():
                    write_if_changed(os.path.join(args.out, family.name, name), text)
            for name, text in {**dictionary_outputs(families), **catalogue_outputs(families)}.items():
                write_if_changed(os.path.join(args.out, name), text)
        elif args.command == "family":
            others = [p for p in args.dictionary if os.path.realpath(p) != os.path.realpath(args.family)]
            if args.test:
                families, errors = load(others, [args.family], broken)
            else:
                families, errors = load(others + [args.family], broken=broken)
            targets = [f for f in families if f.path == args.family]
            errors += check(families, targets, broken) if targets else []
            if errors:
                return report(errors, families)
            classes = {m.name: m for f in families for m in f.messages}
            source = args.source_name or os.path.basename(args.family)
            target = targets[0]
            for name, text in family_outputs(target, classes, source).items():
                write_if_changed(os.path.join(args.out, target.name, name), text)
        if args.stamp:
            with open(args.stamp, "w", encoding="utf-8") as f:
                f.write("checked\n")
    except BrokenPipeError:
        # A listing whose reader stopped early (| head) is no failure.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
    except OSError as e:
        print(f"msggen: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
