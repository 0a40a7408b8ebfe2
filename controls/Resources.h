#pragma once
// The library's images, built into the program as Qt resources under ":/zentrovarium/". Names are looked up
// without regard to case and without their file extension; "Name_2x" is the double-size image of Name, used
// from 144 screen pixels per inch on when it exists.
//
// Main thread only.

#include <QImage>
#include <stdexcept>
#include <string>

namespace zt {

class EResourceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Name, or Name + "_2x" with Scale 2 when the screen has 144 DPI or more and that image exists. Only looks.
std::string GetScaledResourceNameEx(const std::string& name, int& scale);
std::string GetScaledResourceName(const std::string& name);
bool ResourceExists(const std::string& name);

// The image Name; raises EResourceError when there is none.
QImage LoadBitmapResource(const std::string& name);

// From 144 DPI on, when the program has the image Name + "_2x": that image read as JPEG (the caller draws it
// smoothly stretched); otherwise Picture unchanged. Raises EResourceError when that image is no JPEG.
void LoadPictureResource(QImage& picture, const std::string& name);

// The glyph Name (or its double-size image) in the desktop's button colours: black becomes the button text colour,
// RGB(128, 128, 128) the button shadow, RGB(192, 192, 192) the button face and white the button highlight; every
// other colour stays.
QImage LoadSysColorBitmap(const std::string& name);

}  // namespace zt
