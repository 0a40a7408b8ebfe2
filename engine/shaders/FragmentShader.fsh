// The fragment shader of layers calculated on the graphics card: the Mandelbrot set by escape time.
//
// Each fragment is one pixel of the layer image. Its value, a 16-bit colour table index, leaves as four 4-bit
// channels (red the highest four bits, alpha the lowest, each n written as n / 15): a gradient index 0..51199
// (51200 entries for the whole gradient), or 51200 for the inside solid colour. Framebuffer row 0, which is read
// back first, is the top row of the image, so rows count downwards from the bottom of the framebuffer here.
//
// The uniforms give the location: the layer's origin in the virtual image and that image's size (pixels), the
// centre, the magnification, the angle (radians), the stretch and the skew (radians); uMaxIter the formula's
// maximum iteration count, which this shader does not use: it always iterates up to 1000 times.

uniform vec2 uScreenOrigin;
uniform vec2 uScreenMax;
uniform vec2 uCenter;
uniform float uMagnification;
uniform float uAngle;
uniform float uStretch;
uniform float uSkew;

const int kMaxIterations = 1000;
const float kBailout = 4.0;
const float kIndexPerIteration = 0.01;
const float kGradientEntries = 51200.0;
const float kInsideSolidIndex = 51200.0;

// The point of the plane that pixel Screen of the virtual image shows, as the processor's mapping computes it:
// an image wider than 4:3 spans 3 units vertically at magnification 1, any other 4 horizontally.
vec2 PlanePoint(vec2 screen) {
  float pixelDistance = uScreenMax.y * 4.0 < uScreenMax.x * 3.0 ? 3.0 / (uScreenMax.y * uMagnification)
                                                                 : 4.0 / (uScreenMax.x * uMagnification);
  float dy = floor(uScreenMax.y * 0.5) - screen.y;
  float dx = ((screen.x - floor(uScreenMax.x * 0.5)) + dy * tan(-uSkew)) * (1.0 / uStretch);
  float s = sin(uAngle);
  float c = cos(uAngle);
  return vec2(uCenter.x + (dx * c - dy * s) * pixelDistance, uCenter.y + (dy * c + dx * s) * pixelDistance);
}

// Index as four 4-bit channels, red the highest.
vec4 PackIndex(float index) {
  float r = floor(index / 4096.0);
  index -= r * 4096.0;
  float g = floor(index / 256.0);
  index -= g * 256.0;
  float b = floor(index / 16.0);
  float a = index - b * 16.0;
  return vec4(r, g, b, a) / 15.0;
}

void main() {
  vec2 c = PlanePoint(uScreenOrigin + floor(gl_FragCoord.xy));
  vec2 z = vec2(0.0, 0.0);
  float index = kInsideSolidIndex;
  for (int i = 1; i <= kMaxIterations; ++i) {
    // z^2 + c with c's real part added before the square of z's imaginary part is taken away: the order shader
    // compilers choose anyway, so that single-precision models written from this text agree with them.
    z = vec2((z.x * z.x + c.x) - z.y * z.y, 2.0 * z.x * z.y + c.y);
    if (z.x * z.x + z.y * z.y > kBailout) {
      index = floor(fract(float(i) * kIndexPerIteration) * kGradientEntries + 0.5);
      if (index >= kGradientEntries) index -= kGradientEntries;
      break;
    }
  }
  gl_FragColor = PackIndex(index);
}
