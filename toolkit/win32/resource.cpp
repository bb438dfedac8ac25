// Resources on Windows: found among the executable's own resources, by the upper-cased name.
// A form file is raw data; a picture is stored the way Windows stores its kind, and its file
// is put back together here, once, for the toolkit's decoders.
#include "../resource.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "../classes.h"

namespace {

std::string_view Raw(LPCWSTR name, LPCWSTR type) {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(module, name, type);
  if (!found) return {};
  HGLOBAL loaded = LoadResource(module, found);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) return {};
  return {static_cast<const char*>(data), SizeofResource(module, found)};
}

void Put16(std::string& out, std::uint16_t v) { out.append({char(v & 0xFF), char(v >> 8)}); }
void Put32(std::string& out, std::uint32_t v) {
  Put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
  Put16(out, static_cast<std::uint16_t>(v >> 16));
}
std::uint32_t Get32(std::string_view b, std::size_t at) {
  std::uint32_t v = 0;
  if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
  return v;
}

// A bitmap resource is the file without its 14-byte file header.
std::string BitmapFile(std::string_view dib) {
  if (dib.size() < 40) return {};
  const std::uint32_t header = Get32(dib, 0), depth = Get32(dib, 14) & 0xFFFF, compression = Get32(dib, 16);
  std::uint32_t colours = Get32(dib, 32);
  if (colours == 0 && depth <= 8) colours = 1u << depth;
  const std::uint32_t masks = compression == BI_BITFIELDS && header == 40 ? 12 : 0;
  std::string file = "BM";
  Put32(file, static_cast<std::uint32_t>(14 + dib.size()));
  Put32(file, 0);
  Put32(file, 14 + header + masks + colours * 4);
  file.append(dib);
  return file;
}

// An icon resource is a directory of 14-byte entries naming the images by resource id;
// the file's 16-byte entries give their offsets instead.
std::string IconFile(std::string_view group) {
  if (group.size() < 6) return {};
  const auto* g = reinterpret_cast<const unsigned char*>(group.data());
  const unsigned count = g[4] | g[5] << 8;
  if (group.size() < 6 + 14 * std::size_t{count}) return {};
  std::string head(group.substr(0, 6)), images;
  std::uint32_t offset = 6 + 16 * count;
  for (unsigned i = 0; i < count; ++i) {
    const std::string_view entry = group.substr(6 + 14 * i, 14);
    const auto* e = reinterpret_cast<const unsigned char*>(entry.data());
    const unsigned id = e[12] | e[13] << 8;
    const std::string_view image = Raw(MAKEINTRESOURCEW(id), RT_ICON);
    head.append(entry.substr(0, 8));
    Put32(head, static_cast<std::uint32_t>(image.size()));
    Put32(head, offset);
    images.append(image);
    offset += static_cast<std::uint32_t>(image.size());
  }
  return head + images;
}

}  // namespace

std::string_view ResourceBytes(std::string_view name) {
  std::wstring key;
  for (char c : name) key += static_cast<wchar_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : static_cast<unsigned char>(c));
  const auto ends = [&](std::string_view tail) {
    return key.size() >= tail.size() &&
           std::equal(tail.begin(), tail.end(), key.end() - static_cast<std::ptrdiff_t>(tail.size()));
  };
  // Files put back together live as long as the program, like the resources themselves.
  static std::map<std::wstring, std::string> rebuilt;
  std::string_view bytes;
  if (ends(".ICO") || ends(".BMP")) {
    auto it = rebuilt.find(key);
    if (it == rebuilt.end()) {
      const bool icon = ends(".ICO");
      const std::string_view stored = Raw(key.c_str(), icon ? RT_GROUP_ICON : RT_BITMAP);
      std::string file = stored.empty() ? std::string() : icon ? IconFile(stored) : BitmapFile(stored);
      if (!file.empty()) it = rebuilt.emplace(key, std::move(file)).first;
    }
    if (it != rebuilt.end()) bytes = it->second;
  } else {
    bytes = Raw(key.c_str(), RT_RCDATA);
  }
  if (bytes.empty()) throw Exception("Resource " + std::string(name) + " not found");
  return bytes;
}
