#pragma once
// The built-in class "Image", through which formulas read and draw pictures. The base Image class is registered
// with the built-in classes at start-up; every image parameter value is an Image class of its own, derived from
// the base class and holding the loaded picture, which each object the formula creates starts from. Objects
// share their class's picture until they write (copy on write).
//
// An Image object's instance data holds one field after the owner slot of every instance: the ISystemImage it
// holds one reference to (kImagePictureOffset). Its
// methods are native routines that compiled code reaches through forwarders: the object data first, then the
// arguments (colours and complex values by constant reference, a colour result through a pointer last).

#include <memory>
#include <string>
#include <vector>

#include "compiler/runtime/ImageImporters.h"
#include "compiler/runtime/SystemImage.h"
#include "compiler/SystemLinkContext.h"
#include "formula/language/ClassReferences.h"
#include "formula/language/SystemClass.h"
#include "foundation/images/PreviewBitmap.h"

namespace zt {

class TClassParam;
class TParam;

// Where an Image object's picture lies in its instance data: after the 8-byte owner slot.
inline constexpr std::size_t kImagePictureOffset = 8;

// A picture's preview for the parameter panels, made for one screen resolution.
class TImagePreviewBitmap : public TPreviewBitmap {
 public:
  TImagePreviewBitmap(TInterfacePtr<ISystemImage> image, std::int32_t pixelsPerInch);
  std::int32_t PixelsPerInch() const { return FPixelsPerInch; }

 protected:
  TRGBAColor GetSourcePixel(std::int32_t x, std::int32_t y) override;
  void GetSourceSize(std::int32_t& width, std::int32_t& height) override;

 private:
  TInterfacePtr<ISystemImage> FImage;
  std::int32_t FPixelsPerInch;
};

// What the constructor of an Image object takes its picture from: the link context of the object's class.
class IImageSource {
 public:
  virtual ISystemImage* Image() = 0;

 protected:
  ~IImageSource() = default;
};

// The link context of an Image class: what its user constructor receives, holding the class's picture as it was
// when the code was linked.
class TSystemImageLinkContext : public TSystemLinkContext, public IImageSource {
 public:
  TSystemImageLinkContext(TSystemClass& sysClass, TLinkContext& linkContext, TInterfacePtr<ISystemImage> image);
  ISystemImage* Image() override { return FImage.get(); }

 private:
  TInterfacePtr<ISystemImage> FImage;
};

class TSystemImageClass : public TSystemClass {
 public:
  // A class "Image" with an empty picture. With the Object class as ancestor it declares the picture field and
  // the methods; every Image class declares its constructor.
  explicit TSystemImageClass(TClassDeclaration* ancestor);

  bool Empty() const { return FImage->GetWidth() == 0 || FImage->GetHeight() == 0; }
  // The picture file (FileName() is the class entry's file, empty for built-in classes).
  const std::string& ImageFileName() const { return FFileName; }
  ISystemImage& Image() const { return *FImage; }

  // Reads the picture from AFileName into this class's picture; EImageLoadError when no importer takes it.
  void LoadFromFile(const std::string& fileName);
  // Shares Source's picture and file name.
  void CopyFrom(TSystemImageClass& source);
  // The preview at a screen resolution, made once and kept; nil for an empty picture.
  TPreviewBitmap* GetPreview(std::int32_t pixelsPerInch);

  // The base class lives until shutdown; any other is freed with its last reference.
  std::int32_t Release() override;
  // A TSystemImageLinkContext: it keeps the picture the class has now for the objects the linked code creates.
  std::unique_ptr<TOwnedObject> CreateLinkContext(TLinkContext* linkContext, TParamList& params,
                                                  TCodeContextProviderList* providers) override;

 private:
  void DiscardPreviews() { FPreviews.clear(); }

  std::string FFileName;
  TInterfacePtr<ISystemImage> FImage;
  std::vector<std::unique_ptr<TImagePreviewBitmap>> FPreviews;
};

// A class parameter value that owns its Image class (holding one reference to it).
class TImageClassParamReference : public TConcreteClassParamReference {
 public:
  explicit TImageClassParamReference(TSystemImageClass* imageClass);
  ~TImageClassParamReference() override;

  // A new Image class that shares this one's picture, in a new reference.
  std::unique_ptr<TClassParamReference> Duplicate(IParserListener* parserListener) override;

  TSystemImageClass& ImageClass() const;
};

// Registers the base Image class with the built-in classes and the BMP, PNG and JPEG importers; start-up calls it
// once, after the Object class exists. Further calls do nothing.
void InitializeImageClass();
// The base Image class; nil before InitializeImageClass.
TSystemImageClass* BaseImageClass();

// A reference to a new Image class derived from the base class, with the picture read from FileName unless it is
// empty. A picture that cannot be read frees the class and raises the importer's error.
std::unique_ptr<TImageClassParamReference> CreateImageReference(const std::string& fileName);
// The parameter is declared of the base Image class.
bool IsImageClassParam(TClassParam& param);
// The Image class of the parameter's current value when it is an image class parameter, else nil.
TSystemImageClass* GetImageParamClass(TParam& param);

}  // namespace zt
