#pragma once
// A page of the remote-control protocol with placeholders (a key between two
// "%%" separators) filled from the reply's values.
#include <QByteArray>
#include <QString>

#include <array>
#include <vector>

// The reply's values, in the order of ReplyKey.
enum class ReplyKey { PROCESS_TIME, RESULT, TIME, ERROR, ERRORDESCRIPTION };
using ReplyValues = std::array<QString, 5>;

class TemplatePage
{
public:
    TemplatePage() = default;
    // Reads the page; false when it is missing or unreadable.
    bool load(const QString& path);
    // Takes the page's text as it is.
    void setText(const QByteArray& page);
    bool isLoaded() const { return m_loaded; }

    // The page with every placeholder of a known key replaced by its value
    // as UTF-8, in one pass: a value is never searched for placeholders
    // again. A placeholder with any other key stays as it is. Values go in
    // as they are: each is made fit for the page by whoever builds it.
    QByteArray fill(const ReplyValues& values) const;

private:
    struct Segment
    {
        QByteArray literal;
        int key = -1;  // a ReplyKey, or -1 for a literal
    };
    std::vector<Segment> m_segments;
    qsizetype m_literalSize = 0;
    bool m_loaded = false;
};

// The text escaped for HTML element content and attribute values.
QString escapeHtml(const QString& text);
