#!/usr/bin/env python3
"""Reads the message dictionary files, checks them, and writes the class
declarations and field tables of the message library.

A dictionary file holds one family:

    # one line saying what the family is
    family market 2
    message 3565 M_SeriesSched
        nEndDate        date        205
        maTrmPeriod     messages    4569    M_Period

The field kinds are integer, double, string, date, boolean, integers,
doubles, message and messages; the last two name the member class (of the
sub-message, or of the array's elements). Fields are listed in ascending tag
order; a message whose order is intended otherwise says so with
"fields-in-given-order" after its class name.

    msggen.py family --out DIR --family FILE [--lower FILE ...]
        writes DIR/<family>/: one header per class, <family>.h,
        <family>_classes.cpp and <family>_types.def
    msggen.py index --out DIR FILE ...
        writes DIR/msgdic_data.cpp, DIR/all_types.def and DIR/all_messages.h
"""

import argparse
import os
import re
import sys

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


class DictionaryError(Exception):
    pass


class Field:
    def __init__(self, label, kind, tag, member, where):
        self.label, self.kind, self.tag, self.member, self.where = label, kind, tag, member, where


class Message:
    def __init__(self, number, name, given_order, family, where):
        self.number, self.name, self.given_order = number, name, given_order
        self.family, self.where = family, where
        self.fields = []


class Family:
    def __init__(self, name, subsystem, path):
        self.name, self.subsystem, self.path = name, subsystem, path
        self.messages = []


def fail(where, text):
    raise DictionaryError(f"{where[0]}:{where[1]}: error: {text}")


def label_prefix(label):
    m = re.match(r"([a-z]+)[A-Z0-9]", label)
    return m.group(1) if m else None


def parse_file(path):
    family = None
    message = None
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for number, raw in enumerate(lines, 1):
        where = (path, number)
        line = raw.split("#", 1)[0].rstrip()
        if not line.strip():
            continue
        words = line.split()
        if words[0] == "family":
            if family is not None:
                fail(where, "a file holds one family")
            if len(words) != 3 or not words[2].isdigit() or not re.fullmatch(r"[a-z][a-z0-9_]*", words[1]):
                fail(where, "expected 'family <name> <subsystem number>'")
            family = Family(words[1], int(words[2]), path)
            continue
        if family is None:
            fail(where, "the file must begin with 'family <name> <subsystem number>'")
        if words[0] == "message":
            if len(words) not in (3, 4) or not re.fullmatch(r"-?\d+", words[1]) \
                    or (len(words) == 4 and words[3] != ORDER_MARK):
                fail(where, f"expected 'message <number> <class name> [{ORDER_MARK}]'")
            if not re.fullmatch(r"M_[A-Za-z0-9_]+", words[2]) or words[2].endswith("_Array"):
                fail(where, f"class name '{words[2]}' must be M_ followed by the type's name")
            message = Message(int(words[1]), words[2], len(words) == 4, family, where)
            family.messages.append(message)
            continue
        if not raw[:1].isspace():
            fail(where, "expected 'message' or an indented field line")
        if message is None:
            fail(where, "field line before the first message")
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
        message.fields.append(Field(label, kind, tag, words[3] if is_message_kind else None, where))
    if family is None:
        fail((path, 1), "the file must begin with 'family <name> <subsystem number>'")
    return family


def check(families):
    """Checks the families, ordered by subsystem, as one dictionary."""
    classes, numbers, tags, family_names = {}, {}, {}, {}
    for family in families:
        if family.name in family_names:
            fail((family.path, 1), f"family '{family.name}' is already defined in {family_names[family.name]}")
        family_names[family.name] = family.path
    for family in families:
        for message in family.messages:
            if not 1 <= message.number <= 9999:
                fail(message.where, f"message number {message.number} is outside 1..9999")
            if message.name in classes:
                first = classes[message.name].where
                fail(message.where, f"class {message.name} is already defined at {first[0]}:{first[1]}")
            if message.number in numbers:
                first = numbers[message.number]
                fail(message.where, f"message number {message.number} is already used by "
                                    f"{first.name} at {first.where[0]}:{first.where[1]}")
            labels_here = {}
            previous = None
            for field in message.fields:
                prefix = label_prefix(field.label)
                if prefix != KINDS[field.kind][0]:
                    shown = f"the prefix of kind {PREFIX_KIND[prefix]}" if prefix in PREFIX_KIND else "no kind's prefix"
                    fail(field.where, f"label '{field.label}' has {shown} but is declared {field.kind} "
                                      f"(prefix '{KINDS[field.kind][0]}')")
                if field.label in labels_here:
                    fail(field.where, f"label '{field.label}' appears twice in {message.name}")
                labels_here[field.label] = field
                key = SINGLE_FORM.get(prefix, prefix) + field.label[len(prefix):]
                if key in tags and tags[key].tag != field.tag:
                    first = tags[key]
                    fail(field.where, f"label '{field.label}' has tag {field.tag} here but "
                                      f"'{first.label}' has tag {first.tag} at {first.where[0]}:{first.where[1]}")
                tags.setdefault(key, field)
                if previous is not None and not message.given_order and field.tag <= previous.tag:
                    fail(field.where, f"field '{field.label}' (tag {field.tag}) does not follow '{previous.label}' "
                                      f"(tag {previous.tag}) in ascending tag order; add '{ORDER_MARK}' to the "
                                      f"message line if this order is intended")
                previous = field
                if field.member is not None:
                    member = classes.get(field.member)
                    if member is None:
                        later = next((m for f in families for m in f.messages if m.name == field.member), None)
                        if later is None:
                            fail(field.where, f"member class {field.member} of '{field.label}' does not exist")
                        if later.family is family:
                            fail(field.where, f"member class {field.member} of '{field.label}' is defined later "
                                              f"in this file (line {later.where[1]}); define it first")
                        fail(field.where, f"member class {field.member} of '{field.label}' belongs to family "
                                          f"'{later.family.name}' (subsystem {later.family.subsystem}), "
                                          f"which comes after this one")
            classes[message.name] = message
            numbers[message.number] = message


def load(paths):
    families = [parse_file(p) for p in paths]
    families.sort(key=lambda f: f.subsystem)
    for a, b in zip(families, families[1:]):
        if a.subsystem == b.subsystem:
            fail((b.path, 1), f"subsystem {b.subsystem} is also the family '{a.name}' of {a.path}")
    return families


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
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
    out = [f"// {message.name}: message {message.number}. Generated from {source}; do not edit.",
           "#pragma once", "", '#include "framework/MsgFieldTable.h"']
    out += [f'#include "{i}"' for i in includes]
    width = max([len(f.member + "_Array") if f.kind == "messages" else len(f.member or KINDS[f.kind][1])
                 for f in message.fields] + [0])
    out += ["", f"class MSGLIB_API {message.name} : public CMsgBase {{", "public:"]
    for f in message.fields:
        ctype = KINDS[f.kind][1] or (f.member + ("_Array" if f.kind == "messages" else ""))
        out.append(f"    {ctype.ljust(width)} {f.label};")
    if message.fields:
        out.append("")
    n, a = message.name, message.name + "_Array"
    out += [f"    {n}();",
            f"    ~{n}() override;",
            "    int Load(CMsg *msg) override;",
            "    CMsg *ToMsg() override;",
            f"    void Copy({n} &source);",
            "    void Dump(CStream *stream) const override;",
            "",
            "    static const MsgClassInfo ClassInfo;",
            "};",
            "",
            f"class MSGLIB_API {a} : public CMsgPtrArray {{",
            "public:",
            f"    using ElementType = {n};",
            "",
            f"    {a}() noexcept;",
            f"    explicit {a}(int n);",
            f"    {a}(const {a} &source);",
            f"    {a} &operator=(const {a} &source);",
            f"    ~{a}() override;",
            "    int SetSize(int n) override;",
            "    int Grow() override;",
            f"    {n} *GetAt(int index) const override;",
            f"    {n} &operator[](int index) const override;",
            f"    void Copy({a} &source);",
            "};", ""]
    return "\n".join(out)


def family_outputs(family, classes, source):
    files = {}
    for message in family.messages:
        files[f"{message.name}.h"] = header_text(message, classes, source)
    files[f"{family.name}.h"] = "\n".join(
        [f"// Every class of the family {family.name}. Generated from {source}; do not edit.", "#pragma once", ""]
        + [f'#include "{family.name}/{m.name}.h"' for m in family.messages] + [""])
    files[f"{family.name}_types.def"] = "\n".join(
        [f"// MSGLIB_TYPE(number, class) for every class of the family {family.name}. Generated; do not edit."]
        + [f"MSGLIB_TYPE({m.number}, {m.name})" for m in family.messages] + [""])
    body = [f"// Field tables and operations of the family {family.name}. Generated from {source}; do not edit.",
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
        body.append(f'constinit const MsgClassInfo {m.name}::ClassInfo = {{{m.number}, "{m.name}", "{m.name}_Array", '
                    f"{fields}, {labels}, {len(m.fields)}, &msglib::CreateElement<{m.name}>}};")
        body.append(f"MSGLIB_DEFINE_CLASS({m.name})")
        body.append("")
    files[f"{family.name}_classes.cpp"] = "\n".join(body)
    return files


def index_outputs(families):
    tags = {}
    for family in families:
        for message in family.messages:
            for field in message.fields:
                tags.setdefault(field.label, field.tag)
    labels = sorted(tags, key=lambda s: s.encode())
    dic = ["// The dictionary's labels and their tags. Generated from the dictionary files; do not edit.",
           '#include "msgdic_data.h"', "", "namespace msgdic_data {", "", "const CMsgDicLabel kLabels[] = {"]
    dic += [f'    {{"{label}", {tags[label]}}},' for label in labels]
    if not labels:
        dic.append('    {"", 0},')
    dic += ["};", f"const int kLabelCount = {len(labels)};", "", "} // namespace msgdic_data", ""]
    types = ["// MSGLIB_TYPE(number, class) for every class of the dictionary. Generated; do not edit."]
    types += [f'#include "{f.name}/{f.name}_types.def"' for f in families]
    headers = ["// Every message class of the dictionary. Generated; do not edit.", "#pragma once", ""]
    headers += [f'#include "{f.name}/{f.name}.h"' for f in families]
    return {"msgdic_data.cpp": "\n".join(dic), "all_types.def": "\n".join(types) + "\n",
            "all_messages.h": "\n".join(headers) + "\n"}


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    fam = sub.add_parser("family")
    fam.add_argument("--out", required=True)
    fam.add_argument("--family", required=True)
    fam.add_argument("--lower", nargs="*", default=[])
    fam.add_argument("--source-name", help="how the generated files name their source")
    idx = sub.add_parser("index")
    idx.add_argument("--out", required=True)
    idx.add_argument("files", nargs="+")
    args = parser.parse_args(argv)
    try:
        if args.command == "family":
            families = load(args.lower + [args.family])
            target = next(f for f in families if f.path == args.family)
            if os.path.splitext(os.path.basename(args.family))[0] != target.name:
                fail((args.family, 1), f"family '{target.name}' must live in a file named {target.name}.msgdef")
            if any(f.subsystem > target.subsystem for f in families):
                later = max(families, key=lambda f: f.subsystem)
                fail((target.path, 1), f"family '{later.name}' ({later.path}) is not lower than '{target.name}'")
            check(families)
            classes = {m.name: m for f in families for m in f.messages}
            source = args.source_name or os.path.basename(args.family)
            for name, text in family_outputs(target, classes, source).items():
                write_if_changed(os.path.join(args.out, target.name, name), text)
        else:
            families = load(args.files)
            check(families)
            for name, text in index_outputs(families).items():
                write_if_changed(os.path.join(args.out, name), text)
    except DictionaryError as e:
        print(e, file=sys.stderr)
        return 1
    except OSError as e:
        print(f"msggen: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
