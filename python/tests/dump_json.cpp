// The C++ side of the Python tests' dump comparison: reads lines of a class
// name, a space and a JSON document from standard input, and for each writes
// the Dump of the document read into an object of that class, as
// "<size>\n<Dump text>", or "! <error text>\n" when it does not read.
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "MsgJson.h"

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        const std::size_t space = line.find(' ');
        const std::string name = line.substr(0, space);
        const std::unique_ptr<CMsgBase> object(MsgNew(name.c_str()));
        if (!object || space == std::string::npos) {
            std::cout << "! no class " << name << '\n';
            continue;
        }
        const std::string document = line.substr(space + 1);
        if (MsgFromJson(*object, document.data(), static_cast<int>(document.size())) < 0) {
            std::cout << "! " << object->GetLastError().ToStr() << '\n';
            continue;
        }
        CStream text;
        object->Dump(&text);
        std::cout << text.GetSize() << '\n';
        std::cout.write(text.GetData(), text.GetSize());
    }
    return 0;
}
