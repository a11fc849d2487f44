/*
 * Shows two HTML help documents side by side in one window. The constructor only builds the empty
 * views; showHelp fills them from disk and then brings the window forward, so it is the call that
 * makes the text appear.
 */
#include "prefs/WebTagHelp.h"

#include "platform/Paths.h"
#include "platform/Strings.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The documents are small; anything larger is not ours.
constexpr qint64 kMaxDocumentBytes = 1024 * 1024;

QTextBrowser* makeView(const char* name)
{
    auto* view = new QTextBrowser;
    view->setObjectName(QString::fromLatin1(name));
    view->setReadOnly(true);
    // A clicked link must not replace the help text in the view.
    view->setOpenLinks(false);
    return view;
}

// The box has no parent here; adding it to the window's layout gives it one, and with that an
// owner.
QWidget* column(const char* title, QTextBrowser* view)
{
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    // The title is escaped because the label reads it as rich text.
    auto* label = new QLabel(QStringLiteral("<b>%1</b>").arg(Strings::get(QString::fromLatin1(title)).toHtmlEscaped()));
    v->addWidget(label);
    v->addWidget(view, 1);
    return box;
}

} // namespace

WebTagHelp::WebTagHelp(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("webTagsWindow"));
    setWindowTitle(Strings::get(QStringLiteral("Web Tags")));
    m_simple = makeView("SLTags");
    m_custom = makeView("CustomWebHelp");
    auto* h = new QHBoxLayout(this);
    h->addWidget(column("Simple Web Site", m_simple), 1);
    h->addWidget(column("Custom Web Pages", m_custom), 1);
    resize(980, 640);
}

QString WebTagHelp::documentPath(const QString& name)
{
    return Paths::resource(QStringLiteral("docs/%1.html").arg(name));
}

void WebTagHelp::load(QTextBrowser* view, const QString& name)
{
    const QString path = documentPath(name);
    QFile f(path);
    // A missing file has size 0, passes the size test and is caught by the failed open.
    if (QFileInfo(path).size() > kMaxDocumentBytes || !f.open(QIODevice::ReadOnly)) {
        view->setPlainText(Strings::format(QStringLiteral("The help document %@ could not be read."), name));
        return;
    }
    // Relative addresses in the page resolve against this file, so the base is set before the HTML
    // is parsed.
    view->document()->setBaseUrl(QUrl::fromLocalFile(path));
    view->setHtml(QString::fromUtf8(f.read(kMaxDocumentBytes)));
}

void WebTagHelp::showHelp()
{
    load(m_simple, QStringLiteral("SLTags"));
    load(m_custom, QStringLiteral("CustomWebHelp"));
    show();
    // A window that is already open behind others needs raising as well as showing.
    raise();
    activateWindow();
}
