#pragma once
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// What the day's movie holds so far, kept beside it so that the next hour
// only appends its frames: the frame the next part starts with (the last
// frame listed at the previous build, which had no following frame then),
// where the movie's time ends, and the size and timing it was made with.
struct DayMovieRecord
{
    QString firstName;  // the next part's first frame file
    qint64 firstModifiedMs = 0;  // and its modification time
    int64_t end = 0;  // the movie's end, 1/600 s
    int width = 0, height = 0;
    int64_t slot = 0, plain = 0, blend = 0;
    int blendFrames = 0, dissolvePercent = 0;

    bool operator==(const DayMovieRecord&) const = default;

    QByteArray toText() const;
    // Null for anything but a record that toText() wrote (the file is read
    // from disk and may be damaged or foreign).
    static std::optional<DayMovieRecord> fromText(const QByteArray& text);

    // The record beside `movie` (".<name>.record"), read within 1 KiB.
    static QString pathFor(const QString& movie);
    static std::optional<DayMovieRecord> read(const QString& movie);
    bool write(const QString& movie) const;
};
