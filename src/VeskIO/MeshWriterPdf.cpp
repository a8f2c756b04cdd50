// The 3-D PDF: the U3D scene embedded by libharu with a
// default view centred on the model, over a still picture of the model from
// the same side for viewers that show no 3-D. libharu's errors are recorded by the
// handler (nothing is thrown through libharu's C frames), each status is
// checked, and the document is freed on every path.
#include "VeskIO/MeshWriter.h"
#include "VeskIO/PosterImage.h"

#include "VeskCore/InputOutput/AtomicOutputFile.h"
#include "VeskCore/Logger.h"

#include <hpdf.h>
#include <hpdf_doc.h>
#include <hpdf_u3d.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace VeskIO {

namespace {

struct PdfErrors {
    bool failed = false;
    unsigned long error = 0, detail = 0;
};

void recordPdfError(HPDF_STATUS error, HPDF_STATUS detail, void* data)
{
    auto* errors = static_cast<PdfErrors*>(data);
    if (!errors->failed) {
        errors->failed = true;
        errors->error = error;
        errors->detail = detail;
    }
}

struct PdfDocument {
    HPDF_Doc doc;
    ~PdfDocument()
    {
        if (doc)
            HPDF_Free(doc);
    }
};

} // namespace

bool MeshWriter::writeToPdf3D(const std::string& pdfPath, const std::string& u3dPath, const std::string& comment) const
{
    if (!writeToU3D(u3dPath))
        return false;
    const Eigen::Index n = count();
    const Eigen::Vector3d centre = vertices.rowwise().mean();
    const double radius = (vertices.colwise() - centre).colwise().norm().maxCoeff();
    const Eigen::Vector3d direction = Eigen::Vector3d::Ones().normalized();
    (void)n;

    PdfErrors errors;
    PdfDocument pdf{HPDF_New(&recordPdfError, &errors)};
    auto fail = [&](const char* step) {
        VeskCore::logLine("[MeshWriterPdf] ", pdfPath, ": ", step, " failed (libharu error 0x",
                          [&] {
                              char text[16];
                              std::snprintf(text, sizeof text, "%04lX", errors.error);
                              return std::string(text);
                          }(),
                          ", detail ", static_cast<unsigned long long>(errors.detail), ").");
        return false;
    };
    if (!pdf.doc)
        return fail("creating the document");
    if (HPDF_SetCompressionMode(pdf.doc, HPDF_COMP_ALL) != HPDF_OK)
        return fail("setting the compression");
    HPDF_Page page = HPDF_AddPage(pdf.doc);
    if (!page || HPDF_Page_SetSize(page, HPDF_PAGE_SIZE_A4, HPDF_PAGE_LANDSCAPE) != HPDF_OK)
        return fail("adding the page");
    const HPDF_REAL width = HPDF_Page_GetWidth(page), height = HPDF_Page_GetHeight(page);
    HPDF_U3D u3d = HPDF_LoadU3DFromFile(pdf.doc, u3dPath.c_str());
    if (!u3d)
        return fail("loading the U3D file");
    HPDF_Dict view = HPDF_Create3DView(u3d->mmgr, "View");
    if (!view)
        return fail("creating the view");
    if (HPDF_3DView_SetCamera(view, HPDF_REAL(centre.x()), HPDF_REAL(centre.y()), HPDF_REAL(centre.z()),
                              HPDF_REAL(direction.x()), HPDF_REAL(direction.y()), HPDF_REAL(direction.z()),
                              HPDF_REAL(radius), 0) != HPDF_OK ||
        HPDF_3DView_SetPerspectiveProjection(view, 45) != HPDF_OK ||
        HPDF_3DView_SetBackgroundColor(view, 0.2f, 0.2f, 0.2f) != HPDF_OK ||
        HPDF_3DView_SetLighting(view, "CAD") != HPDF_OK)
        return fail("setting up the view");
    // libharu 2.3.0 stores the radius of orbit as an integer (1 for the
    // square root of 3): stored again as a real.
    if (HPDF_Dict_AddReal(view, "CO", HPDF_REAL(radius)) != HPDF_OK)
        return fail("setting the radius of orbit");
    if (HPDF_U3D_Add3DView(u3d, view) != HPDF_OK || HPDF_U3D_SetDefault3DView(u3d, "View") != HPDF_OK)
        return fail("adding the view");
    if (!comment.empty()) {
        HPDF_Font font = HPDF_GetFont(pdf.doc, "Helvetica", nullptr);
        if (!font || HPDF_Page_SetFontAndSize(page, font, 16) != HPDF_OK)
            return fail("choosing the font");
        const HPDF_REAL w = HPDF_Page_TextWidth(page, comment.c_str());
        if (HPDF_Page_BeginText(page) != HPDF_OK ||
            HPDF_Page_TextOut(page, (HPDF_Page_GetWidth(page) - w) * 0.5f, 5, comment.c_str()) != HPDF_OK ||
            HPDF_Page_EndText(page) != HPDF_OK)
            return fail("printing the comment");
    }
    const HPDF_Rect rect = {0, comment.empty() ? 0.0f : 21.0f, width, height};
    // The poster, 1.5 pixels a point, drawn where the annotation lies.
    const PosterImage poster(centre, direction, radius, int(1.5f * (rect.right - rect.left)),
                             int(1.5f * (rect.top - rect.bottom)));
    const std::vector<std::uint8_t> pixels = poster.render(*this, Eigen::Vector3f(0.2f, 0.2f, 0.2f));
    HPDF_Image image = HPDF_LoadRawImageFromMem(pdf.doc, pixels.data(), HPDF_UINT(poster.width()),
                                                HPDF_UINT(poster.height()), HPDF_CS_DEVICE_RGB, 8);
    if (!image || HPDF_Page_DrawImage(page, image, rect.left, rect.bottom, rect.right - rect.left,
                                      rect.top - rect.bottom) != HPDF_OK)
        return fail("drawing the poster");
    if (!HPDF_Page_Create3DAnnot(page, rect, u3d))
        return fail("creating the 3-D annotation");
    // 3-D annotations came with PDF 1.6; libharu would declare its default.
    if (pdf.doc->pdf_version < HPDF_VER_16)
        pdf.doc->pdf_version = HPDF_VER_16;
    VeskCore::AtomicOutputFile file(pdfPath);
    if (!file.isOpen() || HPDF_SaveToFile(pdf.doc, file.path().c_str()) != HPDF_OK || errors.failed)
        return fail("saving");
    if (!file.commit())
        return fail(("saving: " + file.reason()).c_str());
    return true;
}

} // namespace VeskIO
