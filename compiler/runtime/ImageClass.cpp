/*
 * Gives formulas their Image objects and image parameters their pictures. A picture goes from a
 * file to a class through LoadFromFile, from the class to a link context when code is linked, and
 * from there to each new object through ImageConstruct. Only references are passed on, so class,
 * context, previews and objects may hold the same pixels; object methods that write go through
 * WritablePicture, which copies a shared picture first. InitializeImageClass must run before image
 * references are created, because their classes derive from the base class it registers.
 */
#include "compiler/runtime/ImageClass.h"

#include <mutex>

#include "formula/language/ClassCache.h"
#include "formula/parameters/Params.h"
#include "foundation/images/JPEGReader.h"
#include "foundation/images/PNGReader.h"
#include "platform/CallingConvention.h"
#include "platform/MulDiv.h"
#include "values/HugeFloat.h"

namespace zt {

namespace {

// The preview's largest size at 96 pixels per inch.
constexpr std::int32_t kPreviewWidth = 120;
constexpr std::int32_t kPreviewHeight = 90;
constexpr std::int32_t kPreviewPixelsPerInch = 96;

// The only field of an Image object: the picture it holds one reference to. An object whose constructor has not
// run yet holds nil, which reads as an empty picture.
ISystemImage*& PictureOf(void* obj) {
  return *reinterpret_cast<ISystemImage**>(static_cast<char*>(obj) + kImagePictureOffset);
}

// Replaces the object's picture by Image (which may be nil), moving the reference.
void SetPicture(void* obj, ISystemImage* image) {
  // Taking the new reference before dropping the old one keeps the picture alive when both are the
  // same, as when an object is assigned to itself.
  if (image) image->AddRef();
  if (ISystemImage* old = PictureOf(obj)) old->Release();
  PictureOf(obj) = image;
}

// The object's picture, private to it, for a write: a shared picture is copied first.
ISystemImage& WritablePicture(void* obj) {
  ISystemImage* picture = PictureOf(obj);
  if (!picture) {
    SetPicture(obj, NewSystemImage().get());
  } else if (picture->IsShared()) {
    TInterfacePtr<ISystemImage> copy = NewSystemImage();
    copy->Assign(*picture);
    // Once copy goes out of scope the object is the only holder, so later writes find the picture
    // unshared and work in place.
    SetPicture(obj, copy.get());
  }
  return *PictureOf(obj);
}

// ---- the methods, as compiled code calls them ----

ZT_MSABI void ImageDestroy(void* obj) { SetPicture(obj, nullptr); }

ZT_MSABI void ImageAssign(void* obj, void* other) {
  if (other) {
    SetPicture(obj, PictureOf(other));
  } else {
    // Assigning nil empties this object alone: a shared picture is copied before its size is set
    // to zero, so its other holders keep theirs.
    WritablePicture(obj).SetSize(0, 0);
  }
}

ZT_MSABI void ImageGetColorDouble(void* obj, const double* z, TFloatColor* result) {
  *result = SampleImageColor(PictureOf(obj), z[0], z[1]);
}

ZT_MSABI void ImageGetColorExtended(void* obj, const long double* z, TFloatColor* result) {
  *result = SampleImageColor(PictureOf(obj), static_cast<double>(z[0]), static_cast<double>(z[1]));
}

ZT_MSABI void ImageGetColorHuge(void* obj, THugeFloatBase* const* z, TFloatColor* result) {
  *result = SampleImageColor(PictureOf(obj), static_cast<double>(z[0]->GetFloat()),
                             static_cast<double>(z[1]->GetFloat()));
}

ZT_MSABI bool ImageGetEmpty(void* obj) {
  const ISystemImage* picture = PictureOf(obj);
  return !picture || picture->GetWidth() == 0 || picture->GetHeight() == 0;
}

ZT_MSABI std::int32_t ImageGetHeight(void* obj) { return PictureOf(obj) ? PictureOf(obj)->GetHeight() : 0; }

ZT_MSABI void ImageGetPixel(void* obj, std::int32_t x, std::int32_t y, TFloatColor* result) {
  *result = GetImagePixel(PictureOf(obj), x, y);
}

ZT_MSABI std::int32_t ImageGetWidth(void* obj) { return PictureOf(obj) ? PictureOf(obj)->GetWidth() : 0; }

ZT_MSABI void ImageResize(void* obj, std::int32_t width, std::int32_t height) {
  WritablePicture(obj).SetSize(width, height);
}

ZT_MSABI void ImageSetPixel(void* obj, std::int32_t x, std::int32_t y, const TFloatColor* color) {
  SetImagePixel(WritablePicture(obj), x, y, *color);
}

// The source is the IImageSource part of the link context, whose address can differ from that of
// the context itself. The object starts by sharing the picture. SetPicture releases what the slot
// held, so the slot must be nil or hold a valid picture here.
ZT_MSABI void ImageConstruct(void* obj, IImageSource* source) { SetPicture(obj, source->Image()); }

TSystemImageClass*& BaseClass() {
  static TSystemImageClass* base = nullptr;
  return base;
}

}  // namespace

// ---- TImagePreviewBitmap ----

TImagePreviewBitmap::TImagePreviewBitmap(TInterfacePtr<ISystemImage> image, std::int32_t pixelsPerInch)
    : FImage(std::move(image)), FPixelsPerInch(pixelsPerInch) {}

// Pixels lie row by row: in a picture 100 wide, (5, 2) is element 2 * 100 + 5 = 205. Widening y
// first keeps the product from overflowing 32 bits. x and y must lie within the size that
// GetSourceSize reports.
TRGBAColor TImagePreviewBitmap::GetSourcePixel(std::int32_t x, std::int32_t y) {
  return FImage->GetData()[static_cast<std::size_t>(y) * FImage->GetWidth() + x];
}

void TImagePreviewBitmap::GetSourceSize(std::int32_t& width, std::int32_t& height) {
  width = FImage->GetWidth();
  height = FImage->GetHeight();
}

// ---- TSystemImageClass ----

TSystemImageClass::TSystemImageClass(TClassDeclaration* ancestor)
    : TSystemClass(ancestor, "Image"), FImage(NewSystemImage()) {
  // Only a class directly under the Object class declares the field and the methods; Image classes
  // below it inherit them. The field has to lie at kImagePictureOffset, where PictureOf looks, so
  // no other field may be added before it.
  if (dynamic_cast<TSystemObjectClass*>(ancestor)) {
    auto field = std::make_unique<TVariableStorage>("Image.Picture", TCodePosition{}, tyPointer);
    field->SetScope(vsInstance);
    field->SetVisibility(mvPrivate);
    Fields().Add(std::move(field));
    const auto* getColorDouble = reinterpret_cast<const void*>(&ImageGetColorDouble);
    const auto* getColorExtended = reinterpret_cast<const void*>(&ImageGetColorExtended);
    const auto* getColorHuge = reinterpret_cast<const void*>(&ImageGetColorHuge);
    AddMethod("~Image", reinterpret_cast<const void*>(&ImageDestroy), tyUnknown);
    AddMethod("assign", reinterpret_cast<const void*>(&ImageAssign), tyUnknown, tyObject);
    AddMethod("getColor", getColorDouble, getColorExtended, getColorHuge, tyColor, tyComplex);
    AddMethod("getEmpty", reinterpret_cast<const void*>(&ImageGetEmpty), tyBool);
    AddMethod("getHeight", reinterpret_cast<const void*>(&ImageGetHeight), tyInt);
    AddMethod("getPixel", reinterpret_cast<const void*>(&ImageGetPixel), tyColor, tyInt, tyInt);
    AddMethod("getWidth", reinterpret_cast<const void*>(&ImageGetWidth), tyInt);
    AddMethod("resize", reinterpret_cast<const void*>(&ImageResize), tyUnknown, tyInt, tyInt);
    AddMethod("setPixel", reinterpret_cast<const void*>(&ImageSetPixel), tyUnknown, tyInt, tyInt, tyColor);
  }
  AddMethod("Image", reinterpret_cast<const void*>(&ImageConstruct), tyUnknown);
}

void TSystemImageClass::LoadFromFile(const std::string& fileName) {
  // Read into a new picture, so that a file that fails half way leaves the class's picture as it was, and classes
  // that share the old picture keep it.
  TInterfacePtr<ISystemImage> picture = NewSystemImage();
  ImportImageFile(*picture, fileName);
  FImage = picture;
  FFileName = fileName;
  // The previews hold the old picture and would go on showing it. Pointers that GetPreview handed
  // out are no longer valid after this.
  DiscardPreviews();
}

void TSystemImageClass::CopyFrom(TSystemImageClass& source) {
  if (&source == this) return;
  DiscardPreviews();
  FImage = source.FImage;
  FFileName = source.FFileName;
}

TPreviewBitmap* TSystemImageClass::GetPreview(std::int32_t pixelsPerInch) {
  if (Empty()) return nullptr;
  for (const auto& preview : FPreviews) {
    if (preview->PixelsPerInch() == pixelsPerInch) return preview.get();
  }
  const std::int64_t width = FImage->GetWidth();
  const std::int64_t height = FImage->GetHeight();
  // At 144 pixels per inch the box is 120 * 144 / 96 = 180 wide and 90 * 144 / 96 = 135 high.
  const std::int64_t a = platform::MulDiv(kPreviewWidth, pixelsPerInch, kPreviewPixelsPerInch);
  const std::int64_t b = platform::MulDiv(kPreviewHeight, pixelsPerInch, kPreviewPixelsPerInch);
  auto preview = std::make_unique<TImagePreviewBitmap>(FImage, pixelsPerInch);
  // Cross-multiplying compares the proportions without fractions and finds the side that meets the
  // box first. In a 120 by 90 box, a 400 by 200 picture gives 24000 < 36000 and becomes 120 by 60;
  // a 200 by 400 one gives 48000 against 18000 and becomes 45 by 90. Pictures smaller than the box
  // are enlarged.
  if (a * height < b * width) {
    preview->SetSize(static_cast<std::int32_t>(a), static_cast<std::int32_t>(a * height / width));
  } else {
    preview->SetSize(static_cast<std::int32_t>(b * width / height), static_cast<std::int32_t>(b));
  }
  preview->UpdatePreview();
  FPreviews.push_back(std::move(preview));
  return FPreviews.back().get();
}

std::int32_t TSystemImageClass::Release() {
  // The registry of built-in classes owns the base class, so a release neither lowers its count
  // nor deletes it.
  if (this == BaseClass()) return RefCount();
  // The count is tested before it is lowered: the holder of the last reference deletes the class
  // and must not use it afterwards.
  if (RefCount() < 2) {
    delete this;
    return 0;
  }
  return DropReference();
}

std::unique_ptr<TOwnedObject> TSystemImageClass::CreateLinkContext(TLinkContext* linkContext, TParamList&,
                                                                   TCodeContextProviderList*) {
  return std::make_unique<TSystemImageLinkContext>(*this, *linkContext, FImage);
}

// ---- TSystemImageLinkContext ----

TSystemImageLinkContext::TSystemImageLinkContext(TSystemClass& sysClass, TLinkContext& linkContext,
                                                 TInterfacePtr<ISystemImage> image)
    : TSystemLinkContext(sysClass, linkContext, static_cast<IImageSource*>(this)), FImage(std::move(image)) {}

// ---- TImageClassParamReference ----

TImageClassParamReference::TImageClassParamReference(TSystemImageClass* imageClass)
    : TConcreteClassParamReference(imageClass) {
  imageClass->AddRef();
}

TImageClassParamReference::~TImageClassParamReference() { ImageClass().Release(); }

std::unique_ptr<TClassParamReference> TImageClassParamReference::Duplicate(IParserListener*) {
  // The copy derives from the base class, not from the class it copies, and only shares that one's
  // picture. Loading another file into either leaves the other as it was.
  auto copy = std::make_unique<TImageClassParamReference>(new TSystemImageClass(BaseImageClass()));
  copy->ImageClass().CopyFrom(ImageClass());
  return copy;
}

TSystemImageClass& TImageClassParamReference::ImageClass() const {
  return static_cast<TSystemImageClass&>(Class());
}

// ---- start-up and parameters ----

void InitializeImageClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The ancestor has to be the Object class itself, or the constructor would leave out the
    // picture field and the methods.
    auto base = std::make_unique<TSystemImageClass>(DefaultSystemClass());
    // The bare pointer is taken before the move below empties base; from then on the registry owns
    // the class.
    BaseClass() = base.get();
    RegisterSystemClass(std::move(base));
    RegisterImporter(std::make_unique<TBitmapImageImporter>());
    RegisterImporter(std::make_unique<TGenericImageImporter>(".png", "", &TPNGReader::Open));
    RegisterImporter(std::make_unique<TGenericImageImporter>(".jpg", ".jpeg", &TJPEGReader::Open));
  });
}

TSystemImageClass* BaseImageClass() { return BaseClass(); }

std::unique_ptr<TImageClassParamReference> CreateImageReference(const std::string& fileName) {
  // The reference owns the new class from the start, so a failing load frees it.
  auto reference = std::make_unique<TImageClassParamReference>(new TSystemImageClass(BaseImageClass()));
  if (!fileName.empty()) reference->ImageClass().LoadFromFile(fileName);
  return reference;
}

bool IsImageClassParam(TClassParam& param) {
  // The nil test keeps a parameter without a class from matching before start-up, when both sides
  // would be nil.
  return BaseImageClass() != nullptr && param.ClassInfo().ClassDecl() == BaseImageClass();
}

TSystemImageClass* GetImageParamClass(TParam& param) {
  auto* classParam = dynamic_cast<TClassParam*>(&param);
  if (!classParam || !IsImageClassParam(*classParam)) return nullptr;
  return dynamic_cast<TSystemImageClass*>(classParam->Value().ClassDecl());
}

}  // namespace zt
