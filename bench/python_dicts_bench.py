"""The Python module's roads out of and into a message object, in one run,
against Protocol Buffers' Python package (Debian's python3-protobuf) on the
same request:

    msglib                          Protocol Buffers
    to_dict / from_dict             json_format.MessageToDict / ParseDict
    to_json / from_json             json_format.MessageToJson / Parse
    pickle.dumps / pickle.loads     pickle.dumps / pickle.loads of the message

The request is the filled M_EqStd of the benchmarks (msglib_bench.eqstd_json()).
The Protocol Buffers classes are made here from msglib's own classes (a
proto2 message per class reachable from M_EqStd, a field per field, so that
set fields are told from unset ones as msglib tells them) and filled with
ParseDict from msglib's to_dict: the same fields and values.

    python_dicts_bench.py        times: the best of several rounds, per call

bench/run python runs it after python_bench.py.
"""
import json
import pickle
import sys
import timeit

import msglib
import msglib_bench

REQUEST = msglib.M_EqStd.from_json(msglib_bench.eqstd_json())


def proto_classes(root):
    """Protocol Buffers classes for root and every class it reaches, or None
    when the package is not installed."""
    try:
        from google.protobuf import descriptor_pb2, descriptor_pool, message_factory
    except ImportError:
        return None
    F = descriptor_pb2.FieldDescriptorProto
    scalar = {"integer": F.TYPE_INT32, "double": F.TYPE_DOUBLE, "string": F.TYPE_STRING, "date": F.TYPE_STRING,
              "boolean": F.TYPE_BOOL, "integers": F.TYPE_INT32, "doubles": F.TYPE_DOUBLE}
    file = descriptor_pb2.FileDescriptorProto(name="msglib_bench.proto", package="bench", syntax="proto2")
    seen, pending = set(), [root]
    while pending:
        cls = pending.pop()
        if cls.__name__ in seen:
            continue
        seen.add(cls.__name__)
        message = file.message_type.add(name=cls.__name__)
        for number, label in enumerate(cls.fields, 1):
            field = getattr(cls, label)
            repeated = field.kind in ("integers", "doubles", "messages")
            proto = message.field.add(name=label, number=number,
                                      label=F.LABEL_REPEATED if repeated else F.LABEL_OPTIONAL)
            if field.member is not None:
                proto.type = F.TYPE_MESSAGE
                proto.type_name = ".bench." + field.member.__name__
                pending.append(field.member)
            else:
                proto.type = scalar[field.kind]
    pool = descriptor_pool.DescriptorPool()
    pool.Add(file)
    descriptor = pool.FindMessageTypeByName("bench." + root.__name__)
    if hasattr(message_factory, "GetMessageClass"):
        return message_factory.GetMessageClass(descriptor)
    return message_factory.MessageFactory(pool).GetPrototype(descriptor)


def operations():
    d = REQUEST.to_dict()
    text = REQUEST.to_json()
    blob = None
    ops = {
        "msglib to_dict": lambda: REQUEST.to_dict(),
        "msglib from_dict": lambda: msglib.M_EqStd.from_dict(d),
        "msglib to_json": lambda: REQUEST.to_json(),
        "msglib from_json": lambda: msglib.M_EqStd.from_json(text),
    }
    try:
        blob = pickle.dumps(REQUEST, pickle.HIGHEST_PROTOCOL)
        ops["msglib pickle.dumps"] = lambda: pickle.dumps(REQUEST, pickle.HIGHEST_PROTOCOL)
        ops["msglib pickle.loads"] = lambda: pickle.loads(blob)
    except (TypeError, pickle.PicklingError):
        pass  # pickling comes with its own change
    Proto = proto_classes(msglib.M_EqStd)
    if Proto is not None:
        from google.protobuf import json_format
        # Pickle finds a class by its module and name.
        Proto.__module__, Proto.__qualname__ = __name__, "ProtoEqStd"
        globals()["ProtoEqStd"] = Proto
        proto = json_format.ParseDict(d, Proto())
        assert json_format.MessageToDict(proto, preserving_proto_field_name=True).keys() == d.keys()
        proto_dict = json_format.MessageToDict(proto, preserving_proto_field_name=True)
        proto_text = json_format.MessageToJson(proto, preserving_proto_field_name=True, indent=None)
        proto_blob = pickle.dumps(proto, pickle.HIGHEST_PROTOCOL)
        ops.update({
            "protobuf MessageToDict": lambda: json_format.MessageToDict(proto, preserving_proto_field_name=True),
            "protobuf ParseDict": lambda: json_format.ParseDict(proto_dict, Proto()),
            "protobuf MessageToJson": lambda: json_format.MessageToJson(proto, preserving_proto_field_name=True,
                                                                       indent=None),
            "protobuf Parse": lambda: json_format.Parse(proto_text, Proto()),
            "protobuf pickle.dumps": lambda: pickle.dumps(proto, pickle.HIGHEST_PROTOCOL),
            "protobuf pickle.loads": lambda: pickle.loads(proto_blob),
        })
    return ops, blob is not None, Proto is not None


def main():
    ops, pickles, protobuf = operations()
    best = {name: float("inf") for name in ops}
    for _ in range(7):
        for name, op in ops.items():
            number = 20 if name.startswith("protobuf") else 200
            best[name] = min(best[name], timeit.timeit(op, number=number) / number * 1e6)
    print(f"{'operation':<26}{'us':>10}")
    for name, us in best.items():
        print(f"{name:<26}{us:>10.1f}")
    print()
    pairs = [("to_dict", "MessageToDict"), ("from_dict", "ParseDict"), ("to_json", "MessageToJson"),
             ("from_json", "Parse"), ("pickle.dumps", "pickle.dumps"), ("pickle.loads", "pickle.loads")]
    for ours, theirs in pairs:
        a, b = f"msglib {ours}", f"protobuf {theirs}"
        if a in best and b in best:
            print(f"{ours:<14} {best[b] / best[a]:6.1f} times as fast as Protocol Buffers' {theirs}")
        elif a not in best:
            print(f"{ours:<14} (msglib cannot do it yet)")
    for ours in ("to_dict", "from_dict"):
        for theirs in ("pickle.dumps", "pickle.loads"):
            b = f"protobuf {theirs}"
            if b in best:
                print(f"{ours:<14} {best[b] / best['msglib ' + ours]:6.1f} times as fast as pickle {theirs} "
                      f"of the Protocol Buffers message")
    if protobuf:
        from google.protobuf.internal import api_implementation
        print(f"Protocol Buffers' Python package: the {api_implementation.Type()} implementation")
    if not protobuf:
        print("Protocol Buffers' Python package is not installed (apt-get install python3-protobuf)")
    print(f"request: {len(REQUEST.to_json())} bytes of JSON, {len(json.dumps(REQUEST.to_dict()))} as json.dumps "
          f"of to_dict; Python {sys.version.split()[0]}")


if __name__ == "__main__":
    main()
