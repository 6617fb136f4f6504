/*
 * Runs an update check as one asynchronous pass: setup() sends the request, done() filters the
 * finished reply and announced_version() parses its body, and a title that comes out is emitted as
 * update_available. A check that fails at any stage ends silently. Replies carry their own state,
 * so overlapping checks share just the network manager. The blur function at the end is
 * independent of all this.
 */
#include "core/auto_update/auto_updater.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QWidget>
#include <QX11Info>
#include <QXmlStreamReader>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace Corvane::GUI {

Option<std::string> const update_feed_option = Options::add_option<std::string>(
    "gui.update_feed", "", "The https address of the update feed; empty turns update checks off.", {},
    [](std::string const&) { return std::string(); }, false, false);

namespace {

AutoUpdater* shared_updater = nullptr;

// Runs as a post routine while the application object is being destroyed. Clearing the pointer
// keeps instance() from handing out a deleted object afterwards.
void delete_shared_updater()
{
    delete shared_updater;
    shared_updater = nullptr;
}

// The reply's property that records a body that grew past the limit.
char const* const too_large_property = "corvane_feed_too_large";

} // namespace

AutoUpdater::AutoUpdater() : own_manager_(new QNetworkAccessManager(this)), manager_(own_manager_)
{}

AutoUpdater& AutoUpdater::instance()
{
    if (shared_updater == nullptr) {
        shared_updater = new AutoUpdater;
        qAddPostRoutine(delete_shared_updater);
    }
    return *shared_updater;
}

void AutoUpdater::activate()
{
    instance().setup();
}

QUrl AutoUpdater::product_page()
{
    return QUrl(QStringLiteral(CORVANE_PRODUCT_PAGE_ADDRESS));
}

QUrl AutoUpdater::feed_address()
{
    QUrl const url(QString::fromStdString(Options::value_text(update_feed_option.name())).trimmed(), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("file")))
        return {};
    return url;
}

void AutoUpdater::set_network_access_manager(QNetworkAccessManager* manager)
{
    manager_ = manager != nullptr ? manager : own_manager_;
}

void AutoUpdater::setup()
{
    QUrl const address = feed_address();
    if (address.isEmpty())
        return;
    QNetworkRequest request(address);
    // Redirects are followed, but one from https to http ends the reply with an error, which
    // done() drops.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = manager_->get(request);
    // Stop reading a feed that grows past the limit: the reply then ends as aborted.
    QPointer<QNetworkReply> const guarded(reply);
    connect(reply, &QNetworkReply::downloadProgress, this, [guarded](qint64 received, qint64) {
        if (guarded && received > maximum_feed_size) {
            // Set before abort(), because abort() can emit finished() and run done() before it
            // returns.
            guarded->setProperty(too_large_property, true);
            guarded->abort();
        }
    });
    connect(reply, SIGNAL(finished()), this, SLOT(done()));
}

void AutoUpdater::force_check_for_updates()
{
    setup();
}

void AutoUpdater::done()
{
    // The reply is known only through sender(), so a direct call of done() finds none and returns.
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (reply == nullptr)
        return;
    // Deferred because the reply is still emitting its signal; placed first so that each return
    // below also frees it.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError || reply->property(too_large_property).toBool())
        return;
    // Local feeds carry no status; a feed over HTTPS must have come with 200.
    QVariant const status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A missing status converts to 0 and is refused like any other value but 200.
    if (reply->url().scheme() != QLatin1String("file") && status.toInt() != 200)
        return;
    if (reply->bytesAvailable() > maximum_feed_size)
        return;
    // Asking for one byte beyond the limit makes an oversized body visible: 1048576 bytes pass,
    // 1048577 do not.
    QByteArray const body = reply->read(maximum_feed_size + 1);
    if (body.size() > maximum_feed_size)
        return;
    QString const version = announced_version(body);
    if (!version.isEmpty())
        Q_EMIT update_available(version, product_page());
}

QString announced_version(QByteArray const& feed)
{
    QXmlStreamReader reader(feed);
    QString title;
    QString announced;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        if (reader.name() == QLatin1String("title")) {
            // Steps to the title's text. An empty title keeps the previous one, while a child
            // element falls through to the enclosure test.
            reader.readNext();
            if (reader.isCharacters())
                title = reader.text().toString();
            else if (!reader.isStartElement())
                continue;
        }
        // The first match is kept, yet reading goes on to the end so that a later syntax error
        // still voids it. With builds 3814, 3815 and 3900 under titles A, B and C, the result is
        // B.
        if (announced.isNull() && reader.isStartElement() && reader.name() == QLatin1String("enclosure")) {
            QXmlStreamAttributes const attributes = reader.attributes();
            if (!attributes.hasAttribute(QStringLiteral("sparkle:version")))
                continue;
            bool parsed = false;
            int const build = attributes.value(QStringLiteral("sparkle:version")).toInt(&parsed);
            if (parsed && build >= AutoUpdater::threshold_build && !title.isEmpty())
                announced = title;
        }
    }
    if (reader.hasError())
        return {};
    return announced;
}

void blur_behind_widget(QWidget* widget)
{
    if (widget == nullptr || !QX11Info::isPlatformX11())
        return;
    Display* const display = QX11Info::display();
    if (display == nullptr)
        return;
    auto const window = static_cast<Window>(widget->winId());
    Atom const kde_region = XInternAtom(display, "_KDE_NET_WM_BLUR_BEHIND_REGION", False);
    // Xlib takes format 32 data as an array of long, even where long has 64 bits, and counts
    // elements, not bytes.
    unsigned long const whole_window[1] = {0};
    XChangeProperty(display, window, kde_region, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char const*>(whole_window), 1);
    Atom const compiz_blur = XInternAtom(display, "_COMPIZ_WM_WINDOW_BLUR", False);
    long const blur[2] = {2, 0};
    XChangeProperty(display, window, compiz_blur, XA_INTEGER, 32, PropModeReplace,
                    reinterpret_cast<unsigned char const*>(blur), 2);
    // The property changes may still sit in Xlib's output buffer; this sends them now.
    XFlush(display);
}

} // namespace Corvane::GUI
