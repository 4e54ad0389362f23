// Which renderer draws the panes, from the driver asked for and the OpenGL
// driver found.
#include "renderer_choice.h"

#include <gtest/gtest.h>

namespace dashview {
namespace {

// One row of the decision table. In `asked`, null and an empty string both mean that no driver was
// asked for; a null `gl_renderer` stands for no OpenGL at all.
struct ChoiceCase {
    const char *what;
    const char *asked;       // SDL_RENDER_DRIVER
    const char *gl_renderer; // GL_RENDERER
    RendererKind expected;
};

class RendererChoice : public ::testing::TestWithParam<ChoiceCase> {};

// `what` is printed on failure, because the two input strings alone do not say which rule broke.
TEST_P(RendererChoice, TakesTheCheaperRendererUnlessOneIsAskedFor) {
    const ChoiceCase &c = GetParam();
    EXPECT_EQ(choose_renderer(c.asked, c.gl_renderer), c.expected) << c.what;
}

constexpr auto kGL = RendererKind::kAccelerated;
constexpr auto kSoft = RendererKind::kSoftware;

// A driver asked for wins over the one found: "opengl" on llvmpipe stays accelerated, and
// "opengles2" does so even with no OpenGL string. Without a request, a software rasteriser's name,
// an empty string or null leads to software drawing.
INSTANTIATE_TEST_SUITE_P(
    Cases, RendererChoice,
    ::testing::Values(ChoiceCase{"a graphics card draws", nullptr, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", kGL},
                      ChoiceCase{"an NVIDIA card draws", "", "NVIDIA GeForce GTX 1050/PCIe/SSE2", kGL},
                      ChoiceCase{"llvmpipe (Xvfb)", nullptr, "llvmpipe (LLVM 15.0.6, 256 bits)", kSoft},
                      ChoiceCase{"softpipe", nullptr, "softpipe", kSoft},
                      ChoiceCase{"the classic software rasteriser", nullptr, "Software Rasterizer", kSoft},
                      ChoiceCase{"no OpenGL at all", nullptr, nullptr, kSoft},
                      ChoiceCase{"OpenGL without a renderer string", nullptr, "", kSoft},
                      ChoiceCase{"asked for software on a graphics card", "software", "AMD Radeon RX 580", kSoft},
                      ChoiceCase{"asked for software, any case", "Software", "AMD Radeon RX 580", kSoft},
                      ChoiceCase{"asked for OpenGL on llvmpipe", "opengl", "llvmpipe (LLVM 15.0.6, 256 bits)", kGL},
                      ChoiceCase{"asked for another accelerated driver", "opengles2", nullptr, kGL}));

} // namespace
} // namespace dashview
