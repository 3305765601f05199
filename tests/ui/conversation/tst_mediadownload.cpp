// Media download: the transfer overlay's rules, the one-shot downloader against
// a loopback server (a whole body, 404 with a body, no length, a body cut
// short, cancel, an unwritable file) and against hostile peers (lengths over
// the cap, bodies without end, drips, redirects to a second peer or to other
// schemes, chains of redirects up to the limit, relative redirects, interim
// answers of every code, interim heads without end, redirects with long bodies,
// certificates that are not trusted, bodies cut by a reset or a TLS cut,
// a close_notify with the connection held open, a body cut by an HTTP/2
// stream reset, compressed bodies, whole, cut inside their coding and in
// codings nobody can decode, chunk extensions without end, caching and HTTP
// proxies, answers framed every way, as raw bytes, the total time bound of
// any cap), and the
// helper's decision tree, folders, album saves and failures with the viewer it
// opens, with attachments that forge another message's file ID or carry names
// too long for a file system or holding control characters, and two windows
// downloading at once, also one attachment.
#include "CodedBodies.h"
#include "Http2Peer.h"
#include "MediaPeer.h"
#include "MirroredGeometry.h"
#include "SmartScreensTestWorld.h"
#include "SocksPeer.h"
#include "TlsEndPeer.h"
#include "TlsPeer.h"

#include "core/api/PLAppConfigurations.h"
#include "core/model/Asset.h"
#include "foundation/PhotoAlbums.h"
#include "foundation/StandardFolders.h"
#include "media/PLS3MediaUploader.h"
#include "platform/NotificationCenter.h"
#include "platform/PLMediaTransfer.h"
#include "platform/Sandbox.h"
#include "platform/ui/Button.h"
#include "platform/ui/MediaPlayer.h"
#include "platform/ui/testing/FakeMediaPlayer.h"
#include "smart/MessageLinkProcessing.h"
#include "ui/conversation/PLByteCountFormatter.h"
#include "ui/conversation/PLDownloadMediaType.h"
#include "ui/conversation/PLDownloadViewerController.h"
#include "ui/conversation/PLLinkDisplayHelper.h"
#include "ui/conversation/PLMediaDownloadHelper.h"
#include "ui/conversation/PLMediaDownloader.h"
#include "ui/conversation/PLUploadScreenView.h"

#include <QApplication>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QNetworkProxy>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <algorithm>

using namespace pelnix;
using namespace pelnix::test;
using platform::NotificationCenter;

namespace {

// Every notification of the download, in order, with its object.
class NotificationLog {
public:
    NotificationLog() {
        for (const char* name :
             {PLMediaDownloaderDidDownloadNotification, PLMediaDownloaderMediaSize,
              PLMediaDownloaderDidFinishDownloadingNotification,
              PLMediaDownloaderDidFailWithErrorNotification, PLMediaDownloaderCancelDownloadNotification})
            m_tokens << NotificationCenter::defaultCenter()->addObserver(
                QLatin1String(name), [this](const platform::Notification& note) {
                    names << note.name;
                    objects << note.object;
                    userInfos << note.userInfo;
                });
    }
    ~NotificationLog() {
        for (auto token : m_tokens)
            NotificationCenter::defaultCenter()->removeObserver(token);
    }
    int count(const char* name) const { return int(names.count(QLatin1String(name))); }

    QStringList names;
    QVariantList objects;
    QList<QVariantMap> userInfos;

private:
    QList<NotificationCenter::Token> m_tokens;
};

QByteArray jpeg(const QSize& size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return bytes;
}

// A second chat window of the same room, in a window of its own.
struct SecondWindow {
    explicit SecondWindow(const ChatRoom::Ptr& room) : window(std::make_unique<platform::ui::Window>()) {
        window->resize(320, 568);
        host = new ChatletHost;
        host->room = room;
        window->setRootViewController(new platform::ui::NavigationController(host));
        window->show();
        QCoreApplication::processEvents();
    }
    QStringList alertTexts() const {
        QStringList texts;
        for (auto* alert : window ? window->alerts() : QList<platform::ui::AlertView*>{})
            texts << alert->title() + QStringLiteral(" / ") + alert->message();
        return texts;
    }
    std::unique_ptr<platform::ui::Window> window;
    ChatletHost* host = nullptr;
};

bool hasControlCharacter(const QString& text) {
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029;
    });
}

// The test authority trusted by the host's default TLS configuration while it lives.
struct TrustedTestAuthority {
    TrustedTestAuthority() {
        QSslConfiguration trusting = before;
        trusting.addCaCertificate(TlsPeer::authority());
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    ~TrustedTestAuthority() { QSslConfiguration::setDefaultConfiguration(before); }
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
};

// Lets queued deliveries and the thread pool's writes come in.
void drain(int rounds = 20) {
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThreadPool::globalInstance()->waitForDone(50);
    }
}

// Counts the timer events of the objects it watches.
class WakeUpCounter : public QObject {
public:
    explicit WakeUpCounter(int* count) : m_count(count) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Timer)
            ++*m_count;
        return QObject::eventFilter(watched, event);
    }

private:
    int* m_count;
};

} // namespace

class TestMediaDownload : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        world = std::make_unique<SmartScreensWorld>();
        platform::ui::MediaPlayer::setMaker(
            [](QObject* parent) { return new platform::ui::FakeMediaPlayer(parent); });
        room = world->importRoom(QStringLiteral("room1"));
        message = world->importMessage(room, QStringLiteral("m1"), 1000, QStringLiteral("A picture"), kBob);
        QVERIFY(message);
        host = world->showHost(room);
        picture = jpeg(QSize(64, 48), QColor(200, 40, 40));
        // 300,000 letters of sixteen kinds: about half of them is left once compressed.
        QRandomGenerator letters(65);
        document.resize(300000);
        for (char& letter : document)
            letter = char('a' + letters.bounded(16));
        peer.routes[QStringLiteral("/pic.jpg")] = {200, picture, "image/jpeg"};
        peer.routes[QStringLiteral("/missing.jpg")] = {404, QByteArray("<html>not here</html>"), "text/html"};
        MediaPeer::Route noLength{200, picture, "image/jpeg"};
        noLength.withoutLength = true;
        peer.routes[QStringLiteral("/nolength.jpg")] = noLength;
        MediaPeer::Route cut{200, picture.left(100), "image/jpeg"};
        cut.announced = picture.size();
        peer.routes[QStringLiteral("/cut.jpg")] = cut;
        MediaPeer::Route held{200, QByteArray(1000, 'x'), "image/jpeg"};
        held.announced = 100000;
        held.hold = true;
        peer.routes[QStringLiteral("/held.jpg")] = held;
        peer.routes[QStringLiteral("/note.txt")] = {200, QByteArray("Minutes of Monday"), "text/plain"};

        // Hostile answers, here and on a second peer that redirects lead to.
        for (MediaPeer* at : {&peer, &elsewhere}) {
            MediaPeer::Route declared{200, QByteArray(), "video/webm"};
            declared.announced = 64 * 1024 * 1024;
            declared.stream = true;
            at->routes[QStringLiteral("/declared.webm")] = declared;
            MediaPeer::Route endless{200, QByteArray(), "video/webm"};
            endless.withoutLength = true;
            endless.stream = true;
            at->routes[QStringLiteral("/endless.webm")] = endless;
            MediaPeer::Route drip{200, QByteArray("d"), "video/webm"};
            drip.announced = 1000;
            drip.drip = true;
            at->routes[QStringLiteral("/drip.webm")] = drip;
            MediaPeer::Route refused{404, QByteArray(), "text/html"};
            refused.withoutLength = true;
            refused.stream = true;
            at->routes[QStringLiteral("/endless404.html")] = refused;
        }
        elsewhere.routes[QStringLiteral("/pic.jpg")] = {200, picture, "image/jpeg"};
        for (const char* path : {"/declared.webm", "/endless.webm", "/drip.webm", "/pic.jpg"})
            peer.routes[QStringLiteral("/away") + QLatin1String(path)].location =
                elsewhere.url(QLatin1String(path));
        peer.routes[QStringLiteral("/away/file")].location = QStringLiteral("file:///etc/passwd");
        peer.routes[QStringLiteral("/away/ftp")].location = QStringLiteral("ftp://127.0.0.1/x.jpg");
        peer.routes[QStringLiteral("/loop")].location = peer.url(QStringLiteral("/loop"));
        peer.routes[QStringLiteral("/big.bin")] = {200, QByteArray(4096, 'b'), "application/octet-stream"};
        // A quarter of a file at once, the rest once the test releases it.
        MediaPeer::Route gated{200, QByteArray(1000, 'a'), "text/plain"};
        gated.heldBack = QByteArray(3000, 'b');
        peer.routes[QStringLiteral("/gated.txt")] = gated;
        peer.routes[QStringLiteral("/tiny.txt")] = {200, QByteArray("8 bytes."), "text/plain"};
        MediaPeer::Route gatedPicture{200, picture.left(100), "image/jpeg"};
        gatedPicture.heldBack = picture.mid(100);
        peer.routes[QStringLiteral("/gated.jpg")] = gatedPicture;
        // Chains of redirects that change origin at every hop, each status a server may use, with and
        // without an interim answer first; "/hop/0" is the file.
        const int statuses[] = {301, 302, 303, 307, 308};
        for (const QString& chain : {QStringLiteral("/hop/"), QStringLiteral("/ihop/")}) {
            const bool interim = chain == QLatin1String("/ihop/");
            for (MediaPeer* at : {&peer, &elsewhere}) {
                MediaPeer* other = at == &peer ? &elsewhere : &peer;
                MediaPeer::Route file{200, picture, "image/jpeg"};
                file.interim = interim;
                at->routes[chain + QLatin1Char('0')] = file;
                for (int hop = 1; hop <= 6; ++hop) {
                    MediaPeer::Route redirect;
                    redirect.location = other->url(chain + QString::number(hop - 1));
                    redirect.redirectStatus = statuses[hop % 5];
                    redirect.interim = interim;
                    at->routes[chain + QString::number(hop)] = redirect;
                }
            }
        }
        // Relative places to go, each leading to the picture; and a chain of relative hops.
        const auto relative = [this](const QString& path, const QString& location) {
            peer.routes[path].location = location;
        };
        relative(QStringLiteral("/rel/root"), QStringLiteral("/pic.jpg"));
        relative(QStringLiteral("/rel/up/x"), QStringLiteral("../../pic.jpg"));
        relative(QStringLiteral("/rel/above"), QStringLiteral("../../../pic.jpg"));
        relative(QStringLiteral("/rel/sibling"), QStringLiteral("enc%2Fname.jpg"));
        relative(QStringLiteral("/rel/network"),
                 QStringLiteral("//127.0.0.1:%1/pic.jpg").arg(elsewhere.port()));
        peer.routes[QStringLiteral("/rel/empty")].location = QStringLiteral(" ");
        peer.routes[QStringLiteral("/rel/enc%2Fname.jpg")] = {200, picture, "image/jpeg"};
        for (int hop = 1; hop <= 6; ++hop)
            relative(QStringLiteral("/rhop/%1").arg(hop), QString::number(hop - 1));
        peer.routes[QStringLiteral("/rhop/0")] = {200, picture, "image/jpeg"};
        // The picture after interim answers of each code.
        for (int code : {100, 101, 102, 103, 150, 199}) {
            MediaPeer::Route file{200, picture, "image/jpeg"};
            file.interimCodes = {code};
            peer.routes[QStringLiteral("/interim/%1").arg(code)] = file;
        }
        MediaPeer::Route twice{200, picture, "image/jpeg"};
        twice.interimCodes = {100, 103, 103};
        peer.routes[QStringLiteral("/interim/three")] = twice;
        // Answers whose bytes are no part of the file.
        MediaPeer::Route heads;
        heads.endlessInterim = true;
        peer.routes[QStringLiteral("/heads")] = heads;
        MediaPeer::Route endlessRedirect;
        endlessRedirect.location = peer.url(QStringLiteral("/pic.jpg"));
        endlessRedirect.stream = true;
        peer.routes[QStringLiteral("/redirect/endless")] = endlessRedirect;
        MediaPeer::Route longRedirect = endlessRedirect;
        longRedirect.redirectStatus = 307;
        longRedirect.announced = qint64(2000) * 1024 * 1024;
        peer.routes[QStringLiteral("/redirect/long")] = longRedirect;
    }
    void cleanupTestCase() {
        platform::ui::MediaPlayer::setMaker({});
        world.reset();
    }
    void cleanup() {
        world->dismissAlerts();
        if (host->presentedViewController())
            host->dismissViewController(false);
        world->settle();
        delete helper;
        helper = nullptr;
        drain(3);
        if (const auto account = CurrentUserInfo::currentUserInfo()) {
            account->setSandBoxingEnabled(false);
            account->save();
        }
    }

    // ---- the overlay

    void overlayBarFollowsProgressAndLeavesAfterTheWhole() {
        QPointer<PLUploadScreenView> overlay = PLUploadScreenView::instance();
        overlay->setParent(host->view());
        overlay->setIsForDownloading(true);
        PLMultiMediaInfo info;
        info.fileName = QStringLiteral("F1.jpg");
        overlay->showUploadingMediaInfo(info);
        QCOMPARE(overlay->progressWidth(), 10.0);
        QCOMPARE(overlay->fileNameLabel()->text(), QStringLiteral("F1.jpg"));
        // No size yet: the label stays empty until one comes.
        QCOMPARE(overlay->fileSizeLabel()->text(), QString());
        auto* center = NotificationCenter::defaultCenter();
        center->post(QLatin1String(PLMediaDownloaderDidDownloadNotification), 0.5);
        QCOMPARE(overlay->progressWidth(), 130.0);
        QCOMPARE(overlay->progressView()->width(), 130);
        center->post(QLatin1String(PLMediaDownloaderMediaSize), 2048.0);
        QCOMPARE(overlay->fileSizeLabel()->text(), QStringLiteral("2 KB"));
        // The size is taken once.
        center->post(QLatin1String(PLMediaDownloaderMediaSize), 4096.0);
        QCOMPARE(overlay->fileSizeLabel()->text(), QStringLiteral("2 KB"));
        center->post(QLatin1String(PLMediaDownloaderDidDownloadNotification), 1.0);
        QCOMPARE(overlay->progressWidth(), 260.0);
        world->advance(199);
        QVERIFY(overlay && overlay->parentWidget() == host->view());
        world->advance(1);
        QVERIFY(!overlay || !overlay->parentWidget());
        drain(1);
        QVERIFY(!overlay);
    }

    void overlayShowsTheNameOnOneLineCutInTheMiddle_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("cut");
        QTest::addRow("a name that fits") << QStringLiteral("F1.jpg") << false;
        QTest::addRow("a file ID") << QStringLiteral("F6E0D337-4A1B-4C2D-9E8F-0123456789AB.jpg") << true;
        QTest::addRow("a right-to-left name")
            << QStringLiteral("\u05EA\u05DE\u05D5\u05E0\u05D5\u05EA-\u05D4\u05DB\u05E0\u05E1-"
                              "\u05D4\u05E9\u05E0\u05EA\u05D9-\u05E9\u05DC-\u05D4\u05E6\u05D5\u05D5\u05EA-"
                              "\u05D1\u05D7\u05D9\u05E4\u05D4.png")
            << true;
        QTest::addRow("a name with a line end")
            << QStringLiteral("minutes of the board meeting\nheld on Monday the 12th of March.txt") << true;
    }
    // However long, the name takes one line of the overlay's width: its start and its end show, with
    // an ellipsis between them; a name that fits shows as it is.
    void overlayShowsTheNameOnOneLineCutInTheMiddle() {
        QFETCH(QString, name);
        QFETCH(bool, cut);
        for (const bool downloading : {true, false}) {
            for (const bool modeFirst : {true, false}) {
                std::unique_ptr<PLUploadScreenView> overlay(PLUploadScreenView::instance());
                PLMultiMediaInfo info;
                info.fileName = name;
                if (modeFirst)
                    overlay->setIsForDownloading(downloading);
                overlay->showUploadingMediaInfo(info);
                if (!modeFirst)
                    overlay->setIsForDownloading(downloading);
                const platform::ui::Label* label = overlay->fileNameLabel();
                const QString shown = label->text();
                const QString where =
                    QStringLiteral("%1, mode set %2: \"%3\"")
                        .arg(downloading ? "download" : "upload", modeFirst ? "first" : "last", shown);
                QVERIFY2(QFontMetricsF(label->font()).horizontalAdvance(shown) <= label->width(),
                         qPrintable(where));
                QVERIFY2(!shown.contains(QLatin1Char('\n')), qPrintable(where));
                if (!cut) {
                    QCOMPARE(shown, name);
                    continue;
                }
                const qsizetype ellipsis = shown.indexOf(QChar(0x2026));
                QVERIFY2(ellipsis > 0 && ellipsis < shown.size() - 1, qPrintable(where));
                QString flat = name;
                flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
                QVERIFY2(flat.startsWith(shown.left(ellipsis)), qPrintable(where));
                QVERIFY2(flat.endsWith(shown.mid(ellipsis + 1)), qPrintable(where));
                // Most of the line is the name's.
                QVERIFY2(QFontMetricsF(label->font()).horizontalAdvance(shown) > label->width() * 0.8,
                         qPrintable(where));
            }
        }
    }

    void overlayCancelAnnouncesAndLeavesAtOnce_data() {
        QTest::addColumn<bool>("downloading");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("posted");
        QTest::addRow("download") << true << QStringLiteral("Cancel Download")
                                  << QString::fromLatin1(PLMediaDownloaderCancelDownloadNotification);
        QTest::addRow("upload") << false << QStringLiteral("Cancel Upload")
                                << QString::fromLatin1(PLS3MediaUploaderCancelUploadNotification);
    }
    void overlayCancelAnnouncesAndLeavesAtOnce() {
        QFETCH(bool, downloading);
        QFETCH(QString, title);
        QFETCH(QString, posted);
        QPointer<PLUploadScreenView> overlay = PLUploadScreenView::instance();
        overlay->setParent(host->view());
        overlay->setGeometry(host->view()->rect());
        overlay->show();
        overlay->setIsForDownloading(downloading);
        overlay->showUploadingMediaInfo({});
        QCOMPARE(overlay->cancelButton()->titleForState(platform::ui::Button::State::Normal), title);
        // Download mode gives the camera icon's place to the name; its right edge
        // stays.
        QCOMPARE(overlay->cameraIconImageView()->isVisibleTo(overlay), !downloading);
        const int right = overlay->fileNameLabel()->geometry().right();
        QCOMPARE(overlay->fileNameLabel()->x() < overlay->cameraIconImageView()->geometry().right(),
                 downloading);
        QCOMPARE(right, overlay->contentHolderView()->width() - 11);
        QStringList names;
        const auto token = NotificationCenter::defaultCenter()->addObserver(
            {}, [&names](const platform::Notification& note) { names << note.name; });
        QTest::mouseClick(overlay->cancelButton(), Qt::LeftButton);
        NotificationCenter::defaultCenter()->removeObserver(token);
        QCOMPARE(names, QStringList{posted});
        QVERIFY(!overlay || !overlay->parentWidget());
    }

    void overlayMirrorsRightToLeft_data() {
        QTest::addColumn<bool>("downloading");
        QTest::addColumn<test::Turned>("turned");
        QTest::addRow("upload, host right to left") << false << test::Turned::FromTheStart;
        QTest::addRow("download, host right to left") << true << test::Turned::FromTheStart;
        QTest::addRow("upload, program right to left") << false << test::Turned::Program;
        QTest::addRow("upload, turned while shown") << false << test::Turned::WhileShown;
        QTest::addRow("download, turned while shown") << true << test::Turned::WhileShown;
    }
    // Right to left the box's icon, name, size and bar lie where left to right puts them, mirrored in
    // the box: the bar grows from the right.
    void overlayMirrorsRightToLeft() {
        QFETCH(bool, downloading);
        QFETCH(test::Turned, turned);
        QWidget screen;
        screen.resize(400, 720);
        test::turnRightToLeft(turned, false, &screen);
        std::unique_ptr<PLUploadScreenView> overlay(PLUploadScreenView::instance());
        overlay->setIsForDownloading(downloading);
        overlay->setParent(&screen);
        PLMultiMediaInfo info;
        info.fileName = QStringLiteral("F1.jpg");
        overlay->showUploadingMediaInfo(info);
        NotificationCenter::defaultCenter()->post(QLatin1String(downloading
                                                                    ? PLMediaDownloaderDidDownloadNotification
                                                                    : PLS3MediaUploaderDidUploadNotification),
                                                  0.25);
        test::turnRightToLeft(turned, true, &screen);
        const QList<QWidget*> parts{overlay->cameraIconImageView(), overlay->fileNameLabel(),
                                    overlay->fileSizeLabel(), overlay->progressView()};
        const QList<QRect> rightToLeft = test::geometries(parts);
        test::turnBack(&screen);
        QCOMPARE(overlay->progressView()->geometry(), QRect(10, 66, 65, 6));
        QCOMPARE(rightToLeft, test::mirroredGeometries(parts));
    }

    void overlayCoversItsHostAtEverySize() {
        QWidget* screen = host->view();
        screen->resize(320, 568);
        // A part of the screen that comes to the front whenever the screen changes size, as the chat
        // window's input bar does.
        auto* part = new QWidget(screen);
        part->setGeometry(0, 500, 320, 68);
        part->show();
        struct RaisedOnResize : QObject {
            QWidget* part = nullptr;
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::Resize)
                    part->raise();
                return false;
            }
        } raising;
        raising.part = part;
        screen->installEventFilter(&raising);
        QPointer<PLUploadScreenView> overlay = PLUploadScreenView::instance();
        overlay->setParent(screen);
        overlay->setGeometry(screen->rect());
        overlay->show();
        overlay->raise();
        for (const QSize size : {QSize(1024, 768), QSize(400, 720), QSize(320, 568)}) {
            screen->resize(size);
            QCOMPARE(overlay->geometry(), screen->rect());
            // The box stays in the middle of what it covers, and nothing of the screen lies over it.
            QCOMPARE(overlay->contentHolderView()->geometry().center(), overlay->rect().center());
            QTRY_COMPARE(screen->children().last(), static_cast<QObject*>(overlay.data()));
        }
        screen->removeEventFilter(&raising);
        delete part;
        // Moved to another view, it follows that one and no longer the first.
        QWidget other;
        other.resize(600, 400);
        other.show();
        overlay->setParent(&other);
        other.resize(700, 500);
        screen->resize(1024, 768);
        QCOMPARE(overlay->geometry(), other.rect());
        overlay->cleanUp();
    }

    void uploadModeFollowsTheUploader() {
        QPointer<PLUploadScreenView> overlay = PLUploadScreenView::instance();
        overlay->setParent(host->view());
        overlay->showUploadingMediaInfo({});
        NotificationCenter::defaultCenter()->post(QLatin1String(PLMediaDownloaderDidDownloadNotification),
                                                  0.9);
        QCOMPARE(overlay->progressWidth(), 10.0);
        NotificationCenter::defaultCenter()->post(QLatin1String(PLS3MediaUploaderDidUploadNotification),
                                                  0.25);
        QCOMPARE(overlay->progressWidth(), 65.0);
        overlay->cleanUp();
    }

    void byteCountsReadAsPeopleReadThem_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("binary");
        QTest::addColumn<QString>("expected");
        QTest::addRow("zero") << qint64(0) << true << QStringLiteral("Zero KB");
        QTest::addRow("one byte") << qint64(1) << true << QStringLiteral("1 byte");
        QTest::addRow("bytes") << qint64(512) << true << QStringLiteral("512 bytes");
        QTest::addRow("two kilobytes") << qint64(2048) << true << QStringLiteral("2 KB");
        QTest::addRow("KB has no digits") << qint64(1500) << true << QStringLiteral("1 KB");
        QTest::addRow("one and a half MB") << qint64(1536 * 1024) << true << QStringLiteral("1.5 MB");
        QTest::addRow("whole MB drops zeros") << qint64(1024 * 1024) << true << QStringLiteral("1 MB");
        QTest::addRow("rounds up into MB") << qint64(1024 * 1024 - 10) << true << QStringLiteral("1 MB");
        QTest::addRow("GB two digits") << qint64(3489660928) << true << QStringLiteral("3.25 GB");
        QTest::addRow("decimal KB") << qint64(2000) << false << QStringLiteral("2 KB");
        QTest::addRow("decimal 2048") << qint64(2048) << false << QStringLiteral("2 KB");
        QTest::addRow("decimal MB") << qint64(2500000) << false << QStringLiteral("2.5 MB");
    }
    void byteCountsReadAsPeopleReadThem() {
        QFETCH(qint64, bytes);
        QFETCH(bool, binary);
        QFETCH(QString, expected);
        QCOMPARE(PLByteCountFormatter::stringFromByteCount(bytes, binary
                                                                      ? PLByteCountFormatter::Style::Binary
                                                                      : PLByteCountFormatter::Style::Decimal),
                 expected);
    }

    void mediaKindComesFromAnywhereInTheMimeType_data() {
        QTest::addColumn<QString>("mime");
        QTest::addColumn<int>("kind");
        QTest::addRow("jpeg") << QStringLiteral("image/jpeg") << int(PLDownloadMediaTypeImage);
        QTest::addRow("image inside")
            << QStringLiteral("application/x-image-set") << int(PLDownloadMediaTypeImage);
        QTest::addRow("image before video") << QStringLiteral("video/image") << int(PLDownloadMediaTypeImage);
        QTest::addRow("webm") << QStringLiteral("video/webm") << int(PLDownloadMediaTypeVideo);
        QTest::addRow("audio") << QStringLiteral("audio/ogg") << int(PLDownloadMediaTypeAudio);
        QTest::addRow("case counts") << QStringLiteral("IMAGE/PNG") << int(PLDownloadMediaTypeDocument);
        QTest::addRow("pdf") << QStringLiteral("application/pdf") << int(PLDownloadMediaTypeDocument);
        QTest::addRow("none") << QString() << int(PLDownloadMediaTypeDocument);
    }
    void mediaKindComesFromAnywhereInTheMimeType() {
        QFETCH(QString, mime);
        QFETCH(int, kind);
        QCOMPARE(int(getCurrentMediaTypeWithMimeType(mime)), kind);
    }

    // ---- the downloader

    void downloaderWritesTheWholeBodyAndPostsProgress() {
        NotificationLog log;
        const QString target = scratch.filePath(QStringLiteral("whole.jpg"));
        PLMediaDownloader downloader;
        downloader.setMediaURLString(peer.url(QStringLiteral("/pic.jpg")));
        downloader.setFilePathURLToBeSaved(QUrl::fromLocalFile(target));
        downloader.startDownloading();
        QTRY_COMPARE(log.count(PLMediaDownloaderDidFinishDownloadingNotification), 1);
        QVERIFY(log.count(PLMediaDownloaderDidDownloadNotification) >= 1);
        // Each progress is followed by the expected size.
        const int last = int(log.names.lastIndexOf(QLatin1String(PLMediaDownloaderDidDownloadNotification)));
        QCOMPARE(log.objects[last].toDouble(), 1.0);
        QCOMPARE(log.names[last + 1], QString::fromLatin1(PLMediaDownloaderMediaSize));
        QCOMPARE(log.objects[last + 1].toDouble(), double(picture.size()));
        QCOMPARE(log.names.last(), QString::fromLatin1(PLMediaDownloaderDidFinishDownloadingNotification));
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), picture);
    }

    void downloaderFailuresPostTheFailureAndLeaveNoFile_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("unwritable");
        QTest::addRow("404 with a body") << QStringLiteral("/missing.jpg") << false;
        QTest::addRow("body cut short") << QStringLiteral("/cut.jpg") << false;
        QTest::addRow("file cannot be written") << QStringLiteral("/pic.jpg") << true;
    }
    void downloaderFailuresPostTheFailureAndLeaveNoFile() {
        QFETCH(QString, path);
        QFETCH(bool, unwritable);
        NotificationLog log;
        const QString target = unwritable ? scratch.filePath(QStringLiteral("no/such/folder/x.jpg"))
                                          : scratch.filePath(QStringLiteral("failed.jpg"));
        PLMediaDownloader downloader;
        downloader.setMediaURLString(peer.url(path));
        downloader.setFilePathURLToBeSaved(QUrl::fromLocalFile(target));
        downloader.startDownloading();
        QTRY_COMPARE(log.count(PLMediaDownloaderDidFailWithErrorNotification), 1);
        drain(3);
        QCOMPARE(log.count(PLMediaDownloaderDidFinishDownloadingNotification), 0);
        QVERIFY(!QFileInfo::exists(target));
    }

    void downloaderWithoutLengthPostsNoProgressYetWrites() {
        NotificationLog log;
        const QString target = scratch.filePath(QStringLiteral("nolength.jpg"));
        PLMediaDownloader downloader;
        downloader.setMediaURLString(peer.url(QStringLiteral("/nolength.jpg")));
        downloader.setFilePathURLToBeSaved(QUrl::fromLocalFile(target));
        downloader.startDownloading();
        QTRY_COMPARE(log.count(PLMediaDownloaderDidFinishDownloadingNotification), 1);
        QCOMPARE(log.names,
                 QStringList{QString::fromLatin1(PLMediaDownloaderDidFinishDownloadingNotification)});
        QCOMPARE(QFileInfo(target).size(), qint64(picture.size()));
    }

    void downloaderCancelledPostsNothingMore() {
        NotificationLog log;
        const QString target = scratch.filePath(QStringLiteral("held.jpg"));
        PLMediaDownloader downloader;
        downloader.setMediaURLString(peer.url(QStringLiteral("/held.jpg")));
        downloader.setFilePathURLToBeSaved(QUrl::fromLocalFile(target));
        downloader.startDownloading();
        QTRY_VERIFY(log.count(PLMediaDownloaderDidDownloadNotification) >= 1);
        QVERIFY(log.objects.first().toDouble() < 0.05);
        downloader.cancelDownloading();
        const int seen = int(log.names.size());
        drain();
        QCOMPARE(log.names.size(), seen);
        QVERIFY(!downloader.isRunning());
        QVERIFY(!QFileInfo::exists(target));
    }

    // Whatever a peer answers, the download ends within its bounds: no body past
    // the cap is read, a non-200 answer's body is not read, a drip ends at the
    // first window, each redirect hop is checked and the final answer is held to
    // the same bounds; nothing of it is left on disk.
    void hostileAnswersEndWithinTheBounds_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("progress");
        QTest::addRow("declared over the cap") << QStringLiteral("/declared.webm") << false;
        QTest::addRow("endless without a length") << QStringLiteral("/endless.webm") << false;
        QTest::addRow("drip") << QStringLiteral("/drip.webm") << true;
        QTest::addRow("404 with an endless body") << QStringLiteral("/endless404.html") << false;
        QTest::addRow("redirect, declared over the cap") << QStringLiteral("/away/declared.webm") << false;
        QTest::addRow("redirect, endless") << QStringLiteral("/away/endless.webm") << false;
        QTest::addRow("redirect, drip") << QStringLiteral("/away/drip.webm") << true;
        QTest::addRow("redirect to a file") << QStringLiteral("/away/file") << false;
        QTest::addRow("redirect to another scheme") << QStringLiteral("/away/ftp") << false;
        QTest::addRow("redirect loop") << QStringLiteral("/loop") << false;
    }
    void hostileAnswersEndWithinTheBounds() {
        QFETCH(QString, path);
        QFETCH(bool, progress);
        peer.streamed.clear();
        elsewhere.streamed.clear();
        NotificationLog log;
        QTemporaryDir folder;
        const QString target = QDir(folder.path()).filePath(QStringLiteral("hostile.webm"));
        PLMediaDownloader downloader;
        start(downloader, peer.url(path), QUrl::fromLocalFile(target), hostileLimits());
        QTRY_COMPARE(log.count(PLMediaDownloaderDidFailWithErrorNotification), 1);
        QCOMPARE(log.count(PLMediaDownloaderDidFinishDownloadingNotification), 0);
        // Refused from its head, nothing of the body was taken as progress.
        if (!progress)
            QCOMPARE(log.count(PLMediaDownloaderDidDownloadNotification), 0);
        QVERIFY(!downloader.isRunning());
        // The transfer's thread lets go of its temporary file as it ends.
        QTRY_COMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        // What the peers sent stayed a small part of what they had to give.
        const QString file = path.section(QLatin1Char('/'), -1);
        for (MediaPeer* at : {&peer, &elsewhere})
            QVERIFY2(at->streamed.value(QLatin1Char('/') + file) < at->endlessLimit / 4,
                     qPrintable(QString::number(at->streamed.value(QLatin1Char('/') + file))));
    }

    // A redirect to another origin is followed (storage services hand out their
    // objects that way).
    void aRedirectToAnotherOriginIsFollowed() {
        NotificationLog log;
        const QString target = scratch.filePath(QStringLiteral("away.jpg"));
        PLMediaDownloader::Limits limits = hostileLimits();
        // No window short enough to fail a busy machine's legitimate transfer.
        limits.rateWindowMs = PLMediaDownloader::Limits().rateWindowMs;
        PLMediaDownloader downloader;
        start(downloader, peer.url(QStringLiteral("/away/pic.jpg")), QUrl::fromLocalFile(target), limits);
        QTRY_COMPARE(log.count(PLMediaDownloaderDidFinishDownloadingNotification), 1);
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), picture);
        QCOMPARE(elsewhere.hits.value(QStringLiteral("/pic.jpg")), 1);
    }

    // The cap holds to the byte of the file as it is kept: a body of exactly the cap is kept, one byte
    // more is not, whether it travels as it is or coded (an incompressible file grows in its coding),
    // with its length or without; a refusal names the cap.
    void theCapHoldsToTheByte_data() {
        QTest::addColumn<QByteArray>("coding");
        QTest::addColumn<qint64>("cap");
        QTest::addColumn<bool>("withoutLength");
        QTest::addColumn<bool>("kept");
        for (const char* coding : {"identity", "gzip", "deflate", "br", "zstd"}) {
            QTest::addRow("%s, declared, at the cap", coding)
                << QByteArray(coding) << qint64(4096) << false << true;
            QTest::addRow("%s, declared, one over", coding)
                << QByteArray(coding) << qint64(4095) << false << false;
            QTest::addRow("%s, no length, at the cap", coding)
                << QByteArray(coding) << qint64(4096) << true << true;
            QTest::addRow("%s, no length, one over", coding)
                << QByteArray(coding) << qint64(4095) << true << false;
        }
    }
    void theCapHoldsToTheByte() {
        QFETCH(QByteArray, coding);
        QFETCH(qint64, cap);
        QFETCH(bool, withoutLength);
        QFETCH(bool, kept);
        QByteArray file(4096, Qt::Uninitialized);
        QRandomGenerator noise(4096);
        noise.fillRange(reinterpret_cast<quint32*>(file.data()), file.size() / 4);
        MediaPeer::Route route{200, codedAs(coding, file), "application/octet-stream"};
        route.withoutLength = withoutLength;
        if (coding != "identity") {
            route.headers = "Content-Encoding: " + coding + "\r\n";
            QVERIFY(route.body.size() > file.size());
        }
        peer.routes[QStringLiteral("/capped.bin")] = route;
        NotificationLog log;
        QTemporaryDir folder;
        const QString target = QDir(folder.path()).filePath(QStringLiteral("capped.bin"));
        PLMediaDownloader::Limits limits = hostileLimits();
        limits.maxBytes = cap;
        limits.rateWindowMs = PLMediaDownloader::Limits().rateWindowMs;
        PLMediaDownloader downloader;
        start(downloader, peer.url(QStringLiteral("/capped.bin")), QUrl::fromLocalFile(target), limits);
        QTRY_COMPARE(log.count(PLMediaDownloaderDidFinishDownloadingNotification) +
                         log.count(PLMediaDownloaderDidFailWithErrorNotification),
                     1);
        QCOMPARE(log.count(PLMediaDownloaderDidFinishDownloadingNotification), int(kept));
        if (!kept)
            QCOMPARE(log.userInfos.last().value(QLatin1String(PLMediaDownloaderErrorKey)).toString(),
                     QStringLiteral("the file is larger than the 4095 bytes allowed"));
        QFile written(target);
        QCOMPARE(written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray(),
                 kept ? file : QByteArray());
        QTRY_COMPARE(QDir(folder.path()).entryList(QDir::Files).size(), int(kept));
    }

    // The total time bound is as long as the cap takes at the minimum rate, and two windows, computed
    // without overflow and saturated where it does not fit: a host's cap of "no limit" leaves downloads
    // the longest bound, never a wrapped one of milliseconds or minutes.
    void theTotalTimeBoundFollowsTheCapAndSaturates_data() {
        QTest::addColumn<qint64>("cap");
        QTest::addColumn<qint64>("minBytesPerSecond");
        QTest::addColumn<qint64>("totalMs");
        constexpr qint64 kMost = std::numeric_limits<qint64>::max();
        QTest::addRow("default") << PLMediaTransfer::Limits().maxBytes << qint64(16384) << qint64(32888000);
        QTest::addRow("10^16 bytes") << qint64(10'000'000'000'000'000) << qint64(16384)
                                     << qint64(610'351'562'620'000);
        QTest::addRow("INT64_MAX bytes") << kMost << qint64(16384) << qint64(562'949'953'421'431'999);
        QTest::addRow("INT64_MAX bytes at a byte a second") << kMost << qint64(1) << kMost;
        QTest::addRow("10^16 bytes at a rate of INT64_MAX")
            << qint64(10'000'000'000'000'000) << kMost << qint64(120'001);
    }
    void theTotalTimeBoundFollowsTheCapAndSaturates() {
        QFETCH(qint64, cap);
        QFETCH(qint64, minBytesPerSecond);
        QFETCH(qint64, totalMs);
        PLMediaTransfer::Limits limits;
        limits.maxBytes = cap;
        limits.minBytesPerSecond = minBytesPerSecond;
        QCOMPARE(limits.totalMs(), totalMs);
        // A download that takes a while arrives within that bound.
        limits.minBytesPerSecond = PLMediaTransfer::Limits().minBytesPerSecond;
        MediaPeer::Route paced{200, QByteArray(4000, 'p'), "application/octet-stream"};
        paced.bytesPer50ms = 1000;
        peer.routes[QStringLiteral("/paced.bin")] = paced;
        QString error;
        QCOMPARE(fetched(peer.url(QStringLiteral("/paced.bin")), limits, 10000, &error), paced.body);
    }

    // Which addresses a download may ask, first or after a redirect.
    void addressesADownloadMayAsk_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("plainHttp");
        QTest::addColumn<bool>("allowed");
        QTest::addRow("https") << "https://files.example/a.jpg" << QString() << false << true;
        QTest::addRow("http, allowed") << "http://files.example/a.jpg" << QString() << true << true;
        QTest::addRow("http, not allowed") << "http://files.example/a.jpg" << QString() << false << false;
        QTest::addRow("https to http") << "http://files.example/a.jpg"
                                       << "https://a.example/" << true << false;
        QTest::addRow("http to https") << "https://files.example/a.jpg"
                                       << "http://a.example/" << true << true;
        QTest::addRow("upper-case scheme") << "HTTPS://files.example/a.jpg" << QString() << false << true;
        QTest::addRow("file") << "file:///etc/passwd" << QString() << true << false;
        QTest::addRow("ftp") << "ftp://files.example/a.jpg" << QString() << true << false;
        QTest::addRow("data") << "data:image/png;base64,AAAA" << QString() << true << false;
        QTest::addRow("no host") << "https:///a.jpg" << QString() << true << false;
        QTest::addRow("empty") << QString() << QString() << true << false;
    }
    void addressesADownloadMayAsk() {
        QFETCH(QString, url);
        QFETCH(QString, from);
        QFETCH(bool, plainHttp);
        QFETCH(bool, allowed);
        PLMediaTransfer::Limits limits;
        limits.allowPlainHttp = plainHttp;
        QCOMPARE(PLMediaTransfer::isAllowedAddress(QUrl(url), limits, QUrl(from)), allowed);
    }

    // Plain http where it is not allowed fails without a request.
    void plainHttpWhereNotAllowedAsksNothing() {
        NotificationLog log;
        const int hits = peer.totalHits();
        PLMediaDownloader::Limits limits = hostileLimits();
        limits.allowPlainHttp = false;
        PLMediaDownloader downloader;
        start(downloader, peer.url(QStringLiteral("/pic.jpg")),
              QUrl::fromLocalFile(scratch.filePath(QStringLiteral("no.jpg"))), limits);
        QTRY_COMPARE(log.count(PLMediaDownloaderDidFailWithErrorNotification), 1);
        drain(3);
        QCOMPARE(peer.totalHits(), hits);
    }

    // ---- the helper

    void sandboxedPictureStaysInTheRoomFolderAndOpens() {
        setSandboxing(true);
        const QVariantMap info =
            media(QStringLiteral("/pic.jpg"), QStringLiteral("P1"), QStringLiteral("a.jpg"),
                  QStringLiteral("image/jpeg"), QStringLiteral("Lake"));
        start(info);
        QVERIFY(helper->isDownloading());
        QVERIFY(world->navigation->isNavigationBarHidden());
        QPointer<PLUploadScreenView> overlay = helper->downloadScreenView();
        QVERIFY(overlay && overlay->parentWidget() == host->view());
        QCOMPARE(overlay->fileNameLabel()->text(), QStringLiteral("P1.jpg"));
        auto* viewer = awaitViewer();
        const QString expected = ownFile(info);
        QCOMPARE(viewer->currentPathString(), expected);
        QCOMPARE(viewer->currentCaption(), QStringLiteral("Lake"));
        QVERIFY(!helper->isDownloading());
        QVERIFY(!world->navigation->isNavigationBarHidden());
        QCOMPARE(Asset::assetWithRemoteURL(info.value("fileUrl").toString())->localURL(), expected);
        QTRY_VERIFY(!viewer->currentImage().isNull());
        // The overlay left 0.2 s after the whole arrived.
        world->advance(PLUploadScreenView::kRemoveDelayMs);
        drain(2);
        QVERIFY(!overlay);
    }

    void albumKeepsPicturesWhenSandboxingIsOff() {
        const QVariantMap info = media(QStringLiteral("/pic.jpg"), QStringLiteral("P2"),
                                       QStringLiteral("b.jpeg"), QStringLiteral("image/jpeg"));
        const QString hitKey = QStringLiteral("/pic.jpg?id=P2");
        const int hitsBefore = peer.hits.value(hitKey);
        start(info);
        auto* viewer = awaitViewer();
        const auto asset = Asset::assetWithRemoteURL(info.value("fileUrl").toString());
        const QUrl album(asset->localURL());
        QVERIFY2(album.isLocalFile(), qPrintable(asset->localURL()));
        QVERIFY(album.toLocalFile().startsWith(QDir(platform::Sandbox::root()).filePath("Pictures")));
        QVERIFY(QFileInfo(album.toLocalFile()).isFile());
        QCOMPARE(viewer->currentPathString(), asset->localURL());
        QVERIFY(QDir(helper->photoAlbums()->picturesRoot()).exists(QStringLiteral("Pelnix_Images")));
        // The room folder's download was deleted once the album had it.
        QVERIFY(!QFileInfo::exists(ownFile(info)));
        QTRY_VERIFY(!viewer->currentImage().isNull());
        QCOMPARE(peer.hits.value(hitKey), hitsBefore + 1);

        // Opened again: from the album, with no request.
        host->dismissViewController(false);
        world->settle();
        helper->downloadMediaFromURL(info.value("fileUrl").toString(), room, info, host);
        QVERIFY(!helper->isDownloading());
        QVERIFY(qobject_cast<PLDownloadViewerController*>(host->presentedViewController()));
        QCOMPARE(peer.hits.value(hitKey), hitsBefore + 1);

        // The user deleted it from the album: downloaded and filed again.
        host->dismissViewController(false);
        world->settle();
        QVERIFY(QFile::remove(album.toLocalFile()));
        start(info);
        awaitViewer();
        QCOMPARE(peer.hits.value(hitKey), hitsBefore + 2);
        QVERIFY(QUrl(Asset::assetWithRemoteURL(info.value("fileUrl").toString())->localURL()).isLocalFile());
    }

    // The same picture opened in two windows at once, with the album in use: both windows show it,
    // and the album holds it once, as do the saved photos.
    void oneAttachmentInTwoWindowsIsFiledOnce() {
        const QVariantMap info = media(QStringLiteral("/gated.jpg"), QStringLiteral("TWICE"),
                                       QStringLiteral("t.jpg"), QStringLiteral("image/jpeg"));
        const QString pictures = QDir(platform::Sandbox::root()).filePath(QStringLiteral("Pictures"));
        const auto files = [](const QString& folder) { return QDir(folder).entryList(QDir::Files).size(); };
        const QString album = QDir(pictures).filePath(QStringLiteral("Pelnix_Images"));
        const qsizetype saved = files(pictures);
        const qsizetype filed = files(album);
        SecondWindow b(room);
        PLMediaDownloadHelper helperB;
        start(info);
        helperB.setMessage(message);
        helperB.downloadMediaFromURL(info.value("fileUrl").toString(), room, info, b.host);
        QVERIFY(helper->isDownloading() && helperB.isDownloading());
        QTRY_VERIFY(helper->downloadScreenView()->progressWidth() > PLUploadScreenView::kStartBarWidth &&
                    helperB.downloadScreenView()->progressWidth() > PLUploadScreenView::kStartBarWidth);
        peer.release(QStringLiteral("/gated.jpg"));
        auto* viewerA = awaitViewer();
        auto* viewerB = awaitViewer(b.host);
        QVERIFY(viewerA && viewerB);
        drain();
        QCOMPARE(files(album), filed + 1);
        QCOMPARE(files(pictures), saved + 1);
        const QString localURL = Asset::assetWithRemoteURL(info.value("fileUrl").toString())->localURL();
        QVERIFY2(QFileInfo(QUrl(localURL).toLocalFile()).isFile() &&
                     QUrl(localURL).toLocalFile().startsWith(pictures + QLatin1Char('/')),
                 qPrintable(localURL));
        QCOMPARE(viewerA->currentPathString(), localURL);
        QCOMPARE(viewerB->currentPathString(), localURL);
        QVERIFY(!QFileInfo::exists(ownFile(info)));
        QCOMPARE(world->alertTexts() + b.alertTexts(), QStringList());
    }

    // The album cannot take the picture (its folder's name is taken by a file):
    // the room folder's copy is kept, recorded and shown rather than leaving the
    // tap unanswered.
    void aPictureTheAlbumRefusesOpensFromTheRoomFolder() {
        const QString pictures = QDir(platform::Sandbox::root()).filePath(QStringLiteral("Pictures"));
        QDir(pictures).removeRecursively();
        QFile plug(pictures);
        QVERIFY(plug.open(QIODevice::WriteOnly));
        plug.close();
        const QVariantMap info = media(QStringLiteral("/pic.jpg"), QStringLiteral("R1"),
                                       QStringLiteral("r.jpg"), QStringLiteral("image/jpeg"));
        start(info);
        auto* viewer = awaitViewer();
        QVERIFY(viewer);
        QCOMPARE(viewer->currentPathString(), ownFile(info));
        QCOMPARE(Asset::assetWithRemoteURL(info.value("fileUrl").toString())->localURL(), ownFile(info));
        QVERIFY(QFileInfo(ownFile(info)).isFile());
        QVERIFY(QFile::remove(pictures));
    }

    void alreadyDownloadedAudioOpensWithoutARequest() {
        const QString remote = peer.url(QStringLiteral("/a1.ogg"));
        const QVariantMap info{
            {"fileUrl", remote}, {"fileId", "A1"}, {"fileName", "memo.ogg"}, {"fileMime", "audio/ogg"}};
        const QString path = ownFile(info);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("OggS");
        file.close();
        Asset::addAssetWithRemoteURL(remote, path, message);
        helper = new PLMediaDownloadHelper;
        helper->setMessage(message);
        helper->downloadMediaFromURL(remote, room, info, host);
        auto* viewer = qobject_cast<PLDownloadViewerController*>(host->presentedViewController());
        QVERIFY(viewer);
        QCOMPARE(viewer->currentType(), PLDownloadMediaTypeAudio);
        QCOMPARE(viewer->currentPathString(), path);
        QCOMPARE(peer.hits.value(QStringLiteral("/a1.ogg")), 0);
    }

    // Carol's message reuses the file ID of Bob's report with a file of her own:
    // each message shows its own download, and Bob's copy is neither replaced nor
    // fetched again.
    void aForgedAttachmentNeverReplacesAnotherMembersCopy() {
        setSandboxing(true);
        peer.routes[QStringLiteral("/report.pdf")] = {200, QByteArray("Bob's report"), "text/plain"};
        peer.routes[QStringLiteral("/forged.pdf")] = {200, QByteArray("Carol's forgery"), "text/plain"};
        const auto forgery =
            world->importMessage(room, QStringLiteral("m-forged"), 2000, QStringLiteral("A file"), kCarol);
        const QVariantMap report = media(QStringLiteral("/report.pdf"), QStringLiteral("REPORT"),
                                         QStringLiteral("report.txt"), QStringLiteral("text/plain"));
        QVariantMap forged = report;
        forged.insert("fileUrl", peer.url(QStringLiteral("/forged.pdf")));
        QCOMPARE(shownBytes(message, report), QByteArray("Bob's report"));
        QCOMPARE(shownBytes(forgery, forged), QByteArray("Carol's forgery"));
        const int hits = peer.hits.value(QStringLiteral("/report.pdf?id=REPORT"));
        QCOMPARE(shownBytes(message, report), QByteArray("Bob's report"));
        QCOMPARE(peer.hits.value(QStringLiteral("/report.pdf?id=REPORT")), hits);
        QVERIFY(ownFile(report) != ownFile(forged, forgery));
    }

    // A copy kept under the file ID alone (an earlier layout that another
    // message's download could replace) is not taken as the message's own: the
    // attachment is fetched again.
    void aCopyUnderTheFileIdAloneIsFetchedAgain() {
        setSandboxing(true);
        peer.routes[QStringLiteral("/minutes.txt")] = {200, QByteArray("The real minutes"), "text/plain"};
        const QVariantMap info = media(QStringLiteral("/minutes.txt"), QStringLiteral("OLD1"),
                                       QStringLiteral("minutes.txt"), QStringLiteral("text/plain"));
        const QString legacy =
            QDir(StandardFolders::publicDataPath()).filePath(QStringLiteral("room1/OLD1.txt"));
        QDir().mkpath(QFileInfo(legacy).absolutePath());
        QFile file(legacy);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Someone else's bytes");
        file.close();
        Asset::addAssetWithRemoteURL(info.value("fileUrl").toString(), legacy, message);
        QCOMPARE(shownBytes(message, info), QByteArray("The real minutes"));
        QCOMPARE(peer.hits.value(QStringLiteral("/minutes.txt?id=OLD1")), 1);
        // The earlier file is left as it was.
        QVERIFY(QFileInfo(legacy).isFile());
    }

    // Names too long for a file system are no reason to fail, and are found out
    // before any request: the copy is kept under a short name of its own.
    void longNamesAreKeptUnderAShortName_data() {
        QTest::addColumn<QString>("fileId");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("extension");
        QTest::addRow("300-character file ID") << QString(300, QLatin1Char('i')) << "memo.txt"
                                               << "txt";
        QTest::addRow("300-character name without a dot") << "LONG2" << QString(300, QLatin1Char('n')) << "";
        QTest::addRow("300-character extension") << "LONG3"
                                                 << "memo." + QString(300, QLatin1Char('e')) << "";
        QTest::addRow("extension at its bound")
            << "LONG4"
            << "memo." + QString(16, QLatin1Char('e')) << QString(16, QLatin1Char('e'));
        QTest::addRow("extension with a space") << "LONG5"
                                                << "memo.t xt"
                                                << "";
    }
    void longNamesAreKeptUnderAShortName() {
        QFETCH(QString, fileId);
        QFETCH(QString, fileName);
        QFETCH(QString, extension);
        setSandboxing(true);
        const QVariantMap info =
            media(QStringLiteral("/note.txt"), fileId, fileName, QStringLiteral("text/plain"));
        QCOMPARE(shownBytes(message, info), QByteArray("Minutes of Monday"));
        QCOMPARE(world->alertTexts(), QStringList());
        QCOMPARE(peer.hits.value(QStringLiteral("/note.txt?id=") + fileId), 1);
        const QString stored = PLMediaDownloadHelper::storedFileName(message, info);
        QCOMPARE(QFileInfo(stored).suffix(), extension);
        QVERIFY(stored.size() <=
                PLMediaDownloadHelper::kStoredNameHexDigits + 1 + PLMediaDownloadHelper::kMaxExtensionLength);
    }

    // A name whose directional control would make its extension read otherwise shows the control.
    void aNameHidingItsExtensionShowsItsControl() {
        setSandboxing(true);
        const QVariantMap info = media(QStringLiteral("/note.txt"), QStringLiteral("RTL1"),
                                       QStringLiteral("memo.") + QChar(0x202E) + QStringLiteral("txt"),
                                       QStringLiteral("text/plain"));
        start(info);
        QPointer<PLUploadScreenView> overlay = helper->downloadScreenView();
        QVERIFY(overlay);
        QCOMPARE(overlay->fileNameLabel()->text(), QStringLiteral("RTL1.\uFFFDtxt"));
        QVERIFY(awaitViewer());
        host->dismissViewController(false);
        world->settle();
    }

    // The configured cap holds for the helper's downloads: refused with the
    // failure alert, and nothing of the file is left in the room's folder.
    void aFileOverTheConfiguredCapAlerts() {
        setSandboxing(true);
        auto* configuration = PLAppConfigurations::currentConfiguration();
        const QVariant saved = configuration->property("downloadSizeLimit");
        configuration->setProperty("downloadSizeLimit", quint64(4095));
        const QStringList before = documentsListing();
        const QVariantMap info = media(QStringLiteral("/big.bin"), QStringLiteral("BIG1"),
                                       QStringLiteral("big.bin"), QStringLiteral("application/zip"));
        start(info);
        QTRY_COMPARE(world->alertTexts(), QStringList{QStringLiteral(" / Error downloading file")});
        configuration->setProperty("downloadSizeLimit", saved);
        QVERIFY(!helper->isDownloading());
        QVERIFY(!QFileInfo::exists(ownFile(info)));
        QTRY_COMPARE(documentsListing(), before);
    }

    void documentWithoutLengthOpensAndTheOverlayGoes() {
        setSandboxing(true);
        start(media(QStringLiteral("/note.txt"), QStringLiteral("D1"), QStringLiteral("minutes.txt"),
                    QStringLiteral("text/plain")));
        QPointer<PLUploadScreenView> overlay = helper->downloadScreenView();
        // Served with a length: check the same road with none.
        peer.routes[QStringLiteral("/note2.txt")] = peer.routes.value(QStringLiteral("/note.txt"));
        peer.routes[QStringLiteral("/note2.txt")].withoutLength = true;
        awaitViewer();
        host->dismissViewController(false);
        world->settle();
        delete helper;
        helper = nullptr;
        start(media(QStringLiteral("/note2.txt"), QStringLiteral("D2"), QStringLiteral("minutes.txt"),
                    QStringLiteral("text/plain")));
        overlay = helper->downloadScreenView();
        QVERIFY(overlay);
        auto* viewer = awaitViewer();
        QCOMPARE(viewer->currentType(), PLDownloadMediaTypeDocument);
        // No progress ever came, yet the overlay is gone with the finish.
        QVERIFY(!overlay || !overlay->parentWidget());
        QCOMPARE(QFileInfo(ownFile(media(QStringLiteral("/note2.txt"), QStringLiteral("D2"),
                                         QStringLiteral("minutes.txt"), QStringLiteral("text/plain"))))
                     .size(),
                 qint64(17));
    }

    void serverFailureAlertsAndLetsGo_data() {
        QTest::addColumn<QString>("path");
        QTest::addRow("404 with a body") << QStringLiteral("/missing.jpg");
        QTest::addRow("body cut short") << QStringLiteral("/cut.jpg");
    }
    void serverFailureAlertsAndLetsGo() {
        QFETCH(QString, path);
        setSandboxing(true);
        const QStringList before = documentsListing();
        const QVariantMap info =
            media(path, QStringLiteral("F9"), QStringLiteral("x.jpg"), QStringLiteral("image/jpeg"));
        start(info);
        QPointer<PLUploadScreenView> overlay = helper->downloadScreenView();
        QTRY_COMPARE(world->alertTexts(), QStringList{QStringLiteral(" / Error downloading file")});
        QVERIFY(!overlay || !overlay->parentWidget());
        QVERIFY(!helper->isDownloading());
        QVERIFY(!world->navigation->isNavigationBarHidden());
        QVERIFY(!host->presentedViewController());
        QVERIFY(!QFileInfo::exists(ownFile(info)));
        // Nor any part of it beside.
        QTRY_COMPARE(documentsListing(), before);
    }

    // A file that cannot be written ends the download with the failure, never a
    // stuck overlay.
    void unwritableFileAlertsInsteadOfWaiting() {
        setSandboxing(true);
        const QVariantMap info = media(QStringLiteral("/pic.jpg"), QStringLiteral("W1"),
                                       QStringLiteral("w.jpg"), QStringLiteral("image/jpeg"));
        QDir().mkpath(ownFile(info));
        start(info);
        QTRY_COMPARE(world->alertTexts(), QStringList{QStringLiteral(" / Error downloading file")});
        QVERIFY(!helper->isDownloading());
        QVERIFY(!world->navigation->isNavigationBarHidden());
        QVERIFY(!helper->downloadScreenView() || !helper->downloadScreenView()->parentWidget());
        QDir(ownFile(info)).removeRecursively();
    }

    void cancelFromTheOverlayShowsNoError() {
        setSandboxing(true);
        start(media(QStringLiteral("/held.jpg"), QStringLiteral("H1"), QStringLiteral("h.jpg"),
                    QStringLiteral("image/jpeg")));
        QPointer<PLUploadScreenView> overlay = helper->downloadScreenView();
        QTRY_VERIFY(overlay->progressWidth() > 0 &&
                    overlay->fileSizeLabel()->text() == QStringLiteral("98 KB"));
        QTest::mouseClick(overlay->cancelButton(), Qt::LeftButton);
        QVERIFY(!helper->isDownloading());
        QVERIFY(!world->navigation->isNavigationBarHidden());
        drain();
        QCOMPARE(world->alertTexts(), QStringList());
        QVERIFY(!overlay);
        QVERIFY(!host->presentedViewController());
    }

    // The owner going away cancels a running download the same way.
    void cleanUpCancelsARunningDownload() {
        setSandboxing(true);
        start(media(QStringLiteral("/held.jpg"), QStringLiteral("H2"), QStringLiteral("h.jpg"),
                    QStringLiteral("image/jpeg")));
        QPointer<PLUploadScreenView> overlay = helper->downloadScreenView();
        QPointer<PLMediaDownloader> downloader = helper->mediaDownloader();
        helper->cleanUp();
        QVERIFY(!helper->isDownloading());
        drain();
        QVERIFY(!overlay);
        QVERIFY(!downloader);
        QCOMPARE(world->alertTexts(), QStringList());
    }

    void serverNamesThatAreNoPlainNameAreRefused_data() {
        QTest::addColumn<QString>("roomId");
        QTest::addColumn<QString>("fileId");
        QTest::addColumn<QString>("fileName");
        QTest::addRow("file ID climbs")
            << QStringLiteral("room1") << QStringLiteral("../../evil") << QStringLiteral("x.jpg");
        QTest::addRow("file ID with a slash")
            << QStringLiteral("room1") << QStringLiteral("a/b") << QStringLiteral("x.jpg");
        QTest::addRow("file ID dot dot")
            << QStringLiteral("room1") << QStringLiteral("..") << QStringLiteral("x");
        QTest::addRow("empty file ID") << QStringLiteral("room1") << QString() << QStringLiteral("x.jpg");
        QTest::addRow("file name carries a path")
            << QStringLiteral("room1") << QStringLiteral("ok") << QStringLiteral("x./../../../evil");
        QTest::addRow("room ID climbs")
            << QStringLiteral("../outside") << QStringLiteral("ok") << QStringLiteral("x.jpg");
        QTest::addRow("room ID with a slash")
            << QStringLiteral("a/b") << QStringLiteral("ok") << QStringLiteral("x.jpg");
        QTest::addRow("room ID dot dot")
            << QStringLiteral("..") << QStringLiteral("ok") << QStringLiteral("x.jpg");
    }
    void serverNamesThatAreNoPlainNameAreRefused() {
        QFETCH(QString, roomId);
        QFETCH(QString, fileId);
        QFETCH(QString, fileName);
        setSandboxing(true);
        const QStringList before = documentsListing();
        auto evilRoom = world->importRoom(QStringLiteral("evil-room"));
        evilRoom->setRoomId(roomId);
        const QVariantMap info{
            {"fileUrl", peer.url(QStringLiteral("/pic.jpg?id=") + QTest::currentDataTag())},
            {"fileId", fileId},
            {"fileName", fileName},
            {"fileMime", "image/jpeg"}};
        const int hits = peer.totalHits();
        helper = new PLMediaDownloadHelper;
        helper->setMessage(message);
        helper->downloadMediaFromURL(info.value("fileUrl").toString(), evilRoom, info, host);
        QCOMPARE(world->alertTexts(), QStringList{QStringLiteral(" / Error downloading file")});
        QVERIFY(!helper->isDownloading());
        QVERIFY(!helper->downloadScreenView());
        drain(3);
        QCOMPARE(peer.totalHits(), hits);
        QCOMPARE(documentsListing(), before);
        QVERIFY(!QFileInfo::exists(QDir(platform::Sandbox::root()).filePath("../evil")));
        evilRoom->setRoomId(QStringLiteral("evil-room"));
    }

    // A room folder that cannot be made (its name is taken by a file) alerts;
    // nothing is fetched.
    void uncreatableRoomFolderAlerts() {
        setSandboxing(true);
        auto blocked = world->importRoom(QStringLiteral("blocked"));
        QFile plug(QDir(StandardFolders::publicDataPath()).filePath(QStringLiteral("blocked")));
        QVERIFY(plug.open(QIODevice::WriteOnly));
        plug.close();
        const int hits = peer.totalHits();
        helper = new PLMediaDownloadHelper;
        helper->setMessage(message);
        const QVariantMap info = media(QStringLiteral("/pic.jpg"), QStringLiteral("B1"),
                                       QStringLiteral("b.jpg"), QStringLiteral("image/jpeg"));
        helper->downloadMediaFromURL(info.value("fileUrl").toString(), blocked, info, host);
        QCOMPARE(world->alertTexts(), QStringList{QStringLiteral(" / Error downloading file")});
        QVERIFY(!helper->isDownloading());
        drain(3);
        QCOMPARE(peer.totalHits(), hits);
        QVERIFY(QFile::remove(plug.fileName()));
    }

    // ---- two windows at once

    // Window A's download runs while window B's ends (finished, failed, closed with its window or
    // cancelled from its overlay): each window hears only its own download, and A's ends as if B had
    // never been there, its viewer on its own file.
    void twoWindowsEachHearOnlyTheirOwnDownload_data() {
        QTest::addColumn<QString>("bEnds");
        QTest::addRow("B finishes") << QStringLiteral("finishes");
        QTest::addRow("B gets a 404") << QStringLiteral("404");
        QTest::addRow("B's window closes") << QStringLiteral("closes");
        QTest::addRow("B's overlay cancels") << QStringLiteral("cancels");
    }
    void twoWindowsEachHearOnlyTheirOwnDownload() {
        QFETCH(QString, bEnds);
        setSandboxing(true);
        PLMediaDownloading::setMaker([] { return std::make_unique<PLMediaDownloadHelper>(); });
        std::unique_ptr<PLLinkDisplayHelper> linksA(
            PLLinkDisplayHelper::instanceWithViewController(host, room));
        SecondWindow b(room);
        auto* linksB = PLLinkDisplayHelper::instanceWithViewController(b.host, room);
        const auto messageA =
            world->importMessage(room, QStringLiteral("m-a-") + bEnds, 3000, QStringLiteral("Notes"), kBob);
        const auto messageB = world->importMessage(room, QStringLiteral("m-b-") + bEnds, 3001,
                                                   QStringLiteral("A file"), kCarol);
        const QVariantMap mediaA = media(QStringLiteral("/gated.txt"), QStringLiteral("A-") + bEnds,
                                         QStringLiteral("notes.txt"), QStringLiteral("text/plain"));
        const QString pathB = bEnds == QLatin1String("finishes") ? QStringLiteral("/tiny.txt")
                              : bEnds == QLatin1String("404")    ? QStringLiteral("/missing.jpg")
                                                                 : QStringLiteral("/held.jpg");
        const QVariantMap mediaB =
            media(pathB, QStringLiteral("B-") + bEnds, QStringLiteral("b.txt"), QStringLiteral("text/plain"));
        const QString remoteA = mediaA.value("fileUrl").toString();

        linksA->handleProcessedLink(PLLinkTypeDownload, {}, {{PLActionInfoDict, mediaA}}, messageA);
        auto* helperA = static_cast<PLMediaDownloadHelper*>(linksA->mediaDownloadHelper());
        QPointer<PLUploadScreenView> overlayA = helperA->downloadScreenView();
        QVERIFY(overlayA);
        const qreal quarter = 0.25 * PLUploadScreenView::kFullBarWidth;
        QTRY_COMPARE(overlayA->progressWidth(), quarter);

        linksB->handleProcessedLink(PLLinkTypeDownload, {}, {{PLActionInfoDict, mediaB}}, messageB);
        auto* helperB = static_cast<PLMediaDownloadHelper*>(linksB->mediaDownloadHelper());
        QVERIFY(helperB->isDownloading());
        if (bEnds == QLatin1String("finishes")) {
            auto* viewerB = awaitViewer(b.host);
            QVERIFY(viewerB);
            QCOMPARE(QFileInfo(viewerB->currentPathString()).size(), qint64(8));
        } else if (bEnds == QLatin1String("404")) {
            QTRY_COMPARE(b.alertTexts(), QStringList{QStringLiteral(" / Error downloading file")});
        } else {
            QPointer<PLUploadScreenView> overlayB = helperB->downloadScreenView();
            QTRY_VERIFY(overlayB->progressWidth() > PLUploadScreenView::kStartBarWidth);
            if (bEnds == QLatin1String("closes"))
                b.window.reset();
            else
                QTest::mouseClick(overlayB->cancelButton(), Qt::LeftButton);
        }
        // Long enough for any of B's ends to have reached every observer, and for an overlay told of
        // a whole transfer to go.
        drain();
        world->advance(PLUploadScreenView::kRemoveDelayMs);
        drain(3);

        QVERIFY(helperA->isDownloading());
        QVERIFY(overlayA && overlayA->parentWidget() == host->view());
        QCOMPARE(overlayA->progressWidth(), quarter);
        QVERIFY(world->navigation->isNavigationBarHidden());
        QVERIFY(!host->presentedViewController());
        QCOMPARE(world->alertTexts(), QStringList());
        QVERIFY(!Asset::assetWithRemoteURL(remoteA));

        peer.release(QStringLiteral("/gated.txt"));
        auto* viewerA = awaitViewer();
        QVERIFY(viewerA);
        QCOMPARE(QFileInfo(viewerA->currentPathString()).size(), qint64(4000));
        const auto asset = Asset::assetWithRemoteURL(remoteA);
        QVERIFY(asset);
        QCOMPARE(asset->localURL(), viewerA->currentPathString());
        QCOMPARE(world->alertTexts(), QStringList());
        QVERIFY(!world->navigation->isNavigationBarHidden());
        PLMediaDownloading::setMaker({});
    }

    // The file gone by the time its finish is handled (removed by someone else meanwhile): the failure
    // alert, and neither a viewer nor an asset row for a file that is not there.
    void aFileGoneBeforeItsFinishIsHandledAlerts() {
        setSandboxing(true);
        const QVariantMap info = media(QStringLiteral("/note.txt"), QStringLiteral("GONE1"),
                                       QStringLiteral("gone.txt"), QStringLiteral("text/plain"));
        const QString path = ownFile(info);
        // Observers run in the order they were added: this one before the helper's.
        auto* center = NotificationCenter::defaultCenter();
        const auto token =
            center->addObserver(QLatin1String(PLMediaDownloaderDidFinishDownloadingNotification),
                                [path](const platform::Notification&) { QFile::remove(path); });
        const auto removal = qScopeGuard([center, token] { center->removeObserver(token); });
        start(info);
        QTRY_COMPARE(world->alertTexts(), QStringList{QStringLiteral(" / Error downloading file")});
        QVERIFY(!helper->isDownloading());
        QVERIFY(!world->navigation->isNavigationBarHidden());
        QVERIFY(!host->presentedViewController());
        QVERIFY(!Asset::assetWithRemoteURL(info.value("fileUrl").toString()));
    }

    // ---- redirects

    // A file behind a chain of redirects, as an app server hands it to storage and storage to a
    // content network, each hop to another origin: up to the limit of 5 every hop is followed, also
    // past an interim "100 Continue"; a sixth is refused before the file is asked for.
    void redirectChainsUpToTheLimitArrive_data() {
        QTest::addColumn<int>("hops");
        QTest::addColumn<bool>("interim");
        QTest::addColumn<bool>("kept");
        for (int hops = 0; hops <= 5; ++hops)
            QTest::addRow("%d redirects", hops) << hops << false << true;
        QTest::addRow("6 redirects, refused") << 6 << false << false;
        QTest::addRow("interim 100 before the file") << 0 << true << true;
        QTest::addRow("interim 100 before each of 5 redirects and the file") << 5 << true << true;
        QTest::addRow("interim 100 before each of 6 redirects, refused") << 6 << true << false;
    }
    void redirectChainsUpToTheLimitArrive() {
        QFETCH(int, hops);
        QFETCH(bool, interim);
        QFETCH(bool, kept);
        const QString chain = interim ? QStringLiteral("/ihop/") : QStringLiteral("/hop/");
        const QString file = chain + QLatin1Char('0');
        const int fileHits = peer.hits.value(file) + elsewhere.hits.value(file);
        NotificationLog log;
        QTemporaryDir folder;
        const QString target = QDir(folder.path()).filePath(QStringLiteral("chained.jpg"));
        PLMediaDownloader downloader;
        // The configured bounds, whose redirect limit is the one under test.
        start(downloader, peer.url(chain + QString::number(hops)), QUrl::fromLocalFile(target),
              PLMediaDownloader::Limits());
        QTRY_COMPARE(log.count(PLMediaDownloaderDidFinishDownloadingNotification) +
                         log.count(PLMediaDownloaderDidFailWithErrorNotification),
                     1);
        QCOMPARE(log.count(PLMediaDownloaderDidFinishDownloadingNotification), int(kept));
        QCOMPARE(peer.hits.value(file) + elsewhere.hits.value(file), fileHits + int(kept));
        if (kept) {
            QFile copy(target);
            QVERIFY(copy.open(QIODevice::ReadOnly));
            QCOMPARE(copy.readAll(), picture);
        } else {
            QTRY_COMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                         QStringList());
        }
    }

    // A relative place to go is taken from the address that answered, as a browser takes it, under
    // the same rules and hop limit as an absolute one; a Location that names nothing ends it.
    void relativeRedirectsResolveAgainstTheAnswer_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("fileAt");
        QTest::addRow("absolute path") << "/rel/root" << true << "/pic.jpg";
        QTest::addRow("dot segments") << "/rel/up/x" << true << "/pic.jpg";
        QTest::addRow("dot segments above the root") << "/rel/above" << true << "/pic.jpg";
        QTest::addRow("sibling, escapes kept") << "/rel/sibling" << true << "/rel/enc%2Fname.jpg";
        QTest::addRow("network path to another origin") << "/rel/network" << true << "elsewhere:/pic.jpg";
        QTest::addRow("5 relative hops") << "/rhop/5" << true << "/rhop/0";
        QTest::addRow("6 relative hops, refused") << "/rhop/6" << false << "/rhop/0";
        QTest::addRow("blank Location, refused") << "/rel/empty" << false << "/pic.jpg";
    }
    void relativeRedirectsResolveAgainstTheAnswer() {
        QFETCH(QString, path);
        QFETCH(bool, kept);
        QFETCH(QString, fileAt);
        MediaPeer& server = fileAt.startsWith(QLatin1String("elsewhere:")) ? elsewhere : peer;
        const QString file = fileAt.section(QLatin1Char(':'), -1);
        const int fileHits = server.hits.value(file);
        QCOMPARE(fetched(peer.url(path), PLMediaDownloader::Limits()), kept ? picture : QByteArray());
        QCOMPARE(server.hits.value(file), fileHits + int(kept));
    }

    // Interim answers before the file are passed over, whatever their code; a switch of protocols
    // that was never asked for is refused.
    void interimAnswersArePassedOver_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("kept");
        for (int code : {100, 102, 103, 150, 199})
            QTest::addRow("%d", code) << QStringLiteral("/interim/%1").arg(code) << true;
        QTest::addRow("100, 103 and 103") << QStringLiteral("/interim/three") << true;
        QTest::addRow("101, refused") << QStringLiteral("/interim/101") << false;
    }
    void interimAnswersArePassedOver() {
        QFETCH(QString, path);
        QFETCH(bool, kept);
        QCOMPARE(fetched(peer.url(path), PLMediaDownloader::Limits()), kept ? picture : QByteArray());
    }

    // Bytes that are no part of any file (interim heads without end, a redirect's body) are not
    // drained until the rate window ends: heads are refused after a small bound, and a redirect goes
    // on at its head. The configured windows of a minute stand, so only those bounds can end them.
    void bytesOfNoFileAreNotDrained_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("kept");
        QTest::addRow("interim heads without end") << "/heads" << false;
        QTest::addRow("302 with a body without end") << "/redirect/endless" << true;
        QTest::addRow("307 with a body of 2,000 MiB") << "/redirect/long" << true;
    }
    void bytesOfNoFileAreNotDrained() {
        QFETCH(QString, path);
        QFETCH(bool, kept);
        peer.streamed.clear();
        QCOMPARE(fetched(peer.url(path), PLMediaDownloader::Limits(), 20000), kept ? picture : QByteArray());
        QVERIFY2(peer.streamed.value(path) < peer.endlessLimit / 4,
                 qPrintable(QString::number(peer.streamed.value(path))));
    }

    // A peer that goes silent, or is not there at all, ends the download within the silence bound,
    // with the rate window far off.
    void silentOrMissingPeersEndTheDownload_data() {
        QTest::addColumn<bool>("listening");
        QTest::addRow("silent after the first bytes") << true;
        QTest::addRow("nobody listening") << false;
    }
    void silentOrMissingPeersEndTheDownload() {
        QFETCH(bool, listening);
        QString url = peer.url(QStringLiteral("/gated.txt?silent"));
        if (!listening) {
            QTcpServer gone;
            QVERIFY(gone.listen(QHostAddress::LocalHost, 0));
            url = QStringLiteral("http://127.0.0.1:%1/pic.jpg").arg(gone.serverPort());
        }
        PLMediaDownloader::Limits limits;
        limits.silenceMs = 300;
        QElapsedTimer clock;
        clock.start();
        // Waited for twice as long as it may take, so an end that never comes shows.
        QCOMPARE(fetched(url, limits, 20000), QByteArray());
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        peer.release(QStringLiteral("/gated.txt"));
    }

    // A rate window or a silence of no length checks nothing: a body paced over a few hundred
    // milliseconds arrives whole, and no timer of the transfer's wakes its thread meanwhile (one of
    // no interval would, without pause).
    void boundsOfNoLengthCheckNothing_data() {
        QTest::addColumn<int>("rateWindowMs");
        QTest::addColumn<int>("silenceMs");
        QTest::addRow("rate window 0") << 0 << PLMediaTransfer::Limits().silenceMs;
        QTest::addRow("rate window -1") << -1 << PLMediaTransfer::Limits().silenceMs;
        QTest::addRow("silence 0") << PLMediaTransfer::Limits().rateWindowMs << 0;
    }
    void boundsOfNoLengthCheckNothing() {
        QFETCH(int, rateWindowMs);
        QFETCH(int, silenceMs);
        MediaPeer::Route paced{200, QByteArray(4000, 'p'), "application/octet-stream"};
        paced.bytesPer50ms = 1000;
        peer.routes[QStringLiteral("/paced.bin")] = paced;
        PLMediaTransfer::Limits limits;
        limits.rateWindowMs = rateWindowMs;
        limits.silenceMs = silenceMs;
        QTemporaryDir folder;
        const QString target = QDir(folder.path()).filePath(QStringLiteral("paced.bin"));
        PLMediaTransfer transfer(QUrl(peer.url(QStringLiteral("/paced.bin"))), target, limits,
                                 std::make_shared<std::atomic_bool>(false));
        QSignalSpy ended(&transfer, &PLMediaTransfer::ended);
        transfer.start();
        // Its own timers' wake-ups, counted as they come.
        int wakeUps = 0;
        WakeUpCounter counter(&wakeUps);
        for (QTimer* timer : transfer.findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
            timer->installEventFilter(&counter);
        QVERIFY(ended.wait(10000));
        QCOMPARE(ended.first().value(1).toString(), QString());
        QCOMPARE(ended.first().value(0).toBool(), true);
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), paced.body);
        QVERIFY2(wakeUps == 0, qPrintable(QString::number(wakeUps)));
    }

    // Over https the server's certificate is checked as ever: only one the system trusts, for the
    // host asked, carries the file; any other ends the download before a request is sent.
    void httpsTakesOnlyATrustedCertificateForTheHost_data() {
        QTest::addColumn<int>("certificate");
        QTest::addColumn<bool>("kept");
        QTest::addRow("trusted, for this host") << int(TlsPeer::Certificate::ForThisHost) << true;
        QTest::addRow("trusted, for another name") << int(TlsPeer::Certificate::ForAnotherName) << false;
        QTest::addRow("self-signed") << int(TlsPeer::Certificate::SelfSigned) << false;
    }
    void httpsTakesOnlyATrustedCertificateForTheHost() {
        QFETCH(int, certificate);
        QFETCH(bool, kept);
        const TrustedTestAuthority trusted;
        TlsPeer server(TlsPeer::Certificate(certificate), picture);
        QCOMPARE(fetched(server.url(QStringLiteral("/pic.jpg")), PLMediaDownloader::Limits()),
                 kept ? picture : QByteArray());
        QCOMPARE(server.requests, int(kept));
    }

    // ---- how answers end, their codings and their framing

    // A body that runs to the connection's end is whole only when the connection ends in order: a
    // reset, or the end of a TLS connection without its close_notify, leaves nothing behind; a
    // close_notify ends the body at once, also while the server holds the TCP connection open.
    void aBodyIsWholeOnlyWhenItsConnectionEndsInOrder_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("kept");
        QTest::addRow("plain, closed") << "closed" << true;
        QTest::addRow("plain, reset") << "reset" << false;
        QTest::addRow("TLS, close_notify and close") << "notified" << true;
        QTest::addRow("TLS, close without close_notify") << "cut" << false;
        QTest::addRow("TLS, close_notify, TCP held open") << "held" << true;
    }
    void aBodyIsWholeOnlyWhenItsConnectionEndsInOrder() {
        QFETCH(QString, how);
        QFETCH(bool, kept);
        const QByteArray whole = QByteArray(300000, 'w');
        MediaPeer::Route route{200, whole.left(150000), "image/jpeg"};
        route.withoutLength = true;
        route.reset = how == QLatin1String("reset");
        peer.routes[QStringLiteral("/ends/") + how] = route;
        const TrustedTestAuthority trusted;
        const auto end = how == QLatin1String("cut")    ? TlsEndPeer::End::CutWithoutCloseNotify
                         : how == QLatin1String("held") ? TlsEndPeer::End::CloseNotifyHeldOpen
                                                        : TlsEndPeer::End::CloseNotifyAndClose;
        TlsEndPeer tls(whole, end);
        const bool secure =
            how == QLatin1String("notified") || how == QLatin1String("cut") || how == QLatin1String("held");
        // Silence would end a body left waiting for the close, long before the rate window does.
        PLMediaDownloader::Limits limits;
        limits.silenceMs = 3000;
        const QByteArray expected = secure ? whole : whole.left(150000);
        QCOMPARE(
            fetched(secure ? tls.url(QStringLiteral("/p.jpg")) : peer.url(QStringLiteral("/ends/") + how),
                    limits),
            kept ? expected : QByteArray());
    }

    // Offered HTTP/2 by ALPN, a download speaks HTTP/1.1, where the body's end is one the library checks:
    // over HTTP/2 this peer cuts the body with a stream reset carrying no error (NO_ERROR), which libcurl
    // takes as the end of a body of no declared length. From a peer that speaks HTTP/2 alone, nothing
    // is kept.
    void aStreamResetNeverEndsABody_data() {
        QTest::addColumn<bool>("offersHttp11");
        QTest::addRow("HTTP/2 offered before HTTP/1.1") << true;
        QTest::addRow("HTTP/2 alone") << false;
    }
    void aStreamResetNeverEndsABody() {
        QFETCH(bool, offersHttp11);
        const TrustedTestAuthority trusted;
        const QByteArray whole = document.left(60000);
        Http2Peer server(whole, whole.size() / 2, offersHttp11);
        QCOMPARE(fetched(server.url(QStringLiteral("/p.jpg")), PLMediaDownloader::Limits()),
                 offersHttp11 ? whole : QByteArray());
        QCOMPARE(server.protocols.value(0), offersHttp11 ? QByteArray("http/1.1") : QByteArray());
    }

    // Bodies come decoded in every coding a server may put on them, whatever was asked for, layer by
    // layer where codings are stacked; a coding nobody can decode is refused with a message saying so,
    // and nothing of it is kept. A stream cut inside its coding is refused however its framing ended
    // (a length declared as what was sent, the last chunk, an orderly close), and so is one whose
    // outer coding ended while an inner one did not, or one with bytes after its coding's end (gzip
    // members and zstd frames excepted, which those formats string together).
    void codedBodiesAreDecodedOrRefused_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("kept");
        const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n";
        const auto sized = [](const QByteArray& body) {
            return "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        };
        const auto half = [](const QByteArray& stream) { return stream.left(stream.size() / 2); };
        const QByteArray gzip = gzipped(document);
        const QByteArray first = document.left(100000);
        const QByteArray second = document.mid(100000);
        QTest::addRow("identity") << ok + sized(picture) << picture;
        QTest::addRow("Content-Encoding: gzip")
            << ok + "Content-Encoding: gzip\r\n" + sized(gzipped(picture)) << picture;
        QTest::addRow("Content-Encoding: x-gzip")
            << ok + "Content-Encoding: x-gzip\r\n" + sized(gzipped(picture)) << picture;
        QTest::addRow("Content-Encoding: deflate")
            << ok + "Content-Encoding: deflate\r\n" + sized(zlibDeflated(picture)) << picture;
        QTest::addRow("Content-Encoding: deflate, raw")
            << ok + "Content-Encoding: deflate\r\n" + sized(rawDeflated(picture)) << picture;
        QTest::addRow("Content-Encoding: br")
            << ok + "Content-Encoding: br\r\n" + sized(brotliCompressed(document)) << document;
        QTest::addRow("Content-Encoding: zstd")
            << ok + "Content-Encoding: zstd\r\n" + sized(zstdCompressed(document)) << document;
        QTest::addRow("Content-Encoding: gzip, br")
            << ok + "Content-Encoding: gzip, BR\r\n" + sized(brotliCompressed(gzip)) << document;
        QTest::addRow("Content-Encoding: zstd, two frames")
            << ok + "Content-Encoding: zstd\r\n" + sized(zstdCompressed(first) + zstdCompressed(second))
            << document;
        QTest::addRow("Content-Encoding: identity")
            << ok + "Content-Encoding: identity\r\n" + sized(picture) << picture;
        QTest::addRow("Transfer-Encoding: gzip, up to the close")
            << ok + "Transfer-Encoding: gzip\r\n\r\n" + gzipped(picture) << picture;
        QTest::addRow("Transfer-Encoding: gzip, chunked")
            << ok + "Transfer-Encoding: gzip, chunked\r\n\r\n" + chunked(gzipped(picture)) << picture;
        QTest::addRow("Content-Encoding: x-unknown, refused")
            << ok + "Content-Encoding: x-unknown\r\n" + sized(picture) << QByteArray();
        QTest::addRow("Transfer-Encoding: chunked, x-custom, refused")
            << ok + "Transfer-Encoding: chunked, x-custom\r\n\r\n" + chunked(picture) << QByteArray();
        QTest::addRow("Content-Encoding: gzip, not gzip, refused")
            << ok + "Content-Encoding: gzip\r\n" + sized(picture) << QByteArray();
        QTest::addRow("six codings, refused")
            << ok + "Content-Encoding: gzip, gzip, gzip, gzip, gzip, gzip\r\n" +
                   sized(gzipped(gzipped(gzipped(gzipped(gzipped(gzipped(picture)))))))
            << QByteArray();
        QTest::addRow("gzip cut, its length as sent")
            << ok + "Content-Encoding: gzip\r\n" + sized(half(gzip)) << QByteArray();
        QTest::addRow("gzip cut, chunked")
            << ok + "Content-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(half(gzip))
            << QByteArray();
        QTest::addRow("gzip cut, up to an orderly close")
            << ok + "Content-Encoding: gzip\r\n\r\n" + half(gzip) << QByteArray();
        QTest::addRow("Transfer-Encoding: gzip, chunked, cut")
            << ok + "Transfer-Encoding: gzip, chunked\r\n\r\n" + chunked(half(gzip)) << QByteArray();
        QTest::addRow("brotli cut") << ok + "Content-Encoding: br\r\n" +
                                           sized(half(brotliCompressed(document)))
                                    << QByteArray();
        QTest::addRow("zstd cut") << ok + "Content-Encoding: zstd\r\n" + sized(half(zstdCompressed(document)))
                                  << QByteArray();
        QTest::addRow("deflate cut") << ok + "Content-Encoding: deflate\r\n" +
                                            sized(half(zlibDeflated(document)))
                                     << QByteArray();
        QTest::addRow("raw deflate cut")
            << ok + "Content-Encoding: deflate\r\n" + sized(half(rawDeflated(document))) << QByteArray();
        QTest::addRow("gzip, br: the inner gzip cut")
            << ok + "Content-Encoding: gzip, br\r\n" + sized(brotliCompressed(half(gzip))) << QByteArray();
        QTest::addRow("Content-Encoding: gzip, two members")
            << ok + "Content-Encoding: gzip\r\n" + sized(gzipped(first) + gzipped(second)) << document;
        QTest::addRow("Transfer-Encoding: gzip, chunked, two members")
            << ok + "Transfer-Encoding: gzip, chunked\r\n\r\n" + chunked(gzipped(first) + gzipped(second))
            << document;
        QTest::addRow("gzip, the second member cut, refused")
            << ok + "Content-Encoding: gzip\r\n" + sized(gzipped(first) + half(gzipped(second)))
            << QByteArray();
        QTest::addRow("gzip members and bytes of no member, refused")
            << ok + "Content-Encoding: gzip\r\n" + sized(gzipped(first) + gzipped(second) + "trailing")
            << QByteArray();
        // A decoded size of whole 64 KiB pieces, as the zstd command line codes it.
        QByteArray mebibyte = document;
        while (mebibyte.size() < 1024 * 1024)
            mebibyte += document;
        mebibyte.truncate(1024 * 1024);
        QTest::addRow("Content-Encoding: zstd, 1 MiB, checksum")
            << ok + "Content-Encoding: zstd\r\n" + sized(zstdFramed(mebibyte, true, true)) << mebibyte;
        QTest::addRow("Content-Encoding: zstd, 1 MiB, chunked, no checksum")
            << ok + "Content-Encoding: zstd\r\nTransfer-Encoding: chunked\r\n\r\n" +
                   chunked(zstdFramed(mebibyte, false, true))
            << mebibyte;
        QTest::addRow("brotli and bytes after its end, refused")
            << ok + "Content-Encoding: br\r\n" + sized(brotliCompressed(picture) + "xyz") << QByteArray();
    }
    void codedBodiesAreDecodedOrRefused() {
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, kept);
        const QString path = QStringLiteral("/coded/") + QString::number(qHash(answer));
        peer.routes[path].raw = answer;
        QString error;
        QCOMPARE(fetched(peer.url(path), PLMediaDownloader::Limits(), 10000, &error), kept);
        if (kept.isEmpty())
            QVERIFY2(error.contains(QLatin1String("coding")), qPrintable(error));
    }

    // The cap counts the body decoded: 8 MiB of zeros that travel as 8 KB of gzip end at a cap of 1 MiB.
    void aCodedBodyIsCappedDecoded() {
        const QByteArray zeros(8 * 1024 * 1024, '\0');
        peer.routes[QStringLiteral("/coded/bomb")].raw =
            "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
            QByteArray::number(gzipped(zeros).size()) + "\r\n\r\n" + gzipped(zeros);
        PLMediaDownloader::Limits limits;
        limits.maxBytes = 1024 * 1024;
        QString error;
        QCOMPARE(fetched(peer.url(QStringLiteral("/coded/bomb")), limits, 10000, &error), QByteArray());
        QVERIFY2(error.contains(QLatin1String("larger than")), qPrintable(error));
    }

    // Answers framed every way a server may frame them, or fail to, as raw bytes: only a whole body
    // that its framing says is whole, under a 200, is kept.
    void answersAreKeptOnlyWhenTheirFramingSaysWhole_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("kept");
        const QByteArray ok = "HTTP/1.1 200 OK\r\n";
        const QByteArray chunkedHead = ok + "Transfer-Encoding: chunked\r\n\r\n";
        QTest::addRow("length") << ok + "Content-Length: 5\r\n\r\nhello" << QByteArray("hello");
        QTest::addRow("length, bytes after it ignored")
            << ok + "Content-Length: 5\r\n\r\nhelloXYZ" << QByteArray("hello");
        QTest::addRow("length cut short") << ok + "Content-Length: 9\r\n\r\nhello" << QByteArray();
        QTest::addRow("chunked, an extension and trailers")
            << chunkedHead + "5\r\nhello\r\n6;name=value\r\n world\r\n0\r\nChecksum: 1\r\n\r\n"
            << QByteArray("hello world");
        QTest::addRow("chunked over a length")
            << ok + "Content-Length: 100\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n"
            << QByteArray("ok");
        QTest::addRow("chunked, cut") << chunkedHead + "5\r\nhel" << QByteArray();
        QTest::addRow("chunked, no last chunk") << chunkedHead + "2\r\nok\r\n" << QByteArray();
        QTest::addRow("chunk size no number") << chunkedHead + "zz\r\nok\r\n0\r\n\r\n" << QByteArray();
        QTest::addRow("chunk size over 64 bits") << chunkedHead + "10000000000000000\r\nok" << QByteArray();
        QTest::addRow("chunk longer than its size") << chunkedHead + "2\r\nokay\r\n0\r\n\r\n" << QByteArray();
        QTest::addRow("HTTP/1.0 with no reason, up to the close")
            << QByteArray("HTTP/1.0 200\r\n\r\nold") << QByteArray("old");
        QTest::addRow("bare line feeds")
            << QByteArray("HTTP/1.1 200 OK\nContent-Length: 2\n\nok") << QByteArray("ok");
        QTest::addRow("closed inside a head") << QByteArray("HTTP/1.1 200 OK\r\nContent-") << QByteArray();
        QTest::addRow("a head over 64 KiB")
            << ok + "X-Pad: " + QByteArray(64 * 1024, 'p') + "\r\nContent-Length: 2\r\n\r\nok"
            << QByteArray();
        QTest::addRow("no HTTP") << QByteArray("SSH-2.0-OpenSSH_9.2\r\n\r\n") << QByteArray();
        QTest::addRow("204") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << QByteArray();
        QTest::addRow("status 600") << QByteArray("HTTP/1.1 600 Odd\r\nContent-Length: 2\r\n\r\nok")
                                    << QByteArray();
    }
    void answersAreKeptOnlyWhenTheirFramingSaysWhole() {
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, kept);
        const QString path = QStringLiteral("/framed/") + QString::number(qHash(answer));
        peer.routes[path].raw = answer;
        QCOMPARE(fetched(peer.url(path), PLMediaDownloader::Limits()), kept);
    }

    // Chunks of one byte behind 4,000 bytes of extensions, without end: the download ends once the
    // framing passes its bound over the body, long before the size cap or a rate window could end it.
    void aFloodOfChunkExtensionsEndsWithinTheFramingBound() {
        MediaPeer::Route flood{200, QByteArray(), "image/jpeg"};
        flood.withoutLength = true;
        flood.headers = "Transfer-Encoding: chunked\r\n";
        flood.stream = true;
        flood.streamUnit = "1;ext=" + QByteArray(4000, 'e') + "\r\nx\r\n";
        peer.routes[QStringLiteral("/flood")] = flood;
        peer.streamed.clear();
        QElapsedTimer clock;
        clock.start();
        QString error;
        QCOMPARE(fetched(peer.url(QStringLiteral("/flood")), PLMediaDownloader::Limits(), 30000, &error),
                 QByteArray());
        QVERIFY2(peer.streamed.value(QStringLiteral("/flood")) < peer.endlessLimit / 4,
                 qPrintable(QString::number(peer.streamed.value(QStringLiteral("/flood")))));
        QVERIFY2(error.contains(QLatin1String("framing")), qPrintable(error));
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
    }

    // A proxy the host sets for the application carries plain http as a proxy does: an HTTP or caching
    // proxy gets the request in absolute form, a SOCKS5 proxy the host's name to connect to; every
    // request names the library.
    void theHostsProxyCarriesPlainHttp_data() {
        QTest::addColumn<int>("type");
        QTest::addRow("caching proxy") << int(QNetworkProxy::HttpCachingProxy);
        QTest::addRow("HTTP proxy") << int(QNetworkProxy::HttpProxy);
        QTest::addRow("SOCKS5 proxy") << int(QNetworkProxy::Socks5Proxy);
    }
    void theHostsProxyCarriesPlainHttp() {
        QFETCH(int, type);
        const bool socks = type == QNetworkProxy::Socks5Proxy;
        // A name only the proxy knows: Qt never proxies a loopback address.
        const QString target = QStringLiteral("http://media.test/proxied.jpg");
        MediaPeer proxy;
        proxy.routes[target] = {200, picture, "image/jpeg"};
        SocksPeer socksProxy(peer.port());
        peer.routes[QStringLiteral("/proxied.jpg")] = {200, picture, "image/jpeg"};
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::ProxyType(type),
                                                         QStringLiteral("127.0.0.1"),
                                                         socks ? socksProxy.port() : proxy.port()));
        const auto restore = qScopeGuard([] { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); });
        QCOMPARE(fetched(target, PLMediaDownloader::Limits()), picture);
        const QByteArray head = socks ? peer.requestHeads.value(QStringLiteral("/proxied.jpg"))
                                      : proxy.requestHeads.value(target);
        const QByteArray requestLine = socks ? QByteArray("GET /proxied.jpg") : "GET " + target.toUtf8();
        QVERIFY2(head.startsWith(requestLine + " HTTP/1.1\r\n"), head.constData());
        QVERIFY2(head.contains("\r\nUser-Agent: Pelnix/"), head.constData());
        if (socks)
            QCOMPARE(socksProxy.hostsAsked, QStringList{QStringLiteral("media.test")});
    }

    // No user name or password of an address goes out, on the first hop or on a redirect's.
    void userInformationIsNeverSent_data() {
        QTest::addColumn<QString>("path");
        QTest::addRow("first address") << QString();
        QTest::addRow("a redirect's") << QStringLiteral("/userinfo/redirect");
    }
    void userInformationIsNeverSent() {
        QFETCH(QString, path);
        peer.routes[QStringLiteral("/userinfo/pic.jpg")] = {200, picture, "image/jpeg"};
        const QString withUser =
            QStringLiteral("http://ann:secret@127.0.0.1:%1/userinfo/pic.jpg").arg(peer.port());
        peer.routes[QStringLiteral("/userinfo/redirect")].location = withUser;
        QCOMPARE(fetched(path.isEmpty() ? withUser : peer.url(path), PLMediaDownloader::Limits()), picture);
        const QByteArray head = peer.requestHeads.value(QStringLiteral("/userinfo/pic.jpg"));
        QVERIFY2(head.startsWith("GET /userinfo/pic.jpg HTTP/1.1\r\n"), head.constData());
        QVERIFY2(!head.contains("ann") && !head.contains("secret") && !head.contains("Authorization"),
                 head.constData());
    }

    // However it trickles, a download ends at its total time bound.
    void aDownloadEndsAtItsTotalTimeBound() {
        PLMediaDownloader::Limits limits;
        limits.maxTotalMs = 300;
        QElapsedTimer clock;
        clock.start();
        QString error;
        QCOMPARE(fetched(peer.url(QStringLiteral("/held.jpg?total")), limits, 10000, &error), QByteArray());
        QVERIFY2(error.contains(QLatin1String("time bound")), qPrintable(error));
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    }

    // A caching proxy carries plain http only: an https address the host's proxy cannot carry is
    // refused, never sent round it.
    void anHttpsAddressNeverGoesRoundTheHostsCachingProxy() {
        MediaPeer proxy;
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpCachingProxy, QStringLiteral("127.0.0.1"), proxy.port()));
        const auto restore = qScopeGuard([] { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); });
        QString error;
        QCOMPARE(
            fetched(QStringLiteral("https://media.test/pic.jpg"), PLMediaDownloader::Limits(), 10000, &error),
            QByteArray());
        QVERIFY2(error.contains(QLatin1String("proxy")), qPrintable(error));
        QCOMPARE(proxy.totalHits(), 0);
    }

    // A download never speaks HTTP/2, whose ends the library cannot check: from nghttpd, which speaks
    // nothing else, nothing is kept. Skipped where nghttpd is not installed.
    void aServerSpeakingOnlyHttp2GivesNothing() {
        const QString nghttpd = QStandardPaths::findExecutable(QStringLiteral("nghttpd"));
        if (nghttpd.isEmpty())
            QSKIP("nghttpd (nghttp2-server) is not installed");
        QTemporaryDir folder;
        const auto [certificate, key] = TlsPeer::material(TlsPeer::Certificate::ForThisHost);
        const QDir root(folder.path());
        QVERIFY(root.mkdir(QStringLiteral("htdocs")));
        for (const auto& [name, bytes] :
             {std::pair{QStringLiteral("cert.pem"), certificate}, std::pair{QStringLiteral("key.pem"), key},
              std::pair{QStringLiteral("htdocs/pic.jpg"), picture}}) {
            QFile file(root.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        }
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        QProcess server;
        server.start(nghttpd, {QStringLiteral("--address=127.0.0.1"),
                               QStringLiteral("--htdocs=") + root.filePath("htdocs"), QString::number(port),
                               root.filePath("key.pem"), root.filePath("cert.pem")});
        const auto stop = qScopeGuard([&server] {
            server.kill();
            server.waitForFinished();
        });
        QTRY_VERIFY_WITH_TIMEOUT(
            [port] {
                QTcpSocket socket;
                socket.connectToHost(QHostAddress::LocalHost, port);
                return socket.waitForConnected(100);
            }(),
            10000);
        const TrustedTestAuthority trusted;
        QString error;
        QCOMPARE(fetched(QStringLiteral("https://127.0.0.1:%1/pic.jpg").arg(port),
                         PLMediaDownloader::Limits(), 10000, &error),
                 QByteArray());
        QVERIFY(!error.isEmpty());
    }

    // Opened from a message, a picture three redirects away shows in the viewer.
    void aPictureBehindThreeRedirectsOpens() {
        setSandboxing(true);
        const QVariantMap info = media(QStringLiteral("/hop/3"), QStringLiteral("HOPS3"),
                                       QStringLiteral("site.jpg"), QStringLiteral("image/jpeg"));
        QCOMPARE(shownBytes(message, info), picture);
        QCOMPARE(world->alertTexts(), QStringList());
    }

    // ---- names

    // Whatever characters a sender puts in an attachment's name, no control character (C0, DEL, C1,
    // line and paragraph separators) reaches the name it is kept under, nor the asset that records it;
    // an extension holding one is dropped.
    void controlCharactersNeverReachAStoredName_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("extension");
        QTest::addRow("ordinary") << QStringLiteral("report.pdf") << QStringLiteral("pdf");
        QTest::addRow("newline at the end") << QStringLiteral("report.pdf\n") << QString();
        QTest::addRow("CR LF at the end") << QStringLiteral("report.pdf\r\n") << QString();
        QTest::addRow("CR at the end") << QStringLiteral("report.pdf\r") << QString();
        QTest::addRow("two newlines at the end") << QStringLiteral("report.pdf\n\n") << QString();
        QTest::addRow("tab inside") << QStringLiteral("report.p\tdf") << QString();
        QTest::addRow("escape") << QStringLiteral("report.pdf\x1b") << QString();
        QTest::addRow("DEL") << QStringLiteral("report.pdf\x7f") << QString();
        QTest::addRow("C1 next line") << QStringLiteral("report.pdf") + QChar(0x85) << QString();
        QTest::addRow("C1 introducer") << QStringLiteral("report.pdf") + QChar(0x9b) << QString();
        QTest::addRow("line separator") << QStringLiteral("report.pdf") + QChar(0x2028) << QString();
        QTest::addRow("paragraph separator") << QStringLiteral("report.pdf") + QChar(0x2029) << QString();
        QTest::addRow("newline after the dot") << QStringLiteral("report.\npdf") << QString();
        QTest::addRow("newline before the dot") << QStringLiteral("report\n.pdf") << QStringLiteral("pdf");
    }
    void controlCharactersNeverReachAStoredName() {
        QFETCH(QString, fileName);
        QFETCH(QString, extension);
        setSandboxing(true);
        const QStringList before = documentsListing();
        const QVariantMap info =
            media(QStringLiteral("/note.txt"), QStringLiteral("CTRL-") + QTest::currentDataTag(), fileName,
                  QStringLiteral("text/plain"));
        QCOMPARE(shownBytes(message, info), QByteArray("Minutes of Monday"));
        const QString stored = PLMediaDownloadHelper::storedFileName(message, info);
        QVERIFY2(!hasControlCharacter(stored), qPrintable(stored.toUtf8().toPercentEncoding()));
        QCOMPARE(QFileInfo(stored).suffix(), extension);
        const auto asset = Asset::assetWithRemoteURL(info.value("fileUrl").toString());
        QVERIFY(asset);
        QCOMPARE(asset->localURL(), ownFile(info));
        for (const QString& entry : documentsListing())
            QVERIFY2(before.contains(entry) || !hasControlCharacter(entry),
                     qPrintable(entry.toUtf8().toPercentEncoding()));
    }

private:
    static void start(PLMediaDownloader& downloader, const QString& url, const QUrl& target,
                      const PLMediaDownloader::Limits& limits) {
        downloader.setLimits(limits);
        downloader.setMediaURLString(url);
        downloader.setFilePathURLToBeSaved(target);
        downloader.startDownloading();
    }
    // What a download of `url` left in its file (empty when it failed), waiting up to `timeoutMs`; the
    // failure's description in `error`.
    QByteArray fetched(const QString& url, const PLMediaDownloader::Limits& limits, int timeoutMs = 10000,
                       QString* error = nullptr) {
        NotificationLog log;
        QTemporaryDir folder;
        const QString target = QDir(folder.path()).filePath(QStringLiteral("fetched.jpg"));
        PLMediaDownloader downloader;
        start(downloader, url, QUrl::fromLocalFile(target), limits);
        const auto ends = [&log] {
            return log.count(PLMediaDownloaderDidFinishDownloadingNotification) +
                   log.count(PLMediaDownloaderDidFailWithErrorNotification);
        };
        QDeadlineTimer deadline(timeoutMs);
        while (ends() == 0 && !deadline.hasExpired())
            drain(1);
        if (error && !log.userInfos.isEmpty())
            *error = log.userInfos.last().value(QLatin1String(PLMediaDownloaderErrorKey)).toString();
        if (ends() != 1 || log.count(PLMediaDownloaderDidFinishDownloadingNotification) != 1)
            return {};
        QFile file(target);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Bounds small enough for a test to reach: a 1 MiB cap, and 100 KiB due in
    // each 400 ms.
    static PLMediaDownloader::Limits hostileLimits() {
        PLMediaDownloader::Limits limits;
        limits.maxBytes = 1024 * 1024;
        limits.rateWindowMs = 400;
        limits.minBytesPerSecond = 250 * 1024;
        limits.maxRedirects = 3;
        return limits;
    }
    QVariantMap media(const QString& path, const QString& fileId, const QString& fileName,
                      const QString& mime, const QString& caption = {}) const {
        // Each attachment its own address, as the service gives them.
        QVariantMap info{{"fileUrl", peer.url(path + QStringLiteral("?id=") + fileId)},
                         {"fileId", fileId},
                         {"fileName", fileName},
                         {"fileMime", mime}};
        if (!caption.isEmpty())
            info.insert("caption", caption);
        return info;
    }
    void start(const QVariantMap& info) {
        if (!helper)
            helper = new PLMediaDownloadHelper;
        helper->setMessage(message);
        helper->downloadMediaFromURL(info.value("fileUrl").toString(), room, info, host);
    }
    // Opens `info` as `of`'s attachment and answers the bytes of the file the
    // viewer shows.
    QByteArray shownBytes(const Message::Ptr& of, const QVariantMap& info) {
        delete helper;
        helper = new PLMediaDownloadHelper;
        helper->setMessage(of);
        helper->downloadMediaFromURL(info.value("fileUrl").toString(), room, info, host);
        auto* viewer = awaitViewer();
        if (!viewer)
            return {};
        QFile file(viewer->currentPathString());
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        host->dismissViewController(false);
        world->settle();
        return bytes;
    }
    // The viewer once presented over `on` (the test's host when null), or null when it never came,
    // which the caller's use fails on.
    PLDownloadViewerController* awaitViewer(platform::ui::ViewController* on = nullptr) {
        if (!on)
            on = host;
        QDeadlineTimer deadline(10000);
        while (!qobject_cast<PLDownloadViewerController*>(on->presentedViewController()) &&
               !deadline.hasExpired())
            drain(1);
        auto* viewer = qobject_cast<PLDownloadViewerController*>(on->presentedViewController());
        if (!viewer)
            qWarning() << "no viewer came; alerts:" << world->alertTexts();
        return viewer;
    }
    // Where the test message's download of that attachment is kept.
    QString ownFile(const QVariantMap& info, const Message::Ptr& of = {}) const {
        return QDir(StandardFolders::publicDataPath())
            .filePath(QStringLiteral("room1/") +
                      PLMediaDownloadHelper::storedFileName(of ? of : message, info));
    }
    // Everything under the documents folder but the room's own folder itself, which the first download
    // into the room makes, refused or not (what it holds is listed).
    static QStringList documentsListing() {
        const QString roomFolder = QDir(StandardFolders::publicDataPath()).filePath(QStringLiteral("room1"));
        QStringList files;
        QDirIterator it(StandardFolders::publicDataPath(), QDir::AllEntries | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            if (const QString path = it.next(); path != roomFolder)
                files << path;
        files.sort();
        return files;
    }
    static void setSandboxing(bool on) {
        const auto account = CurrentUserInfo::currentUserInfo();
        account->setSandBoxingEnabled(on);
        account->save();
    }

    std::unique_ptr<SmartScreensWorld> world;
    ChatRoom::Ptr room;
    Message::Ptr message;
    ChatletHost* host = nullptr;
    PLMediaDownloadHelper* helper = nullptr;
    MediaPeer peer;
    // Where redirects lead.
    MediaPeer elsewhere;
    QByteArray picture;
    QByteArray document;
    QTemporaryDir scratch;
};

int main(int argc, char** argv) {
    pelnix::test::prepareTestEnvironment();
    QApplication app(argc, argv);
    TestMediaDownload t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_mediadownload.moc"
