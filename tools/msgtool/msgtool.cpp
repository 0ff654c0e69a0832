// msgtool: the message classes from the command line. Lists the classes,
// describes one, and reads a JSON document of a class to check it, dump it or
// write it back in canonical form, or compares two. Exit codes: 0 done, 1
// failed (an unknown class, an unreadable file, a bad document, output that
// could not be written), 2 wrong arguments; diff's are those of diff and cmp:
// 0 equal, 1 different, 2 trouble or wrong arguments.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "MsgCompare.h"
#include "MsgJson.h"

namespace {

constexpr char kUsage[] = "usage: msgtool COMMAND [ARGUMENTS]\n"
                          "  classes                      every class, one a line: its name and number\n"
                          "  describe CLASS               the fields of a class: label, tag, kind, member class\n"
                          "  dump CLASS [FILE]            the Dump of a JSON document of the class\n"
                          "  check CLASS [FILE]           exits 0 when the document reads, 1 with the reason\n"
                          "  json CLASS [FILE] [--pretty] the document in canonical form, or pretty-printed\n"
                          "  diff CLASS A B               the fields where two documents of the class differ, a\n"
                          "                               line each: the path, then the value in A and in B\n"
                          "  --help, -h                   this text\n"
                          "  --version                    the version: msgtool VERSION\n"
                          "CLASS is a class name or number, or an array class (M_X_Array) whose document is\n"
                          "a JSON array of objects. Without FILE, or with -, the document is read from\n"
                          "standard input (for one of A and B at most).\n"
                          "Exit codes: 0 done, 1 failed, 2 wrong arguments; for diff, as for diff and cmp,\n"
                          "0 the documents are equal, 1 they differ, 2 trouble or wrong arguments.\n";

constexpr int kFailed = 1;
constexpr int kWrongArguments = 2;
// diff's, as diff and cmp have them.
constexpr int kDiffer = 1;
constexpr int kTrouble = 2;

int Usage(const char *problem) {
    std::fprintf(stderr, "msgtool: %s\n%s", problem, kUsage);
    return kWrongArguments;
}

int Failure(const std::string &text, int code = kFailed) {
    std::fprintf(stderr, "msgtool: %s\n", text.c_str());
    return code;
}

// The bytes of the output, written whole and flushed; a full disk or a
// closed pipe is a failure (`code`), not a success with part of the output.
int Emit(const char *data, std::size_t size, int code = kFailed) {
    errno = 0;
    if ((size > 0 && std::fwrite(data, 1, size, stdout) != size) || std::fflush(stdout) != 0)
        return Failure(std::string("cannot write the output: ") + (errno ? std::strerror(errno) : "write error"), code);
    return 0;
}

int Emit(std::string_view text, int code = kFailed) { return Emit(text.data(), text.size(), code); }

int Emit(const CStream &stream) { return Emit(stream.GetData(), static_cast<std::size_t>(stream.GetSize())); }

// A class named on the command line: a message class or, by its array
// class's name, an array of it.
struct Target {
    const MsgClassInfo *info = nullptr;
    bool array = false;
};

Target FindTarget(std::string_view name) {
    Target target;
    int number = 0;
    const char *end = name.data() + name.size();
    if (!name.empty() && name.front() >= '0' && name.front() <= '9') {
        const auto [ptr, ec] = std::from_chars(name.data(), end, number);
        if (ec == std::errc() && ptr == end) target.info = MsgFindClass(number);
        return target;
    }
    const std::string text(name);
    target.info = MsgFindClass(text.c_str());
    constexpr std::string_view kArray = "_Array";
    if (!target.info && name.size() > kArray.size() && name.substr(name.size() - kArray.size()) == kArray) {
        const std::string element(name.substr(0, name.size() - kArray.size()));
        const MsgClassInfo *info = MsgFindClass(element.c_str());
        if (info && name == info->arrayName) {
            target.info = info;
            target.array = true;
        }
    }
    return target;
}

// A document read whole, from a file or standard input. Its size is learnt
// by reading to the end, never asked for beforehand: a pipe has none, and a
// file may change while it is read. A document that a size of int cannot
// hold is refused once its first byte beyond that size has been read.
class Document {
public:
    Document() = default;
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;
    ~Document() { std::free(m_data); }

    const char *Data() const noexcept { return m_data ? m_data : ""; }
    int Size() const noexcept { return static_cast<int>(m_size); }

    // Empty text, or what went wrong.
    std::string Read(const char *path) {
        const bool standardInput = !path || std::strcmp(path, "-") == 0;
        const std::string name = standardInput ? "standard input" : path;
        std::FILE *in = standardInput ? stdin : std::fopen(path, "rb");
        if (!in) return "cannot open " + name + ": " + std::strerror(errno);
        std::string problem = ReadAll(in, name);
        if (!standardInput) std::fclose(in);
        return problem;
    }

private:
    static constexpr std::size_t kLargest = INT_MAX;

    std::string ReadAll(std::FILE *in, const std::string &name) {
        const auto tooLarge = [&] {
            return name + " holds more than " + std::to_string(kLargest) + " bytes, the most a document may hold";
        };
        for (;;) {
            if (m_size > kLargest) return tooLarge();
            if (m_size == m_capacity) {
                // One byte beyond the largest size tells a document that fits
                // from one that does not.
                std::size_t capacity = m_capacity < 65536 ? 65536 : m_capacity * 2;
                if (capacity > kLargest + 1) capacity = kLargest + 1;
                char *grown = static_cast<char *>(std::realloc(m_data, capacity));
                if (!grown) return "out of memory reading " + name;
                m_data = grown;
                m_capacity = capacity;
            }
            m_size += std::fread(m_data + m_size, 1, m_capacity - m_size, in);
            if (std::ferror(in)) return "cannot read " + name + ": " + std::strerror(errno);
            if (std::feof(in)) return m_size > kLargest ? tooLarge() : std::string();
        }
    }

    char *m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

// One line per class, the names padded to one width.
int Classes() {
    std::size_t width = 0;
    for (int i = 0; i < MsgClassCount(); ++i) width = std::max(width, std::strlen(MsgClassAt(i)->name));
    std::string text;
    for (int i = 0; i < MsgClassCount(); ++i) {
        const MsgClassInfo &info = *MsgClassAt(i);
        text += info.name;
        text.append(width + 1 - std::strlen(info.name), ' ');
        text += std::to_string(info.number);
        text += '\n';
    }
    return Emit(text.data(), text.size());
}

// The class and its number, then a line per field in declaration order:
// label, tag, kind and member class in aligned columns.
int Describe(const Target &target) {
    const MsgClassInfo &info = *target.info;
    std::string text = target.array ? std::string(info.arrayName) + ": array of " + info.name : info.name;
    text += ' ' + std::to_string(info.number) + '\n';
    std::size_t labelWidth = 0, tagWidth = 0, kindWidth = 0;
    for (int i = 0; i < info.fieldCount; ++i) {
        labelWidth = std::max(labelWidth, std::strlen(info.labels[i]));
        tagWidth = std::max(tagWidth, std::to_string(info.fields[i].tag).size());
        kindWidth = std::max(kindWidth, std::strlen(MsgKindName(info.fields[i].kind)));
    }
    for (int i = 0; i < info.fieldCount; ++i) {
        const MsgField &field = info.fields[i];
        const std::string tag = std::to_string(field.tag);
        const char *kind = MsgKindName(field.kind);
        text += "  ";
        text += info.labels[i];
        text.append(labelWidth - std::strlen(info.labels[i]) + 2 + tagWidth - tag.size(), ' ');
        text += tag;
        text += "  ";
        text += kind;
        if (field.member) {
            text.append(kindWidth - std::strlen(kind) + 2, ' ');
            text += field.member->name;
        }
        text += '\n';
    }
    return Emit(text.data(), text.size());
}

const char *DocumentName(const char *path) { return path && std::strcmp(path, "-") != 0 ? path : "standard input"; }

// A fresh object of the class with the document at path read into it, or
// null with what went wrong.
std::unique_ptr<CMsgBase> ReadObject(const MsgClassInfo &info, const char *path, std::string &problem) {
    Document document;
    problem = document.Read(path);
    if (!problem.empty()) return nullptr;
    std::unique_ptr<CMsgBase> object(MsgNew(info.number));
    if (!object) {
        problem = "out of memory";
        return nullptr;
    }
    if (MsgFromJson(*object, document.Data(), document.Size()) < 0) {
        problem = std::string(DocumentName(path)) + ": " + object->GetLastError().ToStr();
        return nullptr;
    }
    return object;
}

// The differences of two documents of a message class, as MsgDiff reports
// them: a line each, the path, then the value in a and in b.
int Diff(const Target &target, const char *a, const char *b) try {
    if (target.array) return Failure("diff compares documents of a message class, not of an array class", kTrouble);
    std::string problem;
    const std::unique_ptr<CMsgBase> left = ReadObject(*target.info, a, problem);
    if (!left) return Failure(problem, kTrouble);
    const std::unique_ptr<CMsgBase> right = ReadObject(*target.info, b, problem);
    if (!right) return Failure(problem, kTrouble);
    std::string text;
    bool outOfMemory = false;
    const int count = MsgDiff(*left, *right, [&](const MsgDifference &difference) {
        try {
            ((((text += difference.path) += ": ") += difference.left) += ' ') += difference.right;
            text += '\n';
            return true;
        } catch (...) {
            outOfMemory = true; // MsgDiff lets no exception through
            return false;
        }
    });
    if (outOfMemory) return Failure("out of memory", kTrouble);
    if (Emit(text, kTrouble) != 0) return kTrouble;
    return count == 0 ? 0 : kDiffer;
} catch (const std::bad_alloc &) {
    // Here too trouble, not the exit code of documents that differ.
    return Failure("out of memory", kTrouble);
}

enum class Command { kDump, kCheck, kJson };

// Reads the document into a fresh object or array of the class, then does
// what the command asks with it.
int Read(Command command, const Target &target, const char *path, MsgJsonStyle style) {
    Document document;
    std::string problem = document.Read(path);
    if (!problem.empty()) return Failure(problem);

    std::unique_ptr<CMsgBase> object;
    std::unique_ptr<CMsgBase_Array> array;
    int code;
    if (target.array) {
        array.reset(target.info->createArray());
        code = MsgFromJson(*array, document.Data(), document.Size());
    } else {
        object.reset(MsgNew(target.info->number));
        if (!object) return Failure("out of memory");
        code = MsgFromJson(*object, document.Data(), document.Size());
    }
    const char *name = DocumentName(path);
    if (code < 0)
        return Failure(std::string(name) + ": " + (array ? array->GetLastError() : object->GetLastError()).ToStr());

    CStream out;
    switch (command) {
    case Command::kCheck: return 0;
    case Command::kDump: array ? array->Dump(&out) : object->Dump(&out); break;
    case Command::kJson:
        code = array ? MsgToJson(*array, &out, style) : MsgToJson(*object, &out, style);
        if (code < 0) return Failure(MsgJsonLastError()); // writing sets no text on the object
        break;
    }
    if (out.AppendData("\n", 1) < 0) return Failure("out of memory");
    return Emit(out);
}

int Run(int argc, char **argv) {
    if (argc < 2) return Usage("no command given");
    const std::string_view command = argv[1];
    // The arguments after the command: --pretty anywhere, the rest in order.
    bool pretty = false;
    const char *operands[3] = {};
    const int most = command == "diff" ? 3 : 2;
    int count = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--pretty" && command == "json")
            pretty = true;
        else if (arg.size() > 1 && arg.front() == '-')
            return Usage(("unknown option " + std::string(arg)).c_str());
        else if (count == most)
            return Usage(("too many arguments: " + std::string(arg)).c_str());
        else
            operands[count++] = argv[i];
    }

    if (command == "classes") {
        if (count > 0) return Usage("classes takes no arguments");
        return Classes();
    }
    const bool reads = command == "dump" || command == "check" || command == "json";
    if (command != "describe" && command != "diff" && !reads)
        return Usage(("unknown command " + std::string(command)).c_str());
    if (count == 0) return Usage((std::string(command) + " needs a class").c_str());
    if (command == "describe" && count > 1) return Usage("describe takes one class");
    if (command == "diff" && count < 3) return Usage("diff needs a class and two documents");
    if (command == "diff" && std::strcmp(operands[1], "-") == 0 && std::strcmp(operands[2], "-") == 0)
        return Usage("diff reads standard input for one document at most");

    const Target target = FindTarget(operands[0]);
    if (!target.info)
        return Failure("unknown class " + std::string(operands[0]), command == "diff" ? kTrouble : kFailed);
    if (command == "describe") return Describe(target);
    if (command == "diff") return Diff(target, operands[1], operands[2]);
    const Command what = command == "dump" ? Command::kDump : command == "check" ? Command::kCheck : Command::kJson;
    return Read(what, target, operands[1], pretty ? MsgJsonStyle::kPretty : MsgJsonStyle::kCompact);
}

} // namespace

int main(int argc, char **argv) {
#if !defined(_WIN32)
    // A reader that closed the pipe early is a write error to report (EPIPE),
    // not a signal that ends the program without a word. Windows has no
    // SIGPIPE: the write fails there as it is.
    std::signal(SIGPIPE, SIG_IGN);
#endif
#if defined(_WIN32)
    // Documents, output and failure texts byte for byte: no "\r\n" made or
    // taken away.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return Emit(std::string_view(kUsage));
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) return Emit(std::string_view("msgtool " MSGLIB_VERSION "\n"));
    }
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc &) {
        return Failure("out of memory");
    }
}
