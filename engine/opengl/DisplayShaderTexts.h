/*
 * Moves the per-pixel work of merging layers onto the graphics card. The vertex text hands two
 * texture coordinates to the fragment text, which turns the layer's pixel into a straight colour,
 * merges it with the background's straight colour where the program has modes, and multiplies
 * alpha back in last. Both texts declare the varyings, so a change of name or type has to be made
 * in both or the programs won't link. PROGRAM is fixed at compile time while the mode is a
 * uniform, so the two must be paired by the caller: program 2 given the hue mode, 10, draws it as
 * addition without any error.
 */
#pragma once
// The GLSL 1.10 texts of the accelerated display (included by ShaderTexts.cpp only). One vertex shader; one
// fragment shader compiled seven times with "#define PROGRAM n" before it:
//   0 normal merge, 1 the multiply modes, 2 the simple per-channel modes, 3 the HSL modes, 4 a mask applied to
//   the merge background, 5 a mask-only mask shown as grey, 6 the 2 x 2 supersampling filter.
// Uniforms: uType 0 direct colour, 1 index image (coloured through the 256 x 205 table on unit 1), -1 a
// premultiplied render texture; uClip 1 clips to the texture (program 6: the texel width); uOpacity (program 6:
// the texel height); uTransparent 0 ignores the texture's alpha; uMergeMode the mode number. Results are
// premultiplied: the display blends with ONE, ONE_MINUS_SRC_ALPHA.

#include <string_view>

namespace zt {

// Positions go straight to clip space with no matrix, so the quad has to arrive already scaled to
// -1..1, with zooming or turning worked into the positions or coordinates beforehand. With w at 1,
// both coordinates run linearly across each triangle. They are kept apart so that the layer's
// coordinates can move without shifting the merge background beneath. Only programs 1 to 4 read
// the background coordinate; in 0, 5 and 6 the linker may drop aBackgroundTexCoord, and its
// location is then -1, which can't take a vertex array.
inline constexpr std::string_view kDisplayVertexShader = R"(attribute vec2 aPosition;
attribute vec2 aTexCoord;
attribute vec2 aBackgroundTexCoord;
varying vec2 vTexCoord;
varying vec2 vBackgroundTexCoord;

void main() {
  vTexCoord = aTexCoord;
  vBackgroundTexCoord = aBackgroundTexCoord;
  gl_Position = vec4(aPosition, 0.0, 1.0);
}
)";

// An index of 0x0203 reads column 3/255 and row 2/204, so blending neighbouring index texels would
// give unrelated colours. The divisor max(alpha, min(uType + 1.001, 1.0)) is 1 for types 0 and 1,
// leaving their colour alone, and alpha with a floor of 0.001 for type -1, which undoes
// premultiplying without dividing by zero. The merge counts only as far as the background is
// opaque: multiplying 0.5 onto 0.4 gives 0.2, and with b.a 0.5 the result is 0.35. The chains of <
// in Merge take the first limit above the mode, so the mode numbers must keep their order.
inline constexpr std::string_view kDisplayFragmentShader = R"(#define mmPassThrough 0.0
#define mmNormal 1.0
#define mmMultiply 2.0
#define mmScreen 3.0
#define mmOverlay 4.0
#define mmSoftLight 5.0
#define mmHardLight 6.0
#define mmDarken 7.0
#define mmLighten 8.0
#define mmDifference 9.0
#define mmHue 10.0
#define mmSaturation 11.0
#define mmColor 12.0
#define mmLuminance 13.0
#define mmAddition 14.0
#define mmSubtraction 15.0
#define mmHSLAddition 16.0
#define mmRed 17.0
#define mmGreen 18.0
#define mmBlue 19.0

uniform sampler2D sMainTexture;
uniform sampler2D sTableTexture;
uniform sampler2D sMergeBackgroundTexture;
uniform float uType;
uniform float uClip;
uniform float uOpacity;
uniform float uTransparent;
uniform float uMergeMode;
varying vec2 vTexCoord;
varying vec2 vBackgroundTexCoord;

#if PROGRAM == 6

// Linear light: each sample (alpha too) to the power 2.2, averaged, and back. The four samples are the texel
// centres around the view pixel's centre.
vec4 LinearSample(vec2 offset) {
  return pow(texture2D(sMainTexture, vTexCoord + offset), vec4(2.2));
}

void main() {
  vec2 h = vec2(0.5 * uClip, 0.5 * uOpacity);
  vec4 sum = LinearSample(vec2(-h.x, -h.y)) + LinearSample(vec2(h.x, -h.y)) + LinearSample(vec2(-h.x, h.y)) +
             LinearSample(vec2(h.x, h.y));
  gl_FragColor = pow(sum * 0.25, vec4(1.0 / 2.2));
}

#else

// The main texture's colour; an index image (16 bits read as four 4-bit channels) looks its colour up in the
// table: the low byte picks the column of 256, the high byte the row of 205.
vec4 MainColor() {
  vec4 c = texture2D(sMainTexture, vTexCoord);
  vec2 entry = vec2(15.0 / 255.0 * (c.b * 16.0 + c.a), (15.0 / 255.0 * 255.0 / 204.0) * (c.r * 16.0 + c.g));
  vec4 indexColor = texture2D(sTableTexture, entry);
  return c + (indexColor - c) * max(uType, 0.0);
}

#if PROGRAM == 3

// Hue in sextants (0 <= hue < 6; grey gives 0), saturation and lightness in 0..1.
vec3 RGBToHSL(vec3 c) {
  float m = min(c.r, min(c.g, c.b));
  float M = max(c.r, max(c.g, c.b));
  float s0 = M - m;
  float M1 = max(M, m + 0.001);
  float d = M1 - m;
  float hue;
  if (s0 <= 0.0) {
    hue = 0.0;
  } else if (c.r == M) {
    hue = c.g == m ? mod(5.0 + (c.r - c.b) / d, 6.0) : 1.0 - (c.r - c.g) / d;
  } else if (c.g == M) {
    hue = c.b == m ? 1.0 + (c.g - c.r) / d : 3.0 - (c.g - c.b) / d;
  } else {
    hue = c.r == m ? 3.0 + (c.b - c.g) / d : 5.0 - (c.b - c.r) / d;
  }
  float l = (m + M1) / 2.0;
  float s = l < 0.5 ? s0 / (m + M1) : s0 / max(2.0 - m - M1, 0.001);
  return vec3(hue, clamp(s, 0.0, 1.0), l);
}

vec3 HSLToRGB(vec3 hsl) {
  float l = hsl.z;
  float s = hsl.y;
  float v = l < 0.5 ? l * (1.0 + s) : l + s - l * s;
  float m = 2.0 * l - v;
  float sextant = floor(hsl.x);
  float f = (v - m) * fract(hsl.x);
  float up = m + f;
  float down = v - f;
  if (sextant < 1.0) return vec3(v, up, m);
  if (sextant < 2.0) return vec3(down, v, m);
  if (sextant < 3.0) return vec3(m, v, up);
  if (sextant < 4.0) return vec3(m, down, v);
  if (sextant < 5.0) return vec3(up, m, v);
  return vec3(v, m, down);
}

#endif

#if PROGRAM >= 1 && PROGRAM <= 3

// The layer's colour L merged onto the background's colour B by uMergeMode (both straight, not premultiplied).
vec3 Merge(vec3 L, vec3 B) {
#if PROGRAM == 1
  if (uMergeMode < mmScreen) return L * B;
  if (uMergeMode < mmOverlay) return 1.0 - (1.0 - L) * (1.0 - B);
  vec3 high;
  vec3 low;
  if (uMergeMode < mmSoftLight) {
    high = 1.0 - 2.0 * (1.0 - L) * (1.0 - B);
    low = 2.0 * L * B;
    return mix(low, high, step(0.5, B));
  }
  if (uMergeMode < mmHardLight) {
    high = 1.0 - (1.5 - L) * (1.0 - B);
    low = (L + 0.5) * B;
    return mix(low, high, step(0.5, L));
  }
  high = 1.0 - 2.0 * (1.0 - L) * (1.0 - B);
  low = 2.0 * L * B;
  return mix(low, high, step(0.5, L));
#elif PROGRAM == 2
  if (uMergeMode < mmLighten) return min(L, B);
  if (uMergeMode < mmDifference) return max(L, B);
  if (uMergeMode < mmHue) return abs(L - B);
  if (uMergeMode < mmSubtraction) return min(L + B, 1.0);
  if (uMergeMode < mmHSLAddition) return max(B - L, 0.0);
  if (uMergeMode < mmGreen) return vec3(L.r, B.g, B.b);
  if (uMergeMode < mmBlue) return vec3(B.r, L.g, B.b);
  return vec3(B.r, B.g, L.b);
#else
  vec3 l = RGBToHSL(L);
  vec3 b = RGBToHSL(B);
  if (uMergeMode < mmSaturation) return HSLToRGB(vec3(l.x, b.y, b.z));
  if (uMergeMode < mmColor) return HSLToRGB(vec3(b.x, l.y, b.z));
  if (uMergeMode < mmLuminance) return HSLToRGB(vec3(l.x, l.y, b.z));
  if (uMergeMode < mmAddition) return HSLToRGB(vec3(b.x, b.y, l.z));
  return HSLToRGB(vec3(mod(l.x + b.x, 6.0), clamp(l.y + b.y - 0.5, 0.0, 1.0), clamp(l.z + b.z - 0.5, 0.0, 1.0)));
#endif
}

#endif

void main() {
  vec4 c = MainColor();
#if PROGRAM == 4
  gl_FragColor = texture2D(sMergeBackgroundTexture, vBackgroundTexCoord) * c.a;
#elif PROGRAM == 5
  gl_FragColor = vec4(c.a, c.a, c.a, 1.0) * uOpacity;
#else
  float alpha = c.a;
  c = c / max(alpha, min(uType + 1.001, 1.0));
#if PROGRAM >= 1
  vec4 b = texture2D(sMergeBackgroundTexture, vBackgroundTexCoord);
  vec3 base = b.rgb / max(b.a, 0.001);
  c.rgb = c.rgb + b.a * (Merge(c.rgb, base) - c.rgb);
#endif
  alpha = uOpacity * (1.0 - (1.0 - alpha) * uTransparent);
  gl_FragColor = vec4(c.rgb * alpha, alpha);
#endif
  if (uClip == 1.0 && (vTexCoord.x < 0.0 || vTexCoord.x > 1.0 || vTexCoord.y < 0.0 || vTexCoord.y > 1.0))
    gl_FragColor = vec4(0.0);
}

#endif
)";

}  // namespace zt
