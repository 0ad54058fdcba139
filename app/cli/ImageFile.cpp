/*
 * Reads a firmware image file and checks it before any port is touched. ReadImageFile tests that
 * the path is a regular file and refuses one larger than kMaxVerifiableImageSize without reading
 * it. It then reads the bytes whole, runs CheckImage, and takes the SHA-256 hex digest only once
 * every check has passed. CheckImage bounds the size and parses the build date and time texts at
 * fixed header offsets. Each failure comes back as a message whose English and Russian wordings
 * are both handed to Words.
 */
#include "ImageFile.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "BuildDate.h"
#include "CliLanguage.h"
#include "FirmwareImage.h"
#include "Sha256.h"
#include "Utf8Text.h"

namespace {

// A header text is quoted in a message only this far: a garbage file has
// no terminator where one is due, and its bytes are no text to show.
constexpr std::size_t kLongestQuotedHeaderText = 24;  // bytes

// Passes the text through PrintableAscii with the kLongestQuotedHeaderText limit before quoting
// it, so a message never carries more header bytes than that between its quotes.
std::string Quoted(std::string_view headerText) {
    std::string quoted(1, '"');
    quoted += PrintableAscii(headerText, kLongestQuotedHeaderText);
    quoted += '"';
    return quoted;
}

// Callers pass only sizes outside kMinImageSize to kMaxVerifiableImageSize. A size still inside
// the format's bounds can therefore only lie above the verifiable limit, and only that case gets
// the address clause.
std::string SizeCheckFailure(std::uintmax_t size) {
    // Within the format but beyond what the verification can read back.
    std::string why;
    if (size >= kMinImageSize && size <= kMaxImageSize) {
        // Eight bytes hold "0x", four hex digits and the terminator; snprintf truncates a wider
        // address rather than overrun the buffer.
        char address[8];
        std::snprintf(address, sizeof address, "0x%04X", unsigned{kFinalQueryAddress});
        why = Words(", the verification could not read back its block at ",
                    ", проверка не смогла бы прочитать его блок по адресу ") +
              address +
              Words(" (that address asks for the checksum)", " (этот адрес запрашивает контрольную сумму)");
    }
    // The quoted range ends at kMaxVerifiableImageSize, the bound CheckImage enforces, not at the
    // format's kMaxImageSize.
    return Words("size check failed: ", "проверка размера не пройдена: ") + std::to_string(size) +
           Words(" bytes", " байт") + why + Words(", an image holds ", ", образ содержит от ") +
           std::to_string(kMinImageSize) + Words(" to ", " до ") + std::to_string(kMaxVerifiableImageSize) +
           Words(" bytes", " байт");
}

}  // namespace

// Returns nullopt for an image that passes, otherwise the reason. The size check runs first, so
// the header texts are read only from an image of at least kMinImageSize bytes.
std::optional<std::string> CheckImage(std::span<const std::uint8_t> image) {
    if (image.size() < kMinImageSize || image.size() > kMaxVerifiableImageSize) {
        return SizeCheckFailure(image.size());
    }
    const std::string_view date = ImageHeaderText(image, kImageBuildDateOffset);
    const std::string_view time = ImageHeaderText(image, kImageBuildTimeOffset);
    // buildTime only receives ParseBuildDate's result; this function keeps just the verdict.
    std::time_t buildTime = PresetBuildTime();
    // A bad month names only the date text; every other parse failure quotes both texts next to
    // the expected layout.
    switch (ParseBuildDate(date, time, buildTime)) {
        case BUILD_DATE_PARSED:
            return std::nullopt;
        case BUILD_DATE_BAD_MONTH:
            return Words("build date check failed: no month name in ",
                         "проверка даты сборки не пройдена: нет названия месяца в ") +
                   Quoted(date) + Words(" at offset ", " по смещению ") + std::to_string(kImageBuildDateOffset);
        default:
            return Words("build date and time check failed: ",
                         "проверка даты и времени сборки не пройдена: ") +
                   Quoted(date) + Words(" at offset ", " по смещению ") +
                   std::to_string(kImageBuildDateOffset) + Words(" and ", " и ") + Quoted(time) +
                   Words(" at offset ", " по смещению ") + std::to_string(kImageBuildTimeOffset) +
                   Words(" do not parse as \"Jun 20 2011\" and \"09:15:48\"",
                         " не читаются как \"Jun 20 2011\" и \"09:15:48\"");
    }
}

ImageFile ReadImageFile(const std::string& path) {
    ImageFile file;
    std::error_code error;
    // The string's bytes are taken as UTF-8 through u8string, so a non-ASCII name opens as written
    // instead of going through the system code page.
    const std::filesystem::path filePath = std::filesystem::path(std::u8string(path.begin(), path.end()));
    // Passing error keeps is_regular_file from throwing; a path that cannot be examined reads the
    // same as a missing file.
    if (!std::filesystem::is_regular_file(filePath, error)) {
        file.error = Words("cannot read the file: no such file", "файл не читается: такого файла нет");
        return file;
    }
    // Anything larger is no image; reading it whole would only cost memory.
    const std::uintmax_t size = std::filesystem::file_size(filePath, error);
    // If file_size fails, error is set and this check is skipped; the read below then decides.
    if (!error && size > kMaxVerifiableImageSize) {
        file.error = SizeCheckFailure(size);
        return file;
    }
    std::ifstream stream(filePath, std::ios::binary);
    file.bytes.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    // A file that would not open leaves the stream failed without eof and lands here, instead of
    // reaching CheckImage as an empty image.
    if (!stream.good() && !stream.eof()) {
        file.error = Words("cannot read the file", "файл не читается");
        return file;
    }
    if (const std::optional<std::string> failed = CheckImage(file.bytes)) {
        file.error = *failed;
        return file;
    }
    file.sha256Hex = Sha256Hex(file.bytes);
    return file;
}
