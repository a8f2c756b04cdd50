// The calibrations manager: its map and signals, and the calibration
// exchange's lookup against a local HTTP stub (keyed request and reply,
// digest check, late replies, time-outs, nothing sent without endpoint).
#include <chrono>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include "DozuViD/CameraCalibration.h"
#include "InterfaceCore/BatchPhotoImport.h"
#include "InterfaceCore/Calibration/CalibrationsManager.h"
#include "InterfaceCore/Calibration/OnlineCalibrationXml.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceCore/NetworkMessageManager.h"
#include "InterfaceSettings/SettingsQt.h"
#include "support/TestPaths.h"
#include "support/Waiting.h"

namespace {

using InterfaceTest::HttpStub;
using InterfaceTest::httpOk;
using InterfaceTest::LogRecorder;
using Ptr = CalibrationsManager::CalibrationPtr;
using Result = CalibrationsManager::LookupResult;

// The stub's side of the tests and the manager's exchange both take the key and modulus from here.
// They have to agree, or neither side could read the other's bytes.
const std::string kExchangeKey = "exchange-key-0123456789";
const int kExchangeModulus = 251;

// The starting values matter to the tests. A focal length of 1000 is what they read as "not
// touched", and both flags start true so that a test can see them cleared when an online element
// is applied.
Ptr makeCalibration(const char* model, const char* lens, int w, int h)
{
    Ptr c(new DozuViD::CameraCalibration);
    c->setCameraModel(model);
    c->setLens(lens);
    c->setWidth(w);
    c->setHeight(h);
    c->setFocals(1000, 1000);
    c->setPrincipalPoint(w / 2.0, h / 2.0);
    c->setAutocalibrated(true);
    c->setUsePrecalibration(true);
    return c;
}

// A camera element with every required attribute; extra is appended as is.
QString cameraElement(const char* model, const char* lens, int w, int h, double fx, const char* extra = "")
{
    // Marker %5 stands twice, so one argument fills both fx and fy. The principal point is set one
    // pixel off the centre on each axis, which tells an applied value from the starting one: 6000
    // x 4000 gives 3001 and 1999, where makeCalibration gives 3000 and 2000.
    return QString("<camera cameraModel=\"%1\" lense=\"%2\" w=\"%3\" h=\"%4\" ccdwidth=\"23.5\" fx=\"%5\" fy=\"%5\" "
                   "cx=\"%6\" cy=\"%7\" k1=\"-0.1\" k2=\"0.01\" k3=\"0.001\" p1=\"0.0\" p2=\"0.0\" %8/>")
        .arg(model, lens)
        .arg(w)
        .arg(h)
        .arg(fx)
        .arg(w / 2.0 + 1)
        .arg(h / 2.0 - 1)
        .arg(extra);
}

QString calibrationsXml(const QStringList& cameras)
{
    return "<?xml version=\"1.0\"?><calibrations>" + cameras.join("") + "</calibrations>";
}

// The digest is taken over the UTF-8 bytes and written as lower-case hex. It covers the exact
// text, so one added space gives another digest.
QString sha1(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// The exchange's reply as it travels: scrambled with the key, Base64.
QByteArray keyedReply(const QString& text)
{
    // scramble() changes the bytes in place, so it has to run before the Base64 step. Base64 then
    // keeps the scrambled bytes printable in the reply's body.
    QByteArray bytes = text.toUtf8();
    NetworkMessageManager::scramble(bytes, kExchangeKey, kExchangeModulus);
    return httpOk(bytes.toBase64());
}

// The fields of a keyed request body, unscrambled.
QByteArray requestFields(const QByteArray& body)
{
    // The layers come off in the reverse order of their making: percent escapes, Base64,
    // scrambling. Asking for the fully encoded value keeps the escapes as sent, so that they are
    // decoded exactly once.
    const QUrlQuery query(QString::fromLatin1(body));
    QByteArray payload =
        QByteArray::fromBase64(QByteArray::fromPercentEncoding(query.queryItemValue("payload", QUrl::FullyEncoded).toLatin1()));
    // The same call serves both directions: keyedReply() scrambles with it, and here it is
    // expected to turn a scrambled payload back into text.
    NetworkMessageManager::scramble(payload, kExchangeKey, kExchangeModulus);
    return payload;
}

// The default limit leaves a local stub ample time to answer. The time-out test passes a short
// one, because there the wait has to run out.
CalibrationsManager::Exchange exchangeAt(const HttpStub& stub, int timeoutMs = 5000)
{
    CalibrationsManager::Exchange e;
    e.endpoint = stub.url();
    e.key = kExchangeKey;
    e.salt = "salt";
    e.modulus = kExchangeModulus;
    e.timeoutMs = timeoutMs;
    return e;
}

struct CalibrationsManagerTest : ::testing::Test {
    void SetUp() override
    {
        InterfaceTest::ensureApplication();
        // The version becomes part of the request, so it is fixed here. The request tests compare
        // the whole payload, which ends in appVersion=3.100.
        QCoreApplication::setApplicationVersion("3.100");
    }
};

} // namespace

// "b" is added before "a" on purpose: the signals must come in the order of adding, while names()
// and calibrations() come in name order.
TEST_F(CalibrationsManagerTest, AddingRefusesTakenNamesAndSignalsOnlyChanges)
{
    CalibrationsManager manager;
    QStringList added, removed;
    int changed = 0;
    QObject::connect(&manager, &CalibrationsManager::calibrationAdded, [&](QString n) { added << n; });
    QObject::connect(&manager, &CalibrationsManager::calibrationRemoved, [&](QString n) { removed << n; });
    QObject::connect(&manager, &CalibrationsManager::calibrationsChanged, [&] { ++changed; });
    const Ptr a = makeCalibration("A", "", 10, 10), b = makeCalibration("B", "", 10, 10);
    EXPECT_TRUE(manager.addCalibration("b", b));
    EXPECT_TRUE(manager.addCalibration("a", a));
    // The name is taken, though by another calibration. The refusal must leave the first one in
    // place, which the pointer comparison below checks, and must raise no signal, which the count
    // of 2 shows.
    EXPECT_FALSE(manager.addCalibration("a", b));
    EXPECT_FALSE(manager.addCalibration("c", Ptr()));
    EXPECT_EQ(manager.calibration("a").get(), a.get());
    EXPECT_EQ(manager.calibration("c").get(), nullptr);
    EXPECT_TRUE(manager.contains("b"));
    EXPECT_FALSE(manager.contains("B"));
    ASSERT_EQ(manager.calibrations().size(), 2u);
    EXPECT_EQ(manager.calibrations()[0].get(), a.get()); // name order
    EXPECT_EQ(manager.names(), QStringList({"a", "b"}));
    EXPECT_EQ(added, QStringList({"b", "a"}));
    EXPECT_EQ(changed, 2);

    EXPECT_TRUE(manager.removeCalibration("b"));
    EXPECT_FALSE(manager.removeCalibration("b"));
    EXPECT_EQ(removed, QStringList({"b"}));
    EXPECT_EQ(changed, 3);

    manager.clear();
    EXPECT_EQ(manager.size(), 0);
    // The sum is the one reached before clear(): two added, one removed, three changes, 6 in all.
    // Emptying the manager therefore raises none of the three signals, and a listener has to learn
    // of it in another way.
    EXPECT_EQ(added.size() + removed.size() + changed, 2 + 1 + 3);
}

TEST_F(CalibrationsManagerTest, UniqueNamesCountFromTwo)
{
    CalibrationsManager manager;
    EXPECT_EQ(manager.uniqueCalibrationName("Adjusted (X)"), "Adjusted (X)");
    // The test registers each proposed name itself before it asks again. The count goes on from
    // the names the manager holds, so the plain name comes first, then 2, then 3.
    manager.addCalibration("Adjusted (X)", makeCalibration("X", "", 1, 1));
    EXPECT_EQ(manager.uniqueCalibrationName("Adjusted (X)"), "Adjusted (X) 2");
    manager.addCalibration("Adjusted (X) 2", makeCalibration("X", "", 1, 1));
    EXPECT_EQ(manager.uniqueCalibrationName("Adjusted (X)"), "Adjusted (X) 3");
}

// The first two calibrations differ only in their spaces and the third only in its size. An
// element has to carry the model in upper case without spaces to match: "Cam 5 Mark II" is met by
// CAM5MARKII. The request text, by contrast, drops the spaces but keeps the case.
TEST_F(CalibrationsManagerTest, ElementsApplyToTheCalibrationsTheyMatch)
{
    CalibrationsManager manager;
    const Ptr mark = makeCalibration("Cam 5 Mark II", "EF 24", 6000, 4000);
    const Ptr twin = makeCalibration("Cam5 Mark II", "EF24", 6000, 4000);
    const Ptr other = makeCalibration("Cam 5 Mark II", "EF 24", 4000, 3000);
    manager.addCalibration("mark", mark);
    manager.addCalibration("twin", twin);
    manager.addCalibration("other", other);
    LogRecorder log;
    // Lower case does not match; the same model, lens and size match twice;
    // the later element wins.
    ASSERT_TRUE(manager.applyOnlineCalibrations(calibrationsXml(
        {cameraElement("cam5markii", "EF24", 6000, 4000, 1.0), cameraElement("CAM5MARKII", "EF24", 6000, 4000, 4800),
         "<other/>", cameraElement("CAM5MARKII", "EF24", 6000, 4000, 4900, "skew=\"0.5\"")})));
    // 4900 comes from the last matching element; 1.0 would mean that the lower-case one had
    // matched, 4800 that the earlier one had won.
    for (const Ptr& c : {mark, twin}) {
        EXPECT_DOUBLE_EQ(c->getFocals()(0), 4900);
        EXPECT_DOUBLE_EQ(c->getPrincipalPoint()(0), 3001);
        EXPECT_DOUBLE_EQ(c->getPrincipalPoint()(1), 1999);
        EXPECT_DOUBLE_EQ(c->getCcdWidth(), 23.5);
        EXPECT_DOUBLE_EQ(c->getDistortion()(0), -0.1);
        // The third radial coefficient sits at index 4, not at index 2. Code that fills the vector
        // in the order k1, k2, k3 would fail here.
        EXPECT_DOUBLE_EQ(c->getDistortion()(4), 0.001);
        EXPECT_DOUBLE_EQ(c->getSkew(), 0.5);
        EXPECT_FALSE(c->isAutocalibrated());
        EXPECT_FALSE(c->getUsePrecalibration());
    }
    // Same model and lens but 4000 x 3000, so it keeps its starting focal length: the image size
    // is part of the match.
    EXPECT_DOUBLE_EQ(other->getFocals()(0), 1000);
    EXPECT_TRUE(log.contains("Applying Online Camera Calibration to Cam 5 Mark II EF 24 (6000x4000)"));
}

TEST_F(CalibrationsManagerTest, ReliabilityDecidesTheAdjustFlags)
{
    // The three flags are the ones expected after applying. An element without the reliable
    // attribute has to behave like one with reliable="0": internals and radial distortion stay
    // open to refinement. With "1" all three are fixed.
    struct Case {
        const char* extra;
        bool internals, radial, tangential;
    };
    const Case cases[] = {
        {"reliable=\"1\"", false, false, false},
        {"", true, true, false},
        {"reliable=\"0\"", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        CalibrationsManager manager;
        const Ptr calibration = makeCalibration("M", "", 100, 50);
        // Switched on beforehand, so that the expected false shows the flag being cleared. The
        // element's p1 and p2 are both zero, which leaves nothing tangential to refine.
        calibration->setAdjustTangentialDistortion(true);
        manager.addCalibration("m", calibration);
        ASSERT_TRUE(manager.applyOnlineCalibrations(calibrationsXml({cameraElement("M", "", 100, 50, 90, c.extra)})));
        EXPECT_EQ(calibration->getAdjustInternalParameters(), c.internals);
        EXPECT_EQ(calibration->getAdjustRadialDistortion(), c.radial);
        EXPECT_EQ(calibration->getAdjustTangentialDistortion(), c.tangential);
    }
    // Tangential distortion is refined when it is there.
    CalibrationsManager manager;
    const Ptr calibration = makeCalibration("M", "", 100, 50);
    manager.addCalibration("m", calibration);
    QString element = cameraElement("M", "", 100, 50, 90);
    // Only p1 changes and p2 stays zero: one coefficient other than zero is enough to turn the
    // refinement on.
    element.replace("p1=\"0.0\"", "p1=\"0.0001\"");
    ASSERT_TRUE(manager.applyOnlineCalibrations(calibrationsXml({element})));
    EXPECT_TRUE(calibration->getAdjustTangentialDistortion());
}

TEST_F(CalibrationsManagerTest, IncompleteElementsAreSkippedAndBadXmlStopsTheRest)
{
    CalibrationsManager manager;
    const Ptr a = makeCalibration("A", "", 10, 10), b = makeCalibration("B", "", 10, 10);
    manager.addCalibration("a", a);
    manager.addCalibration("b", b);
    LogRecorder log;
    // Two ways for an element to be unusable: a required attribute is missing, or its value is not
    // a number. In the second, fx stays a good 78 and only fy is spoilt, so the element must be
    // dropped whole, not applied in part.
    QString noK3 = cameraElement("A", "", 10, 10, 77);
    noK3.replace("k3=\"0.001\"", "");
    QString badNumber = cameraElement("A", "", 10, 10, 78);
    badNumber.replace("fy=\"78\"", "fy=\"7,8\"");
    // The result is true although both elements are skipped: it tells whether the XML could be
    // read, not whether anything was applied.
    EXPECT_TRUE(manager.applyOnlineCalibrations(calibrationsXml({noK3, badNumber})));
    EXPECT_TRUE(log.contains("Invalid Camera Calibration XML. Skipping..."));
    EXPECT_DOUBLE_EQ(a->getFocals()(0), 1000);
    // What came before the error stays applied.
    EXPECT_FALSE(manager.applyOnlineCalibrations("<calibrations>" + cameraElement("B", "", 10, 10, 55) + "<camera"));
    EXPECT_TRUE(log.contains("Invalid XML. Skipping altogheter."));
    // 55 is the value of the complete element before the cut. Elements take effect as they are
    // read, so a caller must not take false to mean that nothing changed.
    EXPECT_DOUBLE_EQ(b->getFocals()(0), 55);
}

TEST_F(CalibrationsManagerTest, TheRequestNamesEveryCalibrationInTheKeyedForm)
{
    CalibrationsManager manager;
    manager.addCalibration("2", makeCalibration("CamB", "", 6000, 4000));
    manager.addCalibration("1", makeCalibration("Cam A", "L 1", 4000, 3000));
    // The entries follow the names, "1" before "2", not the order of adding. Each is model, width,
    // height and lens, closed by a #. An empty lens leaves its comma standing, as in
    // "CamB,6000,4000,#".
    EXPECT_EQ(manager.onlineRequestText().toStdString(), "CamA,4000,3000,L1#CamB,6000,4000,#");

    HttpStub stub(keyedReply("NO"));
    manager.setExchange(exchangeAt(stub));
    LogRecorder log;
    // The blocking lookup has to come before the stub's body is read, since it is what sends the
    // request. A reply of NO is an answer, not a failure, hence NoData and not Error.
    EXPECT_EQ(manager.lookupOnline(), Result::NoData);
    EXPECT_TRUE(stub.body().startsWith("action=pullCalibration&payload="));
    EXPECT_EQ(requestFields(stub.body()).toStdString(),
              "&cocrequest=CamA%2C4000%2C3000%2CL1%23CamB%2C6000%2C4000%2C%23&appVersion=3.100");
    EXPECT_TRUE(log.contains("Checking online calibration data..."));
    EXPECT_TRUE(log.contains("No online calibration data available. Using Adjusted and/or Autocalibrated."));
}

TEST_F(CalibrationsManagerTest, AReplyAppliesOnlyWithItsDigest)
{
    const QString xml = calibrationsXml({cameraElement("A", "", 10, 10, 11), cameraElement("B", "", 10, 10, 12),
                                         cameraElement("C", "", 10, 10, 13)});
    struct Case {
        QString reply;
        Result result;
    };
    // A good reply has four parts between @ signs: OK, a part whose content does not matter, the
    // digest and the XML. The others carry the digest of a different text, lack the second part,
    // or leave that part empty and end in an extra @.
    const Case cases[] = {
        {"OK@anything@" + sha1(xml) + "@" + xml, Result::Applied},
        {"OK@anything@" + sha1(xml + " ") + "@" + xml, Result::Error},
        {"OK@" + sha1(xml) + "@" + xml, Result::Error},
        {"OK@@" + sha1(xml) + "@" + xml + "@", Result::Error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.left(60).toStdString());
        // A new manager with new calibrations for each case, so that values applied by the good
        // reply cannot show up in the refused ones.
        CalibrationsManager manager;
        std::vector<Ptr> calibrations;
        for (const char* model : {"A", "B", "C"}) {
            calibrations.push_back(makeCalibration(model, "", 10, 10));
            manager.addCalibration(model, calibrations.back());
        }
        HttpStub stub(keyedReply(c.reply));
        manager.setExchange(exchangeAt(stub));
        LogRecorder log;
        EXPECT_EQ(manager.lookupOnline(), c.result);
        // All or nothing: an accepted reply gives 11, 12 and 13, a refused one leaves 1000 in all
        // three, even though its XML is well formed.
        for (int i = 0; i < 3; ++i)
            EXPECT_DOUBLE_EQ(calibrations[i]->getFocals()(0), c.result == Result::Applied ? 11 + i : 1000);
        if (c.result == Result::Error)
            EXPECT_TRUE(log.contains("Unexepected reply from server. Please try again in a few minutes or run the "
                                     "update checker if you are running an outdated version."));
    }
}

TEST_F(CalibrationsManagerTest, NothingIsSentWithoutEndpointOrKey)
{
    HttpStub stub(keyedReply("NO"));
    CalibrationsManager manager;
    manager.addCalibration("a", makeCalibration("A", "", 10, 10));
    // This exchange points at a working stub and lacks only the key, so a request sent in spite of
    // that would be counted. The other exchange in the loop is a default one.
    CalibrationsManager::Exchange noKey = exchangeAt(stub);
    noKey.key.clear();
    for (const CalibrationsManager::Exchange& exchange : {CalibrationsManager::Exchange(), noKey}) {
        manager.setExchange(exchange);
        EXPECT_EQ(manager.lookupOnline(), Result::NotSent);
        std::vector<Result> results;
        // False means that no request is under way, yet the callback still runs, before the call
        // returns. A caller must be ready for its callback during the call itself.
        EXPECT_FALSE(manager.lookupOnlineAsync([&](Result r) { results.push_back(r); }));
        ASSERT_EQ(results.size(), 1u); // at once
        EXPECT_EQ(results[0], Result::NotSent);
    }
    // The settings' defaults name no exchange.
    const SettingsQt defaults(false, true);
    EXPECT_TRUE(CalibrationsManager::Exchange::fromSettings(defaults).endpoint.empty());
    // Gives queued network work a chance to run before the requests are counted; without it a
    // request still waiting in the event loop could go unnoticed.
    QCoreApplication::processEvents();
    EXPECT_EQ(stub.requests(), 0);
}

TEST_F(CalibrationsManagerTest, LookupsEndWithinTheirTimeOutWhenTheExchangeIsSilent)
{
    // The braces are needed: with round brackets this line would declare a function. The empty
    // reply makes the stub take the request and give no answer.
    HttpStub silent{QByteArray()};
    CalibrationsManager manager;
    manager.addCalibration("a", makeCalibration("A", "", 10, 10));
    manager.setExchange(exchangeAt(silent, 300));
    LogRecorder log;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(manager.lookupOnline(), Result::Error);
    // The limit set is 300 ms; the bound of 20 s is wide so that a slow machine does not fail the
    // test, while a lookup that hangs still does.
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_EQ(silent.requests(), 1);
    EXPECT_TRUE(log.contains(
        "Connection error when checking for online calibration data. Will use Adjusted/Autocalibrated."));

    std::vector<Result> results;
    EXPECT_TRUE(manager.lookupOnlineAsync([&](Result r) { results.push_back(r); }));
    EXPECT_TRUE(results.empty());
    // The answer arrives through this thread's event loop, so the wait has to process events
    // itself. Sleeping alone would run into the 20 s limit.
    ASSERT_TRUE(VeskTest::waitUntil([&] {
        QCoreApplication::processEvents();
        return !results.empty();
    }, std::chrono::seconds(20)));
    EXPECT_EQ(results, std::vector<Result>{Result::Error});
}

TEST_F(CalibrationsManagerTest, ALateReplyLeavesCalibrationsEditedSinceTheRequest)
{
    CalibrationsManager manager;
    const Ptr edited = makeCalibration("A", "", 10, 10), kept = makeCalibration("B", "", 10, 10);
    const Ptr replaced = makeCalibration("C", "", 10, 10), added = makeCalibration("D", "", 10, 10);
    manager.addCalibration("a", edited);
    manager.addCalibration("b", kept);
    manager.addCalibration("c", replaced);
    // B twice: the later element wins here too.
    const QString xml = calibrationsXml({cameraElement("A", "", 10, 10, 11), cameraElement("B", "", 10, 10, 12),
                                         cameraElement("C", "", 10, 10, 13), cameraElement("D", "", 10, 10, 14),
                                         cameraElement("B", "", 10, 10, 15)});
    HttpStub stub(keyedReply("OK@x@" + sha1(xml) + "@" + xml));
    manager.setExchange(exchangeAt(stub));
    std::vector<Result> results;
    // The reply cannot be applied yet, because no events are processed until the wait below. The
    // edits in between are therefore sure to come before it.
    ASSERT_TRUE(manager.lookupOnlineAsync([&](Result r) { results.push_back(r); }));
    // While the request runs the user edits one, replaces one, adds one.
    edited->setFocals(2000, 2000);
    // Same name, model, size and starting values as the one it replaces. Only the object differs,
    // so a manager that compared names or contents would wrongly give it the reply's 13.
    const Ptr replacement = makeCalibration("C", "", 10, 10);
    manager.removeCalibration("c");
    manager.addCalibration("c", replacement);
    manager.addCalibration("d", added);
    ASSERT_TRUE(VeskTest::waitUntil([&] {
        QCoreApplication::processEvents();
        return !results.empty();
    }, std::chrono::seconds(20)));
    // The lookup counts as applied although only one of the four calibrations now held takes a
    // value from it.
    EXPECT_EQ(results, std::vector<Result>{Result::Applied});
    EXPECT_DOUBLE_EQ(edited->getFocals()(0), 2000);
    // 15 is B's second element. The 12 written by the first one must not count as an edit made
    // since the request, or the second would be held back.
    EXPECT_DOUBLE_EQ(kept->getFocals()(0), 15);
    EXPECT_DOUBLE_EQ(replacement->getFocals()(0), 1000);
    EXPECT_DOUBLE_EQ(added->getFocals()(0), 1000);
}

TEST_F(CalibrationsManagerTest, TheBatchImportLooksItsCalibrationsUp)
{
    QTemporaryDir dir;
    // Two copies of one photograph, so the import should give both the same calibration and ask
    // for it once.
    for (const char* name : {"a.jpg", "b.jpg"})
        ASSERT_TRUE(QFile::copy(QString::fromStdString(std::string(VESK_TEST_DATA_DIR) + "/exif/plain.jpg"),
                                QDir(dir.path()).absoluteFilePath(name)));
    // Model and lens are empty and the size is 16 x 8, which has to match what the import reads
    // from the photograph. The request below shows the same: ",16,8,#" before its escaping.
    const QString xml = calibrationsXml({cameraElement("", "", 16, 8, 17.5, "reliable=\"1\"")});
    HttpStub stub(keyedReply("OK@x@" + sha1(xml) + "@" + xml));
    SettingsQt settings(false, true);
    // The import is given no exchange directly; it has to build one from these settings. Endpoint
    // and key are both needed, as a lookup without either sends nothing.
    settings.setValue("Network", "Endpoint", stub.url());
    settings.setValue("Network", "Key", kExchangeKey);
    settings.setValue("Network", "Modulus", kExchangeModulus);
    BatchPhotoImport import;
    const BatchPhotoImport::CameraList cameras = import.import(dir.path(), settings);
    ASSERT_EQ(cameras.size(), 2u);
    EXPECT_EQ(stub.requests(), 1);
    EXPECT_EQ(requestFields(stub.body()).toStdString(), "&cocrequest=%2C16%2C8%2C%23&appVersion=3.100");
    // Compares the pointers, not the values: both cameras must share one object, so that a change
    // to the calibration reaches both.
    EXPECT_EQ(cameras[0]->getCalibration(), cameras[1]->getCalibration());
    EXPECT_DOUBLE_EQ(cameras[0]->getCalibration()->getFocals()(0), 17.5);
    EXPECT_FALSE(cameras[0]->getCalibration()->getAdjustInternalParameters());
}
