#pragma once
// What a fuzz target asserts: a broken invariant aborts, so libFuzzer keeps the input as a crash.
#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#define FUZZ_CHECK(condition) ((condition) ? void() : fuzzCheckFailed(#condition, __FILE__, __LINE__))

[[noreturn]] inline void fuzzCheckFailed(const char *condition, const char *file, int line) {
    std::fprintf(stderr, "%s:%d: broken: %s\n", file, line, condition);
    std::abort();
}

// The input's bytes in a buffer of exactly their size: a read past the end is an ASan report.
inline QByteArray exactBytes(const uint8_t *data, size_t size) {
    return QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// The input cut into pieces of 1 to 16 bytes, sizes drawn from the input's own bytes (FNV-1a,
// not qHash, whose seed changes from run to run), so the whole input stays the message stream
// and a run can be repeated.
inline std::vector<QByteArray> randomPieces(const QByteArray &bytes) {
    std::uint32_t hash = 2166136261u;
    for (char byte : bytes)
        hash = (hash ^ static_cast<unsigned char>(byte)) * 16777619u;
    std::minstd_rand random(hash);
    std::vector<QByteArray> pieces;
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype size = 1 + static_cast<qsizetype>(random() % 16);
        pieces.push_back(bytes.mid(at, size));
        at += size;
    }
    return pieces;
}

inline std::vector<QByteArray> singleBytes(const QByteArray &bytes) {
    std::vector<QByteArray> pieces;
    for (char byte : bytes)
        pieces.emplace_back(1, byte);
    return pieces;
}
