// Build step: seals a freshly linked program so that it can verify itself at start.
#include "self_verify.h"

#include <cstdio>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tavrin-seal PROGRAM\n");
        return 2;
    }
    if (!tavrin::seal::sealFile(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "tavrin-seal: cannot seal %s\n", argv[1]);
        return 1;
    }
    return 0;
}
