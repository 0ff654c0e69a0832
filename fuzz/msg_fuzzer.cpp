// Decodes the input into an arbitrary generic message (any message number,
// values of the right and wrong kinds under the classes' own tags and others,
// repeated and missing tags, nested messages of any type, deep nesting, long
// lists), loads it into the class of its number and into another class, then
// runs ToMsg, Copy and Dump on the results.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "class_registry.h"
#include "framework/MsgEngine.h"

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

std::unique_ptr<CMsg> Decode(Input &in, const MsgClassInfo *&top) {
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
        case 5:   // a nested message, mostly of the member class the field names
        case 6: {
            const MsgField *field = PickField(in, level, tag);
            const MsgClassInfo *info = field && field->member && !(op & 0x80) ? field->member
                                                                                : ClassByIndex(in.Word());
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
            const int count = in.Word() % 2000;
            for (int i = 0; i < count; ++i)
                if (op & 0x80)
                    level.msg->SetValue(tag, i);
                else
                    level.msg->SetValue(tag, i * 0.5);
            break;
        }
        case 9: { // several nested messages under one tag
            const MsgField *field = PickField(in, level, tag);
            const int count = in.Byte() % 17;
            for (int i = 0; i < count; ++i)
                level.msg->SetValue(tag, new CMsg(field && field->member ? field->member->number : in.Word()));
            break;
        }
        }
    }
    return root;
}

void Exercise(const MsgClassInfo &info, CMsg *msg) {
    const TypeEntry *type = nullptr;
    for (const TypeEntry &t : kTypes)
        if (t.info == &info) type = &t;
    std::unique_ptr<CMsgBase> object(type->make());
    object->Load(msg);
    std::unique_ptr<CMsg> written(object->ToMsg());
    std::unique_ptr<CMsgBase> copy(type->make());
    MsgEngine::Copy(*copy, *object, info); // what the class's Copy does
    std::unique_ptr<CMsgPtrArray> array(type->makeArray());
    array->Grow();
    if (written) array->GetAt(0)->Load(written.get());
    CStream stream;
    object->Dump(&stream);
    copy->Dump(&stream);
    array->Dump(&stream);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    Input in(data, size);
    const MsgClassInfo *top = nullptr;
    std::unique_ptr<CMsg> msg = Decode(in, top);
    Exercise(*top, msg.get());
    // The same message read by a class of another number.
    Exercise(*ClassByIndex(static_cast<int>(size)), msg.get());
    CMsg copy(*msg); // deep copies of client-built trees of any depth
    copy = *msg;
    return 0;
}
