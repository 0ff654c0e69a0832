// Feeds arbitrary bytes to the JSON reader. The first two bytes choose the
// class, among every class of the dictionary and of the test family, and
// whether the document is one object or an array of them; the rest is the
// document. It is read twice: into a fresh target and into one whose every
// field holds a value and whose lists hold elements. A document that reads
// gives both the same fields, writes back, reads again to the same fields
// and writes the same JSON, compact or pretty; one that does not leaves the
// used target as it was, with a failure text that names the class.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "MsgCatalogAccess.h"
#include "MsgFields.h"
#include "MsgJsonEngine.h"
#include "test_family.h"

namespace {

const std::vector<TypeEntry> kClasses = [] {
    std::vector<TypeEntry> classes = kTypes;
    classes.insert(classes.end(), kTestFamilyTypes.begin(), kTestFamilyTypes.end());
    return classes;
}();

[[noreturn]] void Finding(const TypeEntry &type, const char *what, const std::string &detail = "") {
    std::fprintf(stderr, "%s: %s%s%s\n", type.name, what, detail.empty() ? "" : ": ", detail.c_str());
    std::abort();
}

std::string Text(const CString &text) { return std::string(text.ToStr(), static_cast<std::size_t>(text.GetSize())); }

std::string Dump(const CMsgBase &object) {
    CStream stream;
    object.Dump(&stream);
    return std::string(stream.GetData(), static_cast<std::size_t>(stream.GetSize()));
}

// Gives every field of the object a value, and each list of sub-messages
// an element, a few levels down.
void FillAll(CMsgBase &object, const MsgClassInfo &info, int depth) {
    MsgForEachField(
        object, info,
        MsgOverloaded{[](const MsgField &f, const char *, CInt &v) { v = f.tag; },
                      [](const MsgField &f, const char *, CDbl &v) { v = f.tag / 7.0; },
                      [](const MsgField &, const char *, CString &v) { v = "a text longer than the inline storage"; },
                      [](const MsgField &, const char *, CDate &v) { v = "20261213"; },
                      [](const MsgField &, const char *, CBool &v) { v = true; },
                      [](const MsgField &f, const char *, CIntArray &v) { v.Add(f.tag); },
                      [](const MsgField &, const char *, CDblArray &v) { v.Add(0.5); },
                      [&](const MsgField &f, const char *, CMsgBase &v) { FillAll(v, *f.member, depth + 1); },
                      [&](const MsgField &f, const char *, CMsgPtrArray &v) {
                          if (depth < 3 && v.Grow() == 1) FillAll(*v.GetAt(0), *f.member, depth + 1);
                      }});
}

// One object of the class, or an array of them, behind one interface.
struct Target {
    virtual ~Target() = default;
    virtual int Read(const char *text, int size, MsgJsonRead options = MsgJsonRead::kStrict) = 0;
    virtual int Write(CStream &out, MsgJsonStyle style) = 0;
    virtual bool Same(Target &other) = 0;
    virtual void CopyTo(Target &other) = 0;
    virtual void Fill() = 0;
    virtual CString &LastError() = 0;
};

struct ObjectTarget : Target {
    explicit ObjectTarget(const TypeEntry &t) : type(t), object(t.make()) {}
    int Read(const char *text, int size, MsgJsonRead options = MsgJsonRead::kStrict) override {
        return msgjson::Read(*object, *type.info, text, size, options);
    }
    int Write(CStream &out, MsgJsonStyle style) override { return msgjson::Write(*object, *type.info, &out, style); }
    bool Same(Target &other) override {
        return MsgSameFields(*object, *static_cast<ObjectTarget &>(other).object, *type.info) &&
               Dump(*object) == Dump(*static_cast<ObjectTarget &>(other).object);
    }
    void CopyTo(Target &other) override { type.copy(*static_cast<ObjectTarget &>(other).object, *object); }
    void Fill() override { FillAll(*object, *type.info, 0); }
    CString &LastError() override { return MsgCatalogAccess::LastError(*object); }
    const TypeEntry &type;
    std::unique_ptr<CMsgBase> object;
};

struct ArrayTarget : Target {
    explicit ArrayTarget(const TypeEntry &t) : type(t), array(t.makeArray()) {}
    int Read(const char *text, int size, MsgJsonRead options = MsgJsonRead::kStrict) override {
        return msgjson::ReadElements(*array, *type.info, text, size, options);
    }
    int Write(CStream &out, MsgJsonStyle style) override {
        return msgjson::WriteElements(*array, *type.info, &out, style);
    }
    bool Same(Target &other) override {
        CMsgPtrArray &b = *static_cast<ArrayTarget &>(other).array;
        if (array->GetSize() != b.GetSize()) return false;
        for (int k = 0; k < array->GetSize(); ++k)
            if (!MsgSameFields(*array->GetAt(k), *b.GetAt(k), *type.info)) return false;
        return true;
    }
    void CopyTo(Target &other) override { type.assignArray(*static_cast<ArrayTarget &>(other).array, *array); }
    void Fill() override {
        array->SetSize(2);
        FillAll(*array->GetAt(1), *type.info, 0);
    }
    CString &LastError() override { return MsgCatalogAccess::LastError(*array); }
    const TypeEntry &type;
    std::unique_ptr<CMsgPtrArray> array;
};

std::unique_ptr<Target> Make(const TypeEntry &type, bool asArray) {
    if (asArray) return std::make_unique<ArrayTarget>(type);
    return std::make_unique<ObjectTarget>(type);
}

std::string Json(const TypeEntry &type, Target &target, MsgJsonStyle style) {
    CStream out;
    if (target.Write(out, style) != 0) Finding(type, "a document read does not write", MsgJsonLastError());
    return std::string(out.GetData(), static_cast<std::size_t>(out.GetSize()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 2) return 0;
    const unsigned pick = static_cast<unsigned>(data[0] | data[1] << 8);
    const TypeEntry &type = kClasses[(pick & 0x7fff) % kClasses.size()];
    const bool asArray = pick & 0x8000;
    const char *text = reinterpret_cast<const char *>(data + 2);
    const int length = static_cast<int>(size - 2);

    std::unique_ptr<Target> fresh = Make(type, asArray), used = Make(type, asArray), before = Make(type, asArray);
    used->Fill();
    used->CopyTo(*before);

    const int code = fresh->Read(text, length);
    // Skipping unknown keys reads every document that the strict reader
    // reads, to the same fields; what it reads otherwise writes a document
    // that the strict reader reads.
    std::unique_ptr<Target> skipping = Make(type, asArray);
    const int skipped = skipping->Read(text, length, MsgJsonRead::kIgnoreUnknownKeys);
    if (code == 0 && (skipped != 0 || !skipping->Same(*fresh)))
        Finding(type, "skipping unknown keys reads a strict document otherwise", Text(skipping->LastError()));
    if (skipped != 0 && skipped != kMsgJsonBadDocument) Finding(type, "an unexpected code", std::to_string(skipped));
    if (skipped == 0 && code != 0) {
        const std::string written = Json(type, *skipping, MsgJsonStyle::kCompact);
        std::unique_ptr<Target> again = Make(type, asArray);
        if (again->Read(written.data(), static_cast<int>(written.size())) != 0 || !again->Same(*skipping))
            Finding(type, "what skipping read does not read back", written);
    }
    if (used->Read(text, length) != code) Finding(type, "a used target reads with another code");
    if (code != 0) {
        if (code != kMsgJsonBadDocument) Finding(type, "an unexpected code", std::to_string(code));
        const std::string error = Text(used->LastError());
        const std::string className = asArray ? type.info->arrayName : type.name;
        if (error.compare(0, className.size() + 2, className + ": ") != 0) Finding(type, "a failure text", error);
        if (!used->Same(*before)) Finding(type, "a failed read changed the target");
        return 0;
    }
    if (!used->Same(*fresh)) Finding(type, "a used target reads to other fields than a fresh one");

    const std::string json = Json(type, *fresh, MsgJsonStyle::kCompact);
    for (MsgJsonStyle style : {MsgJsonStyle::kCompact, MsgJsonStyle::kPretty}) {
        const std::string written = style == MsgJsonStyle::kCompact ? json : Json(type, *fresh, style);
        std::unique_ptr<Target> again = Make(type, asArray);
        if (again->Read(written.data(), static_cast<int>(written.size())) != 0)
            Finding(type, "what was written does not read", Text(again->LastError()));
        if (!again->Same(*fresh)) Finding(type, "what was written reads to other fields", written);
        if (Json(type, *again, MsgJsonStyle::kCompact) != json) Finding(type, "the JSON differs", written);
    }
    return 0;
}
