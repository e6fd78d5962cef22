// Draws the program's icon (app/data/kovrel.svg: rounded rectangles on a
// rounded tile) into app/data/kovrel.ico for the Windows programs, at the
// sizes Windows asks for, each pixel the average of 8 x 8 samples. Run after
// a change to the picture, and commit the result:
//   g++ -std=c++20 -O2 scripts/windows_icon.cpp -o /tmp/windows_icon
//   /tmp/windows_icon app/data/kovrel.ico

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

struct Shape {
  double x, y, width, height, radius;
  std::uint32_t rgb;
};

// app/data/kovrel.svg, in its 128-unit square, bottom first.
constexpr Shape kShapes[] = {
    {8, 8, 112, 112, 20, 0x23395b},  {8, 8, 112, 56, 20, 0x2c4a75},  {8, 44, 112, 20, 0, 0x2c4a75},
    {26, 28, 52, 10, 5, 0xf2f4f8},   {42, 48, 56, 10, 5, 0xf2f4f8},  {58, 68, 44, 10, 5, 0xf2f4f8},
    {26, 88, 40, 10, 5, 0xf2f4f8},   {26, 48, 10, 30, 5, 0xf5a623},
};

bool Inside(const Shape& s, double x, double y) {
  if (x < s.x || y < s.y || x > s.x + s.width || y > s.y + s.height) return false;
  // The corner's circle, where the point lies in a corner square.
  const double cx = std::fmin(std::fmax(x, s.x + s.radius), s.x + s.width - s.radius);
  const double cy = std::fmin(std::fmax(y, s.y + s.radius), s.y + s.height - s.radius);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= s.radius * s.radius;
}

// size x size pixels, BGRA, top row first.
std::vector<std::uint8_t> Draw(int size) {
  constexpr int kSamples = 8;
  std::vector<std::uint8_t> pixels(static_cast<size_t>(size) * size * 4);
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const double x = (px + (sx + 0.5) / kSamples) * 128.0 / size;
          const double y = (py + (sy + 0.5) / kSamples) * 128.0 / size;
          for (int k = static_cast<int>(std::size(kShapes)) - 1; k >= 0; --k) {
            if (!Inside(kShapes[k], x, y)) continue;
            r += (kShapes[k].rgb >> 16) & 0xFF;
            g += (kShapes[k].rgb >> 8) & 0xFF;
            b += kShapes[k].rgb & 0xFF;
            a += 1;
            break;
          }
        }
      }
      std::uint8_t* out = &pixels[(static_cast<size_t>(py) * size + px) * 4];
      if (a > 0) {
        out[0] = static_cast<std::uint8_t>(std::lround(b / a));
        out[1] = static_cast<std::uint8_t>(std::lround(g / a));
        out[2] = static_cast<std::uint8_t>(std::lround(r / a));
      }
      out[3] = static_cast<std::uint8_t>(std::lround(255.0 * a / (kSamples * kSamples)));
    }
  }
  return pixels;
}

void Put(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: windows_icon OUTPUT.ico\n", stderr);
    return 2;
  }
  const int sizes[] = {16, 20, 24, 32, 40, 48, 64, 128};
  std::vector<std::vector<std::uint8_t>> images;
  for (const int size : sizes) {
    // A 32-bit bitmap as an icon stores it: the header (its height doubled,
    // for the mask below), the rows bottom first, then a 1-bit mask that
    // the alpha makes unused.
    std::vector<std::uint8_t> image;
    Put(image, 40, 4);
    Put(image, static_cast<std::uint32_t>(size), 4);
    Put(image, static_cast<std::uint32_t>(2 * size), 4);
    Put(image, 1, 2);
    Put(image, 32, 2);
    for (int i = 0; i < 6; ++i) Put(image, 0, 4);
    const std::vector<std::uint8_t> pixels = Draw(size);
    for (int row = size - 1; row >= 0; --row) {
      const auto* begin = &pixels[static_cast<size_t>(row) * size * 4];
      image.insert(image.end(), begin, begin + size * 4);
    }
    const int maskRow = (size + 31) / 32 * 4;
    image.insert(image.end(), static_cast<size_t>(maskRow) * size, 0);
    images.push_back(std::move(image));
  }
  std::vector<std::uint8_t> file;
  Put(file, 0, 2);
  Put(file, 1, 2);  // an icon
  Put(file, static_cast<std::uint32_t>(images.size()), 2);
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    Put(file, static_cast<std::uint32_t>(sizes[i] % 256), 1);  // 256 is written as 0
    Put(file, static_cast<std::uint32_t>(sizes[i] % 256), 1);
    Put(file, 0, 1);  // no palette
    Put(file, 0, 1);
    Put(file, 1, 2);   // planes
    Put(file, 32, 2);  // bits a pixel
    Put(file, static_cast<std::uint32_t>(images[i].size()), 4);
    Put(file, offset, 4);
    offset += static_cast<std::uint32_t>(images[i].size());
  }
  for (const auto& image : images) file.insert(file.end(), image.begin(), image.end());
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr || std::fwrite(file.data(), 1, file.size(), out) != file.size() ||
      std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
