/*
 * Exercises the run-time class behind Image objects from two sides: as compiled code uses it,
 * through native method pointers looked up by name and precision, and as the compiler uses it,
 * through references that load pictures from files. NewObject runs a derived class's constructor
 * on a two-pointer object, and the helpers then call the base class's methods on that object. A
 * test's class references are gone by the time TearDown destroys the objects, so a picture must be
 * able to outlive the class it came from. The import tests compare decoded pixels with raw copies
 * from an external tool and with bitmaps assembled byte by byte.
 */
#include "compiler/runtime/ImageClass.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <random>
#include <sstream>

#include "compiler/StorageAllocator.h"
#include "formula/language/ClassCache.h"
#include "formula/language/FloatConfiguration.h"
#include "foundation/tests/ImageTestTools.h"
#include "platform/CallingConvention.h"

namespace zt {
namespace {

using test::TScratchFolder;

// An Image object as compiled code holds it: the owner slot, then the picture.
struct TImageObject {
  // The order of the two slots matters, because the native methods receive this struct as an
  // untyped pointer and find the picture by its offset.
  void* Owner = nullptr;
  ISystemImage* Picture = nullptr;
};

// Stands in for the link context that the constructor takes its class's picture from.
class TClassSource : public IImageSource {
 public:
  // Keeps a reference only, so the class has to outlive the source.
  explicit TClassSource(TSystemImageClass& imageClass) : FClass(imageClass) {}
  ISystemImage* Image() override { return &FClass.Image(); }

 private:
  TSystemImageClass& FClass;
};

// The native routine of a method of the base class, as its forwarder reaches it.
template <class F>
F Method(const char* name, TFloatPrecision precision = fpDouble) {
  // The methods are looked up in the base class even for objects of derived classes, which add
  // just their own constructor.
  TSystemImageClass& base = *BaseImageClass();
  TFunctionDeclaration* decl = base.Functions().Find(name);
  EXPECT_NE(decl, nullptr) << name;
  // MethodRef gives a row of routine addresses indexed by precision. The cast checks nothing, so F
  // has to name the exact parameter list and carry ZT_MSABI; a mismatch would show up as garbage
  // arguments rather than as a compile error.
  return reinterpret_cast<F>(const_cast<void*>(base.MethodRef(decl->Index())[precision]));
}

using TConstruct = void(ZT_MSABI*)(void*, IImageSource*);
using TDestroy = void(ZT_MSABI*)(void*);
using TAssign = void(ZT_MSABI*)(void*, void*);
using TGetColorDouble = void(ZT_MSABI*)(void*, const double*, TFloatColor*);
using TGetColorExtended = void(ZT_MSABI*)(void*, const long double*, TFloatColor*);
using TGetInt = std::int32_t(ZT_MSABI*)(void*);
using TGetEmpty = bool(ZT_MSABI*)(void*);
using TGetPixel = void(ZT_MSABI*)(void*, std::int32_t, std::int32_t, TFloatColor*);
using TResize = void(ZT_MSABI*)(void*, std::int32_t, std::int32_t);
using TSetPixel = void(ZT_MSABI*)(void*, std::int32_t, std::int32_t, const TFloatColor*);

class ImageClass : public ::testing::Test {
 protected:
  // Runs before each test, so within one process the initialization is repeated and has to
  // tolerate that.
  void SetUp() override { InitializeImageClass(); }

  // An object made by the constructor of Class; destroyed by the fixture.
  TImageObject& NewObject(TSystemImageClass& imageClass) {
    // Each object has its own heap allocation, so references returned earlier stay valid when the
    // vector grows. Tests that hold a writer and a reader at once depend on this.
    FObjects.push_back(std::make_unique<TImageObject>());
    TClassSource source(imageClass);
    // The constructor comes from the derived class, not the base, because it is the derived one
    // that fetches its own class's picture.
    TFunctionDeclaration* constructor = imageClass.Functions().UserConstructor();
    auto construct = reinterpret_cast<TConstruct>(
        const_cast<void*>(imageClass.MethodRef(constructor->Index())[fpDouble]));
    // The source is a local that dies on return, so the constructor must take the picture during
    // this call.
    construct(FObjects.back().get(), &source);
    return *FObjects.back();
  }
  void TearDown() override {
    // ~Image ends the object's hold on its picture but does not free the object; the vector frees
    // that memory afterwards.
    for (auto& object : FObjects) Method<TDestroy>("~Image")(object.get());
  }

  static TFloatColor Pixel(TImageObject& object, std::int32_t x, std::int32_t y) {
    TFloatColor color;
    // The result comes back through the last argument, so color holds nothing meaningful until the
    // call has been made.
    Method<TGetPixel>("getPixel")(&object, x, y, &color);
    return color;
  }
  static TFloatColor Sample(TImageObject& object, double x, double y) {
    // The point travels as a pointer to two adjacent numbers, x first, in the precision of the
    // chosen routine.
    const double z[2] = {x, y};
    TFloatColor color;
    Method<TGetColorDouble>("getColor")(&object, z, &color);
    return color;
  }

  std::vector<std::unique_ptr<TImageObject>> FObjects;
};

// Fills a class's picture in memory, without an importer. The pixels are given row by row from the
// top and must not number more than width * height, because std::copy does not check the
// destination's size.
std::unique_ptr<TImageClassParamReference> PictureOf(std::int32_t width, std::int32_t height,
                                                     const std::vector<TRGBAColor>& pixels) {
  auto reference = CreateImageReference("");
  ISystemImage& image = reference->ImageClass().Image();
  image.SetSize(width, height);
  std::copy(pixels.begin(), pixels.end(), image.GetData());
  return reference;
}

// The same seed gives the same pixels on each run. With someTransparent about one pixel in four
// gets an alpha of 0, 1 or 2, so barely visible pixels occur next to fully transparent ones.
std::vector<TRGBAColor> RandomPixels(std::size_t count, std::uint32_t seed, bool someTransparent) {
  std::mt19937 random(seed);
  std::vector<TRGBAColor> pixels(count);
  for (auto& p : pixels) {
    // A braced list is evaluated from left to right, which keeps the assignment of random numbers
    // to channels independent of the compiler.
    p = TRGBAColor{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                   static_cast<std::uint8_t>(random()), 255};
    if (someTransparent && random() % 4 == 0) p.A = static_cast<std::uint8_t>(random() % 3);
  }
  return pixels;
}

// Compares the bytes, which is stricter than comparing floats: 0 and -0 count as different, and a
// NaN equals itself if its bits match.
bool SameColor(const TFloatColor& a, const TFloatColor& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Prints the bits of each channel as eight hex digits, so a difference in the last bit is visible.
// Four groups and three spaces take 35 characters, well within the buffer.
std::string ColorText(const TFloatColor& c) {
  char text[80];
  std::snprintf(text, sizeof text, "%08x %08x %08x %08x", std::bit_cast<std::uint32_t>(c.R),
                std::bit_cast<std::uint32_t>(c.G), std::bit_cast<std::uint32_t>(c.B),
                std::bit_cast<std::uint32_t>(c.A));
  return text;
}

TEST_F(ImageClass, TheBaseClassDeclaresItsMembersAndEveryImageClassItsConstructor) {
  TSystemImageClass& base = *BaseImageClass();
  EXPECT_EQ(base.Ancestor(), DefaultSystemClass());
  EXPECT_EQ(base.Fields().Count(), 1);
  for (const char* name : {"~Image", "assign", "getColor", "getEmpty", "getHeight", "getPixel", "getWidth",
                           "resize", "setPixel", "Image"}) {
    EXPECT_NE(base.Functions().Find(name), nullptr) << name;
  }
  EXPECT_EQ(base.Functions().UserConstructor(), base.Functions().Find("Image"));
  // The instance layout puts the picture where the methods look for it.
  TFloatConfiguration floatConfig;
  // Lays out the base class's one field with the compiler's own allocator, so a layout change
  // there fails here and not as a method reading the wrong slot.
  TStorageAllocator instance(floatConfig);
  instance.Initialize(&base.Fields(), -1);
  instance.AllocateItems();
  EXPECT_EQ(instance.GetVariableOffset(0), static_cast<std::int64_t>(kImagePictureOffset));
  // Ties the struct used by these tests to the same offset; without it the helpers could hand the
  // methods an object whose owner slot is taken for the picture.
  EXPECT_EQ(offsetof(TImageObject, Picture), kImagePictureOffset);
  // getColor has a routine per precision; the others serve all three.
  const TSystemMethodRef getColor = base.MethodRef(base.Functions().Find("getColor")->Index());
  EXPECT_NE(getColor[fpDouble], getColor[fpExtended]);
  EXPECT_NE(getColor[fpExtended], getColor[fpHuge]);

  auto reference = CreateImageReference("");
  TSystemImageClass& derived = reference->ImageClass();
  EXPECT_EQ(derived.Ancestor(), &base);
  EXPECT_TRUE(derived.Empty());
  EXPECT_NE(derived.Functions().UserConstructor(), base.Functions().UserConstructor());
}

TEST_F(ImageClass, GetColorEqualsTheIndependentReference) {
  constexpr std::int32_t kWidth = 7, kHeight = 5;
  const std::vector<TRGBAColor> pixels = RandomPixels(kWidth * kHeight, 17, true);
  auto reference = PictureOf(kWidth, kHeight, pixels);
  TImageObject& object = NewObject(reference->ImageClass());

  TScratchFolder folder;
  std::vector<std::uint8_t> raw;
  // Written channel by channel and not as a memory copy, because TRGBAColor does not store its
  // channels in the order R, G, B, A.
  for (const TRGBAColor& p : pixels) raw.insert(raw.end(), {p.R, p.G, p.B, p.A});
  test::WriteFileBytes(folder.Path("picture.raw"), raw);
  // The fixed points include the corner, the centre and places beyond the picture; the random ones
  // below also reach past 1 in both directions.
  std::vector<std::pair<double, double>> points = {{-1, 1}, {0, 0}, {2, 0}, {1, -1}, {-1.2, 1.3}, {0.3, -0.9}};
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> coordinate(-1.4, 1.4);
  for (int i = 0; i < 400; ++i) points.emplace_back(coordinate(random), coordinate(random));
  std::ostringstream pointText;
  // Seventeen significant digits are enough to read back exactly the same double, so the script
  // samples at the same points as the native routine.
  pointText.precision(17);
  for (const auto& [x, y] : points) pointText << x << ' ' << y << '\n';
  folder.Write("points.txt", pointText.str());

  const test::TRunResult result =
      test::Run({"/usr/bin/python3", std::string(ZT_TEST_DATA) + "/image_sample.py", folder.Path("picture.raw"),
                 std::to_string(kWidth), std::to_string(kHeight), folder.Path("points.txt")});
  // Stops here on failure, since the output would then be an error text and not a list of colours.
  ASSERT_EQ(result.ExitCode, 0) << result.Output;
  std::istringstream expected(result.Output);
  std::string line;
  for (const auto& [x, y] : points) {
    // A missing line ends the test, where otherwise the previous line would be compared again.
    ASSERT_TRUE(std::getline(expected, line));
    EXPECT_EQ(ColorText(Sample(object, x, y)), line) << "at (" << x << ", " << y << ")";
  }
}

TEST_F(ImageClass, SamplesAtTheCornerTheCentreAndOutside) {
  // 4 x 4 opaque pixels, each a different colour.
  auto reference = PictureOf(4, 4, RandomPixels(16, 3, false));
  TImageObject& object = NewObject(reference->ImageClass());
  // y points up while rows count down, so (-1, 1) is the first pixel of the top row.
  EXPECT_TRUE(SameColor(Sample(object, -1, 1), Pixel(object, 0, 0)));
  // On this 4 x 4 picture x = 0 gives column (0 + 1) * 2 = 2 and y = 0 gives row (1 - 0) * 2 = 2.
  // The point falls exactly on a pixel, so no neighbour is mixed in and the colours can be
  // compared bit for bit.
  EXPECT_TRUE(SameColor(Sample(object, 0, 0), Pixel(object, 2, 2)));
  EXPECT_TRUE(SameColor(Sample(object, 2, 0), TransparentColor()));
  // The extended routine converts to double first.
  const long double z[2] = {-1.0L, 1.0L};
  TFloatColor color;
  Method<TGetColorExtended>("getColor", fpExtended)(&object, z, &color);
  EXPECT_TRUE(SameColor(color, Pixel(object, 0, 0)));
}

TEST_F(ImageClass, TransparentNeighboursDoNotChangeTheColourChannels) {
  // Left half opaque orange, right half fully transparent black.
  std::vector<TRGBAColor> pixels(8 * 4);
  // TRGBAColor lists blue first, so these values mean R 0xF0, G 0x80 and B 0x20. The columns from
  // 4 on keep the zeros of the vector.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) pixels[y * 8 + x] = TRGBAColor{0x20, 0x80, 0xF0, 255};
  auto reference = PictureOf(8, 4, pixels);
  TImageObject& object = NewObject(reference->ImageClass());
  const TFloatColor opaque = Pixel(object, 0, 0);
  // Where a middle sample is opaque; between two transparent ones the colour is theirs.
  for (const double x : {-0.6, -0.2, -0.05}) {
    // The point at -0.05 lies just left of the middle, where the halves meet. Averaging the
    // channels without regard to alpha would pull the orange towards black there.
    const TFloatColor c = Sample(object, x, 0.1);
    EXPECT_EQ(c.R, opaque.R) << x;
    EXPECT_EQ(c.G, opaque.G) << x;
    EXPECT_EQ(c.B, opaque.B) << x;
  }
  // Shows that the last point really was mixed with a transparent neighbour; without this the
  // colour checks could pass on unmixed samples.
  EXPECT_LT(Sample(object, -0.05, 0.1).A, 1.0f);
}

TEST_F(ImageClass, WritesCopyThePictureFirst) {
  auto reference = PictureOf(3, 2, RandomPixels(6, 9, false));
  TSystemImageClass& imageClass = reference->ImageClass();
  TImageObject& writer = NewObject(imageClass);
  TImageObject& reader = NewObject(imageClass);
  // Taken before the write, as the value that both the reader and the class must still show
  // afterwards.
  const TFloatColor before = Pixel(reader, 1, 1);
  // TFloatColor lists red first, unlike TRGBAColor.
  const TFloatColor red{1, 0, 0, 1};
  Method<TSetPixel>("setPixel")(&writer, 1, 1, &red);
  EXPECT_TRUE(SameColor(Pixel(writer, 1, 1), red));
  EXPECT_TRUE(SameColor(Pixel(reader, 1, 1), before));
  // The class's own picture is checked as well as the other object, since all three shared one
  // picture until the write.
  EXPECT_TRUE(SameColor(GetImagePixel(&imageClass.Image(), 1, 1), before));
  // A write outside the picture is ignored, a read outside is transparent.
  Method<TSetPixel>("setPixel")(&writer, 3, 0, &red);
  // In a picture 3 wide, x = 3 is the first column past the edge. Reading it as transparent also
  // shows that the write did not enlarge the picture.
  EXPECT_TRUE(SameColor(Pixel(writer, 3, 0), TransparentColor()));
  EXPECT_TRUE(SameColor(Pixel(writer, -1, 0), TransparentColor()));

  // assign shares the other object's picture; a null object empties the picture.
  Method<TAssign>("assign")(&reader, &writer);
  EXPECT_TRUE(SameColor(Pixel(reader, 1, 1), red));
  Method<TAssign>("assign")(&reader, nullptr);
  EXPECT_TRUE(Method<TGetEmpty>("getEmpty")(&reader));
  // Emptying the reader only drops its share; the picture that the writer still holds is
  // untouched.
  EXPECT_TRUE(SameColor(Pixel(writer, 1, 1), red));
}

TEST_F(ImageClass, ResizeMakesATransparentPictureAndRefusesTooLargeOnes) {
  auto reference = PictureOf(3, 2, RandomPixels(6, 4, false));
  TImageObject& object = NewObject(reference->ImageClass());
  Method<TResize>("resize")(&object, 10, 10);
  EXPECT_EQ(Method<TGetInt>("getWidth")(&object), 10);
  EXPECT_EQ(Method<TGetInt>("getHeight")(&object), 10);
  EXPECT_TRUE(SameColor(Pixel(object, 9, 9), TransparentColor()));
  // Not empty although each pixel is transparent: emptiness depends on the size, not on the
  // content.
  EXPECT_FALSE(Method<TGetEmpty>("getEmpty")(&object));
  // The class keeps its picture.
  EXPECT_EQ(reference->ImageClass().Image().GetWidth(), 3);

  // Sizes from formula code: a product beyond 32 bits or the pixel limit is an allocation failure, and the
  // picture stays as it was.
  EXPECT_THROW(Method<TResize>("resize")(&object, 70000, 70000), std::bad_alloc);
  // The square of 70000 above is 4,900,000,000, which in 32 bits would wrap to the harmless
  // looking 605,032,704. Here the product is 2^29, which fits in 32 bits, so it is the pixel limit
  // that refuses it.
  EXPECT_THROW(Method<TResize>("resize")(&object, 1 << 15, 1 << 14), std::bad_alloc);
  EXPECT_EQ(Method<TGetInt>("getWidth")(&object), 10);

  // A negative side is no failure, unlike a size that is too large: the object ends up with an
  // empty picture of width 0.
  Method<TResize>("resize")(&object, -5, 3);
  EXPECT_TRUE(Method<TGetEmpty>("getEmpty")(&object));
  EXPECT_EQ(Method<TGetInt>("getWidth")(&object), 0);
}

TEST_F(ImageClass, PreviewsKeepTheAspectRatioWithinTheirBox) {
  struct TCase {
    std::int32_t Width, Height, PixelsPerInch, PreviewWidth, PreviewHeight;
  };
  // At 96 pixels per inch the box is 120 x 90. A 400 x 100 picture is scaled by 120 / 400 = 0.3 to
  // 120 x 30; a 100 x 400 one by 90 / 400 = 0.225, where the width of 22.5 becomes 22. At 192 the
  // sizes double, and the 4 x 3 picture shows that small ones are enlarged to fill the box.
  for (const TCase& c : {TCase{400, 100, 96, 120, 30}, TCase{100, 400, 96, 22, 90}, TCase{400, 100, 192, 240, 60},
                         TCase{4, 3, 96, 120, 90}}) {
    auto reference = PictureOf(c.Width, c.Height, RandomPixels(std::size_t(c.Width) * c.Height, 1, false));
    TPreviewBitmap* preview = reference->ImageClass().GetPreview(c.PixelsPerInch);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->Width(), c.PreviewWidth) << c.Width << "x" << c.Height << " at " << c.PixelsPerInch;
    EXPECT_EQ(preview->Height(), c.PreviewHeight) << c.Width << "x" << c.Height << " at " << c.PixelsPerInch;
    // A second request at the same resolution returns the same bitmap, so the class keeps it and
    // the caller must not free it.
    EXPECT_EQ(reference->ImageClass().GetPreview(c.PixelsPerInch), preview);
  }
  EXPECT_EQ(CreateImageReference("")->ImageClass().GetPreview(96), nullptr);
}

TEST_F(ImageClass, DuplicatesShareThePictureUntilOneLoadsAnother) {
  TScratchFolder folder;
  const std::string bmp = folder.Path("small.bmp");
  // The tool writes the picture file and a raw copy of its pixels, in the given width, height and
  // mode.
  test::ImageTool({"bmp", bmp, folder.Path("small.raw"), "5", "3", "RGB"});
  auto reference = CreateImageReference(bmp);
  auto duplicate = reference->Duplicate(nullptr);
  auto& copy = static_cast<TImageClassParamReference&>(*duplicate).ImageClass();
  EXPECT_NE(&copy, &reference->ImageClass());
  // Compares addresses: the two classes are separate but hold one and the same image object.
  EXPECT_EQ(&copy.Image(), &reference->ImageClass().Image());
  EXPECT_EQ(copy.ImageFileName(), bmp);
  EXPECT_EQ(copy.Ancestor(), BaseImageClass());

  const std::string png = folder.Path("other.png");
  test::ImageTool({"png-pillow", png, folder.Path("other.raw"), "2", "2", "RGB"});
  // Has to give the copy a new image object; decoding into the shared one would change the
  // original's picture too.
  copy.LoadFromFile(png);
  EXPECT_EQ(copy.Image().GetWidth(), 2);
  EXPECT_EQ(reference->ImageClass().Image().GetWidth(), 5);

  // A failing load leaves the picture and the file name as they were.
  EXPECT_THROW(copy.LoadFromFile(folder.Path("missing.gif")), EImageLoadError);
  EXPECT_EQ(copy.ImageFileName(), png);
  EXPECT_EQ(copy.Image().GetWidth(), 2);
}

TEST_F(ImageClass, AClassListHoldingTheClassKeepsItAfterItsReferenceGoes) {
  auto reference = CreateImageReference("");
  // A plain pointer, which does not keep the class alive. It may be used after the reset below
  // only because of the AddRef before it.
  TSystemImageClass* imageClass = &reference->ImageClass();
  EXPECT_EQ(imageClass->RefCount(), 1);
  imageClass->AddRef();  // as a compiled formula's class list does
  reference.reset();
  EXPECT_EQ(imageClass->RefCount(), 1);
  EXPECT_TRUE(imageClass->Empty());
  imageClass->Release();  // the last one frees it (the sanitizer build would report a leak or a double free)
  // The base class is never freed.
  EXPECT_EQ(BaseImageClass()->Release(), BaseImageClass()->RefCount());
}

// ---- import ----

test::TPicture PictureOfClass(TSystemImageClass& imageClass) {
  test::TPicture picture;
  picture.Width = imageClass.Image().GetWidth();
  picture.Height = imageClass.Image().GetHeight();
  const TRGBAColor* p = imageClass.Image().GetData();
  // The product is formed in 64 bits, so large sides cannot overflow the count.
  for (std::int64_t i = 0; i < std::int64_t{picture.Width} * picture.Height; ++i, ++p) {
    picture.RGBA.insert(picture.RGBA.end(), {p->R, p->G, p->B, p->A});
  }
  return picture;
}

TEST_F(ImageClass, ImportsBitmapsPngAndJpegWithThePixelsPillowSees) {
  // One picture to generate and import; width and height go both to the tool and into the checks.
  struct TCase {
    const char* Command;
    const char* Name;
    const char* Mode;
    std::int32_t Width, Height;
    int Tolerance;  // JPEG decoders may differ by rounding
  };
  TScratchFolder folder;
  // Odd widths make 24-bit bitmap rows need padding: 7 pixels take 21 bytes and are stored as 24.
  // The mixed spellings .BMP, .jpeg and .JPG check that the importer is found whatever the case of
  // the extension.
  for (const TCase& c : {TCase{"bmp", "odd.bmp", "RGB", 7, 5, 0}, TCase{"bmp", "alpha.BMP", "RGBA", 13, 4, 0},
                         TCase{"bmp", "one.bmp", "RGB", 1, 1, 0}, TCase{"png-pillow", "p.png", "RGBA", 9, 6, 0},
                         TCase{"jpeg", "j.jpeg", "RGB", 16, 8, 2}, TCase{"jpeg", "k.JPG", "RGB", 5, 7, 2}}) {
    const std::string file = folder.Path(c.Name);
    const std::string raw = folder.Path(std::string(c.Name) + ".raw");
    test::ImageTool({c.Command, file, raw, std::to_string(c.Width), std::to_string(c.Height), c.Mode});
    auto reference = CreateImageReference(file);
    EXPECT_EQ(reference->ImageClass().ImageFileName(), file);
    const test::TPicture got = PictureOfClass(reference->ImageClass());
    // The sizes must agree before the pixels are compared, as a pixel by pixel difference means
    // nothing otherwise.
    ASSERT_EQ(got.Width, c.Width) << c.Name;
    ASSERT_EQ(got.Height, c.Height) << c.Name;
    EXPECT_LE(test::MaxDifference(got, test::LoadRawPicture(raw, c.Width, c.Height)), c.Tolerance) << c.Name;
  }
}

// A BMP file written here: 24 or 32 bits, rows bottom first, each padded to 4 bytes.
std::vector<std::uint8_t> BitmapFile(std::int32_t width, std::int32_t height, std::uint16_t bits,
                                     const std::vector<TRGBAColor>& topDownPixels, std::uint32_t compression = 0) {
  // Rounds up to a multiple of 4: at 24 bits, 3 pixels take 9 bytes and give (9 + 3) / 4 * 4 = 12,
  // while 4 pixels take 12 and stay at 12.
  const std::int32_t rowSize = (width * (bits / 8) + 3) / 4 * 4;
  // The two headers take 14 + 40 = 54 bytes. The vector starts zeroed, so header fields not set
  // below, the padding and omitted pixels are 0.
  std::vector<std::uint8_t> file(54 + static_cast<std::size_t>(rowSize) * height);
  // Stores the low byte first, as the format requires, whatever the byte order of the machine.
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  auto put16 = [&](std::size_t at, std::uint16_t v) {
    file[at] = static_cast<std::uint8_t>(v);
    file[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, static_cast<std::uint32_t>(file.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(width));
  put32(22, static_cast<std::uint32_t>(height));
  put16(26, 1);
  put16(28, bits);
  put32(30, compression);
  // With an empty pixel list the picture stays black, which is enough for tests of the header. A
  // 16-bit file needs the empty list, because the loop writes three bytes per pixel.
  for (std::int32_t y = 0; y < height && !topDownPixels.empty(); ++y) {
    // The top row goes last: with a height of 2, row 0 lands one rowSize after the headers and row
    // 1 directly after them.
    std::uint8_t* row = file.data() + 54 + static_cast<std::size_t>(height - 1 - y) * rowSize;
    for (std::int32_t x = 0; x < width; ++x) {
      const TRGBAColor& p = topDownPixels[static_cast<std::size_t>(y) * width + x];
      std::uint8_t* q = row + x * (bits / 8);
      q[0] = p.B;
      q[1] = p.G;
      q[2] = p.R;
      // In a 24-bit file this byte already belongs to the next pixel or to the padding.
      if (bits == 32) q[3] = p.A;
    }
  }
  return file;
}

TEST_F(ImageClass, TheBottomStoredBitmapRowIsThePicturesLastRow) {
  TScratchFolder folder;
  const TRGBAColor red{0, 0, 255, 0};
  const TRGBAColor blue{255, 0, 0, 0};
  const std::string file = folder.Path("rows.bmp");
  // At 24 bits the alpha of 0 in these colours is not stored, so the importer has to supply the
  // 255 expected below.
  test::WriteFileBytes(file, BitmapFile(3, 2, 24, {blue, blue, blue, red, red, red}));
  auto reference = CreateImageReference(file);
  const ISystemImage& image = reference->ImageClass().Image();
  EXPECT_EQ(const_cast<ISystemImage&>(image).GetData()[0].B, 255);  // row 0: blue, opaque
  EXPECT_EQ(const_cast<ISystemImage&>(image).GetData()[0].A, 255);
  // Index 5 is row 1, column 2 in a picture 3 wide, the last pixel.
  EXPECT_EQ(const_cast<ISystemImage&>(image).GetData()[5].R, 255);  // last row: red
}

TEST_F(ImageClass, RefusesFilesItCannotReadWithTheirMessages) {
  TScratchFolder folder;
  const std::string unsupported = "Only uncompressed 24-bit or 32-bit BMP files are supported";
  auto couldNotOpen = [](const std::string& file) { return "Could not open image '" + file + "'"; };
  // A PNG picture in a file named .bmp: the BMP importer does not take it, and the PNG importer does not look.
  const std::string pngAsBmp = folder.Path("picture.bmp");
  test::ImageTool({"png-pillow", pngAsBmp, folder.Path("p.raw"), "3", "3", "RGB"});
  std::vector<std::uint8_t> good = BitmapFile(4, 3, 24, {});
  std::vector<std::uint8_t> truncated = good;
  // Four pixels at 24 bits fill their 12-byte row without padding, so the byte cut off belongs to
  // a pixel, while the header still promises the full size.
  truncated.resize(truncated.size() - 1);
  std::vector<std::uint8_t> huge = BitmapFile(1, 1, 32, {});
  // Both sides become 2^31 - 1 although the file holds a single pixel. Four bytes for each of that
  // many pixels exceed even a signed 64-bit size, so the importer must reject the header before it
  // computes or allocates with it.
  huge[18] = huge[19] = huge[20] = 0xFF, huge[21] = 0x7F;  // width 2^31 - 1
  huge[22] = huge[23] = huge[24] = 0xFF, huge[25] = 0x7F;
  std::vector<std::uint8_t> negative = BitmapFile(2, 2, 24, {});
  // Low byte first this reads 0xFFFFFFFE, which is -2.
  negative[25] = 0xFF, negative[24] = 0xFF, negative[23] = 0xFF, negative[22] = 0xFE;  // height -2: top-down

  struct TCase {
    std::string Name;
    std::vector<std::uint8_t> Bytes;
    std::string Message;  // empty: read
  };
  const std::vector<TCase> cases = {
      {"good.bmp", good, ""},
      {"rle.bmp", BitmapFile(4, 3, 24, {}, 1), unsupported},
      {"sixteen.bmp", BitmapFile(4, 3, 16, {}), unsupported},
      {"negative.bmp", negative, unsupported},
      {"truncated.bmp", truncated, couldNotOpen(folder.Path("truncated.bmp"))},
      {"huge.bmp", huge, couldNotOpen(folder.Path("huge.bmp"))},
      {"short.bmp", {'B', 'M', 1, 2}, couldNotOpen(folder.Path("short.bmp"))},
      {"picture.gif", good, couldNotOpen(folder.Path("picture.gif"))},
  };
  // Each case passes in one of two ways: the load succeeds and the expected message is empty, or
  // it throws exactly that message.
  for (const TCase& c : cases) {
    const std::string file = folder.Path(c.Name);
    test::WriteFileBytes(file, c.Bytes);
    try {
      auto reference = CreateImageReference(file);
      EXPECT_EQ(c.Message, "") << c.Name;
    } catch (const EImageLoadError& error) {
      EXPECT_EQ(error.what(), c.Message) << c.Name;
    }
  }
  try {
    CreateImageReference(pngAsBmp);
    // Needed because a load that does not throw would otherwise let the test pass without a check.
    ADD_FAILURE() << "a PNG named .bmp was read";
  } catch (const EImageLoadError& error) {
    EXPECT_EQ(error.what(), couldNotOpen(pngAsBmp));
  }
}

}  // namespace
}  // namespace zt
