// Keypoint records, calibrations and calibration XML lists.
#include "SceneTestSupport.h"
#include "support/TempFolder.h"

#include "DozuViD/CalibrationXml.h"
#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/FeaturePointFrame.h"

#include "VeskCore/Math/DenseDecompositions.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>
#include <sstream>

using namespace DozuViD;
using VeskCore::Pointer0;

namespace {
// Samples a sine whose step grows with the seed and divides by the root of the squared sum, kept
// in double, so the dot product with itself is 1 up to float rounding. The samples have both
// signs, which the signature test needs. A seed of -1 would make every sample 0 and the division
// NaN.
std::vector<float> unitDescriptor(int seed)
{
    std::vector<float> d(128);
    double norm = 0;
    for (int i = 0; i < 128; ++i) {
        d[i] = static_cast<float>(std::sin(0.37 * (i + 1) * (seed + 1)));
        norm += double(d[i]) * d[i];
    }
    for (float& v : d)
        v = static_cast<float>(v / std::sqrt(norm));
    return d;
}
// Binary mode keeps the byte-order mark and line ends as stored. A file that cannot be opened
// gives an empty string, so a comparison of two files passes when both are absent.
std::string fileText(const std::string& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
} // namespace

TEST(FeaturePointFrame, DescriptorsAndSignatures)
{
    Pointer0<Camera> camera(new Camera);
    FeaturePointFrame empty(camera, 1, 2, 1, 0, nullptr, 0, true, 3);
    EXPECT_EQ(empty.getCameraId(), camera->getId());
    EXPECT_FALSE(empty.hasSignature());
    // Aligned SSE loads need addresses that are multiples of 16, and this must hold even for a
    // frame built from a null descriptor.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(empty.getDescriptor()) % 16, 0u);

    const std::vector<float> d = unitDescriptor(1);
    FeaturePointFrame a(camera, 0, 0, 1, 0, d.data(), 0, true, 0), b(camera, 0, 0, 1, 0, d.data(), 0, true, 0);
    EXPECT_EQ(empty.getDescriptorDotProduct(a), 0.0f);
    EXPECT_LE(a.getDescriptorDotProduct(b), 1.0f);
    EXPECT_NEAR(a.getDescriptorDotProduct(b), 1.0f, 1e-6f);
    // A sum just above 1 is clamped.
    b.getDescriptor()[0] *= 1.001f;
    // Entry 0 is sin(0.74) over a norm of about 8, so its square is near 0.007 and the scaling
    // lifts the sum by about 7e-6. That is well above float rounding near 1, so an unclamped
    // product would fail the exact comparison in both versions.
    EXPECT_EQ(a.getDescriptorDotProduct(b), 1.0f);
    EXPECT_EQ(a.getDescriptorDotProductSse2(b), 1.0f);

    // Planes: plane i is the unit vector e_i, plane 0 orthogonal to d.
    std::vector<float> planes(128 * 128, 0.0f);
    // Row i starts at 128 * i, so its dot product with d is d[i] itself and the sign of d[i]
    // decides bit i. Starting at 1 leaves row 0 all zero.
    for (int i = 1; i < 128; ++i)
        planes[128 * i + i] = 1.0f;
    a.computeSignature(planes.data());
    unsigned char bytes[16];
    std::memcpy(bytes, a.getSignature(), 16);
    EXPECT_EQ(bytes[15] & 1, 0); // dot product 0 leaves bit 0 clear
    // Bits are numbered from the last byte backwards: bit 10 is bit 2 of byte 14, since 15 - 10 /
    // 8 = 14 and 10 % 8 = 2.
    for (int i = 1; i < 128; ++i)
        EXPECT_EQ((bytes[15 - i / 8] >> (i % 8)) & 1, d[i] > 0 ? 1 : 0) << i;
    EXPECT_EQ(a.getSignatureDistance(a), 0);
    unsigned char all[16], none[16] = {0};
    std::memset(all, 0xFF, 16);
    a.setSignature(all);
    b.setSignature(none);
    // All 128 bits differ, so a distance that skipped part of the 16 bytes would come out smaller.
    EXPECT_EQ(a.getSignatureDistance(b), 128);
}

TEST(FeaturePointFrame, ConjugatesAndWalks)
{
    VeskTest::LogCapture log;
    Pointer0<Camera> camera(new Camera);
    // Allocated on the heap because the test deletes this keypoint while b and c still link to it.
    auto* a = new FeaturePointFrame(camera, 0, 0, 1, 0, nullptr, 0, true, 0);
    FeaturePointFrame b(camera, 0.05f, 0.05f, 1, 0, nullptr, 0, true, 0), c(camera, 0.1f, 0, 1, 0, nullptr, 0, true, 0);
    EXPECT_GT(b.getSerial(), a->getSerial());
    a->addConjugate(a);
    EXPECT_TRUE(a->getConjugates().empty());
    EXPECT_TRUE(log.contains("Warning: adding the same keypoint as conjiugate"));
    b.addConjugate(&c);
    b.addConjugate(&c);
    // A single removal must leave no entry after two adds of the same keypoint, so a duplicate
    // link can never linger.
    b.removeConjugate(&c);
    EXPECT_TRUE(b.getConjugates().empty());

    // b is 0.05 away on both axes, about 0.07 in a straight line, and still counts as the same
    // position; c is 0.1 away in x and does not.
    EXPECT_TRUE(a->isSamePosition(b));
    EXPECT_FALSE(a->isSamePosition(c));

    std::list<FeaturePointFrame*> list;
    // A keypoint without conjugates is a group of one: itself.
    EXPECT_EQ(c.collectConnected(list), 1);
    a->addConjugate(&b), b.addConjugate(a);
    b.addConjugate(&c), c.addConjugate(&b);
    list.clear();
    // The links form the chain c, b, a, so a walk from c has one possible order.
    EXPECT_EQ(c.collectTrack(list), 3);
    EXPECT_EQ(list, (std::list<FeaturePointFrame*>{&c, &b, a}));
    std::list<FeaturePointFrame*> cycle;
    EXPECT_EQ(a->collectCycleKeypoints(cycle), 0);
    // The open chain had no cycle to report; this link closes the triangle a, b, c, hence 3.
    a->addConjugate(&c), c.addConjugate(a);
    EXPECT_EQ(a->collectCycleKeypoints(cycle), 3);
    // Destroying a keypoint must also take it out of its conjugates' lists, or b and c would keep
    // dangling pointers. Their link to each other stays.
    delete a;
    EXPECT_EQ(b.getConjugates(), std::list<FeaturePointFrame*>{&c});
    EXPECT_EQ(c.getConjugates(), std::list<FeaturePointFrame*>{&b});
}

TEST(CameraCalibration, DefaultsAndInverse)
{
    VeskTest::LogCapture log;
    CameraCalibration c;
    EXPECT_TRUE(c.getK().isIdentity());
    EXPECT_TRUE(c.getKInverse().isIdentity());
    EXPECT_TRUE(c.getDistortion().isZero());
    EXPECT_FALSE(c.getAdjustInternalParameters() || c.getAdjustRadialDistortion() ||
                 c.getAdjustTangentialDistortion() || c.getUsePrecalibration() || c.isAutocalibrated());
    c.setFocals(2000, 2000);
    c.setPrincipalPoint(2000, 1500);
    // The inverse must follow the setters. Its last column is minus the principal point over the
    // focal: -2000 / 2000 = -1 and -1500 / 2000 = -0.75.
    EXPECT_NEAR(c.getKInverse()(0, 0), 1.0 / 2000, 1e-15);
    EXPECT_NEAR(c.getKInverse()(0, 2), -1.0, 1e-12);
    EXPECT_NEAR(c.getKInverse()(1, 2), -0.75, 1e-12);
    // Held by value, so the later comparison uses the old matrix even if the getter returns a
    // reference.
    const Eigen::MatrixXd before = c.getK();
    c.setK(Eigen::MatrixXd::Ones(3, 4));
    EXPECT_TRUE(log.contains("Invalid matrix size."));
    EXPECT_EQ(c.getK(), before);
    EXPECT_TRUE((c.getK() * c.getKInverse()).isIdentity(1e-12));
}

TEST(CalibrationXml, WriteReadAndCheckWithXmllint)
{
    const VeskTest::TempFolder tempFolder("vesk_scene");
    const std::string dir = tempFolder.dir().string();
    Pointer0<CameraCalibration> a(new CameraCalibration), b(new CameraCalibration);
    // Names with markup characters test the escaping: the text check below covers the ampersand
    // and angle brackets, reading back also covers the quote in the model.
    a->setCameraMaker("Maker & Co <1>");
    a->setCameraModel("M\"odel");
    a->setLens("35 mm");
    a->setCcdWidth(23.5);
    a->setWidth(6000);
    a->setHeight(4000);
    a->setFocals(3456.7891234567, 3456.5);
    a->setPrincipalPoint(3000.25, 1999.75);
    a->setDistortion(-0.1, 0.02, 1e-4, -2e-4, 1e-20);
    a->setSkew(0.5);
    const std::string path = dir + "/list.xml";
    ASSERT_TRUE(writeToXml({a, b}, path));
    const std::string text = fileText(path);
    EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(text.find("\n<calibrations>\n\t<camera cameraMaker=\"Maker &amp; Co &lt;1&gt;\""), std::string::npos);
    // Values are written with 12 significant digits, so 3456.7891234567 becomes 3456.78912346, and
    // the check after reading compares with the rounded number.
    EXPECT_NE(text.find("fx=\"3456.78912346\""), std::string::npos);
    EXPECT_NE(text.find("k3=\"1e-20\" skew=\"0.5\"/>\n"), std::string::npos);
    if (std::system("command -v xmllint > /dev/null 2>&1") == 0)
        EXPECT_EQ(std::system(("xmllint --noout " + path).c_str()), 0);

    std::vector<Pointer0<CameraCalibration>> read;
    ASSERT_TRUE(readFromXml(read, path));
    // Reading appends to the list instead of replacing it: two reads of two cameras give 4
    // entries.
    ASSERT_TRUE(readFromXml(read, path));
    ASSERT_EQ(read.size(), 4u);
    const CameraCalibration& r = *read[0];
    EXPECT_EQ(r.getCameraMaker(), "Maker & Co <1>");
    EXPECT_EQ(r.getCameraModel(), "M\"odel");
    EXPECT_EQ(r.getWidth(), 6000);
    EXPECT_NEAR(r.getFocals()(0), 3456.78912346, 1e-9);
    EXPECT_NEAR(r.getDistortion()(3), -2e-4, 1e-16);
    EXPECT_DOUBLE_EQ(r.getSkew(), 0.5);
    EXPECT_TRUE((r.getK() * r.getKInverse()).isIdentity(1e-12));

    // One calibration on its own is the same file as a one-entry list.
    ASSERT_TRUE(writeToXml(a, dir + "/one.xml"));
    ASSERT_TRUE(writeToXml(std::vector<Pointer0<CameraCalibration>>{a}, dir + "/list1.xml"));
    EXPECT_EQ(fileText(dir + "/one.xml"), fileText(dir + "/list1.xml"));
    // The writer does not create a missing folder; it reports failure.
    EXPECT_FALSE(writeToXml({a}, dir + "/missing/x.xml"));
    std::filesystem::remove_all(dir);
}

TEST(CalibrationXml, ReaderRules)
{
    VeskTest::LogCapture log;
    const VeskTest::TempFolder tempFolder("vesk_scene");
    const std::string dir = tempFolder.dir().string();
    // Writes a small file and returns its path. The temporary stream is closed at the end of its
    // statement, so the text is on disk before the reader opens it.
    auto file = [&dir](const std::string& name, const std::string& text) {
        std::ofstream(dir + "/" + name) << text;
        return dir + "/" + name;
    };
    std::vector<Pointer0<CameraCalibration>> list;
    ASSERT_TRUE(writeToXml(list, dir + "/empty.xml"));
    // An empty list can be written but not read back, while a root holding only unknown elements,
    // as in the next case, reads successfully and adds nothing.
    EXPECT_FALSE(readFromXml(list, dir + "/empty.xml"));
    EXPECT_TRUE(readFromXml(list, file("other.xml", "<calibrations><lens/></calibrations>")));
    EXPECT_TRUE(list.empty());
    ASSERT_TRUE(readFromXml(list, file("values.xml", "<calibrations><camera w=\"4000.9\" fx=\"3e+03\" fy=\"abc\" "
                                                     "cx=\"12px\"/><camera/></calibrations>")));
    ASSERT_EQ(list.size(), 2u);
    // Number parsing is lenient: 4000.9 is cut to 4000, "abc" gives 0, "12px" gives its leading
    // 12, and absent attributes give empty text or 0.
    EXPECT_EQ(list[0]->getWidth(), 4000);
    EXPECT_DOUBLE_EQ(list[0]->getFocals()(0), 3000);
    EXPECT_DOUBLE_EQ(list[0]->getFocals()(1), 0);
    EXPECT_DOUBLE_EQ(list[0]->getPrincipalPoint()(0), 12);
    EXPECT_TRUE(list[1]->getCameraMaker().empty());
    EXPECT_EQ(list[1]->getHeight(), 0);

    // Malformed files and a wrong root fail with a message; the process goes on.
    EXPECT_FALSE(readFromXml(list, file("bad.xml", "<calibrations>\n<camera w=\"1\"\n</calibrations>")));
    EXPECT_TRUE(log.contains("XML Parsing error inside file"));
    EXPECT_TRUE(log.contains("At line "));
    EXPECT_FALSE(readFromXml(list, file("root.xml", "<cameras><camera/></cameras>")));
    EXPECT_TRUE(log.contains("First Tag should be 'calibrations'."));
    EXPECT_FALSE(readFromXml(list, dir + "/none.xml"));
    // The failed reads leave the two earlier entries in place.
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(parseXmlDouble(nullptr), 0.0);
    // A number beyond the range of double gives 0, not infinity, and so does a null pointer.
    EXPECT_EQ(parseXmlDouble("1e999"), 0.0);
    std::filesystem::remove_all(dir);
}
