#pragma once

// The update checker: fetches the update feed (an RSS-style document whose items carry an "enclosure"
// with a build number in its "sparkle:version" attribute) and announces a newer build to every main
// window. The feed's address is the option "gui.update_feed"; empty, or any scheme but https and file,
// turns the checks off. The feed is outside data: only a complete reply with status 200 (or a local
// file) of at most 1 MiB is read, TLS is verified, and no redirect to a less safe scheme is followed.
//
// blur_behind_widget asks an X11 compositor to blur what lies behind a window.

#include <QObject>
#include <QString>
#include <QUrl>

#include "runtime/options.h"

class QNetworkAccessManager;
class QWidget;

namespace Corvane::GUI {

// "gui.update_feed": the feed's address, text, empty by default. Registered when the library loads.
extern Option<std::string> const update_feed_option;

// One process-wide instance on the GUI thread. Several checks may be under way at once; each reply is
// evaluated by its own call of done().
class AutoUpdater : public QObject {
    Q_OBJECT

public:
    // Builds at or above this number are newer than this one.
    static constexpr int threshold_build = 3815;
    // The largest feed read, in bytes.
    static constexpr qint64 maximum_feed_size = 1024 * 1024;

    // Made on first use, deleted when the application object goes.
    static AutoUpdater& instance();
    // Runs one check on the instance (the program's start-up).
    static void activate();

    // Starts one check, unless the feed's address is empty or not https or file.
    void setup();
    // This build never installs updates by itself.
    bool handled_automatically() const { return false; }

    // The product page passed with an announcement.
    static QUrl product_page();
    // The feed's address when checks are on; an empty URL when they are off.
    static QUrl feed_address();

    // The manager that sends the requests; the updater's own unless replaced (tests count requests with
    // one of their own). The updater does not take ownership of a replacement; null restores its own.
    void set_network_access_manager(QNetworkAccessManager* manager);

public Q_SLOTS:
    void force_check_for_updates();
    // Connected to each reply's finished(); evaluates its feed.
    void done();

Q_SIGNALS:
    void update_available(const QString& new_version, const QUrl& update_url);

private:
    AutoUpdater();

    QNetworkAccessManager* own_manager_;
    QNetworkAccessManager* manager_;
};

// The version title that a feed announces: the title read last before the first enclosure whose
// build is at or above the threshold; the null text when none qualifies, when that title is empty
// or when the document is not well-formed XML.
QString announced_version(QByteArray const& feed);

// Sets the two window-manager blur properties on the widget's native window; returns at once unless
// the platform is X11.
void blur_behind_widget(QWidget* widget);

} // namespace Corvane::GUI
