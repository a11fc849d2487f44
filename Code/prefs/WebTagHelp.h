#pragma once
#include <QString>
#include <QWidget>

class QTextBrowser;

// The web tag help: two read-only documents side by side, the simple web
// site's tags ("SLTags") and the custom web pages' tags and templates
// ("CustomWebHelp"), read from the program's documents folder.
class WebTagHelp : public QWidget
{
    Q_OBJECT
public:
    explicit WebTagHelp(QWidget* parent = nullptr);

    // The file of a help document by its name.
    static QString documentPath(const QString& name);
    // Loads both documents again and brings the window to the front.
    void showHelp();

    QTextBrowser* simpleTags() const { return m_simple; }
    QTextBrowser* customHelp() const { return m_custom; }

private:
    static void load(QTextBrowser* view, const QString& name);

    QTextBrowser* m_simple = nullptr;
    QTextBrowser* m_custom = nullptr;
};
