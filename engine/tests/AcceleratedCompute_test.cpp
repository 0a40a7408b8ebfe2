// Layers calculated on the graphics card, on Mesa's software renderer through a surfaceless EGL context: the
// default shader against its single-precision model (data/accelerated_reference.py), the uniforms as a test
// shader reads them, the ways a pass fails, the checks of the shader file, and layers that calculate on the card.

#include "engine/opengl/AcceleratedCompute.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/opengl/OpenGLUtils.h"
#include "engine/opengl/ShaderTexts.h"
#include "engine/tests/LayerFixture.h"
#include "engine/tests/LayerTestLayer.h"
#include "engine/tests/support/EglTestContext.h"
#include "formula/ErrorManager.h"
#include "formula/tests/support/TestCorpus.h"
#include "foundation/files/Paths.h"
#include "foundation/tests/TestEnvironment.h"

namespace zt {
namespace {

constexpr std::int32_t kWidth = 320, kHeight = 180, kMaxIter = 1000;
// M-full: re -2.5 .. 1, im -1.25 .. 1.25.
constexpr const char* kFullStretch = "1.26984126984126984127";

// EGL keeps the current context per thread, so this tells only whether the calling thread has
// released its own.
bool NoContextCurrent() { return eglGetCurrentContext() == EGL_NO_CONTEXT; }

// The temporary stream closes at the end of the statement, so the file is complete when the
// function returns.
void WriteText(const std::string& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// Rounds to single precision first, then prints nine significant digits, which are enough to read
// the same float back. The model thus starts from the values a float uniform can hold.
std::string Single(long double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(static_cast<float>(value)));
  return text;
}

// The model's three indices of every pixel, rows from the top.
struct TModelPixel {
  int Index, Below, Above;
};

// Runs the model as a child process, fed from a scratch file, and reads three numbers per pixel
// until a read gives fewer. When the process cannot be started the result is empty, which the
// caller notices by comparing sizes.
std::vector<TModelPixel> RunModel(const std::string& input) {
  test::TScratchFolder scratch;
  const std::string inputFile = scratch.Write("input.txt", input);
  const std::string command =
      "/usr/bin/python3 '" ZT_TEST_DATA "/accelerated_reference.py' < '" + inputFile + "'";
  std::vector<TModelPixel> pixels;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return pixels;
  TModelPixel pixel{};
  while (std::fscanf(pipe, "%d %d %d", &pixel.Index, &pixel.Below, &pixel.Above) == 3) pixels.push_back(pixel);
  ::pclose(pipe);
  return pixels;
}

// Holds one context for strips that the tests run on their own thread. Its surface is only 16 by
// 16, smaller than the images drawn, because a pass draws into a framebuffer object and not into
// the surface.
class AcceleratedCompute : public test::TLayerTest {
 protected:
  AcceleratedCompute() : FContext(std::make_unique<testing::TEglTestContext>(16, 16)) {}

  // A strip over the whole image that reads its shader from Folder (the program's folder by default).
  std::unique_ptr<TAcceleratedCompute> ShaderStrip(const std::string& folder = GetExecutableFolder()) {
    auto strip = std::make_unique<TAcceleratedCompute>(FMapping, FFormula, FImage, FList, FStatistics, folder);
    strip->SetArea({0, 0, FImage.Width(), FImage.Height()});
    // The strip gets a plain pointer and the fixture stays the owner, so a strip must not be used
    // after FContext is replaced.
    strip->SetContext(FContext.get());
    return strip;
  }

  // Row by row, the order in which the model prints: in an image 320 wide, pixel (5, 2) is element
  // 2 * 320 + 5 = 645. The two lists can then be compared element by element.
  std::vector<std::uint16_t> Indices() const {
    std::vector<std::uint16_t> indices;
    for (std::int32_t y = 0; y < FImage.Height(); ++y)
      for (std::int32_t x = 0; x < FImage.Width(); ++x) indices.push_back(IndexAt(x, y));
    return indices;
  }

  std::unique_ptr<testing::TEglTestContext> FContext;
};

TEST_F(AcceleratedCompute, TheDefaultShaderDrawsMFullAsItsSinglePrecisionModelDoes) {
  // The file the build placed beside the program is the built-in default.
  EXPECT_EQ(ReadFragmentShader(GetExecutableFolder()), FindShaderText("FracComputeOpenGL_fsh"));
  // The stretch is 80/63, the shape of the image over the shape of the view: (320 / 180) / (3.5 /
  // 2.5). With it the view fills the image in both directions.
  FMapping.Stretch().SetValue(kFullStretch);
  Prepare(fpDouble, kWidth, kHeight, kMaxIter, "-0.75", "0", "1.2");
  std::ostringstream input;
  // The size comes first, then ten values in the order the uniforms are declared in the test
  // shader below: origin, maximum, center, magnification, angle, stretch and skew. Angle and skew
  // are written as plain zeros.
  input << kWidth << ' ' << kHeight;
  for (long double value : {0.0L, 0.0L, static_cast<long double>(kWidth), static_cast<long double>(kHeight),
                            FMapping.Center().RealFloat(), FMapping.Center().ImagFloat(),
                            FMapping.Magnification().Float(), 0.0L, FMapping.Stretch().Float(), 0.0L})
    input << ' ' << Single(value);
  const std::vector<TModelPixel> model = RunModel(input.str() + "\n");

  // An error that earlier work left in the context is not the pass's.
  FContext->ReportErrorOnce(GL_OUT_OF_MEMORY);
  ShaderStrip()->Compute();
  EXPECT_TRUE(NoContextCurrent());
  // A pass on the card adds nothing to the processed pixels, even when it succeeds.
  EXPECT_EQ(FStatistics.Processed(), 0);
  const std::vector<TRect> dirty = FList.RetrieveList();
  // The pass reports its whole area as one rectangle to redraw, not row by row.
  ASSERT_EQ(dirty.size(), 1u);
  EXPECT_EQ(std::vector<std::int32_t>({dirty[0].Left, dirty[0].Top, dirty[0].Right, dirty[0].Bottom}),
            std::vector<std::int32_t>({0, 0, kWidth, kHeight}));

  const std::vector<std::uint16_t> drawn = Indices();
  // Must stop the test on failure, since the loop below indexes both lists by the model's size; an
  // empty model ends here too.
  ASSERT_EQ(model.size(), drawn.size());
  int mismatches = 0, inside = 0;
  for (std::size_t i = 0; i < model.size(); ++i) {
    // Counted before the comparison, because the continue below would otherwise leave out the
    // pixels that agree.
    inside += drawn[i] == kInsideSolidIndex;
    if (drawn[i] == model[i].Index) continue;
    ++mismatches;
    // Single precision here and there may decide a boundary iteration apart, never more.
    EXPECT_TRUE(drawn[i] == model[i].Below || drawn[i] == model[i].Above)
        << "pixel " << i % kWidth << ", " << i / kWidth << ": " << drawn[i] << ", model " << model[i].Index;
  }
  // At most 288 of the 57600 pixels, half a percent, may differ from the model, and each of those
  // has already been held to a neighbouring index above.
  EXPECT_LE(mismatches, kWidth * kHeight / 200);
  // The view holds the set (top and bottom rows of the image are the set's top and bottom) and many shades.
  EXPECT_GT(inside, 500);
  // The upper bound, 28800 pixels, catches an image filled with the inside index, which the lower
  // bound alone would accept.
  EXPECT_LT(inside, kWidth * kHeight / 2);
  // The corner lies near 2.5 from the origin on the real axis, outside the circle of radius 2 and
  // far from the set's boundary, so rounding is no excuse for a difference here.
  EXPECT_EQ(drawn[0], model[0].Index);
}

// A test shader writes, pixel by pixel, each uniform scaled by a power of two (exact in single precision).
constexpr const char* kUniformShader = R"(uniform vec2 uScreenOrigin;
uniform vec2 uScreenMax;
uniform vec2 uCenter;
uniform float uMagnification;
uniform float uAngle;
uniform float uStretch;
uniform float uSkew;
uniform int uMaxIter;

vec4 PackIndex(float index) {
  float r = floor(index / 4096.0);
  index -= r * 4096.0;
  float g = floor(index / 256.0);
  index -= g * 256.0;
  float b = floor(index / 16.0);
  return vec4(r, g, b, index - b * 16.0) / 15.0;
}

void main() {
  float column = floor(gl_FragCoord.x);
  float value = uScreenOrigin.x;
  if (column == 1.0) value = uScreenOrigin.y;
  if (column == 2.0) value = uScreenMax.x;
  if (column == 3.0) value = uScreenMax.y;
  if (column == 4.0) value = (uCenter.x + 8.0) * 2048.0;
  if (column == 5.0) value = (uCenter.y + 8.0) * 2048.0;
  if (column == 6.0) value = uMagnification * 1024.0;
  if (column == 7.0) value = (uAngle + 8.0) * 2048.0;
  if (column == 8.0) value = uStretch * 1024.0;
  if (column == 9.0) value = (uSkew + 8.0) * 2048.0;
  if (column == 10.0) value = float(uMaxIter);
  gl_FragColor = PackIndex(floor(value));
}
)";

// Reads the uniforms back through the image: the shader writes one value per column, and the
// indices are compared with values computed here. PackIndex splits a value into four hexadecimal
// digits and divides each by 15, so a MaxIter of 1000 (0x3E8) leaves as the digits 0, 3, 14 and 8.
TEST_F(AcceleratedCompute, TheUniformsCarryTheLocationInSinglePrecisionTheAnglesInRadiansAndMaxIterAsAnInteger) {
  struct TCase {
    const char *Re, *Im, *Magnification, *Angle, *Stretch, *Skew;
    std::int32_t Left, Top, VirtualWidth, VirtualHeight, MaxIter;
  };
  // Between them the cases cover negative coordinates and angles, an area that starts inside a
  // larger virtual image, and both ends of the iteration range, 65535 being the largest 16-bit
  // index. The 720 degrees show that full turns are kept: they must arrive as 4 pi, not as 0.
  const TCase cases[] = {
      {"-0.75", "0.1", "1.2", "30", "1.5", "10", 0, 0, 11, 1, 1000},
      {"0.3", "-1.7", "60", "-135.5", "0.25", "-45", 640, 360, 1920, 1080, 65535},
      {"-2", "2", "0.5", "720", "3", "89.5", 5, 7, 100, 50, 1},
  };
  test::TScratchFolder scratch;
  scratch.Write(kFragmentShaderFileName, kUniformShader);
  // Eleven columns, one for each of the values that the shader tells apart by column, 0 to 10.
  FImage.Resize(11, 1);
  // Repeats the shader's arithmetic in float, rounding the value before the offset and scale are
  // applied. The offset of 8 lifts negative values above zero, as an index has no sign: -0.75
  // becomes 7.25 * 2048 = 14848. The results must stay below 65536: a magnification of 60 gives
  // 61440, and 720 degrees, 12.566 radians, gives 42119.
  auto scaled = [](long double value, float offset, float scale) {
    return static_cast<std::uint16_t>(std::floor((static_cast<float>(value) + offset) * scale));
  };
  // Works in long double, so that the only rounding to single precision is the one in scaled.
  auto radians = [](long double degrees) { return degrees * 0.017453292519943295L; };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string("angle ") + c.Angle);
    FMapping.Center().SetValue(c.Re, c.Im);
    FMapping.Magnification().SetValue(c.Magnification);
    FMapping.Angle().SetValue(c.Angle);
    FMapping.Stretch().SetValue(c.Stretch);
    FMapping.Skew().SetValue(c.Skew);
    FMapping.SetVirtualWidth(c.VirtualWidth);
    FMapping.SetVirtualHeight(c.VirtualHeight);
    FMapping.SetVirtualLeft(c.Left);
    FMapping.SetVirtualTop(c.Top);
    FFormula.MaxIter().SetValue(c.MaxIter);
    ShaderStrip(scratch.Path())->Compute();
    // The order must follow the column numbers in the shader's main.
    const std::vector<std::uint16_t> expected = {
        static_cast<std::uint16_t>(c.Left),
        static_cast<std::uint16_t>(c.Top),
        static_cast<std::uint16_t>(c.VirtualWidth),
        static_cast<std::uint16_t>(c.VirtualHeight),
        scaled(FMapping.Center().RealFloat(), 8, 2048),
        scaled(FMapping.Center().ImagFloat(), 8, 2048),
        scaled(FMapping.Magnification().Float(), 0, 1024),
        scaled(radians(FMapping.Angle().Float()), 8, 2048),
        scaled(FMapping.Stretch().Float(), 0, 1024),
        scaled(radians(FMapping.Skew().Float()), 8, 2048),
        static_cast<std::uint16_t>(c.MaxIter),
    };
    EXPECT_EQ(Indices(), expected);
  }
}

// Each case spoils one thing, runs a pass and then checks the same four results: the message, the
// pixels, the released context and the deleted GL names. What the context or image cannot support
// ends quietly, while a bad shader file raises. In the last case, setting an integer into a
// uniform declared float records GL_INVALID_OPERATION, 1282.
TEST_F(AcceleratedCompute, AFailedPassLeavesTheImageUnchangedTheContextReleasedAndNoNamesBehind) {
  test::TScratchFolder scratch;
  auto shaderFolder = [&](const std::string& name, const std::string& shader) {
    scratch.Write(name + "/" + kFragmentShaderFileName, shader);
    return scratch.Path(name);
  };
  const std::string defaultShader(FindShaderText("FracComputeOpenGL_fsh"));
  // The checks need a full table even after a case has refused an entry point or reported version
  // 1.5. Loading through the strip's own lookup would then stop early and leave glIsShader null.
  auto realFunctions = [this] {
    return LoadOpenGLFunctions([this](const char* name) { return FContext->RealProcAddress(name); });
  };
  ASSERT_TRUE(FContext->Activate());
  // One pixel more than this limit makes the image of the incomplete framebuffer case too wide for
  // any renderbuffer.
  GLint maxRenderbufferSize = 0;
  realFunctions().glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE_EXT, &maxRenderbufferSize);
  // Released again, so that the context found current after a case can only be one the pass left
  // behind.
  FContext->Deactivate();

  struct TCase {
    const char* Label;
    std::function<void(TAcceleratedCompute& strip)> Arrange;
    std::string Folder;  // where the shader is read; empty: the program's folder
    std::string Error;   // the start of the message raised; empty when the pass ends quietly
  };
  // Only the path is made, not the folder, so opening the shader file fails with ENOENT.
  const std::string missing = scratch.Path("missing");
  const TCase cases[] = {
      {"no context", [](TAcceleratedCompute& strip) { strip.SetContext(nullptr); }, {}, {}},
      {"activation fails", [this](TAcceleratedCompute&) { FContext->SetActivationFails(true); }, {}, {}},
      {"OpenGL 1.5", [this](TAcceleratedCompute&) { FContext->ReportVersion("1.5 Mesa"); }, {}, {}},
      {"no framebuffer objects",
       [this](TAcceleratedCompute&) { FContext->HideExtension(kFramebufferObjectExtension); }, {}, {}},
      {"an entry point missing", [this](TAcceleratedCompute&) { FContext->Refuse("glReadPixels"); }, {}, {}},
      {"incomplete framebuffer",
       [&](TAcceleratedCompute& strip) {
         FImage.Resize(maxRenderbufferSize + 1, 1);
         strip.SetArea({0, 0, FImage.Width(), 1});
       },
       {}, {}},
      {"colour image", [this](TAcceleratedCompute&) { FImage.SetFormat(TLayerImageFormat::lfColor); }, {}, {}},
      {"anti-aliasing",
       [this](TAcceleratedCompute& strip) {
         FImage.SetFormat(TLayerImageFormat::lfFloatColor);
         FImage.CreatePostProcessingBuffer();
         strip.AntiAliasing().SetEnabled(true);
         strip.SetArea({0, 0, FImage.Width() - 1, FImage.Height() - 1});
       },
       {}, {}},
      {"no shader file", {}, missing,
       "Cannot open file \"" + missing + "/FragmentShader.fsh\". " + std::strerror(ENOENT)},
      {"a shader that does not compile", {}, shaderFolder("syntax", "void main() { gl_FragColor = vec4(1.0) }\n"),
       "Error compiling OpenGL shader 0:"},
      {"a shader that does not link", {},
       shaderFolder("link", "varying vec3 vColour;\nvoid main() { gl_FragColor = vec4(vColour, 1.0); }\n"),
       "Error linking OpenGL program \n"},
      {"uMaxIter of another type", {},
       shaderFolder("type", "uniform float uMaxIter;\nvoid main() { gl_FragColor = vec4(uMaxIter); }\n"),
       "OpenGL error 1282"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    // A fresh context drops the refusals and errors arranged by the case before. It must be made
    // before the strip, which keeps a pointer to it.
    FContext = std::make_unique<testing::TEglTestContext>(16, 16);
    // Format and size are set back because earlier cases change both, one of them to an image
    // wider than the card allows.
    FImage.SetFormat(TLayerImageFormat::lfIndex);
    FImage.Resize(8, 4);
    FImage.Clear();
    auto strip = ShaderStrip(c.Folder.empty() ? GetExecutableFolder() : c.Folder + "/");
    if (c.Arrange) c.Arrange(*strip);
    // Taken after Arrange, which may itself resize or reformat the image; only changes made by the
    // pass count.
    const std::vector<std::uint8_t> before = Pixels();
    std::string error;
    try {
      strip->Compute();
    } catch (const std::exception& e) {
      error = e.what();
    }
    if (c.Error.empty()) {
      EXPECT_EQ(error, "");
    } else {
      // Only the start is compared, as the text that follows is the driver's own log.
      EXPECT_EQ(error.substr(0, c.Error.size()), c.Error);
      EXPECT_GE(error.size(), c.Error.size()) << "no log";
    }
    EXPECT_TRUE(Pixels() == before);
    EXPECT_TRUE(NoContextCurrent());
    EXPECT_EQ(FStatistics.Processed(), 0);

    // One case makes activation fail, and the GL queries below need the context current.
    FContext->SetActivationFails(false);
    ASSERT_TRUE(FContext->Activate());
    const TOpenGLFunctions gl = realFunctions();
    // glIsShader is false for zero and for deleted names, so this also holds for cases that end
    // before a shader is made. A shader marked for deletion but still attached to a living program
    // would answer true and fail the check.
    EXPECT_EQ(gl.glIsShader(FContext->LastMade("glCreateShader")), GL_FALSE);
    EXPECT_EQ(gl.glIsProgram(FContext->LastMade("glCreateProgram")), GL_FALSE);
    FContext->Deactivate();
  }
}

// The table pairs each way of making the file with either the text read or the reason for refusal.
// The pipe has no writer, so an ordinary blocking open for reading would hang the test instead of
// failing.
TEST(FragmentShaderFile, OnlyARegularFileOfAtMostOneMebibyteReachedWithoutALinkIsRead) {
  test::TScratchFolder scratch;
  const std::string shader = "void main() { gl_FragColor = vec4(1.0); }\n";
  struct TCase {
    const char* Label;
    std::function<void(const std::string& file)> Make;  // makes Folder/FragmentShader.fsh
    std::string Text;                                   // what is read, when it is read
    std::string Refusal;                                // the reason given, when it is refused
  };
  // Exactly at the limit, which is still accepted; the next case adds one space and must be
  // refused with EFBIG.
  const std::string longest(static_cast<std::size_t>(kMaxFragmentShaderSize), ' ');
  const std::string target = scratch.Write("target.fsh", shader);
  const TCase cases[] = {
      {"a regular file", [&](const std::string& file) { WriteText(file, shader); }, shader, {}},
      {"one mebibyte", [&](const std::string& file) { WriteText(file, longest); }, longest, {}},
      {"one byte more", [&](const std::string& file) { WriteText(file, longest + " "); }, {},
       std::strerror(EFBIG)},
      {"missing", [](const std::string&) {}, {}, std::strerror(ENOENT)},
      {"a link to a shader", [&](const std::string& file) { std::filesystem::create_symlink(target, file); }, {},
       "Not a regular file"},
      {"a folder", [](const std::string& file) { std::filesystem::create_directory(file); }, {},
       "Not a regular file"},
      {"a pipe", [](const std::string& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, {},
       "Not a regular file"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    // A folder of its own for each case, named by its label. The one called "a regular file" is
    // used again after the loop.
    const std::string folder = scratch.Path(c.Label);
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/" + kFragmentShaderFileName;
    c.Make(file);
    try {
      EXPECT_EQ(ReadFragmentShader(folder + "/"), c.Text);
      // Reached only when the read succeeds, so it fails a case whose refusal never came. The
      // opposite mistake is caught below, where the message would end without a reason.
      EXPECT_EQ(c.Refusal, "");
    } catch (const EFOpenError& error) {
      EXPECT_EQ(error.what(), "Cannot open file \"" + file + "\". " + c.Refusal);
    }
  }
  // The working folder is never the program's: a relative folder is refused even when the file is there.
  const std::string relative =
      std::filesystem::relative(scratch.Path("a regular file"), std::filesystem::current_path()).string();
  // Makes sure the path really is relative, leading out of the working folder; an absolute path
  // would make the next check meaningless.
  ASSERT_EQ(relative.front(), '.') << relative;
  EXPECT_THROW(ReadFragmentShader(relative + "/"), EFOpenError);
}

// A layer that counts its strips, and whose strips read their shader from another folder when one is given.
class TShaderLayer : public TLayer {
 public:
  using TLayer::TLayer;

  std::unique_ptr<TCompute> CreateCompute() override {
    ++Strips;
    if (ShaderFolder.empty()) return TLayer::CreateCompute();
    // Built from the layer's own parts, so that only the shader folder differs from an ordinary
    // strip on the card.
    auto strip = std::make_unique<TAcceleratedCompute>(Mapping(), Formula(), Image(), UpdateRectList(),
                                                       Statistics(), ShaderFolder);
    strip->SetContext(OpenGLContext());
    return strip;
  }

  // Atomic, so that strips counted on one thread can be read from another.
  std::atomic<int> Strips{0};
  // Has to be set before the update ends, because the calculation then starts and creates its
  // strips.
  std::string ShaderFolder;
};

class AcceleratedLayerThreads : public test::TLayerTestBase {
 protected:
  // The whole set (unstretched, so that it could be mirrored) by an entry that declares its symmetry, to be
  // calculated on the card once its first update ends.
  std::unique_ptr<TShaderLayer> NewShaderLayer(const std::string& shaderFolder = {}) {
    auto layer = std::make_unique<TShaderLayer>(&FRoot, &FDocumentRects, *FPolicy, TCalculationPurpose::cpNormal);
    layer->ShaderFolder = shaderFolder;
    layer->Formula().AssignFormula(nullptr, ZT_TEST_DATA "/Native.zfm", "Native_Mandelbrot", nullptr,
                                   TFormulaAssignContext::facFormulaParameters);
    SetView(*layer, kWidth, kHeight, kMaxIter);
    // The layer owns the context from here on; its strips borrow it through OpenGLContext().
    layer->SetOpenGLContext(std::make_unique<testing::TEglTestContext>(16, 16));
    return layer;
  }

  // Gives up after 12000 waits of 5 ms, about a minute, so that a stuck calculation fails the test
  // instead of hanging it. The final query tells finishing from running out of time.
  static bool WaitIdle(TLayer& layer) {
    for (int i = 0; i < 12000 && layer.IsCalculating(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return !layer.IsCalculating();
  }
};

// The policy allows several threads, the formula declares a symmetry and the coloring gives direct
// colours. On the processor each could change how the image is made; with a context none may, so
// one strip without mirroring has to write indices.
TEST_F(AcceleratedLayerThreads, ALayerWithAContextIsOneStripOnTheCardWithoutSymmetryOrCountedPixels) {
  FPolicy->SetConcurrency(TCalculateConcurrency::ccMultiThreaded);
  std::unique_ptr<TShaderLayer> layer = NewShaderLayer();
  // A coloring that gives colours would make a colour image on the processor; the card writes indices.
  layer->Outside().AssignFormula(nullptr, testing::CorpusFolder() + "/Colorings.zcl", "Direct_Red", nullptr,
                                 TFormulaAssignContext::facFormulaParameters);
  ASSERT_EQ(layer->Outside().Mode(), TColoringMode::cmDirect);
  // Asked while the update is still open, so the option follows from the context being set and not
  // from a calculation having run.
  EXPECT_TRUE(HasOption(layer->CalculateOptions(), TCalculateOption::coForceSingleThreaded));
  layer->EndUpdate();
  // The layer must be idle before its image is read, and before its context is used on this thread
  // below: a context can be current on only one thread at a time.
  ASSERT_TRUE(WaitIdle(*layer));
  EXPECT_EQ(layer->Status(), TLayerStatus::lsIdle);
  EXPECT_EQ(layer->Strips.load(), 1);
  EXPECT_EQ(layer->Symmetry().Symmetry(), syNone);
  EXPECT_EQ(layer->Image().Format(), TLayerImageFormat::lfIndex);
  EXPECT_EQ(layer->Statistics().Processed(), 0);

  // The image is the pass's own, drawn again into an image of the test's.
  TLayerImage image;
  image.Resize(kWidth, kHeight);
  TUpdateRectList rects;
  TLayerStatistics statistics;
  // Uses the layer's mapping, formula and context but its own image, rectangles and statistics, so
  // the layer's results stay as they were for the comparison.
  TAcceleratedCompute strip(layer->Mapping(), layer->Formula(), image, rects, statistics, GetExecutableFolder());
  strip.SetArea({0, 0, kWidth, kHeight});
  strip.SetContext(layer->OpenGLContext());
  strip.Compute();
  // Two bytes per index, 320 * 180 * 2 = 115200 in all.
  const std::size_t bytes = static_cast<std::size_t>(kWidth) * kHeight * 2;
  EXPECT_EQ(std::memcmp(image.Data(), layer->Image().Data(), bytes), 0);
  // Two untouched images would also compare equal; a first pixel that is not empty shows that
  // something was drawn.
  EXPECT_NE(*reinterpret_cast<const std::uint16_t*>(image.Data()), kEmptyIndex);
}

// The exception raised while reading the shader must not escape the worker thread: it has to
// arrive as one message, leaving the layer able to start again and its image still empty.
TEST_F(AcceleratedLayerThreads, AMissingShaderFileIsReportedByTheWorkerThreadAndTheLayerStaysResumable) {
  test::TScratchFolder scratch;
  ErrorManager().ClearRunTimeMessages();
  // Also the index of the next message, as they count from zero, which is why it is passed to
  // GetMessage below.
  const std::int32_t messagesBefore = ErrorManager().Count();
  std::unique_ptr<TShaderLayer> layer = NewShaderLayer(scratch.Path() + "/");
  layer->EndUpdate();
  ASSERT_TRUE(WaitIdle(*layer));
  // No longer calculating is not the same as finished: after a failed pass the status is
  // lsResumable, where a completed one gives lsIdle.
  EXPECT_EQ(layer->Status(), TLayerStatus::lsResumable);
  ASSERT_EQ(ErrorManager().Count(), messagesBefore + 1);
  EXPECT_EQ(ErrorManager().GetMessage(messagesBefore).Text(),
            "Cannot open file \"" + scratch.Path() + "/FragmentShader.fsh\". " + std::strerror(ENOENT));
  const TLayerImage& image = layer->Image();
  for (std::int32_t y = 0; y < kHeight; ++y)
    for (std::int32_t x = 0; x < kWidth; ++x)
      ASSERT_EQ(*static_cast<const std::uint16_t*>(image.Address(x, y)), kEmptyIndex);
  // The error manager is shared with other tests, so the message is removed again.
  ErrorManager().ClearRunTimeMessages();
}

}  // namespace
}  // namespace zt
