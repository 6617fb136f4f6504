// The update checker over local feed files and over a loopback HTTPS server whose certificate the test
// makes and trusts only in this process: which feeds announce a newer build, the notice in every main
// window's console, no request at all while the feed option is empty, and replies that are not read.
#include <memory>
#include <vector>

#include <QFile>
#include <QHostInfo>
#include <QGuiApplication>
#include <QWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "core/auto_update/auto_updater.h"
#include "window_fixture.h"

namespace Corvane::GUI {
namespace {

using Testing::handle_events_until;

// Counts the requests it is asked to send, and the replies that have finished.
class CountingManager : public QNetworkAccessManager {
public:
    CountingManager()
    {
        // The signal comes for failed replies as well as good ones, so a test can wait on this
        // count even when it expects the feed to be refused.
        connect(this, &QNetworkAccessManager::finished, this, [this] { ++finished_replies; });
    }
    int requests = 0;
    int finished_replies = 0;

protected:
    // Each request sent through the manager passes this virtual function, whichever call started
    // it, so the count misses none.
    QNetworkReply* createRequest(Operation operation, QNetworkRequest const& request, QIODevice* data) override
    {
        ++requests;
        return QNetworkAccessManager::createRequest(operation, request, data);
    }
};

struct Item {
    QString title;
    // Written as the enclosure's build attribute unless null.
    QString build;
};

// The tail goes in after the last item but still inside the channel, so a test can damage or
// enlarge a feed whose items are already complete. Titles and builds are inserted without escaping
// and must be valid XML text themselves.
QByteArray feed(std::vector<Item> const& items, QByteArray const& tail = {})
{
    QString text = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<rss version=\"2.0\" xmlns:sparkle=\"urn:corvane:update-feed\">\n<channel>\n<title>Corvane</title>\n");
    for (Item const& item : items) {
        text +=
            QStringLiteral("<item>\n<title>%1</title>\n<enclosure url=\"https://corvane.example/get\"").arg(item.title);
        // Null and empty differ here: a null build leaves the attribute out, while an empty one
        // would be written as an attribute without a value.
        if (!item.build.isNull())
            text += QStringLiteral(" sparkle:version=\"%1\"").arg(item.build);
        text += QStringLiteral("/>\n</item>\n");
    }
    return text.toUtf8() + tail + "</channel>\n</rss>\n";
}

// Both builds are taken from the updater's own constant, so the tests on either side of the limit
// move with it.
QString const T = QString::number(AutoUpdater::threshold_build);
QString const below_T = QString::number(AutoUpdater::threshold_build - 1);

// Every test sends its requests through a counting manager and leaves the option empty.
class AutoUpdaterTest : public Testing::WindowTest {
protected:
    AutoUpdaterTest() { AutoUpdater::instance().set_network_access_manager(&manager_); }
    // The updater is shared by the whole process and outlives the fixture. It must let go of the
    // manager before that member is destroyed, which happens right after this body.
    ~AutoUpdaterTest() override
    {
        AutoUpdater::instance().set_network_access_manager(nullptr);
        Options::reset_value(update_feed_option.name());
    }

    static void set_feed(QString const& address)
    {
        // set_value answers with an error text, and an empty one means success. A failed assertion
        // leaves only this helper, not the test that called it.
        ASSERT_EQ(Options::set_value(update_feed_option.name(), address.toStdString()), "");
    }

    // Runs the checks and waits for all of them to have been evaluated; the versions announced.
    QStringList check(int times = 1)
    {
        // Has to listen before the first check starts, or an early announcement would be lost.
        QSignalSpy announced(&AutoUpdater::instance(), &AutoUpdater::update_available);
        // The manager counts over the whole test, so the wait is relative: after three earlier
        // replies, two checks wait for a count of five. Each check must therefore send a request;
        // with a feed address that the updater turns down, the wait would run out.
        int const before = manager_.finished_replies;
        for (int i = 0; i < times; ++i)
            AutoUpdater::instance().force_check_for_updates();
        EXPECT_TRUE(handle_events_until([&] { return manager_.finished_replies == before + times; }));
        QStringList versions;
        for (QList<QVariant> const& arguments : announced) {
            // Every announcement must carry the product page as its address, so this is checked
            // here for all the tests that call the helper.
            versions << arguments.at(0).toString();
            EXPECT_EQ(arguments.at(1).toUrl(), AutoUpdater::product_page());
        }
        return versions;
    }

    QString write_feed(QString const& name, QByteArray const& content)
    {
        // The file is closed, and its content flushed, when this object goes out of scope, so the
        // updater reads a complete file.
        QFile file(folder_.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    }

    // Removed with everything in it when the fixture is destroyed, certificates and keys included.
    QTemporaryDir folder_;
    CountingManager manager_;
};

TEST_F(AutoUpdaterTest, LocalFeedsAnnounceABuildAtTheThresholdWithItsOwnItemsTitle)
{
    struct Case {
        char const* name;
        QByteArray content;
        QStringList announced;
    };
    // The build must reach the threshold, so a build equal to it counts. The broken feed shows
    // that nothing is announced until the whole document has been read, even if a good item came
    // first. The last two cases put an older item on either side of the newer one, and the title
    // must still come from the item with the qualifying build.
    Case const cases[] = {
        {"below the threshold", feed({{"2.0", below_T}}), {}},
        {"at the threshold", feed({{"2.0", T}}), {"2.0"}},
        {"a build that does not parse", feed({{"2.0", "38x15"}}), {}},
        {"an enclosure without the build", feed({{"2.0", QString()}}), {}},
        {"no title with text",
         "<rss xmlns:sparkle=\"urn:x\"><channel><item><title></title>"
         "<enclosure sparkle:version=\"9999\"/></item></channel></rss>",
         {}},
        {"broken XML after a qualifying item", feed({{"2.0", "9999"}}, "<unclosed>"), {}},
        {"not XML", "no feed here", {}},
        {"an older item after the qualifying one", feed({{"3.0", "9999"}, {"1.0", "100"}}), {"3.0"}},
        {"an older item before the qualifying one", feed({{"1.0", "100"}, {"3.0", "9999"}}), {"3.0"}},
    };
    // Gives every case a file name of its own, feed0.xml, feed1.xml and so on, so no case can be
    // answered with an earlier one's content.
    int index = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        set_feed(QUrl::fromLocalFile(write_feed(QStringLiteral("feed%1.xml").arg(index++), c.content)).toString());
        EXPECT_EQ(check(), c.announced);
    }
    // A feed file that is missing announces nothing.
    set_feed(QUrl::fromLocalFile(folder_.filePath(QStringLiteral("missing.xml"))).toString());
    // The reply for a missing file fails but still finishes, so the wait inside check ends
    // normally.
    EXPECT_EQ(check(), QStringList{});
}

TEST_F(AutoUpdaterTest, EachCheckPrintsTheNoticeInEveryMainWindowBeforeThePrompt)
{
    SessionWindow& first = make_window();
    SessionWindow& second = make_window(false);
    set_feed(QUrl::fromLocalFile(write_feed(QStringLiteral("feed.xml"), feed({{"2.0", T}}))).toString());
    // The same build is announced at each check, not only the first time, so two checks leave two
    // notices in each window.
    EXPECT_EQ(check(2), (QStringList{"2.0", "2.0"}));
    QString const notice =
        QStringLiteral("An update is available to version 2.0 from %1").arg(AutoUpdater::product_page().toString());
    for (SessionWindow* const window : {&first, &second}) {
        std::vector<std::pair<QString, int>> const blocks = console_blocks(*window);
        int notices = 0;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            if (blocks[i].first != notice)
                continue;
            ++notices;
            EXPECT_EQ(blocks[i].second, static_cast<int>(InteractiveConsole::OutputText));
            // Some block has to come after the notice, which shows that it was not written behind
            // the last prompt.
            EXPECT_LT(i + 1, blocks.size()) << "the prompt follows";
        }
        EXPECT_EQ(notices, 2);
    }
    save(first, "update-notice");
}

// Check for Updates then says, in one line above the prompt, that checks are off.
TEST_F(AutoUpdaterTest, WithTheOptionEmptyOrNotHttpsNoRequestIsMade)
{
    SessionWindow& window = make_window();
    QString const off =
        QStringLiteral("Update checks are off: the option gui.update_feed holds no https or file address of an update feed");
    // An empty value, two schemes that are not accepted and a text that is no address must all end
    // the same way. The options accept each of them; it is the updater that declines to use them.
    for (QString const address : {QString(), QStringLiteral("http://127.0.0.1:9/feed"), QStringLiteral("ftp://x/y"),
                                  QStringLiteral("not an address")}) {
        SCOPED_TRACE(address.toStdString());
        set_feed(address);
        AutoUpdater::activate();
        window.checkForUpdatesAction->trigger();
        // Gives a request that was merely queued the chance to be sent, so that the count of 0
        // means something.
        QCoreApplication::processEvents();
        EXPECT_EQ(manager_.requests, 0);
        std::vector<std::pair<QString, int>> const blocks = console_blocks(window);
        // Must hold before the next line, where size() - 2 is unsigned and would wrap round to a
        // huge index if there were fewer than two blocks.
        ASSERT_GE(blocks.size(), 2u);
        EXPECT_EQ(blocks[blocks.size() - 2], std::make_pair(off, static_cast<int>(InteractiveConsole::OutputText)));
        EXPECT_EQ(blocks.back().first, "> ");
    }
    save(window, "update-checks-off");
    // Pins the name, the empty default and the description, so that checks stay off until somebody
    // sets an address.
    EXPECT_EQ(update_feed_option.name(), "gui.update_feed");
    Options::OptionInformation const* information = Options::option_information("gui.update_feed");
    ASSERT_NE(information, nullptr);
    EXPECT_EQ(information->default_value, "");
    EXPECT_EQ(information->description, "The https address of the update feed; empty turns update checks off.");
}

// A loopback HTTP server, over TLS with the given certificate or in clear, that answers each request by
// its path: /feed 200 with a qualifying feed, /missing 404 with the same body, /redirect a redirect to
// `redirect_to`, /large 200 with a qualifying feed of more than 1 MiB.
class FeedServer : public QTcpServer {
public:
    FeedServer(QSslCertificate certificate, QSslKey key) : certificate_(std::move(certificate)), key_(std::move(key))
    {
        // No port is given, so the system picks a free one and several servers can run side by
        // side. address() reads the port back.
        listen(QHostAddress::LocalHost);
    }

    // Set after construction, because the target's address includes a port that is known only once
    // the other server listens.
    QString redirect_to;

    QString address(QString const& path) const
    {
        // The same null test decides here on the scheme and in incomingConnection on encryption,
        // so an address always matches what the server speaks.
        return QStringLiteral("%1://localhost:%2%3")
            .arg(certificate_.isNull() ? QStringLiteral("http") : QStringLiteral("https"))
            .arg(serverPort())
            .arg(path);
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        // QTcpServer would make a plain socket by itself. Taking over the descriptor gives a
        // QSslSocket, which can serve both encrypted and clear connections.
        auto* const socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        // Shared with the lambda, which keeps the buffer alive between calls for as long as the
        // socket exists.
        auto request = std::make_shared<QByteArray>();
        connect(socket, &QSslSocket::readyRead, socket, [this, socket, request] {
            request->append(socket->readAll());
            // A request may arrive in several pieces; the blank line marks the end of its headers,
            // and nothing is answered before it.
            if (!request->contains("\r\n\r\n"))
                return;
            // The path is the second word of the request line: "GET /feed HTTP/1.1" gives "/feed".
            // value(1) yields an empty array instead of failing when there is no second word.
            QByteArray const path = request->split(' ').value(1);
            socket->write(response(path));
            // Closes only after the pending bytes have been written, so even the large body is
            // sent in full.
            socket->disconnectFromHost();
        });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        if (!certificate_.isNull()) {
            socket->setLocalCertificate(certificate_);
            socket->setPrivateKey(key_);
            // Starts the server side of the handshake. The certificate and key have to be set
            // before it, and readyRead then delivers decrypted data.
            socket->startServerEncryption();
        }
    }

private:
    QByteArray response(QByteArray const& path) const
    {
        QByteArray status = "200 OK";
        QByteArray headers;
        // Every path starts from the qualifying feed, and so does an unknown one with status 200.
        // A refusal in the tests is therefore due to the status, the redirect or the size, not to
        // the content.
        QByteArray body = feed({{"2.0", T}});
        if (path == "/missing") {
            status = "404 Not Found";
        } else if (path == "/redirect") {
            status = "302 Found";
            headers = "Location: " + redirect_to.toUtf8() + "\r\n";
        } else if (path == "/large") {
            // The comment's filler alone is as long as the limit, so the markup around it takes
            // the body over it. The qualifying item comes before the filler, where a reader that
            // stopped at the limit would already have seen it.
            body = feed({{"2.0", T}}, "<!--" + QByteArray(AutoUpdater::maximum_feed_size, 'x') + "-->\n");
        }
        // Content-Length is taken from the finished body, so it is right for all paths, the large
        // one included.
        return "HTTP/1.1 " + status +
               "\r\nContent-Type: application/xml\r\nContent-Length: " + QByteArray::number(body.size()) +
               "\r\nConnection: close\r\n" + headers + "\r\n" + body;
    }

    QSslCertificate certificate_;
    QSslKey key_;
};

// A self-signed certificate for localhost and its key, made by openssl in the folder.
bool make_certificate(QString const& folder, QString const& name, QSslCertificate& certificate, QSslKey& key)
{
    // On false the two output arguments may be unset or null and must not be used.
    QString const certificate_file = folder + "/" + name + ".pem";
    QString const key_file = folder + "/" + name + "-key.pem";
    QProcess openssl;
    // The -nodes option writes the key without a passphrase, so it can be loaded below without
    // one. The subjectAltName entry is what the client's host name check compares with localhost.
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                   key_file, "-out", certificate_file, "-days", "2", "-subj", "/CN=localhost", "-addext",
                   "subjectAltName=DNS:localhost"});
    // waitForFinished also returns false when openssl could not be started, so a machine without
    // it ends up here too.
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        return false;
    QFile certificate_pem(certificate_file);
    QFile key_pem(key_file);
    if (!certificate_pem.open(QIODevice::ReadOnly) || !key_pem.open(QIODevice::ReadOnly))
        return false;
    certificate = QSslCertificate(certificate_pem.readAll());
    // The algorithm has to match the elliptic curve key requested above, otherwise the key would
    // come out null.
    key = QSslKey(key_pem.readAll(), QSsl::Ec);
    return !certificate.isNull() && !key.isNull();
}

TEST_F(AutoUpdaterTest, OverHttpsOnlyAVerifiedCompleteReplyWithStatus200IsRead)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "this Qt has no TLS back end";
    // The certificates name localhost, so the feed's address must: a bare root file system
    // without /etc/hosts cannot resolve it.
    if (QHostInfo::fromName(QStringLiteral("localhost")).addresses().isEmpty())
        GTEST_SKIP() << "localhost does not resolve on this machine";
    QSslCertificate trusted_certificate;
    QSslKey trusted_key;
    QSslCertificate stranger_certificate;
    QSslKey stranger_key;
    ASSERT_TRUE(make_certificate(folder_.path(), QStringLiteral("trusted"), trusted_certificate, trusted_key));
    ASSERT_TRUE(make_certificate(folder_.path(), QStringLiteral("stranger"), stranger_certificate, stranger_key));
    // Only the test's own certificate is trusted, only in this process and only for this test.
    QSslConfiguration const saved = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = saved;
    // Replaces the whole list of authorities instead of adding to it, so the system's own
    // certificates do not count during this test.
    trusting.setCaCertificates({trusted_certificate});
    QSslConfiguration::setDefaultConfiguration(trusting);

    // The three servers differ in one respect each. The first presents the trusted certificate,
    // the second has none and speaks plain http, and the third has one made in the same way for
    // the same host name but missing from the trusted list, so only trust can make it fail.
    FeedServer server(trusted_certificate, trusted_key);
    FeedServer clear({}, {});
    FeedServer stranger(stranger_certificate, stranger_key);
    ASSERT_TRUE(server.isListening() && clear.isListening() && stranger.isListening());
    // The redirect leads to a feed that would qualify, so following it to http would show up as an
    // announced "2.0".
    server.redirect_to = clear.address(QStringLiteral("/feed"));

    struct Case {
        char const* name;
        QString address;
        QStringList announced;
    };
    // The first case proves that the set-up works; without it the empty results of the others
    // could come from a broken server.
    Case const cases[] = {
        {"status 200 with a qualifying feed", server.address(QStringLiteral("/feed")), {"2.0"}},
        {"status 404 with the same body", server.address(QStringLiteral("/missing")), {}},
        {"a redirect to http", server.address(QStringLiteral("/redirect")), {}},
        {"a body over 1 MiB", server.address(QStringLiteral("/large")), {}},
        {"a certificate not trusted", stranger.address(QStringLiteral("/feed")), {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        set_feed(c.address);
        EXPECT_EQ(check(), c.announced);
    }
    // The default configuration holds for the whole process, so it has to be put back for the
    // tests that follow.
    QSslConfiguration::setDefaultConfiguration(saved);
}

TEST(BlurBehindWidget, ReturnsAtOnceOffX11)
{
    // The checks below make sense only on a platform other than X11, so the test stops here if it
    // runs on another than expected.
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    QWidget window;
    blur_behind_widget(&window);
    // Null is accepted here as well, because the function returns before it uses the widget.
    blur_behind_widget(nullptr);
    // It did not even ask for a native window.
    EXPECT_FALSE(window.testAttribute(Qt::WA_WState_Created));
}

} // namespace
} // namespace Corvane::GUI
