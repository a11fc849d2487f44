#pragma once
// The routing of one remote-control request: the request target is split into
// domain, command and parameters, handed to the domain's processor, and the
// reply is a template page with the five values filled in.
#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

#include "remote/TemplatePage.h"

class RemoteController;
class RemoteQueryProcessor;

// The pages and processors a connection works with, shared by all of them.
struct RemotePages
{
    TemplatePage index;      // index.html, else index.htm
    TemplatePage discovery;  // discovery.html
    TemplatePage help;       // help.html

    // Loads the three pages from the document folder (the resources' Web
    // folder). False when the index page is missing.
    bool load(const QString& documentFolder);
};

struct RemoteProcessors
{
    // Each may be null while its domain is not built: its requests are then
    // answered as a processor without a reply (code -2).
    RemoteQueryProcessor* webtag = nullptr;
    RemoteQueryProcessor* discovery = nullptr;
    RemoteQueryProcessor* data = nullptr;
    RemoteQueryProcessor* image = nullptr;
};

struct RemoteReply
{
    QByteArray body;  // the filled page (UTF-8 HTML)
    int error = 0;    // the ERROR value
    // Not answered: what it needs was busy (the server answers 503 and
    // when to ask again, with no body).
    bool busy = false;
};

class MyHTTPConnection
{
public:
    MyHTTPConnection(const RemotePages& pages, const RemoteProcessors& processors);

    // The controller of this request; null before the controller has been
    // handed over (requests are then answered with code -2).
    void setController(RemoteController* controller) { myController = controller; }

    // Answers one GET or HEAD request for the target as the server hands it
    // over; none when the index page is missing (the server answers "not
    // found").
    std::optional<RemoteReply> httpResponseForMethod(const QString& method, const QString& target);

    // Escapes a web tag reply for HTML pages, in place.
    static void processInternationalCharacters(QString& text);

    // The text of a result code of a domain ("" for a code without one).
    static QString errorDescription(const QString& domain, int code, bool hasReply);

private:
    const RemotePages& m_pages;
    const RemoteProcessors& m_processors;
    RemoteController* myController = nullptr;
};
