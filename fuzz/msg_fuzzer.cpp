// Decodes the input into an arbitrary generic message (any message number,
// values of the right and wrong kinds under the classes' own tags and others,
// repeated and missing tags, nested messages of any type, deep nesting, long
// lists), loads it into the class of its number and into another class, and
// checks that the roads that must agree do: Load twice and Load once, Load
// of what ToMsg wrote, Copy and the array copies. Then it reads the same
// input as edits of a tree that ToMsg wrote (nested messages emptied,
// refilled, grown, given new nested messages, copied over), which move the
// tree's cell tables through its arena's free lists, and makes the same edits
// on a copy of the tree on the heap: the two must hold the same cells, and
// load alike.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "callzor_testing.h"
#include "class_registry.h"
#include "framework/MsgEngine.h"
#include "same_fields.h"

namespace {

const int kTypeCount = static_cast<int>(kTypes.size());

class Input {
public:
    Input(const std::uint8_t *data, std::size_t size) : m_data(data), m_size(size) {}
    bool Empty() const { return m_pos >= m_size; }
    std::uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    std::uint16_t Word() { return static_cast<std::uint16_t>(Byte() | Byte() << 8); }
    std::uint32_t Long() { return static_cast<std::uint32_t>(Word() | static_cast<std::uint32_t>(Word()) << 16); }
    std::string Text() {
        std::string text;
        for (int n = Byte(); n > 0 && !Empty(); --n) text.push_back(static_cast<char>(Byte()));
        return text;
    }

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

// One level of the message being built: the message and the class whose
// tags it is most likely to be read with (null when unknown).
struct Level {
    CMsg *msg;
    const MsgClassInfo *info;
};

const MsgClassInfo *ClassByIndex(int index) { return kTypes[index % kTypeCount].info; }

const TypeEntry &TypeOf(const MsgClassInfo &info) {
    for (const TypeEntry &t : kTypes)
        if (t.info == &info) return t;
    std::abort();
}

// A tag of the level's class most of the time, else any tag.
const MsgField *PickField(Input &in, const Level &level, int &tag) {
    const std::uint16_t pick = in.Word();
    if (level.info && level.info->fieldCount > 0 && !(pick & 0x8000)) {
        const MsgField &field = level.info->fields[pick % level.info->fieldCount];
        tag = field.tag;
        return &field;
    }
    tag = pick & 0x7fff;
    return nullptr;
}

// Cells that the list-building operations may add to one input's message.
// Each adds up to 2,000 cells for five bytes: unbounded, a few kilobytes of
// input built messages of millions of cells, and the fuzzer spent its time
// growing, copying and loading them instead of trying inputs.
constexpr int kListCellBudget = 1 << 12;

std::unique_ptr<CMsg> Decode(Input &in, const MsgClassInfo *&top) {
    int budget = kListCellBudget;
    const std::uint16_t head = in.Word();
    top = ClassByIndex(head & 0x7fff);
    auto root = std::make_unique<CMsg>(head & 0x8000 ? static_cast<int>(in.Word()) - 100 : top->number);
    std::vector<Level> stack{{root.get(), top}};
    while (!in.Empty()) {
        Level &level = stack.back();
        int tag = 0;
        const std::uint8_t op = in.Byte();
        switch (op % 10) {
        case 0: PickField(in, level, tag), level.msg->SetValue(tag, CInt(static_cast<int>(in.Long()))); break;
        case 1: {
            PickField(in, level, tag);
            double value;
            const std::uint64_t bits = static_cast<std::uint64_t>(in.Long()) << 32 | in.Long();
            std::memcpy(&value, &bits, sizeof value);
            level.msg->SetValue(tag, value);
            break;
        }
        case 2: {
            PickField(in, level, tag);
            CBool value;
            value.value = in.Byte() & 1;
            value.isSet = in.Byte() & 1;
            level.msg->SetValue(tag, value);
            break;
        }
        case 3: PickField(in, level, tag), level.msg->SetValue(tag, in.Text().c_str()); break;
        case 4: {
            PickField(in, level, tag);
            CDate date(in.Text().c_str());
            date.isSet = op & 0x80;
            level.msg->SetValue(tag, date);
            break;
        }
        case 5: // a nested message, mostly of the member class the field names
        case 6: {
            const MsgField *field = PickField(in, level, tag);
            const MsgClassInfo *info = field && field->member && !(op & 0x80) ? field->member : ClassByIndex(in.Word());
            auto *nested = new CMsg(op & 0x40 ? static_cast<int>(in.Word()) : info->number);
            if (level.msg->SetValue(tag, nested) < 0) {
                delete nested;
                break;
            }
            if (stack.size() < 20000) stack.push_back({nested, info});
            break;
        }
        case 7:
            if (stack.size() > 1) stack.pop_back();
            break;
        case 8: { // a long list of values under one tag
            PickField(in, level, tag);
            const int count = std::min(in.Word() % 2000, budget);
            budget -= count;
            for (int i = 0; i < count; ++i)
                if (op & 0x80)
                    level.msg->SetValue(tag, i);
                else
                    level.msg->SetValue(tag, i * 0.5);
            break;
        }
        case 9: { // several nested messages under one tag
            const MsgField *field = PickField(in, level, tag);
            const int count = std::min(in.Byte() % 17, budget);
            budget -= count;
            for (int i = 0; i < count; ++i)
                level.msg->SetValue(tag, new CMsg(field && field->member ? field->member->number : in.Word()));
            break;
        }
        }
    }
    return root;
}

// A difference between what two roads must give alike: the fuzzer's
// finding.
[[noreturn]] void Differs(const TypeEntry &type, const char *what, const std::string &where) {
    std::fprintf(stderr, "%s: %s differs%s%s\n", type.name, what, where.empty() ? "" : " at ", where.c_str());
    std::abort();
}

std::string DumpOf(const CMsgBase &object) {
    CStream stream;
    object.Dump(&stream);
    return std::string(stream.GetData(), static_cast<std::size_t>(stream.GetSize()));
}

std::string DumpOf(const CMsgPtrArray &array) {
    CStream stream;
    array.Dump(&stream);
    return std::string(stream.GetData(), static_cast<std::size_t>(stream.GetSize()));
}

void ExpectSame(const TypeEntry &type, const char *what, CMsgBase &a, CMsgBase &b) {
    const std::string where = same_fields::FirstDifference(a, b, *type.info);
    if (!where.empty()) Differs(type, what, where);
}

// An array's three copies (constructed, assigned over other elements, and
// Copy) hold as many elements as the source, each equal to the source's.
void CheckArrayCopies(const TypeEntry &type, CMsgPtrArray &source) {
    std::unique_ptr<CMsgPtrArray> constructed(type.copyArray(source)), assigned(type.makeArray()),
        copied(type.makeArray());
    assigned->Grow();
    type.assignArray(*assigned, source);
    copied->Grow();
    copied->Grow();
    copied->Grow();
    type.copyArrayElements(*copied, source);
    const std::string dump = DumpOf(source);
    for (CMsgPtrArray *array : {constructed.get(), assigned.get(), copied.get()}) {
        if (array->GetSize() != source.GetSize()) Differs(type, "an array copy's size", "");
        for (int k = 0; k < source.GetSize(); ++k)
            ExpectSame(type, "an array copy", *array->GetAt(k), *source.GetAt(k));
        if (DumpOf(*array) != dump) Differs(type, "an array copy's dump", "");
    }
}

// Loads the message into an object of the class and checks that the roads
// which must agree do: a second Load of the message changes nothing; what
// ToMsg writes loads back into the same object; Copy and the array copies
// equal their source.
void Exercise(const TypeEntry &type, CMsg *msg) {
    std::unique_ptr<CMsgBase> object(type.make());
    const int loaded = object->Load(msg);
    const std::string dump = DumpOf(*object);

    std::unique_ptr<CMsgBase> twice(type.make());
    twice->Load(msg);
    if (twice->Load(msg) != loaded) Differs(type, "the result of a second Load", "");
    ExpectSame(type, "a second Load", *twice, *object);
    if (!(twice->GetLastError() == object->GetLastError())) Differs(type, "the text of a second Load", "");

    if (std::unique_ptr<CMsg> written{object->ToMsg()}) {
        std::unique_ptr<CMsgBase> back(type.make());
        if (back->Load(written.get()) != 0) Differs(type, "the Load of what ToMsg wrote", "");
        ExpectSame(type, "Load after ToMsg", *back, *object);
        if (DumpOf(*back) != dump) Differs(type, "the dump after ToMsg and Load", "");
    }

    std::unique_ptr<CMsgBase> copy(type.make());
    type.copy(*copy, *object);
    ExpectSame(type, "Copy", *copy, *object);
    if (DumpOf(*copy) != dump) Differs(type, "the dump of a Copy", "");

    std::unique_ptr<CMsgPtrArray> array(type.makeArray());
    array->Grow();
    array->Grow();
    type.copy(*array->GetAt(0), *object); // and a fresh second element
    CheckArrayCopies(type, *array);
}

// ---------------------------------------------------------------- edited ToMsg trees

const MsgClassInfo *ClassByNumber(int number) {
    static const std::unordered_map<int, const MsgClassInfo *> classes = [] {
        std::unordered_map<int, const MsgClassInfo *> byNumber;
        for (const TypeEntry &t : kTypes) byNumber.emplace(t.number, t.info);
        return byNumber;
    }();
    const auto found = classes.find(number);
    return found == classes.end() ? nullptr : found->second;
}

// Every message of a tree, its root first, in an order that two trees of the
// same cells share.
std::vector<CMsg *> MessagesOf(CMsg &root) {
    std::vector<CMsg *> all{&root};
    for (std::size_t i = 0; i < all.size(); ++i)
        for (int c = 0, count = CallzorInspector::CellCount(*all[i]); c < count; ++c)
            if (CMsg *nested = CallzorInspector::CellAt(*all[i], c)->GetMsg()) all.push_back(nested);
    return all;
}

// Where two trees first differ, cell for cell (message by message as
// MessagesOf lists them), or "" when they hold the same.
std::string FirstCellDifference(CMsg &a, CMsg &b) {
    const std::vector<CMsg *> x = MessagesOf(a), y = MessagesOf(b);
    if (x.size() != y.size()) return "the number of messages";
    for (std::size_t m = 0; m < x.size(); ++m) {
        const std::string where = "message " + std::to_string(m);
        if (x[m]->GetSelfNum() != y[m]->GetSelfNum() || x[m]->GetSelfTagNum() != y[m]->GetSelfTagNum() ||
            x[m]->GetMsgNum() != y[m]->GetMsgNum())
            return where + "'s numbers";
        const int count = CallzorInspector::CellCount(*x[m]);
        if (count != CallzorInspector::CellCount(*y[m])) return where + "'s number of cells";
        for (int c = 0; c < count; ++c) {
            const CMsgValue &p = *CallzorInspector::CellAt(*x[m], c), &q = *CallzorInspector::CellAt(*y[m], c);
            if (p.GetTag() != q.GetTag() || p.GetKind() != q.GetKind() || p.IsSet() != q.IsSet() ||
                p.GetInt() != q.GetInt() || !same_fields::SameBits(p.GetDbl(), q.GetDbl()) ||
                p.GetBool() != q.GetBool() || std::strcmp(p.GetText(), q.GetText()) != 0 || !p.GetMsg() != !q.GetMsg())
                return where + ", cell " + std::to_string(c);
        }
    }
    return "";
}

// Cells that the edits may add to one tree: enough to grow one message past
// the largest cell table that an arena keeps (2,048 cells).
constexpr int kEditCellBudget = 1 << 13;
constexpr int kEdits = 48;

// The edits, each made on the ToMsg tree and on its copy on the heap, at the
// message of the same place; each call must give both the same result.
void EditBoth(Input &in, const TypeEntry &type, CMsg &tree, CMsg &mirror) {
    int budget = kEditCellBudget;
    auto same = [&](int a, int b) {
        if (a != b) Differs(type, "the result of an edit of a ToMsg tree and of its copy", std::to_string(a));
    };
    for (int edit = 0; edit < kEdits && !in.Empty(); ++edit) {
        const std::vector<CMsg *> a = MessagesOf(tree), b = MessagesOf(mirror);
        if (a.size() != b.size()) Differs(type, "the number of messages of an edited ToMsg tree", "");
        const std::size_t pick = in.Word() % a.size();
        CMsg &x = *a[pick], &y = *b[pick];
        const Level level{&x, ClassByNumber(x.GetSelfNum())};
        int tag = 0;
        const std::uint8_t op = in.Byte();
        switch (op % 5) {
        case 0: { // emptied, then refilled with a few values of its own tags
            x = CMsg(x.GetSelfNum());
            y = CMsg(y.GetSelfNum());
            for (int n = in.Byte() % 40; n > 0; --n) {
                PickField(in, level, tag);
                const int value = static_cast<int>(in.Long());
                same(x.SetValue(tag, value), y.SetValue(tag, value));
            }
            break;
        }
        case 1: { // grown by a long list under one tag
            PickField(in, level, tag);
            const int count = std::min(in.Word() % 2600, budget);
            budget -= count;
            for (int i = 0; i < count; ++i) same(x.SetValue(tag, i * 0.25), y.SetValue(tag, i * 0.25));
            break;
        }
        case 2: { // a text, kept in the cell or, past 23 bytes, on the heap
            PickField(in, level, tag);
            const std::string text = in.Text();
            same(x.SetValue(tag, text.c_str()), y.SetValue(tag, text.c_str()));
            break;
        }
        case 3: { // a new nested message, mostly of the member class the field names
            const MsgField *field = PickField(in, level, tag);
            const int number =
                field && field->member && !(op & 0x80) ? field->member->number : ClassByIndex(in.Word())->number;
            auto *p = new CMsg(number), *q = new CMsg(number);
            const int r = x.SetValue(tag, p);
            same(r, y.SetValue(tag, q));
            if (r < 0) {
                delete p;
                delete q;
            }
            break;
        }
        case 4: { // another message of the tree copied over it (an ancestor or a descendant, maybe)
            const std::size_t from = in.Word() % a.size();
            x = *a[from];
            y = *b[from];
            break;
        }
        }
    }
}

// A tree that ToMsg wrote for the object loaded from msg, edited, and its
// copy on the heap, edited alike, hold the same cells and load alike.
void EditToMsgTree(const TypeEntry &type, CMsg *msg, Input &in) {
    std::unique_ptr<CMsgBase> object(type.make());
    object->Load(msg);
    std::unique_ptr<CMsg> tree{object->ToMsg()};
    if (!tree) return;
    CMsg mirror(*tree);
    EditBoth(in, type, *tree, mirror);
    const std::string where = FirstCellDifference(*tree, mirror);
    if (!where.empty()) Differs(type, "an edited ToMsg tree and its copy on the heap", where);

    std::unique_ptr<CMsgBase> fromTree(type.make()), fromMirror(type.make());
    if (fromTree->Load(tree.get()) != fromMirror->Load(&mirror)) Differs(type, "the Load of an edited ToMsg tree", "");
    ExpectSame(type, "the Load of an edited ToMsg tree", *fromTree, *fromMirror);
    if (!(fromTree->GetLastError() == fromMirror->GetLastError()))
        Differs(type, "the text of the Load of an edited ToMsg tree", "");
    Exercise(type, tree.get());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    Input in(data, size);
    const MsgClassInfo *top = nullptr;
    std::unique_ptr<CMsg> msg = Decode(in, top);
    Exercise(TypeOf(*top), msg.get());
    // The same message read by a class of another number.
    Exercise(kTypes[size % kTypeCount], msg.get());
    CMsg copy(*msg); // deep copies of client-built trees of any depth
    copy = *msg;
    // The same input, read again as edits.
    Input edits(data, size);
    EditToMsgTree(TypeOf(*top), msg.get(), edits);
    return 0;
}
