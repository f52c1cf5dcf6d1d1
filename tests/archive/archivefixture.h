/*
 * Builds archives in memory for tests and moves bytes to and from disk. A list of records becomes
 * index bytes through the program's own encoder and data bytes by joining the payloads in the same
 * order, so a movie's offset is the sum of the sizes before it.
 */
#pragma once

#include "moviearchive.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// Small archives written by the tests themselves.
struct TestRecord
{
    QByteArray storedName;
    QByteArray payload;
    std::optional<std::int32_t> sizeOverride = {}; // stored size when it must differ from the payload
    char nameFill = '\0';                     // what the unused name bytes hold
};

inline QByteArray indexBytes(const std::vector<TestRecord> &records)
{
    QByteArray index;
    for (const TestRecord &r : records) {
        QByteArray bytes = MovieArchive::EncodeIndexRecord(
            {r.storedName, r.sizeOverride.value_or(std::int32_t(r.payload.size()))});
        // Byte 0 is the name length, so the unused bytes start one past the name.
        for (int i = 1 + int(r.storedName.size()); i <= MovieArchive::MaxStoredNameLength; ++i)
            bytes[i] = r.nameFill;
        index += bytes;
    }
    return index;
}

inline QByteArray dataBytes(const std::vector<TestRecord> &records)
{
    QByteArray data;
    for (const TestRecord &r : records)
        data += r.payload;
    return data;
}

// Distinct bytes so a copy from the wrong offset shows.
inline QByteArray pattern(int size, int seed)
{
    QByteArray bytes(size, '\0');
    // i / 251 breaks the 256-byte period of i * 7: with seed 1, bytes 0 and 256 are 31 and 32.
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + seed * 31 + i / 251) & 0xFF);
    return bytes;
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline std::optional<QByteArray> readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Useful as a difference between two calls, since the process has descriptors of its own.
inline int openFdCount()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}
