// The floor of plot_render's PDF: a minimal HP-GL-to-PDF writer that knows only what the bench plot
// draws (SP PU PD PA PR, the polygon of PM with its FP fill and EP edge, CI, LT as a dash pattern
// of the one length plotmap uses, LB and DT) and writes the same marks: it reads the plot in pieces,
// writes each mark as integers in plotter units under one scale and deflates the content at the
// given zlib level as it goes, then the few objects a PDF must have. No windows, no checks, no
// problems told, no font embedded: any renderer of the same marks at the same level takes at least
// this long.
//
//   reference_pdf_writer PLOT.PLT OUT.pdf [ZLIB_LEVEL, default 1]

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr std::size_t piece_bytes = 1 << 20;
constexpr std::size_t content_block = 1 << 16;

struct Writer {
  std::FILE* out = nullptr;
  z_stream zlib{};
  std::string content;
  std::vector<char> deflated = std::vector<char>(content_block);

  void deflate_content(int flush) {
    zlib.next_in = reinterpret_cast<Bytef*>(content.data());
    zlib.avail_in = static_cast<uInt>(content.size());
    do {
      zlib.next_out = reinterpret_cast<Bytef*>(deflated.data());
      zlib.avail_out = static_cast<uInt>(deflated.size());
      deflate(&zlib, flush);
      std::fwrite(deflated.data(), 1, deflated.size() - zlib.avail_out, out);
    } while (zlib.avail_out == 0);
    content.clear();
  }
  void point(long x, long y, const char* op) {
    char text[48];
    char* end = std::to_chars(text, text + 20, x).ptr;
    *end++ = ' ';
    end = std::to_chars(end, end + 20, y).ptr;
    *end++ = ' ';
    while (*op != 0) *end++ = *op++;
    *end++ = '\n';
    content.append(text, end);
  }
  void curve(long x1, long y1, long x2, long y2, long x3, long y3) {
    char text[128];
    char* end = text;
    for (const long v : {x1, y1, x2, y2}) {
      end = std::to_chars(end, end + 20, v).ptr;
      *end++ = ' ';
    }
    content.append(text, end);
    point(x3, y3, "c");
  }
};

struct Plotter {
  long x = 0;
  long y = 0;
  bool down = false;
  bool relative = false;
  bool stroking = false;
  bool polygon = false;
  int pen = 0;
};

struct Vertex {
  long x;
  long y;
  bool down;
};

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: reference_pdf_writer PLOT.PLT OUT.pdf [ZLIB_LEVEL]\n");
    return 2;
  }
  const int level = argc == 4 ? std::atoi(argv[3]) : 1;
  const int plot = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  Writer writer;
  writer.out = std::fopen(argv[2], "wb");
  if (plot < 0 || !writer.out || deflateInit(&writer.zlib, level) != Z_OK) {
    std::perror("reference_pdf_writer");
    return 1;
  }
  std::fputs("%PDF-1.4\n1 0 obj\n<< /Length 2 0 R /Filter /FlateDecode >>\nstream\n", writer.out);
  const long stream_start = std::ftell(writer.out);
  writer.content = "1 J 1 j 12 w 0.070866141732 0 0 0.070866141732 0 0 cm\n";
  Plotter plotter;
  std::vector<char> buffer(piece_bytes);
  std::string mnemonic;
  char terminator = 3;
  std::vector<long> numbers;
  std::vector<std::vector<Vertex>> polygon;
  std::size_t held = 0;
  bool ended = false;
  // A piece is cut after its last ';' or line end, where no instruction of the bench plot goes on.
  while (!ended) {
    const ssize_t got = ::read(plot, buffer.data() + held, buffer.size() - held);
    if (got <= 0) ended = true;
    const std::size_t size = held + static_cast<std::size_t>(got > 0 ? got : 0);
    std::size_t cut = size;
    if (!ended) {
      while (cut > 0 && buffer[cut - 1] != ';' && buffer[cut - 1] != '\n') --cut;
    }
    const char* at = buffer.data();
    const char* end = buffer.data() + cut;
    while (at < end) {
      if (writer.content.size() >= content_block) writer.deflate_content(Z_NO_FLUSH);
      const char c = *at;
      if (c == 26) {
        ended = true;
        break;
      }
      if (!is_letter(c) || at + 1 >= end || !is_letter(at[1])) {
        ++at;
        continue;
      }
      const char a = static_cast<char>(c & ~0x20);
      const char b = static_cast<char>(at[1] & ~0x20);
      at += 2;
      if (a == 'L' && b == 'B') {  // a label in the viewer's Courier at plotmap's size
        const char* text = at;
        while (at < end && *at != terminator) ++at;
        writer.content += "BT /F1 164 Tf 20 Tc ";
        writer.point(plotter.x, plotter.y, "Td");
        writer.content.back() = ' ';
        writer.content += "(";
        writer.content.append(text, at);
        writer.content += ") Tj ET\n";
        plotter.x += 120 * (at - text);
        ++at;
        continue;
      }
      if (a == 'D' && b == 'T') {
        terminator = *at++;
        continue;
      }
      numbers.clear();
      while (at < end && !is_letter(*at) && *at != 26) {
        if (*at == '-' || (*at >= '0' && *at <= '9')) {
          long value = 0;
          const auto read = std::from_chars(at, end, value);
          numbers.push_back(value);
          at = read.ptr;
          if (read.ptr < end && *read.ptr == '.') {  // SI's sizes and the like: the fraction is not needed
            ++at;
            while (at < end && *at >= '0' && *at <= '9') ++at;
          }
        } else {
          ++at;
        }
      }
      const auto end_stroke = [&] {
        if (plotter.stroking) writer.content += "S\n";
        plotter.stroking = false;
      };
      if (a == 'S' && b == 'P') {
        end_stroke();
        plotter.pen = numbers.empty() ? 0 : static_cast<int>(numbers[0]);
        writer.content += plotter.pen == 2 ? "0.8 0 0 RG 0.8 0 0 rg\n" : "0 0 0 RG 0 0 0 rg\n";
        continue;
      }
      if (a == 'L' && b == 'T') {
        end_stroke();
        writer.content += numbers.empty() ? "[] 0 d\n" : "[86.256 36.967] 0 d\n";
        continue;
      }
      if (a == 'P' && b == 'M') {
        end_stroke();
        const long mode = numbers.empty() ? 0 : numbers[0];
        if (mode == 0) polygon.clear();
        if (mode != 2) polygon.emplace_back(1, Vertex{plotter.x, plotter.y, false});
        plotter.polygon = mode != 2;
        continue;
      }
      if (a == 'F' && b == 'P') {
        for (const auto& part : polygon) {
          for (std::size_t k = 0; k < part.size(); ++k) writer.point(part[k].x, part[k].y, k == 0 ? "m" : "l");
          writer.content += "h\n";
        }
        writer.content += "f*\n";
        continue;
      }
      if (a == 'E' && b == 'P') {
        for (const auto& part : polygon) {
          for (std::size_t k = 1; k < part.size(); ++k) {
            if (!part[k].down) continue;
            if (!plotter.stroking) writer.point(part[k - 1].x, part[k - 1].y, "m");
            writer.point(part[k].x, part[k].y, "l");
            plotter.stroking = true;
          }
        }
        end_stroke();
        continue;
      }
      if (a == 'C' && b == 'I' && !numbers.empty()) {  // four quarter curves, as every viewer draws a circle
        end_stroke();
        const long r = numbers[0];
        const long k = r * 552 / 1000;
        const long x = plotter.x;
        const long y = plotter.y;
        writer.point(x + r, y, "m");
        writer.curve(x + r, y + k, x + k, y + r, x, y + r);
        writer.curve(x - k, y + r, x - r, y + k, x - r, y);
        writer.curve(x - r, y - k, x - k, y - r, x, y - r);
        writer.curve(x + k, y - r, x + r, y - k, x + r, y);
        writer.content += plotter.polygon ? "h f*\n" : "h S\n";
        continue;
      }
      if (a == 'P' && (b == 'U' || b == 'D')) {
        plotter.down = b == 'D';
        if (!plotter.down) end_stroke();
      } else if (a == 'P' && (b == 'A' || b == 'R')) {
        plotter.relative = b == 'R';
      } else {
        continue;
      }
      for (std::size_t k = 0; k + 1 < numbers.size(); k += 2) {
        const long from_x = plotter.x;
        const long from_y = plotter.y;
        plotter.x = plotter.relative ? plotter.x + numbers[k] : numbers[k];
        plotter.y = plotter.relative ? plotter.y + numbers[k + 1] : numbers[k + 1];
        if (plotter.polygon) {
          polygon.back().push_back({plotter.x, plotter.y, plotter.down});
          continue;
        }
        if (!plotter.down || plotter.pen <= 0) continue;
        if (!plotter.stroking) writer.point(from_x, from_y, "m");
        writer.point(plotter.x, plotter.y, "l");
        plotter.stroking = true;
      }
      if (!plotter.polygon && plotter.down && numbers.empty() && plotter.pen > 0 && !plotter.stroking) {
        writer.point(plotter.x, plotter.y, "m");
        plotter.stroking = true;
      }
    }
    held = size - cut;
    std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(cut), buffer.begin() + static_cast<std::ptrdiff_t>(size),
              buffer.begin());
  }
  if (plotter.stroking) writer.content += "S\n";
  writer.deflate_content(Z_FINISH);
  const long length = std::ftell(writer.out) - stream_start;
  deflateEnd(&writer.zlib);
  std::vector<long> offsets;
  std::fputs("\nendstream\nendobj\n", writer.out);
  offsets.push_back(std::ftell(writer.out));
  std::fprintf(writer.out, "2 0 obj\n%ld\nendobj\n", length);
  offsets.push_back(std::ftell(writer.out));
  std::fputs("3 0 obj\n<< /Type /Page /Parent 4 0 R /MediaBox [-1000 -1000 1000 1000] /Contents 1 0 R /Resources << "
             "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >> >> >>\nendobj\n",
             writer.out);
  offsets.push_back(std::ftell(writer.out));
  std::fputs("4 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n", writer.out);
  offsets.push_back(std::ftell(writer.out));
  std::fputs("5 0 obj\n<< /Type /Catalog /Pages 4 0 R >>\nendobj\n", writer.out);
  const long xref = std::ftell(writer.out);
  std::fprintf(writer.out, "xref\n0 6\n0000000000 65535 f \n%010d 00000 n \n", 9);
  for (const long offset : offsets) std::fprintf(writer.out, "%010ld 00000 n \n", offset);
  std::fprintf(writer.out, "trailer\n<< /Size 6 /Root 5 0 R >>\nstartxref\n%ld\n%%%%EOF\n", xref);
  ::close(plot);
  return std::fclose(writer.out) == 0 ? 0 : 1;
}
