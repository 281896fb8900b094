// wayfold-bench-bareparse: parses one file with pugixml and exits, 0 when it
// parsed. It links pugixml and the C++ library only, so that its time as a
// whole process is the floor a command-line tool's start-up is held to.
//
//   wayfold-bench-bareparse FILE

#include <pugixml.hpp>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: wayfold-bench-bareparse FILE\n");
        return 2;
    }
    pugi::xml_document doc;
    return doc.load_file(argv[1]) ? 0 : 1;
}
