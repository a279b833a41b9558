// ExtractAssociatedIconW, and the icon's colour and mask bitmaps written out as a one-image .ico.

#include "platform/windows/WindowsIconFile.h"

#include "platform/Files.h"
#include "platform/XdgPaths.h"
#include "platform/windows/WideText.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

// Last, and <windows.h> first: its macros would otherwise rewrite the declarations above, and
// the shell's header needs its types.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

namespace brenvik::platform {

namespace {

template <typename T> void append(std::string& out, T value) {
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    out.append(bytes, sizeof value);
}

// The bitmap's rows, bottom-up, at `bits` per pixel; empty on failure.
std::vector<std::uint8_t> rowsOf(HDC screen, HBITMAP bitmap, int width, int height, WORD bits) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = bits;
    info.bmiHeader.biCompression = BI_RGB;
    const std::size_t stride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
    std::vector<std::uint8_t> rows(stride * static_cast<std::size_t>(height));
    // Room for a 1-bit bitmap's two palette entries after the header.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD palette[2];
    } withPalette{info.bmiHeader, {}};
    if (GetDIBits(screen, bitmap, 0, static_cast<UINT>(height), rows.data(),
                  reinterpret_cast<BITMAPINFO*>(&withPalette), DIB_RGB_COLORS) != height)
        return {};
    return rows;
}

// The .ico file's bytes for a colour icon; empty when its bitmaps cannot be read.
std::string icoOf(HICON icon) {
    ICONINFO parts{};
    if (!GetIconInfo(icon, &parts))
        return {};
    std::string ico;
    BITMAP shape{};
    if (parts.hbmColor != nullptr && GetObjectW(parts.hbmColor, sizeof shape, &shape) != 0) {
        const HDC screen = GetDC(nullptr);
        const int width = shape.bmWidth, height = shape.bmHeight;
        auto colour = rowsOf(screen, parts.hbmColor, width, height, 32);
        const auto mask = rowsOf(screen, parts.hbmMask, width, height, 1);
        ReleaseDC(nullptr, screen);
        if (!colour.empty() && !mask.empty() && width <= 256 && height <= 256) {
            // Icons without alpha are opaque wherever the mask says so.
            bool hasAlpha = false;
            for (std::size_t i = 3; i < colour.size(); i += 4)
                hasAlpha = hasAlpha || colour[i] != 0;
            const std::size_t maskStride = mask.size() / static_cast<std::size_t>(height);
            for (int y = 0; !hasAlpha && y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const bool transparent =
                        (mask[static_cast<std::size_t>(y) * maskStride + x / 8] >> (7 - x % 8)) & 1;
                    colour[(static_cast<std::size_t>(y) * width + x) * 4 + 3] =
                        transparent ? 0 : 255;
                }
            const auto imageSize =
                static_cast<DWORD>(sizeof(BITMAPINFOHEADER) + colour.size() + mask.size());
            // ICONDIR, one ICONDIRENTRY, then the image: header of twice the height (colour
            // and mask), colour rows, mask rows.
            append<WORD>(ico, 0);
            append<WORD>(ico, 1);
            append<WORD>(ico, 1);
            append<BYTE>(ico, static_cast<BYTE>(width % 256));
            append<BYTE>(ico, static_cast<BYTE>(height % 256));
            append<BYTE>(ico, 0);
            append<BYTE>(ico, 0);
            append<WORD>(ico, 1);
            append<WORD>(ico, 32);
            append<DWORD>(ico, imageSize);
            append<DWORD>(ico, 6 + 16);
            BITMAPINFOHEADER header{};
            header.biSize = sizeof header;
            header.biWidth = width;
            header.biHeight = height * 2;
            header.biPlanes = 1;
            header.biBitCount = 32;
            header.biCompression = BI_RGB;
            append(ico, header);
            ico.append(reinterpret_cast<const char*>(colour.data()), colour.size());
            ico.append(reinterpret_cast<const char*>(mask.data()), mask.size());
        }
    }
    if (parts.hbmColor != nullptr)
        DeleteObject(parts.hbmColor);
    if (parts.hbmMask != nullptr)
        DeleteObject(parts.hbmMask);
    return ico;
}

} // namespace

std::string associatedIconFile(const std::string& file) {
    std::wstring path = toWide(file);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (file.empty() || attributes == INVALID_FILE_ATTRIBUTES)
        return {};
    // The cache file is named for the path, so each program's icon is extracted once.
    char name[32];
    std::snprintf(name, sizeof name, "%016zx.ico", std::hash<std::string>{}(file));
    const std::filesystem::path cached = xdg::cacheHome() / "brenvik" / "icons" / name;
    std::error_code error;
    if (std::filesystem::is_regular_file(cached, error))
        return pathToUtf8(cached);
    // The function writes the icon's own source back into the buffer.
    path.resize(std::max<std::size_t>(path.size(), MAX_PATH) + 1);
    WORD index = 0;
    const HICON icon = ExtractAssociatedIconW(GetModuleHandleW(nullptr), path.data(), &index);
    if (icon == nullptr)
        return {};
    const std::string ico = icoOf(icon);
    DestroyIcon(icon);
    if (ico.empty() || !makePrivateFolders(cached.parent_path()) ||
        !replaceFile(cached, ico, FileMode{}))
        return {};
    return pathToUtf8(cached);
}

} // namespace brenvik::platform
